#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rw {

// The one rule for a name that becomes one file-name component inside a chosen folder: path
// separators, control characters and the characters Windows forbids become "_", as do blanks at
// either end (the atlas text trims them) and leading dots (a hidden file; "." and ".." are no
// component). Empty becomes "_". Letters of any script and inner dots stay ("hero.v2").
std::string safe_file_component(std::string_view name);

// Most file systems refuse a component above 255 bytes, and writers add suffixes ("_2", ".png",
// temporary names), so names are cut well below that.
constexpr size_t kMaxFileNameComponentBytes = 200;

// The name cut to at most `max_bytes`, never inside a UTF-8 sequence (a malformed byte counts as one
// character). Two long names that share their first `max_bytes` give the same result: callers that
// need distinct files keep them apart with their own numbering after capping.
std::string cap_file_name_component(std::string_view name, size_t max_bytes = kMaxFileNameComponentBytes);

// The one rule for the atlas pages that save-as, the ZIP package and the Godot export read: the file
// an atlas page name stands for when it lies inside the project folder, with every symbolic link on
// the way resolved (in the name and in the folder alike); none for an absolute name, one that leads
// out with "..", and one that a link leads out of the folder. The empty name is the folder itself:
// inside, but no image, so readers find it missing. Read the returned path, so what is read is what
// was checked.
std::optional<std::filesystem::path> page_inside_project(const std::filesystem::path& project_dir,
                                                         std::string_view page_name);

}  // namespace rw
