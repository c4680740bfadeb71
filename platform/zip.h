#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace rw {

// One file of an archive; the bytes are borrowed and must live until the call returns.
struct ZipInput {
    std::string name;  // relative, "/" between folders
    std::span<const uint8_t> bytes;
};

// An archive in memory, entries in the given order, each deflated at level 6, dated 1980-01-01
// 00:00:00 and marked as a regular Unix file with mode 0644, so the same input gives the same bytes.
// Fails with the archive writer's text, or when a name is empty, absolute or repeated.
Result<std::vector<uint8_t>> build_zip(std::span<const ZipInput> entries);

// What an archive holds, for checking one.
struct ZipEntryInfo {
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t compression = 0;  // 8: deflate
    uint16_t dos_time = 0, dos_date = 0;
    uint8_t opsys = 0;
    uint32_t external_attributes = 0;
};
Result<std::vector<ZipEntryInfo>> read_zip(std::span<const uint8_t> archive);

}  // namespace rw
