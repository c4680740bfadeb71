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

// A layer's channel data left in the file's bytes (which must outlive it), decoded on demand by
// decode_psd_pixels; the sizes were checked when the document was read.
struct PsdEncodedPixels {
    uint32_t width = 0, height = 0;
    uint16_t mode = 0;
    bool alpha = false;  // an alpha channel is stored; without one the pixels are opaque
    struct Channel {
        int offset;  // 0..3 in the RGBA pixel
        std::span<const uint8_t> data;
    };
    std::vector<Channel> channels;
    std::string label;  // names the layer in errors
};

struct PsdReaderLayer {
    std::optional<std::string> name;  // UTF-8; the Unicode name when the file has one
    bool hidden = false;
    std::optional<float> opacity;  // 0 to 1
    std::optional<double> left, top;
    std::optional<std::vector<PsdReaderLayer>> children;  // set for groups (even empty ones)
    std::optional<RgbaImage> pixels;                // straight alpha; none for groups and empty layers
    bool has_mask = false;                          // a layer mask is stored; it is not applied to the pixels
    std::optional<PsdEncodedPixels> encoded;        // instead of `pixels` when reading deferred them
};

struct PsdDocument {
    uint32_t width = 0, height = 0;
    std::vector<PsdReaderLayer> layers;  // bottom layer first, as stored
};

// Never reads past the end of `bytes`; every size is checked against what is left before anything
// is allocated. Errors name what is wrong ("unsupported colour mode 4", "truncated layer records"),
// and the layer when one is (layer 3 "arm": truncated channel image data). Deferred, no pixels are
// decoded: each layer keeps its channel data in `bytes` instead, so a large document costs one layer
// at a time.
enum class PsdPixelMode { Decoded, Deferred };
Result<PsdDocument> read_psd(std::span<const uint8_t> bytes, PsdPixelMode mode = PsdPixelMode::Decoded);

// The pixels of a deferred layer; errors name the layer as read_psd does.
Result<RgbaImage> decode_psd_pixels(const PsdEncodedPixels& encoded);

}  // namespace rw
