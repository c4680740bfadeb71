// read_atlas on any text; whatever it accepts must write and read back with the same structure.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto first = rw::read_atlas(text);
    if (!first.ok()) return 0;
    for (const rw::AtlasRegion& r : first->regions)
        if (r.page >= first->pages.size()) std::abort();

    // Sizes below one pixel truncate to 0 when written, and a region needs a sized page.
    for (const rw::AtlasPage& p : first->pages)
        if (!(p.width >= 1 && p.height >= 1)) return 0;
    const auto second = rw::read_atlas(rw::write_atlas(*first));
    if (!second.ok() || second->pages.size() != first->pages.size() ||
        second->regions.size() != first->regions.size())
        std::abort();
    for (size_t i = 0; i < first->pages.size(); ++i) {
        const rw::AtlasPage &a = first->pages[i], &b = second->pages[i];
        if (a.name != b.name || a.format != b.format || a.minFilter != b.minFilter || a.magFilter != b.magFilter ||
            a.wrapU != b.wrapU || a.wrapV != b.wrapV || a.pma != b.pma)
            std::abort();
    }
    for (size_t i = 0; i < first->regions.size(); ++i) {
        const rw::AtlasRegion &a = first->regions[i], &b = second->regions[i];
        if (a.name != b.name || a.page != b.page || a.degrees != b.degrees) std::abort();
    }
    return 0;
}
