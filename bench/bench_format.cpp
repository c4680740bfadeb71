/*
 * Times reading and writing one large document as JSON text and as RWT bytes. The full JSON
 * benchmarks run beside ones that only parse or only dump, so the share spent converting between
 * the JSON tree and the skeleton can be told from the difference. The inputs of the read
 * benchmarks are built once, kept in function statics and fetched before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "format/binary.h"
#include "format/json.h"
#include "large_document.h"

using namespace rw;

namespace {

const std::string& document_text() {
    // Built on the first call and then shared, so the returned reference stays valid for the whole
    // run.
    static const std::string text = to_json_text(bench::large_document());
    return text;
}

void BM_ReadSkeletonJson(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        auto skeleton = read_skeleton_json_text(text, nullptr, 1);
        if (!skeleton) state.SkipWithError(skeleton.error().display().c_str());
        benchmark::DoNotOptimize(skeleton);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadSkeletonJson)->Unit(benchmark::kMillisecond);

void BM_ParseJsonOnly(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        // Stops at the JSON tree; BM_ReadSkeletonJson works on the same text, so its extra time is
        // the step to a skeleton.
        JsonValue value = JsonValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

void BM_WriteSkeletonJson(benchmark::State& state) {
    const SkeletonData skeleton = bench::large_document();
    for (auto _ : state) {
        std::string text = to_json_text(skeleton);
        benchmark::DoNotOptimize(text);
    }
    // Fetched after the loop, so building the cached text does not count towards the write time.
    state.counters["bytes"] = double(document_text().size());
}
BENCHMARK(BM_WriteSkeletonJson)->Unit(benchmark::kMillisecond);

void BM_DumpJsonOnly(benchmark::State& state) {
    // The tree is made once up front, which leaves only the dump to be timed.
    const JsonValue value = write_skeleton_json(bench::large_document());
    for (auto _ : state) {
        std::string text = value.dump(2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DumpJsonOnly)->Unit(benchmark::kMillisecond);

// Arg: 0 uncompressed, 1 deflated.
const std::vector<uint8_t>& document_rwt(bool compress) {
    // The first call builds both variants, whichever is asked for; index 0 is uncompressed and 1
    // deflated.
    static const std::vector<uint8_t> files[2] = {write_rwt(write_skeleton_json(bench::large_document()), false),
                                                  write_rwt(write_skeleton_json(bench::large_document()), true)};
    return files[compress ? 1 : 0];
}

void BM_ReadRwt(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = document_rwt(state.range(0) != 0);
    for (auto _ : state) {
        auto document = read_rwt(bytes);
        if (!document) {
            state.SkipWithError(document.error().display().c_str());
            // Without a document there is nothing to dereference below, so the loop must be left
            // here.
            break;
        }
        auto skeleton = read_skeleton_json(*document, nullptr, 1);
        if (!skeleton) state.SkipWithError(skeleton.error().display().c_str());
        benchmark::DoNotOptimize(skeleton);
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["json_bytes"] = double(document_text().size());
}
BENCHMARK(BM_ReadRwt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteRwt(benchmark::State& state) {
    const SkeletonData skeleton = bench::large_document();
    for (auto _ : state) {
        // The JSON tree is rebuilt in each iteration, so the time covers conversion and encoding
        // together.
        std::vector<uint8_t> bytes = write_rwt(write_skeleton_json(skeleton), state.range(0) != 0);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteRwt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
