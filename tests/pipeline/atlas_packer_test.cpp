/*
 * Packs small generated images into atlas pages and checks placement, trimming, page limits, page
 * names and failures, then the helpers that turn names into file names. Some tests go through a
 * folder of PNG files and read the results back from disk; others hand images straight to
 * trim_image and pack_images. The padding is 2 throughout, so expected positions start at 2 and
 * not at 0. Region coordinates are fractions of the page and are multiplied by its size before
 * they are compared with pixels.
 */
#include "pipeline/atlas_packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "pipeline_helpers.h"
#include "platform/file_write.h"

namespace rw {
namespace {

using test::ScratchDir;
using test::put_png;
using test::solid;
using test::transparent;

// Binary mode keeps line endings as they are, so two reads can be compared byte for byte. A file
// that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const AtlasRegion& region(const Atlas& atlas, std::string_view name) {
    const AtlasRegion* r = atlas.find_region(name);
    EXPECT_NE(r, nullptr) << name;
    // Static, so that the returned reference stays valid when the region is missing; the failure
    // is already recorded and the test can go on.
    static const AtlasRegion none;
    return r ? *r : none;
}

TEST(AtlasPacker, WorkedExamplePlacesRowByRowOnOnePage) {
    ScratchDir dir;
    put_png(dir / "in/A.png", solid(30, 20, 1));
    put_png(dir / "in/B.png", solid(30, 10, 2));
    put_png(dir / "in/C.png", solid(20, 20, 3));
    std::filesystem::create_directories(dir / "out");
    auto atlas = pack_atlas_folder(dir / "in", dir / "out/hero", 64, 2, true);
    ASSERT_TRUE(atlas) << atlas.error();
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(atlas->pages[0], atlas_page_record("hero.png", 64, 64));
    ASSERT_EQ(atlas->regions.size(), 3u);
    // The two images of height 20 come before B with height 10, so the order is not that of the
    // names.
    EXPECT_EQ(atlas->regions[0].name, "A");
    EXPECT_EQ(atlas->regions[1].name, "C");
    EXPECT_EQ(atlas->regions[2].name, "B");
    const AtlasRegion& c = region(*atlas, "C");
    // A starts at 2 and is 30 wide, and with padding C starts at 2 + 30 + 2 = 34.
    EXPECT_FLOAT_EQ(c.u * 64, 34);
    EXPECT_FLOAT_EQ(c.v * 64, 2);
    const AtlasRegion& b = region(*atlas, "B");
    // After C the row ends at 54, too far right for another 30, so B opens a new row at 2 + 20 + 2
    // = 24.
    EXPECT_FLOAT_EQ(b.u * 64, 2);
    EXPECT_FLOAT_EQ(b.v * 64, 24);

    // The text on disk reads back to the same atlas, and the page holds B's pixels where B lies.
    auto back = read_atlas(read_text(dir / "out/hero.atlas"));
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->pages, atlas->pages);
    ASSERT_EQ(back->regions.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->regions[i].name, atlas->regions[i].name);
        EXPECT_FLOAT_EQ(back->regions[i].u, atlas->regions[i].u);
        EXPECT_FLOAT_EQ(back->regions[i].v2, atlas->regions[i].v2);
    }
    auto page = read_png_file((dir / "out/hero.png").string());
    ASSERT_TRUE(page) << page.error();
    const RgbaImage expected_b = solid(30, 10, 2);
    EXPECT_EQ(page->pixels[(24 * 64 + 2) * 4], 2);
    // Compares B's second row: page row 25 against the image bytes from 30 * 4 on, four bytes per
    // pixel.
    EXPECT_EQ(0, std::memcmp(&page->pixels[(25 * 64 + 2) * 4], &expected_b.pixels[30 * 4], 30 * 4));
    EXPECT_EQ(page->pixels[(0 * 64 + 0) * 4 + 3], 0);  // padding stays transparent
    // An empty result from pngcheck_ok skips the check.
    if (auto ok = test::pngcheck_ok(dir / "out/hero.png")) {
        EXPECT_TRUE(*ok);
    }
}

TEST(AtlasPacker, TrimKeepsTheVisibleRectangle) {
    RgbaImage box = transparent(100, 100);
    // Visible texels span x 10 to 59 and y 20 to 49, so the trimmed image is 50 by 30.
    for (uint32_t y = 20; y < 50; ++y)
        for (uint32_t x = 10; x < 60; ++x) box.pixels[(y * 100 + x) * 4 + 3] = 255;
    RgbaImage dot = transparent(12, 12);
    // One texel with alpha 9 is enough to count as visible.
    dot.pixels[(7 * 12 + 5) * 4 + 3] = 9;

    // Every kept texel carries its position, so a row moved to the wrong place shows.
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
            // The transparent texels get colour as well, so trimming has to go by alpha alone.
            // Coordinates stay below 100 and fit a byte.
            box.pixels[(y * 100 + x) * 4] = uint8_t(x);
            box.pixels[(y * 100 + x) * 4 + 1] = uint8_t(y);
        }

    const PackedImage t_box = trim_image("box", box, true);
    EXPECT_EQ(t_box.image.width, 50u);
    EXPECT_EQ(t_box.image.height, 30u);
    ASSERT_EQ(t_box.image.pixels.size(), 50u * 30 * 4);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 50; ++x) {
            const uint8_t* p = &t_box.image.pixels[(y * 50 + x) * 4];
            ASSERT_TRUE(p[0] == x + 10 && p[1] == y + 20 && p[3] == 255) << x << ", " << y;
        }
    EXPECT_EQ(t_box.trim_x, 10u);
    EXPECT_EQ(t_box.trim_y, 20u);
    const PackedImage t_dot = trim_image("dot", dot, true);
    EXPECT_EQ(t_dot.image.width, 1u);
    EXPECT_EQ(t_dot.trim_x, 5u);
    EXPECT_EQ(t_dot.trim_y, 7u);
    // An image with no visible texel keeps its full size instead of shrinking to nothing.
    const PackedImage t_clear = trim_image("clear", transparent(8, 6), true);
    EXPECT_EQ(t_clear.image.width, 8u);
    EXPECT_EQ(t_clear.trim_x, 0u);
    const PackedImage untrimmed = trim_image("box", box, false);
    EXPECT_EQ(untrimmed.image.width, 100u);

    auto pages = pack_images({t_box}, "p", 2048, 2);
    ASSERT_TRUE(pages) << pages.error();
    const AtlasRegion& r = pages->atlas.regions[0];
    EXPECT_FLOAT_EQ(r.offsetX, 10);
    EXPECT_FLOAT_EQ(r.offsetY, 50);  // 100 - 30 - 20, from the bottom
    EXPECT_FLOAT_EQ(r.originalWidth, 100);
    EXPECT_FLOAT_EQ(r.width, 50);
}

TEST(AtlasPacker, PageSizeLimits) {
    struct Case {
        uint32_t w, h;
        bool fits;
    };
    // In width 2046 + 2 = 2048 just fits, one padding; in height 2044 + 2 + 2 = 2048 does, two
    // paddings. One texel more fails in either direction.
    const Case cases[] = {{2046, 1, true}, {2047, 1, false}, {1, 2044, true}, {1, 2045, false}};
    for (const Case& c : cases) {
        std::vector<PackedImage> in;
        in.push_back(trim_image("big", solid(c.w, c.h), false));
        auto pages = pack_images(std::move(in), "p", 2048, 2);
        EXPECT_EQ(pages.ok(), c.fits) << c.w << "x" << c.h;
        if (!c.fits) EXPECT_EQ(pages.error(), "big larger than max page size");
        else EXPECT_FLOAT_EQ(pages->atlas.regions[0].u * pages->atlas.pages[0].width, 2);
    }
    // A right edge of 300 with padding 2 gives a width of 512.
    std::vector<PackedImage> in;
    in.push_back(trim_image("w", solid(298, 4), false));
    auto pages = pack_images(std::move(in), "p", 2048, 2);
    ASSERT_TRUE(pages);
    EXPECT_FLOAT_EQ(pages->atlas.pages[0].width, 512);
    EXPECT_FLOAT_EQ(pages->atlas.pages[0].height, 16);  // 2 + 6 + 2 rounds up
}

TEST(AtlasPacker, OverflowGoesToNumberedPages) {
    ScratchDir dir;
    for (const char* n : {"a", "b", "c"}) put_png(dir / "in" / (std::string(n) + ".png"), solid(40, 40));
    // Two images of 40 need 2 + 40 + 2 + 40 = 84 in a row or column, more than 64, so each gets
    // its own page. The ".v2" is treated as an extension and replaced in the output names.
    auto atlas = pack_atlas_folder(dir / "in", dir / "hero.v2", 64, 2, true);
    ASSERT_TRUE(atlas) << atlas.error();
    ASSERT_EQ(atlas->pages.size(), 3u);
    EXPECT_EQ(atlas->pages[0].name, "hero.png");
    EXPECT_EQ(atlas->pages[1].name, "hero-1.png");
    EXPECT_EQ(atlas->pages[2].name, "hero-2.png");
    // Page indices start at 0, and the first page has no number in its name, so page 2 is
    // hero-2.png.
    EXPECT_EQ(region(*atlas, "c").page, 2u);
    EXPECT_TRUE(std::filesystem::exists(dir / "hero.atlas"));
    EXPECT_TRUE(std::filesystem::exists(dir / "hero-2.png"));
    if (auto ok = test::pngcheck_ok(dir / "hero-1.png")) {
        EXPECT_TRUE(*ok);
    }
}

TEST(AtlasPacker, Failures) {
    ScratchDir dir;
    // The extension match is case sensitive: A.PNG is not taken as a PNG file.
    put_png(dir / "upper/A.PNG", solid(2, 2));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // folder is read.
    std::ofstream(dir / "upper/notes.txt") << "x";
    auto none = pack_atlas_folder(dir / "upper", dir / "x", 64, 2, true);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no png files in " + (dir / "upper").string());

    EXPECT_FALSE(pack_atlas_folder(dir / "missing", dir / "x", 64, 2, true));
    EXPECT_FALSE(pack_atlas_folder(dir / "upper", dir / "..", 64, 2, true));

    std::ofstream(dir / "bad/broken.png") << "not a png";
    std::filesystem::create_directories(dir / "bad");
    std::ofstream(dir / "bad/broken.png") << "not a png";
    EXPECT_FALSE(pack_atlas_folder(dir / "bad", dir / "x", 64, 2, true));

    // Images are decoded side by side; the error is still the first broken file's in name order.
    for (int i = 0; i < 40; ++i) put_png(dir / "many" / ("img" + std::to_string(100 + i) + ".png"), solid(3, 3));
    std::ofstream(dir / "many/img117.png") << "not a png";
    std::ofstream(dir / "many/img131.png") << "not a png either";
    // Several rounds, because the order in which parallel decoding finishes can differ from run to
    // run.
    for (int round = 0; round < 5; ++round) {
        auto failed = pack_atlas_folder(dir / "many", dir / "x", 64, 2, true);
        ASSERT_FALSE(failed);
        // Position 0 means that the message starts with the path of img117.png, the earlier of the
        // two broken files.
        EXPECT_EQ(failed.error().find((dir / "many/img117.png").string()), 0u) << failed.error();
    }
}

TEST(AtlasPacker, RegionNamesThatWouldNotReadBackAreRejected) {
    // A colon, a space at either end and a tab are refused; the name after the loop shows that an
    // inner space and a dot are allowed.
    for (const char* name : {"arm: left", " arm", "arm ", "a\tb"}) {
        std::vector<PackedImage> in;
        in.push_back(trim_image(name, solid(2, 2), false));
        auto pages = pack_images(std::move(in), "p", 64, 2);
        ASSERT_FALSE(pages) << name;
        EXPECT_NE(pages.error().find("cannot be a region name"), std::string::npos);
    }
    std::vector<PackedImage> in;
    in.push_back(trim_image("arm left.v2", solid(2, 2), false));
    EXPECT_TRUE(pack_images(std::move(in), "p", 64, 2));
}

TEST(AtlasPacker, AFailedWriteLeavesTheEarlierAtlasAndPages) {
    ScratchDir dir;
    put_png(dir / "in/a.png", solid(10, 10));
    ASSERT_TRUE(pack_atlas_folder(dir / "in", dir / "hero", 64, 2, true));
    const std::string atlas_before = read_text(dir / "hero.atlas");
    const std::string page_before = read_text(dir / "hero.png");
    // With a second image, a successful pack would change both files, so unchanged files prove
    // that nothing was replaced.
    put_png(dir / "in/b.png", solid(20, 30));
    const std::string atlas_file = (dir / "hero.atlas").string();
    // Only the write of the atlas text fails. The callback refers to atlas_file, so it must be
    // removed while that string exists.
    set_file_write_fault([&](FileWriteStep s, const std::string& t) { return s == FileWriteStep::Write && t == atlas_file; });
    auto failed = pack_atlas_folder(dir / "in", dir / "hero", 64, 2, true);
    // Removed before the checks, so that the fault cannot reach later writes or tests.
    set_file_write_fault(nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read_text(dir / "hero.atlas"), atlas_before);
    // The page must be unchanged too, although the fault did not touch its own write.
    EXPECT_EQ(read_text(dir / "hero.png"), page_before);
}

TEST(FileNames, SanitizeAndSafeComponent) {
    struct Case {
        const char* in;
        const char* sanitized;
    };
    // Spaces, dots and slashes become underscores, as does a byte that is not valid UTF-8. Whole
    // multi-byte letters stay, and an empty name stays empty.
    const Case cases[] = {
        {"red armor", "red_armor"}, {"a.b/c_d", "a_b_c_d"}, {"Kopf-1", "Kopf-1"},
        {"\xc3\xa4rmel", "\xc3\xa4rmel"},  // a letter of another script is kept
        {"\xe5\x90\x8d\xe5\x89\x8d", "\xe5\x90\x8d\xe5\x89\x8d"}, {"a\xffz", "a_z"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(file_name_sanitize(c.in), c.sanitized) << c.in;
    // This function is milder: inner spaces and a single name's letters stay. What could lead to
    // another folder is replaced character by character, so "../evil" gets three underscores.
    EXPECT_EQ(safe_file_component("hero v2"), "hero v2");
    EXPECT_EQ(safe_file_component("../evil"), "___evil");
    EXPECT_EQ(safe_file_component("/etc/x"), "_etc_x");
    EXPECT_EQ(safe_file_component(".."), "__");
    // Unlike file_name_sanitize, this gives a usable name even for empty input.
    EXPECT_EQ(safe_file_component(""), "_");
    EXPECT_EQ(safe_file_component(" hero"), "_hero");
    EXPECT_EQ(safe_file_component("a:b"), "a_b");
}

}  // namespace
}  // namespace rw

namespace rw {
namespace {

// The limit counts bytes, 200 by default, and a character that would cross it is dropped whole.
TEST(FileNameCap, CutsOnACharacterBoundary) {
    EXPECT_EQ(cap_file_name_component("short"), "short");
    EXPECT_EQ(cap_file_name_component(std::string(300, 'a')), std::string(200, 'a'));
    // "ä" is two bytes: 199 'a' + "ä" would be 201, so the "ä" goes whole.
    EXPECT_EQ(cap_file_name_component(std::string(199, 'a') + "\xC3\xA4" + "b"), std::string(199, 'a'));
    // Each character takes three bytes; with a limit of 4 the second would end at 6, so one
    // remains.
    EXPECT_EQ(cap_file_name_component("\xE2\x82\xAC\xE2\x82\xAC", 4), "\xE2\x82\xAC");
    // A malformed byte counts as one character and is never the start of a cut sequence.
    EXPECT_EQ(cap_file_name_component("ab\xFF" "cd", 3), "ab\xFF");
    EXPECT_EQ(cap_file_name_component("", 10), "");
}

}  // namespace
}  // namespace rw
