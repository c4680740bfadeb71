/*
 * Times the export of 32 frames of 512 by 512 pixels along three paths: frames handed to a
 * callback, one GIF, and a folder of PNG files. The replaced malloc family keeps a shared count of
 * live bytes and a shared peak. The GIF and PNG runs set the peak back to the live count before
 * each export and report the largest growth above it. The document is the demo if it loads,
 * otherwise a rig generated as JSON text.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/app/actions/export_frames.h"
#include "editor/app/files.h"
#include "editor/app/state.h"
#include "format/json.h"

// Every heap block of the process, C libraries included (the quantiser and the GIF writer allocate
// with malloc), is counted here, so a benchmark can report the peak of live bytes during an export.
extern "C" {
// These are glibc's own entry points. The replacements below must call them, since calling malloc
// from malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// Allocations can happen before dynamic initialisers run; atomics set from constants are ready by
// then, so no early block is lost.
std::atomic<int64_t> live{0}, peak{0};
void note(int64_t delta) {
    const int64_t now = live.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t p = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads p, so the loop ends once this thread has stored its value or
    // another has stored one at least as high. With live 100, peak 120 and a delta of 50, now is
    // 150 and replaces 120.
    while (now > p && !peak.compare_exchange_weak(p, now, std::memory_order_relaxed)) {
    }
}
void* counted(void* p) {
    // The usable size is counted, not the requested one, because free gets only the pointer and
    // must subtract the same figure.
    if (p) note(int64_t(malloc_usable_size(p)));
    return p;
}
}  // namespace

extern "C" {
void* malloc(size_t n) { return counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t k) { return counted(__libc_calloc(n, k)); }
void* realloc(void* p, size_t n) {
    // Must be read before the call, because realloc may release p.
    const int64_t before = p ? int64_t(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    // Null with n above zero means the old block still lives, so its bytes stay counted. With n
    // zero glibc has freed it, and they are taken off.
    if (q || n == 0) note(-before);
    return counted(q);
}
void free(void* p) {
    if (p) note(-int64_t(malloc_usable_size(p)));
    __libc_free(p);
}
void* memalign(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
void* aligned_alloc(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = counted(p);
    return 0;
}
}

using namespace rw;

namespace {

constexpr uint32_t kSize = 512;
constexpr size_t kFrames = 32;

// 20 bones swinging over one second, 120 coloured regions spread over them.
EditorApp export_rig() {
    std::string j = R"({"skeleton": {"name": "bench"}, "bones": [{"name": "b0"})";
    // Bones 1 to 4 hang from b0 and each later one from the bone four before it, which gives four
    // chains, such as b1, b5, b9, b13, b17.
    for (int i = 1; i < 20; ++i)
        j += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i < 5 ? 0 : i - 4) +
             R"(", "length": 60, "x": 60, "rotation": )" + std::to_string(i * 72 % 360) + "}";
    j += R"(], "slots": [)";
    for (int i = 0; i < 120; ++i)
        j += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
             std::to_string(i % 20) + R"(", "attachment": "r)" + std::to_string(i) + R"(", "color": ")" +
             (i % 3 == 0 ? "ff8040ff" : i % 3 == 1 ? "40c0ffd0" : "a0ff60ff") + R"("})";
    j += R"(], "skins": [{"name": "default", "attachments": {)";
    for (int i = 0; i < 120; ++i)
        j += std::string(i ? ", " : "") + R"("s)" + std::to_string(i) + R"(": {"r)" + std::to_string(i) +
             R"(": {"width": )" + std::to_string(30 + i % 40) + R"(, "height": 24, "x": )" + std::to_string(i % 7 * 9) +
             R"(, "rotation": )" + std::to_string(i * 17 % 360) + "}}";
    j += R"(}}], "animations": {"swing": {"bones": {)";
    for (int i = 0; i < 20; ++i)
        j += std::string(i ? ", " : "") + R"("b)" + std::to_string(i) +
             R"(": {"rotate": [{"time": 0, "value": 0}, {"time": 0.5, "value": )" + std::to_string(10 + i * 3) +
             R"(}, {"time": 1, "value": 0}]})";
    j += "}}}}";
    EditorApp app;
    auto document = read_skeleton_json_text(j, nullptr, 1);
    if (!document) std::abort();
    app.document = std::move(*document);
    app.selected_animation = 0;
    app.rebuild_runtime();
    return app;
}

// The larger demo (bird: its file is the larger, with 18 animations), found beside the working
// folder or the program; the generated rig when it is missing. Its first animation is selected.
EditorApp demo_or_rig(benchmark::State& state) {
    if (auto path = resource_path_candidates("assets/demo/bird/bird.json")) {
        EditorApp app;
        app.load_file(*path);
        // load_file is judged by its status text: rfind with position 0 tests for the prefix only.
        // Without that prefix or a selected animation, control falls through to the generated rig.
        if (app.status.rfind("Geladen: ", 0) == 0 && app.selected_animation) {
            state.SetLabel("demo bird, " + app.document.animations[*app.selected_animation]->name);
            return app;
        }
    }
    state.SetLabel("generated rig");
    return export_rig();
}

void BM_RenderFrames(benchmark::State& state) {
    const EditorApp app = demo_or_rig(state);
    for (auto _ : state) {
        size_t frames = 0;
        auto status = render_export_frames_to(app, kSize, kSize, kFrames, false, [&](size_t, const RgbaImage& f) -> Status {
            benchmark::DoNotOptimize(f.pixels.data());
            ++frames;
            return {};
        });
        // The count is checked as well as the status, so a run that delivers too few frames is not
        // reported as a valid time.
        if (!status || frames != kFrames) state.SkipWithError("render failed");
    }
}
BENCHMARK(BM_RenderFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportGif(benchmark::State& state) {
    EditorApp app = demo_or_rig(state);
    const std::string path = (std::filesystem::temp_directory_path() / "rw_bench_export.gif").string();
    int64_t peak_bytes = 0;
    for (auto _ : state) {
        // Starting the peak at the current live count leaves out the loaded document and earlier
        // runs, so the difference is what this export added.
        const int64_t base = live.load();
        peak.store(base);
        app.export_gif(path, kSize, kSize, kFrames);
        peak_bytes = std::max(peak_bytes, peak.load() - base);
        if (app.status.rfind("GIF exportiert", 0) != 0) state.SkipWithError(app.status.c_str());
    }
    std::error_code ec;
    state.counters["file_KiB"] = double(std::filesystem::file_size(path, ec)) / 1024;
    state.counters["peak_MiB"] = double(peak_bytes) / (1 << 20);
    // One raw RGBA frame as a yardstick for peak_MiB: 512 * 512 * 4 bytes is exactly 1 MiB, so all
    // 32 held at once would need 32.
    state.counters["frame_MiB"] = double(kSize) * kSize * 4 / (1 << 20);
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_ExportGif)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PNG frame sequence streams too: one frame at a time.
void BM_ExportPngFrames(benchmark::State& state) {
    EditorApp app = demo_or_rig(state);
    const auto folder = std::filesystem::temp_directory_path() / "rw_bench_frames";
    int64_t peak_bytes = 0;
    for (auto _ : state) {
        const int64_t base = live.load();
        peak.store(base);
        app.export_png_frames(folder.string(), kSize, kSize, kFrames);
        peak_bytes = std::max(peak_bytes, peak.load() - base);
    }
    state.counters["peak_MiB"] = double(peak_bytes) / (1 << 20);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ExportPngFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
