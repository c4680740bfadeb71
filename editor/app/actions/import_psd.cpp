// PSD import: layer images, atlas and rig in one step.
#include <algorithm>
#include <set>

#include "core/atlas_binding.h"
#include "editor/app/actions/import.h"
#include "editor/app/files.h"
#include "pipeline/atlas_packer.h"
#include "pipeline/file_names.h"
#include "pipeline/psd_images.h"
#include "pipeline/psd_rig.h"

namespace rw {

namespace fs = std::filesystem;

// An empty document name gives skeleton.atlas. The name is made safe before it is capped, so the
// cap measures the text that is really used. The result depends on project_dir and the document
// name, so both have to be settled before import_psd_action runs.
fs::path import_atlas_path(const EditorApp& app) {
    const std::string& name = app.document.name;
    // With its extension, so a dot in the skeleton name ("hero.v2") is not taken for one.
    return app.project_dir /
           ((name.empty() ? std::string("skeleton") : cap_file_name_component(safe_file_component(name))) + ".atlas");
}

// Kept as text in the document; skin_atlas_images_folder reads it back and resolves a relative
// value against the project folder.
void set_images_folder(EditorApp& app, const fs::path& folder) { app.document.images = folder.string(); }

void import_psd_dialog(EditorApp& app) {
    if (!app.services.dialogs) return;
    const auto chosen = app.services.dialogs->open_file("PSD importieren", {{"Photoshop (*.psd)", {"psd"}}},
                                                        dialog_start_dir(app).string());
    if (!chosen) return;
    const fs::path path(*chosen);
    // A project without a file adopts the folder of the PSD and, if unnamed, its stem:
    // art/hero.psd gives the folder art and the name hero. This comes before the import because
    // the images folder and the atlas path are derived from both. A project with a file keeps its
    // own.
    if (!app.file_path) {
        if (path.has_parent_path()) app.project_dir = path.parent_path();
        if (app.document.name.empty()) app.document.name = path.stem().string();
    }
    import_psd_action(app, path);
}

void import_psd_action(EditorApp& app, const fs::path& psd) {
    const fs::path images = app.project_dir / "images";
    const fs::path atlas_path = import_atlas_path(app);
    auto imported = stage_psd(psd, images, PsdPageLimits{kImportMaxPageSize, kImportPadding});
    if (!imported) {
        // A layer too large for a page is refused while staging, but it is the packing that fails.
        const bool too_large = imported.error().ends_with(" larger than max page size");
        // The case is told apart by the end of the message alone, so that wording has to stay in
        // step with the error text of the staging.
        app.status = (too_large ? "Atlas packen fehlgeschlagen: " : "PSD-Import fehlgeschlagen: ") + imported.error();
        return;
    }
    // The pack reads the staged layers and the folder's other images; the images and the pages go
    // in place together, only when everything is ready.
    auto atlas = [&]() -> Result<Atlas> {
        auto listed = list_png_files(images);
        if (!listed) return Result<Atlas>::failure(listed.error());
        // A staged layer replaces a folder image of the same file name. With arm.png and bg.png in
        // the folder and a layer arm, kept holds only bg.png and the pack sees the new arm once,
        // not twice.
        std::set<std::string> staged_names;
        for (const PackSource& s : imported->sources) staged_names.insert(s.name + ".png");
        std::vector<fs::path> kept;
        for (fs::path& path : *listed)
            if (!staged_names.contains(path.filename().string())) kept.push_back(std::move(path));
        // In file-name order, as the folder would list them once the staged images are in place.
        std::vector<std::pair<std::string, PackSource>> keyed;
        for (PackSource& s : pack_sources(kept)) keyed.emplace_back(s.file.filename().string(), std::move(s));
        for (const PackSource& s : imported->sources) keyed.emplace_back(s.name + ".png", s);
        // The keys carry the extension because it changes the order: arm-2.png sorts before
        // arm.png, since '-' comes before '.', while the bare names sort the other way round.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<PackSource> sources;
        for (auto& [key, s] : keyed) sources.push_back(std::move(s));
        if (sources.empty()) return Result<Atlas>::failure("no png files in " + images.string());
        StagedFolder::remove_stale(atlas_path.parent_path().string());
        auto pages = StagedFolder::open(atlas_path.parent_path().string());
        if (!pages) return Result<Atlas>::failure(pages.error());
        auto packed = stage_pack(std::move(sources), atlas_path, kImportMaxPageSize, kImportPadding, true, *pages);
        if (!packed) return packed;
        StagedFolder* groups[] = {&imported->images, &*pages};
        if (auto committed = StagedFolder::commit_all(groups); !committed) return Result<Atlas>::failure(committed.error());
        return packed;
    }();
    if (!atlas) {
        app.status = "Atlas packen fehlgeschlagen: " + atlas.error();
        return;
    }
    // Reached only once the commit has succeeded; the failures above return without it.
    imported->made->keep();

    // Taken after the steps that can fail and before the first change to the document, so a failed
    // import adds no undo step and one undo also covers a root bone or default skin added here.
    app.push_undo();
    SkeletonData& doc = app.document;
    // Bone 0 and skin 0 are the fallbacks below, so both have to exist. With no skins, size() - 1
    // would wrap round to a huge index.
    if (doc.bones.empty()) {
        BoneData root;
        root.name = "root";
        doc.bones.push_back(root);
    }
    if (doc.skins.empty()) {
        doc.skins.emplace_back("default");
        doc.defaultSkin = 0;
    }
    // The first selected bone that still exists becomes the parent. With five bones, a selection
    // of only bone 9 falls back to bone 0.
    size_t parent = 0;
    for (size_t b : app.selection.bones)
        if (b < doc.bones.size()) {
            parent = b;
            break;
        }
    size_t skin = 0;
    if (app.skeleton.skin || doc.defaultSkin)
        skin = std::min(app.skeleton.skin ? *app.skeleton.skin : *doc.defaultSkin, doc.skins.size() - 1);

    // Has to run before the atlas is moved into the app, as it still reads the local one.
    const size_t placed = apply_psd_layers(doc, imported->import, parent, &*atlas, skin);
    if (!imported->import.skins.empty()) app.skeleton.skin = doc.find_skin(imported->import.skins.front());

    app.atlas = std::move(*atlas);
    load_page_textures(app.textures, app.services.textures, atlas_page_paths_in(app.project_dir, *app.atlas));
    // Binding waits until the new attachments are in the document and the atlas is in its final
    // place.
    bind_atlas_regions(doc, app.atlas->regions);
    set_images_folder(app, images);
    app.mark_document_edited();
    app.status = "PSD importiert: " + std::to_string(placed) + " Ebenen (" + std::to_string(imported->import.width) + "x" +
                 std::to_string(imported->import.height) + ")";
}

}  // namespace rw
