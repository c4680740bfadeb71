#pragma once
// The File-menu command "Nach Godot exportieren (.tscn + Addon)…": the target folder, the project as
// the export reads it, and the outcome in the status line.
#include <filesystem>

#include "editor/app/state.h"

namespace rw {

// The export's input built from the editor: copies of the document and the atlas, the project folder
// and "{name}.json" in it as the file path.
LoadedProject godot_export_input(const EditorApp& app);

// Asks for the target folder ("Zielordner für den Godot-Export"), then export_godot_action; cancel
// does nothing.
void export_godot_dialog(EditorApp& app);
// Exports into the folder and reports in the status line; changes nothing else.
void export_godot_action(EditorApp& app, const std::filesystem::path& target);

}  // namespace rw
