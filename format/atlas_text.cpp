// The `.atlas` text format. Numbers go through from_chars/to_chars so the process locale (a German
// one under the GUI toolkit) never changes how "0.5" reads or how a number is written.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "format/atlas.h"

namespace rw {
namespace {

// Byte length of the Unicode white-space character starting at s[at], or 0.
size_t space_length(std::string_view s, size_t at) {
    // The caller must pass at < s.size(), because the first byte is read without a check; the
    // later bytes are read only after `left` shows they exist.
    const size_t left = s.size() - at;
    // Bytes are compared as unsigned, since a signed char could never equal 0xC2 or 0xE2.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (left < 3) return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                                   // U+2000–200A, 2028, 2029, 202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const size_t n = space_length(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    // UTF-8 can't be classified from its last byte alone, so tails of one, two and three bytes are
    // tried. A tail counts only if the white-space character starting there fills it exactly: for
    // E2 80 83 the lengths 1 and 2 fail and 3 matches.
    while (!s.empty()) {
        size_t n = 0;
        for (size_t len = 1; len <= 3 && len <= s.size() && n == 0; ++len)
            if (space_length(s, s.size() - len) == len) n = len;
        if (n == 0) break;
        s.remove_suffix(n);
    }
    return s;
}

// A decimal number with optional sign, fraction and exponent, and nothing else.
std::optional<float> parse_float(std::string_view s) {
    // from_chars takes no leading plus, so it is removed here; the check after it keeps "+-5" from
    // passing as -5.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-') return std::nullopt;
    }
    const size_t digits = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (s.size() <= digits) return std::nullopt;
    const char c = s[digits];
    if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;  // no "inf" or "nan"
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Both tests are needed: the error code catches overflow such as "1e99", and the end pointer
    // rejects trailing text such as "12px".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> parse_int(std::string_view s) {
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-') return std::nullopt;
    }
    // Same plus handling as parse_float; a fraction like "90.0" is refused because parsing stops
    // at the dot.
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// The numbers of a comma-separated value; pieces that are not numbers are dropped.
struct Numbers {
    float v[4] = {0, 0, 0, 0};
    size_t count = 0;  // all numbers found, even past the fourth
};

Numbers parse_numbers(std::string_view value) {
    Numbers n;
    while (true) {
        // Without a comma, substr(0, npos) yields the whole rest, so the last piece is handled
        // before the loop ends. A dropped piece leaves no gap: "1,a,3" gives v = {1, 3, 0, 0} and
        // count 2.
        const size_t comma = value.find(',');
        if (const auto f = parse_float(trim(value.substr(0, comma)))) {
            if (n.count < 4) n.v[n.count] = *f;
            // Counting goes on past the four stored values so that callers testing for exactly
            // four can refuse a list of five.
            ++n.count;
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return n;
}

// Holds a region's pixel values until its group ends, because the keys may come in any order and
// the texture coordinates need both position and size. An original width of -1 means that none was
// given.
struct PendingRegion {
    std::string name;
    float x = 0, y = 0, width = 0, height = 0;
    float offsetX = 0, offsetY = 0, originalWidth = -1, originalHeight = -1;
    int32_t degrees = 0;
};

// Unknown keys are ignored. A size with missing numbers gets zeros for them, which finish_region
// rejects once the page has a region.
void apply_page_key(AtlasPage& page, std::string_view key, std::string_view value) {
    if (key == "size") {
        const Numbers n = parse_numbers(value);
        page.width = n.v[0];
        page.height = n.v[1];
    } else if (key == "format") {
        page.format = std::string(value);
    } else if (key == "filter") {
        // One name sets only the minifying filter and puts the magnifying one back to Linear;
        // anything after a second comma is dropped.
        const size_t comma = value.find(',');
        page.minFilter = std::string(trim(value.substr(0, comma)));
        if (comma == std::string_view::npos) {
            page.magFilter = "Linear";
        } else {
            std::string_view rest = value.substr(comma + 1);
            page.magFilter = std::string(trim(rest.substr(0, rest.find(','))));
        }
    } else if (key == "repeat") {
        // Looks for the letters anywhere in the value, so "xy" repeats both ways, "x" only
        // horizontally, and "none" clamps both.
        page.wrapU = value.find('x') != std::string_view::npos ? "Repeat" : "ClampToEdge";
        page.wrapV = value.find('y') != std::string_view::npos ? "Repeat" : "ClampToEdge";
    } else if (key == "pma") {
        page.pma = value == "true";
    }
}

void apply_region_key(PendingRegion& r, std::string_view key, std::string_view value) {
    // The old spelling spreads the rectangle over several two-number keys. A missing number
    // becomes 0 here, while the four-number keys below leave the region untouched unless exactly
    // four were read.
    if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
        const Numbers n = parse_numbers(value);
        float& a = key == "xy" ? r.x : key == "size" ? r.width : key == "orig" ? r.originalWidth : r.offsetX;
        float& b = key == "xy" ? r.y : key == "size" ? r.height : key == "orig" ? r.originalHeight : r.offsetY;
        a = n.v[0];
        b = n.v[1];
    } else if (key == "bounds") {
        const Numbers n = parse_numbers(value);
        if (n.count != 4) return;
        r.x = n.v[0], r.y = n.v[1], r.width = n.v[2], r.height = n.v[3];
    } else if (key == "offsets") {
        const Numbers n = parse_numbers(value);
        if (n.count != 4) return;
        r.offsetX = n.v[0], r.offsetY = n.v[1], r.originalWidth = n.v[2], r.originalHeight = n.v[3];
    } else if (key == "rotate") {
        // Accepts the old true/false form as well as plain degrees; text that is neither counts as
        // 0.
        if (value == "true") r.degrees = 90;
        else if (value == "false") r.degrees = 0;
        else r.degrees = parse_int(value).value_or(0);
    }
}

// Turns the collected pixel values into a region of the page added last. There always is one: a
// region can only start after a page name, and the reader stores that page before it starts the
// region.
std::optional<LoadError> finish_region(Atlas& atlas, PendingRegion& r) {
    const size_t index = atlas.pages.size() - 1;
    const AtlasPage& page = atlas.pages[index];
    // Written as a negated comparison so that NaN fails too, along with zero and negative sizes.
    // This guards the divisions below; a page without regions never gets here and may lack a size.
    if (!(page.width > 0) || !(page.height > 0))
        return LoadError::atlas("page '" + page.name + "' has no size");
    const bool rotated = r.degrees == 90;
    AtlasRegion out;
    out.name = std::move(r.name);
    out.page = index;
    out.u = r.x / page.width;
    out.v = r.y / page.height;
    // A region turned by 90 degrees lies on the page with its sides swapped, while width and
    // height keep the unturned size. At (10, 20) with size 30x40 on a 100x100 page it spans u 0.1
    // to 0.5 and v 0.2 to 0.5.
    out.u2 = (r.x + (rotated ? r.height : r.width)) / page.width;
    out.v2 = (r.y + (rotated ? r.width : r.height)) / page.height;
    out.width = r.width;
    out.height = r.height;
    out.offsetX = r.offsetX;
    out.offsetY = r.offsetY;
    // With no original size given, the region counts as untrimmed and its own size is used.
    if (r.originalWidth < 0) {
        out.originalWidth = r.width;
        out.originalHeight = r.height;
    } else {
        out.originalWidth = r.originalWidth;
        out.originalHeight = r.originalHeight;
    }
    out.degrees = r.degrees;
    atlas.regions.push_back(std::move(out));
    return std::nullopt;
}

// Truncation toward zero, saturating, NaN as 0.
int64_t to_int(float f) {
    if (std::isnan(f)) return 0;
    // The bound is 2^63, since the largest int64_t has no exact float and casting anything from
    // 2^63 up is undefined. The lower bound -2^63 is itself representable, hence the strict
    // comparison.
    if (f >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
    if (f < -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

void put_int(std::string& out, float f) {
    // The longest int64_t takes 20 characters with its sign, so the conversion can't run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, to_int(f));
    out.append(buf, r.ptr);
}

// Writes one "key: a,b" line. Fractions are cut off, not rounded, so 12.7 comes out as 12; callers
// round first where that matters.
void put_ints(std::string& out, std::string_view key, std::initializer_list<float> values) {
    out += key;
    out += ": ";
    bool first = true;
    for (float f : values) {
        if (!first) out += ',';
        first = false;
        put_int(out, f);
    }
    out += '\n';
}

// A line-by-line state machine. The first line after a blank one, or at the start, names a page;
// lines with a colon set values of the open group; any other line opens a region. Pages and
// regions reach the atlas only when their group ends.
Result<Atlas, LoadError> read_atlas_text(std::string_view text) {
    enum class Group { None, Page, Region };
    Atlas atlas;
    Group group = Group::None;
    AtlasPage page;
    PendingRegion region;
    bool page_next = true;  // at the start and after a blank line

    // Stores the open group, if there is one. The group is reset first, so repeated blank lines do
    // nothing more, and the moved-from page is assigned afresh before its next use.
    const auto end_group = [&]() -> std::optional<LoadError> {
        const Group ended = group;
        group = Group::None;
        if (ended == Group::Page) atlas.pages.push_back(std::move(page));
        if (ended == Group::Region) return finish_region(atlas, region);
        return std::nullopt;
    };

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; start then passes the end of the text and stops the
        // loop. Trimming also removes the carriage return of CRLF files.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;

        if (line.empty()) {
            if (auto e = end_group()) return Result<Atlas, LoadError>::failure(std::move(*e));
            page_next = true;
            continue;
        }
        // Checked before the colon test, so a page name may itself contain a colon.
        if (page_next) {
            page_next = false;
            page = AtlasPage{};
            page.name = std::string(line);
            group = Group::Page;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && group != Group::None) {
            const std::string_view key = trim(line.substr(0, colon));
            const std::string_view value = trim(line.substr(colon + 1));
            if (group == Group::Page) apply_page_key(page, key, value);
            else apply_region_key(region, key, value);
            continue;
        }
        // Ending the group before the new region starts stores the page on its first region, which
        // finish_region relies on.
        if (auto e = end_group()) return Result<Atlas, LoadError>::failure(std::move(*e));
        region = PendingRegion{};
        region.name = std::string(line);
        group = Group::Region;
    }
    // Text that doesn't end in a blank line still has its last group open here.
    if (auto e = end_group()) return Result<Atlas, LoadError>::failure(std::move(*e));
    return atlas;
}

}  // namespace

// Running out of memory while parsing is reported as a load error like any other instead of
// leaving as an exception.
Result<Atlas, LoadError> read_atlas(std::string_view text) {
    try {
        return read_atlas_text(text);
    } catch (const std::bad_alloc&) {
        return Result<Atlas, LoadError>::failure(LoadError::atlas("out of memory"));
    }
}

std::string write_atlas(const Atlas& atlas) {
    const AtlasPage defaults;
    // Each page's regions, in list order, gathered in one pass over the list.
    std::vector<std::vector<const AtlasRegion*>> byPage(atlas.pages.size());
    // Regions whose page index is out of range are left out of the text.
    for (const AtlasRegion& r : atlas.regions)
        if (r.page < byPage.size()) byPage[r.page].push_back(&r);
    std::string out;
    for (size_t p = 0; p < atlas.pages.size(); ++p) {
        const AtlasPage& page = atlas.pages[p];
        // The blank line is what makes the reader take the next line as a page name; without it
        // the name would be read as a region.
        if (p > 0) out += '\n';
        out += page.name;
        out += '\n';
        put_ints(out, "size", {page.width, page.height});
        if (page.format != defaults.format) out += "format: " + page.format + "\n";
        out += "filter: " + page.minFilter + "," + page.magFilter + "\n";
        const bool repeatU = page.wrapU == "Repeat", repeatV = page.wrapV == "Repeat";
        // Left out when neither direction repeats, as the reader then keeps ClampToEdge for both.
        if (repeatU || repeatV) out += std::string("repeat: ") + (repeatU ? "x" : "") + (repeatV ? "y" : "") + "\n";
        if (page.pma) out += "pma: true\n";

        for (const AtlasRegion* region : byPage[p]) {
            const AtlasRegion& r = *region;
            out += r.name;
            out += '\n';
            if (r.degrees != 0) {
                char buf[16];
                const auto end = std::to_chars(buf, buf + sizeof buf, r.degrees).ptr;
                out += "rotate: ";
                out.append(buf, end);
                out += '\n';
            }
            // Rounded because u times the page width can land just below the whole pixel:
            // 6.9999995 would otherwise be cut to 6 instead of giving 7.
            put_ints(out, "bounds", {std::round(r.u * page.width), std::round(r.v * page.height), r.width, r.height});
            // Can be skipped for untrimmed regions, since the reader fills in zero offsets and the
            // region's own size.
            if (r.offsetX != 0 || r.offsetY != 0 || r.width != r.originalWidth || r.height != r.originalHeight)
                put_ints(out, "offsets", {r.offsetX, r.offsetY, r.originalWidth, r.originalHeight});
        }
    }
    return out;
}

}  // namespace rw
