#pragma once
// The File-menu command "Atlas pro Skin packen…": one atlas per skin with only that skin's images.
#include <filesystem>

#include "editor/app/state.h"

namespace rw {

// Where the skin atlases take their images from: the document's images folder (relative to the
// project folder when relative), else the project folder's "images".
std::filesystem::path skin_atlas_images_folder(const EditorApp& app);

// Asks for the target folder ("Zielordner für die Skin-Atlanten"); cancel does nothing.
void export_skin_atlases_dialog(EditorApp& app);
// Packs into the folder (created when missing) and reports in the status line.
void export_skin_atlases(EditorApp& app, const std::filesystem::path& target);

}  // namespace rw
