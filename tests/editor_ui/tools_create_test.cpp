/*
 * Exercises the bone creation and vertex tools on a small rig, without a window: pointer frames
 * with world points go straight into the canvas functions. A drag passes through hover and
 * interaction, then the skeleton is posed again, so the checks can compare the stored document
 * with the posed result. Expected values follow from the rig's geometry, with root along +x from
 * the origin and child pointing up from its tip. The undo depth shows whether a whole drag became
 * one step.
 */
#include <gtest/gtest.h>

#include "editor/app/keys/key_frames.h"
#include "editor/ui/viewport/picking.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {

using test::Canvas;

// Dereferences both lookups unchecked, so it suits only tests that leave a mesh under "tri" in the
// first skin.
const MeshAttachment& document_mesh(const EditorApp& app) {
    return *app.document.skins[0].get_attachment(0, "tri")->get<MeshAttachment>();
}

TEST(BoneCreation, FromATipMakesAChildPointingAtTheRelease) {
    Canvas c;
    c.app.tool = Tool::CreateBone;
    // (100, 0) is root's tip, so root becomes the parent and the press point is (100, 0) in its
    // frame. The release at (130, 0) gives length 30 and rotation 0.
    c.drag({100, 0}, {{110, 0}, {130, 0}});
    ASSERT_EQ(c.app.document.bones.size(), 4u);
    const BoneData& b = c.app.document.bones[3];
    EXPECT_EQ(b.parent, 0u);
    EXPECT_EQ(b.name, "bone");
    EXPECT_FLOAT_EQ(b.x, 100);
    EXPECT_FLOAT_EQ(b.y, 0);
    EXPECT_NEAR(b.rotation, 0, 1e-4);
    EXPECT_FLOAT_EQ(b.length, 30);
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({3}));
    EXPECT_EQ(c.app.undo_stack.size(), 1u);  // the bone's own, for the whole drag
    // Less than one unit: a bone without length.
    c.drag({100, 50}, {{100.5f, 50.5f}});
    EXPECT_EQ(c.app.document.bones[4].parent, 1u);
    EXPECT_EQ(c.app.document.bones[4].length, 0);
    EXPECT_EQ(c.app.document.bones[4].name, "bone2");
}

TEST(BoneCreation, ParentFromTheSelectionOrTheFirstRoot) {
    Canvas c;
    c.app.tool = Tool::CreateBone;
    c.app.selection.bones = {2};
    // No bone ends near (400, 0), so the selected bone decides. Loose sits at (300, 0), which
    // leaves a local x of 100, and the upward drag gives 90 degrees.
    c.drag({400, 0}, {{400, 20}});
    EXPECT_EQ(c.app.document.bones[3].parent, 2u);
    EXPECT_FLOAT_EQ(c.app.document.bones[3].x, 100);  // in the loose bone's frame
    EXPECT_NEAR(c.app.document.bones[3].rotation, 90, 1e-4);
    // A tip under the press wins over the selection.
    c.app.selection.bones = {2};
    c.drag({100, 50}, {{100, 70}});
    EXPECT_EQ(c.app.document.bones[4].parent, 1u);
    // Nothing selected: the first root.
    c.app.selection.bones.clear();
    // The selection had to be cleared first, because each created bone becomes the selected one
    // and would otherwise be the parent here.
    c.drag({-50, -50}, {{-60, -50}});
    EXPECT_EQ(c.app.document.bones[5].parent, 0u);

    // An empty document gets a root bone at the press point.
    SkeletonData empty = test::tool_rig();
    empty.bones.clear();
    // The slot refers to bone 0, so it has to go together with the bones.
    empty.slots.clear();
    Canvas e(empty);
    e.app.tool = Tool::CreateBone;
    e.drag({7, 8}, {{17, 8}});
    ASSERT_EQ(e.app.document.bones.size(), 1u);
    EXPECT_FALSE(e.app.document.bones[0].parent);
    EXPECT_FLOAT_EQ(e.app.document.bones[0].x, 7);
    EXPECT_FLOAT_EQ(e.app.document.bones[0].length, 10);
}

TEST(BoneCreation, WithASlotSelectedTheBoneTakesTheSlot) {
    Canvas c;
    c.app.tool = Tool::CreateBone;
    c.app.selection.slot = 0;
    // World positions before the slot changes bones. The mesh must stay in place although its
    // frame changes: world (20, 20) is (-10, 10) relative to a bone at (30, 30) pointing up.
    const std::vector<float> before = *slot_world_vertices(c.app.skeleton, 0);
    c.drag({30, 30}, {{30, 60}});
    ASSERT_EQ(c.app.document.bones.size(), 4u);
    EXPECT_EQ(c.app.document.bones[3].name, "body");
    EXPECT_EQ(c.app.document.slots[0].bone, 3u);
    EXPECT_FALSE(c.app.selection.slot);
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({3}));
    EXPECT_EQ(c.app.undo_stack.size(), 2u);  // the new bone, then the reattachment
    const std::vector<float> after = *slot_world_vertices(c.app.skeleton, 0);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-3);
    // A bone of that name exists already: the generated name stays.
    c.app.selection.slot = 0;
    c.drag({30, 30}, {{60, 30}});
    EXPECT_EQ(c.app.document.bones[4].name, "bone");
}

TEST(VertexEditing, SetupModeMovesPlainAndWeightedVertices) {
    Canvas c;
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = 0;
    // The press is one unit off vertex 0 at (20, 20). The vertex moves by the pointer's travel of
    // (5, 10) to (25, 30) and does not jump to the pointer at (26, 31).
    c.drag({21, 21}, {{23, 25}, {26, 31}});
    EXPECT_EQ(c.app.selection.vertex, 0u);
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
    const auto& v = document_mesh(c.app).vertices;
    EXPECT_FLOAT_EQ(v[0], 25);
    EXPECT_FLOAT_EQ(v[1], 30);
    EXPECT_FLOAT_EQ(v[2], 60);
    // Missing every vertex changes nothing.
    c.drag({200, 200}, {{210, 200}});
    EXPECT_EQ(c.app.undo_stack.size(), 1u);

    // Weighted vertices are stored as x, y, weight for each influence, so vertex 0 takes indices 0
    // to 5: root's triple, then child's.
    Canvas w(test::tool_rig(true));
    w.app.tool = Tool::Vertices;
    w.app.selection.slot = 0;
    w.drag({20, 20}, {{25, 30}});
    const auto& wv = document_mesh(w.app).vertices;
    EXPECT_FLOAT_EQ(wv[0], 25);  // root's frame: the world delta
    EXPECT_FLOAT_EQ(wv[1], 30);
    EXPECT_NEAR(wv[3], 30, 1e-4);  // child's frame: world (5, 10) is (10, -5)
    EXPECT_NEAR(wv[4], 75, 1e-4);
    EXPECT_FLOAT_EQ(wv[2], 0.5f);  // weights stay
    // Both halves have to move by the same world delta; changing only root's share would carry the
    // vertex just half the way.
    const std::vector<float> world = *slot_world_vertices(w.app.skeleton, 0);
    EXPECT_NEAR(world[0], 25, 1e-3);
    EXPECT_NEAR(world[1], 30, 1e-3);
}

TEST(VertexEditing, UnderAnotherSkinTheEditGoesToThatSkinUnderTheShownKey) {
    // The slot shows the default skin's mesh by the key "shape" (the mesh's own name is "tri") while
    // skin "b", which has no entry of its own, is active.
    SkeletonData doc = test::tool_rig();
    const Attachment mesh = *doc.skins[0].get_attachment(0, "tri");
    doc.skins[0].remove_attachment(0, "tri");
    doc.skins[0].set_attachment(0, "shape", mesh);
    doc.slots[0].attachment = "shape";
    Skin b;
    b.name = "b";
    doc.skins.push_back(b);
    Canvas c(doc);
    c.app.skeleton.set_skin(1);
    // Poses the slot again under the new skin, which has no entry for "shape", so the mesh shown
    // is still the default skin's.
    c.app.skeleton.set_to_setup_pose();
    c.next_frame();
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = 0;
    c.drag({20, 20}, {{25, 30}});
    EXPECT_EQ(c.app.document.skins[0].get_attachment(0, "shape")->get<MeshAttachment>()->vertices[0], 20)
        << "the default skin keeps its entry";
    const auto edited = c.app.document.skins[1].get_attachment(0, "shape");
    ASSERT_TRUE(edited) << "the copy goes under the key the slot shows it by";
    EXPECT_FLOAT_EQ(edited->get<MeshAttachment>()->vertices[0], 25);
    EXPECT_FALSE(c.app.document.skins[1].get_attachment(0, "tri"));
    // The copy's deform keys are its own, as the file reader keys them; the original keeps its key.
    EXPECT_EQ(edited->get<MeshAttachment>()->deformKey, name_hash("b/0/tri"));
    // The copy's key is made of skin name, slot index and the mesh's own name "tri", not the entry
    // key "shape". The original is compared with `mesh`, taken before the edit.
    EXPECT_EQ(c.app.document.skins[0].get_attachment(0, "shape")->get<MeshAttachment>()->deformKey, mesh.get<MeshAttachment>()->deformKey);
}

TEST(VertexEditing, AnimateModeKeysTheDeformOnlyWithAutoKey) {
    Canvas c;
    c.app.document.animations.push_back(std::make_shared<const Animation>());
    c.app.selected_animation = 0;
    c.app.rebuild_runtime();
    c.app.animate_mode = true;
    c.app.auto_key = false;
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = 0;
    const auto skins = c.app.document.skins;
    CanvasPointer p;
    p.press = Vec2{20, 20};
    p.interaction = Vec2{30, 20};
    p.primary_down = p.drag_started = p.dragged = true;
    // Called directly instead of through send(), which would also tick the app; this way the
    // deform is seen exactly as the interaction left it. For an unweighted mesh it holds full
    // positions, so only the first x differs, 20 + 10 = 30.
    canvas_interaction(c.app, c.state, p, 1);
    EXPECT_EQ(c.app.skeleton.slots[0].deform, std::vector<float>({30, 20, 60, 20, 40, 60}));
    CanvasPointer up;
    up.drag_stopped = true;
    c.send(up);
    EXPECT_TRUE(c.app.document.animations[0]->timelines.empty());
    EXPECT_EQ(document_mesh(c.app).vertices[0], 20);
    // Ticking poses the skeleton anew from an animation without timelines, so the deform survives
    // only as a pose override and vanishes once the overrides are cleared.
    c.app.tick(0.1f);
    EXPECT_EQ(c.app.skeleton.slots[0].deform, std::vector<float>({30, 20, 60, 20, 40, 60})) << "held over the posing";
    c.app.clear_pose_overrides();
    c.app.tick(0.1f);
    EXPECT_TRUE(c.app.skeleton.slots[0].deform.empty());

    c.app.auto_key = true;
    const size_t depth = c.app.undo_stack.size();
    // Vertex 0 is back at (20, 20) after the overrides were cleared, so the same press point hits
    // it again. This time the release leaves one key and one undo step.
    c.drag({20, 20}, {{30, 20}});
    ASSERT_EQ(c.app.document.animations[0]->timelines.size(), 1u);
    EXPECT_EQ(key_count(c.app.document.animations[0]->timelines[0]), 1u);
    EXPECT_EQ(c.app.undo_stack.size(), depth + 1);
    EXPECT_EQ(c.app.skeleton.slots[0].deform, std::vector<float>({30, 20, 60, 20, 40, 60}));
}

TEST(VertexEditing, PathLengthsFollowTheEdit) {
    SkeletonData doc = test::tool_rig();
    PathAttachment path;
    path.name = "tri";
    // Six points in a row: the curve runs from the second, (0, 0), to the fifth, (30, 0), with the
    // two between as its handles, hence the length of 30.
    path.vertices = {-5, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0};
    path.worldVerticesLength = 12;
    path.lengths = {30};
    doc.skins[0].set_attachment(0, "tri", Attachment{path});
    Canvas c(doc);
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = 0;
    c.drag({30, 0}, {{30, 40}});  // the second point, index 4
    const auto* edited = c.app.document.skins[0].get_attachment(0, "tri")->get<PathAttachment>();
    ASSERT_TRUE(edited);
    EXPECT_FLOAT_EQ(edited->vertices[9], 40);
    ASSERT_EQ(edited->lengths.size(), 1u);
    // The end points are now (0, 0) and (30, 40), 50 apart, and no curve between them can be
    // shorter. The limit of 49 leaves room for an approximated length, while a stale 30 fails.
    EXPECT_GT(edited->lengths[0], 49);
}

}  // namespace
}  // namespace rw
