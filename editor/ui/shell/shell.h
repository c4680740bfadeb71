#pragma once
// The editor's frame: the playback step, then the fixed panels (menu bar, tool bar, status bar,
// timeline, hierarchy, inspector, canvas) and the open dialog.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/app/state.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/ui_frame.h"

namespace rw {

// The editor state of a new window: theme, then EditorApp with the default document, then the
// command-line file loaded as Open loads it. Fonts are set up by the host, which knows the pixels.
EditorApp create_app(AppServices services, const std::optional<std::string>& file);

// One frame, between ImGui's NewFrame and Render.
void update_frame(EditorApp& app, EditorThreadState& state, UiFrame& ui);
// The host's per-frame hook: update_frame with the calling thread's state.
void editor_update(EditorApp& app, UiFrame& ui);

// The frame clock's step: seconds since the previous reading (0 when the clock went back), capped
// at 0.1 s so that a pause never makes the preview jump.
float frame_step(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now);

// The panels' bodies.
void menu_bar(EditorApp& app, EditorThreadState& state, UiFrame& ui);
void file_menu(EditorApp& app, EditorThreadState& state, UiFrame& ui);
void demo_menu(EditorApp& app, EditorThreadState& state, UiFrame& ui);
void edit_menu(EditorApp& app);
// `canvas_height`: the canvas as last drawn, for "Alles einpassen".
void view_menu(EditorApp& app, float canvas_height);
void help_menu(EditorApp& app);
void status_bar(EditorApp& app, std::string_view status, const std::optional<std::string>& credits,
                const std::optional<std::string>& credits_url);
void timeline_panel(EditorApp& app, EditorThreadState& state, UiFrame& ui);
void timeline_tabs(EditorThreadState& state, UiFrame& ui);
void right_panel(EditorApp& app, EditorThreadState& state);
void hierarchy_area(EditorApp& app, EditorThreadState& state);
void tool_bar(EditorApp& app);
// The entries of the curve-preset list; choosing one stores it.
void interpolation_preset_combo(CurvePreset& preset);
// The keyboard shortcuts of the frame, from `ui.keys`; run right after the playback step.
void handle_shortcuts(EditorApp& app, EditorThreadState& state, UiFrame& ui);

// The name shown after the menus: the current file's name or "unbenannt", with " *" when modified.
std::string file_name_label(const EditorApp& app);

// The demo skeletons of the "Demo laden" menu, in menu order.
struct DemoEntry {
    const char* title;
    const char* path;  // relative to the working folder or the program's folder
};
extern const std::vector<DemoEntry> kDemos;
// Opens a demo like a file from "Öffnen…", or says which file is missing.
void open_demo(EditorApp& app, EditorThreadState& state, UiFrame& ui, const DemoEntry& demo);

// Runs a command that replaces the document, asking first when there are unsaved changes.
void run_guarded(EditorApp& app, EditorThreadState& state, UiFrame& ui, GuardedAction action);
// The question "save, discard or cancel?" while a guarded command waits.
void unsaved_changes_popup(EditorApp& app, EditorThreadState& state, UiFrame& ui);

inline constexpr const char* kUnsavedTitle = "Ungespeicherte Änderungen";

}  // namespace rw
