#pragma once
// The editor's own dialog windows: the one open dialog (EditorApp.dialog) with its body, the
// creation dialogs, the About window and the problems window; and the openers that preset a
// dialog's inputs.
#include <cstddef>
#include <string>
#include <vector>

#include "editor/app/state.h"

namespace rw {

// Room kept free around a dialog window at each edge of the editor's window, in points.
inline constexpr float kDialogMargin = 8;

// Once per frame, after the canvas: the window of the open dialog, if any.
void dialog_window(EditorApp& app);
// The contents of a dialog window; `close` asks the window to close at the end of the frame.
void dialog_body(DialogKind kind, EditorApp& app, bool& close);
// Inside an open combo box: one entry per name; a click on another entry stores its position.
// True when the index changed.
bool name_choice_combo(const std::vector<std::string>& names, size_t& index);

// Bodies (creation_dialogs.cpp, about_dialog.cpp).
void about_dialog(EditorApp& app, bool& close);
void slider_dialog(EditorApp& app, bool& close);
void constraint_dialog(EditorApp& app, DialogKind kind, bool& close);  // IK and transform
void path_constraint_dialog(EditorApp& app, bool& close);
void name_dialog(EditorApp& app, DialogKind kind, bool& close);  // event, skin, new and renamed animation
void attachment_dialog(EditorApp& app, bool& close);
void physics_dialog(EditorApp& app, bool& close);
void merge_skins_dialog(EditorApp& app, bool& close);
void export_dialog(EditorApp& app, DialogKind kind, bool& close);  // the four image exports (export_dialogs.cpp)

// The problems window (problems_window.cpp): a free window with a close box.
void problems_window(EditorApp& app);
// One row's click: selects what the problem names.
void select_problem_target(EditorApp& app, const Problem& problem);

// Openers: each presets the fields its dialog reads and opens it, replacing an open dialog.
void open_about_dialog(EditorApp& app);
void open_slider_dialog(EditorApp& app);
void open_morph_dialog(EditorApp& app);
void open_ik_dialog(EditorApp& app);
void open_transform_dialog(EditorApp& app);
void open_path_dialog(EditorApp& app);
void open_event_dialog(EditorApp& app);
void open_skin_dialog(EditorApp& app);
void open_new_animation_dialog(EditorApp& app);
void open_rename_animation_dialog(EditorApp& app);
void open_attachment_dialog(EditorApp& app);
void open_physics_dialog(EditorApp& app);
void open_merge_skins_dialog(EditorApp& app);
void open_problems_window(EditorApp& app);  // checks the document first
void open_export_png_dialog(EditorApp& app);
void open_export_gif_dialog(EditorApp& app);
void open_export_sequence_dialog(EditorApp& app);
void open_export_html_dialog(EditorApp& app);

// The maker's page and the demo artwork's page behind the About and Help links.
inline constexpr const char* kMakerUrl = "https://rigwright.example.org";
inline constexpr const char* kArtworkUrl = "https://rigwright.example.org/demos";

}  // namespace rw
