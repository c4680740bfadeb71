#include "pipeline/godot/export.h"

#include <array>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/file_write.h"
#include "pipeline/godot/addon.h"
#include "pipeline/godot/scene.h"
#include "pipeline/godot/text.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxPageBytes = uint64_t(1) << 30;

bool equals_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The last component of a page name; both separators count, since atlases come from any system.
std::string_view last_component(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A page name that stays inside the project folder: relative, and no ".." component.
bool inside_project(std::string_view name) {
    const fs::path p(name);
    if (p.has_root_name() || p.has_root_directory()) return false;
    for (const fs::path& part : p.lexically_normal())
        if (part == "..") return false;
    return true;
}

std::string folder_name(const fs::path& outDir) {
    std::error_code ec;
    fs::path p = fs::absolute(outDir, ec);
    if (ec) p = outDir;
    p = p.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name == "." || name == ".." ? std::string() : name;
}

Status create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Status::failure("cannot create folder " + folder.string() + ": " + ec.message());
    if (!fs::is_directory(folder, ec)) return Status::failure("cannot create folder " + folder.string() + ": not a folder");
    return {};
}

Status copy_page(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    const fs::path from = fs::canonical(source, ec);
    const bool fromOk = !ec;
    const fs::path to = fs::canonical(destination, ec);
    const bool toOk = !ec;
    if (!fromOk && !toOk) return {};
    if (fromOk && toOk && from == to) return {};  // already in the output folder
    auto bytes = read_file_bytes(source.string(), kMaxPageBytes);
    if (!bytes) return Status::failure(bytes.error());
    return write_file_atomic(destination.string(), std::span<const uint8_t>(*bytes));
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The most tracks a sample of any exported scene can key: every region and mesh of every skin counted.
size_t tracks_per_sample(const SkeletonData& d) {
    size_t polygons = 0;
    for (const Skin& skin : d.skins)
        for (const auto& [key, attachment] : skin.attachments)
            if (attachment && (attachment->kind() == AttachmentKind::Region || attachment->kind() == AttachmentKind::Mesh))
                ++polygons;
    return d.bones.size() * 4 + d.slots.size() * 2 + polygons * 4;
}

}  // namespace

Result<GodotExportSummary> export_godot(const LoadedProject& project, const fs::path& outDir,
                                        const GodotExportOptions& options) {
    using R = Result<GodotExportSummary>;
    const SkeletonData& document = project.document;
    float fps = options.fps ? *options.fps : (document.fps > 0 ? document.fps : 30.0f);
    fps = fps >= 1 ? fps : 1;  // also NaN
    // Refused before anything is written: a bake of this size would not finish or not fit in memory.
    if (Status size = check_godot_bake_size(document, fps, tracks_per_sample(document)); !size) return R::failure(size.error());

    if (Status s = create_folder(outDir); !s) return R::failure(s.error());
    const std::string projectFolder = options.name ? *options.name : folder_name(outDir);
    const std::string baseName = godot_file_component(document.name, "skeleton");

    GodotExportSummary summary;
    std::vector<std::string> pageFiles;
    std::vector<std::array<float, 2>> pageSizes;
    bool nearest = false;
    if (project.atlas) {
        const auto& pages = project.atlas->pages;
        for (size_t i = 0; i < pages.size(); ++i) {
            const AtlasPage& page = pages[i];
            const std::string file =
                godot_file_component(last_component(page.name), "page" + std::to_string(i) + ".png");
            const fs::path destination = outDir / file;
            // A page name that leaves the project folder is never read; like a missing image, it is passed over.
            if (inside_project(page.name)) {
                const fs::path source = project.project_dir / page.name;
                std::error_code ec;
                if (fs::exists(fs::status(source, ec)) && !ec)
                    if (Status s = copy_page(source, destination); !s) return R::failure(s.error());
            }
            summary.pages.push_back(destination);
            pageFiles.push_back(file);
            pageSizes.push_back({page.width, page.height});
            if (equals_ci(page.minFilter, "nearest") || equals_ci(page.magFilter, "nearest")) nearest = true;
        }
    }

    const fs::path addon = outDir / "addons" / "rigwright";
    if (Status s = create_folder(addon); !s) return R::failure(s.error());
    {
        const std::string texts[4] = {godot_plugin_cfg(), godot_plugin_gd(), godot_skeleton_script(), godot_icon_svg()};
        const char* names[4] = {"plugin.cfg", "plugin.gd", "rigwright_skeleton.gd", "icon.svg"};
        std::vector<FileContents> files;
        for (size_t i = 0; i < 4; ++i)
            files.push_back({(addon / names[i]).string(), std::vector<uint8_t>(texts[i].begin(), texts[i].end())});
        if (Status s = write_files_atomic(files); !s) return R::failure(s.error());
    }

    std::vector<std::optional<size_t>> skins;
    if (options.skin) {
        const auto found = document.find_skin(*options.skin);
        if (!found) return R::failure("skin not found: " + *options.skin);
        skins.push_back(found);
    } else {
        for (size_t i = 0; i < document.skins.size(); ++i) skins.push_back(i);
    }
    if (skins.empty()) skins.push_back(std::nullopt);

    // Every scene and the read-me are complete on disk before the first one takes its final name.
    const auto definition = std::make_shared<const SkeletonData>(document);
    std::vector<StagedFile> staged;
    for (const std::optional<size_t>& skin : skins) {
        std::string file = baseName + ".tscn";
        if (skins.size() >= 2 && skin != document.defaultSkin)
            file = baseName + "_" + godot_file_component(godot_node_name(document.skins[*skin].name), "_") + ".tscn";
        const fs::path path = outDir / file;
        const std::string text =
            write_godot_scene(definition, skin, fps, options.loop, pageFiles, pageSizes, nearest, projectFolder, summary);
        auto stagedFile = stage_file(path.string(), bytes_of(text));
        if (!stagedFile) return R::failure(stagedFile.error());
        staged.push_back(std::move(*stagedFile));
        summary.scenes.push_back(path);
    }
    {
        const std::string readme = godot_readme(baseName, projectFolder);
        auto stagedFile = stage_file((outDir / "README_godot.md").string(), bytes_of(readme));
        if (!stagedFile) return R::failure(stagedFile.error());
        staged.push_back(std::move(*stagedFile));
    }
    for (StagedFile& file : staged)
        if (Status s = file.commit(); !s) return R::failure(s.error());
    return summary;
}

}  // namespace rw
