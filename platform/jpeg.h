#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

// JPEG to 8-bit RGBA (opaque), under the same pixel cap as PNG. Corrupt or truncated data fails:
// the decoder's warnings (which it would otherwise fill over with grey) count as errors.
Result<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes);

}  // namespace rw
