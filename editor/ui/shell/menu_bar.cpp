// The menu bar with the "Datei" menu and its demo submenu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "editor/app/actions/godot_export.h"
#include "editor/app/actions/skin_atlases.h"
#include "editor/app/actions/import.h"
#include "editor/app/files.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/shell/shell.h"

namespace rw {

// Builds the menu bar and sorts its file commands by when they may run. Commands that replace the
// document or quit go through run_guarded: it performs them at once on an unmodified document,
// otherwise it parks them in `state.guarded` until unsaved_changes_popup, drawn later in the
// frame, has an answer. Saving, importing and other work that may open a native dialog is queued
// in `ui.after_frame`. The demo table feeds the same guarded path, once its file has been found.
const std::vector<DemoEntry> kDemos = {
    {"Gliederpuppe: Meshes, Skins, IK (3.8)", "assets/demo/puppet/puppet.json"},
    {"Vogel: 18 Animationen (3.8)", "assets/demo/bird/bird.json"},
};

// Gives "unbenannt" without a path; a modified document at /tmp/puppet.json gives "puppet.json *".
std::string file_name_label(const EditorApp& app) {
    std::string name = "unbenannt";
    if (app.file_path) {
        // u8string yields UTF-8 on each platform, which is what ImGui draws; its char8_t units
        // have to be copied one by one into a std::string.
        const std::u8string u = app.file_path->filename().u8string();
        name.assign(u.begin(), u.end());
    }
    if (app.modified) name += " *";
    return name;
}

namespace {

// A menu of the bar, never taller than the room below the bar: a long menu scrolls there at a large
// GUI size instead of being moved up over the bar, where the releasing click would pick its first
// item.
bool bar_menu(const char* label) {
    // The current window must be the bar itself, since its height is subtracted: a 600 point
    // screen, a 24 point bar and a padding of 3 leave 600 - 24 - 6 = 570.
    const float room = ImGui::GetMainViewport()->Size.y - ImGui::GetWindowHeight() -
                       2 * ImGui::GetStyle().DisplaySafeAreaPadding.y;
    // Applies to the next window begun, so it must directly precede BeginMenu. The width stays
    // free, and the lower bound of 1 keeps the limit positive on a tiny screen.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(room, 1.0f)));
    return ImGui::BeginMenu(label);
}

}  // namespace

// Call between BeginMainMenuBar and EndMainMenuBar. ImGui requires EndMenu exactly when BeginMenu
// returned true, hence its place inside the conditions.
void menu_bar(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    if (bar_menu("Datei")) {
        file_menu(app, state, ui);
        ImGui::EndMenu();
    }
    if (bar_menu("Bearbeiten")) {
        edit_menu(app);
        ImGui::EndMenu();
    }
    if (bar_menu("Ansicht")) {
        view_menu(app, state.canvas_height);
        ImGui::EndMenu();
    }
    if (bar_menu("Hilfe")) {
        help_menu(app);
        ImGui::EndMenu();
    }
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    // The name is passed as an argument, not as the format, so a percent sign in a file name is
    // drawn as it is.
    ImGui::TextDisabled("%s", file_name_label(app).c_str());
}

void file_menu(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    if (ImGui::MenuItem("Neu")) run_guarded(app, state, ui, {GuardedAction::Kind::New, {}});
    if (ImGui::MenuItem("Öffnen…", "Strg+O")) run_guarded(app, state, ui, {GuardedAction::Kind::Open, {}});
    if (ImGui::BeginMenu("Demo laden")) {
        demo_menu(app, state, ui);
        ImGui::EndMenu();
    }
    // The queued steps hold `app` by reference, so it must outlive the queue. The shortcut text is
    // display only; MenuItem does not react to the keys.
    if (ImGui::MenuItem("Speichern", "Strg+S")) ui.after_frame.push_back([&app] { app.save_project(); });
    if (ImGui::MenuItem("Speichern unter…", "Strg+Umschalt+S"))
        ui.after_frame.push_back([&app] { app.save_as_dialog(); });
    if (ImGui::MenuItem("Als Binärformat (.rwt) speichern…"))
        ui.after_frame.push_back([&app] { app.save_binary_dialog(); });
    ImGui::Separator();
    if (ImGui::MenuItem("PSD importieren…", "Strg+I")) ui.after_frame.push_back([&app] { import_psd_dialog(app); });
    if (ImGui::MenuItem("Bilder importieren (Ordner)…"))
        ui.after_frame.push_back([&app] { import_png_folder_dialog(app); });
    if (ImGui::MenuItem("Animationen importieren…"))
        ui.after_frame.push_back([&app] { app.import_animations_dialog(); });
    ImGui::Separator();
    if (ImGui::MenuItem("Atlas pro Skin packen…"))
        ui.after_frame.push_back([&app] { export_skin_atlases_dialog(app); });
    if (ImGui::MenuItem("PNG / Sprite-Sheet exportieren…")) open_export_png_dialog(app);
    if (ImGui::MenuItem("GIF exportieren…")) open_export_gif_dialog(app);
    if (ImGui::MenuItem("Bildsequenz exportieren…")) open_export_sequence_dialog(app);
    if (ImGui::MenuItem("HTML-Player exportieren…")) open_export_html_dialog(app);
    if (ImGui::MenuItem("Nach Godot exportieren (.tscn + Addon)…"))
        ui.after_frame.push_back([&app] { export_godot_dialog(app); });
    if (ImGui::MenuItem("Projekt als ZIP packen…")) ui.after_frame.push_back([&app] { app.save_zip_dialog(); });
    ImGui::Separator();
    if (ImGui::MenuItem("Beenden")) run_guarded(app, state, ui, {GuardedAction::Kind::Quit, {}});
}

void demo_menu(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    for (const DemoEntry& demo : kDemos)
        if (ImGui::MenuItem(demo.title)) open_demo(app, state, ui, demo);
}

void open_demo(EditorApp& app, EditorThreadState& state, UiFrame& ui, const DemoEntry& demo) {
    // Looked up before the guard, so a missing demo is reported without first asking about unsaved
    // changes.
    const std::optional<std::filesystem::path> found = resource_path_candidates(demo.path);
    if (!found) {
        app.status = std::string("Demo nicht gefunden – ") + demo.path + " fehlt";
        return;
    }
    run_guarded(app, state, ui, {GuardedAction::Kind::LoadFile, *found});
}

namespace {

// Runs a command now; native dialogs wait until the frame is on screen.
void perform(EditorApp& app, EditorThreadState& state, UiFrame& ui, const GuardedAction& action) {
    switch (action.kind) {
    case GuardedAction::Kind::New: app.new_document(); break;
    case GuardedAction::Kind::Open: ui.after_frame.push_back([&app] { app.open_file_dialog(); }); break;
    case GuardedAction::Kind::LoadFile: app.load_file(action.path); break;
    case GuardedAction::Kind::Quit:
        // `ui.quit` belongs to this frame's object, while `quit_confirmed` stays in the state and
        // makes update_frame set the quit flag again. The second is what counts when this runs
        // after saving, with a temporary UiFrame.
        ui.quit = true;
        state.quit_confirmed = true;
        break;
    }
}

}  // namespace

// Keeps one pending command; a later one replaces it. The popup is requested by flag because ImGui
// derives popup ids from the current window's id stack: opened from inside a menu, it would not
// match the BeginPopupModal call in unsaved_changes_popup.
void run_guarded(EditorApp& app, EditorThreadState& state, UiFrame& ui, GuardedAction action) {
    if (!app.modified) {
        perform(app, state, ui, action);
        return;
    }
    state.guarded = std::move(action);
    state.guard_popup_requested = true;
}

void unsaved_changes_popup(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    if (state.guard_popup_requested) {
        ImGui::OpenPopup(kUnsavedTitle);
        state.guard_popup_requested = false;
    }
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    // Centred when it appears and not afterwards, so the user can move it.
    ImGui::SetNextWindowPos(screen->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kUnsavedTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // Closed some other way (Escape): the command is dropped.
        if (!state.guard_popup_requested) state.guarded.reset();
        return;
    }
    // An open popup with no pending command has nothing to ask, and the dereference below needs
    // one.
    if (!state.guarded) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::Text("„%s“ hat ungespeicherte Änderungen.", file_name_label(app).c_str());
    ImGui::TextUnformatted("Vorher speichern?");
    ImGui::Spacing();
    // Copied because the buttons clear `state.guarded` before the command runs; the queued step
    // takes its own copy, as it runs after this function has returned.
    const GuardedAction action = *state.guarded;
    if (ImGui::Button("Speichern")) {
        state.guarded.reset();
        ImGui::CloseCurrentPopup();
        // Saving may ask for a file name; the command goes ahead only when the document was saved.
        ui.after_frame.push_back([&app, &state, action] {
            app.save_project();
            // Still modified means the save was cancelled or failed. The pending command is
            // already cleared, so it is dropped and the document stays open.
            if (app.modified) return;
            // This frame's `ui` is not captured, so the command gets a local one. An Open queues
            // its dialog there, and the loop below runs it at once.
            UiFrame later;
            perform(app, state, later, action);
            for (auto& step : later.after_frame) step();
        });
    }
    ImGui::SameLine();
    if (ImGui::Button("Verwerfen")) {
        state.guarded.reset();
        ImGui::CloseCurrentPopup();
        perform(app, state, ui, action);
    }
    ImGui::SameLine();
    // The key is read from ImGui because update_frame empties `ui.keys` while a command is
    // pending.
    if (ImGui::Button("Abbrechen") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        state.guarded.reset();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace rw
