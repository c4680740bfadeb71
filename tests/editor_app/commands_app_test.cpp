/*
 * Calls the structure and animation commands on an EditorApp and checks the document together with
 * the editor state around it: status text, selection, hidden slots, pose overrides and undo
 * snapshots. Bones, slots and constraints are referred to by index, so a command that inserts,
 * removes or moves one has to renumber the references to it, and validate_indices looks for
 * leftovers. A call that is refused or has nothing to do must not grow the undo stack. Tests about
 * placement measure world positions in app.skeleton before and after the command, which needs a
 * rebuilt and posed runtime.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/app/commands/animations.h"
#include "editor/app/commands/structure.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

using test::make_bone;
using test::make_slot;
using test::validate_indices;

// The pose is applied as well as the runtime rebuilt, because region_world and
// compute_world_vertices read the bones' world transforms.
EditorApp app_with(SkeletonData document) {
    EditorApp app;
    app.document = std::move(document);
    app.rebuild_runtime();
    app.apply_pose_at(0);
    return app;
}

SkeletonData simple_document(std::vector<BoneData> bones, std::vector<SlotData> slots = {}) {
    SkeletonData d;
    d.name = "simple";
    d.bones = std::move(bones);
    d.slots = std::move(slots);
    d.skins = {Skin("default")};
    d.defaultSkin = 0;
    return d;
}

TEST(DeleteBonesCommand, TheLastBoneStays) {
    EditorApp app;
    // A new EditorApp already holds a document with one bone, so index 0 is valid here and the
    // refusal comes from the bone count.
    delete_bones(app, 0);
    EXPECT_EQ(app.status, "Der letzte Bone kann nicht gelöscht werden");
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.modified);
    // A root whose subtree is every bone would leave none either.
    EditorApp two = app_with(simple_document({make_bone("root", std::nullopt), make_bone("child", 0)}));
    delete_bones(two, 0);
    EXPECT_EQ(two.document.bones.size(), 2u);
    EXPECT_TRUE(two.undo_stack.empty());
}

TEST(DeleteBonesCommand, SubtreeGoesSelectionClearsEditorListsFollow) {
    EditorApp app = app_with(simple_document(
        {make_bone("root", std::nullopt), make_bone("arm", 0), make_bone("hand", 1), make_bone("leg", 0)},
        {make_slot("a", 1), make_slot("b", 3)}));
    app.selection.bones = {1, 3};
    app.selection.slot = 0;
    // One override sits on hand, which is deleted with arm, and one on leg, which stays.
    app.pose_overrides = {PoseOverride{2}, PoseOverride{3, 5}};
    app.hidden_slots = {1};
    // Deleting arm (1) takes hand (2) and slot a along. Leg moves from bone 3 to 1 and slot b from
    // 1 to 0, and the override on leg and the hidden entry for b have to follow.
    delete_bones(app, 1);
    ASSERT_EQ(app.document.bones.size(), 2u);
    EXPECT_EQ(app.document.bones[1].name, "leg");
    EXPECT_EQ(app.document.bones[1].parent, std::optional<size_t>(0));
    // Leg was selected too and survives, yet the bone selection is emptied as a whole and not
    // renumbered.
    EXPECT_TRUE(app.selection.bones.empty());
    EXPECT_FALSE(app.selection.slot);
    ASSERT_EQ(app.pose_overrides.size(), 1u);
    EXPECT_EQ(app.pose_overrides[0].bone, 1u);
    EXPECT_EQ(app.hidden_slots, (std::set<size_t>{0}));
    EXPECT_EQ(app.undo_stack.size(), 1u);
    // Unlike duplicate_slot, this command only asks for a rebuild, so app.skeleton still has the
    // old bones at this point.
    EXPECT_TRUE(app.modified && app.needs_rebuild);
    EXPECT_EQ(validate_indices(app.document), "");
    app.undo();
    EXPECT_EQ(app.document.bones.size(), 4u);
}

TEST(DeleteSlotCommand, OnlyTheSlotSelectionClears) {
    EditorApp app = app_with(test::rich_document());
    app.selection.bones = {2};
    app.selection.slot = 1;
    delete_slot(app, 1);
    EXPECT_FALSE(app.selection.slot);
    // Removing a slot does not renumber bones, so the selected bone index stays valid and is kept.
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{2}));
    EXPECT_EQ(app.document.slots.size(), 7u);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(validate_indices(app.document), "");
}

// World corners of a region as the runtime shows it.
std::array<float, 8> region_world(const EditorApp& app, size_t slot) {
    const Slot& s = app.skeleton.slots[slot];
    // The slot has to show a region, because its attachment is dereferenced directly.
    const auto* r = s.attachment->get<RegionAttachment>();
    const Bone& b = app.skeleton.bones[s.data.bone];
    std::array<float, 8> out{};
    for (size_t i = 0; i < 8; i += 2) {
        // The offsets hold four corners as x, y pairs in the space of the bone. The bone's matrix
        // turns and scales them, then its world position is added.
        out[i] = b.a * r->offsets[i] + b.b * r->offsets[i + 1] + b.worldX;
        out[i + 1] = b.c * r->offsets[i] + b.d * r->offsets[i + 1] + b.worldY;
    }
    return out;
}

TEST(ReattachSlotCommand, RegionsKeepTheirPlace) {
    struct Case {
        const char* name;
        BoneData target;
        float x, y, rotation;
        // The values the region should have on the new bone, while x, y and rotation above place
        // it on the old one.
        float ex, ey, erotation, escaleX, escaleY;
    };
    // Expected values come from undoing the target's transform. For a bone turned by 90, the point
    // (10, 0) becomes (0, -10) and the rotation 0 - 90 = -90. For a bone mirrored in y, (10, 5)
    // becomes (10, -5) and the rotation 30 becomes -30; the mirroring itself cannot be expressed
    // as a rotation, so it ends up in scaleY as -1.
    const Case cases[] = {
        {"turned by 90", make_bone("turned", 0, 0, 0, 90), 10, 0, 0, 0, -10, -90, 1, 1},
        {"mirrored in y", [] { auto b = make_bone("mirror", 0); b.scaleY = -1; return b; }(), 10, 5, 30, 10, -5, -30, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonData d = simple_document({make_bone("root", std::nullopt), make_bone("identity", 0), c.target},
                                         {make_slot("s", 1, "r")});
        d.skins[0].set_attachment(0, "r", test::make_region("r", c.x, c.y, c.rotation));
        EditorApp app = app_with(std::move(d));
        const auto before = region_world(app, 0);
        reattach_slot(app, 0, 2);
        const auto* r = app.document.skins[0].get_attachment(0, "r")->get<RegionAttachment>();
        EXPECT_NEAR(r->x, c.ex, 1e-4);
        EXPECT_NEAR(r->y, c.ey, 1e-4);
        EXPECT_NEAR(r->rotation, c.erotation, 1e-3);
        EXPECT_NEAR(r->scaleX, c.escaleX, 1e-5);
        EXPECT_NEAR(r->scaleY, c.escaleY, 1e-5);
        EXPECT_EQ(app.document.slots[0].bone, 2u);
        EXPECT_EQ(app.status, "„s“ hängt jetzt an Bone „" + c.target.name + "“");
        const auto after = region_world(app, 0);
        // All four corners are compared, since position, rotation and scale could each look
        // plausible and still not fit together.
        for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(after[i], before[i], 1e-3) << i;
        EXPECT_EQ(validate_indices(app.document), "");
    }
}

TEST(ReattachSlotCommand, VerticesWeightsLinkedMeshesAndDeformWarning) {
    SkeletonData d = test::rich_document();
    // Slot leg (3) holds an unweighted mesh, its linked mesh and a deform timeline.
    const auto legBefore = d.skins[0].get_attachment(3, "leg");
    EditorApp app = app_with(std::move(d));
    const size_t target = 7;  // the tail, turned 135° off the root
    std::vector<float> worldBefore(8), worldLinkedBefore(8);
    // Eight values are four vertices of x and y, written without gaps by the stride of 2. This has
    // to run before the command, while the slot is still on its old bone.
    compute_world_vertices(*legBefore->vertex_data(), app.skeleton, 3, 0, 8, worldBefore, 0, 2);
    reattach_slot(app, 3, target);
    // footLinked belongs to another slot, whose bone does not change. If it followed the rewritten
    // vertices it would jump, so it becomes a mesh of its own, while legLinked in the moved slot
    // stays linked.
    EXPECT_EQ(app.status, "„leg“ hängt jetzt an Bone „tail“ – Achtung: vorhandene Deform-Keys dieses Slots bitte prüfen"
                          " – als eigene Meshes an ihrer Stelle behalten (nicht mehr verlinkt): „footLinked“ in „foot“");
    const auto leg = app.document.skins[0].get_attachment(3, "leg");
    const auto linked = app.document.skins[0].get_attachment(3, "legLinked");
    EXPECT_EQ(linked->get<MeshAttachment>()->parent, leg) << "the linked mesh follows its rewritten parent";
    EXPECT_EQ(linked->vertex_data()->vertices, leg->vertex_data()->vertices);
    std::vector<float> after(8), linkedAfter(8);
    // A deform left in the slot would be used in place of the setup vertices of an unweighted
    // mesh, and the comparison would then measure the animation and not the rewritten mesh.
    app.skeleton.slots[3].deform.clear();
    compute_world_vertices(*leg->vertex_data(), app.skeleton, 3, 0, 8, after, 0, 2);
    compute_world_vertices(*linked->vertex_data(), app.skeleton, 3, 0, 8, linkedAfter, 0, 2);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(after[i], worldBefore[i], 1e-3);
        // A linked mesh draws its parent's vertices, so the positions of leg before the move are
        // the reference for both.
        EXPECT_NEAR(linkedAfter[i], worldBefore[i], 1e-3);
    }
    // The deform timeline follows the rewritten mesh, so it saves against the new setup vertices.
    for (const Timeline& t : app.document.animations[0]->timelines) {
        if (const auto* deform = t.get<DeformTimeline>()) {
            EXPECT_EQ(deform->attachment, leg);
        }
    }
    EXPECT_EQ(validate_indices(app.document), "");
    const auto trip = test::json_round_trip(app.document);
    EXPECT_EQ(trip.first, trip.second);

    // A weighted mesh keeps its vertices.
    const auto arm = app.document.skins[0].get_attachment(1, "arm");
    reattach_slot(app, 1, 0);
    // Weighted vertices are stored relative to the bones that influence them, so the slot's own
    // bone has no part in their position. The very same attachment object stays in the skin.
    EXPECT_EQ(app.document.skins[0].get_attachment(1, "arm"), arm);
    // The own bone again changes nothing.
    const size_t snapshots = app.undo_stack.size();
    reattach_slot(app, 1, 0);
    reattach_slot(app, 99, 0);
    EXPECT_EQ(app.undo_stack.size(), snapshots);
}

TEST(DuplicateSlotCommand, SelectsTheCopyAndShiftsHiddenSlots) {
    SkeletonData d = simple_document({make_bone("root", std::nullopt)},
                                     {make_slot("A", 0, "a"), make_slot("B", 0), make_slot("C", 0)});
    d.skins[0].set_attachment(0, "a", test::make_region("a"));
    EditorApp app = app_with(std::move(d));
    // Slot C is hidden. The copy goes in directly after its original at index 1, which pushes C
    // from 2 to 3.
    app.hidden_slots = {2};
    duplicate_slot(app, 0);
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(1));
    EXPECT_EQ(app.selection.attachment, std::optional<std::string>("a"));
    EXPECT_EQ(app.hidden_slots, (std::set<size_t>{3}));
    EXPECT_EQ(app.status, "Dupliziert: A 2 – mit Verschieben (T) an seinen Platz ziehen");
    EXPECT_FALSE(app.needs_rebuild) << "rebuilt at once";
    ASSERT_EQ(app.skeleton.slots.size(), 4u);
    // The copy has to show its attachment in the runtime already, since the user is told to drag
    // it into place next.
    EXPECT_TRUE(app.skeleton.slots[1].attachment);
    // There is no slot 9, so the one snapshot of the real duplication stays the only one.
    duplicate_slot(app, 9);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(validate_indices(app.document), "");
}

TEST(MoveSlotCommand, EndsAreNoOpsAndTheSlotStaysSelected) {
    EditorApp app = app_with(simple_document({make_bone("root", std::nullopt)},
                                             {make_slot("a", 0), make_slot("b", 0), make_slot("c", 0)}));
    // The first slot cannot go further down and the last cannot go further up; such a call must
    // not leave an undo step without a change.
    move_slot_in_draw_order(app, 0, -1);
    move_slot_in_draw_order(app, 2, +1);
    EXPECT_TRUE(app.undo_stack.empty());
    app.hidden_slots = {1};
    // Slot b trades places with c. The hidden entry follows it to index 2, and b ends up selected
    // although nothing was selected before.
    move_slot_in_draw_order(app, 1, +1);
    EXPECT_EQ(app.document.slots[2].name, "b");
    EXPECT_EQ(app.hidden_slots, (std::set<size_t>{2})) << "a hidden slot stays hidden where it moves";
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(2));
    EXPECT_EQ(app.undo_stack.size(), 1u);
}

TEST(AddCommands, GeneratedAndTakenNames) {
    EditorApp app;
    // The return value is the index of the new bone. The fresh document holds only its root at 0,
    // so the first new bone gets 1.
    EXPECT_EQ(add_bone(app, 0, 50, 0), 1u);
    EXPECT_EQ(add_bone(app, 0, 50, 0), 2u);
    EXPECT_EQ(app.document.bones[1].name, "bone");
    EXPECT_EQ(app.document.bones[2].name, "bone2");
    EXPECT_EQ(app.document.bones[2].x, 50);
    EXPECT_EQ(app.document.bones[2].parent, std::optional<size_t>(0));
    // Renaming in the document directly frees "bone2" without a snapshot. The next generated name
    // takes this lowest free number and does not continue after "bone3".
    app.document.bones[2].name = "bone3";
    // The vector may move its elements while add_bone grows it, but it is indexed only once the
    // call has returned, so the name is read from the new bone.
    EXPECT_EQ(app.document.bones[add_bone(app, std::nullopt, 0, 0)].name, "bone2");
    // With "bone" free again, the generated name goes back to the form without a number.
    app.document.bones[1].name = "x";
    EXPECT_EQ(app.document.bones[add_bone(app, std::nullopt, 0, 0)].name, "bone");
    // A passed name that is taken is numbered like a generated one, so the file keeps both bones.
    EXPECT_EQ(app.document.bones[add_bone(app, 0, 0, 0, "root")].name, "root2");
    EXPECT_EQ(app.document.bones[add_bone(app, 0, 0, 0, "")].name, "");
    // Six calls of add_bone make six snapshots; the two direct renames add none.
    EXPECT_EQ(app.undo_stack.size(), 6u);

    EXPECT_EQ(add_slot(app, 0), 0u);
    // The passed name clashes with the generated name of the slot before and is numbered in the
    // same way.
    EXPECT_EQ(add_slot(app, 0, "slot"), 1u);
    EXPECT_EQ(app.document.slots[0].name, "slot");
    EXPECT_EQ(app.document.slots[1].name, "slot2");
    EXPECT_FALSE(app.document.slots[1].attachment);
    EXPECT_EQ(validate_indices(app.document), "");
}

TEST(AddCommands, PhysicsConstraintOrderAndSelection) {
    SkeletonData d = test::rich_document();  // 2 IK, 1 transform, 2 path, 2 physics
    EditorApp app = app_with(std::move(d));
    add_physics_constraint(app, 3, "arm_physics");
    const PhysicsConstraintData& c = app.document.physics.back();
    // The order counts across all kinds of constraint: 2 + 1 + 2 + 2 = 7 exist already, so the new
    // one gets 7. The selection below counts within the physics list alone, where the new one has
    // index 2.
    EXPECT_EQ(c.order, 7);
    EXPECT_EQ(c.bone, 3u);
    // A new physics constraint acts on rotation only until the user turns on more, so it has a
    // visible effect without shifting the bone.
    EXPECT_EQ(c.rotate, 1);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.step, 1.0f / 60);
    EXPECT_EQ(c.limit, 5000);
    EXPECT_EQ(app.selection.constraint, (std::optional<ConstraintRef>{{ConstraintKind::Physics, 2}}));
    add_physics_constraint(app, 3, "arm_physics");
    EXPECT_EQ(app.document.physics.back().name, "arm_physics2");
    EXPECT_EQ(validate_indices(app.document), "");
}

TEST(MergeSkinCommand, ClashesKeepTheTargetAndNothingIsListedTwice) {
    SkeletonData d = simple_document({make_bone("root", std::nullopt), make_bone("b", 0)}, {make_slot("s", 0)});
    d.skins.push_back(Skin("other"));
    // Both skins use the key "arm", but the regions have different names, which shows whose
    // attachment is there after the merge.
    d.skins[0].set_attachment(0, "arm", test::make_region("mine"));
    d.skins[0].bones = {1};
    d.skins[1].set_attachment(0, "arm", test::make_region("theirs"));
    d.skins[1].set_attachment(0, "leg", test::make_region("leg"));
    d.skins[1].bones = {1, 0};
    EditorApp app = app_with(std::move(d));
    // Merging a skin into itself and into skin 2, which does not exist, both do nothing.
    merge_skin(app, 0, 0);
    merge_skin(app, 1, 2);
    EXPECT_TRUE(app.undo_stack.empty());
    // The source comes first and the target second, so skin 1 goes into skin 0.
    merge_skin(app, 1, 0);
    EXPECT_EQ(app.document.skins[0].get_attachment(0, "arm")->name(), "mine");
    // Both skins now hold the same attachment object; the merge shares it and leaves the source
    // skin as it was.
    EXPECT_EQ(app.document.skins[0].get_attachment(0, "leg"), app.document.skins[1].get_attachment(0, "leg"));
    // The target had {1} and the source {1, 0}. Bone 1 is in both and stays single, and 0 is
    // appended.
    EXPECT_EQ(app.document.skins[0].bones, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(app.document.skins[0].name, "default");
    EXPECT_EQ(validate_indices(app.document), "");
}

// Without timelines and with duration 0, for tests where only the name counts.
std::shared_ptr<const Animation> named(const char* name) {
    return std::make_shared<const Animation>(name, std::vector<Timeline>{}, 0.0f);
}

TEST(AnimationCommands, NewDeleteRenameDuplicate) {
    EditorApp app;
    app.document.animations = {named("run"), named("run2")};
    // "run" and "run2" are both taken, so the new animation becomes "run3".
    new_animation(app, "run");
    EXPECT_EQ(app.document.animations[2]->name, "run3");
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(2));
    EXPECT_TRUE(app.animate_mode);

    app.document.sliders = {SliderData::make("a", "run3"), SliderData::make("b", "run"), SliderData::make("c", "run3")};
    // Sliders name their animation, so a and c, which point to "run3", have to go with it. The
    // deleted animation was the last in the list, and the selection falls back to the one before
    // it.
    delete_animation(app);
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(1));
    ASSERT_EQ(app.document.sliders.size(), 1u);
    EXPECT_EQ(app.document.sliders[0].name, "b");

    app.selected_animation = 0;
    rename_animation(app, "walk");
    EXPECT_EQ(app.document.animations[0]->name, "walk");
    // The slider refers to the animation by name and would point to nothing if the rename did not
    // reach it.
    EXPECT_EQ(app.document.sliders[0].animation, "walk");
    const size_t snapshots = app.undo_stack.size();
    // A rename to a taken name is refused, whereas new_animation numbers the name. Two animations
    // of one name would leave it open which one a slider means.
    rename_animation(app, "run2");
    EXPECT_EQ(app.status, "Es gibt schon eine Animation namens 'run2'");
    EXPECT_EQ(app.document.animations[0]->name, "walk");
    EXPECT_EQ(app.undo_stack.size(), snapshots);

    std::vector<Timeline> keys{test::curve_timeline(BoneTimeline(TimelineKind::Rotate, 0))};
    // Replaces the empty animation with a keyed one, so the duplicate can be seen to carry its
    // timelines over.
    app.document.animations[0] = std::make_shared<const Animation>("walk", std::move(keys), 1.0f);
    duplicate_animation(app);
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(2));
    EXPECT_EQ(app.document.animations[2]->name, "walk2");
    EXPECT_NE(app.document.animations[2], app.document.animations[0]);
    EXPECT_EQ(app.document.animations[2]->timelines.size(), 1u);
    // The slider stays with the original; duplicating an animation does not create a second slider
    // for the copy.
    EXPECT_EQ(app.document.sliders.size(), 1u);

    app.selected_animation = 2;
    delete_animation(app);
    app.selected_animation = 0;
    delete_animation(app);
    // No selection is set before this call. It works on the one the previous delete left, and
    // removes the last of the three animations.
    delete_animation(app);
    EXPECT_FALSE(app.selected_animation);
    const size_t before = app.undo_stack.size();
    // With no animation selected, all three commands have to return without a snapshot.
    delete_animation(app);
    rename_animation(app, "x");
    duplicate_animation(app);
    EXPECT_EQ(app.undo_stack.size(), before);
    EXPECT_EQ(validate_indices(app.document), "");
}

TEST(AnimationCommands, MorphTargets) {
    SkeletonData d = simple_document({make_bone("root", std::nullopt)},
                                     {make_slot("region", 0, "r"), make_slot("plain", 0, "m"),
                                      make_slot("weighted", 0, "w"), make_slot("empty", 0)});
    d.skins[0].set_attachment(0, "r", test::make_region("r"));
    d.skins[0].set_attachment(1, "m", test::make_mesh("m"));
    // Six influences: 18 weighted values.
    d.skins[0].set_attachment(2, "w", test::make_mesh("w", {{0}, {0, 0}, {0}, {0, 0}}));
    EditorApp app = app_with(std::move(d));
    // A slot that shows nothing is passed over silently, so the status still holds the greeting
    // from the start. A slot with a region gets an explanation instead.
    create_morph(app, 3, "none");
    EXPECT_EQ(app.status, "Willkommen bei Rigwright");
    create_morph(app, 0, "x");
    EXPECT_EQ(app.status, "Morphs brauchen ein Mesh-Attachment im Slot");
    EXPECT_TRUE(app.undo_stack.empty());

    create_morph(app, 1, "smile");
    ASSERT_EQ(app.document.animations.size(), 1u);
    const Animation& smile = *app.document.animations[0];
    EXPECT_EQ(smile.name, "morph_smile");
    EXPECT_EQ(smile.duration, 1.0f);
    const auto* deform = smile.timelines.at(0).get<DeformTimeline>();
    ASSERT_TRUE(deform);
    EXPECT_EQ(deform->times, (std::vector<float>{0, 1}));
    // Deform keys of an unweighted mesh hold full positions here, so both keys start as a copy of
    // the setup vertices. The morph changes nothing until the key at time 1 is edited.
    EXPECT_EQ(deform->vertices[0], app.document.skins[0].get_attachment(1, "m")->vertex_data()->vertices);
    EXPECT_EQ(deform->vertices[1], deform->vertices[0]);
    EXPECT_EQ(deform->attachment, app.document.skins[0].get_attachment(1, "m"));
    EXPECT_FALSE(smile.propertyIds.empty());
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(0));
    // Time, mode and tool are set together so that the next vertex drag edits the key at time 1,
    // the full strength of the morph.
    EXPECT_EQ(app.time, 1.0f);
    EXPECT_TRUE(app.animate_mode);
    EXPECT_EQ(app.tool, Tool::Vertices);
    const SliderData& slider = app.document.sliders.at(0);
    EXPECT_EQ(slider.name, "smile");
    EXPECT_EQ(slider.animation, "morph_smile");
    EXPECT_TRUE(slider.additive);
    EXPECT_FALSE(slider.bone);
    // The upper end of the slider equals the animation's duration of 1, so its full range covers
    // the whole morph.
    EXPECT_EQ(slider.max, 1);
    EXPECT_EQ(app.status, "Morph 'smile' angelegt – Vertices bei Zeit 1.0 verschieben, Slider mischt ihn ein");

    create_morph(app, 2, "smile");
    const Animation& second = *app.document.animations[1];
    EXPECT_EQ(second.name, "morph_smile2") << "a second morph of the name stays apart in the file";
    EXPECT_EQ(app.document.sliders[1].name, "smile2");
    // Keys of a weighted mesh hold offsets, one x, y pair per influence: 1 + 2 + 1 + 2 = 6
    // influences give 12 zeros. The 18 setup values cannot be copied here, because they also
    // contain the weights.
    EXPECT_EQ(second.timelines[0].get<DeformTimeline>()->vertices[0], std::vector<float>(12, 0.0f));
    EXPECT_EQ(validate_indices(app.document), "");
    const auto trip = test::json_round_trip(app.document);
    EXPECT_EQ(trip.first, trip.second);
}

}  // namespace
}  // namespace rw
