#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

// One root bone, 10 long, simulated by one physics constraint.
PhysicsConstraintData physics(float x, float y, float rotate, float scaleX, float shearX) {
    PhysicsConstraintData p;
    p.name = "physics";
    p.bone = 0;
    p.x = x;
    p.y = y;
    p.rotate = rotate;
    p.scaleX = scaleX;
    p.shearX = shearX;
    return p;
}

Skeleton make(const PhysicsConstraintData& p, float referenceScale = 100, float boneLength = 10) {
    SkeletonData d;
    BoneData b = bone("b", {});
    b.length = boneLength;
    d.bones = {b};
    d.physics = {p};
    d.referenceScale = referenceScale;
    return Skeleton(share(std::move(d)));
}

void at(Skeleton& s, float time, PhysicsMode mode = PhysicsMode::Update) {
    s.time = time;
    s.update_world_transform(mode);
}

bool finite(const Bone& b) {
    for (float v : {b.a, b.b, b.c, b.d, b.worldX, b.worldY, b.arotation, b.ascaleX, b.ascaleY, b.ashearY})
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(PhysicsConstraint, FirstUpdateOnlyTakesInThePosition) {
    PhysicsConstraintData p = physics(1, 1, 1, 1, 0);
    p.gravity = 10;
    Skeleton s = make(p);
    s.bones[0].x = 7;
    at(s, 0.5f);
    const PhysicsConstraint& pc = s.physics[0];
    EXPECT_FALSE(pc.reset);
    EXPECT_EQ(pc.lastBoneX, 7);
    EXPECT_EQ(pc.xOffset, 0);
    EXPECT_EQ(pc.yVelocity, 0);
    EXPECT_NEAR(pc.remaining, 0.5f, 1e-6f);  // carried, not stepped
    EXPECT_FLOAT_EQ(s.bones[0].worldX, 7);
    EXPECT_FLOAT_EQ(s.bones[0].a, 1);
    EXPECT_FLOAT_EQ(pc.tipX, 10);
}

struct PushCase {
    const char* name;
    float limit, inertia, move, dt;
    float offset;  // expected x offset after the move
};

// Strength 0 and no wind: the steps leave the offset alone, so only the push shows.
const PushCase pushCases[] = {
    {"within the bound", 5000, 1, 100, 0.1f, -100},
    {"clamped by limit × delta", 500, 1, 100, 0.1f, -50},
    {"inertia scales the push", 5000, 0.5f, 100, 0.1f, -50},
    {"a negative limit allows no push", -5, 1, 100, 0.1f, 0},
    {"a NaN limit allows no push", std::numeric_limits<float>::quiet_NaN(), 1, 100, 0.1f, 0},
};

TEST(PhysicsConstraint, MovingTheBonePushesTheOffset) {
    for (const PushCase& tc : pushCases) {
        SCOPED_TRACE(tc.name);
        PhysicsConstraintData p = physics(1, 0, 0, 0, 0);
        p.limit = tc.limit;
        p.inertia = tc.inertia;
        p.strength = 0;
        Skeleton s = make(p);
        at(s, 0);
        s.bones[0].x = tc.move;
        at(s, tc.dt);
        EXPECT_NEAR(s.physics[0].xOffset, tc.offset, 1e-3f);
        EXPECT_NEAR(s.bones[0].worldX, tc.move + tc.offset, 1e-3f);  // the bone lags behind
        EXPECT_NEAR(s.bones[0].ax, s.bones[0].worldX, 1e-3f);
    }
}

// Gravity 10 with referenceScale 100 (or 100 in place of a non-positive one): each step changes the
// y velocity by −(1000 + yOffset × strength) × massInverse × step; strength 0 isolates it.
struct StepCase {
    const char* name;
    float referenceScale;
    std::vector<float> times;  // after the first update at 0
    int steps;
    float remaining;
};

const StepCase stepCases[] = {
    {"0.01 s takes no step", 100, {0.01f}, 0, 0.01f},
    {"two halves take one step", 100, {1 / 120.0f, 2 / 120.0f}, 1, 0},
    {"0.1 s takes six steps", 100, {0.1f}, 6, 0},
    {"referenceScale 0 uses 100", 0, {0.1f}, 6, 0},
    {"referenceScale -3 uses 100", -3, {0.055f}, 3, 0.005f},
    {"a clock going backwards adds nothing", 100, {0.055f, 0.02f}, 3, 0.005f},
};

TEST(PhysicsConstraint, StepsOnTheSkeletonClock) {
    for (const StepCase& tc : stepCases) {
        SCOPED_TRACE(tc.name);
        PhysicsConstraintData p = physics(0, 1, 0, 0, 0);
        p.gravity = 10;
        p.strength = 0;
        Skeleton s = make(p, tc.referenceScale);
        at(s, 0);
        for (float t : tc.times) at(s, t);
        const PhysicsConstraint& pc = s.physics[0];
        EXPECT_NEAR(pc.yVelocity, -1000.0f / 60 * float(tc.steps), 1e-2f);
        EXPECT_NEAR(pc.remaining, tc.remaining, 1e-5f);
    }
}

TEST(PhysicsConstraint, MixZeroTouchesNothingInAnyMode) {
    for (const PhysicsMode mode : {PhysicsMode::Reset, PhysicsMode::Update, PhysicsMode::Pose}) {
        PhysicsConstraintData p = physics(1, 1, 1, 1, 1);
        p.mix = 0;
        Skeleton s = make(p);
        s.bones[0].x = 3;
        s.physics[0].xOffset = 5;
        s.physics[0].rotateOffset = 0.5f;
        at(s, 1, mode);
        EXPECT_EQ(s.physics[0].xOffset, 5);
        EXPECT_EQ(s.physics[0].rotateOffset, 0.5f);
        EXPECT_TRUE(s.physics[0].reset);
        EXPECT_EQ(s.bones[0].worldX, 3);
        EXPECT_EQ(s.bones[0].a, 1);
    }
}

TEST(PhysicsConstraint, ResetClearsThenTakesInTheBone) {
    PhysicsConstraintData p = physics(1, 1, 1, 0, 0);
    p.gravity = 10;
    Skeleton s = make(p);
    at(s, 0);
    s.bones[0].x = 20;
    at(s, 0.1f);
    ASSERT_NE(s.physics[0].xOffset, 0);
    at(s, 0.2f, PhysicsMode::Reset);
    const PhysicsConstraint& pc = s.physics[0];
    EXPECT_EQ(pc.xOffset, 0);
    EXPECT_EQ(pc.yVelocity, 0);
    EXPECT_EQ(pc.rotateOffset, 0);
    EXPECT_EQ(pc.lastTime, 0.2f);
    EXPECT_EQ(pc.lastBoneX, 20);
    EXPECT_FLOAT_EQ(s.bones[0].worldX, 20);
    EXPECT_FLOAT_EQ(s.bones[0].a, 1);
}

TEST(PhysicsConstraint, PoseAppliesTheOffsetsWithoutStepping) {
    Skeleton s = make(physics(1, 1, 1, 1, 0));
    at(s, 0);
    PhysicsConstraint& pc = s.physics[0];
    pc.xOffset = 2;
    pc.yOffset = -3;
    pc.rotateOffset = halfPi;
    pc.scaleOffset = 1;
    pc.xVelocity = 50;
    const PhysicsConstraint before = pc;
    at(s, 5, PhysicsMode::Pose);
    EXPECT_EQ(pc.xOffset, 2);
    EXPECT_EQ(pc.xVelocity, 50);
    EXPECT_EQ(pc.tipX, before.tipX);
    EXPECT_EQ(pc.lastPosedX, before.lastPosedX);
    EXPECT_EQ(pc.lastTime, before.lastTime);
    EXPECT_EQ(pc.remaining, before.remaining);
    const Bone& b = s.bones[0];
    EXPECT_FLOAT_EQ(b.worldX, 2);
    EXPECT_FLOAT_EQ(b.worldY, -3);
    // Turned 90° and scaled by 1 + scaleOffset along x.
    EXPECT_NEAR(b.a, 0, 1e-6f);
    EXPECT_NEAR(b.c, 2, 1e-6f);
    EXPECT_NEAR(b.b, -1, 1e-6f);
    EXPECT_NEAR(b.d, 0, 1e-6f);
}

TEST(PhysicsConstraint, ChannelsTurnOnlyWhatTheyOwn) {
    // Scale only: gravity and a push never turn the bone.
    {
        PhysicsConstraintData p = physics(0, 0, 0, 1, 0);
        p.gravity = 30;
        p.wind = 10;
        Skeleton s = make(p);
        at(s, 0);
        s.bones[0].x = 5;
        for (int k = 1; k <= 30; ++k) at(s, float(k) / 60);
        const Bone& b = s.bones[0];
        EXPECT_NE(s.physics[0].scaleOffset, 0);
        EXPECT_NEAR(b.c, 0, 1e-6f);
        EXPECT_NEAR(b.b, 0, 1e-6f);
    }
    // Shear only: the first column turns, the second stays.
    {
        PhysicsConstraintData p = physics(0, 0, 0, 0, 1);
        p.gravity = 30;
        Skeleton s = make(p);
        at(s, 0);
        for (int k = 1; k <= 30; ++k) at(s, float(k) / 60);
        const Bone& b = s.bones[0];
        EXPECT_GT(std::abs(b.c), 0.01f);
        EXPECT_NEAR(b.b, 0, 1e-6f);
        EXPECT_NEAR(b.d, 1, 1e-6f);
    }
}

// Steps are fixed in length and counted on the skeleton's clock, so the number of steps by a common time is
// the same at any update rate. The inputs here enter before the first step either way (one move at the first
// update, then forces only), so the two runs do the same arithmetic except for the drag term of updates that
// take no step, which is zero up to rounding: the poses agree to float rounding, hence the small tolerance.
// The clock starts off the step grid, so float error never moves a step across a common time.
TEST(PhysicsConstraint, SamePoseAt60And144Hz) {
    struct Case {
        const char* name;
        PhysicsConstraintData data;
    };
    PhysicsConstraintData position = physics(1, 1, 0, 0, 0);
    position.gravity = 5;
    position.wind = 3;
    PhysicsConstraintData rotation = physics(0, 0, 1, 0.5f, 0.3f);
    rotation.gravity = 5;
    rotation.wind = -2;
    for (PhysicsConstraintData* p : {&position, &rotation}) {
        p->inertia = 0.5f;
        p->damping = 0.9f;
        p->strength = 60;
    }
    const Case cases[] = {{"position channels", position}, {"rotation, shear and scale", rotation}};
    const float t0 = 0.004f;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Skeleton slow = make(tc.data, 100, 20), fast = make(tc.data, 100, 20);
        for (Skeleton* s : {&slow, &fast}) at(*s, t0);
        slow.bones[0].x = fast.bones[0].x = 10;
        int k60 = 0, k144 = 0;
        float moved = 0;
        for (int m = 1; m <= 24; ++m) {  // common times t0 + m / 12
            while (k60 < 5 * m) at(slow, t0 + float(++k60) / 60);
            while (k144 < 12 * m) at(fast, t0 + float(++k144) / 144);
            SCOPED_TRACE(m);
            const Bone &a = slow.bones[0], &b = fast.bones[0];
            EXPECT_NEAR(a.worldX, b.worldX, 1e-5f);
            EXPECT_NEAR(a.worldY, b.worldY, 1e-5f);
            EXPECT_NEAR(a.a, b.a, 1e-6f);
            EXPECT_NEAR(a.b, b.b, 1e-6f);
            EXPECT_NEAR(a.c, b.c, 1e-6f);
            EXPECT_NEAR(a.d, b.d, 1e-6f);
            moved = std::max(moved, std::abs(a.worldX - 10) + std::abs(a.worldY) + std::abs(a.c) + std::abs(a.a - 1));
        }
        EXPECT_GT(moved, 0.1f);  // the simulation did something to compare
    }
}

// A huge fps, a long pause or a broken clock must neither hang nor give a non-finite pose.
TEST(PhysicsConstraint, OneUpdateIsBounded) {
    struct Case {
        const char* name;
        float step, time;
        int steps;  // the steps the update may take
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"huge fps", 1e-9f, 1, PhysicsConstraint::maxSteps},
        {"zero step", 0, 1, PhysicsConstraint::maxSteps},
        {"NaN step", nan, 1, PhysicsConstraint::maxSteps},
        {"long pause", 1 / 60.0f, 1e9f, PhysicsConstraint::maxSteps},
        {"infinite time", 1 / 60.0f, inf, PhysicsConstraint::maxSteps},
        {"NaN time", 1 / 60.0f, nan, 0},
        {"sane fps keeps every step", 1 / 240.0f, 1.001f, 240},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        PhysicsConstraintData p = physics(1, 1, 1, 1, 0);
        p.step = tc.step;
        p.gravity = 10;
        p.strength = 0;
        p.damping = 1;
        Skeleton s = make(p);
        at(s, 0);
        at(s, tc.time);
        const PhysicsConstraint& pc = s.physics[0];
        const float step = tc.step >= PhysicsConstraint::minStep ? tc.step : PhysicsConstraint::minStep;
        // Within one step: float error in the running time may leave the last one for the next update.
        EXPECT_NEAR(-pc.yVelocity / (1000 * step), float(tc.steps), 1.01f);
        EXPECT_LT(pc.remaining, step);
        EXPECT_TRUE(finite(s.bones[0]));
    }
}

TEST(PhysicsConstraint, ZeroLengthBoneAndZeroScaleStayFinite) {
    for (const float length : {0.0f, 10.0f}) {
        for (const float scale : {0.0f, 1.0f}) {
            PhysicsConstraintData p = physics(1, 1, 1, 1, 1);
            p.gravity = 10;
            p.wind = 4;
            Skeleton s = make(p, 100, length);
            s.scaleX = s.scaleY = scale;
            for (int k = 0; k <= 20; ++k) {
                s.bones[0].x = float(k % 3) * 5;
                at(s, float(k) / 30);
            }
            EXPECT_TRUE(finite(s.bones[0]));
        }
    }
}

}  // namespace
