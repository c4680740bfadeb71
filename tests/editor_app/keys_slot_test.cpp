// Slot keys: colour, attachment, deform of plain and weighted meshes, sequence, draw order and folders.
#include <gtest/gtest.h>

#include "editor/app/keys/key_insert.h"
#include "editor/app/keys/slot_keys.h"
#include "keys_fixture.h"

namespace rw::test {
namespace {

// These tests write slot keys through the key_ functions and read the resulting timelines back
// from the selected animation. Most values come from the posed skeleton or the arguments, and the
// time from app.time, so a test sets these first and then keys. A second key at the same time
// replaces the first, and a later one joins the same timeline if slot and attachment agree. The
// last two tests cover values held over the animation by hand, which a key takes over. The
// constants are slot indices in the rig: the cape's mesh is weighted, the flip slot's attachment
// has a sequence, and kEmpty shows nothing.
constexpr size_t kBody = 0, kArm = 1, kCape = 2, kFlip = 4, kEmpty = 5;

// The segment between two keys needs both end values, so the first key's curves take their final
// shape with the second key. The last key starts no segment and stays linear.
TEST(SlotKeys, ColourKeysShareOneRgbaTimelineWithPresetSegments) {
    EditorApp app = rig_app();
    app.skeleton.slots[kBody].color = {1, 0.5f, 0.25f, 1};
    key_slot_color(app, kBody);
    app.time = 1;
    app.skeleton.slots[kBody].color = {0, 1, 0.75f, 0.5f};
    key_slot_color(app, kBody);
    const auto colours = timelines_of<ColorTimeline>(selected(app));
    ASSERT_EQ(colours.size(), 1u);
    const ColorTimeline& t = *colours[0];
    EXPECT_EQ(t.kind, TimelineKind::Rgba);
    EXPECT_EQ(t.slot, kBody);
    EXPECT_EQ(t.curves.times, (std::vector<float>{0, 1}));
    EXPECT_EQ(t.curves.values, (std::vector<float>{1, 0.5f, 0.25f, 1, 0, 1, 0.75f, 0.5f}));
    // Each channel gets its own bezier, flat at both ends: red runs from 1 to 0, so its control
    // points are (1/3, 1) and (2/3, 0).
    const float from[] = {1, 0.5f, 0.25f, 1}, to[] = {0, 1, 0.75f, 0.5f};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(t.curves.curves[c], Curve::bezier(1.0f / 3, from[c], 2.0f / 3, to[c])) << c;
    for (size_t c = 4; c < 8; ++c) EXPECT_EQ(t.curves.curves[c], Curve::linear());
    keep_for_round_trip("colour", app.document);
}

TEST(SlotKeys, AttachmentKeysHideAndReplaceWithinTheKeyTolerance) {
    EditorApp app = rig_app();
    // Keeps the times below as given; rounding to frames could merge or shift them.
    app.snap_to_frames = false;
    app.time = 0.25f;
    key_slot_attachment(app, kArm, std::nullopt);
    // Half a microsecond after the first key, which counts as the same time. The name is replaced
    // and the stored time stays 0.25, so no two keys lie almost on top of each other. The key at
    // 0.1 comes last but is sorted to the front.
    app.time = 0.2500005f;
    key_slot_attachment(app, kArm, "arm-other");
    app.time = 0.1f;
    key_slot_attachment(app, kArm, std::nullopt);
    const auto list = timelines_of<AttachmentTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->times, (std::vector<float>{0.1f, 0.25f}));
    EXPECT_EQ(list[0]->names, (std::vector<std::optional<std::string>>{std::nullopt, "arm-other"}));
    keep_for_round_trip("attachment", app.document);
}

// An array holds x and y for each of the mesh's four vertices. Deform keys ignore the curve
// preset: a new key starts linear and leaves the curves of the others alone.
TEST(SlotKeys, DeformKeysReplaceInsertLinearAndKeepTheirNeighboursCurves) {
    EditorApp app = rig_app();
    key_deform(app, kArm, {0, 0, 12, 0, 12, 12, 0, 12});
    key_deform(app, kArm, {0, 0, 11, 0, 11, 11, 0, 11});  // same time: replaced
    app.time = 1;
    key_deform(app, kArm, {0, 0, 10, 0, 10, 10, 0, 10});
    auto list = timelines_of<DeformTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->times, (std::vector<float>{0, 1}));
    EXPECT_EQ(list[0]->vertices[0], (std::vector<float>{0, 0, 11, 0, 11, 11, 0, 11}));
    EXPECT_EQ(list[0]->curves, (std::vector<Curve>{Curve::linear(), Curve::linear()}));  // no preset curves

    edit_selected_animation(app, [](Animation& a) {
        for (size_t i = 0; i < a.timelines.size(); ++i)
            if (auto* d = a.timelines[i].get<DeformTimeline>()) d->curves[0] = Curve::bezier(0.25f, 0.1f, 0.75f, 0.9f);
    });
    app.time = 0.5f;
    // Splits the segment from 0 to 1. The key at 0 keeps its bezier, which now shapes 0 to 0.5,
    // and the new key runs linearly to 1.
    key_deform(app, kArm, {0, 0, 9, 0, 9, 9, 0, 9});
    list = timelines_of<DeformTimeline>(selected(app));
    EXPECT_EQ(list[0]->times, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(list[0]->curves,
              (std::vector<Curve>{Curve::bezier(0.25f, 0.1f, 0.75f, 0.9f), Curve::linear(), Curve::linear()}));
    EXPECT_EQ(list[0]->attachment, app.skeleton.slots[kArm].attachment);
    keep_for_round_trip("deform plain", app.document);
}

// The two meshes have four and three vertices, so their arrays differ in length and cannot share a
// timeline. The one to key is chosen by the attachment the slot shows at that moment.
TEST(SlotKeys, EachMeshOfASlotGetsItsOwnDeformTimeline) {
    EditorApp app = rig_app();
    key_deform(app, kArm, {0, 0, 12, 0, 12, 12, 0, 12});
    Slot::set_attachment(app.skeleton.slots[kArm], app.skeleton.get_attachment(kArm, "arm-other"));
    key_deform(app, kArm, {1, 1, 6, 0, 0, 6});
    const auto list = timelines_of<DeformTimeline>(selected(app));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->attachment->name(), "arm-mesh");
    EXPECT_EQ(list[1]->attachment->name(), "arm-other");
    EXPECT_EQ(list[1]->vertices, (std::vector<std::vector<float>>{{1, 1, 6, 0, 0, 6}}));
    keep_for_round_trip("deform two meshes", app.document);
}

TEST(SlotKeys, WeightedMeshDeformHoldsOffsetsPerInfluence) {
    EditorApp app = rig_app();
    // Four influences (1 + 1 + 2): two offsets each.
    key_deform(app, kCape, {1, 2, 0, 0, 3, -1, 0.5f, 0.5f});
    app.time = 0.5f;
    key_deform(app, kCape, {0, 0, 0, 0, 0, 0, 0, 0});
    const auto list = timelines_of<DeformTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->vertices[0], (std::vector<float>{1, 2, 0, 0, 3, -1, 0.5f, 0.5f}));
    keep_for_round_trip("deform weighted", app.document);

    // A slot showing nothing: no key, with or without an animation.
    const auto before = app.document.animations;
    app.modified = false;
    key_deform(app, kEmpty, {1, 2});
    EXPECT_EQ(app.document.animations, before);
    EXPECT_FALSE(app.modified);
}

TEST(SlotKeys, SequenceKeysNeedAnAttachmentWithASequence) {
    EditorApp app = rig_app();
    const auto before = app.document.animations;
    // A slot without an attachment is left silently, with the status text as it was at the start.
    // An attachment without a sequence is reported in the status. In both cases nothing is written
    // and the document does not count as modified.
    key_sequence(app, kEmpty, SequenceMode::Loop, 1, 0.1f);
    EXPECT_EQ(app.status, "Willkommen bei Rigwright");
    key_sequence(app, kBody, SequenceMode::Loop, 1, 0.1f);
    EXPECT_EQ(app.status, "Attachment hat keine Sequenz");
    EXPECT_EQ(app.document.animations, before);
    EXPECT_FALSE(app.modified);

    key_sequence(app, kFlip, SequenceMode::Loop, 2, 0.1f);
    // The replacement covers the whole frame: index, delay and mode all come from this second
    // call.
    key_sequence(app, kFlip, SequenceMode::Pingpong, 1, 0.25f);  // same time: replaced
    app.time = 1;
    key_sequence(app, kFlip, SequenceMode::Hold, 0, 0);
    const auto list = timelines_of<SequenceTimeline>(selected(app));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->slot, kFlip);
    EXPECT_EQ(list[0]->attachment->name(), "flip");
    EXPECT_EQ(list[0]->times, (std::vector<float>{0, 1}));
    EXPECT_EQ(list[0]->frames[0].index, 1);
    EXPECT_EQ(list[0]->frames[0].delay, 0.25f);
    EXPECT_EQ(list[0]->frames[0].mode, SequenceMode::Pingpong);
    EXPECT_EQ(list[0]->frames[1].mode, SequenceMode::Hold);
    keep_for_round_trip("sequence", app.document);
}

// An order lists slot indices by drawing position. A folder key holds just the folder's slots, in
// the sequence in which they appear in the skeleton's full order.
TEST(SlotKeys, DrawOrderAndFolderKeysCopyTheRuntimeOrder) {
    EditorApp app = rig_app();
    std::swap(app.skeleton.drawOrder[1], app.skeleton.drawOrder[2]);
    key_draw_order(app);
    const auto orders = timelines_of<DrawOrderTimeline>(selected(app));
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]->orders[0], (std::vector<size_t>{0, 2, 1, 3, 4, 5}));

    // Slot 4 drawn before slot 1: the folder "limbs" keys 4, 1.
    app.skeleton.drawOrder = {0, 4, 2, 3, 1, 5};
    app.time = 0.5f;
    key_draw_order_folder(app, "limbs");
    // A folder name that matches no slot still gets a timeline, with an empty order as its key.
    key_draw_order_folder(app, "nobody");
    const auto folders = timelines_of<DrawOrderFolderTimeline>(selected(app));
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0]->folder, "limbs");
    EXPECT_EQ(folders[0]->orders[0], (std::vector<size_t>{4, 1}));
    EXPECT_EQ(folders[1]->folder, "nobody");
    EXPECT_EQ(folders[1]->orders[0], std::vector<size_t>{});
    EXPECT_EQ(selected(app).duration, 0.5f);
    keep_for_round_trip("draw order", app.document);
}

// The check for an animation has to come before anything is written, so neither the modified flag
// nor the request for a rebuild is set.
TEST(SlotKeys, WithoutASelectedAnimationNothingIsWritten) {
    EditorApp app = rig_app();
    app.selected_animation.reset();
    const auto before = app.document.animations;
    key_slot_color(app, kBody);
    key_slot_attachment(app, kBody, "x");
    key_deform(app, kArm, {1});
    key_sequence(app, kFlip, SequenceMode::Loop, 1, 0.1f);
    key_draw_order(app);
    key_draw_order_folder(app, "limbs");
    EXPECT_EQ(app.document.animations, before);
    EXPECT_FALSE(app.modified);
    EXPECT_FALSE(app.needs_rebuild);
}

// Vertices moved by hand in animate mode lie over the animation until "Deform keyen" holds them, and
// only while the slot shows the mesh they were moved on.
TEST(SlotKeys, HeldDeformsSurvivePosingUntilKeyed) {
    EditorApp app = rig_app();
    // Keying is done by hand here; automatic keys would turn the held values into animation keys
    // too early.
    app.auto_key = false;
    const std::vector<float> moved{0, 0, 12, 0, 12, 12, 0, 12};
    app.set_pose_deform(kArm, moved);
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.slots[kArm].deform, moved);
    EXPECT_TRUE(app.has_pose_overrides());

    // Another attachment shown: nothing is laid over it.
    const auto mesh = app.skeleton.slots[kArm].attachment;
    Slot::set_attachment(app.skeleton.slots[kArm], app.skeleton.get_attachment(kArm, "arm-other"));
    // The held vertices fit the first mesh alone. Laid over one with another vertex count, they
    // would have the wrong length, so the slot's deform stays empty.
    app.apply_pose_overrides();
    EXPECT_TRUE(app.skeleton.slots[kArm].deform.empty());
    // Posing brings back the attachment the animation shows, so the held deform applies to it
    // again.
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.slots[kArm].attachment, mesh);

    // Keying also removes the held deform. The rebuild that follows therefore shows whether the
    // key alone reproduces the shape.
    key_deform(app, kArm, app.skeleton.slots[kArm].deform);
    EXPECT_TRUE(app.deform_overrides.empty());
    rebuild(app);
    EXPECT_EQ(app.skeleton.slots[kArm].deform, moved) << "now from the key";

    // SETUP drops them with every other override.
    app.set_pose_deform(kArm, {0, 0, 1, 0, 1, 1, 0, 1});
    // The square of side 1 was held but not keyed, so it is lost and the next tick shows the keyed
    // shape again.
    app.clear_pose_overrides();
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.slots[kArm].deform, moved);
}

// A colour or attachment chosen by hand in animate mode lies over the animation until its key holds it.
TEST(SlotKeys, HeldColoursAndAttachmentsSurvivePosingUntilKeyed) {
    EditorApp app = rig_app();
    app.auto_key = false;
    const float red[] = {1, 0, 0, 0.5f};
    // Counts up from SlotColorR, so the four colour values must stay next to each other in
    // PoseValue, in the order red, green, blue, alpha.
    for (size_t i = 0; i < 4; ++i)
        app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::SlotColorR) + i), kBody, red[i]);
    app.set_pose_attachment(kArm, app.skeleton.get_attachment(kArm, "arm-other"));
    // A null attachment is a choice in its own right, to show nothing, and differs from having no
    // override for the slot.
    app.set_pose_attachment(kCape, nullptr);
    app.tick(0.1f);
    EXPECT_EQ(app.skeleton.slots[kBody].color, (Color{1, 0, 0, 0.5f}));
    ASSERT_TRUE(app.skeleton.slots[kArm].attachment);
    EXPECT_EQ(app.skeleton.slots[kArm].attachment->name(), "arm-other");
    EXPECT_FALSE(app.skeleton.slots[kCape].attachment);

    key_slot_color(app, kBody);
    key_slot_attachment(app, kArm, std::string("arm-other"));
    // One colour key releases all four held channels. An attachment key releases its own slot
    // only, so the cape's choice is still held and survives the rebuild.
    EXPECT_TRUE(app.value_overrides.empty());
    EXPECT_EQ(app.attachment_overrides.size(), 1u) << "the cape's choice is not keyed yet";
    rebuild(app);
    EXPECT_EQ(app.skeleton.slots[kBody].color, (Color{1, 0, 0, 0.5f})) << "now from the key";
    EXPECT_EQ(app.skeleton.slots[kArm].attachment->name(), "arm-other");
    EXPECT_FALSE(app.skeleton.slots[kCape].attachment);

    // Changing the time drops choices that were not keyed, so the cape shows its attachment from
    // the animation or setup again.
    app.set_time(0.5f);  // without auto-key: the held choice goes
    app.tick(0.1f);
    EXPECT_TRUE(app.skeleton.slots[kCape].attachment);
}

}  // namespace
}  // namespace rw::test
