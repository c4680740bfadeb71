// read_rwt on any bytes; a document it accepts is a fixed point of one more write and read.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>

#include "format/binary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto first = rw::read_rwt(std::span<const uint8_t>(data, size));
    if (!first.ok()) return 0;
    // The first write may narrow doubles to singles; after that nothing may change.
    const auto second = rw::read_rwt(rw::write_rwt(*first, size % 2 == 0));
    if (!second.ok()) std::abort();
    const auto third = rw::read_rwt(rw::write_rwt(*second, size % 2 != 0));
    if (!third.ok() || *third != *second) std::abort();
    return 0;
}
