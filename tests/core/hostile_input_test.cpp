// Definitions no editor makes but a file or an edit can: parent cycles, huge chains, physics parameters far
// outside their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

// The rule the instance keeps, taken bone by bone: a bone whose ancestors (after the bones before it were
// mended) never reach a root becomes a root.
std::vector<std::optional<size_t>> mended_by_walking(std::vector<std::optional<size_t>> parents) {
    const size_t n = parents.size();
    for (auto& p : parents)
        if (p && *p >= n) p.reset();
    for (size_t i = 0; i < n; ++i) {
        size_t steps = 0;
        auto p = parents[i];
        for (; p && steps <= n; p = parents[*p], ++steps)
            if (*p == i) break;
        if (p) parents[i].reset();
    }
    return parents;
}

std::vector<std::optional<size_t>> instance_parents(const std::vector<std::optional<size_t>>& parents) {
    SkeletonData d;
    for (size_t i = 0; i < parents.size(); ++i) d.bones.push_back(bone("b" + std::to_string(i), parents[i]));
    const Skeleton s(share(std::move(d)));
    std::vector<std::optional<size_t>> out;
    for (const Bone& b : s.bones) out.push_back(b.parent);
    return out;
}

TEST(HostileSkeleton, ParentCyclesAreBrokenAsTheBoneByBoneWalkBreaksThem) {
    // Cycles with trees leading into them, self-parents, parents out of range, in every index order.
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = 1 + random() % 9;
        std::vector<std::optional<size_t>> parents(n);
        for (auto& p : parents)
            if (random() % 5 != 0) p = random() % (n + 1);  // n is out of range
        ASSERT_EQ(instance_parents(parents), mended_by_walking(parents)) << "round " << round;
    }
}

TEST(HostileSkeleton, LongChainsAndCyclesBuildInLinearTime) {
    // A walk over every bone's ancestors would take minutes here.
    const size_t n = 100000;
    std::vector<std::optional<size_t>> chain(n);
    for (size_t i = 1; i < n; ++i) chain[i] = i - 1;
    auto cycle = chain;
    cycle[0] = n - 1;  // one cycle through every bone
    auto parents = instance_parents(cycle);
    EXPECT_FALSE(parents[0]);
    for (size_t i = 1; i < n; ++i) ASSERT_EQ(parents[i], i - 1);
    // Reversed: every bone's parent is the next one, the last closes the cycle onto the first.
    std::vector<std::optional<size_t>> reversed(n);
    for (size_t i = 0; i + 1 < n; ++i) reversed[i] = i + 1;
    reversed[n - 1] = 0;
    parents = instance_parents(reversed);
    EXPECT_FALSE(parents[0]);
    EXPECT_EQ(parents[n - 1], 0u);
}

TEST(HostileSkeleton, PhysicsStaysFiniteWithParametersFarOutOfRange) {
    struct Case {
        const char* name;
        float inertia = 1, strength = 100, damping = 1, massInverse = 1, step = 1 / 60.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"mass 0", 1, 100, 1, 1 / 0.000001f},
        {"negative mass", 1, 100, 1, -1},
        {"huge strength", 1, 1e30f, 1, 1},
        {"huge inertia", 1e30f, 100, 1, 1},
        {"damping above 1", 1, 100, 5, 1},
        {"negative damping", 1, 100, -0.5f, 1},
        {"NaN strength", 1, nan, 1, 1},
        {"stiff and light over one-second steps", 1, 200, 1, 10, 1},
    };
    for (const Case& c : cases) {
        PhysicsConstraintData p;
        p.name = "physics";
        p.bone = 1;
        p.x = p.y = p.rotate = p.scaleX = p.shearX = 1;
        p.inertia = c.inertia;
        p.strength = c.strength;
        p.damping = c.damping;
        p.massInverse = c.massInverse;
        p.step = c.step;
        SkeletonData d;
        d.bones = {bone("root", {}), bone("tip", 0, 10)};
        d.bones[1].length = 20;
        d.physics = {p};
        Skeleton s(share(std::move(d)));
        for (int frame = 0; frame < 200; ++frame) {
            // The root swings so the simulation has something to follow.
            s.bones[0].x = 50 * std::sin(frame * 0.7f);
            s.bones[0].rotation = 90 * std::cos(frame * 0.3f);
            s.time = frame * 0.5f;
            s.update_world_transform(PhysicsMode::Update);
            const Bone& tip = s.bones[1];
            for (float v : {tip.worldX, tip.worldY, tip.a, tip.b, tip.c, tip.d})
                ASSERT_TRUE(std::isfinite(v)) << c.name << " at frame " << frame;
        }
    }
}

}  // namespace
