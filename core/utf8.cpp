/*
 * Decodes, checks and repairs UTF-8 through one strict decoder, utf8_sequence_at. It returns 0 for
 * a malformed sequence; the repairing callers then step one byte, so their loops keep advancing,
 * while valid_utf8 stops. The decoder reads its first byte unchecked, so the index must be below
 * the string's size.
 */
#include "core/utf8.h"

namespace rw {

size_t utf8_sequence_at(std::string_view s, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0) len = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, c = b0 & 0x07;
    else return 0;
    // A sequence cut off by the end of the string is malformed; this also keeps the reads below in
    // bounds.
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // `least` is indexed by length, which rejects overlong forms: C0 80 decodes to 0, below the
    // 0x80 required of two bytes.
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    cp = c;
    return len;
}

char32_t next_code_point(std::string_view s, size_t& i) {
    char32_t cp = 0;
    const size_t len = utf8_sequence_at(s, i, cp);
    i += len ? len : 1;
    return len ? cp : 0xFFFD;
}

bool valid_utf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_sequence_at(s, i, cp);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_sequence_at(s, i, cp);
        if (len) out.append(s.substr(i, len));
        else out += "\xEF\xBF\xBD";
        // Stepping a single byte lets a valid sequence right after a bad byte survive. A truncated
        // E2 82 becomes two replacement characters.
        i += len ? len : 1;
    }
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace rw
