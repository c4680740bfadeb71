#include <gtest/gtest.h>

#include <cmath>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

BoneData with_length(BoneData b, float length) {
    b.length = length;
    return b;
}

IkConstraintData ik(std::vector<size_t> bones, size_t target) {
    IkConstraintData c;
    c.name = "ik";
    c.bones = std::move(bones);
    c.target = target;
    return c;
}

// The bones are given first; the target is one more root bone at (tx, ty).
Skeleton solve(std::vector<BoneData> bones, IkConstraintData c, float tx, float ty) {
    SkeletonData d;
    d.bones = std::move(bones);
    c.target = d.bones.size();
    d.bones.push_back(bone("target", {}, tx, ty));
    d.ik = {c};
    return posed(std::move(d));
}

float world_angle(const Bone& b) { return std::atan2(b.c, b.a) * radDeg; }
float tip_x(const Bone& b) { return b.worldX + b.data.length * b.a; }
float tip_y(const Bone& b) { return b.worldY + b.data.length * b.c; }

void expect_finite(const Skeleton& s) {
    for (const Bone& b : s.bones) {
        for (float v : {b.a, b.b, b.c, b.d, b.worldX, b.worldY, b.arotation, b.ascaleX, b.ascaleY})
            EXPECT_TRUE(std::isfinite(v)) << b.data.name;
    }
}

struct OneCase {
    const char* name;
    std::vector<BoneData> bones;  // the last one is constrained
    float targetX, targetY;
    float mix;
    bool compress, stretch, uniform, volumetric;
    float rotation, scaleX, scaleY;  // expected applied pose of the constrained bone
};

const OneCase oneCases[] = {
    {"target above a root", {with_length(bone("b", {}), 10)}, 0, 10, 1, false, false, false, false, 90, 1, 1},
    {"half mix turns half way", {with_length(bone("b", {}), 10)}, 0, 10, 0.5f, false, false, false, false, 45, 1, 1},
    {"flipped bone adds 180", {with_length(bone("b", {}, 0, 0, 0, -1, 1), 10)}, 0, 10, 1, false, false, false, false,
     -90, -1, 1},
    // The turn of -260° wraps to +100°.
    {"target behind wraps", {with_length(bone("b", {}, 0, 0, 170), 10)}, 0, -10, 1, false, false, false, false, 270, 1,
     1},
    // The bone sits 10 along its parent: it must aim from its own origin, straight up, not at 45°.
    {"bone offset from its parent", {bone("p", {}), with_length(bone("b", 0, 10, 0), 10)}, 10, 10, 1, false, false,
     false, false, 90, 1, 1},
    // Parent turned 90°: the child sits at world (0, 10); the target lies straight left of it, which is 90° in the
    // parent's space.
    {"offset bone under a turned parent", {bone("p", {}, 0, 0, 90), with_length(bone("b", 0, 10, 0), 10)}, -10, 10, 1,
     false, false, false, false, 90, 1, 1},
    // Parent scaled (2, 1): target (10, 10) is (5, 10) in its space.
    {"non-uniform parent", {bone("p", {}, 0, 0, 0, 2, 1), with_length(bone("b", 0), 10)}, 10, 10, 1, false, false,
     false, false, 63.434948f, 1, 1},
    {"only translation aims in world space",
     {bone("p", {}, 0, 0, 90), with_length(bone("b", 0, 0, 0, 0, 1, 1, Inherit::OnlyTranslation), 10)}, 10, 0, 1,
     false, false, false, false, 0, 1, 1},
    {"stretch", {with_length(bone("b", {}), 10)}, 20, 0, 1, false, true, false, false, 0, 2, 1},
    {"stretch uniform", {with_length(bone("b", {}), 10)}, 20, 0, 1, false, true, true, false, 0, 2, 2},
    {"stretch volumetric", {with_length(bone("b", {}), 10)}, 20, 0, 1, false, true, false, true, 0, 2, 0.5f},
    {"stretch half mix", {with_length(bone("b", {}), 10)}, 20, 0, 0.5f, false, true, false, false, 0, 1.5f, 1},
    {"stretch ignores a near target", {with_length(bone("b", {}), 10)}, 5, 0, 1, false, true, false, false, 0, 1, 1},
    {"compress", {with_length(bone("b", {}), 10)}, 5, 0, 1, true, false, false, false, 0, 0.5f, 1},
    {"offset bone stretches by its own distance", {bone("p", {}), with_length(bone("b", 0, 10, 0), 10)}, 30, 0, 1,
     false, true, false, false, 0, 2, 1},
    // A no-scale child under a parent scaled 2 measures the world distance: 20 over its length 10.
    {"no scale measures in world space",
     {bone("p", {}, 0, 0, 0, 2, 2), with_length(bone("b", 0, 0, 0, 0, 1, 1, Inherit::NoScale), 10)}, 20, 0, 1, false,
     true, false, false, 0, 2, 1},
    {"coincident target turns to 0", {with_length(bone("b", {}, 0, 0, 30), 10)}, 0, 0, 1, false, true, false, false, 0,
     1, 1},
};

TEST(IkConstraint, OneBone) {
    for (const OneCase& tc : oneCases) {
        SCOPED_TRACE(tc.name);
        IkConstraintData c = ik({tc.bones.size() - 1}, 0);
        c.mix = tc.mix;
        c.compress = tc.compress;
        c.stretch = tc.stretch;
        c.uniform = tc.uniform;
        c.volumetric = tc.volumetric;
        const Skeleton s = solve(tc.bones, c, tc.targetX, tc.targetY);
        const Bone& b = s.bones[tc.bones.size() - 1];
        EXPECT_NEAR(b.arotation, tc.rotation, 1e-3f);
        EXPECT_NEAR(b.ascaleX, tc.scaleX, 1e-5f);
        EXPECT_NEAR(b.ascaleY, tc.scaleY, 1e-5f);
        // The fully mixed bones point at their target.
        if (tc.mix == 1 && !(tc.targetX == 0 && tc.targetY == 0)) {
            const float want = std::atan2(tc.targetY - b.worldY, tc.targetX - b.worldX) * radDeg;
            const float got = world_angle(b);  // (a, c) carries a flip of the bone
            EXPECT_NEAR(std::remainder(got - want, 360.0f), 0, 1e-3f);
        }
    }
}

TEST(IkConstraint, ShearXIsTakenOut) {
    BoneData b = with_length(bone("b", {}), 10);
    b.shearX = 10;
    const Skeleton s = solve({b}, ik({0}, 0), 0, 10);
    EXPECT_NEAR(s.bones[0].arotation, 80, 1e-3f);
    EXPECT_NEAR(world_angle(s.bones[0]), 90, 1e-3f);
}

TEST(IkConstraint, MixZeroLeavesTheBones) {
    IkConstraintData c = ik({0, 1}, 0);
    c.mix = 0;
    const Skeleton s = solve({with_length(bone("p", {}, 0, 0, 30), 10), with_length(bone("c", 0, 10, 0, 20), 10)}, c,
                             5, 5);
    EXPECT_FLOAT_EQ(s.bones[0].arotation, 30);
    EXPECT_FLOAT_EQ(s.bones[1].arotation, 20);
}

struct TwoCase {
    const char* name;
    float targetX, targetY;
    int bend;
    bool stretch;
    float softness;
    float parentRotation, childRotation, parentScaleX;  // expected applied values
    float tipX, tipY;                                    // where the child's tip ends
    float childLength = 10;
};

// Parent at the origin and child at (10, 0), both 10 long unless the case says otherwise.
const TwoCase twoCases[] = {
    {"bend up", 10, 10, +1, false, 0, 0, 90, 1, 10, 10},
    {"bend down", 10, 10, -1, false, 0, 90, -90, 1, 10, 10},
    {"out of reach: straight", 30, 0, +1, false, 0, 0, 0, 1, 20, 0},
    {"out of reach at 90°", 0, 30, -1, false, 0, 90, 0, 1, 0, 20},
    {"stretch to reach", 30, 0, +1, true, 0, 0, 0, 1.5f, 30, 0},
    {"stretch in reach is plain", 10, 10, +1, true, 0, 0, 90, 1, 10, 10},
    // Softness 2: the target at 19 is pulled back to 18.875 (sd = 1, p = 0.125 / 19).
    {"softness eases in", 19, 0, +1, false, 2, -19.308831f, 38.617661f, 1, 18.875f, 0},
    // At softness beyond reach the chain is just fully extended.
    {"softness reaches full length", 22, 0, +1, false, 2, 0, 0, 1, 20, 0},
    {"no softness reaches the target", 19, 0, +1, false, 0, -18.194874f, 36.389748f, 1, 19, 0},
    // A child without length: a target nearer than the parent's length folds the child back, one farther leaves it
    // straight (stretched to reach with stretch), and one exactly at that length leaves it straight as well.
    {"zero-length child folds back", 0, 5, +1, false, 0, 90, 180, 1, 0, 10, 0},
    {"zero-length child folds back, bend down", 0, 5, -1, false, 0, 90, -180, 1, 0, 10, 0},
    {"zero-length child out of reach", 0, 20, +1, false, 0, 90, 0, 1, 0, 10, 0},
    {"zero-length child stretched", 0, 20, +1, true, 0, 90, 0, 2, 0, 20, 0},
    {"zero-length child exactly reached", 0, 10, +1, false, 0, 90, 0, 1, 0, 10, 0},
};

TEST(IkConstraint, TwoBones) {
    for (const TwoCase& tc : twoCases) {
        SCOPED_TRACE(tc.name);
        IkConstraintData c = ik({0, 1}, 0);
        c.bendDirection = tc.bend;
        c.stretch = tc.stretch;
        c.softness = tc.softness;
        const Skeleton s = solve({with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), tc.childLength)}, c,
                                 tc.targetX, tc.targetY);
        const Bone &p = s.bones[0], &ch = s.bones[1];
        EXPECT_NEAR(p.arotation, tc.parentRotation, 1e-3f);
        EXPECT_NEAR(ch.arotation, tc.childRotation, 1e-3f);
        EXPECT_NEAR(p.ascaleX, tc.parentScaleX, 1e-5f);
        EXPECT_NEAR(tip_x(ch), tc.tipX, 1e-3f);
        EXPECT_NEAR(tip_y(ch), tc.tipY, 1e-3f);
    }
}

// Stretching the chain by 1.5 to reach 30: uniform scales the parent's y as well, volumetric divides it.
TEST(IkConstraint, TwoBoneStretchKeepsOrTradesVolume) {
    struct Case {
        bool uniform, volumetric;
        float scaleY;
    };
    for (const Case tc : {Case{false, false, 1}, Case{true, false, 1.5f}, Case{false, true, 1 / 1.5f}}) {
        IkConstraintData c = ik({0, 1}, 0);
        c.stretch = true;
        c.uniform = tc.uniform;
        c.volumetric = tc.volumetric;
        const Skeleton s = solve({with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), 10)}, c, 30, 0);
        EXPECT_NEAR(s.bones[0].ascaleX, 1.5f, 1e-5f);
        EXPECT_NEAR(s.bones[0].ascaleY, tc.scaleY, 1e-5f);
        EXPECT_NEAR(s.bones[1].ascaleX, 1, 1e-6f);  // the child keeps its own scale
    }
}

TEST(IkConstraint, TargetAtTheChainOriginFoldsTheChild) {
    for (const int bend : {+1, -1}) {
        IkConstraintData c = ik({0, 1}, 0);
        c.bendDirection = bend;
        const Skeleton s = solve({with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), 5)}, c, 0, 0);
        EXPECT_NEAR(s.bones[0].arotation, 0, 1e-3f);
        EXPECT_NEAR(s.bones[1].arotation, 180.0f * float(bend), 1e-3f);
        EXPECT_NEAR(tip_x(s.bones[1]), 5, 1e-3f);
    }
}

// With scaled parents, the exact angles follow from the ellipse solution; what must hold is that the
// child's tip reaches a reachable target, bent to the asked side.
struct ScaledCase {
    const char* name;
    std::vector<BoneData> bones;  // the last two form the chain
    float targetX, targetY;
};

const ScaledCase scaledCases[] = {
    {"non-uniform parent", {with_length(bone("p", {}, 0, 0, 0, 2, 1), 10), with_length(bone("c", 0, 10, 0), 10)}, 20,
     15},
    {"non-uniform parent, target below",
     {with_length(bone("p", {}, 0, 0, 0, 1, 2), 10), with_length(bone("c", 0, 10, 0), 10)}, 5, -12},
    {"non-uniform grandparent",
     {bone("g", {}, 1, 1, 30, 2, 1), with_length(bone("p", 0), 10), with_length(bone("c", 1, 10, 0), 10)}, 15, 20},
    {"uniform scaled grandparent",
     {bone("g", {}, 0, 0, 0, 2, 2), with_length(bone("p", 0), 10), with_length(bone("c", 1, 10, 0), 10)}, 20, 20},
    {"mirrored parent", {with_length(bone("p", {}, 0, 0, 0, -1, 1), 10), with_length(bone("c", 0, 10, 0), 10)}, -10,
     10},
};

TEST(IkConstraint, ScaledParentsReachTheTarget) {
    for (const ScaledCase& tc : scaledCases) {
        for (const int bend : {+1, -1}) {
            SCOPED_TRACE(std::string(tc.name) + (bend > 0 ? " +1" : " -1"));
            const size_t n = tc.bones.size();
            IkConstraintData c = ik({n - 2, n - 1}, 0);
            c.bendDirection = bend;
            const Skeleton s = solve(tc.bones, c, tc.targetX, tc.targetY);
            EXPECT_NEAR(tip_x(s.bones[n - 1]), tc.targetX, 2e-3f);
            EXPECT_NEAR(tip_y(s.bones[n - 1]), tc.targetY, 2e-3f);
        }
    }
}

// A mirrored skeleton scales the roots' world matrices; both solvers must aim at the target itself, not at its
// mirror image, whether the chain starts at a root or below one.
TEST(IkConstraint, MirroredSkeletonAimsAtTheTarget) {
    struct Mirror {
        float scaleX, scaleY;
    };
    for (const Mirror m : {Mirror{-1, 1}, Mirror{1, -1}, Mirror{-1, -1}, Mirror{-2, 1.5f}}) {
        for (const bool underParent : {false, true}) {
            for (const size_t chain : {size_t(1), size_t(2)}) {
                SCOPED_TRACE(std::to_string(m.scaleX) + ", " + std::to_string(m.scaleY) +
                             (underParent ? ", under a parent, " : ", at a root, ") + std::to_string(chain) +
                             " bone(s)");
                SkeletonData d;
                if (underParent) d.bones.push_back(bone("g", {}, 2, 1, 20));
                const size_t first = d.bones.size();
                const std::optional<size_t> root = underParent ? std::optional<size_t>(0) : std::nullopt;
                d.bones.push_back(with_length(bone("p", root, 1, 2, 10), 10));
                if (chain == 2) d.bones.push_back(with_length(bone("c", first, 10, 0, -15), 10));
                const size_t tip = d.bones.size() - 1;
                d.bones.push_back(bone("target", {}, 6, 14));
                IkConstraintData c =
                    ik(chain == 2 ? std::vector<size_t>{first, first + 1} : std::vector<size_t>{first},
                       d.bones.size() - 1);
                d.ik = {c};
                Skeleton s(share(d));
                s.scaleX = m.scaleX;
                s.scaleY = m.scaleY;
                s.update_world_transform(PhysicsMode::None);
                const Bone& target = s.bones.back();
                const Bone& b = s.bones[tip];
                if (chain == 2) {
                    EXPECT_NEAR(tip_x(b), target.worldX, 2e-3f);
                    EXPECT_NEAR(tip_y(b), target.worldY, 2e-3f);
                } else {
                    const float want = std::atan2(target.worldY - b.worldY, target.worldX - b.worldX) * radDeg;
                    EXPECT_NEAR(std::remainder(world_angle(b) - want, 360.0f), 0, 1e-3f);
                }
            }
        }
    }
}

TEST(IkConstraint, BendDirectionMirrorsTheBend) {
    float elbows[2][2];
    for (const int bend : {+1, -1}) {
        IkConstraintData c = ik({0, 1}, 0);
        c.bendDirection = bend;
        const Skeleton s = solve({with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), 10)}, c, 15, 0);
        elbows[bend > 0][0] = s.bones[1].worldX;
        elbows[bend > 0][1] = s.bones[1].worldY;
    }
    EXPECT_NEAR(elbows[0][0], elbows[1][0], 1e-4f);
    EXPECT_NEAR(elbows[0][1], -elbows[1][1], 1e-4f);
    EXPECT_LT(elbows[1][1], 0);  // +1 turns the child counter-clockwise, so the elbow drops
}

// Inputs that would divide by zero must still give a finite pose.
TEST(IkConstraint, DegenerateInputsStayFinite) {
    struct Case {
        const char* name;
        std::vector<BoneData> bones;
        std::vector<size_t> chain;
        float targetX, targetY, skeletonScale;
        bool stretch;
    };
    const Case cases[] = {
        {"zero-length child", {with_length(bone("p", {}), 10), bone("c", 0, 10, 0)}, {0, 1}, 15, 5, 1, true},
        {"zero-length child, non-uniform", {with_length(bone("p", {}, 0, 0, 0, 2, 1), 10), bone("c", 0, 10, 0)},
         {0, 1}, 0, 0, 1, true},
        {"child at the parent's origin", {with_length(bone("p", {}), 10), with_length(bone("c", 0), 10)}, {0, 1}, 5,
         5, 1, true},
        {"coincident target", {with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), 10)}, {0, 1}, 0, 0, 1,
         false},
        {"zero parent scale", {with_length(bone("p", {}, 0, 0, 0, 0, 0), 10), with_length(bone("c", 0, 10, 0), 10)},
         {0, 1}, 5, 5, 1, true},
        {"zero parent scale x", {with_length(bone("p", {}, 0, 0, 0, 0, 1), 10), with_length(bone("c", 0, 10, 0), 10)},
         {0, 1}, 5, 5, 1, true},
        {"zero skeleton scale", {with_length(bone("p", {}), 10), with_length(bone("c", 0, 10, 0), 10)}, {0, 1}, 5, 5,
         0, true},
        {"zero skeleton scale, one bone",
         {bone("p", {}), with_length(bone("b", 0, 1, 0, 0, 1, 1, Inherit::NoRotationOrReflection), 10)}, {1}, 5, 5, 0,
         true},
        {"zero-length one bone", {bone("b", {}, 0, 0, 0, 0, 0)}, {0}, 5, 5, 1, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        SkeletonData d;
        d.bones = tc.bones;
        d.bones.push_back(bone("target", {}, tc.targetX, tc.targetY));
        IkConstraintData c = ik(tc.chain, d.bones.size() - 1);
        c.stretch = tc.stretch;
        c.compress = true;
        c.softness = 1;
        d.ik = {c};
        Skeleton s(share(d));
        s.scaleX = s.scaleY = tc.skeletonScale;
        s.update_world_transform(PhysicsMode::None);
        expect_finite(s);
    }
}

}  // namespace
