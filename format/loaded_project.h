#pragma once
#include <filesystem>
#include <optional>

#include "core/skeleton_data.h"
#include "format/atlas.h"

namespace rw {

// A skeleton file as read, before it becomes the editor's document or goes to an export.
struct LoadedProject {
    SkeletonData document;
    std::filesystem::path project_dir;  // the file's folder, "." when the path has none
    std::filesystem::path file_path;    // as given
    std::optional<Atlas> atlas;
    std::optional<std::filesystem::path> atlas_path;
};

}  // namespace rw
