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
    const auto problem = rw::fuzz::save_reload_problem(*skeleton, [](const rw::JsonValue& document) {
        const auto read = rw::read_rwt(rw::write_rwt(document, true));
        if (!read.ok()) return rw::Result<rw::SkeletonData, rw::LoadError>::failure(read.error());
        return rw::read_skeleton_json(*read, nullptr, 1);
    });
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
