#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/file_write.h"
#include "platform/jpeg.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fixture(const char* name) {
    auto bytes = read_file_bytes(std::string(RW_FIXTURES) + "/" + name, 1 << 20);
    EXPECT_TRUE(bytes) << name;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Writes width and height into the frame header (SOF0 or SOF2).
void set_frame_size(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            return;
        }
    ADD_FAILURE() << "no frame header";
}

// One scan of a progressive file: the coefficient band and the successive-approximation bits.
struct Scan {
    uint8_t ss, se, ah, al;
};

// A flat grey grayscale JPEG in which each Huffman table holds one code of one bit, so each block
// costs the fewest bits any encoder can spend: two (DC and end-of-block) in a sequential file, one
// per scan in a progressive one. Without scans the file is sequential. With `run_bits`, the AC scans
// of a progressive file code their blocks in end-of-band runs of 2^run_bits (which must divide the
// block count), as a hostile file can, so such a scan costs a few bytes however large the image.
std::vector<uint8_t> minimal_jpeg(uint16_t width, uint16_t height, const std::vector<Scan>& scans = {},
                                  uint8_t run_bits = 0) {
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    const bool progressive = !scans.empty();
    out.insert(out.end(), {0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0, 11, 8, uint8_t(height >> 8), uint8_t(height),
                           uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xC4, 0, 38, 0x00, 1});
    out.insert(out.end(), 15, 0);
    out.insert(out.end(), {0x00, 0x10, 1});
    out.insert(out.end(), 15, 0);
    out.push_back(uint8_t(run_bits << 4));
    const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
    const auto scan = [&](Scan sc, uint64_t bits) {
        out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, sc.ss, sc.se, uint8_t(sc.ah << 4 | sc.al)});
        // Every code is a 0 bit; the last byte is padded with 1 bits.
        out.insert(out.end(), size_t(bits / 8), 0);
        if (bits % 8) out.push_back(uint8_t(0xFF >> (bits % 8)));
    };
    if (!progressive) scan({0, 63, 0, 0}, blocks * 2);
    // A run's code is followed by run_bits extra bits, all 0 for a run of exactly 2^run_bits.
    for (const Scan& sc : scans) scan(sc, sc.ss == 0 ? blocks : (blocks >> run_bits) * (1 + run_bits));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A progressive scan script: the DC scan, then each AC coefficient of `coefficients` on its own,
// first at `al` bits down and then refined one bit at a time, as a hostile file can do.
std::vector<Scan> progression(uint8_t coefficients, uint8_t al) {
    std::vector<Scan> scans = {{0, 0, 0, 0}};
    for (uint8_t k = 1; k <= coefficients; ++k) {
        scans.push_back({k, k, 0, al});
        for (uint8_t a = al; a > 0; --a) scans.push_back({k, k, a, uint8_t(a - 1)});
    }
    return scans;
}

TEST(Jpeg, ScanCountIsBounded) {
    // 64 scans: every coefficient on its own, which real encoders never exceed by much.
    const std::vector<Scan> plain = progression(63, 0);
    ASSERT_EQ(plain.size(), 64u);
    auto image = decode_jpeg(minimal_jpeg(16, 16, plain));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 16u);

    auto ac_first = decode_jpeg(minimal_jpeg(16, 16, {{1, 63, 0, 0}, {0, 0, 0, 0}}));
    ASSERT_FALSE(ac_first);
    EXPECT_EQ(ac_first.error(), "jpeg: bogus progression: the image does not begin with a DC scan");

    const std::vector<Scan> many = progression(63, 13);
    ASSERT_GT(many.size(), 800u);
    auto refused = decode_jpeg(minimal_jpeg(16, 16, many));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "jpeg: more than 100 scans");
}

TEST(Jpeg, HostileScansAreRefusedBeforeDecoding) {
    // 101 scans with restart markers and escaped 0xFF bytes, and the first restart marker made wrong:
    // the scans are counted before any is decoded, so the count is the reason, not the bad marker.
    std::vector<uint8_t> many = fixture("fuzz/jpeg/many_scans_restarts.jpg");
    const uint8_t first_restart[] = {0xFF, 0xD0};
    const auto restart = std::search(many.begin(), many.end(), std::begin(first_restart), std::end(first_restart));
    ASSERT_NE(restart, many.end());
    restart[1] = 0xD5;
    for (const auto& bytes : {fixture("fuzz/jpeg/many_scans_restarts.jpg"), many}) {
        auto refused = decode_jpeg(bytes);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "jpeg: more than 100 scans");
    }

    // 65 scans load on a small image; over 8192x8192 they are 65 passes over a million blocks.
    std::vector<Scan> scans = progression(63, 0);
    scans[1].al = 1;
    scans.insert(scans.begin() + 2, Scan{1, 1, 1, 0});
    ASSERT_EQ(scans.size(), 65u);
    auto small = decode_jpeg(minimal_jpeg(16, 16, scans));
    ASSERT_TRUE(small) << small.error();
    const std::vector<uint8_t> large = minimal_jpeg(8192, 8192, scans, 14);
    ASSERT_LT(large.size(), 200'000u);
    auto refused = decode_jpeg(large);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "jpeg: too many scans for a 8192x8192 image");
}

TEST(Jpeg, HeaderMustFitTheData) {
    // The fewest bits a real file can spend still load, sequential and progressive.
    for (const auto& scans : {std::vector<Scan>{}, std::vector<Scan>{{0, 0, 0, 0}}}) {
        auto image = decode_jpeg(minimal_jpeg(256, 256, scans));
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->pixels.size(), 256u * 256 * 4);
        // The same data claiming four times the blocks is refused before its pixels are allocated.
        std::vector<uint8_t> forged = minimal_jpeg(256, 256, scans);
        set_frame_size(forged, 512, 512);
        auto refused = decode_jpeg(forged);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "jpeg: " + std::to_string(forged.size()) + " bytes cannot hold a 512x512 image");
    }
}

TEST(Jpeg, DecodesToOpaqueRgba) {
    // 8x6: the left half (200, 40, 10), the right half (10, 200, 40).
    auto image = decode_jpeg(fixture("images/page.jpg"));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, 8u);
    ASSERT_EQ(image->height, 6u);
    ASSERT_EQ(image->pixels.size(), 8u * 6 * 4);
    const auto near = [](const uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12 && p[3] == 255;
    };
    EXPECT_TRUE(near(&image->pixels[(2 * 8 + 1) * 4], 200, 40, 10));
    EXPECT_TRUE(near(&image->pixels[(3 * 8 + 6) * 4], 10, 200, 40));

    // Real encoders' files of every kind load: grey, progressive, 4:2:0, arithmetic coding, restart
    // markers, quality 1 and 100 at 4:4:4, one pixel and 65500x1.
    for (const char* name : {"gray.jpg", "progressive.jpg", "subsampled.jpg", "arithmetic.jpg", "restarts.jpg",
                             "quality1.jpg", "quality100_444.jpg", "one_pixel.jpg", "wide.jpg"}) {
        auto other = decode_jpeg(fixture((std::string("fuzz/jpeg/") + name).c_str()));
        EXPECT_TRUE(other) << name << ": " << other.error();
    }
}

TEST(Jpeg, TruncatedForgedAndOversizedFailCleanly) {
    const std::vector<uint8_t> good = fixture("images/page.jpg");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;  // prefix of the message
    };
    std::vector<uint8_t> huge = good, forged = good;
    set_frame_size(huge, 60000, 60000);
    set_frame_size(forged, 4000, 4000);
    const Case cases[] = {
        {"empty", {}, "jpeg: not a JPEG file"},
        {"png bytes", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, "jpeg: not a JPEG file"},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "jpeg: "},
        {"cut in the image data", std::vector<uint8_t>(good.begin(), good.end() - 40), "jpeg: "},
        {"over the pixel cap", huge, "jpeg: image too large: 60000x60000"},
        {"more pixels than the data can hold", forged, "jpeg: " + std::to_string(good.size()) + " bytes cannot hold"},
    };
    for (const Case& c : cases) {
        auto image = decode_jpeg(c.bytes);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error().rfind(c.error, 0), 0u) << c.name << ": " << image.error();
        EXPECT_GT(image.error().size(), 6u) << c.name;
    }
}

TEST(Jpeg, PageReaderChoosesByExtensionAndReadsRegularFilesOnly) {
    const fs::path dir = fs::temp_directory_path() / ("rw_jpeg_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.jpg");
    const std::vector<uint8_t> jpeg = fixture("images/page.jpg");
    for (const char* name : {"a.JPG", "b.jpeg", "c.png"}) std::ofstream(dir / name, std::ios::binary).write(
        reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    EXPECT_TRUE(read_image_file((dir / "a.JPG").string()));
    EXPECT_TRUE(read_image_file((dir / "b.jpeg").string()));
    auto asPng = read_image_file((dir / "c.png").string());
    ASSERT_FALSE(asPng) << "the extension decides the codec";
    EXPECT_NE(asPng.error().find("png"), std::string::npos) << asPng.error();
    auto folder = read_image_file((dir / "folder.jpg").string());
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error().empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rw
