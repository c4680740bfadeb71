/*
 * Pins the text building blocks of a Godot scene: number formatting, quoting, vector and array
 * literals, and the cleaning of names for nodes, ids and files. Most tests compare fixed inputs
 * with exact strings; the float writer is also checked against an independent reference over many
 * bit patterns. Cleaning and uniqueness are separate steps: a name is cleaned first, and then made
 * unique within a set that the caller keeps.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pipeline/godot/text.h"

namespace rw {
namespace {

// Values are rounded to six decimals, so 0.0000006 becomes 0.000001 and 0.0000004 becomes 0. Zero
// never carries a sign, whether it is -0.0 or a tiny negative number.
TEST(GodotText, FloatsArePlainDecimalsWithoutTrailingZeros) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {1, "1"},           {0.5f, "0.5"},          {100, "100"},        {-2.25f, "-2.25"},
        {0.1234567f, "0.123457"}, {0.0000004f, "0"}, {-0.0000001f, "0"}, {-0.0f, "0"},
        {0.0000006f, "0.000001"}, {3, "3"},        {1.5f, "1.5"},       {1e10f, "10000000000"},
        {-1e-6f, "-0.000001"}, {16777216, "16777216"}, {0.1f, "0.1"},   {-1000.125f, "-1000.125"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "inf_neg"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(godot_float_text(c.value), c.text) << c.value;
    // The largest float prints all its integer digits.
    EXPECT_EQ(godot_float_text(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440");
}

// The exact decimal expansion, rounded at six digits, as the reference for every float.
std::string reference(float v) {
    if (std::fabs(v) < 5e-7f) return "0";
    char buf[64];
    // A float converts to double exactly, so the rounding happens once, in to_chars. The longest
    // result has a sign, 39 integer digits, a point and six decimals, 47 characters, which fits
    // the buffer. Six decimals also guarantee a point, so stripping zeros from 100.000000 stops
    // there and leaves the integer's own zeros.
    std::string s(buf, std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 6).ptr);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A negative value that rounds to zero is left as "-0" once its zeros and point are gone.
    return s == "-0" ? "0" : s;
}

TEST(GodotText, FloatsMatchTheExactExpansionEverywhere) {
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(godot_float_text(v), reference(v)) << v;
    }
    // Halfway cases at the sixth digit (odd multiples of 1/128) and values around the integer limits.
    for (int k = -2001; k <= 2001; k += 2) ASSERT_EQ(godot_float_text(float(k) / 128), reference(float(k) / 128)) << k;
    for (float v : {8.9e9f, 9.1e9f, -9.1e9f, 4294967296.0f, 0.0000005f, -0.0000005f, 0.0000015f})
        EXPECT_EQ(godot_float_text(v), reference(v)) << v;
}

// The order matters: if quotes were escaped first, the backslashes added for them would be doubled
// in turn and the quote would end the string early.
TEST(GodotText, QuotesEscapeBackslashesFirstThenQuotes) {
    struct Case {
        std::string text, quoted;
    };
    EXPECT_EQ(godot_quote("plain"), "\"plain\"");
    EXPECT_EQ(godot_quote(""), "\"\"");
    // A backslash before a quote becomes three backslashes and the quote.
    EXPECT_EQ(godot_quote("a\\\"b"), "\"a\\\\\\\"b\"");
    // Non-ASCII text is copied; control characters never appear raw, NUL is dropped.
    const Case cases[] = {
        {"x\ny\t\u00e4", "\"x\\ny\\t\u00e4\""},
        {std::string("a\rb\0c\x01\x1f\x7f", 9), "\"a\\rbc\\u0001\\u001f\\u007f\""},
        {"next\u0085line \u00a0", "\"next\\u0085line \u00a0\""},
    };
    // The count 9 takes in the embedded NUL and the literal's closing one, and both are dropped.
    // U+0085 is escaped as a control character although it is not ASCII, while U+00A0 is copied.
    for (const Case& c : cases) EXPECT_EQ(godot_quote(c.text), c.quoted) << c.quoted;
}

TEST(GodotText, VectorsColoursAndArrays) {
    EXPECT_EQ(godot_vector2(1, -0.5f), "Vector2(1, -0.5)");
    EXPECT_EQ(godot_vector2(-0.0f, 0.0000001f), "Vector2(0, 0)");
    EXPECT_EQ(godot_color(1, 0.5f, 0, 0.25f), "Color(1, 0.5, 0, 0.25)");
    const std::vector<float> xy = {0, 1, 2.5f, -3};
    // The input is a flat list of x, y pairs, so four floats make two points.
    EXPECT_EQ(godot_packed_vector2_array(xy), "PackedVector2Array(0, 1, 2.5, -3)");
    EXPECT_EQ(godot_packed_vector2_array({}), "PackedVector2Array()");
    const std::vector<uint16_t> indices = {0, 1, 65535};
    EXPECT_EQ(godot_packed_int32_array(indices), "PackedInt32Array(0, 1, 65535)");
    EXPECT_EQ(godot_packed_int32_array({}), "PackedInt32Array()");
}

TEST(GodotText, NodeNamesReplaceTheSevenForbiddenCharacters) {
    struct Case {
        const char* name;
        const char* node;
    };
    const Case cases[] = {
        {"arm", "arm"},         {"a:b", "a_b"},       {"a.b", "a_b"},
        {"..", "__"},           {"", "_"},            {"\"%./:@\\", "_______"},
        {"dark/red", "dark_red"}, {"left arm [1]", "left arm [1]"}, {"\u00fcber-\u5927", "\u00fcber-\u5927"},
        {"line\nbreak\ttab\x7f", "line_break_tab_"},
    };
    for (const Case& c : cases) EXPECT_EQ(godot_node_name(c.name), c.node) << c.name;
    // Only godot_node_name turns an empty name into "_"; the plain character replacement leaves it
    // empty.
    EXPECT_EQ(godot_name_chars(""), "");
    EXPECT_EQ(godot_node_name(std::string("a\0b", 3)), "a_b");
    // Resource ids keep to ASCII letters, digits and "_", one "_" per other character.
    EXPECT_EQ(godot_id_chars("walk fast.2"), "walk_fast_2");
    // Replacement goes by character, not by UTF-8 byte: the four-byte emoji gives a single "_".
    EXPECT_EQ(godot_id_chars("\u00fcber\u5927\U0001F600\n"), "_ber___");
}

// Each returned name is added to the set, so the results depend on the order of the calls.
TEST(GodotText, UniqueNamesCountFromTwoAlwaysFromTheBase) {
    std::set<std::string> used;
    EXPECT_EQ(unique_node_name(godot_node_name("a:b"), used), "a_b");
    EXPECT_EQ(unique_node_name(godot_node_name("a.b"), used), "a_b_2");
    EXPECT_EQ(unique_node_name("a_b", used), "a_b_3");
    // A name that already looks like a counted one is still counted from its own base.
    EXPECT_EQ(unique_node_name("a_b_2", used), "a_b_2_2");
    EXPECT_EQ(used.size(), 4u);
}

// Names are looked up by bone index, so the list must run parallel to the bones. Leg reaches the
// root through hip: 2, 1, 0.
TEST(GodotText, BonePathsRunFromTheRoot) {
    SkeletonData d;
    d.bones.resize(4);
    d.bones[1].parent = 0;
    d.bones[2].parent = 1;
    d.bones[3].parent = 0;
    const std::vector<std::string> names = {"root", "hip", "leg", "tail"};
    EXPECT_EQ(godot_bone_path(d, 0, names), "root");
    EXPECT_EQ(godot_bone_path(d, 2, names), "root/hip/leg");
    EXPECT_EQ(godot_bone_path(d, 3, names), "root/tail");
}

// Separators and characters such as "<" or "?" become "_". Leading dots are replaced too, while
// later ones stay, so "../../etc" becomes "___.._etc". Names that are empty, "." or ".." take the
// fallback.
TEST(GodotText, FileComponentsStayOneComponent) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"hero", "hero"},      {"hero.v2", "hero.v2"}, {"../../etc", "___.._etc"}, {"..", "skeleton"},
        {".", "skeleton"},     {"", "skeleton"},       {"a/b\\c", "a_b_c"},         {"x\ny", "x_y"},
        {"a<b>c|d?*", "a_b_c_d__"},
    };
    for (const Case& c : cases) EXPECT_EQ(godot_file_component(c.name, "skeleton"), c.file) << c.name;
}

}  // namespace
}  // namespace rw
