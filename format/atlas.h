#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/atlas_region.h"
#include "core/result.h"
#include "format/load_error.h"

namespace rw {

struct AtlasPage {
    std::string name;
    std::string minFilter = "Linear", magFilter = "Linear";
    std::string wrapU = "ClampToEdge", wrapV = "ClampToEdge";
    std::string format = "RGBA8888";
    float width = 0, height = 0;
    bool pma = false;

    friend bool operator==(const AtlasPage&, const AtlasPage&) = default;
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;  // all pages, in file order

    // The first region of exactly that name, in list order.
    const AtlasRegion* find_region(std::string_view name) const;

    // Appends a region given in pixels; `page` must index an existing page. Width and height are
    // not swapped for rotated regions (the packer never rotates).
    void add_region(std::string_view name, size_t page, float x, float y, float width, float height,
                    float offsetX, float offsetY, float originalWidth, float originalHeight,
                    int32_t degrees);
};

// Reads the text of an `.atlas` file, old ("xy", "size", "orig", "offset") or new ("bounds",
// "offsets") key spelling.
Result<Atlas, LoadError> read_atlas(std::string_view text);

// The `.atlas` text in the new key spelling; every page setting that differs from the reader's
// default is written, so reading the text back gives the same pages.
std::string write_atlas(const Atlas& atlas);

}  // namespace rw
