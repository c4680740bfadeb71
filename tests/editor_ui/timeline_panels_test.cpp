#include <gtest/gtest.h>

#include <limits>

#include "editor/app/keys/key_insert.h"
#include "editor/ui/timeline/timeline.h"
#include "editor/ui/timeline/timeline_math.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

// Bones "root" and "arm"; "walk" rotates the arm with keys at 0, 0.5 and 1 (values 0, 10, 20), the
// segment from 0.5 to 1 a Bézier; "run" is empty.
void load_walk(UiHarness& ui) {
    SkeletonData doc = default_document();
    BoneData arm;
    arm.name = "arm";
    arm.parent = 0;
    doc.bones.push_back(arm);
    doc.fps = 30;
    BoneTimeline t(TimelineKind::Rotate, 1);
    for (float k : {0.0f, 0.5f, 1.0f}) {
        const float v = k * 20;
        t.curves.set_frame(k, std::span<const float>(&v, 1));
    }
    t.curves.curves[1] = Curve::bezier(0.6f, 11, 0.9f, 19);
    Animation walk("walk", {Timeline{t}}, 1.0f);
    doc.animations.push_back(std::make_shared<const Animation>(std::move(walk)));
    doc.animations.push_back(std::make_shared<const Animation>(Animation("run", {}, 0)));
    EditorApp& app = *ui.app;
    app.document = std::move(doc);
    app.selected_animation = 0;
    app.animate_mode = true;
    app.needs_rebuild = true;
}

const CurveTimeline& walk_curves(const UiHarness& ui) {
    return *ui.app->document.animations[0]->timelines[0].curves();
}

// Press at `from`, move in steps to `to`, release: a drag as the pointer makes it.
void drag(UiHarness& ui, ImVec2 from, ImVec2 to, int button = 0) {
    ui.move_to(from);
    ui.frame();
    ImGui::GetIO().MouseDown[button] = true;
    ui.frame();
    for (int i = 1; i <= 4; ++i) {
        ui.move_to(ImVec2(from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4));
        ui.frame();
    }
    ImGui::GetIO().MouseDown[button] = false;
    ui.frame();
}

struct DopeGeometry {
    float left, top, TL, R;
    ImVec2 key(float t, size_t row) const { return ImVec2(TL + 8 + t * 200, R + 18 * float(row) + 9); }
};
DopeGeometry dope(const UiHarness& ui) {
    const PanelRegion& r = ui.state.dopesheet.region;
    return {r.left, r.top, r.left + 230, r.top + 22};
}

TEST(Dopesheet, DraggingAKeyMovesItByWholeFramesWithOneUndo) {
    UiHarness ui;
    load_walk(ui);
    ui.frame();
    EXPECT_EQ(ui.state.dopesheet.pixels_per_second, 200);
    const DopeGeometry g = dope(ui);
    ASSERT_GT(g.R, 0);
    // Rows: "Alle Keys", the "arm" header, then its Rotate row.
    drag(ui, g.key(0.5f, 2), ImVec2(g.key(0.5f, 2).x + 41, g.key(0.5f, 2).y));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
    EXPECT_NEAR(walk_curves(ui).times[1], 0.7f, 1e-6f);  // 41 points: 0.205 s, snapped to 0.2
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
    EXPECT_TRUE(ui.app->modified);
    ui.app->undo();
    EXPECT_FLOAT_EQ(walk_curves(ui).times[1], 0.5f);

    // Far past the next key: the key takes its sorted place, its value and the selection go along.
    ui.frame();
    drag(ui, g.key(0.5f, 2), ImVec2(g.key(0.5f, 2).x + 400, g.key(0.5f, 2).y));
    ASSERT_EQ(walk_curves(ui).times.size(), 3u);
    EXPECT_FLOAT_EQ(walk_curves(ui).times[1], 1.0f);
    EXPECT_NEAR(walk_curves(ui).times[2], 2.5f, 1e-6f);
    EXPECT_FLOAT_EQ(walk_curves(ui).values[2], 10);
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 2}}));
    EXPECT_NEAR(ui.app->document.animations[0]->duration, 2.5f, 1e-6f);
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
}

TEST(Dopesheet, ADraggedKeyPassesItsNeighbourAsOneUndoStep) {
    UiHarness ui;
    load_walk(ui);
    ui.app->snap_to_frames = false;
    ui.frame();
    const DopeGeometry g = dope(ui);
    // Key 0 by +0.8 s (160 points), in the steps a pointer makes: it passes the key at 0.5.
    drag(ui, g.key(0, 2), ImVec2(g.key(0, 2).x + 160, g.key(0, 2).y));
    const CurveTimeline& c = walk_curves(ui);
    ASSERT_EQ(c.times.size(), 3u);
    EXPECT_FLOAT_EQ(c.times[0], 0.5f);
    EXPECT_NEAR(c.times[1], 0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(c.times[2], 1.0f);
    EXPECT_FLOAT_EQ(c.values[1], 0);  // the dragged key kept its value
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
    ui.app->undo();
    EXPECT_EQ(walk_curves(ui).times, (std::vector<float>{0, 0.5f, 1.0f}));

    // Onto another key's time the key stays where the drag found it.
    ui.app->snap_to_frames = true;
    ui.frame();
    drag(ui, g.key(0, 2), ImVec2(g.key(0, 2).x + 100, g.key(0, 2).y));
    EXPECT_EQ(walk_curves(ui).times, (std::vector<float>{0, 0.5f, 1.0f}));
}

TEST(Dopesheet, ClicksSelectKeysFoldGroupsAndMoveThePlayhead) {
    UiHarness ui;
    load_walk(ui);
    ui.frame();
    const DopeGeometry g = dope(ui);
    ui.click(g.key(0.5f, 2));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
    EXPECT_FLOAT_EQ(ui.app->time, 0.5f);
    EXPECT_EQ(ui.app->selection.bones, (std::vector<size_t>{1}));
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("1 Keys"));

    ImGui::GetIO().KeyShift = true;
    ui.click(g.key(1.0f, 2));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}, {0, 2}}));
    ui.click(g.key(0.5f, 2));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 2}}));
    ui.click(g.key(0.5f, 2));
    ImGui::GetIO().KeyShift = false;

    // A selected key carries the whole selection.
    drag(ui, g.key(0.5f, 2), ImVec2(g.key(0.5f, 2).x + 40, g.key(0.5f, 2).y));
    EXPECT_NEAR(walk_curves(ui).times[1], 0.7f, 1e-6f);
    EXPECT_NEAR(walk_curves(ui).times[2], 1.2f, 1e-6f);
    EXPECT_FLOAT_EQ(ui.app->document.animations[0]->duration, 1.2f);
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);

    // Empty time: the selection goes, the playhead follows the pointer (not snapped).
    ui.app->playing = true;
    ui.click(ImVec2(g.TL + 8 + 61, g.R + 18 * 2 + 9));
    EXPECT_TRUE(ui.app->selection.keys.empty());
    EXPECT_FALSE(ui.app->playing);
    EXPECT_FLOAT_EQ(ui.app->time, 0.305f);
    // The label column outside a header does nothing.
    ui.click(ImVec2(g.left + 40, g.R + 18 * 2 + 9));
    EXPECT_FLOAT_EQ(ui.app->time, 0.305f);

    // Folding the "arm" header hides its row, in every animation, until it is unfolded.
    ui.click(ImVec2(g.left + 40, g.R + 18 + 9));
    EXPECT_TRUE(ui.state.dopesheet.folded.contains("arm"));
    ui.click(g.key(0.7f, 2));
    EXPECT_TRUE(ui.app->selection.keys.empty());
    ui.click(ImVec2(g.left + 40, g.R + 18 + 9));
    EXPECT_FALSE(ui.state.dopesheet.folded.contains("arm"));
    ui.click(g.key(0.7f, 2));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
}

TEST(Dopesheet, DoubleClickOnTheRulerKeysTheSelectedBones) {
    UiHarness ui;
    load_walk(ui);
    ui.app->selection.bones = {0, 7, 1};  // 7: a stale index, left out as the tool bar leaves it out
    ui.frame();
    // An edit before, with its own undo step.
    ui.app->push_undo();
    ui.app->document.bones[1].x = 42;
    ui.app->mark_document_edited();
    const DopeGeometry g = dope(ui);
    const ImVec2 p(g.TL + 8 + 60, g.top + 10);  // 0.3 s on the ruler
    ui.click(p);
    ui.click(p);
    const auto keyed_bones = [&] {
        std::set<size_t> bones;
        for (const Timeline& t : ui.app->document.animations[0]->timelines)
            for (float time : t.frames())
                if (std::fabs(time - 0.3f) < 1e-6f) bones.insert(timeline_bone(t).value_or(99));
        return bones;
    };
    EXPECT_EQ(keyed_bones(), (std::set<size_t>{0, 1}));
    // One undo step, as K takes: undoing it keeps the edit before.
    ASSERT_EQ(ui.app->undo_stack.size(), 2u);
    ui.app->undo();
    EXPECT_TRUE(keyed_bones().empty());
    EXPECT_EQ(ui.app->document.bones[1].x, 42);
}

TEST(Dopesheet, WheelZoomStaysInItsRangeAndScrollNeverGoesNegative) {
    UiHarness ui;
    load_walk(ui);
    ui.frame();
    const DopeGeometry g = dope(ui);
    ui.move_to(g.key(0.2f, 1));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    for (int i = 0; i < 30; ++i) {
        io.MouseWheel = 5;
        ui.frame();
    }
    EXPECT_FLOAT_EQ(ui.state.dopesheet.pixels_per_second, 1200);
    for (int i = 0; i < 30; ++i) {
        io.MouseWheel = -5;
        ui.frame();
    }
    EXPECT_FLOAT_EQ(ui.state.dopesheet.pixels_per_second, 40);
    io.KeyCtrl = false;
    io.MouseWheel = -1;
    ui.frame();
    EXPECT_FLOAT_EQ(ui.state.dopesheet.scroll, 50);
    io.MouseWheel = 3;
    ui.frame();
    EXPECT_FLOAT_EQ(ui.state.dopesheet.scroll, 0);
}

TEST(AnimationBar, PicksCreatesAndSteps) {
    UiHarness ui;
    load_walk(ui);
    ui.app->time = 0.5f;
    ui.app->selection.keys = {{0, 1}};
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("0.500s / 1.000s"));
    // Picking the selected animation changes nothing; another one clears keys and goes to 0.
    pick_animation(*ui.app, 0);
    EXPECT_EQ(ui.app->selection.keys.size(), 1u);
    ASSERT_TRUE(ui.click_text("walk"));
    ui.frame();
    ASSERT_TRUE(ui.click_text("run", "##Combo"));
    EXPECT_EQ(ui.app->selected_animation, 1u);
    EXPECT_TRUE(ui.app->selection.keys.empty());
    EXPECT_FLOAT_EQ(ui.app->time, 0);
    EXPECT_TRUE(ui.seen.contains("Alle Keys"));

    // While playing the time stays and track 0 plays the picked animation.
    ui.app->selected_animation = 0;
    ui.app->toggle_play();
    ui.app->time = 0.25f;
    pick_animation(*ui.app, 1);
    EXPECT_FLOAT_EQ(ui.app->time, 0.25f);
    ASSERT_TRUE(ui.app->anim_state.current(0));
    EXPECT_EQ(ui.app->anim_state.entry(*ui.app->anim_state.tracks[0]).animation->name, "run");
    ui.app->playing = false;

    ui.app->selected_animation = 0;
    ui.app->time = 0;
    ui.frame();
    ASSERT_TRUE(ui.click_text("◀"));
    EXPECT_FLOAT_EQ(ui.app->time, 0);
    ASSERT_TRUE(ui.click_text("▶|"));
    EXPECT_FLOAT_EQ(ui.app->time, 1.0f / 30);
    ui.app->document.fps = -2;  // 30 stands in
    ASSERT_TRUE(ui.click_text("▶|"));
    EXPECT_FLOAT_EQ(ui.app->time, 2.0f / 30);
    ui.app->time = 1.0f;
    ASSERT_TRUE(ui.click_text("▶|"));
    EXPECT_FLOAT_EQ(ui.app->time, 1.0f);  // the end holds
    ASSERT_TRUE(ui.click_text("Loop"));
    EXPECT_FALSE(ui.app->looping);
    ASSERT_TRUE(ui.click_text("Snap"));
    EXPECT_FALSE(ui.app->snap_to_frames);
    EXPECT_FALSE(ui.seen.contains("Linear"));  // no key selected, no key buttons

    ASSERT_TRUE(ui.click_text("+", "##timeline"));
    EXPECT_EQ(ui.app->dialog, DialogKind::CreateAnimation);
    EXPECT_EQ(ui.app->dialog_text, "animation");

    // The key buttons shape the selected keys with one undo step.
    ui.app->selection.keys = {{0, 1}};
    ui.frame();
    ASSERT_TRUE(ui.click_text("Linear"));
    EXPECT_EQ(walk_curves(ui).curves[1], Curve::linear());
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
}

TEST(AnimationBar, WithoutAnAnimationShowsTheHint) {
    UiHarness ui;
    ui.app->selected_animation = 4;
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("– Animation –"));
    EXPECT_TRUE(ui.seen.contains("Keine Animation ausgewählt. Mit + eine neue anlegen."));
    ASSERT_TRUE(ui.click_text("▶|"));
    EXPECT_FLOAT_EQ(ui.app->time, 1.0f / 30);  // no duration holds it
}

struct GraphGeometry {
    float left, top, right, bottom;
    // Fixed value axis: centre 10, 0.1 units per point.
    ImVec2 at(float t, float v) const { return ImVec2(left + 54 + t * 200, (top + bottom) / 2 - (v - 10) / 0.1f); }
};
GraphGeometry graph(UiHarness& ui) {
    ui.state.show_graph = true;
    ui.app->selection.bones = {1};
    ui.frame();
    GraphEditor& g = ui.state.graph;
    EXPECT_TRUE(g.auto_fit);
    EXPECT_FLOAT_EQ(g.value_center, 10);  // values 0 to 20, handles inside them
    g.auto_fit = false;
    g.value_center = 10;
    g.value_scale = 0.1f;
    ui.frame();
    return {g.region.left, g.region.top, g.region.right, g.region.bottom};
}

TEST(Graph, KeyAndHandleDragsEditTheDocument) {
    UiHarness ui;
    load_walk(ui);
    const GraphGeometry g = graph(ui);
    // A key: 20 points right and 30 up is 0.1 s later and 3 higher; its outgoing handle follows.
    drag(ui, g.at(0.5f, 10), ImVec2(g.at(0.5f, 10).x + 20, g.at(0.5f, 10).y - 30));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
    EXPECT_NEAR(walk_curves(ui).times[1], 0.6f, 1e-5f);
    EXPECT_NEAR(walk_curves(ui).values[1], 13, 1e-4f);
    EXPECT_NEAR(walk_curves(ui).curves[1].cx1, 0.7f, 1e-5f);
    EXPECT_NEAR(walk_curves(ui).curves[1].cy1, 14, 1e-4f);
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);

    // Past the next key: the time stays where it was last allowed, the value follows.
    drag(ui, g.at(0.6f, 13), ImVec2(g.at(0.6f, 13).x + 200, g.at(0.6f, 13).y + 10));
    // The pointer went by in four steps: 0.85 s (snapped to frame 26) was the last time allowed.
    EXPECT_NEAR(walk_curves(ui).times[1], 26.0f / 30, 1e-5f);
    EXPECT_NEAR(walk_curves(ui).values[1], 12, 1e-4f);
    ui.app->undo();
    ui.click(g.at(0.6f, 13));  // undo dropped the key selection

    // The selected key's first handle: its time stays inside the segment, its value is free.
    EXPECT_NEAR(walk_curves(ui).curves[1].cx1, 0.7f, 1e-5f);
    drag(ui, g.at(0.7f, 14), ImVec2(g.at(0.7f, 14).x + 300, g.at(0.7f, 14).y - 50));
    EXPECT_FLOAT_EQ(walk_curves(ui).curves[1].cx1, 1.0f);
    EXPECT_NEAR(walk_curves(ui).curves[1].cy1, 19, 1e-4f);
    EXPECT_NEAR(walk_curves(ui).times[1], 0.6f, 1e-5f);  // the key stays
    EXPECT_EQ(ui.app->undo_stack.size(), 2u);

    // Shift moves in time only.
    ImGui::GetIO().KeyShift = true;
    drag(ui, g.at(0.6f, 13), ImVec2(g.at(0.6f, 13).x - 20, g.at(0.6f, 13).y - 40));
    ImGui::GetIO().KeyShift = false;
    EXPECT_NEAR(walk_curves(ui).times[1], 0.5f, 1e-5f);
    EXPECT_NEAR(walk_curves(ui).values[1], 13, 1e-4f);
}

TEST(Graph, GesturesThatSwitchAutoFitOff) {
    UiHarness ui;
    load_walk(ui);
    graph(ui);
    GraphEditor& g = ui.state.graph;
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 inside(g.region.left + 300, g.region.top + 20);
    ui.move_to(inside);

    g.auto_fit = true;
    io.KeyCtrl = true;
    io.MouseWheel = 1;
    ui.frame();
    io.KeyCtrl = false;
    EXPECT_FLOAT_EQ(g.pixels_per_second, 220);  // Ctrl zooms time, the fit stays
    EXPECT_TRUE(g.auto_fit);

    io.KeyShift = true;
    io.MouseWheel = 1;
    const float scale = g.value_scale;
    ui.frame();
    io.KeyShift = false;
    EXPECT_FALSE(g.auto_fit);
    EXPECT_FLOAT_EQ(g.value_scale, scale * 0.9f);

    g.auto_fit = true;
    ui.frame();
    const float center = g.value_center;
    io.MouseWheel = -1;
    ui.frame();
    EXPECT_FALSE(g.auto_fit);
    EXPECT_FLOAT_EQ(g.value_center, center - 50 * g.value_scale);

    g.auto_fit = true;
    drag(ui, inside, ImVec2(inside.x, inside.y + 40), 2);  // a middle-button drag pans
    EXPECT_FALSE(g.auto_fit);
    EXPECT_EQ(ui.app->undo_stack.size(), 0u);
    ASSERT_TRUE(ui.click_text("Einpassen"));
    EXPECT_TRUE(g.auto_fit);

    // With no bone, slot or key selected there is nothing to plot.
    ui.app->selection.bones.clear();
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("Bone/Slot auswählen oder Keys im Dopesheet markieren."));
}

TEST(Graph, DoubleClickEasesTheSelectedKeysAsOneUndoStep) {
    UiHarness ui;
    load_walk(ui);
    const GraphGeometry g = graph(ui);
    ui.click(g.at(0.5f, 10));
    EXPECT_EQ(ui.app->selection.keys, (KeySelection{{0, 1}}));
    ui.click(g.at(0.5f, 10));
    EXPECT_EQ(walk_curves(ui).curves[1], preset_curve(CurvePreset::EaseInOut, 0.5f, 10, 1, 20));
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
}

TEST(Timeline, AnyFrameRateDrawsBothViews) {
    for (float fps : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      1e30f, 3e38f}) {
        UiHarness ui;
        load_walk(ui);
        ui.app->document.fps = fps;
        ui.app->selection.bones = {1};
        ui.frame();
        EXPECT_TRUE(ui.seen.contains("Alle Keys")) << fps;
        ui.state.show_graph = true;
        ui.frame();
        EXPECT_TRUE(ui.seen.contains("arm Rotate")) << fps;
    }
}

TEST(AnimationBar, TypingAFrameNumberSetsTheTime) {
    UiHarness ui;
    load_walk(ui);
    ui.app->document.animations[0] = std::make_shared<const Animation>(
        Animation("walk", ui.app->document.animations[0]->timelines, 2.0f));
    ui.frame();
    const size_t at = ui.seen.text.find(test::SeenText::strip("Frame0"));
    ASSERT_NE(at, std::u32string::npos);
    const ImVec2 field = ui.seen.where[at + 5];
    ui.click(field);
    ui.click(field);  // a double click edits the number as text
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharacter('4');
    io.AddInputCharacter('5');
    ui.frame();
    io.KeysDown[ImGuiKey_Enter] = true;
    ui.frame();
    io.KeysDown[ImGuiKey_Enter] = false;
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app->time, 1.5f);
    EXPECT_TRUE(ui.seen.contains("Frame45"));
}

TEST(Dopesheet, FollowsThePlayheadWhilePlaying) {
    UiHarness ui;
    load_walk(ui);
    ui.app->document.animations[0] = std::make_shared<const Animation>(
        Animation("walk", ui.app->document.animations[0]->timelines, 10.0f));
    ui.app->looping = false;
    ui.app->time = 6;
    ui.app->toggle_play();
    ui.frame();
    EXPECT_TRUE(ui.app->playing);
    EXPECT_NEAR(ui.state.dopesheet.scroll, ui.app->time * 200 - 40, 1e-3f);
    const float scroll = ui.state.dopesheet.scroll;
    ui.frame();  // inside the view again: no jump
    EXPECT_FLOAT_EQ(ui.state.dopesheet.scroll, scroll);
}

}  // namespace
}  // namespace rw
