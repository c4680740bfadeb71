#pragma once
#include <string>
#include <string_view>

namespace rw {

// The one rule for a name that becomes one file-name component inside a chosen folder: path
// separators, control characters and the characters Windows forbids become "_", as do blanks at
// either end (the atlas text trims them) and leading dots (a hidden file; "." and ".." are no
// component). Empty becomes "_". Letters of any script and inner dots stay ("hero.v2").
std::string safe_file_component(std::string_view name);

}  // namespace rw
