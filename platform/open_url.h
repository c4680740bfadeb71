#pragma once
#include <string>
#include <string_view>

#include "core/result.h"

namespace rw {

// True for an http or https URL (scheme in any letter case) with something after the scheme: the
// only kinds a document may make the program open, so a file cannot start a program or open a
// local file through its links.
bool is_web_url(std::string_view url);

// Opens a web URL in the system's browser; refuses every other kind.
Status open_web_url(const std::string& url);

}  // namespace rw
