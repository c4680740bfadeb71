#pragma once
// The .rwt container: a JSON document value in a compact tagged encoding with a table of repeated
// texts, optionally raw-Deflate compressed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "format/load_error.h"
#include "format/json_value.h"

namespace rw {

enum class RwtTag : uint8_t {
    Null = 0,
    False = 1,
    True = 2,
    Int = 3,
    F32 = 4,
    F64 = 5,
    InlineString = 6,
    StringRef = 7,
    Array = 8,
    Object = 9,
    F32Array = 10,
};

// Limits the reader puts on what a file may demand.
inline constexpr size_t kRwtMaxPayload = size_t{64} << 20;  // inflated bytes
inline constexpr int kRwtMaxDepth = 512;                     // nested arrays and objects
inline constexpr size_t kRwtMaxReserve = size_t{1} << 20;    // entries reserved ahead of reading

// State of encoding one document.
struct RwtWriter {
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::vector<uint8_t> body;
    std::vector<std::string> strings;  // in order of first use
    std::unordered_map<std::string, uint64_t, TextHash, std::equal_to<>> lookup;

    // Index of `text` in the table, appended when new.
    uint64_t intern(std::string_view text);
    void write_value(const JsonValue& value);
};

// The file's bytes; compressed (flags 1) or not (flags 0).
std::vector<uint8_t> write_rwt(const JsonValue& document, bool compress);

// The document that write_rwt was given.
Result<JsonValue, LoadError> read_rwt(std::span<const uint8_t> bytes);

// Reads at `pos` within the payload and moves `pos` past what was read.
Result<uint64_t, LoadError> read_rwt_varint(std::span<const uint8_t> payload, size_t& pos);
Result<std::string, LoadError> read_rwt_string(std::span<const uint8_t> payload, size_t& pos);
Result<JsonValue, LoadError> read_rwt_value(std::span<const uint8_t> payload, size_t& pos,
                                            const std::vector<std::string>& strings);

}  // namespace rw
