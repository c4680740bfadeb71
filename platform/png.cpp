#include "platform/png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/utf8.h"
#include "platform/file_write.h"
#include "platform/jpeg.h"

namespace rw {

Status check_image_size(uint64_t width, uint64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) return Status::failure("image has no pixels: " + size);
    // Each side fits in 32 bits, so the product cannot overflow 64 bits.
    if (width > UINT32_MAX || height > UINT32_MAX || width * height * 4 > kMaxImageBytes)
        return Status::failure("image too large: " + size);
    return {};
}

namespace {

std::string png_message(const png_image& image, const char* fallback) {
    return image.message[0] ? std::string("png: ") + image.message : std::string("png: ") + fallback;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deflate turns one bit into at most 1032 bytes (a 258-byte match in two bits), so image data that
// would need more than the file's compressed bytes can give is refused before the pixel buffer is
// allocated: a truncated or forged file then costs about what it holds, not what its header declares.
Status check_compressed_size(std::span<const uint8_t> bytes) {
    constexpr size_t signature = 8, ihdrData = 16;  // IHDR data starts after its length and type
    if (bytes.size() < ihdrData + 13) return {};     // libpng has judged the header already
    const uint64_t width = be32(bytes.data() + ihdrData), height = be32(bytes.data() + ihdrData + 4);
    const unsigned depth = bytes[ihdrData + 8], colorType = bytes[ihdrData + 9];
    const unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // Without interlacing each row is a filter byte and its packed samples; interlacing only adds rows.
    const uint64_t rowBytes = (width * channels * depth + 7) / 8;
    const uint64_t raw = height * (1 + rowBytes);
    uint64_t compressed = 0;
    for (size_t pos = signature; bytes.size() - pos >= 8;) {
        const uint64_t length = be32(bytes.data() + pos);
        const bool idat = std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0;
        const uint64_t held = std::min<uint64_t>(length, bytes.size() - pos - 8);
        if (idat) compressed += held;
        if (std::memcmp(bytes.data() + pos + 4, "IEND", 4) == 0 || held < length) break;
        pos += 8 + held + std::min<uint64_t>(4, bytes.size() - pos - 8 - held);
    }
    if (raw > (compressed + 1) * 1032)
        return Status::failure("png: image data of " + std::to_string(compressed) + " bytes cannot hold a " +
                               std::to_string(width) + "x" + std::to_string(height) + " image");
    return {};
}

}  // namespace

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string error = png_message(image, "cannot read the image header");
        png_image_free(&image);
        return Result<RgbaImage>::failure(error);
    }
    if (auto size = check_image_size(image.width, image.height); !size) {
        png_image_free(&image);
        return Result<RgbaImage>::failure("png: " + size.error());
    }
    if (auto data = check_compressed_size(bytes); !data) {
        png_image_free(&image);
        return Result<RgbaImage>::failure(data.error());
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    try {
        out.pixels.resize(size_t(uint64_t(image.width) * image.height * 4));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return Result<RgbaImage>::failure("png: out of memory");
    }
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string error = png_message(image, "cannot decode the image");
        png_image_free(&image);
        return Result<RgbaImage>::failure(error);
    }
    return out;
}

Result<std::vector<uint8_t>> encode_png(const RgbaImage& img) {
    using R = Result<std::vector<uint8_t>>;
    if (auto size = check_image_size(img.width, img.height); !size) return R::failure("png: " + size.error());
    if (img.pixels.size() != uint64_t(img.width) * img.height * 4)
        return R::failure("png: pixel data does not match the image size");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = img.width;
    image.height = img.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.pixels.data(), 0, nullptr)) {
        std::string error = png_message(image, "cannot encode the image");
        png_image_free(&image);
        return R::failure(error);
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.pixels.data(), 0, nullptr)) {
        std::string error = png_message(image, "cannot encode the image");
        png_image_free(&image);
        return R::failure(error);
    }
    out.resize(size);
    return out;
}

namespace {

Result<RgbaImage> read_image_with(const std::string& path, Result<RgbaImage> (*decode)(std::span<const uint8_t>)) {
    // An image within the pixel cap compresses to far less than this.
    constexpr uint64_t kMaxImageFileBytes = uint64_t(2) << 30;
    auto bytes = read_file_bytes(path, kMaxImageFileBytes);
    if (!bytes) return Result<RgbaImage>::failure(bytes.error());
    auto image = decode(*bytes);
    if (!image) return Result<RgbaImage>::failure(path + ": " + image.error());
    return image;
}

}  // namespace

Result<RgbaImage> read_png_file(const std::string& path) { return read_image_with(path, decode_png); }

Result<RgbaImage> read_image_file(const std::string& path) {
    const size_t dot = path.rfind('.'), slash = path.rfind('/');
    const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? std::string()
                                : ascii_lower(std::string_view(path).substr(dot + 1));
    return read_image_with(path, ext == "jpg" || ext == "jpeg" ? decode_jpeg : decode_png);
}

Status write_png_file(const std::string& path, const RgbaImage& image) {
    auto bytes = encode_png(image);
    if (!bytes) return Status::failure(bytes.error());
    return write_file_atomic(path, *bytes);
}

}  // namespace rw
