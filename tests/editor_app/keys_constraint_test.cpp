// IK, transform, path, physics, slider and event keys.
#include <gtest/gtest.h>

#include "editor/app/keys/constraint_keys.h"
#include "editor/app/keys/key_insert.h"
#include "keys_fixture.h"

namespace rw::test {
namespace {

TEST(ConstraintKeys, IkKeysKeepTheirFlagsBesideTheirFrames) {
    EditorApp app = rig_app();
    IkConstraint& ik = app.skeleton.ik[0];
    key_ik_constraint(app, 0);
    ik.bendDirection = -1;
    ik.mix = 0.25f;
    ik.stretch = true;
    key_ik_constraint(app, 0);  // same time: one frame holding the second state
    auto list = timelines_of<IkConstraintTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->curves.times, (std::vector<float>{0}));
    EXPECT_EQ(list[0]->curves.values, (std::vector<float>{0.25f, 2}));
    EXPECT_EQ(list[0]->flags, (std::vector<IkFrame>{{-1, false, true}}));

    app.time = 2;
    ik.bendDirection = 1, ik.mix = 1, ik.softness = 0, ik.stretch = false, ik.compress = true;
    key_ik_constraint(app, 0);
    app.time = 1;
    ik.bendDirection = -1, ik.mix = 0.5f, ik.compress = false;
    key_ik_constraint(app, 0);  // between the two: its record goes to index 1
    list = timelines_of<IkConstraintTimeline>(selected(app));
    EXPECT_EQ(list[0]->curves.times, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(list[0]->curves.values, (std::vector<float>{0.25f, 2, 0.5f, 0, 1, 0}));
    EXPECT_EQ(list[0]->flags, (std::vector<IkFrame>{{-1, false, true}, {-1, false, false}, {1, true, false}}));
    // EaseInOut segments around the new key, per channel.
    EXPECT_EQ(list[0]->curves.curves[0], Curve::bezier(1.0f / 3, 0.25f, 2.0f / 3, 0.5f));
    EXPECT_EQ(list[0]->curves.curves[1], Curve::bezier(1.0f / 3, 2, 2.0f / 3, 0));
    EXPECT_EQ(list[0]->curves.curves[2], Curve::bezier(1 + 1.0f / 3, 0.5f, 1 + 2.0f / 3, 1));
    keep_for_round_trip("ik", app.document);
}

TEST(ConstraintKeys, TransformAndPathKeysTakeTheMixes) {
    EditorApp app = rig_app();
    app.curve_preset = CurvePreset::Linear;
    const size_t before = selected(app).timelines.size();
    key_transform_constraint(app, 0);
    key_path_constraint(app, 0);
    const Animation& a = selected(app);
    ASSERT_EQ(a.timelines.size(), before + 4);
    struct Expect {
        TimelineKind kind;
        std::vector<float> values;
    };
    const Expect expected[] = {
        {TimelineKind::TransformConstraint, {0.5f, 0.25f, 0.25f, 1, 1, 1}},  // mixY follows mixX
        {TimelineKind::PathConstraintPosition, {3}},
        {TimelineKind::PathConstraintSpacing, {4}},
        {TimelineKind::PathConstraintMix, {0.75f, 1, 1}},
    };
    for (size_t i = 0; i < 4; ++i) {
        const ConstraintTimeline* t = nullptr;
        for (const ConstraintTimeline* c : timelines_of<ConstraintTimeline>(a))
            if (c->kind == expected[i].kind) t = c;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->constraint, 0u);
        EXPECT_EQ(t->curves.values, expected[i].values);
    }
    keep_for_round_trip("transform and path", app.document);
}

TEST(ConstraintKeys, PhysicsPropertiesKeyTheRuntimeValuesPerConstraint) {
    EditorApp app = rig_app();
    // A timeline for every constraint of the same property does not take the key.
    edit_selected_animation(app, [](Animation& a) {
        PhysicsConstraintTimeline all;
        all.property = PhysicsProperty::Mass;
        const float v[] = {0.25f};
        all.curves.set_frame(0, v);
        a.timelines.push_back(Timeline{all});
    });
    struct Case {
        PhysicsProperty property;
        float expected;
    };
    const Case cases[] = {
        {PhysicsProperty::Mass, 0.5f},  // mass 2, keyed as its inverse
        {PhysicsProperty::Inertia, 0.5f},
        {PhysicsProperty::Strength, 100},
        {PhysicsProperty::Damping, 1},
        {PhysicsProperty::Wind, 1.5f},
        {PhysicsProperty::Gravity, 0},
        {PhysicsProperty::Mix, 1},
    };
    for (const Case& c : cases) key_physics_property(app, 0, c.property);
    const auto list = timelines_of<PhysicsConstraintTimeline>(selected(app));
    ASSERT_EQ(list.size(), 8u);
    EXPECT_FALSE(list[0]->constraint.has_value());
    EXPECT_EQ(list[0]->curves.values, (std::vector<float>{0.25f}));
    for (size_t i = 0; i < 7; ++i) {
        const PhysicsConstraintTimeline* t = nullptr;
        for (size_t j = 1; j < list.size(); ++j)
            if (list[j]->property == cases[i].property) t = list[j];
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->constraint, std::optional<size_t>(0));
        EXPECT_EQ(t->curves.values, (std::vector<float>{cases[i].expected})) << i;
    }
    keep_for_round_trip("physics", app.document);
}

TEST(ConstraintKeys, PhysicsResetsAreNotDoubled) {
    EditorApp app = rig_app();
    key_physics_reset(app, 0);
    app.modified = false;
    const auto held = app.document.animations;
    key_physics_reset(app, 0);  // already there: the edit still completes
    EXPECT_TRUE(app.modified);
    EXPECT_NE(app.document.animations, held);
    key_physics_reset(app, std::nullopt);
    app.time = 0.5f;
    key_physics_reset(app, std::nullopt);
    app.time = 0.2f;
    key_physics_reset(app, std::nullopt);
    const auto list = timelines_of<PhysicsResetTimeline>(selected(app));
    ASSERT_EQ(list.size(), 2u);
    // The form for every constraint is read first (its name in the file is empty).
    EXPECT_EQ(list[1]->constraint, std::optional<size_t>(0));
    EXPECT_EQ(list[1]->times, (std::vector<float>{0}));
    EXPECT_FALSE(list[0]->constraint.has_value());
    EXPECT_EQ(list[0]->times, (std::vector<float>{0, 0.2f, 0.5f}));
    keep_for_round_trip("physics reset", app.document);
}

TEST(ConstraintKeys, SliderValueAndMixNeverShareATimeline) {
    EditorApp app = rig_app();
    app.skeleton.sliders[0].value = 0.75f;
    key_slider(app, 0, false);
    key_slider(app, 0, true);
    app.time = 1;
    app.skeleton.sliders[0].mix = 1;
    key_slider(app, 0, true);
    const auto list = timelines_of<SliderTimeline>(selected(app));
    ASSERT_EQ(list.size(), 2u);
    // "mix" is read before "value".
    EXPECT_EQ(list[1]->kind, TimelineKind::Slider);
    EXPECT_EQ(list[1]->curves.values, (std::vector<float>{0.75f}));
    EXPECT_EQ(list[0]->kind, TimelineKind::SliderMix);
    EXPECT_EQ(list[0]->curves.times, (std::vector<float>{0, 1}));
    EXPECT_EQ(list[0]->curves.values, (std::vector<float>{0.5f, 1}));
    keep_for_round_trip("slider", app.document);
}

TEST(ConstraintKeys, EventKeysAreAlwaysAdded) {
    EditorApp app = rig_app();
    const size_t hit = app.document.events[0].name == "hit" ? 0 : 1, step = 1 - hit;
    app.time = 0.5f;
    key_event(app, step);
    key_event(app, hit);
    key_event(app, step);
    app.time = 0.2f;
    key_event(app, hit);
    const auto list = timelines_of<EventTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->times, (std::vector<float>{0.2f, 0.5f, 0.5f, 0.5f}));
    const std::vector<size_t> order = {hit, step, hit, step};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(list[0]->events[k].data, order[k]) << k;
    const Event& e = list[0]->events[1];
    EXPECT_EQ(e.name, "step");
    EXPECT_EQ(e.string, "left");
    EXPECT_EQ(e.time, 0.5f);
    EXPECT_EQ(e.int_, 3);
    EXPECT_EQ(e.float_, 0.5f);
    EXPECT_EQ(e.volume, 0.75f);
    EXPECT_EQ(e.balance, -0.5f);
    keep_for_round_trip("events", app.document);
}


// A constraint value set by hand in animate mode lies over the animation until a key holds it: the
// next posing would otherwise undo it before its key button is pressed.
TEST(ConstraintKeys, HeldValuesSurvivePosingUntilKeyedOrDropped) {
    EditorApp app = rig_app();
    app.auto_key = false;
    app.set_pose_value(PoseValue::PhysicsStrength, 0, 40);
    app.set_pose_value(PoseValue::PathPosition, 0, 7);
    app.set_pose_value(PoseValue::IkBend, 0, -1);
    app.set_pose_value(PoseValue::SequenceIndex, 4, 2);
    app.set_pose_value(PoseValue::PhysicsStrength, 0, 50);  // replaces, not adds
    ASSERT_EQ(app.value_overrides.size(), 4u);
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.physics[0].strength, 50);
    EXPECT_EQ(app.skeleton.path[0].position, 7);
    EXPECT_EQ(app.skeleton.ik[0].bendDirection, -1);
    EXPECT_EQ(app.skeleton.slots[4].sequenceIndex, 2);

    // The physics key holds strength; inertia, keyed too, was never held and stays the animation's.
    key_physics_property(app, 0, PhysicsProperty::Strength);
    key_physics_property(app, 0, PhysicsProperty::Inertia);
    EXPECT_EQ(app.value_overrides.size(), 3u);
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.physics[0].strength, 50) << "now from the key";
    key_path_constraint(app, 0);
    key_ik_constraint(app, 0);
    EXPECT_EQ(app.value_overrides.size(), 1u) << "the sequence frame is still held";

    // Without a selected animation nothing is keyed, so the value stays held.
    app.set_pose_value(PoseValue::PathPosition, 0, 9);
    app.selected_animation.reset();
    key_path_constraint(app, 0);
    EXPECT_EQ(app.value_overrides.size(), 2u);
    app.selected_animation = animation_index(app.document, "walk");

    // A time change without auto-key drops them with the bone overrides; so does a list changing length.
    app.set_time(0.5f);
    EXPECT_TRUE(app.value_overrides.empty());
    EXPECT_FALSE(app.has_pose_overrides());
    app.set_pose_value(PoseValue::TransformMixX, 0, 0.75f);
    app.document.physics.clear();
    app.rebuild_runtime();
    EXPECT_TRUE(app.value_overrides.empty());

    // Setup mode shows the setup pose: nothing held is laid over it.
    app.set_pose_value(PoseValue::TransformMixX, 0, 0.75f);
    app.animate_mode = false;
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.transform[0].mixX, 0.25f);
}

}  // namespace
}  // namespace rw::test
