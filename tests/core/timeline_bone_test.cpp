/*
 * Applies single bone timelines to a one-bone skeleton and compares the resulting local pose with
 * values worked out by hand. The setup pose and the current pose differ in all seven fields, so a
 * result shows which of them a blend started from. The main table crosses timeline kinds with
 * blend modes, mix directions, alpha and a time before or on the key. The remaining tests cover
 * interpolation, bones that cannot be driven, and a timeline without keys.
 */
#include <gtest/gtest.h>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// Setup pose x 1, y 2, rotation 90, scale (1.5, 4), shear (10, 20); the current pose is set per case.
Skeleton bone_rig() {
    SkeletonData d;
    BoneData b = bone("root", std::nullopt, 1, 2, 90, 1.5f, 4);
    b.shearX = 10;
    b.shearY = 20;
    d.bones.push_back(b);
    return Skeleton(share(d));
}

struct Pose {
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
};
// The pose before each apply. A case that expects exactly this pose states that the timeline wrote
// nothing.
constexpr Pose current{5, 6, 0, 1, 2, 0, 0};

struct Case {
    const char* name;
    TimelineKind kind;
    // Kinds with one channel use v0 and leave v1 at 0.
    float v0, v1;  // key values at time 1
    PoseBlend blend;
    MixDirection direction;
    float alpha, time;  // time 0 is before the key
    Pose expected;
};

// Keys are relative to setup: rotation, translation and shear are added to it, scale multiplies
// it. Setup blends from the setup value, First and Replace from the current one, and Add puts the
// weighted offset on top of the current value. Before the key, Setup restores the setup value
// whatever the alpha, First moves toward it by alpha, and Replace and Add write nothing.
TEST(BoneTimeline, AppliesEveryKindUnderEachBlendAndDirection) {
    // A rotation key of 30 on setup 90 aims at 120. At alpha 0.5, Replace goes from 0 to 60, Setup
    // from 90 to 105, and Add gives 15. For an added scale the offset is the key times setup minus
    // setup: key 2 on scaleX gives 3 - 1.5 = 1.5, so half of it takes 1 to 1.75. Key -1 aims at
    // -1.5: mixing in starts from -1 and reaches -1.25, while mixing out heads for +1.5 and
    // reaches 1.25. At alpha 1 the key's value is written with its own sign, also when mixing out.
    const Case cases[] = {
        {"rotate setup", TimelineKind::Rotate, 30, 0, kSetup, kIn, 1, 1, {5, 6, 120, 1, 2, 0, 0}},
        {"rotate first", TimelineKind::Rotate, 30, 0, kFirst, kIn, 1, 1, {5, 6, 120, 1, 2, 0, 0}},
        {"rotate replace half", TimelineKind::Rotate, 30, 0, kReplace, kIn, 0.5f, 1, {5, 6, 60, 1, 2, 0, 0}},
        {"rotate setup half", TimelineKind::Rotate, 30, 0, kSetup, kIn, 0.5f, 1, {5, 6, 105, 1, 2, 0, 0}},
        {"rotate add", TimelineKind::Rotate, 30, 0, kAdd, kIn, 1, 1, {5, 6, 30, 1, 2, 0, 0}},
        {"rotate add half", TimelineKind::Rotate, 30, 0, kAdd, kIn, 0.5f, 1, {5, 6, 15, 1, 2, 0, 0}},
        {"rotate before setup", TimelineKind::Rotate, 30, 0, kSetup, kIn, 0.5f, 0, {5, 6, 90, 1, 2, 0, 0}},
        {"rotate before first", TimelineKind::Rotate, 30, 0, kFirst, kIn, 0.5f, 0, {5, 6, 45, 1, 2, 0, 0}},
        {"rotate before replace", TimelineKind::Rotate, 30, 0, kReplace, kIn, 1, 0, current},
        {"rotate before add", TimelineKind::Rotate, 30, 0, kAdd, kIn, 1, 0, current},

        {"translate setup half", TimelineKind::Translate, 3, 4, kSetup, kIn, 0.5f, 1, {2.5f, 4, 0, 1, 2, 0, 0}},
        {"translate replace half", TimelineKind::Translate, 3, 4, kReplace, kIn, 0.5f, 1, {4.5f, 6, 0, 1, 2, 0, 0}},
        {"translate first", TimelineKind::Translate, 3, 4, kFirst, kIn, 1, 1, {4, 6, 0, 1, 2, 0, 0}},
        {"translate add", TimelineKind::Translate, 3, 4, kAdd, kIn, 1, 1, {8, 10, 0, 1, 2, 0, 0}},
        {"translate before first", TimelineKind::Translate, 3, 4, kFirst, kIn, 0.5f, 0, {3, 4, 0, 1, 2, 0, 0}},
        {"translate before setup", TimelineKind::Translate, 3, 4, kSetup, kIn, 0.5f, 0, {1, 2, 0, 1, 2, 0, 0}},
        {"translate before replace", TimelineKind::Translate, 3, 4, kReplace, kIn, 1, 0, current},
        {"translateX setup", TimelineKind::TranslateX, 3, 0, kSetup, kIn, 1, 1, {4, 6, 0, 1, 2, 0, 0}},
        {"translateY setup", TimelineKind::TranslateY, 5, 0, kSetup, kIn, 1, 1, {5, 7, 0, 1, 2, 0, 0}},
        {"translateY add half", TimelineKind::TranslateY, 4, 0, kAdd, kIn, 0.5f, 1, {5, 8, 0, 1, 2, 0, 0}},

        {"shear setup", TimelineKind::Shear, 5, -10, kSetup, kIn, 1, 1, {5, 6, 0, 1, 2, 15, 10}},
        {"shear add half", TimelineKind::Shear, 5, -10, kAdd, kIn, 0.5f, 1, {5, 6, 0, 1, 2, 2.5f, -5}},
        {"shear replace half", TimelineKind::Shear, 5, -10, kReplace, kIn, 0.5f, 1, {5, 6, 0, 1, 2, 7.5f, 5}},
        {"shearX replace", TimelineKind::ShearX, 5, 0, kReplace, kIn, 1, 1, {5, 6, 0, 1, 2, 15, 0}},
        {"shearY before setup", TimelineKind::ShearY, -10, 0, kSetup, kIn, 1, 0, {5, 6, 0, 1, 2, 0, 20}},
        {"shearY before first", TimelineKind::ShearY, -10, 0, kFirst, kIn, 0.5f, 0, {5, 6, 0, 1, 2, 0, 10}},

        {"scaleY alpha 1", TimelineKind::ScaleY, 2, 0, kSetup, kIn, 1, 1, {5, 6, 0, 1, 8, 0, 0}},
        {"scaleX add alpha 1", TimelineKind::ScaleX, 2, 0, kAdd, kIn, 1, 1, {5, 6, 0, 2.5f, 2, 0, 0}},
        {"scale add half", TimelineKind::Scale, 2, 1, kAdd, kIn, 0.5f, 1, {5, 6, 0, 1.75f, 2, 0, 0}},
        {"scale add half out", TimelineKind::Scale, 2, 1, kAdd, kOut, 0.5f, 1, {5, 6, 0, 1.75f, 2, 0, 0}},
        // In: the key's sign is taken at once, the magnitude blended.
        {"scale replace in flips", TimelineKind::Scale, -1, 0.5f, kReplace, kIn, 0.5f, 1, {5, 6, 0, -1.25f, 2, 0, 0}},
        {"scale first in flips", TimelineKind::Scale, -1, 0.5f, kFirst, kIn, 0.5f, 1, {5, 6, 0, -1.25f, 2, 0, 0}},
        {"scale setup in", TimelineKind::Scale, -1, 0.5f, kSetup, kIn, 0.5f, 1, {5, 6, 0, -1.5f, 3, 0, 0}},
        // Out: the sign of the scale mixed from is kept.
        {"scale replace out keeps sign", TimelineKind::Scale, -1, 0.5f, kReplace, kOut, 0.5f, 1, {5, 6, 0, 1.25f, 2, 0, 0}},
        {"scale setup out keeps sign", TimelineKind::Scale, -1, 0.5f, kSetup, kOut, 0.5f, 1, {5, 6, 0, 1.5f, 3, 0, 0}},
        {"scale replace alpha 1 out", TimelineKind::Scale, -1, 0.5f, kReplace, kOut, 1, 1, {5, 6, 0, -1.5f, 2, 0, 0}},
        {"scale before first", TimelineKind::Scale, 2, 2, kFirst, kIn, 0.5f, 0, {5, 6, 0, 1.25f, 3, 0, 0}},
        {"scale before setup", TimelineKind::Scale, 2, 2, kSetup, kOut, 0.5f, 0, {5, 6, 0, 1.5f, 4, 0, 0}},
        {"scale before add", TimelineKind::Scale, 2, 2, kAdd, kIn, 0.5f, 0, current},
    };
    for (const Case& c : cases) {
        // A new skeleton per case keeps one result from becoming the start of the next.
        Skeleton s = bone_rig();
        Bone& b = s.bones[0];
        b.x = current.x, b.y = current.y, b.rotation = current.rotation, b.scaleX = current.scaleX,
        b.scaleY = current.scaleY, b.shearX = current.shearX, b.shearY = current.shearY;
        BoneTimeline t(c.kind, 0);
        // The single key at time 1 lets time 0 select the branch before the first key, and time 1
        // the key itself.
        key(t.curves, 1, {c.v0, c.v1});
        apply(Timeline{t}, s, c.time, c.alpha, c.blend, c.direction);
        const Pose& e = c.expected;
        // All seven fields are compared, so writing to a channel that the kind does not own also
        // fails.
        EXPECT_FLOAT_EQ(b.x, e.x) << c.name;
        EXPECT_FLOAT_EQ(b.y, e.y) << c.name;
        EXPECT_FLOAT_EQ(b.rotation, e.rotation) << c.name;
        EXPECT_FLOAT_EQ(b.scaleX, e.scaleX) << c.name;
        EXPECT_FLOAT_EQ(b.scaleY, e.scaleY) << c.name;
        EXPECT_FLOAT_EQ(b.shearX, e.shearX) << c.name;
        EXPECT_FLOAT_EQ(b.shearY, e.shearY) << c.name;
    }
}

TEST(BoneTimeline, InterpolatesBetweenKeys) {
    Skeleton s = bone_rig();
    BoneTimeline t(TimelineKind::Translate, 0);
    key(t.curves, 0, {0, 0});
    key(t.curves, 2, {10, -10});
    // Time 0.5 is a quarter of the way from 0 to 2, which gives the offsets 2.5 and -2.5 on the
    // setup position (1, 2).
    apply(Timeline{t}, s, 0.5f, 1, kSetup);
    EXPECT_FLOAT_EQ(s.bones[0].x, 1 + 2.5f);
    EXPECT_FLOAT_EQ(s.bones[0].y, 2 - 2.5f);
}

// A timeline may name a bone that is inactive or an index past the last bone. Both must be ignored
// without an error.
TEST(BoneTimeline, InactiveOrMissingBonesAreLeftAlone) {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    BoneData skinBone = bone("extra", 0, 0, 0, 7);
    // No skin here brings the bone in, so requiring one leaves it inactive.
    skinBone.skinRequired = true;
    d.bones.push_back(skinBone);
    Skeleton s(share(d));
    ASSERT_FALSE(s.bones[1].active);
    for (size_t target : {size_t{1}, size_t{99}}) {
        for (auto kind : {TimelineKind::Rotate, TimelineKind::Translate, TimelineKind::Scale, TimelineKind::ShearY}) {
            BoneTimeline t(kind, target);
            // The key lies before the applied time and differs from setup, so an active bone would
            // visibly change.
            key(t.curves, 0, {3, 3});
            apply(Timeline{t}, s, 1, 1, kSetup);
        }
    }
    // These are the setup values of the bone.
    EXPECT_EQ(s.bones[1].rotation, 7);
    EXPECT_EQ(s.bones[1].scaleX, 1);
    EXPECT_EQ(s.bones[1].x, 0);
}

TEST(BoneTimeline, TimelineWithoutKeysWritesNothing) {
    Skeleton s = bone_rig();
    // Differs from the setup rotation of 90, so a fallback to setup would show. Having no keys at
    // all is not treated like being before the first key.
    s.bones[0].rotation = 3;
    apply(Timeline{BoneTimeline(TimelineKind::Rotate, 0)}, s, 1, 1, kSetup);
    EXPECT_EQ(s.bones[0].rotation, 3);
}

}  // namespace
