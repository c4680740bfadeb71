#pragma once
// Our own reader of the layer tree of Photoshop documents (PSD, version 1): 8-bit RGB(A) and
// greyscale, layers with raw, RLE or ZIP channel data, groups marked by section dividers, Unicode names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

// Documents from real tools nest groups a few dozen levels deep; deeper trees are refused, so
// nothing that walks one recurses without bound.
inline constexpr size_t kMaxPsdGroupDepth = 256;

// Photoshop keeps at most 255 UTF-16 units per name; longer Unicode names are cut to this many
// bytes (whole characters), so no name is larger than anything that copies it expects.
inline constexpr size_t kMaxPsdNameBytes = 1024;

struct PsdReaderLayer {
    std::optional<std::string> name;  // UTF-8; the Unicode name when the file has one
    bool hidden = false;
    std::optional<float> opacity;  // 0 to 1
    std::optional<double> left, top;
    std::optional<std::vector<PsdReaderLayer>> children;  // set for groups (even empty ones)
    std::optional<RgbaImage> pixels;                // straight alpha; none for groups and empty layers
    bool has_mask = false;                          // a layer mask is stored; it is not applied to the pixels
};

struct PsdDocument {
    uint32_t width = 0, height = 0;
    std::vector<PsdReaderLayer> layers;  // bottom layer first, as stored
};

// Never reads past the end of `bytes`; every size is checked against what is left before anything
// is allocated. Errors name what is wrong ("unsupported colour mode 4", "truncated layer records").
Result<PsdDocument> read_psd(std::span<const uint8_t> bytes);

}  // namespace rw
