/*
 * Pins the number, text, color and lookup rules for values that go into and come out of JSON.
 * Tables pair an input with the exact text or value expected, and a loop hands each row to the
 * function being checked. Values get into a JsonValue through the key writers, which may leave a
 * key out, or by parsing, and print_json turns them back into text. The last tests cover refused
 * input, where the failure comes back as an error with a kind and a display text. No test depends
 * on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "format/json.h"

using namespace rw;

namespace {

// write_f32_key: omission within 0.000001 of the default, four decimals, no negative zero, null for
// infinities; "-" marks a key that is not written.
struct WriteCase {
    // The default is compared before rounding: 1.0000009 against 1 is left out, while 0.00004
    // against 0 is kept and ends as "0.0". NaN on either side leaves the key out.
    float value, default_;
    const char* text;
};
// 0.03125 lies exactly halfway between two four-decimal values, so its two rows show halves
// rounding away from zero.
const WriteCase writeCases[] = {
    {1.0000009f, 1, "-"},
    {1, 1, "-"},
    {0.00004f, 0, "0.0"},
    {-0.00004f, 0, "0.0"},
    {0.1f, 0, "0.1"},
    {0.03125f, 0, "0.0313"},
    {-0.03125f, 0, "-0.0313"},
    {30, 0, "30.0"},
    {-3, 0, "-3.0"},
    {123.45678f, 0, "123.4568"},
    {1e16f, 0, "1.0000000272564224e+16"},  // the widened 32-bit value
    {1e15f, 0, "999999986991104.0"},
    {std::numeric_limits<float>::infinity(), 0, "null"},
    {std::numeric_limits<float>::quiet_NaN(), 0, "-"},
    {5, std::numeric_limits<float>::quiet_NaN(), "-"},
};

TEST(JsonConventions, WriteF32KeyOmitsAndRounds) {
    for (const WriteCase& c : writeCases) {
        SCOPED_TRACE(c.text);
        JsonValue o = JsonValue::object();
        write_f32_key(o, "k", c.value, c.default_);
        if (std::string(c.text) == "-") {
            EXPECT_FALSE(o.contains("k"));
        } else {
            // A missing key must stop the test here, because the non-const o["k"] below would
            // insert a null.
            ASSERT_TRUE(o.contains("k"));
            EXPECT_EQ(print_json(o["k"]), c.text);
        }
    }
}

// The printer's number and text forms.
struct PrintCase {
    JsonValue value;
    const char* text;
};

TEST(JsonConventions, PrinterForms) {
    const PrintCase cases[] = {
        {1e16, "1e+16"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {30.0, "30.0"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {1.25e20, "1.25e+20"},
        {uint64_t{18446744073709551615ull}, "18446744073709551615"},
        {int64_t{-7}, "-7"},
        {true, "true"},
        {nullptr, "null"},
        {JsonValue::array(), "[]"},
        {JsonValue::object(), "{}"},
        {"q\"b\\s/\b\t\n\f\r\x01\x1f\x7f\xc3\xa4", "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa4\""},
        {JsonValue::array({1, JsonValue::array({2})}), "[\n  1,\n  [\n    2\n  ]\n]"},
    };
    for (const PrintCase& c : cases) EXPECT_EQ(print_json(c.value), c.text);

    // Keys come out in byte order whatever the insertion order, so the capital B precedes the
    // lower-case names.
    JsonValue o = JsonValue::object();
    o["y"] = 1;
    o["x"] = JsonValue::object();
    o["name"] = "n";
    o["B"] = 2;
    EXPECT_EQ(print_json(o), "{\n  \"B\": 2,\n  \"name\": \"n\",\n  \"x\": {},\n  \"y\": 1\n}");
}

TEST(JsonConventions, ColorKeys) {
    JsonValue o = JsonValue::object();
    // 0.61 * 255 = 155.55 rounds to 156, which is hex 9c; truncation would give 9b.
    write_color_key(o, "c", {0.61f, 0.61f, 0.61f, 1}, {1, 1, 1, 1});
    write_color_key(o, "d", {1, 1, 1, 1}, {1, 1, 1, 1});
    // Channels are clamped first, so 2 gives ff and -1 gives 00; 127.5 rounds up to hex 80, and
    // NaN becomes 00.
    write_color_key(o, "e", {2, -1, 0.5f, std::nanf("")}, {1, 1, 1, 1});
    write_color_key(o, "f", {1, 0.5f, 0, 1}, {1, 1, 1, 1});
    EXPECT_EQ(o["c"], "9c9c9cff");
    EXPECT_FALSE(o.contains("d"));
    EXPECT_EQ(o["e"], "ff008000");
    EXPECT_EQ(o["f"], "ff8000ff");

    struct ParseCase {
        const char* text;
        std::optional<Color> color;
    };
    const ParseCase parses[] = {
        {"##FF000080", Color{1, 0, 0, 128 / 255.0f}},
        {"ff0000", Color{1, 0, 0, 1}},
        {"fff", std::nullopt},
        {"red", std::nullopt},
        {"gg000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const ParseCase& c : parses) EXPECT_EQ(parse_hex_color(c.text), c.color) << c.text;
}

TEST(JsonConventions, Accessors) {
    const JsonValue o = JsonValue::parse(R"({"neg": -1, "f": 3.9, "big": 1e30, "t": "x", "u": 18446744073709551615,
        "i": 16777217, "b": true, "list": ["a", 3, "b", null], "nums": [1, "x", 2.5, -3]})");
    // A negative number wraps around, so a caller can cast the result to get the signed value
    // back.
    EXPECT_EQ(json_usize(o, "neg"), UINT64_MAX);
    EXPECT_EQ(static_cast<int32_t>(json_usize(o, "neg")), -1);
    EXPECT_EQ(json_usize(o, "f"), 3u);
    // Values beyond the signed 64-bit maximum stop there, even one that would fit in uint64_t.
    EXPECT_EQ(json_usize(o, "big"), 9223372036854775807u);
    EXPECT_EQ(json_usize(o, "u"), 9223372036854775807u);
    EXPECT_EQ(json_usize(o, "t"), 0u);
    // 16777217 is 2^24 + 1, which a 32-bit float cannot hold.
    EXPECT_EQ(json_f32(o, "i", 0), 16777216.0f);
    EXPECT_EQ(json_f32(o, "b", 7), 7);
    EXPECT_EQ(json_f32(o, "missing", 2), 2);
    EXPECT_EQ(json_f32(JsonValue(5), "i", 4), 4);
    EXPECT_EQ(json_str(o, "t"), "x");
    EXPECT_EQ(json_str(o, "f"), std::nullopt);
    EXPECT_EQ(json_string_list(o, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json_array(o, "t").size(), 0u);
    EXPECT_EQ(json_f32_list(o["nums"]), (std::vector<float>{1, 2.5f, -3}));
    EXPECT_EQ(json_int_list(o["nums"]), (std::vector<uint64_t>{1, 2, static_cast<uint64_t>(-3)}));
    // An array has to keep its positions, so NaN is written as null here, where write_f32_key
    // would drop the key.
    EXPECT_EQ(print_json(JsonValue(f32_array_to_json({0.03125f, -0.00001f, std::nanf(""), INFINITY}))),
              "[\n  0.0313,\n  0.0,\n  null,\n  null\n]");
}

TEST(JsonConventions, ParseFailuresAreJsonLoadErrors) {
    auto bad = parse_json_text("{\"a\": }");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, LoadError::Kind::Json);
    EXPECT_NE(bad.error().display().find("json: [json.exception.parse_error"), std::string::npos);

    // Nesting that would exhaust the stack of a recursive walk is refused before parsing.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto deepResult = parse_json_text(deep);
    ASSERT_FALSE(deepResult);
    EXPECT_EQ(deepResult.error().display(), "json: nesting deeper than 512 levels");
    const std::string ok = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parse_json_text(ok));
    // Brackets inside texts do not count.
    EXPECT_TRUE(parse_json_text("[\"" + std::string(1000, '[') + "\\\"\"]"));

    auto text = read_skeleton_json_text(std::string(600, '{'), nullptr, 1);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, LoadError::Kind::Json);
}

TEST(JsonConventions, HugeTextIsRefused) {
    // "[0,0,...,0]" with one value more than the limit.
    std::string many(2 * (maxJsonValues + 1) + 1, ',');
    // Values sit at odd positions and commas between them. With a limit of 1 the size would be 5
    // and the text "[0,0]", two values.
    many.front() = '[';
    many.back() = ']';
    for (size_t i = 1; i < many.size(); i += 2) many[i] = '0';
    auto r = parse_json_text(many);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "json: more than 33554432 values");
}

}  // namespace
