// PNG-folder import: the folder becomes the project's atlas.
#include <algorithm>
#include <set>
#include <system_error>

#include "core/atlas_binding.h"
#include "editor/app/actions/import.h"
#include "editor/app/files.h"
#include "pipeline/atlas_packer.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// A path as one comparable key: the same file reached through "a/./b" or a link compares equal.
std::string file_key(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return (ec ? path.lexically_normal() : canonical).string();
}

// The page images this program wrote for this project: the pages of the atlas at the import's atlas
// path (the skeleton's own atlas by the load rule) and of the loaded atlas, in the project folder.
std::set<std::string> own_pages(const EditorApp& app, const fs::path& atlasFile) {
    std::set<std::string> out;
    const auto add = [&](const Atlas& atlas) {
        for (const AtlasPage& page : atlas.pages)
            if (auto path = page_inside_project(app.project_dir, page.name)) out.insert(file_key(*path));
    };
    std::error_code ec;
    if (fs::is_regular_file(atlasFile, ec))
        if (auto bytes = read_file_bytes(atlasFile.string(), uint64_t(64) << 20))
            if (auto atlas = read_atlas(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
                add(*atlas);
    if (app.atlas) add(*app.atlas);
    return out;
}

std::string page_name(const std::string& stem, size_t page) {
    return page == 0 ? stem + ".png" : stem + "-" + std::to_string(page) + ".png";
}

// The first page stem ("skeleton", "skeleton_2", …) whose every page is free or one of ours.
std::string free_page_stem(const fs::path& folder, const std::string& stem, size_t pages,
                           const std::set<std::string>& ours) {
    for (size_t n = 1;; ++n) {
        const std::string candidate = n == 1 ? stem : stem + "_" + std::to_string(n);
        bool free = true;
        for (size_t i = 0; i < pages && free; ++i) {
            const fs::path path = folder / page_name(candidate, i);
            std::error_code ec;
            free = !fs::exists(fs::symlink_status(path, ec)) || ours.contains(file_key(path));
        }
        if (free) return candidate;
    }
}

// Packs the folder's images, leaving out the project's own earlier pages, into pages beside the
// atlas that never replace a file of the user's.
Result<Atlas> pack_folder(const EditorApp& app, const fs::path& folder) {
    using R = Result<Atlas>;
    const fs::path atlasFile = import_atlas_path(app);
    const std::set<std::string> ours = own_pages(app, atlasFile);
    auto listed = list_png_files(folder);
    if (!listed) return R::failure(listed.error());
    std::vector<fs::path> paths;
    for (fs::path& path : *listed)
        if (!ours.contains(file_key(path))) paths.push_back(std::move(path));
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    if (paths.empty()) return R::failure("no png files in " + folder.string());

    std::error_code ec;
    if (fs::exists(fs::symlink_status(atlasFile, ec)) && !fs::is_regular_file(fs::symlink_status(atlasFile, ec)))
        return R::failure(atlasFile.string() + " exists and is not an atlas file; it was not replaced");
    const fs::path out = atlasFile.parent_path();
    StagedFolder::remove_stale(out.string());
    auto staged = StagedFolder::open(out.string());
    if (!staged) return R::failure(staged.error());
    auto atlas = stage_pack(pack_sources(paths), atlasFile, kImportMaxPageSize, kImportPadding, true, *staged,
                            [&](size_t pages) { return free_page_stem(out, atlasFile.stem().string(), pages, ours); });
    if (!atlas) return atlas;
    if (auto committed = staged->commit(); !committed) return R::failure(committed.error());
    return atlas;
}

}  // namespace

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
    auto atlas = pack_folder(app, folder);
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
