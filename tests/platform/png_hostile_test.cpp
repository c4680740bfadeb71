// PNG files whose header promises far more than their data holds.
#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/png.h"

namespace rw {
namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// An 8-bit RGBA PNG of the given size whose image data is `idat`, compressed.
std::vector<uint8_t> png_with(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
    z.resize(size);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

TEST(PngHostile, DataTooSmallForTheDeclaredSizeIsRefusedBeforeDecoding) {
    // A few rows of zeros under a header of 16384 x 16384: the pixel buffer would be 1 GiB.
    const auto forged = png_with(16384, 16384, std::vector<uint8_t>(4 * (1 + 16384 * 4)));
    auto image = decode_png(forged);
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().find("cannot hold a 16384x16384 image"), std::string::npos) << image.error();

    // The most compressible image there is, all zeros, still decodes: its data is at the deflate limit.
    const uint32_t side = 512;
    const auto zeros = png_with(side, side, std::vector<uint8_t>(side * (1 + side * 4)));
    auto decoded = decode_png(zeros);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pixels, std::vector<uint8_t>(side * side * 4));
}

}  // namespace
}  // namespace rw
