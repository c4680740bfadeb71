#pragma once
// Driving the dialog windows headless: a small rig, opening menus, typing into fields, picking from
// combo boxes and pressing buttons through ImGui's input.
#include <memory>
#include <string>

#include "tests/editor_app/commands_fixture.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw::test {

// root > arm > hand, root > leg; slots "body" (showing "body") and "empty"; skins default and alt;
// animations "walk" and "run".
inline SkeletonData dialog_rig() {
    SkeletonData d;
    d.name = "rig";
    d.bones = {make_bone("root", std::nullopt), make_bone("arm", 0), make_bone("hand", 1), make_bone("leg", 0)};
    d.slots = {make_slot("body", 0, "body"), make_slot("empty", 3)};
    d.skins = {Skin("default"), Skin("alt")};
    d.skins[0].set_attachment(0, "body", make_region("body"));
    d.defaultSkin = 0;
    d.animations = {std::make_shared<const Animation>("walk", std::vector<Timeline>{}, 1.0f),
                    std::make_shared<const Animation>("run", std::vector<Timeline>{}, 1.0f)};
    return d;
}

inline void use_document(UiHarness& ui, SkeletonData d) {
    ui.app->document = std::move(d);
    ui.app->rebuild_runtime();
    ui.app->apply_pose_at(0);
}

// A key tap through ImGui's key state.
inline void tap(UiHarness& ui, int key, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    ui.frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    ui.frame();
}

// Clicks into the text field at `at`, replaces its text and leaves it.
inline void type_into(UiHarness& ui, ImVec2 at, const std::string& text, bool ctrl_click = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl_click;
    ui.click(at);
    io.KeyCtrl = false;
    tap(ui, ImGuiKey_A, true);
    io.AddInputCharactersUTF8(text.c_str());
    ui.frame();
    tap(ui, ImGuiKey_Enter);
}

// The name field sits below the "Name:" label of the open dialog.
inline bool type_name(UiHarness& ui, const std::string& window, const std::string& text) {
    ui.frame();
    auto label = ui.seen_in(window).find("Name:");
    if (!label) return false;
    type_into(ui, ImVec2(label->x + 40, label->y + ImGui::GetFrameHeightWithSpacing()), text);
    return true;
}

// Opens the combo box whose closed text starts with `shown` and picks `entry`.
inline bool pick(UiHarness& ui, const std::string& window, const std::string& shown, const std::string& entry) {
    ui.frame();
    if (!ui.click_text(shown, window)) return false;
    ui.frame();
    ui.frame();
    return ui.click_text(entry, "##Combo_");
}

inline bool open_menu_item(UiHarness& ui, const char* menu, const std::string& item) {
    ui.frame();
    if (!ui.click_text(menu, "##MainMenuBar")) return false;
    return ui.click_text(item, "##Menu_");
}

}  // namespace rw::test
