/*
 * Drives the editor's tool bar by drawing frames of a loaded demo skeleton, clicking labels found
 * as text and reading back the application state they change. State is also set directly on the
 * app, to reach cases that no click leads to. Such a change shows in the bar's text only after
 * another frame is drawn, so the tests call frame() between changing state and looking at labels.
 * Layout is checked through window sizes and the positions of the drawn characters.
 */
#include <gtest/gtest.h>

#include "editor/app/keys/key_frames.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

// Both helpers look only inside the "##tool_bar" window, so the same word drawn in another panel
// neither satisfies a check nor receives the click.
struct Bar : UiHarness {
    Bar() {
        app->load_file(test::demo_path("bird"));
        frame();
        frame();
    }
    bool shows(const std::string& label) const { return seen_in("##tool_bar").contains(label); }
    bool click(const std::string& label) { return click_text(label, "##tool_bar"); }
};

TEST(ToolBar, ModeSwitchAndTools) {
    Bar ui;
    ui.app->animate_mode = true;
    ui.app->playing = true;
    // Gives SETUP an override to drop; with the list empty from the start, the check after the
    // click would prove nothing.
    ui.app->pose_overrides.push_back({1});
    ui.frame();
    ASSERT_TRUE(ui.click("SETUP"));
    EXPECT_FALSE(ui.app->animate_mode);
    EXPECT_FALSE(ui.app->playing);
    EXPECT_TRUE(ui.app->pose_overrides.empty());
    ASSERT_TRUE(ui.click("ANIMATE"));
    EXPECT_TRUE(ui.app->animate_mode);
    EXPECT_FALSE(ui.app->playing);
    for (Tool tool : {Tool::Rotate, Tool::CreateBone, Tool::Pan, Tool::Select}) {
        ASSERT_TRUE(ui.click(std::string(tool_label(tool))));
        EXPECT_EQ(ui.app->tool, tool);
    }
    // Mode and tool are editor state, so switching them must not mark the document as changed.
    EXPECT_FALSE(ui.app->modified);
}

TEST(ToolBar, BrushControlsOnlyWithTheWeightsTool) {
    Bar ui;
    EXPECT_FALSE(ui.shows("Pinsel"));
    ASSERT_TRUE(ui.click("Weights"));
    ui.frame();
    EXPECT_TRUE(ui.shows("Pinsel"));
    EXPECT_TRUE(ui.shows("Bones binden"));
    ASSERT_TRUE(ui.click("~"));
    EXPECT_EQ(ui.app->brush.op, WeightPaintOp::Smooth);
    // The label is the minus sign U+2212, not the ASCII hyphen; a search for "-" would not match
    // it.
    ASSERT_TRUE(ui.click("\u2212"));
    EXPECT_EQ(ui.app->brush.op, WeightPaintOp::Subtract);
    // Without a selected slot the button is ignored.
    ui.app->selection.slot.reset();
    const size_t depth = ui.app->undo_stack.size();
    // The click itself succeeds because the label is drawn even without a slot. That nothing was
    // bound shows in the undo stack, which keeps its depth.
    ASSERT_TRUE(ui.click("Bones binden"));
    EXPECT_EQ(ui.app->undo_stack.size(), depth);
    ASSERT_TRUE(ui.click("Auswahl"));
    ui.frame();
    EXPECT_FALSE(ui.shows("Pinsel"));
}

TEST(ToolBar, KeyButtonsInAnimateModeWithOneSnapshot) {
    Bar ui;
    EXPECT_FALSE(ui.shows("Key (K)"));
    ui.app->animate_mode = true;
    ui.app->selection.bones = {1, 2};
    ui.app->document.animations.push_back(std::make_shared<const Animation>());
    ui.app->selected_animation = ui.app->document.animations.size() - 1;
    ui.app->rebuild_runtime();
    ui.frame();
    EXPECT_TRUE(ui.shows("Key (K)"));
    EXPECT_FALSE(ui.shows("Verwerfen"));
    // Fetches the current animation on every call instead of holding a reference, since animations
    // are shared pointers to const data and an edit or undo may put another object in place.
    auto count = [&] {
        size_t n = 0;
        for (const Timeline& t : ui.app->current_animation()->timelines) n += key_count(t);
        return n;
    };
    const size_t before = count();
    const size_t depth = ui.app->undo_stack.size();
    ASSERT_TRUE(ui.click("Key (K)"));
    // Two bones are selected, so 8 new keys come to four per bone, all covered by one undo step.
    EXPECT_EQ(count(), before + 8);
    EXPECT_EQ(ui.app->undo_stack.size(), depth + 1);
    ui.app->undo();
    EXPECT_EQ(count(), before);

    ui.app->pose_overrides.push_back({1});
    ui.frame();
    ASSERT_TRUE(ui.click("Verwerfen"));
    EXPECT_TRUE(ui.app->pose_overrides.empty());
}

TEST(ToolBar, KeepsItsHeightAndLinesUpItsRows) {
    Bar ui;
    ui.app->selected_animation = 0;
    ImGuiWindow* canvas = ui.window("##canvas");
    // The reference values come from the state right after loading; each of the 2 x 2 x 2 = 8
    // combinations below must reproduce them, so the canvas never jumps when controls come and go.
    const float height = ui.window("##tool_bar")->Size.y, canvas_top = canvas->Pos.y;
    for (bool animate : {false, true})
        for (Tool tool : {Tool::Select, Tool::Weights})
            for (bool overrides : {false, true}) {
                ui.app->animate_mode = animate;
                ui.app->tool = tool;
                ui.app->pose_overrides.clear();
                if (overrides) ui.app->pose_overrides.push_back({1});
                ui.frame();
                // A second frame lets a size change caused by the new contents take effect, since
                // ImGui may apply a window's measured size only on the following frame.
                ui.frame();
                SCOPED_TRACE(testing::Message() << "animate " << animate << ", tool " << int(tool) << ", overrides "
                                                << overrides);
                EXPECT_FLOAT_EQ(ui.window("##tool_bar")->Size.y, height);
                EXPECT_FLOAT_EQ(canvas->Pos.y, canvas_top);
            }

    // The brush row starts where the first line starts, and its label sits on the line of the
    // slider's number beside it, as the first line's labels sit on that of the check box labels.
    ui.app->animate_mode = false;
    ui.app->tool = Tool::Weights;
    ui.app->brush.radius = 50;
    ui.frame();
    const test::SeenText bar = ui.seen_in("##tool_bar");
    const auto setup = bar.find("SETUP"), autokey = bar.find("Auto-Key"), brush = bar.find("Pinsel"),
               radius = bar.find("Pinsel50");
    ASSERT_TRUE(setup && autokey && brush && radius);
    EXPECT_NEAR(brush->x, setup->x, 2.0f);
    EXPECT_GT(brush->y, setup->y + 10);
    // The label and the slider's number are drawn back to back, giving "Pinsel50" for radius 50.
    // Skipping the six letters of "Pinsel" lands on the "5", whose entry in `where` is the
    // number's own position.
    const size_t five = bar.text.find(U"Pinsel50") + 6;
    EXPECT_NEAR(bar.where[five].y, brush->y, 1.0f);
    EXPECT_NEAR(autokey->y, setup->y, 1.0f);
}

TEST(ToolBar, SwitchesAndTheShownSkin) {
    Bar ui;
    ASSERT_TRUE(ui.click("Onion Skin"));
    EXPECT_TRUE(ui.app->onion_skin.enabled);
    ASSERT_TRUE(ui.click("Nur Auswahl"));
    EXPECT_TRUE(ui.app->isolate);
    ASSERT_TRUE(ui.click("Auto-Key"));
    EXPECT_FALSE(ui.app->auto_key);

    // Curve preset list.
    ASSERT_TRUE(ui.click("Ease in/out"));
    ui.frame();
    // Searches without a window name, because the opened list is not part of the tool bar's
    // window.
    ASSERT_TRUE(ui.click_text("Stepped"));
    EXPECT_EQ(ui.app->curve_preset, CurvePreset::Stepped);

    // The skin combo shows the first skin when neither the instance nor the document names one.
    ui.app->skeleton.skin.reset();
    ui.app->document.defaultSkin.reset();
    ui.frame();
    EXPECT_TRUE(ui.shows("Skin: " + ui.app->document.skins[0].name));
    Skin second;
    second.name = "zweiter";
    ui.app->document.skins.push_back(second);
    ui.app->rebuild_runtime();
    // Adding the skin by hand is only preparation; clearing the flag here makes the later check
    // speak for the combo alone.
    ui.app->modified = false;
    ui.frame();
    ASSERT_TRUE(ui.click("Skin:"));
    ui.frame();
    ASSERT_TRUE(ui.click_text("zweiter"));
    EXPECT_EQ(ui.app->skeleton.skin, std::optional<size_t>(ui.app->document.skins.size() - 1));
    EXPECT_EQ(ui.app->selection.skin, ui.app->skeleton.skin);  // the hierarchy's row shows it too
    EXPECT_FALSE(ui.app->modified);
    ui.frame();
    EXPECT_TRUE(ui.shows("Skin: zweiter"));
    // No skins at all: the template with an empty name.
    ui.app->document.skins.clear();
    // The skin is an index into the list just emptied, so it has to be reset along with it before
    // the next frame.
    ui.app->skeleton.skin.reset();
    ui.frame();
    EXPECT_TRUE(ui.shows("Skin:"));
}

}  // namespace
}  // namespace rw
