#pragma once
// Our own reader of the layer tree of Photoshop documents (PSD, version 1): 8-bit RGB(A) and
// greyscale, layers with raw or RLE channel data, groups marked by section dividers, Unicode names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

struct PsdLayer {
    std::optional<std::string> name;  // UTF-8; the Unicode name when the file has one
    bool hidden = false;
    std::optional<float> opacity;  // 0 to 1
    std::optional<double> left, top;
    std::optional<std::vector<PsdLayer>> children;  // set for groups (even empty ones)
    std::optional<RgbaImage> pixels;                // straight alpha; none for groups and empty layers
    bool has_mask = false;                          // a layer mask is stored; it is not applied to the pixels
};

struct PsdDocument {
    uint32_t width = 0, height = 0;
    std::vector<PsdLayer> layers;  // bottom layer first, as stored
};

// Never reads past the end of `bytes`; every size is checked against what is left before anything
// is allocated. Errors name what is wrong ("unsupported colour mode 4", "truncated layer records").
Result<PsdDocument> read_psd(std::span<const uint8_t> bytes);

}  // namespace rw
