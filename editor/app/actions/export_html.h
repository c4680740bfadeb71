#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rw {

// Beyond this the player page is refused before its text is built.
inline constexpr uint64_t kMaxHtmlPageBytes = uint64_t(1) << 30;

// RFC 4648 standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);
// The text with &, <, >, " and ' as character references, safe in element text and attribute values.
std::string html_escape(std::string_view text);
// The shortest decimal text that reads back as the same 32-bit float: 24, 12.5, 13.333333.
std::string shortest_float_text(float value);

struct HtmlPlayer {
    std::string title;  // raw; escaped where it is written
    uint32_t frame_width = 0, frame_height = 0;
    size_t frames = 1;
    float fps = 10;
    std::string_view strip_base64;
};
// The self-contained player page that plays the strip.
std::string html_player_page(const HtmlPlayer& player);

}  // namespace rw
