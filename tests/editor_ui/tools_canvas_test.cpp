/*
 * Runs the canvas panel with simulated mouse input and checks what hovering, clicking and dragging
 * do to selection, bones and undo history. World points are turned into screen points with the
 * panel's own pan, zoom and mirror settings, so the tests can speak in rig coordinates.
 */
#include <gtest/gtest.h>

#include "editor/ui/viewport/view.h"
#include "tests/editor_ui/tools_fixture.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

// The real canvas panel, driven through ImGui's pointer state.
struct CanvasUi : test::UiHarness {
    CanvasUi() {
        app->document = test::tool_rig();
        app->rebuild_runtime();
        app->zoom = 2;
        app->view_pan = {0, 0};
        frame();
        frame();
    }
    ImVec2 at(Vec2 world) const {
        const ImGuiWindow* w = window("##canvas");
        const ImRect r = w->ContentRegionRect;
        const ViewTransform view{r.Min.x, r.Min.y, r.Max.x, r.Max.y, app->view_pan[0], app->view_pan[1], app->zoom,
                                 app->view.mirror};
        const Vec2 s = world_to_screen(view, world);
        return ImVec2(s.x, s.y);
    }
    // Each pointer change gets its own frame so that ImGui sees hover, press, movement and release
    // as separate steps. The press happens at `from` before any movement, which fixes the press
    // point.
    void drag(Vec2 from, std::initializer_list<Vec2> through) {
        move_to(at(from));
        frame();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        for (Vec2 p : through) {
            move_to(at(p));
            frame();
        }
        ImGui::GetIO().MouseDown[0] = false;
        frame();
        frame();
    }
};

TEST(CanvasPanel, ClickSelectsAndHoverHighlights) {
    CanvasUi ui;
    ui.move_to(ui.at({50, 2}));
    ui.frame();
    EXPECT_EQ(ui.state.hovered_bone, 0u);
    ui.click(ui.at({50, 2}));
    EXPECT_EQ(ui.app->selection.bones, std::vector<size_t>({0}));
    ui.click(ui.at({100, -60}));
    EXPECT_TRUE(ui.app->selection.bones.empty());
    EXPECT_TRUE(ui.app->undo_stack.empty());
}

TEST(CanvasPanel, RotateDragFromThePressPointWithOneSnapshot) {
    CanvasUi ui;
    ui.app->tool = Tool::Rotate;
    ui.app->selection.bones = {0};
    // A quarter turn about root's origin. Measuring from the first moved point (29, 8), already
    // about 15 degrees round, would give only about 75 degrees.
    ui.drag({30, 0}, {{29, 8}, {21, 21}, {0, 30}});
    EXPECT_NEAR(ui.app->document.bones[0].rotation, 90, 0.5);
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
    EXPECT_TRUE(ui.state.drag.is<ViewportDrag::None>());
    // A press and release without moving is a click, not a drag.
    ui.click(ui.at({100, -60}));
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
    EXPECT_TRUE(ui.app->selection.bones.empty());
}

}  // namespace
}  // namespace rw
