// read_psd on any bytes: it must fail cleanly or give a tree whose pixel buffers match their sizes,
// no deeper than the reader's limit and with names no longer than it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "platform/psd.h"

namespace {

void check(const std::vector<rw::PsdReaderLayer>& layers) {
    std::vector<std::pair<const std::vector<rw::PsdReaderLayer>*, size_t>> todo{{&layers, 0}};
    while (!todo.empty()) {
        const auto [list, depth] = todo.back();
        todo.pop_back();
        if (depth > rw::kMaxPsdGroupDepth) std::abort();
        for (const rw::PsdReaderLayer& l : *list) {
            if (l.pixels && l.pixels->pixels.size() != uint64_t(l.pixels->width) * l.pixels->height * 4) std::abort();
            if (l.opacity && (*l.opacity < 0 || *l.opacity > 1)) std::abort();
            if (l.name && l.name->size() > std::max<size_t>(2 * 255, rw::kMaxPsdNameBytes)) std::abort();
            if (l.children) todo.emplace_back(&*l.children, depth + 1);
        }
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
    check(doc->layers);
    return 0;
}
