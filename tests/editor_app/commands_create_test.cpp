/*
 * Exercises the editor's create commands on a small rigged app and checks what a command leaves
 * behind: the new record in app.document, the selection, and the undo stack with its modified
 * flag. A test builds a fresh app with rig(), sets app.selection where the command reads it, calls
 * the command and then reads the document back. A refused command returns false and must leave the
 * undo stack empty. default_attachment, mesh_from_region and bone_names_at are also called
 * directly, without going through a command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor/app/commands/create.h"
#include "editor/app/mesh_from_region.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

using test::make_bone;
using test::make_slot;

// root > arm > hand, root > leg; slots "body" (with a setup attachment) and "empty" (without).
EditorApp rig() {
    // The out-of-range cases below rely on these counts: four bones, two slots, two skins and one
    // animation, so bone 4, slot 2 and animation 1 are the first indices past the end.
    SkeletonData d;
    d.name = "rig";
    d.bones = {make_bone("root", std::nullopt), make_bone("arm", 0), make_bone("hand", 1), make_bone("leg", 0)};
    d.slots = {make_slot("body", 0, "body"), make_slot("empty", 3)};
    d.skins = {Skin("default"), Skin("alt")};
    // The alt skin stays empty, so a test can tell which of the two skins received a new
    // attachment.
    d.skins[0].set_attachment(0, "body", test::make_region("body"));
    d.defaultSkin = 0;
    d.animations = {std::make_shared<const Animation>("walk", std::vector<Timeline>{}, 1.0f)};
    EditorApp app;
    app.document = std::move(d);
    // Has to follow the move above, because the runtime is built from app.document.
    app.rebuild_runtime();
    return app;
}

// The region is packed at width by height, but its original size is 4 wider and 2 higher. Packing
// 30 by 20 thus gives an original size of 34 by 22, and a test can see which of the two an
// attachment took.
Atlas atlas_with(const char* name, float width, float height) {
    Atlas atlas;
    atlas.pages.push_back(AtlasPage{"page.png"});
    atlas.pages[0].width = atlas.pages[0].height = 256;
    atlas.add_region(name, 0, 0, 0, width, height, 0, 0, width + 4, height + 2, 0);
    return atlas;
}

// The selection 3, 1, 2 is deliberately unsorted, so a command that sorted the bones would fail.
// Transform and path keep all three, while ik is expected to end up with 3 and 1.
TEST(CreateConstraint, TakesTheSelectedBonesInSelectionOrderAndSelectsTheNewOne) {
    struct Case {
        const char* what;
        ConstraintKind kind;
        std::vector<size_t> expected;
    };
    for (const Case& c : {Case{"ik", ConstraintKind::Ik, {3, 1}}, Case{"transform", ConstraintKind::Transform, {3, 1, 2}},
                          Case{"path", ConstraintKind::Path, {3, 1, 2}}}) {
        SCOPED_TRACE(c.what);
        EditorApp app = rig();
        app.selection.bones = {3, 1, 2};
        bool made = false;
        std::vector<size_t> bones;
        size_t target = 0;
        if (c.kind == ConstraintKind::Ik) {
            made = create_ik_constraint(app, "c", 2);
            bones = app.document.ik.at(0).bones;
            target = app.document.ik[0].target;
            EXPECT_EQ(app.document.ik[0].bendDirection, 1);
            EXPECT_EQ(app.document.ik[0].mix, 1);
        } else if (c.kind == ConstraintKind::Transform) {
            made = create_transform_constraint(app, "c", 2);
            const TransformConstraintData& t = app.document.transform.at(0);
            bones = t.bones;
            target = t.target;
            EXPECT_TRUE(t.mappings.empty());
            EXPECT_TRUE(t.sourceLocal);
            EXPECT_FALSE(t.local || t.relative);
            EXPECT_EQ(t.scaleX, 0);
            EXPECT_EQ(t.mixShearY, 1);
        } else {
            // A path constraint aims at a slot, not a bone, so it gets index 1 here and checks its
            // target in this branch.
            made = create_path_constraint(app, "c", 1);
            const PathConstraintData& p = app.document.path.at(0);
            bones = p.bones;
            target = p.target;
            EXPECT_EQ(p.positionMode, PositionMode::Percent);
            EXPECT_EQ(p.rotateMode, RotateMode::Tangent);
            EXPECT_EQ(p.spacingMode, SpacingMode::Length);
            EXPECT_EQ(target, 1u);
        }
        EXPECT_TRUE(made);
        EXPECT_EQ(bones, c.expected);
        if (c.kind != ConstraintKind::Path) {
            EXPECT_EQ(target, 2u);
        }
        // Index 0 is the place of the new constraint in the list of its own kind, which was empty
        // before.
        EXPECT_EQ(app.selection.constraint, (ConstraintRef{c.kind, 0}));
        EXPECT_EQ(app.undo_stack.size(), 1u);
        EXPECT_TRUE(app.modified && app.needs_rebuild);
        // Nothing is asserted afterwards; the call checks that the runtime can be built with the
        // new constraint in the document.
        app.rebuild_runtime();
    }
}

// Two ik, one transform and one path give 4; the three physics constraints would make it 7 if they
// counted. The ik created next takes order 4 and so raises the following order to 5, although the
// transform goes into another list.
TEST(CreateConstraint, OrderCountsIkTransformAndPathButNotPhysics) {
    EditorApp app = rig();
    app.document.ik.resize(2);
    app.document.transform.resize(1);
    app.document.path.resize(1);
    app.document.physics.resize(3);
    EXPECT_EQ(next_constraint_order(app.document), 4);
    app.selection.bones = {1};
    ASSERT_TRUE(create_ik_constraint(app, "x", 0));
    EXPECT_EQ(app.document.ik.back().order, 4);
    ASSERT_TRUE(create_transform_constraint(app, "x", 0));
    EXPECT_EQ(app.document.transform.back().order, 5);
}

TEST(CreateConstraint, RefusalsSayWhyAndChangeNothing) {
    // The target is a bone index for ik and transform but a slot index for path, which is why 4 is
    // past the end in one row and 2 in another.
    struct Case {
        const char* what;
        std::vector<size_t> bones;
        size_t target;
        bool clear_slots;
        const char* status;
    };
    const Case cases[] = {
        {"ik without bones", {}, 0, false, kNeedBones},
        {"ik with only stale bones", {9}, 0, false, kNeedBones},
        {"ik with a target past the end", {1}, 4, false, kBadTargetBone},
        {"transform without bones", {}, 0, false, kNeedBones},
        {"transform with a target past the end", {1}, 99, false, kBadTargetBone},
        {"path without bones", {}, 0, false, kNeedPathBonesAndSlot},
        {"path without slots", {1}, 0, true, kNeedPathBonesAndSlot},
        {"path with a slot past the end", {1}, 2, false, kNeedPathBonesAndSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorApp app = rig();
        // Attachments are keyed by slot index, so they have to go together with the slots they
        // refer to.
        if (c.clear_slots) {
            app.document.slots.clear();
            for (Skin& s : app.document.skins) s.attachments.clear();
        }
        app.selection.bones = c.bones;
        const std::string what = c.what;
        // Starts as true so that the check below passes only if the command itself returned false.
        bool made = true;
        // The start of the case's text picks the command: rfind with position 0 matches only at
        // the beginning. A new row must therefore begin with "ik" or "transform", or it runs as a
        // path case.
        if (what.rfind("ik", 0) == 0) made = create_ik_constraint(app, "c", c.target);
        else if (what.rfind("transform", 0) == 0) made = create_transform_constraint(app, "c", c.target);
        else made = create_path_constraint(app, "c", c.target);
        EXPECT_FALSE(made);
        EXPECT_EQ(app.status, c.status);
        EXPECT_TRUE(app.undo_stack.empty());
        EXPECT_FALSE(app.modified);
        EXPECT_TRUE(app.document.ik.empty() && app.document.transform.empty() && app.document.path.empty());
    }
}

TEST(CreateConstraint, StaleSelectedBonesAreLeftOut) {
    EditorApp app = rig();
    // Bone 7 does not exist in a rig of four bones. It is dropped without refusing the command,
    // and the other two keep their selection order.
    app.selection.bones = {7, 2, 1};
    ASSERT_TRUE(create_ik_constraint(app, "ik", 0));
    EXPECT_EQ(app.document.ik[0].bones, (std::vector<size_t>{2, 1}));
}

TEST(CreateNames, TakenNamesGetANumberInTheirOwnList) {
    EditorApp app = rig();
    app.selection.bones = {1};
    create_event(app, "event");
    create_event(app, "event");
    create_skin(app, "alt");
    ASSERT_TRUE(create_slider(app, "s", 0, 0, 1, 0, true));
    ASSERT_TRUE(create_slider(app, "s", 0, 0, 1, 0, true));
    ASSERT_TRUE(create_ik_constraint(app, "c", 0));
    ASSERT_TRUE(create_ik_constraint(app, "c", 0));
    // Another kind's list does not count.
    ASSERT_TRUE(create_transform_constraint(app, "c", 0));
    // The first taker keeps the plain name and the second gets 2 appended, not 1. The new skin
    // clashes with the rig's own "alt", so it lands at index 2 as "alt2".
    EXPECT_EQ(app.document.events[0].name, "event");
    EXPECT_EQ(app.document.events[1].name, "event2");
    EXPECT_EQ(app.document.skins[2].name, "alt2");
    EXPECT_EQ(app.document.sliders[1].name, "s2");
    EXPECT_EQ(app.document.ik[1].name, "c2");
    EXPECT_EQ(app.document.transform[0].name, "c");
    // One undo step for each successful call: two events, one skin, two sliders, two ik and one
    // transform.
    EXPECT_EQ(app.undo_stack.size(), 8u);
}

TEST(CreateSlider, DrivesTheChosenAnimationWithTheValuesAsGiven) {
    EditorApp app = rig();
    // The minimum 5 is above the maximum 1 on purpose: the command must store the values without
    // swapping or clamping them.
    ASSERT_TRUE(create_slider(app, "open", 0, 5, 1, 3, false));
    const SliderData& s = app.document.sliders.at(0);
    EXPECT_EQ(s.animation, "walk");
    EXPECT_EQ(s.min, 5);
    EXPECT_EQ(s.max, 1);
    EXPECT_EQ(s.default_, 3);
    EXPECT_FALSE(s.additive || s.loop);
    EXPECT_FALSE(s.bone);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.mix, 1);

    EditorApp none = rig();
    // Index 1 is just past the single animation, so the call is refused before a slider or an undo
    // step is added.
    EXPECT_FALSE(create_slider(none, "open", 1, 0, 1, 0, true));
    EXPECT_EQ(none.status, kBadAnimation);
    EXPECT_TRUE(none.undo_stack.empty() && none.document.sliders.empty());
}

TEST(CreateEventAndSkin, PlainRecordsNotSelected) {
    EditorApp app = rig();
    create_event(app, "hit");
    create_skin(app, "red");
    const EventData& e = app.document.events.at(0);
    EXPECT_EQ(e.name, "hit");
    EXPECT_EQ(e.volume, 1);
    EXPECT_EQ(e.balance, 0);
    EXPECT_FALSE(e.audio);
    EXPECT_EQ(app.document.skins.back().name, "red");
    EXPECT_TRUE(app.document.skins.back().attachments.empty());
    // Unlike a new constraint, a new event or skin leaves the selection as it was.
    EXPECT_FALSE(app.selection.skin || app.selection.event);
    EXPECT_EQ(app.undo_stack.size(), 2u);
}

TEST(DefaultAttachment, EachKindByIndex) {
    const std::optional<Atlas> none;
    struct Case {
        size_t kind;
        AttachmentKind expected;
        size_t world_length;
    };
    // Lengths count floats, two for each vertex: the mesh has 9 vertices, the box and the clipping
    // polygon 4, the path 6. Kind 7 shows that an index beyond the list falls back to a point.
    for (const Case& c : {Case{0, AttachmentKind::Region, 0}, Case{1, AttachmentKind::Mesh, 18},
                          Case{2, AttachmentKind::BoundingBox, 8}, Case{3, AttachmentKind::Clipping, 8},
                          Case{4, AttachmentKind::Path, 12}, Case{5, AttachmentKind::Point, 0},
                          Case{7, AttachmentKind::Point, 0}}) {
        SCOPED_TRACE(c.kind);
        const Attachment a = default_attachment(c.kind, "n", "img", none);
        EXPECT_EQ(a.kind(), c.expected);
        EXPECT_EQ(a.name(), "n");
        // Kinds without vertex data skip this check, so a length of 0 in their rows is only a
        // filler.
        if (const VertexData* v = a.vertex_data()) {
            EXPECT_EQ(v->worldVerticesLength, c.world_length);
        }
    }
    const Attachment box = default_attachment(2, "b", "", none);
    EXPECT_EQ(box.get<BoundingBoxAttachment>()->vertices, (std::vector<float>{-50, -50, 50, -50, 50, 50, -50, 50}));
    EXPECT_EQ(box.get<BoundingBoxAttachment>()->color, (Color{0.38f, 0.94f, 0, 1}));
    EXPECT_EQ(default_attachment(3, "c", "", none).get<ClippingAttachment>()->color, (Color{0.8f, 0, 0, 1}));
    const Attachment made = default_attachment(4, "p", "", none);
    const PathAttachment& path = *made.get<PathAttachment>();
    EXPECT_FALSE(path.closed);
    EXPECT_TRUE(path.constantSpeed);
    // One straight segment from -100 to 100.
    ASSERT_EQ(path.lengths.size(), 1u);
    EXPECT_NEAR(path.lengths[0], 200, 1e-3);
    EXPECT_EQ(default_attachment(5, "p", "", none).get<PointAttachment>()->color, (Color{0.94f, 0.94f, 0, 1}));
}

TEST(DefaultAttachment, RegionsTakeTheAtlasSizeOfTheirImageOrAHundredSquare) {
    const std::optional<Atlas> atlas = atlas_with("eye", 30, 20);
    struct Case {
        const char* image;
        bool with_atlas;
        float width, height;
        bool bound;
    };
    // Only the first row finds its image. The empty name and "Eye" miss, the latter because the
    // lookup respects case, and the last row has no atlas at all; those three fall back to 100 by
    // 100 and stay unbound.
    for (const Case& c : {Case{"eye", true, 34, 22, true}, Case{"", true, 100, 100, false},
                          Case{"Eye", true, 100, 100, false}, Case{"eye", false, 100, 100, false}}) {
        SCOPED_TRACE(c.image);
        const Attachment a = default_attachment(0, "r", c.image, c.with_atlas ? atlas : std::nullopt);
        const RegionAttachment& r = *a.get<RegionAttachment>();
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.region.has_value(), c.bound);
        EXPECT_EQ(r.path, c.image);
        // Offsets that are not all zero show that the corners were computed after the size was
        // chosen.
        EXPECT_NE(r.offsets, (std::array<float, 8>{}));
        const Attachment m = default_attachment(1, "m", c.image, c.with_atlas ? atlas : std::nullopt);
        EXPECT_EQ(m.get<MeshAttachment>()->width, c.width);
        EXPECT_EQ(m.get<MeshAttachment>()->region.has_value(), c.bound);
    }
}

TEST(GridMesh, LooksLikeTheRegion) {
    RegionAttachment r;
    r.name = "n";
    r.path = "p";
    r.x = 10;
    r.y = 20;
    r.width = 100;
    r.height = 50;
    const MeshAttachment m = mesh_from_region(r);
    // The region is centred on 10, 20 and measures 100 by 50, so it spans x from -40 to 60 and y
    // from -5 to 45. Eight points run clockwise round the edge from the top left, and the centre
    // comes last.
    const std::vector<float> expected = {-40, 45, 10, 45, 60, 45, 60, 20, 60, -5, 10, -5, -40, -5, -40, 20, 10, 20};
    ASSERT_EQ(m.vertices.size(), 18u);
    for (size_t i = 0; i < 18; ++i) EXPECT_NEAR(m.vertices[i], expected[i], 1e-4) << i;
    EXPECT_EQ(m.regionUVs, (std::vector<float>{0, 0, 0.5f, 0, 1, 0, 1, 0.5f, 1, 1, 0.5f, 1, 0, 1, 0, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(m.uvs, m.regionUVs);
    // Eight triangles of three indices each.
    EXPECT_EQ(m.triangles.size(), 24u);
    // The hull counts floats, not points: eight edge points times two. The centre is not part of
    // it.
    EXPECT_EQ(m.hull, 16u);
    EXPECT_EQ(m.deformKey, name_hash("n/p"));
    EXPECT_FALSE(m.bones);

    r.x = r.y = 0;
    r.rotation = 90;
    const MeshAttachment turned = mesh_from_region(r);
    // A quarter turn counter-clockwise takes x, y to -y, x, so the top left corner at -50, 25
    // moves to -25, -50.
    EXPECT_NEAR(turned.vertices[0], -25, 1e-3);
    EXPECT_NEAR(turned.vertices[1], -50, 1e-3);
}

TEST(CreateAttachment, GoesIntoTheShownSkinAndBecomesTheSetupAttachmentOfAnEmptySlot) {
    EditorApp app = rig();
    app.selection.slot = 1;
    ASSERT_TRUE(create_attachment(app, "pt", 7, ""));
    EXPECT_EQ(app.document.skins[0].get_attachment(1, "pt")->kind(), AttachmentKind::Point);
    EXPECT_EQ(app.document.slots[1].attachment, std::optional<std::string>("pt"));
    // Storing the attachment and giving it to the empty slot must form a single undo step.
    EXPECT_EQ(app.undo_stack.size(), 1u);

    // A slot that shows something keeps it; the runtime's skin wins over the default skin.
    app.skeleton.set_skin(1);
    app.selection.slot = 0;
    ASSERT_TRUE(create_attachment(app, "box", 2, ""));
    EXPECT_TRUE(app.document.skins[1].get_attachment(0, "box"));
    EXPECT_FALSE(app.document.skins[0].get_attachment(0, "box"));
    EXPECT_EQ(app.document.slots[0].attachment, std::optional<std::string>("body"));
}

TEST(CreateAttachment, RefusedWithoutASlotOrASkin) {
    EditorApp app = rig();
    EXPECT_FALSE(create_attachment(app, "a", 0, ""));
    app.selection.slot = 5;
    EXPECT_FALSE(create_attachment(app, "a", 0, ""));
    EXPECT_TRUE(app.undo_stack.empty());

    app.document.skins.clear();
    // The default skin index has to go with the list, as it would point past the end. The rebuild
    // then makes the runtime forget the skin it showed.
    app.document.defaultSkin.reset();
    app.rebuild_runtime();
    app.selection.slot = 1;
    EXPECT_FALSE(create_attachment(app, "a", 0, ""));
    EXPECT_EQ(app.status, kNeedSkin);
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.document.slots[1].attachment);
}

TEST(BoneNamesAt, InListOrder) {
    const EditorApp app = rig();
    EXPECT_EQ(bone_names_at(app.document.bones, {3, 0, 2}), (std::vector<std::string>{"leg", "root", "hand"}));
    EXPECT_TRUE(bone_names_at(app.document.bones, {}).empty());
}

}  // namespace
}  // namespace rw
