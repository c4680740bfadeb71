// read_rwt on any bytes; a document it accepts is a fixed point of one more write and read, and a skeleton
// read from it saves to a document that loads to the same skeleton.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>

#include "document_equal.h"
#include "format/binary.h"
#include "format/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto first = rw::read_rwt(std::span<const uint8_t>(data, size));
    if (!first.ok()) return 0;
    // The first write may narrow doubles to singles; after that nothing may change.
    const auto second = rw::read_rwt(rw::write_rwt(*first, size % 2 == 0));
    if (!second.ok()) std::abort();
    const auto third = rw::read_rwt(rw::write_rwt(*second, size % 2 != 0));
    if (!third.ok() || *third != *second) std::abort();
    const auto skeleton = rw::read_skeleton_json(*first, nullptr, 1);
    if (!skeleton) return 0;
    const rw::JsonValue saved = rw::write_skeleton_json(*skeleton);
    const auto again = rw::read_rwt(rw::write_rwt(saved, true));
    if (!again.ok()) std::abort();
    const auto reloaded = rw::read_skeleton_json(*again, nullptr, 1);
    if (!reloaded) {
        std::fprintf(stderr, "saved skeleton fails to load: %s\n", reloaded.error().display().c_str());
        std::abort();
    }
    const auto difference = rw::fuzz::document_difference(saved, rw::write_skeleton_json(*reloaded));
    if (!difference.empty()) {
        std::fprintf(stderr, "saved skeleton changes when loaded and saved again: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
