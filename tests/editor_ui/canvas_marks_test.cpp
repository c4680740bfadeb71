// What the canvas marks on a mesh: the Vertices tool's markers and the weights display, read from the
// canvas's draw list.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/app/commands/weights.h"
#include "editor/ui/viewport/viewport.h"
#include "tests/editor_ui/tools_fixture.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

struct Circle {
    ImVec2 centre;
    float radius;
    ImU32 colour;
};

// Filled circles of the given colours on the canvas: runs of at least six vertices of one colour
// (anti-aliasing off, so the vertices lie on the circle).
std::vector<Circle> circles(const UiHarness& ui, std::initializer_list<ImU32> colours) {
    std::vector<Circle> out;
    const ImDrawList* list = ui.window("##canvas")->DrawList;
    const ImDrawVert* v = list->VtxBuffer.Data;
    const int n = list->VtxBuffer.Size;
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && v[j].col == v[i].col) ++j;
        if (j - i >= 6 && std::find(colours.begin(), colours.end(), v[i].col) != colours.end()) {
            ImVec2 c(0, 0);
            for (int k = i; k < j; ++k) c = ImVec2(c.x + v[k].pos.x / float(j - i), c.y + v[k].pos.y / float(j - i));
            float r = 0;
            for (int k = i; k < j; ++k) r += std::hypot(v[k].pos.x - c.x, v[k].pos.y - c.y) / float(j - i);
            out.push_back({c, r, v[i].col});
        }
        i = j;
    }
    return out;
}

class CanvasMarks : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::GetStyle().AntiAliasedFill = false;
        ui.app->document = test::tool_rig(true);
        ui.app->rebuild_runtime();
        ui.app->zoom = 2;
        ui.app->view_pan = {40, 40};
        ui.app->selection.slot = 0;
        ui.frame();
    }
    UiHarness ui;
};

TEST_F(CanvasMarks, VerticesToolMarksEveryVertexAndTheSelectedOne) {
    EXPECT_TRUE(circles(ui, {kMarkerFill, kSelectedMarkerFill}).empty());  // not the Vertices tool
    ui.app->tool = Tool::Vertices;
    ui.app->selection.vertex = 1;
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        ui.app->view.mirror = mirror;
        ui.frame();
        const auto marks = circles(ui, {kMarkerFill, kSelectedMarkerFill});
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[0].colour, IM_COL32(90, 230, 140, 255));
        EXPECT_EQ(marks[1].colour, IM_COL32(255, 255, 0, 255));
        EXPECT_EQ(marks[2].colour, IM_COL32(90, 230, 140, 255));
        EXPECT_NEAR(marks[0].radius, 3.5f, 0.05f);
        EXPECT_NEAR(marks[1].radius, 5.0f, 0.05f);
        // The mesh's world vertices (20, 20), (60, 20) and (40, 60), at zoom 2.
        const float sx = mirror ? -2.0f : 2.0f;
        EXPECT_NEAR(marks[1].centre.x - marks[0].centre.x, 40 * sx, 0.05f);
        EXPECT_NEAR(marks[1].centre.y - marks[0].centre.y, 0, 0.05f);
        EXPECT_NEAR(marks[2].centre.x - marks[0].centre.x, 20 * sx, 0.05f);
        EXPECT_NEAR(marks[2].centre.y - marks[0].centre.y, -80, 0.05f);
    }
    // Animate mode draws them too; a slot without a vertex attachment draws none.
    ui.app->animate_mode = true;
    ui.frame();
    EXPECT_EQ(circles(ui, {kMarkerFill, kSelectedMarkerFill}).size(), 3u);
    ui.app->selection.slot = 7;
    ui.frame();
    EXPECT_TRUE(circles(ui, {kMarkerFill, kSelectedMarkerFill}).empty());
}

TEST_F(CanvasMarks, WeightsShowTheFirstSelectedBoneAndFollowADabInTheSameFrame) {
    EXPECT_EQ(weight_colour(0), IM_COL32(0, 40, 255, 255));
    EXPECT_EQ(weight_colour(0.5f), IM_COL32(127, 130, 127, 255));
    EXPECT_EQ(weight_colour(1), IM_COL32(255, 40, 0, 255));
    const ImU32 half = weight_colour(0.5f), none = weight_colour(0), full = weight_colour(1);

    ui.app->selection.bones = {1, 0};
    ui.frame();
    EXPECT_TRUE(circles(ui, {half, none, full}).empty());  // neither the tool nor the view option
    ui.app->view.show_weights = true;
    ui.frame();
    auto marks = circles(ui, {half, none, full});
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].colour, half);  // vertex 0 is half on the child bone, the others not at all
    EXPECT_EQ(marks[1].colour, none);
    EXPECT_EQ(marks[2].colour, none);
    EXPECT_NEAR(marks[0].radius, 4, 0.05f);

    // The Weights tool shows them without the view option; a dab shows in the frame that made it.
    ui.app->view.show_weights = false;
    ui.app->tool = Tool::Weights;
    ui.app->brush.radius = 5;
    ui.app->brush.op = WeightPaintOp::Set;
    ui.app->brush.strength = 1;
    ui.click(marks[0].centre);
    const auto weights = bone_vertex_weights(*ui.app, 0, 1);
    ASSERT_TRUE(weights);
    ASSERT_NE((*weights)[0], 0.5f);
    marks = circles(ui, {weight_colour((*weights)[0]), none});
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].colour, weight_colour((*weights)[0]));

    // No selected bone, or a mesh without weights: nothing.
    ui.app->selection.bones.clear();
    ui.frame();
    EXPECT_TRUE(circles(ui, {weight_colour((*weights)[0]), none, half}).empty());
}

}  // namespace
}  // namespace rw
