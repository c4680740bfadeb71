// Bone keys relative to the setup pose, pose overrides and Auto-Key, keyed-as-constrained bones.
#include <gtest/gtest.h>

#include "editor/app/keys/bone_keys.h"
#include "editor/app/keys/key_insert.h"
#include "keys_fixture.h"

namespace rw::test {
namespace {

// Indices into the bones of rig_app(), used for the document's bones and for the runtime
// skeleton's alike, so both must keep the same order.
constexpr size_t kRoot = 0, kHip = 1, kArm = 2, kFlat = 5;

// Returns the first timeline that matches both kind and bone, or null. The pointer leads into the
// given animation, and keying replaces that animation with a new one, so look the timeline up
// again after each key.
const BoneTimeline* bone_timeline(const Animation& a, TimelineKind kind, size_t bone) {
    for (const Timeline& t : a.timelines)
        if (const auto* b = t.get<BoneTimeline>(); b && b->kind == kind && b->bone == bone) return b;
    return nullptr;
}

TEST(BoneKeys, RotationKeysTakeTheShortestTurn) {
    struct Case {
        float difference, expected;
    };
    // Results lie above -180 and up to 180 inclusive, so a half turn always comes out positive:
    // -180 gives 180, and -540 + 720 gives 180 as well. In the same way -190 + 360 gives 170.
    const Case cases[] = {
        {20, 20},   {180, 180},  {200, -160}, {-180, 180}, {540, 180}, {-540, 180},
        {-190, 170}, {370, 10},  {720, 0},    {-360.5f, -0.5f}, {-179.5f, -179.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_key_rotation(c.difference), c.expected) << c.difference;
}

TEST(BoneKeys, KeyValuesAreRelativeToTheSetupBone) {
    BoneData setup;
    setup.x = 5, setup.y = -2, setup.rotation = 10, setup.scaleX = 0, setup.scaleY = 2, setup.shearX = 1,
    setup.shearY = -3;
    // The values are x, y, rotation, scaleX, scaleY, shearX, shearY. Rotation, translation and
    // shear are keyed as differences: 30 - 10 = 20, (7 - 5, 1 + 2) = (2, 3) and (4 - 1, -3 + 3) =
    // (3, 0). Scale is a ratio, 1 / 2 = 0.5 for y, which is why a setup scale of 0 needs a case of
    // its own.
    const BoneLocal current{7, 1, 30, 1.5f, 1, 4, -3};
    struct Case {
        BoneChannel channel;
        // Always two values; Rotate uses the first and leaves the second 0.
        std::array<float, 2> expected;
    };
    const Case cases[] = {
        {BoneChannel::Rotate, {20, 0}},
        {BoneChannel::Translate, {2, 3}},
        {BoneChannel::Scale, {1.5f, 0.5f}},  // setup scaleX 0: the value itself
        {BoneChannel::Shear, {3, 0}},
        {static_cast<BoneChannel>(9), {20, 0}},  // out of range acts as Rotate
    };
    for (const Case& c : cases)
        EXPECT_EQ(bone_key_values(c.channel, current, setup), c.expected) << static_cast<int>(c.channel);
    // Keyed from the setup bone itself: the identity key.
    setup.scaleX = 2;
    // scaleX had to leave 0 for this check: at 0 the key would be the value itself, 0, instead of
    // 2 / 2 = 1.
    EXPECT_EQ(bone_key_values(BoneChannel::Scale, bone_local(setup), setup), (std::array<float, 2>{1, 1}));
    EXPECT_EQ(bone_key_values(BoneChannel::Translate, bone_local(setup), setup), (std::array<float, 2>{0, 0}));
}

TEST(BoneKeys, AutoKeyTurnsADragIntoAKeyAndDropsTheOverride) {
    EditorApp app = rig_app();
    app.time = 0.51f;  // snapped to 0.5
    BoneLocal v = bone_local(app.document.bones[kHip]);
    v.rotation = 30;  // setup 10
    // With Auto-Key on and an animation selected, this one call writes the key and removes the
    // override. The stored value is relative to setup: 30 - 10 = 20.
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);
    const BoneTimeline* t = bone_timeline(selected(app), TimelineKind::Rotate, kHip);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->curves.times, (std::vector<float>{0.5f}));
    EXPECT_EQ(t->curves.values, (std::vector<float>{20}));
    EXPECT_EQ(find_pose_override(app, kHip), nullptr);
    EXPECT_TRUE(app.modified);
    EXPECT_TRUE(app.needs_rebuild);
    // Only the key is snapped; the playhead stays where the user put it. The duration follows the
    // key at 0.5, not the playhead at 0.51.
    EXPECT_EQ(app.time, 0.51f);
    EXPECT_EQ(selected(app).duration, 0.5f);
    keep_for_round_trip("auto-key drag", app.document);
}

TEST(BoneKeys, WithoutAutoKeyADragIsAnOverrideOnly) {
    EditorApp app = rig_app();
    app.auto_key = false;
    // This copies shared pointers, so the comparisons below check identity: they would fail even
    // if an animation were replaced by one with equal content.
    const auto before = app.document.animations;
    BoneLocal v = bone_local(app.document.bones[kHip]);
    v.rotation = 30;
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);
    v.x = 8;
    set_bone_transform(app, kHip, v, BoneChannel::Translate);
    // A bone has at most one override here: the second drag updates the entry of the first, which
    // keeps its rotation of 30.
    ASSERT_EQ(app.pose_overrides.size(), 1u);
    EXPECT_EQ(app.pose_overrides[0].bone, kHip);
    EXPECT_EQ(app.pose_overrides[0].rotation, 30);
    EXPECT_EQ(app.pose_overrides[0].x, 8);
    EXPECT_FALSE(app.modified);
    EXPECT_EQ(app.document.animations, before);

    // Keying the bone ends the override; without a selected animation too, writing nothing.
    app.selected_animation.reset();
    key_bone_channel(app, kHip, BoneChannel::Rotate);
    EXPECT_TRUE(app.pose_overrides.empty());
    EXPECT_FALSE(app.modified);
    EXPECT_EQ(app.document.animations, before);
}

TEST(BoneKeys, SetupModeEditsTheSetupBone) {
    EditorApp app = rig_app();
    app.animate_mode = false;
    BoneLocal v = bone_local(app.document.bones[kArm]);
    v.rotation = 45;
    v.scaleY = 3;
    // In setup mode the whole transform is stored, whatever channel is named: scaleY arrives too,
    // although the call says Rotate.
    set_bone_transform(app, kArm, v, BoneChannel::Rotate);
    EXPECT_EQ(app.document.bones[kArm].rotation, 45);
    EXPECT_EQ(app.document.bones[kArm].scaleY, 3);
    // The runtime bone is updated at once because the rebuild is only requested by the flag and
    // has not run yet.
    EXPECT_EQ(app.skeleton.bones[kArm].data.rotation, 45);
    EXPECT_EQ(app.skeleton.bones[kArm].data.scaleY, 3);
    EXPECT_TRUE(app.modified);
    EXPECT_TRUE(app.needs_rebuild);
    EXPECT_TRUE(app.pose_overrides.empty());
    // Auto-Key is on in this rig, yet an edit in setup mode must not write a key.
    EXPECT_EQ(bone_timeline(selected(app), TimelineKind::Rotate, kArm), nullptr);

    // A key made in setup mode is the identity key.
    key_bone(app, kArm);
    // The setup rotation is now 45 and so is the current one, so the relative key is 45 - 45 = 0;
    // scale gives the ratio 1.
    EXPECT_EQ(bone_timeline(selected(app), TimelineKind::Rotate, kArm)->curves.values, (std::vector<float>{0}));
    EXPECT_EQ(bone_timeline(selected(app), TimelineKind::Scale, kArm)->curves.values, (std::vector<float>{1, 1}));
    keep_for_round_trip("setup-mode bone", app.document);
}

TEST(BoneKeys, KeyBoneAppendsFourTimelinesFromTheOverride) {
    EditorApp app = rig_app();
    app.auto_key = false;
    const size_t before = selected(app).timelines.size();
    const BoneLocal pose{8, 13, -170, 3, 1, 2, 5};  // setup hip: 5, 10, 10, 2, 2, 1, 0
    set_bone_transform(app, kHip, pose, BoneChannel::Rotate);
    // The last posing step laid the override over the runtime bone.
    Bone& b = app.skeleton.bones[kHip];
    b.x = pose.x, b.y = pose.y, b.rotation = pose.rotation, b.scaleX = pose.scaleX, b.scaleY = pose.scaleY,
    b.shearX = pose.shearX, b.shearY = pose.shearY;
    key_bone(app, kHip);

    const Animation& a = selected(app);
    ASSERT_EQ(a.timelines.size(), before + 4);
    struct Expect {
        TimelineKind kind;
        std::vector<float> values;
    };
    // Worked against the setup hip: translation (8 - 5, 13 - 10) = (3, 3), scale (3 / 2, 1 / 2) =
    // (1.5, 0.5), shear (2 - 1, 5 - 0) = (1, 5). The order of the entries does not matter, as each
    // timeline is looked up by kind.
    const Expect expected[] = {
        {TimelineKind::Rotate, {180}},  // -180 wraps to 180
        {TimelineKind::Translate, {3, 3}},
        {TimelineKind::Scale, {1.5f, 0.5f}},
        {TimelineKind::Shear, {1, 5}},
    };
    for (size_t i = 0; i < 4; ++i) {
        const BoneTimeline* t = bone_timeline(a, expected[i].kind, kHip);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, expected[i].kind);
        EXPECT_EQ(t->bone, kHip);
        // With a single frame the number of values equals the number of channels: one for Rotate,
        // two for the other kinds.
        EXPECT_EQ(t->curves.channels, expected[i].values.size());
        EXPECT_EQ(t->curves.times, (std::vector<float>{0}));
        EXPECT_EQ(t->curves.values, expected[i].values);
    }
    EXPECT_TRUE(app.pose_overrides.empty());
    keep_for_round_trip("key bone", app.document);
}

TEST(BoneKeys, ScaleKeyAgainstASetupScaleOfZero) {
    EditorApp app = rig_app();
    app.auto_key = false;
    BoneLocal v = bone_local(app.document.bones[kFlat]);
    v.scaleX = 1.5f;
    v.scaleY = 0.5f;
    set_bone_transform(app, kFlat, v, BoneChannel::Scale);
    key_bone_channel(app, kFlat, BoneChannel::Scale);
    // This bone's setup scale is 0, so there is no ratio to form and the dragged values are stored
    // as they are.
    EXPECT_EQ(bone_timeline(selected(app), TimelineKind::Scale, kFlat)->curves.values,
              (std::vector<float>{1.5f, 0.5f}));
    keep_for_round_trip("scale from zero", app.document);
}

TEST(BoneKeys, KeyedAsConstrainedTakesTheAppliedPose) {
    EditorApp app = rig_app();
    // The fields are the bone, then x, y, rotation, scale and shear. Were this override used, the
    // rotation key would be 99 - 10 = 89.
    app.pose_overrides.push_back({kHip, 0, 0, 99, 1, 1, 0, 0});  // discarded first
    // A constraint turned the bone 45 degrees beyond its animated 30 and moved, scaled and sheared it.
    Bone& b = app.skeleton.bones[kHip];
    b.rotation = 30;
    b.ax = 7, b.ay = 12, b.arotation = 75, b.ascaleX = 3, b.ascaleY = 1, b.ashearX = 1, b.ashearY = 4;
    key_constrained_bone(app, kHip);
    const Animation& a = selected(app);
    // The applied rotation counts, 75 - 10 = 65; the animated 30 would have given 20. The other
    // channels also come from the applied fields: (7 - 5, 12 - 10) = (2, 2), (3 / 2, 1 / 2) and (1
    // - 1, 4 - 0) = (0, 4).
    EXPECT_EQ(bone_timeline(a, TimelineKind::Rotate, kHip)->curves.values, (std::vector<float>{65}));
    EXPECT_EQ(bone_timeline(a, TimelineKind::Translate, kHip)->curves.values, (std::vector<float>{2, 2}));
    EXPECT_EQ(bone_timeline(a, TimelineKind::Scale, kHip)->curves.values, (std::vector<float>{1.5f, 0.5f}));
    EXPECT_EQ(bone_timeline(a, TimelineKind::Shear, kHip)->curves.values, (std::vector<float>{0, 4}));
    EXPECT_TRUE(app.pose_overrides.empty());

    // Without a selected animation nothing is keyed and the override is gone all the same.
    app.pose_overrides.push_back({kArm, 0, 0, 5, 1, 1, 0, 0});
    app.pose_overrides.push_back({kRoot, 0, 0, 5, 1, 1, 0, 0});
    app.selected_animation.reset();
    key_constrained_bone(app, kArm);
    // Only the override of the bone named in the call goes; the one on the root stays.
    ASSERT_EQ(app.pose_overrides.size(), 1u);
    EXPECT_EQ(app.pose_overrides[0].bone, kRoot);
    keep_for_round_trip("key constrained", app.document);
}

TEST(BoneKeys, KeyedAsConstrainedFollowsARealIkSolve) {
    EditorApp app = rig_app();
    app.skeleton.set_to_setup_pose();
    // The constraints run in this step and fill the applied values, so it must follow the setup
    // pose and come before arotation is read.
    app.skeleton.update_world_transform(PhysicsMode::None);
    const Bone& arm = app.skeleton.bones[kArm];
    // Without a difference here, a key taken from the unconstrained rotation would pass the test
    // as well.
    ASSERT_NE(arm.arotation, arm.rotation);  // the IK turned it
    const float expected = wrap_key_rotation(arm.arotation - app.document.bones[kArm].rotation);
    key_constrained_bone(app, kArm);
    EXPECT_EQ(bone_timeline(selected(app), TimelineKind::Rotate, kArm)->curves.values, (std::vector<float>{expected}));
}

TEST(BoneKeys, NeighbouringKindsAreNotReused) {
    EditorApp app = rig_app();
    edit_selected_animation(app, [](Animation& a) {
        // A TranslateX timeline on the same bone must not receive a Translate key: it has one
        // channel, and the key has two values.
        BoneTimeline x(TimelineKind::TranslateX, kHip);
        const float v[] = {4};
        x.curves.set_frame(0, v);
        a.timelines.push_back(Timeline{x});
    });
    app.pose_overrides.push_back({kHip, 6, 10, 10, 2, 2, 1, 0});
    key_bone_channel(app, kHip, BoneChannel::Translate);
    const Animation& a = selected(app);
    ASSERT_NE(bone_timeline(a, TimelineKind::Translate, kHip), nullptr);
    // The override differs from setup only in x, 6 - 5 = 1, and the new key gets a timeline of its
    // own. The TranslateX value of 4 is neither changed nor taken into account.
    EXPECT_EQ(bone_timeline(a, TimelineKind::Translate, kHip)->curves.values, (std::vector<float>{1, 0}));
    EXPECT_EQ(bone_timeline(a, TimelineKind::TranslateX, kHip)->curves.values, (std::vector<float>{4}));
    keep_for_round_trip("translate beside translateX", app.document);
}

TEST(BoneKeys, KeyingIntoAHandBuiltTimelineKeepsItsFramesInOrder) {
    EditorApp app = rig_app();
    app.curve_preset = CurvePreset::Linear;
    edit_selected_animation(app, [](Animation& a) {
        BoneTimeline r(TimelineKind::Rotate, kHip);
        // The times are out of order, and with one channel the single value belongs to the first
        // of them, so the only complete frame is 10 at time 1.
        r.curves.times = {1, 0};
        r.curves.values = {10};  // the second frame has no value: it is not a frame
        r.curves.curves.assign(2, Curve::linear());
        a.timelines.push_back(Timeline{r});
    });
    app.time = 0.5f;
    app.pose_overrides.push_back({kHip, 5, 10, 15, 2, 2, 1, 0});
    key_bone_channel(app, kHip, BoneChannel::Rotate);
    const BoneTimeline* t = bone_timeline(selected(app), TimelineKind::Rotate, kHip);
    // The incomplete frame at time 0 is gone, and the new key, 15 - 10 = 5 at 0.5, is placed
    // before the one at 1.
    EXPECT_EQ(t->curves.times, (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(t->curves.values, (std::vector<float>{5, 10}));
    keep_for_round_trip("keyed into a hand-built timeline", app.document);
}

TEST(BoneKeys, RekeyingReplacesAndLaterKeysGetThePresetCurve) {
    EditorApp app = rig_app();
    app.curve_preset = CurvePreset::EaseIn;
    app.pose_overrides.push_back({kHip, 5, 10, 20, 2, 2, 1, 0});
    key_bone_channel(app, kHip, BoneChannel::Rotate);
    // Keying removed the previous override, so each further key needs a new one.
    app.pose_overrides.push_back({kHip, 5, 10, 40, 2, 2, 1, 0});
    key_bone_channel(app, kHip, BoneChannel::Rotate);  // same time: replaced
    app.time = 1;
    app.pose_overrides.push_back({kHip, 5, 10, 10, 2, 2, 1, 0});
    key_bone_channel(app, kHip, BoneChannel::Rotate);
    const BoneTimeline* t = bone_timeline(selected(app), TimelineKind::Rotate, kHip);
    EXPECT_EQ(t->curves.times, (std::vector<float>{0, 1}));
    EXPECT_EQ(t->curves.values, (std::vector<float>{30, 0}));
    // A curve belongs to the key it starts from, so the key at time 1 gives the key at time 0 its
    // EaseIn curve. From 30 down to 0, the first control point still holds 30 for a slow start,
    // and the second lies on the straight line: 30 - 2/3 * 30 = 10.
    EXPECT_EQ(t->curves.curves[0], Curve::bezier(1.0f / 3, 30, 2.0f / 3, 10));
    // The last key has no following key to lead to, so its curve stays linear.
    EXPECT_EQ(t->curves.curves[1], Curve::linear());
    EXPECT_EQ(selected(app).duration, 1);
    keep_for_round_trip("rekey", app.document);
}

TEST(BoneKeys, UndoSnapshotsStayAsTheyWereSaved) {
    EditorApp app = rig_app();
    app.push_undo();
    // The snapshot shares its animations with the document, so keying has to replace an animation
    // and never edit it in place; otherwise this text would change with later keys.
    const std::string saved = to_json_text(app.undo_stack.back());
    app.pose_overrides.push_back({kHip, 1, 2, 3, 4, 5, 6, 7});
    key_bone(app, kHip);
    app.time = 1;
    key_constrained_bone(app, kArm);
    // The key calls push no undo step of their own: the newest entry is still the one saved above,
    // and a single undo takes both calls back.
    EXPECT_EQ(to_json_text(app.undo_stack.back()), saved);
    app.undo();
    EXPECT_EQ(to_json_text(app.document), saved);
    app.redo();
    EXPECT_EQ(selected(app).timelines.size(), 9u);
}

TEST(BoneKeys, OverridesLiveUntilKeyedOrATimeChangeWithoutAutoKey) {
    EditorApp app = rig_app();
    app.auto_key = false;
    BoneLocal v = bone_local(app.document.bones[kHip]);
    v.rotation = 50;
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);
    // This adds a second override, which the key on the arm below removes while the hip's has to
    // survive.
    set_bone_transform(app, kArm, bone_local(app.document.bones[kArm]), BoneChannel::Rotate);
    // Other keys and the posing step leave them; the posing step lays them over the animation.
    key_bone_channel(app, kArm, BoneChannel::Rotate);
    ASSERT_EQ(app.pose_overrides.size(), 1u);
    app.apply_pose_at(app.time);
    // The override is applied after the animation, so the bone shows 50 and not its animated
    // rotation.
    EXPECT_EQ(app.skeleton.bones[kHip].rotation, 50);
    app.set_time(1);  // Auto-Key off: a time change ends them
    EXPECT_TRUE(app.pose_overrides.empty());

    app.auto_key = true;
    app.selected_animation.reset();  // Auto-Key on but nothing to key into: the override stays
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);
    // Unlike the time change above, this one happens with Auto-Key on, and the override survives
    // it.
    app.set_time(0.5f);
    ASSERT_EQ(app.pose_overrides.size(), 1u);
    EXPECT_EQ(app.time, 0.5f);
    // No animation is selected, so no key can be written, but the override ends all the same.
    key_bone(app, kHip);
    EXPECT_TRUE(app.pose_overrides.empty());
}

}  // namespace
}  // namespace rw::test

namespace rw::test {
namespace {

TEST(BoneKeys, AKeyCopiesOnlyTheTimelineItChanges) {
    EditorApp app = rig_app();
    BoneLocal v = bone_local(app.document.bones[kHip]);
    v.rotation = 30;
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);  // adds the rotate timeline
    // Holding this pointer keeps the earlier animation alive, so it can be compared with the new
    // one after the next key has replaced it in the document.
    const std::shared_ptr<const Animation> before = app.document.animations[*app.selected_animation];

    app.time = 1;
    v.rotation = 40;
    set_bone_transform(app, kHip, v, BoneChannel::Rotate);  // keys into it
    const Animation& after = selected(app);
    ASSERT_NE(&after, before.get());
    ASSERT_EQ(after.timelines.size(), before->timelines.size());
    size_t copied = 0;
    // Counts the timelines that the two animations do not share at the same position. Only the
    // rotate timeline received a key, so the others must still be the same objects.
    for (size_t i = 0; i < after.timelines.size(); ++i) copied += after.timelines.shares(i, before->timelines, i) ? 0 : 1;
    EXPECT_EQ(copied, 1u);
    // Keying into an existing timeline adds no new property, so the ids stay equal.
    EXPECT_EQ(after.propertyIds, before->propertyIds);
    EXPECT_EQ(after.duration, 1.0f);
    // The earlier animation still has only its key at 0: the key at 1 went into the copy.
    EXPECT_EQ(bone_timeline(*before, TimelineKind::Rotate, kHip)->curves.times, (std::vector<float>{0}));
}

}  // namespace
}  // namespace rw::test
