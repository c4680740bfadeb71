/*
 * Runs well-formed and broken byte strings through validation, lossy conversion and a decode loop
 * that encodes again, expecting both conversions to give one replacement character for each
 * malformed byte.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace rw {
namespace {

// The three bytes are U+FFFD, the replacement character, in UTF-8.
std::string replacements(int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += "\xEF\xBF\xBD";
    return out;
}

TEST(Utf8, DecodesWellFormedAndReplacesEveryMalformedByte) {
    struct Case {
        const char* name;
        std::string in;
        bool valid;
        std::string lossy;
    };
    const Case cases[] = {
        {"ascii", "abc", true, "abc"},
        {"two to four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"overlong slash", "\xC0\xAF", false, replacements(2)},
        {"surrogate", "\xED\xA0\x80", false, replacements(3)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, replacements(4)},
        {"cut sequence", "a\xE2\x82", false, "a" + replacements(2)},
        {"stray continuation", "\x80z", false, replacements(1) + "z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_utf8(c.in), c.valid) << c.name;
        const std::string& want = c.lossy;
        EXPECT_EQ(utf8_lossy(c.in), want) << c.name;
        std::string decoded;
        // next_code_point moves i on itself, by a single byte when that byte is malformed, so the
        // loop has no increment of its own.
        for (size_t i = 0; i < c.in.size();) append_utf8(decoded, next_code_point(c.in, i));
        EXPECT_EQ(decoded, want) << c.name;
    }
}

TEST(Utf8, AsciiLowerLeavesOtherBytesAlone) {
    EXPECT_EQ(ascii_lower("PNG.Atlas"), "png.atlas");
    EXPECT_EQ(ascii_lower("\xC3\x84Z"), "\xC3\x84z");  // Ä stays, only ASCII folds
}

}  // namespace
}  // namespace rw
