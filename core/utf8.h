#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rw {

// Appends one code point as UTF-8; the caller passes valid code points only.
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[i] (overlong forms, surrogates and code points
// above U+10FFFF are not), 0 when there is none; `cp` receives its code point.
size_t utf8_sequence_at(std::string_view s, size_t i, char32_t& cp);

// Decodes one sequence at `i` and steps past it; a malformed one yields U+FFFD and one byte.
char32_t next_code_point(std::string_view s, size_t& i);

bool valid_utf8(std::string_view s);

// Every malformed byte becomes U+FFFD, so any byte string gives usable text.
std::string utf8_lossy(std::string_view s);

// Lower-cases A–Z only: for comparisons of extensions, tags and file names that must not depend
// on the locale.
std::string ascii_lower(std::string_view s);

}  // namespace rw
