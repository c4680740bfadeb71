#pragma once
// Skeleton files by extension: reading with the atlas beside them, writing the JSON text or the
// .rwt container with the atlas beside them, and the file-system lookups of the file actions.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"
#include "editor/app/services.h"
#include "editor/app/state.h"
#include "format/atlas.h"
#include "pipeline/file_names.h"
#include "platform/file_write.h"

namespace rw {

// The text after the last dot of the file name; none for a name without a dot, a name whose only
// dot is its first character (".atlas") and the names "." and "..".
std::optional<std::string> path_extension(const std::filesystem::path& path);
// The extension compared case-insensitively for the ASCII letters.
bool has_extension_ci(const std::filesystem::path& path, std::string_view lower);
// The path with its extension replaced (or added when it has none): hero.json -> hero.atlas.
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// Reads a skeleton file (".rwt" own binary, ".skel" binary, anything else JSON text) at scale 1 with
// the atlas of the same stem, else the folder's atlas (find_atlas_in_folder).
Result<LoadedProject, LoadError> load_skeleton_file(const std::filesystem::path& path);

// Writes the document (".rwt" in any case: the compressed own binary, else indented JSON text) and,
// when given, the atlas beside it under the extension "atlas"; both files are staged before either
// replaces its old file, so a failure leaves the old ones as they were. A ".skel" target is written
// as ".json" beside it, since the load dispatch reads ".skel" as the binary format; a target whose
// extension is "atlas" is refused. `extra` files (page images copied along) join the same group.
// Returns the path the skeleton was written to.
Result<std::filesystem::path, LoadError> save_skeleton_file(const std::filesystem::path& path,
                                                           const SkeletonData& document, const Atlas* atlas,
                                                           std::vector<FileContents> extra = {});

// The page images an atlas saved into `to` needs beside it, read from `from` where the atlas was
// loaded: none when both are one folder. A page already there with the same bytes is left alone; one
// with other bytes is never overwritten (the save fails). Pages whose name leaves the folder are not
// copied, and missing ones are passed over; both are named in `warnings`.
Result<std::vector<FileContents>, LoadError> page_copies(const Atlas& atlas, const std::filesystem::path& from,
                                                         const std::filesystem::path& to,
                                                         std::vector<std::string>& warnings);

// The first file of a folder, in path order, whose extension is exactly "atlas"; none when the
// folder cannot be listed or holds none.
std::optional<std::filesystem::path> find_atlas_in_folder(const std::filesystem::path& folder);

// The start folder of every native file dialog: the project folder when it exists, else the
// user's home folder ("USERPROFILE"), else ".".
std::filesystem::path dialog_start_dir(const EditorApp& app);

// The page images of an atlas: the project folder (or a given folder) joined with each page name.
std::vector<std::filesystem::path> atlas_page_paths(const EditorApp& app, const Atlas& atlas);
std::vector<std::filesystem::path> atlas_page_paths_in(const std::filesystem::path& folder, const Atlas& atlas);

// Replaces every page texture of the cache by the images at the paths (one per page, in page
// order). A page that cannot be read gets no texture and the size (1, 1); its warning (the reader's
// error, which names the path) is returned, in page order. Without a texture service every page is read for its size
// only and gets no texture.
std::vector<std::string> load_page_textures(TextureCache& cache, TextureService* textures,
                                            const std::vector<std::filesystem::path>& paths);

// The first existing location of a resource that comes with the editor: the name relative to the
// working folder, then beside the executable and in up to three of its ancestors.
std::optional<std::filesystem::path> resource_path_candidates(const std::filesystem::path& name);

// The proposed file name of the save dialogs: the skeleton name ("skeleton" when empty) and the
// extension.
std::string proposed_file_name(const SkeletonData& document, std::string_view extension);

}  // namespace rw
