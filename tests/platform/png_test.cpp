/*
 * Checks the PNG encoder and decoder against each other, in memory and through files. Synthetic
 * images are encoded, decoded and compared byte for byte, while damaged or inconsistent input must
 * come back as an error. The local crc32() and put_be32() let a test alter a header field and
 * still leave a valid checksum.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/png.h"
#include "tool_check.h"

namespace rw {
namespace {

// Channels wrap modulo 256 on larger images: alpha is 45 at x = 7, and at x = 9 the value 255 -
// 270 becomes 241.
RgbaImage gradient(uint32_t w, uint32_t h) {
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 60), p[2] = uint8_t(x ^ y), p[3] = uint8_t(255 - x * 30);
        }
    return img;
}

uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

TEST(Png, RoundTripKeepsEveryByte) {
    // Rows that pick each filter (flat, gradients, noise), single pixels and rows, and a large image.
    RgbaImage noise{1100, 1000, std::vector<uint8_t>(1100 * 1000 * 4)};
    // A fixed seed makes the noise the same on every run. The top byte is taken because the low
    // bits of such a generator repeat quickly.
    uint32_t state = 1;
    for (uint8_t& b : noise.pixels) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    RgbaImage mixed = gradient(64, 48);
    // The 64x48 image has 12288 bytes, 256 a row: the first 16 rows become flat, the middle 16
    // stay a gradient and the last 16 become noisy.
    for (size_t i = 0; i < mixed.pixels.size() / 3; ++i) mixed.pixels[i] = 200;
    for (size_t i = mixed.pixels.size() * 2 / 3; i < mixed.pixels.size(); ++i) mixed.pixels[i] = uint8_t(i * 7919 >> 3);
    const RgbaImage cases[] = {gradient(7, 3), gradient(1, 1), gradient(300, 1), gradient(1, 200), mixed, noise};
    for (const RgbaImage& img : cases) {
        SCOPED_TRACE(testing::Message() << img.width << "x" << img.height);
        auto bytes = encode_png(img);
        ASSERT_TRUE(bytes) << bytes.error();
        auto back = decode_png(*bytes);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->width, img.width);
        EXPECT_EQ(back->height, img.height);
        EXPECT_TRUE(back->pixels == img.pixels);
    }
}

TEST(Png, BadInputIsAnErrorNotACrash) {
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(decode_png(junk));
    EXPECT_FALSE(decode_png({}));

    auto bytes = encode_png(gradient(2, 2));
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> cut(bytes->begin(), bytes->begin() + long(bytes->size() / 2));
    EXPECT_FALSE(decode_png(cut));

    EXPECT_FALSE(encode_png(RgbaImage{0, 0, {}}));
    // A 2x2 image needs 16 bytes, so this buffer is one short.
    EXPECT_FALSE(encode_png(RgbaImage{2, 2, std::vector<uint8_t>(15)}));
}

TEST(Png, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    auto bytes = encode_png(gradient(1, 1));
    ASSERT_TRUE(bytes);
    // The IHDR chunk follows the 8-byte signature: length, type, width, height, ..., CRC over type and data.
    uint8_t* ihdr = bytes->data() + 8;
    put_be32(ihdr + 8, 100000);
    put_be32(ihdr + 12, 100000);
    // The CRC covers 4 type bytes and 13 data bytes, 17 in all, and sits after them at offset 21.
    // Without this update the decoder could refuse the file for its checksum instead of its size.
    put_be32(ihdr + 8 + 13, crc32(ihdr + 4, 17));
    auto image = decode_png(*bytes);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), "png: image too large: 100000x100000");

    // 16384 x 16384 is 2^28 pixels, the largest square accepted; one more column is refused.
    EXPECT_TRUE(check_image_size(16384, 16384));
    EXPECT_FALSE(check_image_size(16385, 16384));
    // Narrowed to 32 bits, this width would turn into 0.
    EXPECT_FALSE(check_image_size(uint64_t(1) << 32, 1));
    EXPECT_FALSE(check_image_size(0, 5));
}

TEST(Png, FilesRoundTripAndFailuresLeaveNothing) {
    const auto dir = std::filesystem::temp_directory_path() / "rw_png_test";
    // Leftovers of an earlier run could otherwise satisfy or upset the existence checks below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.png").string();
    const RgbaImage img = gradient(4, 5);
    ASSERT_TRUE(write_png_file(path, img));
    auto back = read_png_file(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->pixels, img.pixels);
    // No ".part" file may stay beside the target after a successful write.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    if (test::have_tool("pngcheck")) {
        const auto run = test::run_tool("pngcheck " + test::shell_quote(path));
        EXPECT_EQ(run.exit_code, 0) << run.output;
    }

    // The directory "no" is never created, so the write has nowhere to put its file.
    const std::string missing = (dir / "no" / "b.png").string();
    EXPECT_FALSE(write_png_file(missing, img));
    EXPECT_FALSE(std::filesystem::exists(missing));
    auto none = read_png_file(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "cannot open " + missing);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rw
