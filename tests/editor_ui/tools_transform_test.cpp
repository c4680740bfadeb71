#include <gtest/gtest.h>

#include <cmath>

#include "editor/app/keys/key_frames.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {

using test::Canvas;

size_t key_total(const EditorApp& app) {
    size_t n = 0;
    if (auto a = app.current_animation())
        for (const Timeline& t : a->timelines) n += key_count(t);
    return n;
}

void add_empty_animation(EditorApp& app) {
    app.document.animations.push_back(std::make_shared<const Animation>());
    app.selected_animation = app.document.animations.size() - 1;
    app.rebuild_runtime();
}

TEST(TransformTools, SetupMoveTakesOneSnapshotPerDrag) {
    Canvas c;
    c.app.tool = Tool::Move;
    c.drag({50, 0}, {{55, 3}, {60, 10}, {70, 5}});
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({0}));  // picked at the press
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].x, 20);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].y, 5);
    EXPECT_TRUE(c.app.modified);
    EXPECT_TRUE(c.state.drag.is<ViewportDrag::None>());
    c.app.undo();
    EXPECT_FLOAT_EQ(c.app.document.bones[0].x, 0);

    // A child moves in its parent's frame: world +x is the child's -y... of root, which is
    // unrotated, so world and parent frame agree here; Shift keeps the smaller axis.
    c.app.selection.bones = {1};
    c.drag({100, 30}, {{104, 20}}, true);
    EXPECT_FLOAT_EQ(c.app.document.bones[1].x, 100);
    EXPECT_FLOAT_EQ(c.app.document.bones[1].y, -10);
    c.drag({100, 30}, {{110, 30}}, true);
    EXPECT_FLOAT_EQ(c.app.document.bones[1].x, 110);
    EXPECT_FLOAT_EQ(c.app.document.bones[1].y, -10);
}

TEST(TransformTools, DragOnEmptyCanvasMovesTheSelectionOrNothing) {
    Canvas c;
    c.app.tool = Tool::Move;
    c.drag({150, -150}, {{160, -150}});
    EXPECT_TRUE(c.app.selection.bones.empty());
    EXPECT_TRUE(c.app.undo_stack.empty());
    EXPECT_FALSE(c.app.modified);
    c.app.selection.bones = {0, 2};
    c.drag({150, -150}, {{160, -140}});
    EXPECT_FLOAT_EQ(c.app.document.bones[0].x, 10);
    EXPECT_FLOAT_EQ(c.app.document.bones[2].x, 310);
    EXPECT_FLOAT_EQ(c.app.document.bones[2].y, 10);
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
}

TEST(TransformTools, RotateSnapsTheChangeAndFollowsMirroredParents) {
    Canvas c;
    c.app.tool = Tool::Rotate;
    c.app.selection.bones = {0};
    c.drag({10, 0}, {{0, 10}});
    EXPECT_NEAR(c.app.document.bones[0].rotation, 90, 1e-3);
    c.app.document.bones[0].rotation = 0;
    c.app.rebuild_runtime();
    c.next_frame();
    // 100 degrees with Shift: 105.
    const float r = 100 * 0.017453292519943295f;
    c.drag({10, 0}, {{10 * std::cos(r), 10 * std::sin(r)}}, true);
    EXPECT_NEAR(c.app.document.bones[0].rotation, 105, 1e-3);

    // With the parent mirrored (scaleX -1) the child turns the same screen way as the pointer.
    SkeletonData doc = test::tool_rig();
    doc.bones[0].scaleX = -1;
    Canvas m(doc);
    m.app.tool = Tool::Rotate;
    m.app.selection.bones = {1};
    const Bone& child = m.bone(1);
    const Vec2 o{child.worldX, child.worldY};
    m.drag({o.x, o.y + 10}, {{o.x - 10, o.y}});  // a quarter turn counter-clockwise on screen
    EXPECT_NEAR(m.app.document.bones[1].rotation, 90 - 90, 1e-3);
    // The world direction of the child followed the pointer.
    EXPECT_NEAR(m.bone(1).a, -1, 1e-4);
    EXPECT_NEAR(m.bone(1).c, 0, 1e-4);
}

TEST(TransformTools, ScaleByDistanceFromTheOrigin) {
    Canvas c;
    c.app.tool = Tool::Scale;
    c.app.selection.bones = {0};
    c.drag({10, 0}, {{0, 20}});
    EXPECT_FLOAT_EQ(c.app.document.bones[0].scaleX, 2);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].scaleY, 2);
    c.app.undo();
    c.app.rebuild_runtime();
    c.next_frame();
    c.drag({10, 0}, {{20, 0}}, true);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].scaleX, 2);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].scaleY, 1);
    // A drag from the origin itself counts its start as 0.001 away.
    c.app.undo();
    c.app.rebuild_runtime();
    c.next_frame();
    c.drag({0, 0}, {{0.002f, 0}});
    EXPECT_NEAR(c.app.document.bones[0].scaleX, 2, 1e-3);
}

TEST(TransformTools, AnimateRotateWithAutoKeyIsOneUndo) {
    Canvas c;
    add_empty_animation(c.app);
    c.app.animate_mode = true;
    c.app.auto_key = true;
    c.app.tool = Tool::Rotate;
    c.app.selection.bones = {0};
    const SkeletonData before = c.app.document;
    c.drag({10, 0}, {{9, 4}, {5, 8}, {0, 10}});
    EXPECT_EQ(key_total(c.app), 1u);
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
    EXPECT_NEAR(c.bone(0).rotation, 90, 1e-3);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].rotation, 0);  // the setup bone stays
    // A second drag keys again; one undo takes back exactly that one.
    c.drag({0, 10}, {{-10, 0}});
    EXPECT_EQ(c.app.undo_stack.size(), 2u);
    c.app.undo();
    c.next_frame();
    EXPECT_EQ(key_total(c.app), 1u);
    EXPECT_NEAR(c.bone(0).rotation, 90, 1e-3);
    c.app.undo();
    c.next_frame();
    EXPECT_EQ(key_total(c.app), 0u);

    // Without Auto-Key the drag writes a pose override and no snapshot.
    c.app.auto_key = false;
    c.drag({10, 0}, {{0, 10}});
    EXPECT_EQ(c.app.undo_stack.size(), 0u);
    ASSERT_EQ(c.app.pose_overrides.size(), 1u);
    EXPECT_NEAR(c.app.pose_overrides[0].rotation, 90, 1e-3);
}

TEST(TransformTools, PanOverrideFreezesTheDragAndReleaseEndsIt) {
    Canvas c;
    c.app.tool = Tool::Move;
    c.app.selection.bones = {0};
    CanvasPointer p;
    p.press = Vec2{50, 0};
    p.interaction = Vec2{60, 0};
    p.primary_down = p.drag_started = p.dragged = true;
    c.send(p);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].x, 10);
    p.drag_started = false;
    p.pan_override = true;
    p.interaction = Vec2{90, 0};
    c.send(p);
    EXPECT_FLOAT_EQ(c.app.document.bones[0].x, 10);
    CanvasPointer up;
    up.drag_stopped = true;
    c.send(up);
    EXPECT_TRUE(c.state.drag.is<ViewportDrag::None>());
}

TEST(CanvasClicks, SelectBonesSlotsAndNothing) {
    Canvas c;
    c.app.tool = Tool::Select;
    c.click({50, 2});
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({0}));
    EXPECT_EQ(c.app.selection.slot, 0u);  // the first slot on the bone
    c.click({100, 40}, true);
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({0, 1}));
    c.click({100, 40}, false, true);
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({0}));
    // Empty canvas: bones and vertex go, the slot stays; with Shift nothing changes.
    c.app.selection.vertex = 1;
    c.click({200, -200}, true);
    EXPECT_EQ(c.app.selection.bones.size(), 1u);
    c.click({200, -200});
    EXPECT_TRUE(c.app.selection.bones.empty());
    EXPECT_FALSE(c.app.selection.vertex);
    EXPECT_EQ(c.app.selection.slot, 0u);
    // The mesh away from any bone: slot, its bone and its attachment's name.
    c.app.selection.slot.reset();
    c.click({40, 45});
    EXPECT_EQ(c.app.selection.slot, 0u);
    EXPECT_EQ(c.app.selection.attachment, std::optional<std::string>("tri"));
    EXPECT_EQ(c.app.selection.bones, std::vector<size_t>({0}));
    EXPECT_TRUE(c.app.undo_stack.empty());
    // Hidden slots cannot be picked.
    c.app.selection = {};
    c.app.hidden_slots = {0};
    c.click({40, 45});
    EXPECT_FALSE(c.app.selection.slot);
}

TEST(CanvasClicks, HoverFollowsThePointerAndStaleSelectionsDoNotCrash) {
    Canvas c;
    CanvasPointer p;
    p.hover = Vec2{50, 1};
    c.send(p);
    EXPECT_EQ(c.state.hovered_bone, 0u);
    c.send(CanvasPointer{});
    EXPECT_FALSE(c.state.hovered_bone);
    // Indices left behind by an undo or a delete are passed over by every tool.
    c.app.selection.bones = {7};
    c.app.selection.slot = 5;
    for (Tool t : kTools) {
        c.app.tool = t;
        c.drag({150, -150}, {{160, -150}});
        c.click({150, -150});
    }
    EXPECT_EQ(c.app.document.bones.size(), 4u);  // the Bone+ drag made one root-level child
}

}  // namespace
}  // namespace rw
