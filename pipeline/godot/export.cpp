#include "pipeline/godot/export.h"

#include <array>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/utf8.h"
#include "pipeline/file_names.h"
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

std::string folder_name(const fs::path& outDir) {
    std::error_code ec;
    fs::path p = fs::absolute(outDir, ec);
    if (ec) p = outDir;
    p = p.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name == "." || name == ".." ? std::string() : name;
}

// What a failed export takes back: the files it put in place that were not there before, and the
// folders it created (once empty), newest first. Declared before the staged files, so that their
// temporaries are gone before the folders are removed.
class ExportRollback {
public:
    ExportRollback() = default;
    ExportRollback(const ExportRollback&) = delete;
    ExportRollback& operator=(const ExportRollback&) = delete;
    // The files go first; the folders, a member, after them.
    ~ExportRollback() {
        if (kept_) return;
        std::error_code ec;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) fs::remove(*it, ec);
    }

    Status create_folder(const fs::path& folder) { return folders_.create(folder); }

    // Puts the staged files in place in order; a failure takes back the new ones already placed.
    Status commit(std::vector<StagedFile>& staged) {
        for (StagedFile& file : staged) {
            std::error_code ec;
            const bool existed = fs::exists(fs::symlink_status(file.target(), ec));
            if (Status s = file.commit(); !s) return s;
            if (!existed) files_.push_back(file.target());
        }
        kept_ = true;
        folders_.keep();
        return {};
    }

private:
    std::vector<fs::path> files_;
    CreatedFolders folders_;
    bool kept_ = false;
};

// A page image staged for its destination, or already there; neither when nothing could be resolved.
struct PageCopy {
    std::optional<StagedFile> staged;
    bool inPlace = false;
    bool there() const { return staged || inPlace; }
};

// Stages the page image unless it already is the destination.
Result<PageCopy> stage_page(const fs::path& source, const fs::path& destination) {
    using R = Result<PageCopy>;
    std::error_code ec;
    const fs::path from = fs::canonical(source, ec);
    const bool fromOk = !ec;
    const fs::path to = fs::canonical(destination, ec);
    const bool toOk = !ec;
    if (!fromOk && !toOk) return PageCopy{};
    if (fromOk && toOk && from == to) return PageCopy{{}, true};  // already in the output folder
    auto bytes = read_file_bytes(source.string(), kMaxPageBytes);
    if (!bytes) return R::failure(bytes.error());
    auto staged = stage_file(destination.string(), std::span<const uint8_t>(*bytes));
    if (!staged) return R::failure(staged.error());
    return PageCopy{std::move(*staged), false};
}

// File names of one export folder, each capped so that it and a temporary suffix fit a file system's
// 255 bytes, and kept apart also where the file system ignores letter case: a name (in any case)
// already given to another owner (the page or scene the file is for) is numbered apart, while the
// same owner gets its name again.
class FolderNames {
public:
    std::string operator()(const std::string& owner, const std::string& stem, const std::string& extension) {
        std::string name = cap_file_name_component(stem) + extension;
        for (uint64_t n = 2;; ++n) {
            const auto [it, fresh] = owners_.try_emplace(ascii_lower(name), owner);
            if (fresh || it->second == owner) return name;
            const std::string suffix = "_" + std::to_string(n);
            name = cap_file_name_component(stem, kCap - suffix.size()) + suffix + extension;
        }
    }

private:
    static constexpr size_t kCap = 200;
    std::map<std::string, std::string> owners_;  // lower-cased name -> its owner
};

// A page's file name split at its last dot, so that the cap keeps the extension.
std::pair<std::string, std::string> stem_and_extension(const std::string& file) {
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || file.size() - dot > 16) return {file, ""};
    return {file.substr(0, dot), file.substr(dot)};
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
    std::vector<std::optional<size_t>> skins;
    if (options.skin) {
        const auto found = document.find_skin(*options.skin);
        if (!found) return R::failure("skin not found: " + *options.skin);
        skins.push_back(found);
    } else {
        for (size_t i = 0; i < document.skins.size(); ++i) skins.push_back(i);
    }
    if (skins.empty()) skins.push_back(std::nullopt);

    // Every file is staged beside its target and all are put in place together at the end; a failure
    // before that leaves only what was there before.
    ExportRollback rollback;
    std::vector<StagedFile> staged;
    const auto stage = [&](const fs::path& path, const std::string& text) -> Status {
        auto file = stage_file(path.string(), bytes_of(text));
        if (!file) return Status::failure(file.error());
        staged.push_back(std::move(*file));
        return {};
    };

    if (Status s = rollback.create_folder(outDir); !s) return R::failure(s.error());
    const std::string projectFolder = options.name ? *options.name : folder_name(outDir);
    FolderNames names;
    // The fixed entries of the folder are nobody else's.
    names("addon folder", "addons", "");
    names("read-me", "README_godot", ".md");
    const std::string baseName = cap_file_name_component(godot_file_component(document.name, "skeleton"));

    GodotExportSummary summary;
    std::vector<std::string> pageFiles;
    std::vector<std::array<float, 2>> pageSizes;
    bool nearest = false;
    if (project.atlas) {
        const auto& pages = project.atlas->pages;
        for (size_t i = 0; i < pages.size(); ++i) {
            const AtlasPage& page = pages[i];
            const auto [stem, extension] = stem_and_extension(
                godot_file_component(last_component(page.name), "page" + std::to_string(i) + ".png"));
            // Pages of one name in two folders are two files here; the same page twice is one.
            const std::string file = names("page " + fs::path(page.name).lexically_normal().string(), stem, extension);
            const fs::path destination = outDir / file;
            // A page that leaves the project folder is never read; it and a missing image are named in
            // the summary, and no scene points at a file this export did not write.
            bool written = false;
            if (const auto source = page_inside_project(project.project_dir, page.name)) {
                std::error_code ec;
                if (fs::is_regular_file(*source, ec)) {
                    auto copy = stage_page(*source, destination);
                    if (!copy) return R::failure(copy.error());
                    written = copy->there();
                    if (copy->staged) staged.push_back(std::move(*copy->staged));
                }
                if (!written) summary.missing.push_back(page.name);
            } else {
                summary.outside.push_back(page.name);
            }
            summary.pages.push_back(destination);
            pageFiles.push_back(written ? file : std::string());
            pageSizes.push_back({page.width, page.height});
            if (equals_ci(page.minFilter, "nearest") || equals_ci(page.magFilter, "nearest")) nearest = true;
        }
    }

    const fs::path addon = outDir / "addons" / "rigwright";
    if (Status s = rollback.create_folder(addon); !s) return R::failure(s.error());
    const std::string texts[4] = {godot_plugin_cfg(), godot_plugin_gd(), godot_skeleton_script(), godot_icon_svg()};
    const char* addonFiles[4] = {"plugin.cfg", "plugin.gd", "rigwright_skeleton.gd", "icon.svg"};
    for (size_t i = 0; i < 4; ++i)
        if (Status s = stage(addon / addonFiles[i], texts[i]); !s) return R::failure(s.error());

    const auto definition = std::make_shared<const SkeletonData>(document);
    for (const std::optional<size_t>& skin : skins) {
        std::string stem = baseName;
        if (skins.size() >= 2 && skin != document.defaultSkin)
            stem += "_" + godot_file_component(godot_node_name(document.skins[*skin].name), "_");
        const fs::path path = outDir / names("scene " + (skin ? std::to_string(*skin) : std::string()), stem, ".tscn");
        const std::string text =
            write_godot_scene(definition, skin, fps, options.loop, pageFiles, pageSizes, nearest, projectFolder, summary);
        if (Status s = stage(path, text); !s) return R::failure(s.error());
        summary.scenes.push_back(path);
    }
    if (Status s = stage(outDir / "README_godot.md", godot_readme(baseName, projectFolder)); !s) return R::failure(s.error());
    if (Status s = rollback.commit(staged); !s) return R::failure(s.error());
    return summary;
}

}  // namespace rw
