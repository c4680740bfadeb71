/*
 * Tests read_psd() on stored fixtures and on documents assembled in memory. Fixture layers are
 * compared with reference PNGs, with pattern() recomputed here, or with another encoding of the
 * same tree. Documents from psd_file() and one_layer_document() supply what the fixtures lack:
 * chosen compressions, false bounds, malformed names and extreme nesting. Refused input is mostly
 * checked by its exact message, so rewording an error in the reader means changing these tests
 * too.
 */
#include "platform/psd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/file_write.h"
#include "tests/platform/psd_builder.h"

namespace rw {
namespace {

const std::string kDir = std::string(RW_FIXTURES) + "/psd/";

// A file that cannot be read, or is over the 1 MiB limit, is recorded as a failure and yields an
// empty vector, so the caller goes on and fails at its own check.
std::vector<uint8_t> fixture(const std::string& name) {
    auto bytes = read_file_bytes(kDir + name, 1 << 20);
    EXPECT_TRUE(bytes) << name;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

RgbaImage png(const std::string& name) {
    auto image = read_png_file(kDir + name);
    EXPECT_TRUE(image) << name;
    return image ? *image : RgbaImage{};
}

// The pattern tools/make_psd_fixtures.mjs gives ag-psd.
RgbaImage pattern(uint32_t w, uint32_t h, uint32_t seed) {
    // This formula and the script's must stay identical, or the comparisons with the tree fixtures
    // fail. The seed tells the layers apart.
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t((x * 17 + seed) & 255);
            p[1] = uint8_t((y * 29 + seed * 3) & 255);
            p[2] = uint8_t((x + y + seed * 7) & 255);
            // Alpha runs from 1 to 255 and is never 0: a sum of 254 gives 255, and 255 wraps to 1.
            p[3] = uint8_t(1 + (x * y + seed) % 255);
        }
    return img;
}

// Checks a pixel layer, not a group: children must be absent and pixels present. Names, offsets
// and sizes are compared before the pixel bytes, so a failure shows which of them is off.
void expect_layer(const PsdReaderLayer& l, const std::string& name, double left, double top, const RgbaImage& pixels) {
    EXPECT_EQ(l.name, name);
    EXPECT_EQ(l.left, left) << name;
    EXPECT_EQ(l.top, top) << name;
    EXPECT_FALSE(l.children) << name;
    // Guards the dereferences below. It returns from this helper only; the calling test carries
    // on.
    ASSERT_TRUE(l.pixels) << name;
    EXPECT_EQ(l.pixels->width, pixels.width) << name;
    EXPECT_EQ(l.pixels->height, pixels.height) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel buffers.
    EXPECT_TRUE(l.pixels->pixels == pixels.pixels) << name;
}

TEST(Psd, ImageMagickLayerStacksRawAndRle) {
    // Both files hold the same three layers and differ in channel compression, so one set of
    // expectations serves both.
    for (const char* file : {"flat_rle.psd", "flat_none.psd"}) {
        SCOPED_TRACE(file);
        auto doc = read_psd(fixture(file));
        ASSERT_TRUE(doc) << doc.error();
        EXPECT_EQ(doc->width, 32u);
        EXPECT_EQ(doc->height, 24u);
        ASSERT_EQ(doc->layers.size(), 3u);
        expect_layer(doc->layers[0], "Arm", 2, 3, png("l_a.png"));
        expect_layer(doc->layers[1], "eye", 15, 9, png("l_b.png"));
        expect_layer(doc->layers[2], "Hair", 20, 1, png("l_c.png"));
        EXPECT_FALSE(doc->layers[0].hidden);
        EXPECT_EQ(doc->layers[0].opacity, 1.0f);
    }
}

TEST(Psd, ImageMagickGreyscale) {
    auto doc = read_psd(fixture("gray.psd"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->layers.size(), 2u);
    // Grey layers must come back as RGBA too, equal to the decoded reference PNGs.
    expect_layer(doc->layers[0], "Arm", 2, 3, png("g_a.png"));
    expect_layer(doc->layers[1], "Hair", 20, 1, png("g_c.png"));
}

TEST(Psd, AgPsdGroupsHiddenOpacityMaskAndUnicode) {
    auto doc = read_psd(fixture("tree.psd"));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->width, 64u);
    EXPECT_EQ(doc->height, 48u);
    const auto& top = doc->layers;
    ASSERT_EQ(top.size(), 5u);
    expect_layer(top[0], "Body", 4, 6, pattern(20, 10, 1));

    // Bracketed tags are part of the name here; the reader passes them through unchanged.
    EXPECT_EQ(top[1].name, "Arm [bone:Arm]");
    // A group has children and no pixels, the reverse of what expect_layer() demands.
    ASSERT_TRUE(top[1].children);
    EXPECT_FALSE(top[1].pixels);
    ASSERT_EQ(top[1].children->size(), 2u);
    expect_layer((*top[1].children)[0], "upper", 30, 10, pattern(8, 8, 2));
    // Opacity is stored as a byte and read as a fraction of 255, so 128 becomes about 0.502.
    EXPECT_EQ((*top[1].children)[0].opacity, 128 / 255.0f);
    expect_layer((*top[1].children)[1], "hidden one", 40, 20, pattern(4, 4, 3));
    EXPECT_TRUE((*top[1].children)[1].hidden);
    EXPECT_FALSE((*top[1].children)[0].hidden);

    // The Unicode name wins over the Pascal one; the mask is kept apart from the pixels.
    expect_layer(top[2], "\xc3\x84rmel \xe5\x90\x8d\xe5\x89\x8d \xf0\x9f\x98\x80", 10, 30, pattern(6, 5, 4));
    EXPECT_TRUE(top[2].has_mask);

    EXPECT_EQ(top[3].name, "refs [ignore]");
    EXPECT_TRUE(top[3].hidden);
    ASSERT_TRUE(top[3].children);
    ASSERT_EQ(top[3].children->size(), 1u);
    expect_layer((*top[3].children)[0], "sketch", 0, 0, pattern(3, 3, 5));

    EXPECT_EQ(top[4].name, "empty");
    ASSERT_TRUE(top[4].children);
    // An empty group still has a children list, with nothing in it; that is what separates it from
    // a layer, which has no list at all.
    EXPECT_TRUE(top[4].children->empty());
}

TEST(Psd, EveryTruncationFailsCleanly) {
    for (const char* file : {"flat_rle.psd", "flat_none.psd", "gray.psd", "tree.psd"}) {
        const std::vector<uint8_t> bytes = fixture(file);
        // The layer section ends before the merged image; cutting there and later still reads.
        size_t failures = 0;
        // Tries each proper prefix of the file, from no bytes up to all but the last. Success is
        // allowed, but a failure must carry a message.
        for (size_t n = 0; n < bytes.size(); ++n) {
            auto doc = read_psd(std::span<const uint8_t>(bytes.data(), n));
            if (!doc) {
                ++failures;
                EXPECT_FALSE(doc.error().empty());
            }
        }
        // Without this the loop would also pass if the reader accepted every prefix.
        EXPECT_GT(failures, 0u) << file;
        // Cut inside the header and inside the layer records: always an error.
        EXPECT_FALSE(read_psd(std::span<const uint8_t>(bytes.data(), 20)));
        EXPECT_FALSE(read_psd(std::span<const uint8_t>(bytes.data(), 60)));
    }
}

TEST(Psd, UnsupportedDocumentsSayWhy) {
    const std::vector<uint8_t> good = fixture("flat_rle.psd");
    // Each patch overwrites one header field of a valid file, so that field alone can be the
    // reason for the refusal. The height at offset 14, for instance, becomes 4294967295 while the
    // width stays 32, which gives the 32x4294967295 in the message.
    struct Case {
        size_t offset;
        std::vector<uint8_t> patch;
        const char* message;
    };
    const Case cases[] = {
        {0, {'8', 'B', 'P', 'X'}, "not a Photoshop document"},
        {4, {0, 2}, "large document format (PSB) is not supported"},
        {22, {0, 16}, "unsupported bit depth 16 (only 8 bits per channel)"},
        {24, {0, 4}, "unsupported colour mode 4 (only RGB and greyscale)"},
        {14, {0xFF, 0xFF, 0xFF, 0xFF}, "bad document size 32x4294967295"},
        {26, {0x7F, 0xFF, 0xFF, 0xFF}, "truncated colour mode data"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so patches do not add up. The memcpy cannot grow the vector,
        // so a patch has to lie within the file.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, c.patch.data(), c.patch.size());
        auto doc = read_psd(bytes);
        ASSERT_FALSE(doc) << c.message;
        EXPECT_EQ(doc.error(), c.message);
    }
}

// Written by hand because the document is deliberately inconsistent: the header says 4x4 with
// three channels, while the single layer has one channel and bounds of the caller's choice.
std::vector<uint8_t> one_layer_document(uint32_t side) {
    // A layer claiming side x side pixels whose channel data is a few bytes.
    std::vector<uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 0, 8, 0, 3};
    const auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    // Empty colour mode data and empty image resources.
    u32(0);
    u32(0);
    std::vector<uint8_t> rec;
    const auto r32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) rec.push_back(uint8_t(v >> s));
    };
    rec.push_back(0), rec.push_back(1);  // one layer
    r32(0), r32(0), r32(side), r32(side);
    rec.push_back(0), rec.push_back(1);  // one channel
    // Channel id 0 with 4 bytes of data, the four pushed after the extra data: compression 1 (RLE)
    // and two more bytes.
    rec.push_back(0), rec.push_back(0), r32(4);
    for (char ch : std::string("8BIMnorm")) rec.push_back(uint8_t(ch));
    rec.push_back(255), rec.push_back(0), rec.push_back(0), rec.push_back(0);
    r32(12), r32(0), r32(0), r32(0);  // extra data: empty mask, ranges and name
    rec.push_back(0), rec.push_back(1), rec.push_back(0), rec.push_back(0);
    // The outer length includes the 4-byte inner length field that follows it.
    u32(uint32_t(rec.size() + 4));
    u32(uint32_t(rec.size()));
    b.insert(b.end(), rec.begin(), rec.end());
    return b;
}

TEST(Psd, HugeLayerBoundsAreRefusedBeforeAllocating) {
    auto huge = read_psd(one_layer_document(30000));
    ASSERT_FALSE(huge);
    // Errors name the layer: its number in the file and its name.
    EXPECT_EQ(huge.error(), "layer 1 \"\": layer image too large: 30000x30000");
    // 16000 x 16000 is 256 million pixels and passes the size limit, so the channel data is judged
    // next. 16000 RLE rows would need 32000 bytes for their length table alone, and only two are
    // there.
    auto empty = read_psd(one_layer_document(16000));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "layer 1 \"\": truncated channel image data");
}

TEST(Psd, ImageMagickDefaultCompressionIsZip) {
    // ImageMagick keeps the compression of its PNG input: ZIP channels, five layers.
    auto doc = read_psd(fixture("magick_zip.psd"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->layers.size(), 5u);
    expect_layer(doc->layers[0], "Arm", 2, 3, png("l_a.png"));
    expect_layer(doc->layers[1], "eye", 15, 9, png("l_b.png"));
    expect_layer(doc->layers[2], "Hair", 20, 1, png("l_c.png"));
    // The same reference image as "eye" at another offset, so mixing up the two positions would
    // show.
    expect_layer(doc->layers[3], "eye2", 25, 14, png("l_b.png"));
    expect_layer(doc->layers[4], "Leg", 1, 12, png("l_a.png"));
}

// Walks both trees in step and compares names, offsets, hidden flags and pixels, then recurses
// into groups.
void expect_same_tree(const std::vector<PsdReaderLayer>& a, const std::vector<PsdReaderLayer>& b) {
    // Equal sizes must be certain before the loop indexes b with a's positions.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name.value_or("?"));
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].left, b[i].left);
        EXPECT_EQ(a[i].top, b[i].top);
        EXPECT_EQ(a[i].hidden, b[i].hidden);
        // Both sides must agree on having pixels, because the next step dereferences both. The
        // children check below does the same for the recursion.
        ASSERT_EQ(bool(a[i].pixels), bool(b[i].pixels));
        if (a[i].pixels) {
            EXPECT_TRUE(a[i].pixels->pixels == b[i].pixels->pixels);
        }
        ASSERT_EQ(bool(a[i].children), bool(b[i].children));
        if (a[i].children) {
            expect_same_tree(*a[i].children, *b[i].children);
        }
    }
}

TEST(Psd, AgPsdZipChannelsGiveTheSameTree) {
    auto raw = read_psd(fixture("tree.psd"));
    auto zip = read_psd(fixture("tree_zip.psd"));
    ASSERT_TRUE(raw && zip) << (zip ? "" : zip.error());
    expect_same_tree(raw->layers, zip->layers);
}

TEST(Psd, EveryChannelCompression) {
    // At 300 samples a row, the second image needs several PackBits packets: green is constant
    // along a row and splits into runs of 128, 128 and 44, while red changes at every pixel and
    // becomes literals.
    const RgbaImage a = pattern(37, 5, 3), b = pattern(300, 2, 8);
    // 0 is raw, 1 RLE, 2 ZIP and 3 ZIP with per-row deltas.
    for (uint16_t compression : {0, 1, 2, 3}) {
        SCOPED_TRACE(compression);
        auto doc = read_psd(test::psd_file(64, 32, {test::image_record("a", 3, 4, a, compression),
                                                    test::image_record("b", 0, 20, b, compression)}));
        ASSERT_TRUE(doc) << doc.error();
        ASSERT_EQ(doc->layers.size(), 2u);
        expect_layer(doc->layers[0], "a", 3, 4, a);
        // This layer reaches far past the 64-pixel document and must still come back whole. Its
        // data follows that of "a", so a miscounted channel length in the first layer would show
        // up here.
        expect_layer(doc->layers[1], "b", 0, 20, b);
    }
}

TEST(Psd, ChannelDataIsCheckedBeforeAllocating) {
    const RgbaImage img = pattern(8, 8, 1);
    // Builds a one-layer document whose red channel is replaced by the given bytes; the other
    // three stay valid ZIP data for 8x8. A side other than 8 changes only the bounds, so all four
    // channels then disagree with them.
    const auto with_channel = [&](std::vector<uint8_t> data, int32_t side = 8) {
        test::PsdRecord r = test::image_record("x", 0, 0, img, 2);
        r.right = r.bottom = side;
        r.channels[1].data = std::move(data);
        return read_psd(test::psd_file(64, 64, {r}));
    };
    // Valid ZIP data for 64 samples. Under a side of 4 it inflates to 64 where 16 are expected.
    const std::vector<uint8_t> zip = test::encode_channel(img, 0, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t side;
        const char* message;
    };
    std::vector<uint8_t> garbage = zip;
    // Bytes 0 and 1 are the compression code and 2 and 3 the zlib header, so this flips the first
    // byte of the deflate stream and leaves both headers intact.
    garbage[4] ^= 0xFF;
    // Takes away the 4-byte zlib checksum and the last two bytes of deflate data.
    std::vector<uint8_t> cut(zip.begin(), zip.end() - 6);
    const Case cases[] = {
        // The compression comes first: a short channel of an unknown kind says so, not "truncated".
        {"unknown compression", {0, 9, 1}, 8, "unsupported channel compression 9"},
        {"no compression bytes", {0}, 8, "truncated channel image data"},
        {"raw too short", {0, 0, 1, 2, 3}, 8, "truncated channel image data"},
        // Deflate cannot hold 30000 x 30000 samples in a few bytes: refused before any allocation.
        {"zip too short for the layer", zip, 16000, "truncated channel image data"},
        {"zip of another size", zip, 4, "ZIP channel data inflates to the wrong size"},
        {"zip cut", cut, 8, "truncated ZIP channel data"},
    };
    for (const Case& c : cases) {
        auto doc = with_channel(c.data, c.side);
        ASSERT_FALSE(doc) << c.name;
        EXPECT_EQ(doc.error(), "layer 1 \"x\": " + std::string(c.message)) << c.name;
    }
    auto corrupt = with_channel(garbage);
    ASSERT_FALSE(corrupt);
    // Only some message is required, since how the damaged stream fails depends on where inflating
    // stops.
    EXPECT_FALSE(corrupt.error().empty());
}

TEST(Psd, PascalNamesAreUtf8OnlyWhenWellFormed) {
    // Well-formed UTF-8 is kept. Otherwise each byte is read as a Latin-1 character and encoded on
    // its own: 0xC4 becomes C3 84, and the three bytes ED A0 80 become six. Surrogates, overlong
    // forms and values past the Unicode range count as malformed although they look like UTF-8.
    struct Case {
        const char* name;
        std::string stored, read;
    };
    const Case cases[] = {
        {"UTF-8", "\xC3\x84pfel", "\xC3\x84pfel"},
        {"Latin-1", "\xC4pfel", "\xC3\x84pfel"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"an overlong slash", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    };
    for (const Case& c : cases) {
        // image_record() leaves unicode false, so the bytes go unchanged into the Pascal name.
        auto doc = read_psd(test::psd_file(8, 8, {test::image_record(c.stored, 0, 0, pattern(2, 2, 1))}));
        ASSERT_TRUE(doc) << c.name << ": " << doc.error();
        ASSERT_EQ(doc->layers.size(), 1u) << c.name;
        EXPECT_EQ(doc->layers[0].name, c.read) << c.name;
    }
}

TEST(Psd, LayersWithoutChannelsHaveNoPixels) {
    // Huge bounds and nothing to decode: the layer must cost nothing, however many there are.
    std::vector<test::PsdRecord> records;
    for (int i = 0; i < 4; ++i) {
        test::PsdRecord r;
        r.name = "empty" + std::to_string(i);
        // As RGBA, each of these layers would take about 1 GB if pixels were allocated from the
        // bounds alone.
        r.right = r.bottom = 16000;
        if (i == 1) r.channels.push_back({-2, {0, 0}});  // a mask alone decodes nothing either
        records.push_back(r);
    }
    auto doc = read_psd(test::psd_file(30000, 30000, records));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->layers.size(), 4u);
    for (const PsdReaderLayer& l : doc->layers) EXPECT_FALSE(l.pixels) << *l.name;
}

TEST(Psd, GroupNestingAndNamesAreBounded) {
    // Dividers open the groups and group records close them, so the first record belongs to the
    // innermost group. With depth 2 the order is divider, divider, inner, g0, g1, and g1 contains
    // g0.
    const auto nested = [](size_t depth) {
        std::vector<test::PsdRecord> records;
        for (size_t i = 0; i < depth; ++i) records.push_back(test::group_divider());
        records.push_back(test::image_record("inner", 0, 0, pattern(2, 2, 1)));
        for (size_t i = 0; i < depth; ++i) records.push_back(test::group_record("g" + std::to_string(i)));
        return test::psd_file(8, 8, records);
    };
    // Exactly the permitted depth must still load.
    auto deepest = read_psd(nested(kMaxPsdGroupDepth));
    ASSERT_TRUE(deepest) << deepest.error();
    const std::vector<PsdReaderLayer>* level = &deepest->layers;
    // Follows the only child at each level. The pointer leads into deepest, which has to outlive
    // the walk.
    for (size_t i = 0; i < kMaxPsdGroupDepth; ++i) {
        ASSERT_EQ(level->size(), 1u);
        ASSERT_TRUE(level->front().children);
        level = &*level->front().children;
    }
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ(level->front().name, "inner");
    // As deep as the record count allows: refused with a reason, nothing recursed.
    auto too_deep = read_psd(nested(16000));
    ASSERT_FALSE(too_deep);
    // The 256 is spelled out here, so this text has to follow any change to kMaxPsdGroupDepth.
    EXPECT_EQ(too_deep.error(), "groups nested deeper than 256 levels");

    test::PsdRecord long_name = test::image_record(std::string(5000, 'n'), 0, 0, pattern(1, 1, 1));
    // The builder cuts Pascal names at 255 bytes, so only the Unicode block can carry all 5000
    // characters.
    long_name.unicode = true;
    auto named = read_psd(test::psd_file(8, 8, {long_name}));
    ASSERT_TRUE(named) << named.error();
    // An overlong name is shortened, not refused. Each 'n' is one byte in UTF-8, so the byte limit
    // equals the number of characters kept.
    EXPECT_EQ(named->layers[0].name, std::string(kMaxPsdNameBytes, 'n'));
}

}  // namespace
}  // namespace rw
