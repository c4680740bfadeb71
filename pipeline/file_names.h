#pragma once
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

}  // namespace rw
