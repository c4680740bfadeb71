/*
 * Applies the timelines that drive IK, transform, path, physics and slider values to one shared
 * rig, and checks the fields they write. Unlike bone keys, these keys hold absolute values, and
 * Add behaves like Replace. The continuous rule tested throughout is a blend toward the key from
 * the setup value under Setup, or from the current value otherwise; before the first key, Setup
 * restores setup, First moves toward it by alpha, and the others leave the value alone. Flags and
 * physics resets cannot be blended and follow rules of their own. Each case builds a new skeleton,
 * then overwrites fields where current and setup have to differ.
 */
#include <gtest/gtest.h>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// One IK, transform and path constraint, three physics constraints (0 wind-global, 1 not, 2 mass- and
// wind-global) and one slider.
Skeleton constraint_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.bones.push_back(bone("a", 0, 10));
    d.bones.push_back(bone("target", 0, 5, 5));
    d.slots.push_back(slot("path", 0));
    IkConstraintData ik;
    ik.name = "ik";
    ik.bones = {1};
    ik.target = 2;
    ik.mix = 1;
    ik.softness = 0;
    ik.bendDirection = 1;
    d.ik.push_back(ik);
    TransformConstraintData tc;
    tc.name = "tc";
    tc.bones = {1};
    tc.target = 2;
    d.transform.push_back(tc);
    PathConstraintData pc = PathConstraintData::make("pc", {1}, 0);
    pc.position = 2;
    pc.spacing = 4;
    d.path.push_back(pc);
    for (int i = 0; i < 3; ++i) {
        PhysicsConstraintData p;
        p.name = "p" + std::to_string(i);
        p.bone = 1;
        // The flags differ between the three constraints, so a global timeline for wind must reach
        // 0 and 2, and one for mass only 2.
        p.windGlobal = i != 1;
        p.massGlobal = i == 2;
        p.wind = 1;
        d.physics.push_back(p);
    }
    SliderData slider = SliderData::make("s", "none");
    slider.default_ = 0.5f;
    slider.mix = 1;
    d.sliders.push_back(slider);
    return Skeleton(share(d));
}

// Mix and softness follow the continuous rule, while the three flags are taken whole. Mixing in
// takes them from the key, even at alpha 0. Mixing out keeps the current ones, except under Setup,
// which restores those of the setup pose.
TEST(IkConstraintTimeline, MixesValuesAndTakesFlagsByDirection) {
    struct Case {
        const char* name;
        PoseBlend blend;
        MixDirection direction;
        float alpha, time;
        float mix, softness;
        IkFrame flags;
    };
    // Setup: mix 1, softness 0, flags (1, false, false). Current: mix 0.5, softness 4, (-1, true, false).
    // Key at 1: mix 0, softness 10, (-1, false, true).
    const IkFrame setup{1, false, false}, current{-1, true, false}, keyed{-1, false, true};
    // At alpha 0.5, Replace takes mix from 0.5 to 0.25 and softness from 4 to 7. Setup starts from
    // 1 and 0 instead, which gives 0.5 and 5. Before the key, First moves halfway to setup, giving
    // 0.75 and 2, and takes the setup flags whole.
    const Case cases[] = {
        {"in replace takes the key's flags", kReplace, kIn, 0.5f, 1, 0.25f, 7, keyed},
        {"in add is replace", kAdd, kIn, 0.5f, 1, 0.25f, 7, keyed},
        {"in setup", kSetup, kIn, 0.5f, 1, 0.5f, 5, keyed},
        {"in first alpha 0", kFirst, kIn, 0, 1, 0.5f, 4, keyed},
        {"out replace keeps flags", kReplace, kOut, 0.5f, 1, 0.25f, 7, current},
        {"out first keeps flags", kFirst, kOut, 1, 1, 0, 10, current},
        {"out setup restores flags", kSetup, kOut, 0.5f, 1, 0.5f, 5, setup},
        {"before setup", kSetup, kIn, 0.5f, 0, 1, 0, setup},
        {"before first", kFirst, kIn, 0.5f, 0, 0.75f, 2, setup},
        {"before replace", kReplace, kIn, 0.5f, 0, 0.5f, 4, current},
        {"before add out", kAdd, kOut, 0.5f, 0, 0.5f, 4, current},
    };
    for (const Case& c : cases) {
        Skeleton s = constraint_rig();
        IkConstraint& ik = s.ik[0];
        ik.mix = 0.5f, ik.softness = 4, ik.bendDirection = -1, ik.compress = true, ik.stretch = false;
        IkConstraintTimeline t;
        key(t.curves, 1, {0, 10});
        // One set of flags per key, parallel to the curve values.
        t.flags = {keyed};
        apply(Timeline{t}, s, c.time, c.alpha, c.blend, c.direction);
        EXPECT_FLOAT_EQ(ik.mix, c.mix) << c.name;
        EXPECT_FLOAT_EQ(ik.softness, c.softness) << c.name;
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ((IkFrame{ik.bendDirection, ik.compress, ik.stretch}), c.flags) << c.name;
    }
}

// Position 3 with key 10 at alpha 0.5 gives 6.5 under Replace, while Setup starts from 2 and gives
// 6. Before the key, First goes halfway from 3 to 2, which is 2.5.
TEST(ConstraintTimeline, ContinuousRuleForTransformAndPathValues) {
    struct Case {
        const char* name;
        TimelineKind kind;
        PoseBlend blend;
        float alpha, time;
        float expected;  // the first driven value
    };
    // Current values 1 for transform mixes, 3 for path position; setup transform mixes 1, position 2.
    // Keys at 1: transform mixRotate 0, path position 10.
    const Case cases[] = {
        {"transform add is not additive", TimelineKind::TransformConstraint, kAdd, 0.5f, 1, 0.5f},
        {"transform setup", TimelineKind::TransformConstraint, kSetup, 0.25f, 1, 0.75f},
        {"transform before first", TimelineKind::TransformConstraint, kFirst, 0.5f, 0, 1},
        {"position replace", TimelineKind::PathConstraintPosition, kReplace, 0.5f, 1, 6.5f},
        {"position setup", TimelineKind::PathConstraintPosition, kSetup, 0.5f, 1, 6},
        {"position setup alpha 1", TimelineKind::PathConstraintPosition, kSetup, 1, 1, 10},
        {"position before setup", TimelineKind::PathConstraintPosition, kSetup, 0.5f, 0, 2},
        {"position before first", TimelineKind::PathConstraintPosition, kFirst, 0.5f, 0, 2.5f},
        {"position before replace", TimelineKind::PathConstraintPosition, kReplace, 0.5f, 0, 3},
        {"position before add", TimelineKind::PathConstraintPosition, kAdd, 0.5f, 0, 3},
    };
    for (const Case& c : cases) {
        Skeleton s = constraint_rig();
        // Moves the position away from its setup value of 2, so that the two starting points can
        // be told apart.
        s.path[0].position = 3;
        ConstraintTimeline t(c.kind, 0);
        // A transform key needs a value for each of its six channels, a position key just one.
        if (c.kind == TimelineKind::TransformConstraint)
            key(t.curves, 1, {0, 0, 0, 0, 0, 0});
        else
            key(t.curves, 1, {10});
        apply(Timeline{t}, s, c.time, c.alpha, c.blend);
        const float got = c.kind == TimelineKind::TransformConstraint ? s.transform[0].mixRotate : s.path[0].position;
        EXPECT_FLOAT_EQ(got, c.expected) << c.name;
    }
}

// The size check comes first because the loop indexes both vectors. A failed ASSERT returns from
// this helper only, and the calling test goes on.
void expect_floats(std::vector<float> got, std::vector<float> expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
}

// Each channel gets a different value, so two swapped channels cannot cancel out.
TEST(ConstraintTimeline, EveryChannelDrivesItsOwnField) {
    Skeleton s = constraint_rig();
    ConstraintTimeline transform(TimelineKind::TransformConstraint, 0);
    key(transform.curves, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    apply(Timeline{transform}, s, 1, 1, kSetup);
    const TransformConstraint& tc = s.transform[0];
    expect_floats({tc.mixRotate, tc.mixX, tc.mixY, tc.mixScaleX, tc.mixScaleY, tc.mixShearY},
                  {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    ConstraintTimeline spacing(TimelineKind::PathConstraintSpacing, 0);
    key(spacing.curves, 0, {7});
    ConstraintTimeline mix(TimelineKind::PathConstraintMix, 0);
    key(mix.curves, 0, {0.7f, 0.8f, 0.9f});
    apply(Timeline{spacing}, s, 1, 1, kSetup);
    apply(Timeline{mix}, s, 1, 1, kSetup);
    const PathConstraint& pc = s.path[0];
    // The position stays at its setup value of 2, since neither of the two path timelines may
    // touch it.
    expect_floats({pc.position, pc.spacing, pc.mixRotate, pc.mixX, pc.mixY}, {2, 7, 0.7f, 0.8f, 0.9f});
}

// The keys differ from the setup values and lie before the applied time, so any write would show
// in the checks below.
TEST(ConstraintTimeline, InactiveConstraintsAreSkipped) {
    Skeleton s = constraint_rig();
    s.ik[0].active = s.transform[0].active = s.path[0].active = s.physics[0].active = false;
    IkConstraintTimeline ik;
    key(ik.curves, 0, {0, 5});
    ik.flags = {{-1, true, true}};
    ConstraintTimeline tc(TimelineKind::TransformConstraint, 0), pc(TimelineKind::PathConstraintPosition, 0);
    key(tc.curves, 0, {0, 0, 0, 0, 0, 0});
    key(pc.curves, 0, {9});
    PhysicsConstraintTimeline ph;
    ph.constraint = 0;
    key(ph.curves, 0, {9});
    for (const Timeline& t : {Timeline{ik}, Timeline{tc}, Timeline{pc}, Timeline{ph}}) apply(t, s, 1, 1, kSetup);
    EXPECT_EQ(s.ik[0].mix, 1);
    EXPECT_EQ(s.ik[0].bendDirection, 1);
    EXPECT_EQ(s.transform[0].mixRotate, 1);
    EXPECT_EQ(s.path[0].position, 2);
    EXPECT_EQ(s.physics[0].inertia, 1);
}

// With an index, the timeline drives that one constraint whether or not it is flagged as global.
// Without one, it drives the constraints whose global flag for this property is set, possibly
// none.
TEST(PhysicsConstraintTimeline, DrivesThePropertyOfOneOrTheGlobalConstraints) {
    struct Case {
        const char* name;
        std::optional<size_t> constraint;
        PhysicsProperty property;
        float expected[3];  // the driven field of each constraint after the apply
    };
    // Key value 4 at alpha 1 under Setup. Setup values: inertia 1, strength 100, massInverse 1, wind 1, mix 1.
    const Case cases[] = {
        {"one constraint inertia", 1, PhysicsProperty::Inertia, {1, 4, 1}},
        {"one constraint strength", 0, PhysicsProperty::Strength, {4, 100, 100}},
        {"global wind only where flagged", std::nullopt, PhysicsProperty::Wind, {4, 1, 4}},
        {"mass writes the inverse mass", std::nullopt, PhysicsProperty::Mass, {1, 1, 4}},
        {"no global flag, no target", std::nullopt, PhysicsProperty::Gravity, {0, 0, 0}},
        {"index past the constraints", 7, PhysicsProperty::Mix, {1, 1, 1}},
    };
    // Reads back the field that belongs to a property, so that one table can cover different
    // fields. Mass is kept in the constraint as massInverse.
    const auto field = [](const PhysicsConstraint& c, PhysicsProperty p) {
        switch (p) {
        case PhysicsProperty::Inertia: return c.inertia;
        case PhysicsProperty::Strength: return c.strength;
        case PhysicsProperty::Damping: return c.damping;
        case PhysicsProperty::Mass: return c.massInverse;
        case PhysicsProperty::Wind: return c.wind;
        case PhysicsProperty::Gravity: return c.gravity;
        case PhysicsProperty::Mix: return c.mix;
        }
        // Reached only for a value outside the listed properties, as the switch has no default.
        return 0.0f;
    };
    for (const Case& c : cases) {
        Skeleton s = constraint_rig();
        PhysicsConstraintTimeline t;
        t.constraint = c.constraint;
        t.property = c.property;
        key(t.curves, 0, {4});
        apply(Timeline{t}, s, 1, 1, kSetup);
        for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(field(s.physics[i], c.property), c.expected[i]) << c.name << i;
    }
    // The continuous rule: before the first key under First the value moves toward setup.
    Skeleton s = constraint_rig();
    // The three applies below share this skeleton, so each starts from the result of the one
    // before. First goes halfway from 3 to the setup value 1, which is 2. Replace before the key
    // keeps 2. At the key, Add behaves like Replace and goes halfway from 2 to 9, which is 5.5.
    s.physics[0].damping = 3;
    PhysicsConstraintTimeline t;
    t.constraint = 0;
    t.property = PhysicsProperty::Damping;
    key(t.curves, 1, {9});
    apply(Timeline{t}, s, 0, 0.5f, kFirst);
    EXPECT_FLOAT_EQ(s.physics[0].damping, 2);
    apply(Timeline{t}, s, 0, 0.5f, kReplace);
    EXPECT_FLOAT_EQ(s.physics[0].damping, 2);
    apply(Timeline{t}, s, 1, 0.5f, kAdd);
    EXPECT_FLOAT_EQ(s.physics[0].damping, 5.5f);
    EXPECT_EQ(global_physics_constraints(s.physics, PhysicsProperty::Wind), (std::vector<size_t>{0, 2}));
}

// A key fires when it lies after the last time and at or before the current one. Neighbouring
// windows that share an end therefore fire it once, in the window that ends on it.
TEST(PhysicsResetTimeline, ResetsOncePerWindowHoldingAKey) {
    struct Case {
        const char* name;
        std::optional<size_t> constraint;
        float last, time;
        bool reset[3];
    };
    // The key is at 1. When the last time is greater than the current one the animation has
    // looped, and the window runs from the last time to the end and then from the start to the
    // current time. From 1.5 to 0.1 this misses the key, and from 1.5 to 1.2 it includes it.
    const Case cases[] = {
        {"crossing the key", 0, 0.9f, 1.1f, {true, false, false}},
        {"starting on the key", 0, 1.0f, 1.1f, {false, false, false}},
        {"ending on the key", 1, 0.5f, 1.0f, {false, true, false}},
        {"every constraint", std::nullopt, 0.9f, 1.1f, {true, true, true}},
        {"wrap past the key", std::nullopt, 1.5f, 0.1f, {false, false, false}},
        {"wrap onto the key", 2, 1.5f, 1.2f, {false, false, true}},
        {"index past the constraints", 5, 0, 2, {false, false, false}},
    };
    for (const Case& c : cases) {
        Skeleton s = constraint_rig();
        // A reset copies this skeleton time into lastTime, so a distinct value proves that the
        // copy took place.
        s.time = 7;
        // Starts from a state that a reset visibly changes: the flag is clear and the offset is
        // not zero.
        for (PhysicsConstraint& p : s.physics) p.reset = false, p.xOffset = 3, p.remaining = 1;
        s.physics[1].active = false;  // resets ignore the active flag
        PhysicsResetTimeline t;
        t.constraint = c.constraint;
        t.times = {1};
        // Calls the member directly because a reset needs both ends of the time window. Alpha 0
        // and mixing out do not hold it back.
        Timeline{t}.apply(s, c.last, c.time, nullptr, 0, kReplace, kOut);
        for (size_t i = 0; i < 3; ++i) {
            const PhysicsConstraint& p = s.physics[i];
            EXPECT_EQ(p.reset, c.reset[i]) << c.name << i;
            EXPECT_EQ(p.xOffset, c.reset[i] ? 0 : 3) << c.name << i;
            if (c.reset[i]) {
                EXPECT_EQ(p.lastTime, 7) << c.name;
            }
        }
    }
}

// A value timeline also copies the resulting slider value into sliderValues, whereas a mix
// timeline leaves that entry as it was.
TEST(SliderTimeline, ValueAndMixFollowTheContinuousRule) {
    struct Case {
        const char* name;
        TimelineKind kind;
        PoseBlend blend;
        float alpha, time;
        float value, mix, stored;
    };
    // Setup: value 0.5, mix 1. Current: value 0.2, mix 0.4, stored 0.9. Key at 1: 0.8.
    const Case cases[] = {
        {"value replace", TimelineKind::Slider, kReplace, 0.5f, 1, 0.5f, 0.4f, 0.5f},
        {"value setup", TimelineKind::Slider, kSetup, 0.5f, 1, 0.65f, 0.4f, 0.65f},
        {"value before setup", TimelineKind::Slider, kSetup, 1, 0, 0.5f, 0.4f, 0.5f},
        // Before the first key under Replace nothing is written, yet the value is still stored.
        {"value before replace stores", TimelineKind::Slider, kReplace, 1, 0, 0.2f, 0.4f, 0.2f},
        {"mix add", TimelineKind::SliderMix, kAdd, 0.5f, 1, 0.2f, 0.6f, 0.9f},
        {"mix before first", TimelineKind::SliderMix, kFirst, 0.5f, 0, 0.2f, 0.7f, 0.9f},
    };
    for (const Case& c : cases) {
        Skeleton s = constraint_rig();
        s.sliders[0].value = 0.2f;
        s.sliders[0].mix = 0.4f;
        // Differs from the value and from the key, so a stored result of 0.9 means that nothing
        // was written here.
        s.sliderValues[0] = 0.9f;
        SliderTimeline t(c.kind, 0);
        key(t.curves, 1, {0.8f});
        apply(Timeline{t}, s, c.time, c.alpha, c.blend);
        EXPECT_FLOAT_EQ(s.sliders[0].value, c.value) << c.name;
        EXPECT_FLOAT_EQ(s.sliders[0].mix, c.mix) << c.name;
        EXPECT_FLOAT_EQ(s.sliderValues[0], c.stored) << c.name;
    }
    Skeleton s = constraint_rig();
    // The rig has one slider, so index 3 names none and the apply must leave slider 0 at its setup
    // value.
    SliderTimeline missing(TimelineKind::Slider, 3);
    key(missing.curves, 0, {1});
    apply(Timeline{missing}, s, 1, 1, kSetup);
    EXPECT_EQ(s.sliders[0].value, 0.5f);
}

}  // namespace
