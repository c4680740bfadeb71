// Where the keyboard goes: Tab is the mode key and never moves the focus into a field, Escape closes
// menus, Ctrl+Plus and Ctrl+Minus size the GUI.
#include <gtest/gtest.h>

#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::InspectorHarness;
using test::UiHarness;

KeyPress key(Key k, bool ctrl = false) { return KeyPress{k, ctrl, false, false, false}; }

// A key pressed as the window host reports it: the toolkit sees it held (under its own index in the
// harness's key map) and the frame gets its press.
void press(UiHarness& ui, Key k, int toolkit_index, const char* typed = nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[toolkit_index] = true;
    if (typed) io.AddInputCharactersUTF8(typed);
    ui.frame(1.0f / 60, {key(k)});
    io.KeysDown[toolkit_index] = false;
    ui.frame();
}

TEST(KeyboardFocus, TabSwitchesTheModeAndNeverHandsTheKeyboardToAField) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.selection.bones = {3};
    h.frame();
    const std::string name = app.document.bones[3].name;

    // One click on a number field, the pointer onto the canvas, Tab, then T.
    ASSERT_TRUE(h.click_row("bone", "Rotation"));
    h.move_to(h.window("##canvas")->Rect().GetCenter());
    h.frame();
    h.reset_effect();
    press(h, Key::Tab, ImGuiKey_Tab);
    EXPECT_TRUE(app.animate_mode);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    press(h, Key::T, ImGuiKey_COUNT + 1, "t");
    EXPECT_EQ(app.tool, Tool::Move);
    EXPECT_EQ(app.document.bones[3].name, name);
    EXPECT_FALSE(h.effect().modified);

    // After a click in the dopesheet the frame field gets nothing either.
    const PanelRegion& dope = h.state.dopesheet.region;
    h.click(ImVec2(dope.left + 230 + 8 + 50, dope.top + 30));
    const float time = app.time;
    press(h, Key::Tab, ImGuiKey_Tab);
    EXPECT_FALSE(app.animate_mode);
    press(h, Key::V, ImGuiKey_COUNT + 2, "v");
    EXPECT_EQ(app.tool, Tool::Select);
    EXPECT_FLOAT_EQ(app.time, time);
    EXPECT_FALSE(h.effect().modified);

    // A field being edited keeps the keyboard: Tab neither switches the mode nor moves the focus.
    ASSERT_TRUE(h.click_row("bone", "bone_name"));
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const ImGuiID editing = ImGui::GetActiveID();
    press(h, Key::Tab, ImGuiKey_Tab);
    EXPECT_FALSE(app.animate_mode);
    EXPECT_EQ(ImGui::GetActiveID(), editing);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
}

TEST(KeyboardFocus, EscapeClosesAnOpenMenu) {
    UiHarness ui;
    ui.open_file_menu();
    ui.frame();
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ui.frame(1.0f / 60, {key(Key::Escape)});
    ui.frame();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_FALSE(ui.seen_in("##Menu_").contains("Öffnen"));
    // Without the toolkit's keyboard navigation, which would take Space and the arrows.
    EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
}

TEST(UiScale, CtrlPlusAndMinusStepTheScaleWithinItsBounds) {
    UiHarness ui;
    EXPECT_FLOAT_EQ(ui.state.ui_scale, 1.25f);
    EXPECT_FALSE(ui.frame().ui_scale);
    UiFrame f = ui.frame(1.0f / 60, {key(Key::Plus, true)});
    ASSERT_TRUE(f.ui_scale);
    EXPECT_FLOAT_EQ(*f.ui_scale, 1.35f);
    EXPECT_FALSE(ui.frame(1.0f / 60, {key(Key::Plus)}).ui_scale);  // without Ctrl nothing
    EXPECT_FLOAT_EQ(ui.state.ui_scale, 1.35f);
    f = ui.frame(1.0f / 60, {key(Key::Minus, true)});
    ASSERT_TRUE(f.ui_scale);
    EXPECT_FLOAT_EQ(*f.ui_scale, 1.25f);

    for (int i = 0; i < 30; ++i) ui.frame(1.0f / 60, {key(Key::Plus, true)});
    EXPECT_FLOAT_EQ(ui.state.ui_scale, 3.0f);
    EXPECT_FALSE(ui.frame(1.0f / 60, {key(Key::Plus, true)}).ui_scale);  // at the top nothing changes
    for (int i = 0; i < 40; ++i) ui.frame(1.0f / 60, {key(Key::Minus, true)});
    EXPECT_FLOAT_EQ(ui.state.ui_scale, 0.5f);
    for (int i = 0; i < 10; ++i) ui.frame(1.0f / 60, {key(Key::Plus, true)});
    EXPECT_FLOAT_EQ(ui.state.ui_scale, 1.5f);  // whole steps, no drift
    EXPECT_FLOAT_EQ(stepped_ui_scale(1.25f, 1), 1.35f);
    EXPECT_FLOAT_EQ(stepped_ui_scale(0.55f, -1), 0.5f);
    EXPECT_FLOAT_EQ(stepped_ui_scale(2.95f, 1), 3.0f);
}

}  // namespace
}  // namespace rw
