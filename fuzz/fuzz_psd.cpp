// read_psd on any bytes: it must fail cleanly or give a tree whose pixel buffers match their sizes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/psd.h"

namespace {

void check(const std::vector<rw::PsdLayer>& layers, int depth) {
    if (depth > 40000) std::abort();
    for (const rw::PsdLayer& l : layers) {
        if (l.pixels && l.pixels->pixels.size() != uint64_t(l.pixels->width) * l.pixels->height * 4) std::abort();
        if (l.opacity && (*l.opacity < 0 || *l.opacity > 1)) std::abort();
        if (l.children) check(*l.children, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto doc = rw::read_psd(std::span<const uint8_t>(data, size));
    if (!doc.ok()) {
        if (doc.error().empty()) std::abort();
        return 0;
    }
    if (doc->width == 0 || doc->height == 0) std::abort();
    check(doc->layers, 0);
    return 0;
}
