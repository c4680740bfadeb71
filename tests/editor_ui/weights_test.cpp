/*
 * Paints on the fixture's mesh with the weights tool and checks that a gesture leaves one undo
 * snapshot, or none when slot and bone are not selected. Weights are read back through
 * bone_vertex_weights, whose result is empty while the mesh has no weights.
 */
#include <gtest/gtest.h>

#include "editor/app/commands/weights.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {

using test::Canvas;

TEST(WeightPainting, ClickWithoutSelectionOnlyHints) {
    Canvas c(test::tool_rig(true));
    c.app.tool = Tool::Weights;
    c.click({20, 20});
    EXPECT_EQ(c.app.status, "Weights: Slot (Mesh) und Bone auswählen");
    EXPECT_TRUE(c.app.undo_stack.empty());
    // A drag is refused like the click and must not leave a drag state behind.
    c.drag({20, 20}, {{21, 20}});
    EXPECT_TRUE(c.app.undo_stack.empty());
    EXPECT_TRUE(c.state.drag.is<ViewportDrag::None>());
}

TEST(WeightPainting, OneSnapshotPerStrokeAndPerClick) {
    Canvas c(test::tool_rig(true));
    c.app.tool = Tool::Weights;
    c.app.selection.slot = 0;
    c.app.selection.bones = {1};
    c.app.brush.radius = 5;
    c.app.brush.strength = 0.5f;
    const auto before = *bone_vertex_weights(c.app, 0, 1);
    EXPECT_FLOAT_EQ(before[0], 0.5f);
    // Several moves on one spot may each add weight, yet they share the snapshot of the stroke.
    c.drag({20, 20}, {{20, 20}, {20, 20}});
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
    const auto after = *bone_vertex_weights(c.app, 0, 1);
    EXPECT_GT(after[0], before[0]);
    EXPECT_FLOAT_EQ(after[1], 0);  // outside the brush
    c.app.brush.op = WeightPaintOp::Set;
    c.app.brush.strength = 0.25f;
    c.click({20, 20});
    EXPECT_EQ(c.app.undo_stack.size(), 2u);
    c.app.undo();
    c.next_frame();
    // The first undo takes back the click alone, so the weight from the stroke returns.
    EXPECT_FLOAT_EQ((*bone_vertex_weights(c.app, 0, 1))[0], after[0]);
    c.app.undo();
    c.next_frame();
    EXPECT_FLOAT_EQ((*bone_vertex_weights(c.app, 0, 1))[0], 0.5f);
}

TEST(WeightPainting, AStrokeOnAMeshWithoutWeightsIsOneUndoToo) {
    Canvas c;  // the plain mesh: the first dab binds it
    c.app.tool = Tool::Weights;
    c.app.selection.slot = 0;
    c.app.selection.bones = {1};
    const SkeletonData before = c.app.document;
    c.drag({20, 20}, {{20, 20}, {22, 20}});
    EXPECT_EQ(c.app.undo_stack.size(), 1u);
    EXPECT_TRUE(bone_vertex_weights(c.app, 0, 1));
    c.app.undo();
    c.next_frame();
    // Undo removes the binding together with the paint.
    EXPECT_FALSE(bone_vertex_weights(c.app, 0, 1));
}

}  // namespace
}  // namespace rw
