#include "platform/png.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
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

Result<PngInfo> png_info(std::span<const uint8_t> bytes) {
    using R = Result<PngInfo>;
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return R::failure("png: not a PNG file");
    PngInfo info;
    info.width = be32(bytes.data() + 16);
    info.height = be32(bytes.data() + 20);
    const unsigned colorType = bytes[25];
    info.opaque = colorType != 4 && colorType != 6;
    for (size_t pos = 8; info.opaque && bytes.size() - pos >= 8;) {
        const uint64_t length = be32(bytes.data() + pos);
        if (std::memcmp(bytes.data() + pos + 4, "tRNS", 4) == 0) info.opaque = false;
        if (std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0) break;  // tRNS must come before
        if (length > bytes.size() - pos - 8) break;
        pos += 12 + length;
        if (pos > bytes.size()) break;
    }
    return info;
}

namespace {

// libdeflate at this level writes files within a few per cent of zlib's default at a fraction of its
// time; lower levels lose more size on soft gradients than they gain in speed.
constexpr int kDeflateLevel = 6;

// One compressor per thread: images are encoded side by side, and a compressor is not shared.
libdeflate_compressor* thread_compressor() {
    struct Owned {
        libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
        ~Owned() { libdeflate_free_compressor(c); }
    };
    thread_local Owned owned;
    return owned.c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void put_chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(libdeflate_crc32(0, out.data() + start, out.size() - start)));
}

uint64_t cost(const uint8_t* d, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += uint8_t(d[i] < 128 ? d[i] : 256 - d[i]);
    return sum;
}

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Each row with the filter whose bytes have the smallest sum as signed values, the usual PNG
// heuristic: it keeps the files of soft art small at little cost.
void filter_rows(const RgbaImage& img, uint8_t* out) {
    const size_t stride = size_t(img.width) * 4;
    std::vector<uint8_t> zero(stride, 0), trial(stride * 4);
    for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* row = img.pixels.data() + y * stride;
        const uint8_t* up = y ? row - stride : zero.data();
        uint8_t* sub = trial.data();
        uint8_t* vert = sub + stride;
        uint8_t* avg = vert + stride;
        uint8_t* pae = avg + stride;
        for (size_t i = 0; i < 4; ++i) {
            sub[i] = row[i];
            vert[i] = uint8_t(row[i] - up[i]);
            avg[i] = uint8_t(row[i] - (up[i] >> 1));
            pae[i] = uint8_t(row[i] - up[i]);  // Paeth of (0, up, 0) is up
        }
        for (size_t i = 4; i < stride; ++i) {
            sub[i] = uint8_t(row[i] - row[i - 4]);
            vert[i] = uint8_t(row[i] - up[i]);
            avg[i] = uint8_t(row[i] - ((row[i - 4] + up[i]) >> 1));
            pae[i] = uint8_t(row[i] - paeth(row[i - 4], up[i], up[i - 4]));
        }
        const uint8_t* best = row;
        uint8_t type = 0;
        uint64_t least = cost(row, stride);
        const uint8_t* const candidates[4] = {sub, vert, avg, pae};
        for (uint8_t k = 0; k < 4; ++k)
            if (const uint64_t c = cost(candidates[k], stride); c < least) least = c, best = candidates[k], type = uint8_t(k + 1);
        uint8_t* line = out + y * (stride + 1);
        line[0] = type;
        std::memcpy(line + 1, best, stride);
    }
}

// Written here rather than through libpng, whose zlib at its default level took most of an import's
// time; the output is a plain PNG (IHDR, IDAT, IEND) that every reader opens. `consumed`, when given,
// is the image itself, emptied once its rows are filtered.
Result<std::vector<uint8_t>> encode_rgba(const RgbaImage& img, RgbaImage* consumed) {
    using R = Result<std::vector<uint8_t>>;
    if (auto size = check_image_size(img.width, img.height); !size) return R::failure("png: " + size.error());
    if (img.pixels.size() != uint64_t(img.width) * img.height * 4)
        return R::failure("png: pixel data does not match the image size");
    libdeflate_compressor* compressor = thread_compressor();
    if (!compressor) return R::failure("png: out of memory");
    try {
        const size_t rows = size_t(img.height) * (size_t(img.width) * 4 + 1);
        std::vector<uint8_t> filtered(rows);
        filter_rows(img, filtered.data());
        const uint32_t width = img.width, height = img.height;
        if (consumed) *consumed = RgbaImage{};
        // One IDAT chunk, compressed in place behind the signature, the header and the chunk's start.
        constexpr size_t kData = 8 + 25 + 8;
        std::vector<uint8_t> out;
        out.resize(kData + libdeflate_zlib_compress_bound(compressor, rows));
        const size_t n = libdeflate_zlib_compress(compressor, filtered.data(), rows, out.data() + kData, out.size() - kData);
        if (n == 0) return R::failure("png: cannot encode the image");
        filtered = {};
        out.resize(kData + n);
        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // 8-bit RGBA, not interlaced
        for (int k = 0; k < 4; ++k) {
            header[k] = uint8_t(width >> (24 - 8 * k));
            header[4 + k] = uint8_t(height >> (24 - 8 * k));
        }
        std::vector<uint8_t> head(kSignature, kSignature + 8);
        put_chunk(head, "IHDR", header);
        put32(head, uint32_t(n));  // below 2^31: images are capped far lower
        head.insert(head.end(), {'I', 'D', 'A', 'T'});
        std::memcpy(out.data(), head.data(), kData);
        put32(out, uint32_t(libdeflate_crc32(0, out.data() + kData - 4, n + 4)));
        put_chunk(out, "IEND", {});
        // The bound is what incompressible data needs; art that compresses well must not keep it.
        if (out.capacity() > out.size() + out.size() / 8) out.shrink_to_fit();
        return out;
    } catch (const std::bad_alloc&) {
        return R::failure("png: out of memory");
    }
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) { return encode_rgba(image, nullptr); }

Result<std::vector<uint8_t>> encode_png(RgbaImage&& image) { return encode_rgba(image, &image); }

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
