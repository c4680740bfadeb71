/*
 * Finds regions by a linear name search and appends new ones, converting their pixel rectangles to
 * fractions of the page size.
 */
#include "format/atlas.h"

namespace rw {

const AtlasRegion* Atlas::find_region(std::string_view name) const {
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    // The returned pointer points into the vector, so a later append may invalidate it.
    return nullptr;
}

void Atlas::add_region(std::string_view name, size_t page, float x, float y, float width, float height,
                       float offsetX, float offsetY, float originalWidth, float originalHeight,
                       int32_t degrees) {
    const AtlasPage& p = pages[page];
    AtlasRegion r;
    r.name = std::string(name);
    r.page = page;
    // Needs a nonzero page size: x 64 on a page 256 wide gives u 0.25.
    r.u = x / p.width;
    r.v = y / p.height;
    r.u2 = (x + width) / p.width;
    r.v2 = (y + height) / p.height;
    r.width = width;
    r.height = height;
    r.offsetX = offsetX;
    r.offsetY = offsetY;
    r.originalWidth = originalWidth;
    r.originalHeight = originalHeight;
    r.degrees = degrees;
    regions.push_back(std::move(r));
}

}  // namespace rw
