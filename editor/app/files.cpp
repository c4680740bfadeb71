/*
 * Loads a skeleton together with its atlas and saves both back, choosing the format by file
 * extension. Loading settles the atlas first, because the skeleton readers take it as an argument,
 * and a failure to read or parse either one ends the load. Saving builds the bytes of all files in
 * memory before it touches the disk, then makes the folders and hands the whole set to one write.
 * Page images go separately: page_copies collects them as file contents, in the form
 * save_skeleton_file takes as its extra files.
 */
#include "editor/app/files.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include "core/atlas_binding.h"
#include "core/utf8.h"
#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "format/skel_binary.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// Beyond this a skeleton or atlas file is refused before it is read into memory.
constexpr uint64_t kMaxReadBytes = maxJsonTextBytes;

// The file name without its extension, by the rule of path_extension.
std::string file_stem(const fs::path& path) {
    // The extra 1 is the dot: "hero.v2.json" has 12 characters and the extension "json", so 12 - 4
    // - 1 = 7 remain, "hero.v2".
    const std::string name = path.filename().string();
    const auto ext = path_extension(path);
    return ext ? name.substr(0, name.size() - ext->size() - 1) : name;
}

Result<std::vector<uint8_t>, LoadError> read_bytes(const fs::path& path) {
    auto bytes = read_file_bytes(path.string(), kMaxReadBytes);
    if (!bytes) return Result<std::vector<uint8_t>, LoadError>::failure(LoadError::io(bytes.error()));
    return std::move(*bytes);
}

Result<std::string, LoadError> read_text(const fs::path& path) {
    auto bytes = read_bytes(path);
    if (!bytes) return Result<std::string, LoadError>::failure(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!valid_utf8(text))
        return Result<std::string, LoadError>::failure(LoadError::io(path.string() + " is not valid UTF-8 text"));
    return text;
}

// The error_code overload does not throw; a path whose status cannot be determined counts as
// absent.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

std::optional<std::string> path_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "." || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    // Only the last dot counts, and a leading one belongs to the name: "a.b.json" gives "json",
    // ".atlas" gives none. "name." gives an empty extension, which differs from none.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// The second argument must already be lower case, since only the path's extension is folded.
bool has_extension_ci(const fs::path& path, std::string_view lower) {
    const auto ext = path_extension(path);
    return ext && ascii_lower(*ext) == lower;
}

// The extension is passed without its dot. "hero.skel" with "json" becomes "hero.json", and a name
// that has no extension gains one.
fs::path with_extension(const fs::path& path, std::string_view extension) {
    fs::path out = path;
    out.replace_filename(file_stem(path) + "." + std::string(extension));
    return out;
}

std::optional<fs::path> find_atlas_in_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // the listing itself failed: what it gave so far still counts
        const fs::path& p = it->path();
        // Exact case is required here, and a name without an extension compares unequal.
        if (path_extension(p) != "atlas") continue;
        // An entry that cannot be read as a file (a folder, a dangling link, no read permission) is
        // skipped, so that a readable atlas beside it is still found.
        std::error_code status;
        if (!it->is_regular_file(status) || status || ::access(p.c_str(), R_OK) != 0) continue;
        found.push_back(p);
    }
    if (found.empty()) return std::nullopt;
    // Directory listings come in no particular order; taking the smallest path makes the choice
    // independent of it.
    return *std::min_element(found.begin(), found.end());
}

Result<LoadedProject, LoadError> load_skeleton_file(const fs::path& path) {
    using R = Result<LoadedProject, LoadError>;
    LoadedProject project;
    project.file_path = path;
    // A bare file name has an empty parent, which could not be listed as a folder, so it becomes
    // the current one.
    project.project_dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();

    // An atlas with the skeleton's own stem wins over others in the folder. With neither, the
    // project loads without an atlas, but one that exists and cannot be read or parsed fails the
    // load.
    fs::path atlasPath = with_extension(path, "atlas");
    if (!path_exists(atlasPath))
        if (auto found = find_atlas_in_folder(project.project_dir)) atlasPath = *found;
    if (path_exists(atlasPath)) {
        auto text = read_text(atlasPath);
        if (!text) return R::failure(text.error());
        auto atlas = read_atlas(*text);
        if (!atlas) return R::failure(atlas.error());
        project.atlas = std::move(*atlas);
        project.atlas_path = atlasPath;
    }
    const Atlas* atlas = project.atlas ? &*project.atlas : nullptr;

    // Only a starting value: each branch below either assigns the result or returns, so this error
    // never reaches the caller.
    auto read = Result<SkeletonData, LoadError>::failure(LoadError::io("unread"));
    if (has_extension_ci(path, "rwt")) {
        auto bytes = read_bytes(path);
        if (!bytes) return R::failure(bytes.error());
        read = read_rwt_skeleton(*bytes, atlas, 1.0f);
    } else if (has_extension_ci(path, "skel")) {
        auto bytes = read_bytes(path);
        if (!bytes) return R::failure(bytes.error());
        read = load_skel(*bytes, atlas, 1.0f);
    } else {
        // Every extension other than rwt and skel, or none at all, is read as JSON text.
        auto text = read_text(path);
        if (!text) return R::failure(text.error());
        read = read_skeleton_json_text(*text, atlas, 1.0f);
    }
    if (!read) return R::failure(read.error());
    project.document = std::move(*read);

    // File names may hold bytes that are not UTF-8, so the stem is converted before it becomes the
    // document's name.
    if (project.document.name.empty()) project.document.name = utf8_lossy(file_stem(path));
    if (project.atlas) bind_atlas_regions(project.document, project.atlas->regions);
    return project;
}

// Returns the path really written, which can differ from the one asked for: "hero.skel" comes back
// as "hero.json". Callers that remember the file need the returned path.
Result<fs::path, LoadError> save_skeleton_file(const fs::path& path, const SkeletonData& document, const Atlas* atlas,
                                               std::vector<FileContents> extra) {
    using R = Result<fs::path, LoadError>;
    // The atlas text would land on the skeleton, or the skeleton would pose as the folder's atlas.
    if (has_extension_ci(path, "atlas"))
        return R::failure(LoadError::io("a skeleton cannot be saved as an .atlas file: " + path.string()));
    // JSON under a .skel name could not be opened again: the load dispatch reads .skel as binary.
    const fs::path target = has_extension_ci(path, "skel") ? with_extension(path, "json") : path;

    if (auto problem = unwritable_linked_mesh(document)) return R::failure(LoadError::io(*problem));
    std::vector<FileContents> files(1);
    files[0].path = target.string();
    if (has_extension_ci(target, "rwt")) {
        files[0].bytes = write_rwt_skeleton(document, true);
        // Empty output counts as the writer's failure, so an empty file never replaces an existing
        // skeleton.
        if (files[0].bytes.empty()) return R::failure(LoadError::io("the document could not be written as .rwt"));
    } else {
        const std::string text = to_json_text(document);
        if (text.empty()) return R::failure(LoadError::io("the document could not be written as JSON text"));
        files[0].bytes.assign(text.begin(), text.end());
    }
    if (atlas) {
        const std::string text = write_atlas(*atlas);
        // The atlas takes the stem of the target, which is where load_skeleton_file looks first.
        files.push_back(FileContents{with_extension(target, "atlas").string(), {text.begin(), text.end()}});
    }
    std::vector<fs::path> pageFolders;
    for (FileContents& file : extra) {
        // The folder is taken before the move below, which may leave the path empty.
        pageFolders.push_back(fs::path(file.path).parent_path());
        files.push_back(std::move(file));
    }
    // A folder in the way would only refuse the rename, possibly after the skeleton was replaced.
    for (const FileContents& file : files) {
        std::error_code ec;
        if (fs::is_directory(file.path, ec)) return R::failure(LoadError::io(file.path + " is a folder"));
    }
    // Page copies may need sub-folders; made only now, and taken back when the save fails.
    CreatedFolders made;
    for (const fs::path& folder : pageFolders)
        if (auto created = made.create(folder); !created) return R::failure(LoadError::io(created.error()));
    if (auto written = write_files_atomic(files); !written) return R::failure(LoadError::io(written.error()));
    // Reached only once the write has succeeded; the failure returns above skip it.
    made.keep();
    return target;
}

Result<std::vector<FileContents>, LoadError> page_copies(const Atlas& atlas, const fs::path& from, const fs::path& to,
                                                         std::vector<std::string>& warnings) {
    using R = Result<std::vector<FileContents>, LoadError>;
    std::vector<FileContents> copies;
    std::error_code ec;
    const fs::path source_dir = from.empty() ? fs::path(".") : from, target_dir = to.empty() ? fs::path(".") : to;
    // Within one folder the images are already in place. A target that does not exist yet compares
    // as not equivalent, so it goes on to the copying.
    if (fs::equivalent(source_dir, target_dir, ec)) return copies;
    // A page image may be large, but never larger than the image codecs take.
    constexpr uint64_t kMaxPageFileBytes = uint64_t(2) << 30;
    for (const AtlasPage& page : atlas.pages) {
        const fs::path name = fs::path(page.name).lexically_normal();
        const auto source = page_inside_project(source_dir, page.name);
        if (!source) {
            // A page outside the project or one that cannot be read costs only a warning, and the
            // remaining pages are still collected.
            warnings.push_back("Seitenbild außerhalb des Projekts nicht kopiert: " + page.name);
            continue;
        }
        const fs::path target = target_dir / name;
        auto bytes = read_file_bytes(source->string(), kMaxPageFileBytes);
        if (!bytes) {
            warnings.push_back("Seitenbild fehlt: " + (source_dir / name).string());
            continue;
        }
        if (fs::exists(target, ec)) {
            auto there = read_file_bytes(target.string(), kMaxPageFileBytes);
            // An identical file already at the target needs no copy. Different content fails the
            // whole call, dropping the copies gathered so far; nothing has been written at this
            // point.
            if (there && *there == *bytes) continue;
            return R::failure(LoadError::io(target.string() + " exists and is another file; it was not overwritten"));
        }
        copies.push_back(FileContents{target.string(), std::move(*bytes)});
    }
    return copies;
}

}  // namespace rw
