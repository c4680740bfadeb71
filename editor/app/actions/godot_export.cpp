/*
 * Connects the editor to the Godot exporter. The dialog function picks a folder and hands it to
 * the action, which builds a project from the editor's current state, runs the export and turns
 * the summary or the error into the status text. The exporter gets a copy of the document as it
 * stands in memory, so unsaved edits are exported too.
 */
#include "editor/app/actions/godot_export.h"

#include <string>

#include "editor/app/document_names.h"
#include "editor/app/files.h"
#include "pipeline/godot/export.h"

namespace rw {

LoadedProject godot_export_input(const EditorApp& app) {
    LoadedProject project;
    project.document = app.document;
    project.project_dir = app.project_dir;
    project.file_path = app.project_dir / (app.document.name + ".json");
    project.atlas = app.atlas;
    return project;
}

void export_godot_dialog(EditorApp& app) {
    // Without a dialog service the command does nothing and leaves the status as it was.
    if (!app.services.dialogs) return;
    const auto chosen = app.services.dialogs->pick_folder("Zielordner f\u00fcr den Godot-Export", dialog_start_dir(app).string());
    if (chosen) export_godot_action(app, *chosen);
}

void export_godot_action(EditorApp& app, const std::filesystem::path& target) {
    GodotExportOptions options;
    options.loop = true;
    const auto summary = export_godot(godot_export_input(app), target, options);
    if (!summary) {
        app.status = "Godot-Export fehlgeschlagen: " + summary.error();
        return;
    }
    app.status = "Godot-Export: " + std::to_string(summary->scenes.size()) + " Szene(n), " +
                 std::to_string(summary->bones) + " Bones, " + std::to_string(summary->polygons) + " Polygone, " +
                 std::to_string(summary->animations) + " Animationen nach " + target.string();
    // As save-as words them: the pages left out, whose textures the scenes leave out too.
    if (!summary->missing.empty()) app.status += "; Seitenbild fehlt: " + join(summary->missing, ", ");
    // Left-out pages do not fail the export; they are appended to the success message.
    if (!summary->outside.empty())
        app.status += "; Seitenbild au\u00dferhalb des Projekts nicht kopiert: " + join(summary->outside, ", ");
}

}  // namespace rw
