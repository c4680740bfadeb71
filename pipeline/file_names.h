#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rw {

// The one rule for a name that becomes one file-name component inside a chosen folder: path
// separators, control characters and the characters Windows forbids become "_", as do blanks at
// either end (the atlas text trims them) and leading dots (a hidden file; "." and ".." are no
// component). Empty becomes "_". Letters of any script and inner dots stay ("hero.v2").
std::string safe_file_component(std::string_view name);

// A name cut to at most `max_bytes` bytes, never inside a UTF-8 sequence, so that the name, a
// numbering suffix, an extension and a temporary suffix still fit the 255 bytes a file name may hold.
// Names that differ only after the cut become equal: callers that need them apart number them.
std::string cap_file_name_component(std::string_view name, size_t max_bytes = 200);

}  // namespace rw
