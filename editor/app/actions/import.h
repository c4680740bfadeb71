#pragma once
// Bringing artwork into the project: a Photoshop document becomes images, an atlas and a rig; a
// folder of PNG images becomes the project's atlas. Both report through the status line only.
#include <filesystem>

#include "editor/app/state.h"

namespace rw {

// Both imports pack with these.
inline constexpr uint32_t kImportMaxPageSize = 2048;
inline constexpr uint32_t kImportPadding = 2;

// The atlas file of the imports: the project folder joined with the skeleton name ("skeleton"
// when empty) as one safe file-name component, and ".atlas".
std::filesystem::path import_atlas_path(const EditorApp& app);

// Native open dialog, then import_psd_action; without a current file the project folder follows the PSD and
// an empty skeleton name takes its stem.
void import_psd_dialog(EditorApp& app);
// Writes the layer images into "{project}/images", packs that folder, and builds bones, slots and
// region attachments as one undo step.
void import_psd_action(EditorApp& app, const std::filesystem::path& psd);

// Native folder dialog, then import_png_folder; without a current file the project folder becomes
// the chosen folder's parent.
void import_png_folder_dialog(EditorApp& app);
// Packs the folder into the project's atlas and binds the document's attachments to it, as one undo
// step.
void import_png_folder(EditorApp& app, const std::filesystem::path& folder);

void set_images_folder(EditorApp& app, const std::filesystem::path& folder);

}  // namespace rw
