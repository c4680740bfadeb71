#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "core/animation/animation.h"
#include "core/animation/state.h"
#include "rigs.h"

using namespace rw;

namespace {

constexpr size_t kTimelines = 200, kBoneTimelines = 150, kColorTimelines = 30;
constexpr float kKeyStep = 1.0f / 30;

Curve curve_for(size_t k, float t0, float v0, float v1) {
    switch (k % 3) {
    case 0: return Curve::linear();
    case 1: return Curve::stepped();
    default: return Curve::bezier(t0 + kKeyStep * 0.25f, v0, t0 + kKeyStep * 0.75f, v1);
    }
}

void fill(CurveTimeline& curves, size_t seed, size_t keys) {
    std::vector<float> values(curves.channels), next(curves.channels);
    std::vector<Curve> frameCurves(curves.channels);
    for (size_t k = 0; k < keys; ++k) {
        const float t = float(k) * kKeyStep;
        for (size_t c = 0; c < curves.channels; ++c) {
            values[c] = float((seed * 7 + k * 3 + c) % 11) * 0.1f;
            next[c] = float((seed * 7 + (k + 1) * 3 + c) % 11) * 0.1f;
            frameCurves[c] = curve_for(k + c, t, values[c], next[c]);
        }
        curves.set_frame(t, values, frameCurves);
    }
}

// 150 bone timelines over all ten bone kinds, 30 colour timelines and 20 deform timelines on the meshes.
std::shared_ptr<const Animation> make_animation(const Skeleton& skeleton, size_t keys) {
    std::vector<Timeline> timelines;
    for (size_t i = 0; i < kBoneTimelines; ++i) {
        BoneTimeline t(static_cast<TimelineKind>(i % 10), (i * 37) % bench::kBones);
        fill(t.curves, i, keys);
        timelines.push_back({std::move(t)});
    }
    constexpr TimelineKind colors[] = {TimelineKind::Rgba, TimelineKind::Rgb, TimelineKind::Alpha, TimelineKind::Rgba2,
                                       TimelineKind::Rgb2};
    for (size_t i = 0; i < kColorTimelines; ++i) {
        ColorTimeline t(colors[i % 5], i * 3 % bench::kMeshes);
        fill(t.curves, i, keys);
        timelines.push_back({std::move(t)});
    }
    for (size_t i = 0; timelines.size() < kTimelines; ++i) {
        DeformTimeline t;
        t.slot = i * 5 % bench::kMeshes;
        t.attachment = skeleton.slots[t.slot].attachment;
        const size_t length = t.attachment->get<MeshAttachment>()->vertices.size() / 3 * 2;
        for (size_t k = 0; k < keys; ++k) {
            t.times.push_back(float(k) * kKeyStep);
            t.vertices.emplace_back(length, float(k % 5));
            t.curves.push_back(curve_for(k, 0, 0.2f, 0.8f));
        }
        timelines.push_back({std::move(t)});
    }
    return std::make_shared<const Animation>("bench", std::move(timelines), float(keys - 1) * kKeyStep);
}

// One animation of 200 timelines applied at successive times (60 Hz) to the 300-bone rig, as the editor poses it.
void BM_ApplyAnimation(benchmark::State& state) {
    const size_t keys = size_t(state.range(0));
    Skeleton s(std::make_shared<const SkeletonData>(bench::pose_rig()));
    const auto animation = make_animation(s, keys);
    float time = 0;
    const auto apply = [&] {
        for (const Timeline& t : animation->timelines) t.apply(s, time, time, nullptr, 1, PoseBlend::Setup, MixDirection::In);
        time += 1.0f / 60;
        if (time > animation->duration) time -= animation->duration;
    };
    for (int warm = 0; warm < 200; ++warm) apply();
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        apply();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
    state.counters["per_timeline"] = benchmark::Counter(double(state.iterations()) * double(animation->timelines.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 60 keys per timeline as asked; the larger counts show the key lookup is not linear in the keys.
BENCHMARK(BM_ApplyAnimation)->Arg(60)->Arg(600)->Arg(6000);

// 80 bone timelines, 15 colour and 5 deform timelines; the seed shifts the targets, so two animations of one
// track share some properties (held while mixing) and key others alone.
std::shared_ptr<const Animation> make_mix_animation(const Skeleton& skeleton, size_t seed, size_t keys) {
    std::vector<Timeline> timelines;
    for (size_t i = 0; i < 80; ++i) {
        BoneTimeline t(static_cast<TimelineKind>(i % 10), (i * 37 + seed * 11) % bench::kBones);
        fill(t.curves, i + seed, keys);
        timelines.push_back({std::move(t)});
    }
    constexpr TimelineKind colors[] = {TimelineKind::Rgba, TimelineKind::Rgb, TimelineKind::Alpha};
    for (size_t i = 0; i < 15; ++i) {
        ColorTimeline t(colors[i % 3], (i * 3 + seed * 5) % bench::kMeshes);
        fill(t.curves, i + seed, keys);
        timelines.push_back({std::move(t)});
    }
    for (size_t i = 0; i < 5; ++i) {
        DeformTimeline t;
        t.slot = (i * 7 + seed * 13) % bench::kMeshes;
        t.attachment = skeleton.slots[t.slot].attachment;
        const size_t length = t.attachment->get<MeshAttachment>()->vertices.size() / 3 * 2;
        for (size_t k = 0; k < keys; ++k) {
            t.times.push_back(float(k) * kKeyStep);
            t.vertices.emplace_back(length, float((k + i) % 5));
            t.curves.push_back(curve_for(k, 0, 0.2f, 0.8f));
        }
        timelines.push_back({std::move(t)});
    }
    return std::make_shared<const Animation>("m" + std::to_string(seed), std::move(timelines),
                                             float(keys - 1) * kKeyStep);
}

// Three tracks, each crossfading between two animations of 100 timelines on the 300-bone rig, frame by
// frame at 60 Hz. With a switch period each track sets its other animation every that many frames
// (staggered), so mixes overlap, entries end and cells are reused; with 0 the mixes never finish and an
// iteration is one apply alone.
void BM_MixThreeTracks(benchmark::State& state) {
    const int period = int(state.range(0));
    Skeleton s(std::make_shared<const SkeletonData>(bench::pose_rig()));
    std::shared_ptr<const Animation> animations[3][2];
    for (size_t t = 0; t < 3; ++t)
        for (size_t k = 0; k < 2; ++k) animations[t][k] = make_mix_animation(s, t * 2 + k, 60);
    AnimationStateData data;
    data.defaultMix = period > 0 ? 0.5f : 1e9f;
    AnimationState st(data);
    int which[3] = {0, 0, 0};
    for (size_t t = 0; t < 3; ++t) st.set_animation(t, animations[t][0], true);
    st.apply(s);
    for (size_t t = 0; t < 3; ++t) st.set_animation(t, animations[t][which[t] = 1], true);

    long frame = 0;
    const auto step = [&] {
        if (period > 0) {
            for (size_t t = 0; t < 3; ++t)
                if ((frame + long(t) * period / 3) % period == 0) {
                    which[t] ^= 1;
                    st.set_animation(t, animations[t][which[t]], true);
                }
            st.update(1.0f / 60);
        }
        st.apply(s);
        st.notifications.clear();
        ++frame;
    };
    for (int warm = 0; warm < 600; ++warm) step();
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
    state.counters["arena"] = benchmark::Counter(double(st.entries.size()));
}
// 0: one steady mix per track; 20: a new animation every 20 frames per track under a 30-frame mix.
BENCHMARK(BM_MixThreeTracks)->Arg(0)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
