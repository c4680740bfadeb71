#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "format/json.h"
#include "large_document.h"

using namespace rw;

namespace {

const std::string& document_text() {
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
    state.counters["bytes"] = double(document_text().size());
}
BENCHMARK(BM_WriteSkeletonJson)->Unit(benchmark::kMillisecond);

void BM_DumpJsonOnly(benchmark::State& state) {
    const JsonValue value = write_skeleton_json(bench::large_document());
    for (auto _ : state) {
        std::string text = value.dump(2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DumpJsonOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
