#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "editor/app/state.h"

namespace rw {

// Beyond this total of skeleton, atlas and page bytes a package is refused before it is built.
inline constexpr uint64_t kMaxPackageBytes = uint64_t(1) << 30;

// The archive entry of an atlas page: its relative path with empty and "." parts dropped and each
// other part made a safe file name, so ".." or an absolute name cannot leave the unpacked folder.
std::string package_entry_name(std::string_view page_name);

struct ProjectPackage {
    std::vector<uint8_t> archive;
    // Page names left out: images that cannot be read, and names that leave the project folder.
    std::vector<std::string> missing, outside;
};

// The archive of the project: "{stem}.json", "{stem}.atlas" and the page images under the names the
// packed atlas refers to; name-derived file names are capped so that every entry can be extracted.
// Pages that are missing or outside the project are left out and listed; anything else it cannot
// pack (an empty document text, a project over the size cap) fails the whole package.
Result<ProjectPackage> build_project_package(const EditorApp& app);

}  // namespace rw
