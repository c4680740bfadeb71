#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "editor/app/commands/structure.h"
#include "editor/app/state.h"
#include "large_document.h"
#include "rigs.h"

using namespace rw;

namespace {

// One undo snapshot of the large document: the lists and texts are copied, animations and attachments
// shared. The stack is full after 100 iterations, so each further one also drops the oldest snapshot.
void BM_PushUndo(benchmark::State& state) {
    EditorApp app;
    app.document = bench::large_document();
    for (auto _ : state) {
        app.push_undo();
        benchmark::ClobberMemory();
    }
    state.counters["undo_depth"] = double(app.undo_stack.size());
}
BENCHMARK(BM_PushUndo)->Unit(benchmark::kMicrosecond);

// The same document copied so that the copy shares nothing with it: every animation and attachment too.
SkeletonData deep_copy(const SkeletonData& d) {
    SkeletonData copy = d;
    for (auto& animation : copy.animations) animation = std::make_shared<const Animation>(*animation);
    for (Skin& skin : copy.skins)
        for (auto& [key, attachment] : skin.attachments) attachment = std::make_shared<const Attachment>(*attachment);
    return copy;
}

void BM_DeepCopyDocument(benchmark::State& state) {
    const SkeletonData document = bench::large_document();
    for (auto _ : state) {
        SkeletonData copy = deep_copy(document);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyDocument)->Unit(benchmark::kMicrosecond);

// One playback frame of the 300-bone rig with its IK, transform, path and 20 physics constraints: the
// animation state advances and poses a looping animation that turns every third bone, five pose
// overrides are laid over it, and world transforms step physics.
void BM_Tick(benchmark::State& state) {
    EditorApp app;
    app.document = bench::constraint_rig();
    std::vector<Timeline> timelines;
    for (size_t b = 1; b < bench::kBones; b += 3) {
        BoneTimeline rotate(TimelineKind::Rotate, b);
        for (int k = 0; k <= 30; ++k)
            rotate.curves.set_frame(float(k) / 30, std::vector<float>{float((k * 7 + int(b)) % 45)}, {});
        timelines.push_back(Timeline{std::move(rotate)});
    }
    app.document.animations.push_back(std::make_shared<const Animation>("wave", std::move(timelines), 1));
    app.selected_animation = 0;
    for (size_t b = 10; b < 60; b += 10) {
        PoseOverride o;
        o.bone = b;
        o.rotation = 15;
        app.pose_overrides.push_back(o);
    }
    app.mark_document_edited();
    app.toggle_play();
    app.tick(1.0f / 60);
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        app.tick(1.0f / 60);
        benchmark::DoNotOptimize(app.skeleton.bones.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// Deleting one bone of the large document and undoing it: the delete takes its snapshot (BM_PushUndo),
// rewrites the references that change and copies only the animations holding one. Bone 399 is the last
// leaf (its slot and meshes go, nothing is renumbered); bone 1 heads the first chain, so nearly every
// bone, slot and timeline after it is renumbered.
void BM_DeleteBone(benchmark::State& state) {
    EditorApp app;
    app.document = bench::large_document();
    const size_t bone = size_t(state.range(0));
    for (auto _ : state) {
        delete_bones(app, bone);
        app.undo();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeleteBone)->Arg(399)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
