#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace rw {

// One packed image of an atlas page; attachments hold whole copies so drawing never needs the atlas.
struct AtlasRegion {
    std::string name;
    size_t page = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;  // (u, v) to (u2, v2) on the page, v down
    float width = 0, height = 0;          // trimmed size, unrotated
    float offsetX = 0, offsetY = 0;       // whitespace trimmed left and below
    float originalWidth = 0, originalHeight = 0;
    int32_t degrees = 0;                  // 90: stored rotated
};

}  // namespace rw
