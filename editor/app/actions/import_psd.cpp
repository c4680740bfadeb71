// PSD import: layer images, atlas and rig in one step.
#include <algorithm>

#include "core/atlas_binding.h"
#include "editor/app/actions/import.h"
#include "editor/app/files.h"
#include "pipeline/atlas_packer.h"
#include "pipeline/file_names.h"
#include "pipeline/psd_images.h"
#include "pipeline/psd_rig.h"

namespace rw {

namespace fs = std::filesystem;

fs::path import_atlas_path(const EditorApp& app) {
    const std::string& name = app.document.name;
    // With its extension, so a dot in the skeleton name ("hero.v2") is not taken for one.
    return app.project_dir /
           ((name.empty() ? std::string("skeleton") : cap_file_name_component(safe_file_component(name))) + ".atlas");
}

void set_images_folder(EditorApp& app, const fs::path& folder) { app.document.images = folder.string(); }

void import_psd_dialog(EditorApp& app) {
    if (!app.services.dialogs) return;
    const auto chosen = app.services.dialogs->open_file("PSD importieren", {{"Photoshop (*.psd)", {"psd"}}},
                                                        dialog_start_dir(app).string());
    if (!chosen) return;
    const fs::path path(*chosen);
    if (!app.file_path) {
        if (path.has_parent_path()) app.project_dir = path.parent_path();
        if (app.document.name.empty()) app.document.name = path.stem().string();
    }
    import_psd_action(app, path);
}

void import_psd_action(EditorApp& app, const fs::path& psd) {
    const fs::path images = app.project_dir / "images";
    auto imported = import_psd(psd, images);
    if (!imported) {
        app.status = "PSD-Import fehlgeschlagen: " + imported.error();
        return;
    }
    auto atlas = pack_atlas_folder(images, import_atlas_path(app), kImportMaxPageSize, kImportPadding, true);
    if (!atlas) {
        app.status = "Atlas packen fehlgeschlagen: " + atlas.error();
        return;
    }

    app.push_undo();
    SkeletonData& doc = app.document;
    if (doc.bones.empty()) {
        BoneData root;
        root.name = "root";
        doc.bones.push_back(root);
    }
    if (doc.skins.empty()) {
        doc.skins.emplace_back("default");
        doc.defaultSkin = 0;
    }
    size_t parent = 0;
    for (size_t b : app.selection.bones)
        if (b < doc.bones.size()) {
            parent = b;
            break;
        }
    size_t skin = 0;
    if (app.skeleton.skin || doc.defaultSkin)
        skin = std::min(app.skeleton.skin ? *app.skeleton.skin : *doc.defaultSkin, doc.skins.size() - 1);

    const size_t placed = apply_psd_layers(doc, *imported, parent, &*atlas, skin);
    if (!imported->skins.empty()) app.skeleton.skin = doc.find_skin(imported->skins.front());

    app.atlas = std::move(*atlas);
    load_page_textures(app.textures, app.services.textures, atlas_page_paths_in(app.project_dir, *app.atlas));
    bind_atlas_regions(doc, app.atlas->regions);
    set_images_folder(app, images);
    app.mark_document_edited();
    app.status = "PSD importiert: " + std::to_string(placed) + " Ebenen (" + std::to_string(imported->width) + "x" +
                 std::to_string(imported->height) + ")";
}

}  // namespace rw
