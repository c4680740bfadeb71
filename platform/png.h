#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace rw {

// 8-bit RGBA, straight alpha, row-major with the top row first.
struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Largest image the codecs accept: width * height * 4 bytes, computed in 64 bits.
inline constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

// Fails with the reason when an image of this size must not be allocated.
Status check_image_size(uint64_t width, uint64_t height);

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes);

// What a PNG's header says without decoding it: its size, and whether every pixel is opaque (no alpha
// channel and no transparency chunk).
struct PngInfo {
    uint32_t width = 0, height = 0;
    bool opaque = false;
};
Result<PngInfo> png_info(std::span<const uint8_t> bytes);
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);
// The same, emptying the image as soon as its pixels are no longer needed, so that many large images
// encoded side by side do not each hold their pixels and their encoding at once.
Result<std::vector<uint8_t>> encode_png(RgbaImage&& image);

// Reads only regular files; anything else is an error, never an exception. Every error names the path.
Result<RgbaImage> read_png_file(const std::string& path);
// A page or art image by its extension: ".jpg" and ".jpeg" (any letter case) as JPEG, else PNG.
Result<RgbaImage> read_image_file(const std::string& path);
// Replaces the target atomically, so a failure leaves no half-written image.
Status write_png_file(const std::string& path, const RgbaImage& image);

}  // namespace rw
