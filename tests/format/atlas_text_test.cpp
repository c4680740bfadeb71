/*
 * Checks the atlas text reader and writer against each other and against literal texts. Texts go
 * through read_atlas, mostly by way of read_ok, and the resulting pages and regions are compared
 * with values worked out from the page size, since a region stores its corners as fractions of its
 * page. The writer tests build atlases with one_page and add_region and compare whole texts.
 * Further tests read, write and read again, switch the process locale, and cut a text at each byte
 * to see that the reader ends in an error or a consistent atlas.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "format/atlas.h"

using namespace rw;

namespace {

// A failed read is recorded and an empty atlas returned, so the calling test goes on. Callers
// therefore assert the number of pages or regions before they index into them.
Atlas read_ok(std::string_view text) {
    auto r = read_atlas(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? *r : Atlas{};
}

// Floats are compared exactly, which works because both sides are expected to come from the same
// numbers by the same arithmetic.
void expect_same_region(const AtlasRegion& a, const AtlasRegion& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.page, b.page);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.u2, b.u2);
    EXPECT_EQ(a.v2, b.v2);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.offsetX, b.offsetX);
    EXPECT_EQ(a.offsetY, b.offsetY);
    EXPECT_EQ(a.originalWidth, b.originalWidth);
    EXPECT_EQ(a.originalHeight, b.originalHeight);
    EXPECT_EQ(a.degrees, b.degrees);
}

// The counts are asserted first because the loop indexes both lists by the same i. ASSERT leaves
// this helper only, not the test that called it.
void expect_same_atlas(const Atlas& a, const Atlas& b) {
    EXPECT_EQ(a.pages, b.pages);
    ASSERT_EQ(a.regions.size(), b.regions.size());
    for (size_t i = 0; i < a.regions.size(); ++i) expect_same_region(a.regions[i], b.regions[i]);
}

// Position, size, original size and offset stand on lines of their own here. The text starts with
// a blank line, which must not produce a page.
constexpr const char* kOldSpelling =
    "\n"
    "hero.png\n"
    "size: 128,64\n"
    "format: RGBA4444\n"
    "filter: Nearest,MipMapLinearLinear\n"
    "repeat: x\n"
    "head\n"
    "  rotate: true\n"
    "  xy: 2, 4\n"
    "  size: 30, 20\n"
    "  orig: 34, 26\n"
    "  offset: 1, 3\n"
    "  index: -1\n"
    "foot\n"
    "  rotate: false\n"
    "  xy: 64, 0\n"
    "  size: 16, 8\n";

// The same atlas with combined keys: bounds joins xy and size, and offsets puts the offset before
// the original size, so offset 1, 3 and orig 34, 26 become 1,3,34,26. The rotation true is written
// as 90.
constexpr const char* kNewSpelling =
    "hero.png\n"
    "\tsize: 128,64\n"
    "\tformat: RGBA4444\n"
    "\tfilter: Nearest,MipMapLinearLinear\n"
    "\trepeat: x\n"
    "head\n"
    "\tbounds: 2,4,30,20\n"
    "\toffsets: 1,3,34,26\n"
    "\trotate: 90\n"
    "foot\n"
    "\tbounds: 64,0,16,8\n";

TEST(AtlasText, BothSpellingsReadTheSame) {
    const Atlas old_atlas = read_ok(kOldSpelling);
    const Atlas new_atlas = read_ok(kNewSpelling);
    ASSERT_EQ(old_atlas.pages.size(), 1u);
    const AtlasPage& page = old_atlas.pages[0];
    EXPECT_EQ(page.name, "hero.png");
    EXPECT_EQ(page.width, 128);
    EXPECT_EQ(page.height, 64);
    EXPECT_EQ(page.format, "RGBA4444");
    EXPECT_EQ(page.minFilter, "Nearest");
    EXPECT_EQ(page.magFilter, "MipMapLinearLinear");
    // repeat: x sets the horizontal wrap alone, so the vertical one keeps its default.
    EXPECT_EQ(page.wrapU, "Repeat");
    EXPECT_EQ(page.wrapV, "ClampToEdge");
    EXPECT_FALSE(page.pma);

    ASSERT_EQ(old_atlas.regions.size(), 2u);
    // Rotated and trimmed: the stored image covers height × width pixels of the page.
    const AtlasRegion& head = old_atlas.regions[0];
    EXPECT_EQ(head.name, "head");
    EXPECT_EQ(head.degrees, 90);
    EXPECT_EQ(head.u, 2.0f / 128);
    EXPECT_EQ(head.v, 4.0f / 64);
    // The listed size is 30 × 20, but at 90 degrees the extents on the page swap: u2 = 22 / 128
    // and v2 = 34 / 64. The width and height fields keep 30 and 20.
    EXPECT_EQ(head.u2, (2.0f + 20) / 128);
    EXPECT_EQ(head.v2, (4.0f + 30) / 64);
    EXPECT_EQ(head.width, 30);
    EXPECT_EQ(head.height, 20);
    EXPECT_EQ(head.offsetX, 1);
    EXPECT_EQ(head.offsetY, 3);
    EXPECT_EQ(head.originalWidth, 34);
    EXPECT_EQ(head.originalHeight, 26);
    // foot has no orig or offset line, so its original size falls back to its size, 16 × 8.
    // Unrotated, its right edge is (64 + 16) / 128.
    const AtlasRegion& foot = old_atlas.regions[1];
    EXPECT_EQ(foot.degrees, 0);
    EXPECT_EQ(foot.u, 0.5f);
    EXPECT_EQ(foot.u2, 80.0f / 128);
    EXPECT_EQ(foot.v2, 8.0f / 64);
    EXPECT_EQ(foot.originalWidth, 16);
    EXPECT_EQ(foot.originalHeight, 8);

    expect_same_atlas(old_atlas, new_atlas);
}

TEST(AtlasText, PagesAndLines) {
    // Empty text and text of nothing but white space are valid input and give an atlas without
    // pages or regions.
    EXPECT_TRUE(read_ok("").pages.empty());
    EXPECT_TRUE(read_ok("\n  \r\n\t\n").regions.empty());

    // CR LF and Unicode white space (no-break space, ideographic space) are trimmed like blanks.
    const Atlas crlf = read_ok("\xC2\xA0p.png\r\nsize: 10,10\xE3\x80\x80\r\n  r\r\n bounds: 1,2,3,4\r\n");
    ASSERT_EQ(crlf.pages.size(), 1u);
    EXPECT_EQ(crlf.pages[0].name, "p.png");
    ASSERT_EQ(crlf.regions.size(), 1u);
    EXPECT_EQ(crlf.regions[0].name, "r");
    EXPECT_EQ(crlf.regions[0].width, 3);

    // A blank line makes the next line a page, whatever it holds.
    const Atlas two = read_ok("a.png\nsize: 4,4\nr1\n\nr2\nsize: 8,8\nr3\nx: y\n");
    ASSERT_EQ(two.pages.size(), 2u);
    EXPECT_EQ(two.pages[1].name, "r2");
    EXPECT_EQ(two.pages[1].width, 8);
    // r2 became a page, so the regions are r1 and r3. The line x: y has an unknown key and is
    // skipped without an error or a region.
    ASSERT_EQ(two.regions.size(), 2u);
    EXPECT_EQ(two.regions[0].page, 0u);
    EXPECT_EQ(two.regions[1].name, "r3");
    EXPECT_EQ(two.regions[1].page, 1u);

    // A name with a colon is a key line of the region before it.
    const Atlas colon = read_ok("p\nsize: 4,4\nr\nleft:arm\n");
    ASSERT_EQ(colon.regions.size(), 1u);
    EXPECT_EQ(colon.regions[0].name, "r");
}

TEST(AtlasText, PageWithoutSize) {
    // A missing size is no error as long as no region belongs to the page, because nothing has to
    // be divided by it.
    const Atlas lone = read_ok("lonely.png\nfilter: Linear,Linear\n");
    ASSERT_EQ(lone.pages.size(), 1u);
    EXPECT_EQ(lone.pages[0].width, 0);

    // Four ways to have no usable size once a region follows: no size line, a zero side, a single
    // number and a negative side. They give the same error, which names the page.
    for (const char* text : {"lonely.png\nfilter: Linear,Linear\nr\n", "lonely.png\nsize: 0,5\nr\n",
                             "lonely.png\nsize: 5\nr\n", "lonely.png\nsize: -4,4\nr\n"}) {
        const auto r = read_atlas(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error(), LoadError::atlas("page 'lonely.png' has no size"));
        EXPECT_EQ(r.error().display(), "atlas: page 'lonely.png' has no size");
    }
    // Only the page of the region matters; an earlier sized page does not help.
    EXPECT_FALSE(read_atlas("a\nsize: 4,4\nr\n\nb\nr2\n").ok());
}

TEST(AtlasText, PageKeys) {
    struct Case { const char* lines; const char* minFilter; const char* magFilter; const char* wrapU; const char* wrapV; bool pma; };
    // The rows fix how page keys are parsed. Filter names are trimmed, a third one is ignored, and
    // a missing second one keeps Linear. A later repeat line replaces both directions, so none
    // undoes xy. Keys are case-sensitive, and pma is set by the exact word true.
    const Case cases[] = {
        {"filter: Nearest", "Nearest", "Linear", "ClampToEdge", "ClampToEdge", false},
        {"filter: A , B , C", "A", "B", "ClampToEdge", "ClampToEdge", false},
        {"repeat: xy", "Linear", "Linear", "Repeat", "Repeat", false},
        {"repeat: y", "Linear", "Linear", "ClampToEdge", "Repeat", false},
        {"repeat: xy\nrepeat: none", "Linear", "Linear", "ClampToEdge", "ClampToEdge", false},
        {"pma: true", "Linear", "Linear", "ClampToEdge", "ClampToEdge", true},
        {"pma: True", "Linear", "Linear", "ClampToEdge", "ClampToEdge", false},
        {"Filter: Nearest,Nearest", "Linear", "Linear", "ClampToEdge", "ClampToEdge", false},
    };
    for (const Case& c : cases) {
        const Atlas a = read_ok(std::string("p\n") + c.lines + "\n");
        ASSERT_EQ(a.pages.size(), 1u) << c.lines;
        const AtlasPage& p = a.pages[0];
        EXPECT_EQ(p.minFilter, c.minFilter) << c.lines;
        EXPECT_EQ(p.magFilter, c.magFilter) << c.lines;
        EXPECT_EQ(p.wrapU, c.wrapU) << c.lines;
        EXPECT_EQ(p.wrapV, c.wrapV) << c.lines;
        EXPECT_EQ(p.pma, c.pma) << c.lines;
        EXPECT_EQ(p.format, "RGBA8888") << c.lines;
    }
}

TEST(AtlasText, RegionKeys) {
    struct Case {
        const char* lines;
        float x, y, width, height, offsetX, offsetY, originalWidth, originalHeight;
        int degrees;
    };
    // The rows fix what happens to odd numbers. Items that are not numbers are dropped before
    // counting, so 10,x,20,3,4 leaves the four values 10, 20, 3, 4. bounds and offsets with
    // another count than four change nothing, so a second bounds line with three values keeps the
    // first one. xy: 7 sets x and leaves y at 0. An original size of 0,0 is accepted, one with a
    // negative side is not. rotate takes whole numbers, so 90.0 and a value too large for int give
    // 0.
    const Case cases[] = {
        {"bounds: 1,2,10,20", 1, 2, 10, 20, 0, 0, 10, 20, 0},
        {"bounds: 1,2,10,20\nbounds: 5,5,5", 1, 2, 10, 20, 0, 0, 10, 20, 0},
        {"bounds: 1,2,10,20,30", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"xy: 7\nsize: 10, 20", 7, 0, 10, 20, 0, 0, 10, 20, 0},
        {"size: 10,20\norig: 0,0", 0, 0, 10, 20, 0, 0, 0, 0, 0},
        {"size: 10,20\norig: -1,30", 0, 0, 10, 20, 0, 0, 10, 20, 0},
        {"bounds: 10,x,20,3,4", 10, 20, 3, 4, 0, 0, 3, 4, 0},
        {"bounds: +1.5,-2e1,.5,2.", 1.5f, -20, 0.5f, 2, 0, 0, 0.5f, 2, 0},
        {"bounds: 1e,inf,nan,1,2,+-3,1e60", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"size: 4,4\noffsets: 1,2,6,7", 0, 0, 4, 4, 1, 2, 6, 7, 0},
        {"size: 4,4\noffsets: 1,2,6", 0, 0, 4, 4, 0, 0, 4, 4, 0},
        {"size: 4,4\noffset: 1", 0, 0, 4, 4, 1, 0, 4, 4, 0},
        {"rotate: 270", 0, 0, 0, 0, 0, 0, 0, 0, 270},
        {"rotate: +45", 0, 0, 0, 0, 0, 0, 0, 0, 45},
        {"rotate: sideways", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"rotate: 90.0", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"rotate: 99999999999", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"rotate: true\nrotate: false", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The page measures 100 × 50, so for bounds 1,2,10,20 the corners must be 1 / 100, 2 / 50,
        // 11 / 100 and 22 / 50.
        const Atlas a = read_ok(std::string("p\nsize: 100,50\nr\n") + c.lines + "\n");
        ASSERT_EQ(a.regions.size(), 1u) << c.lines;
        const AtlasRegion& r = a.regions[0];
        const bool rotated = c.degrees == 90;
        EXPECT_EQ(r.u, c.x / 100) << c.lines;
        EXPECT_EQ(r.v, c.y / 50) << c.lines;
        EXPECT_EQ(r.u2, (c.x + (rotated ? c.height : c.width)) / 100) << c.lines;
        EXPECT_EQ(r.v2, (c.y + (rotated ? c.width : c.height)) / 50) << c.lines;
        EXPECT_EQ(r.width, c.width) << c.lines;
        EXPECT_EQ(r.height, c.height) << c.lines;
        EXPECT_EQ(r.offsetX, c.offsetX) << c.lines;
        EXPECT_EQ(r.offsetY, c.offsetY) << c.lines;
        EXPECT_EQ(r.originalWidth, c.originalWidth) << c.lines;
        EXPECT_EQ(r.originalHeight, c.originalHeight) << c.lines;
        EXPECT_EQ(r.degrees, c.degrees) << c.lines;
    }
}

// Everything but name and size stays at the defaults, so the writer tests show which settings get
// a line of their own when they are changed.
Atlas one_page(float width, float height) {
    Atlas a;
    AtlasPage p;
    p.name = "page.png";
    p.width = width;
    p.height = height;
    a.pages.push_back(p);
    return a;
}

TEST(AtlasText, WriterText) {
    struct Case { const char* name; Atlas atlas; const char* text; };
    std::vector<Case> cases;

    cases.push_back({"empty", Atlas{}, ""});
    // The filter line is written even at its defaults, while format, repeat and pma are left out.
    cases.push_back({"page without regions", one_page(64, 32), "page.png\nsize: 64,32\nfilter: Linear,Linear\n"});
    {
        Atlas a = one_page(3, 4);
        // The position goes back through the page size and is rounded: 1.5 becomes 2. The size is
        // truncated instead, so 10.9 becomes 10. With zero offsets and an original size equal to
        // the size, no offsets line appears.
        a.add_region("r", 0, 1.5f, 0, 10.9f, 2, 0, 0, 10.9f, 2, 0);
        cases.push_back({"rounding and truncation", a,
                         "page.png\nsize: 3,4\nfilter: Linear,Linear\nr\nbounds: 2,0,10,2\n"});
    }
    {
        Atlas a = one_page(256, 128);
        a.pages[0].pma = true;
        a.pages[0].minFilter = "Nearest";
        a.add_region("arm", 0, 10, 20, 30, 40, 1, 2, 33, 44, 90);
        // Truncation goes towards zero for negative numbers too: -5.7 becomes -5 and -2.5 becomes
        // -2. The offset differs from zero, so the offsets line is written.
        a.add_region("neg", 0, 0, 0, -5.7f, 3, -2.5f, 0, -5.7f, 3, -90);
        cases.push_back({"rotation, offsets, negatives", a,
                         "page.png\nsize: 256,128\nfilter: Nearest,Linear\npma: true\n"
                         "arm\nrotate: 90\nbounds: 10,20,30,40\noffsets: 1,2,33,44\n"
                         "neg\nrotate: -90\nbounds: 0,0,-5,3\noffsets: -2,0,-5,3\n"});
    }
    {
        Atlas a = one_page(16, 16);
        // NaN is written as 0. Values outside the 64-bit integer range stop at its ends, so 1e30
        // becomes the largest integer and -1e30 the smallest. Converting such floats directly
        // would be undefined behaviour in C++.
        a.add_region("big", 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 1e30f, 0, 0, 0, -1e30f, 0);
        cases.push_back({"NaN and saturation", a,
                         "page.png\nsize: 16,16\nfilter: Linear,Linear\nbig\nbounds: 0,0,0,9223372036854775807\n"
                         "offsets: 0,0,0,-9223372036854775808\n"});
    }
    {
        Atlas a = one_page(8, 8);
        // The second page starts as a copy of the first, and the fields changed below are the ones
        // that must show up in its text: the name, a format line and repeat: xy.
        a.pages.push_back(a.pages[0]);
        a.pages[1].name = "second.png";
        a.pages[1].format = "RGB565";
        a.pages[1].wrapU = "Repeat";
        a.pages[1].wrapV = "Repeat";
        // The region of the second page is added first, yet the expected text lists it last,
        // because the writer groups regions under their page. The blank line between the groups is
        // what makes the reader see second.png as a page.
        a.add_region("on second", 1, 4, 4, 4, 4, 0, 0, 4, 4, 0);
        a.add_region("on first", 0, 0, 0, 8, 8, 0, 0, 8, 8, 0);
        cases.push_back({"two pages, settings that differ from the defaults", a,
                         "page.png\nsize: 8,8\nfilter: Linear,Linear\non first\nbounds: 0,0,8,8\n"
                         "\nsecond.png\nsize: 8,8\nformat: RGB565\nfilter: Linear,Linear\nrepeat: xy\n"
                         "on second\nbounds: 4,4,4,4\n"});
    }
    for (const Case& c : cases) EXPECT_EQ(write_atlas(c.atlas), c.text) << c.name;
}

TEST(AtlasText, ReadWriteReadKeepsEveryField) {
    // The positions and sizes in this text are whole numbers, so the rounding and truncation of
    // the writer lose nothing and the regions can be compared exactly.
    const std::string text = std::string(kOldSpelling) +
                             "\nsecond.png\nsize: 32,32\nrepeat: y\npma: true\nfilter: MipMap\n"
                             "a\nbounds: 0,0,32,32\n";
    const Atlas first = read_ok(text);
    const std::string written = write_atlas(first);
    const Atlas second = read_ok(written);
    expect_same_atlas(first, second);
    EXPECT_EQ(second.pages[1].wrapV, "Repeat");
    EXPECT_TRUE(second.pages[1].pma);
    EXPECT_EQ(second.pages[0].format, "RGBA4444");
    // Writing what was read from written text must give the same text again, so repeated saving
    // does not change a file.
    EXPECT_EQ(write_atlas(second), written);
}

// A decimal comma in the process locale must not change how numbers read or write.
struct CommaDecimal : std::numpunct<char> {
    // A comma as decimal point and groups of three split by a full stop: a stream that followed
    // this locale would write 1234 as 1.234 and read 0.5 differently.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(AtlasText, NumbersIgnoreTheLocale) {
    // The locale takes ownership of the facet, since its reference count starts at 0, so the bare
    // new needs no delete.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to. The C locale is changed as well as the C++ one, since C functions such as
    // strtod follow it and streams follow the other.
    const std::string saved_c = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // when installed

    const Atlas a = read_ok("p\nsize: 1024,2048\nr\nbounds: 0.5,1.25,1234.75,2\n");
    ASSERT_EQ(a.regions.size(), 1u);
    EXPECT_EQ(a.regions[0].u, 0.5f / 1024);
    EXPECT_EQ(a.regions[0].width, 1234.75f);
    // 0.5 and 1.25 are positions and round to 1 and 1, while the size 1234.75 is truncated to
    // 1234, without a group separator.
    EXPECT_EQ(write_atlas(a), "p\nsize: 1024,2048\nfilter: Linear,Linear\nr\nbounds: 1,1,1234,2\n");

    std::setlocale(LC_ALL, saved_c.c_str());
    std::locale::global(saved);
}

TEST(AtlasText, AddRegion) {
    Atlas a = one_page(200, 100);
    // The position is divided by the page size at once: u = 50 / 200 and v = 25 / 100. Width and
    // height are taken as given, whereas the reader swaps the extents of a region rotated by 90.
    a.add_region("r", 0, 50, 25, 20, 10, 1, 2, 22, 14, 90);
    ASSERT_EQ(a.regions.size(), 1u);
    const AtlasRegion& r = a.regions[0];
    EXPECT_EQ(r.name, "r");
    EXPECT_EQ(r.u, 0.25f);
    EXPECT_EQ(r.v, 0.25f);
    EXPECT_EQ(r.u2, 70.0f / 200);  // not swapped even with degrees 90
    EXPECT_EQ(r.v2, 35.0f / 100);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.originalHeight, 14);
    EXPECT_EQ(r.degrees, 90);
}

TEST(AtlasText, TruncatedAtEveryByte) {
    const std::string text = std::string(kNewSpelling) + "\n\xE3\x80\x80second.png\xC2\xA0\nsize: 32,32\nb\n bounds: 1,1,2,2\n";
    // n runs up to and including the full length. The cuts fall inside numbers, keys and the
    // multi-byte white space around second.png, so a half-read character or size is covered too.
    for (size_t n = 0; n <= text.size(); ++n) {
        const auto r = read_atlas(std::string_view(text).substr(0, n));
        if (!r.ok()) {
            EXPECT_EQ(r.error().kind, LoadError::Kind::Atlas);
            continue;
        }
        for (const AtlasRegion& region : r->regions) {
            // The page index is asserted before it is used below. A region under a page without a
            // positive size has to end in the error branch instead, since its corners would be
            // divided by zero.
            ASSERT_LT(region.page, r->pages.size()) << n;
            EXPECT_GT(r->pages[region.page].width, 0) << n;
            EXPECT_GT(r->pages[region.page].height, 0) << n;
        }
    }
}

}  // namespace
