// The asset pipeline's hot paths beside their floors: packing a folder against encoding its pages
// alone, reading a large PSD against decoding PNGs of the same pixel count, and importing PSDs of
// many same-named layers (the cost per layer must stay flat), and importing large noisy layers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <filesystem>
#include <random>

#include "pipeline/atlas_packer.h"
#include "pipeline/psd_images.h"
#include "pipeline/psd_rig.h"
#include "platform/png.h"
#include "platform/psd.h"
#include "tests/platform/psd_builder.h"

using namespace rw;
namespace fs = std::filesystem;

// Heap bytes in use and their peak, so a benchmark can report the working set of an import.
namespace {
// Both are process-wide and shared by all threads. Sizes come from malloc_usable_size, so
// allocation and release count the same number of bytes for a block.
std::atomic<int64_t> g_heap{0}, g_heap_peak{0};
}
// Replaces the global operator new for the whole program, so library code and worker threads that
// use it are counted too. Memory taken by calling malloc directly is not. A size of 0 becomes 1
// because malloc(0) may return null, while operator new must not.
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // fetch_add returns the total from before the addition, so the block's size is added again to
    // get the total that includes it.
    const int64_t now = g_heap.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(p));
    // Raises the peak without a lock. A failed exchange reloads peak with the value another thread
    // stored, and the loop ends once that value is at least now, so a higher peak is never
    // overwritten by a lower one.
    for (int64_t peak = g_heap_peak.load(std::memory_order_relaxed);
         now > peak && !g_heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
    }
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    // The size has to be read before free, since the block may not be examined afterwards.
    if (p) g_heap.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size passed in is ignored: the count rests on the usable size, which can be larger than the
// size requested.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// An image with a transparent border, a gradient and some noise, so trimming and the codecs do work.
RgbaImage artwork(uint32_t w, uint32_t h, uint32_t seed) {
    // The generator is seeded by the caller, so the same size and seed give the same pixels on
    // every run.
    std::mt19937 rng(seed);
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    // An eighth of the shorter side stays transparent on all four edges: 8 x 8 keeps 6 x 6 opaque
    // pixels, and 1024 x 1024 keeps 768 x 768.
    const uint32_t border = std::min(w, h) / 8;
    for (uint32_t y = border; y < h - border; ++y)
        for (uint32_t x = border; x < w - border; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
            const uint32_t n = rng() & 15;
            // The casts wrap modulo 256. With seed 7 the blue value is 259 + n, which is stored as
            // 3 + n.
            p[0] = uint8_t(x * 255 / w + n), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t(seed * 37 + n), p[3] = 255;
        }
    return img;
}

// Owns a temporary directory with 500 small PNGs under images and an empty out folder. The
// destructor deletes the whole tree, including what the benchmarks write into it.
struct Folder {
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "rw_bench_XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "images");
        fs::create_directories(root / "out");
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < 500; ++i) {
            // Sides run from 8 to 127 pixels. The fixed seed above gives the same sizes in every
            // run, so the results can be compared.
            const uint32_t w = 8 + rng() % 120, h = 8 + rng() % 120;
            write_png_file((root / "images" / ("img" + std::to_string(i) + ".png")).string(), artwork(w, h, i));
        }
    }
    ~Folder() {
        // The error code overload reports a failed removal through ec instead of throwing, which
        // must not happen in a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built on the first call and shared by the benchmarks until the program exits. Callers fetch it
// before their timed loop, so writing the 500 files is not measured.
Folder& folder() {
    static Folder f;
    return f;
}

// Times the whole route from the folder of PNGs to a finished atlas. It passes the same 2048, 2
// and true as BM_EncodePages, so the gap between the two is the cost of everything but the
// encoding.
void BM_PackFolder(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        auto atlas = pack_atlas_folder(f.root / "images", f.root / "out/bench", 2048, 2, true);
        if (!atlas) state.SkipWithError(atlas.error().c_str());
        benchmark::DoNotOptimize(atlas);
    }
}
// Wall time is used because the pages are encoded side by side, and the CPU time of the main
// thread alone would miss the work of the others.
BENCHMARK(BM_PackFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePages(benchmark::State& state) {
    Folder& f = folder();
    std::vector<PackedImage> images;
    for (const auto& entry : fs::directory_iterator(f.root / "images"))
        images.push_back(*load_packed_image(entry.path(), true));
    // Loading and packing happen once, before the loop, so only encode_pages is timed.
    const PackedPages pages = *pack_images(std::move(images), "bench", 2048, 2);
    // As the pack encodes them: side by side, each page consumed, so every round takes a fresh copy.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RgbaImage> copy = pages.images;
        state.ResumeTiming();
        auto bytes = encode_pages(copy);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pages"] = double(pages.images.size());
}
BENCHMARK(BM_EncodePages)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- a generated PSD: 4096 x 4096, 40 layers of 1024 x 1024, RLE channels

constexpr uint32_t kDoc = 4096, kLayer = 1024, kLayers = 40;

// Generated once and shared by psd_bytes and BM_DecodePagesFloor, so the PSD and the PNGs hold
// exactly the same pixels.
const std::vector<RgbaImage>& psd_layers() {
    static const std::vector<RgbaImage> layers = [] {
        std::vector<RgbaImage> l;
        for (uint32_t i = 0; i < kLayers; ++i) l.push_back(artwork(kLayer, kLayer, i));
        return l;
    }();
    return layers;
}

const std::vector<uint8_t>& psd_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<test::PsdRecord> records;
        for (uint32_t i = 0; i < kLayers; ++i) {
            // Places the layers on a 4 x 4 grid that fills the document and starts again after 16.
            // Layer 5 lies at (1024, 1024), and layer 16 is back at (0, 0) on top of layer 0.
            const int32_t left = int32_t(i % 4 * kLayer), top = int32_t(i / 4 % 4 * kLayer);
            records.push_back(test::image_record("layer" + std::to_string(i), left, top, psd_layers()[i], 1));
        }
        return test::psd_file(kDoc, kDoc, records);
    }();
    return bytes;
}

void BM_ReadPsd(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = psd_bytes();
    for (auto _ : state) {
        auto doc = read_psd(bytes);
        // The count is checked so that a reader that drops layers fails instead of looking fast.
        if (!doc || doc->layers.size() != kLayers) state.SkipWithError(doc ? "wrong layer count" : doc.error().c_str());
        benchmark::DoNotOptimize(doc);
    }
    // The rate is based on the size of the compressed file, not on that of the decoded pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadPsd)->Unit(benchmark::kMillisecond);

void BM_DecodePagesFloor(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> pngs;
    // Encoding is done before the loop, so only the decoding of the 40 images is timed.
    for (const RgbaImage& img : psd_layers()) pngs.push_back(*encode_png(img));
    for (auto _ : state)
        for (const auto& png : pngs) {
            auto img = decode_png(png);
            benchmark::DoNotOptimize(img);
        }
}
BENCHMARK(BM_DecodePagesFloor)->Unit(benchmark::kMillisecond);

// N small layers all named "eye": the import numbers them eye, eye_2, ... and writes N images.
void BM_ImportPsdLayers(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<test::PsdRecord> records;
    // The grid has 64 columns and 64 rows of 8 pixels, which fills 512 x 512. In the run with 5000
    // layers, those from 4096 on start over at the top left corner.
    for (size_t i = 0; i < n; ++i)
        records.push_back(test::image_record("eye", int32_t(i % 64) * 8, int32_t(i / 64 % 64) * 8, artwork(8, 8, uint32_t(i))));
    const std::vector<uint8_t> bytes = test::psd_file(512, 512, records);
    Folder& f = folder();
    for (auto _ : state) {
        auto doc = read_psd(bytes);
        if (!doc) {
            state.SkipWithError(doc.error().c_str());
            break;
        }
        auto imported = import_psd_document(*doc, f.root / "psd_images");
        if (!imported || imported->layers.size() != n) {
            state.SkipWithError(imported ? "wrong layer count" : imported.error().c_str());
            break;
        }
        // A new skeleton with one root bone and an empty default skin each round, so that layers
        // applied earlier do not add to the work.
        SkeletonData skeleton;
        BoneData root;
        root.name = "root";
        skeleton.bones.push_back(root);
        skeleton.skins.emplace_back("default");
        benchmark::DoNotOptimize(apply_psd_layers(skeleton, *imported, 0, nullptr, 0));
        // The images are deleted with the timer stopped. Each round thus starts without the files
        // of the last one, and the cost of deleting them is not counted.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(f.root / "psd_images", ec);
        state.ResumeTiming();
    }
    // Reports layers per second, which should be about equal for 500 and 5000 layers if the cost
    // per layer is flat.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_ImportPsdLayers)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An artist's document: 4096 x 4096 with 60 layers of 480 x 480 noise (ZIP channels), read, written as
// one PNG per layer and packed as the PSD import does. The noise leaves deflate nothing to find, so
// the encoding dominates.
void BM_ImportPsdNoisyLayers(benchmark::State& state) {
    constexpr uint32_t kSide = 480, kCount = 60;
    std::vector<test::PsdRecord> records;
    std::mt19937 rng(11);
    for (uint32_t i = 0; i < kCount; ++i) {
        RgbaImage noise{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4)};
        // Alpha is 255 everywhere, so there is no transparent border to trim and all of the noise
        // has to be encoded.
        for (size_t k = 0; k < noise.pixels.size(); ++k) noise.pixels[k] = k % 4 == 3 ? 255 : uint8_t(rng());
        // Eight columns spaced 500 apart leave a gap of 20 pixels between layers. The last column
        // and row end at 3500 + 480 = 3980, inside the 4096 document.
        const int32_t left = int32_t(i % 8 * 500), top = int32_t(i / 8 * 500);
        records.push_back(test::image_record("layer" + std::to_string(i), left, top, noise, 2));
    }
    const std::vector<uint8_t> bytes = test::psd_file(4096, 4096, records);
    Folder& f = folder();
    const fs::path images = f.root / "noisy_images";
    for (auto _ : state) {
        auto doc = read_psd(bytes);
        if (!doc) {
            state.SkipWithError(doc.error().c_str());
            break;
        }
        auto imported = import_psd_document(*doc, images);
        if (!imported || imported->layers.size() != kCount) {
            state.SkipWithError(imported ? "wrong layer count" : imported.error().c_str());
            break;
        }
        // Reads back the PNGs that the import has just written, so the import must finish first.
        auto atlas = pack_atlas_folder(images, f.root / "out/noisy", 2048, 2, true);
        if (!atlas) state.SkipWithError(atlas.error().c_str());
        benchmark::DoNotOptimize(atlas);
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(images, ec);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ImportPsdNoisyLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap's peak while a document of 60 layers of 1024 x 1024 (each alone on a page) is imported and
// packed: it must stay near the working-set budget however many layers there are.
void BM_ImportPeakMemory(benchmark::State& state) {
    std::vector<test::PsdRecord> records;
    for (uint32_t i = 0; i < 60; ++i)
        records.push_back(test::image_record("L" + std::to_string(i), int32_t(i % 4 * 1024), int32_t(i / 4 % 4 * 1024),
                                             artwork(1024, 1024, i), 1));
    const std::vector<uint8_t> bytes = test::psd_file(4096, 4096, records);
    records.clear();
    Folder& f = folder();
    const fs::path images = f.root / "peak_images";
    int64_t peak = 0;
    for (auto _ : state) {
        // What is already in use, including the PSD bytes, is taken as the base and subtracted
        // later, so the result shows only what the import and the packing add.
        const int64_t base = g_heap.load();
        // Earlier benchmarks may have left a higher peak behind, so it is lowered to the base
        // before measuring.
        g_heap_peak = base;
        auto doc = read_psd(bytes, PsdPixelMode::Deferred);
        // A failed read is turned into a failed import, so the single check below handles both.
        auto imported = doc ? import_psd_document(*doc, images) : Result<PsdImport>::failure(doc.error());
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            break;
        }
        auto atlas = pack_atlas_folder(images, f.root / "out/peak", 2048, 2, true);
        if (!atlas) state.SkipWithError(atlas.error().c_str());
        peak = std::max(peak, g_heap_peak.load() - base);
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(images, ec);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peak) / double(1 << 20);
}
// One iteration is enough, because the result of interest is the peak and not an average time.
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
