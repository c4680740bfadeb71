// PNG-folder import: the folder becomes the project's atlas.
#include "core/atlas_binding.h"
#include "editor/app/actions/import.h"
#include "editor/app/files.h"
#include "pipeline/atlas_packer.h"

namespace rw {

namespace fs = std::filesystem;

void import_png_folder_dialog(EditorApp& app) {
    if (!app.services.dialogs) return;
    const auto chosen = app.services.dialogs->pick_folder("Ordner mit PNG-Bildern w\u00e4hlen", dialog_start_dir(app).string());
    if (!chosen) return;
    fs::path folder(*chosen);
    if (folder.filename().empty()) folder = folder.parent_path();  // "a/b/" names the folder b
    if (!app.file_path && folder.has_parent_path()) app.project_dir = folder.parent_path();
    import_png_folder(app, folder);
}

void import_png_folder(EditorApp& app, const fs::path& folder) {
    auto atlas = pack_atlas_folder(folder, import_atlas_path(app), kImportMaxPageSize, kImportPadding, true);
    if (!atlas) {
        app.status = "Import fehlgeschlagen: " + atlas.error();
        return;
    }
    // Binding changes the attachments' regions: one undo step, like the PSD import.
    app.push_undo();
    app.atlas = std::move(*atlas);
    load_page_textures(app.textures, app.services.textures, atlas_page_paths_in(app.project_dir, *app.atlas));
    bind_atlas_regions(app.document, app.atlas->regions);
    set_images_folder(app, folder);
    app.mark_document_edited();
    app.status = "Atlas gepackt: " + std::to_string(app.atlas->regions.size()) + " Regionen";
}

}  // namespace rw
