/*
 * Times posing and constraint updates on the generated rigs, next to a plain-arithmetic baseline
 * for the pose rig. Both skeleton benchmarks warm up first, then read the shared allocation
 * counter before and after the timed loop and report the difference per iteration. The baseline
 * touches no skeleton: it takes its sizes from the rig constants and inherit modes, so it has to
 * follow changes to the pose rig.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "alloc_counter.h"
#include "rigs.h"

using namespace rw;

namespace {

// Every slot must hold a mesh, since the lookup result is dereferenced unchecked; the pose rig
// meets this, the constraint rig with its path slots does not. Each mesh overwrites the start of
// out, which needs room for 40 floats.
void pose(Skeleton& s, std::vector<float>& out) {
    s.set_bones_to_setup_pose();
    s.set_slots_to_setup_pose();
    s.update_world_transform(PhysicsMode::None);
    for (size_t i = 0; i < s.slots.size(); ++i) {
        const auto* mesh = s.slots[i].attachment->get<MeshAttachment>();
        compute_world_vertices(*mesh, s, i, 0, mesh->worldVerticesLength, out, 0, 2);
    }
}

void BM_PoseRig(benchmark::State& state) {
    Skeleton s(std::make_shared<const SkeletonData>(bench::pose_rig()));
    std::vector<float> out(bench::kMeshVertices * 2);
    // An untimed pass, so that whatever the first pose allocates stays out of the count.
    pose(s, out);
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        pose(s, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_PoseRig);

// One world-transform update of the constrained rig, physics stepping a 60 Hz clock.
void BM_ConstraintRig(benchmark::State& state) {
    Skeleton s(std::make_shared<const SkeletonData>(bench::constraint_rig()));
    s.update_world_transform(PhysicsMode::Reset);
    for (int i = 0; i < 3; ++i) {
        s.time += 1.0f / 60;
        s.update_world_transform(PhysicsMode::Update);
    }
    size_t constraints = 0;
    for (const UpdateCacheEntry& e : s.updateCache) constraints += e.kind != ConstraintKind::Bone;
    // One sum per bone is enough: a NaN or infinity in any term makes the whole sum non-finite.
    for (const Bone& b : s.bones)
        if (!std::isfinite(b.a + b.b + b.c + b.d + b.worldX + b.worldY)) state.SkipWithError("non-finite pose");
    // 20 IK + 10 transform + 5 path + 20 physics = 55; keep it in step with constraint_rig.
    if (constraints != 55) state.SkipWithError("a constraint is not in the update cache");
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        // Wrapped so the clock keeps its precision; the one step back adds no time.
        s.time = s.time > 1000 ? 0 : s.time + 1.0f / 60;
        s.update_world_transform(PhysicsMode::Update);
        benchmark::DoNotOptimize(s.bones.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
    for (const Bone& b : s.bones)
        if (!std::isfinite(b.a + b.b + b.c + b.d + b.worldX + b.worldY)) state.SkipWithError("non-finite pose");
}
BENCHMARK(BM_ConstraintRig);

// The arithmetic floor of the same work: as many float sin/cos pairs and 2×2 products over flat arrays.
void BM_PoseFloor(benchmark::State& state) {
    size_t pairs = 0;
    for (size_t i = 0; i < bench::kBones; ++i) {
        // Eight bones in a row cost 5 * 2 + 4 + 6 + 6 = 26 pairs, so 300 bones give 37 * 26 + 4 *
        // 2 = 970.
        switch (i == 0 ? Inherit::Normal : bench::inherit_for(i)) {
        case Inherit::NoRotationOrReflection: pairs += 4; break;
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: pairs += 6; break;
        default: pairs += 2; break;
        }
    }
    const size_t matrices = bench::kBones, influences = bench::kMeshes * bench::kMeshVertices * 2;
    std::vector<float> angles(pairs), trig(pairs * 2), m(matrices * 6 + 6, 1.0f), v(influences * 3, 0.5f),
        out(influences * 2);
    for (size_t i = 0; i < pairs; ++i) angles[i] = float(i % 360) * 0.017453292f;
    for (auto _ : state) {
        for (size_t i = 0; i < pairs; ++i) {
            trig[2 * i] = std::cos(angles[i]);
            trig[2 * i + 1] = std::sin(angles[i]);
        }
        // Entry 0 stays the all-ones seed, hence the six extra floats in m. Each product reads the
        // one before it.
        for (size_t i = 1; i <= matrices; ++i) {
            const float* p = &m[(i - 1) * 6];
            // Four floats are read from here: with 970 pairs the start is at most 1936, so l[3]
            // ends at 1939, the last element.
            const float* l = &trig[(2 * i) % (pairs * 2 - 3)];
            float* w = &m[i * 6];
            w[0] = p[0] * l[0] + p[1] * l[2];
            w[1] = p[0] * l[1] + p[1] * l[3];
            w[2] = p[2] * l[0] + p[3] * l[2];
            w[3] = p[2] * l[1] + p[3] * l[3];
            w[4] = p[0] * 10 + p[4];
            w[5] = p[2] * 10 + p[5];
        }
        for (size_t k = 0; k < influences; ++k) {
            const float* w = &m[(k % matrices) * 6];
            const float x = v[3 * k], y = v[3 * k + 1], weight = v[3 * k + 2];
            out[k] = (w[0] * x + w[1] * y + w[4]) * weight + (w[2] * x + w[3] * y + w[5]) * weight;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PoseFloor);

}  // namespace

BENCHMARK_MAIN();
