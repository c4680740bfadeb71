/*
 * Feeds small synthetic frames through GifEncoder and inspects the bytes it hands to its sink.
 * encode() collects the stream in memory, and control_blocks() scans it for each frame's delay and
 * transparency. The first test checks the stream's structure and then, where gifsicle is
 * installed, has that tool read the same bytes. The second covers refused sizes, a sink that
 * starts to fail, and a frame that does not match the encoder's size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gif.h"
#include "tests/platform/tool_check.h"

namespace rw {
namespace {

// The shade changes red and blue, so frames with different shades differ in their pixels.
// clear_corner gives the top left 4x4 block alpha 20, nearly but not fully clear, which one-bit
// alpha has to round.
RgbaImage frame(uint32_t w, uint32_t h, uint8_t shade, bool clear_corner) {
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 9 + shade), p[1] = uint8_t(y * 13), p[2] = shade, p[3] = 255;
            if (clear_corner && x < 4 && y < 4) p[3] = 20;
        }
    return img;
}

// Needs at least one frame, because the first sets the encoder's size. EXPECT is used because the
// fatal ASSERT macros cannot return from a function with a result.
std::vector<uint8_t> encode(const std::vector<RgbaImage>& frames, uint16_t delay) {
    std::vector<uint8_t> out;
    auto gif = GifEncoder::begin(frames[0].width, frames[0].height, [&](std::span<const uint8_t> b) -> Status {
        out.insert(out.end(), b.begin(), b.end());
        return {};
    });
    EXPECT_TRUE(gif) << gif.error();
    for (const auto& f : frames) EXPECT_TRUE(gif->add_frame(f, delay));
    EXPECT_TRUE(gif->finish());
    return out;
}

// Every graphic control block: delay (hundredths) and transparent index (-1: none).
std::vector<std::pair<int, int>> control_blocks(const std::vector<uint8_t>& b) {
    std::vector<std::pair<int, int>> out;
    // The bound keeps b[i + 7], the terminator, in range. Matching it as well as the size byte 4
    // makes a chance hit inside compressed data unlikely.
    for (size_t i = 0; i + 7 < b.size(); ++i)
        if (b[i] == 0x21 && b[i + 1] == 0xF9 && b[i + 2] == 4 && b[i + 7] == 0)
            out.push_back({b[i + 4] | b[i + 5] << 8, (b[i + 3] & 1) ? b[i + 6] : -1});
    return out;
}

TEST(Gif, LoopsForeverWithOneDelayPerFrameAndOneBitAlpha) {
    const auto bytes = encode({frame(20, 10, 0, false), frame(20, 10, 90, true), frame(20, 10, 180, false)}, 4);
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 20);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 10);
    const std::string text(bytes.begin(), bytes.end());
    const size_t loop = text.find("NETSCAPE2.0");
    ASSERT_NE(loop, std::string::npos);
    // 11 is the length of the identifier. The explicit 5 keeps the zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(text.substr(loop + 11, 5), std::string("\x03\x01\x00\x00\x00", 5));  // loop count 0: forever
    EXPECT_LT(loop, text.find('\x2c'));  // before the first image
    const auto blocks = control_blocks(bytes);
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& [delay, transparent] : blocks) EXPECT_EQ(delay, 4);
    EXPECT_EQ(blocks[0].second, -1);
    EXPECT_GE(blocks[1].second, 0);  // the nearly clear corner
    EXPECT_EQ(bytes.back(), 0x3B);

    // The skip ends the test here, so the byte checks above run with or without the tool.
    if (!test::have_tool("gifsicle")) GTEST_SKIP() << "gifsicle is not installed";
    const auto path = std::filesystem::temp_directory_path() / ("rw_gif_" + std::to_string(::getpid()) + ".gif");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // gifsicle opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto info = test::run_tool("gifsicle --info " + test::shell_quote(path.string()));
    std::filesystem::remove(path);
    EXPECT_EQ(info.exit_code, 0) << info.output;
    EXPECT_NE(info.output.find("3 images"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("loop forever"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("delay 0.04s"), std::string::npos) << info.output;
    // Local palettes padded to a power of two.
    EXPECT_NE(info.output.find("local color table ["), std::string::npos) << info.output;
}

TEST(Gif, RefusesBadSizesAndReportsTheSinksFailure) {
    // GIF stores each dimension in 16 bits, so 70000 is over the limit of 65535.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 5}, {5, 0}, {70000, 2}}) {
        auto gif = GifEncoder::begin(w, h, [](std::span<const uint8_t>) -> Status { return {}; });
        EXPECT_FALSE(gif) << w << "x" << h;
    }
    size_t calls = 0;
    auto gif = GifEncoder::begin(8, 8, [&](std::span<const uint8_t>) -> Status {
        // Three writes succeed and every later one fails.
        return ++calls > 3 ? Status::failure("disk full") : Status{};
    });
    ASSERT_TRUE(gif);
    Status status = gif->add_frame(frame(8, 8, 1, false), 1);
    // The failure may surface in either call, so finish() runs only if add_frame() succeeded and
    // the first error is kept.
    if (status) status = gif->finish();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "disk full");
    auto other = GifEncoder::begin(8, 8, [](std::span<const uint8_t>) -> Status { return {}; });
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->add_frame(frame(9, 8, 1, false), 1));
}

}  // namespace
}  // namespace rw
