/*
 * Checks the RWT binary form of JSON documents, byte for byte and by round trips. A file is a
 * five-byte header, then a table of strings, then one tagged value that refers to the table by
 * index; with bit 0 of the last header byte set, everything after the header is a raw deflate
 * stream. The tests join such parts with cat and raw_deflate, compare them with write_rwt, and
 * feed them to read_rwt. Damaged input must end in the exact error, whether it is cut short,
 * miscounted, badly encoded or nested too deep.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "format/binary.h"

using namespace rw;

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given, so that expected files can be spelled out as header, table
// and value.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Three magic bytes, the version 1 and the flag byte, which is 0 for an uncompressed payload.
const Bytes kHeader = {'R', 'W', 'T', 1, 0};
const Bytes kHeaderCompressed = {'R', 'W', 'T', 1, 1};

// Window bits of -15 ask zlib for a bare deflate stream, without the zlib header and checksum.
Bytes raw_deflate(const Bytes& in) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH must
    // reach the end of the stream. The buffer is then cut to the bytes really produced.
    Bytes out(deflateBound(&zs, in.size()));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// After a failed read the test goes on with a null document, which the comparison in the caller
// then reports as well.
JsonValue read_ok(const Bytes& bytes) {
    auto r = read_rwt(bytes);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? *r : JsonValue();
}

JsonValue round_trip(const JsonValue& doc, bool compress = false) { return read_ok(write_rwt(doc, compress)); }

// {"a": 1, "b": [true, null, -1], "name": "x"}
const Bytes kSmallPayload = {4,    1,    'a', 1, 'b', 4, 'n', 'a', 'm', 'e', 1, 'x',  // string table
                             0x09, 3,    0,   3, 2,                               // {"a": 1,
                             1,    0x08, 3,   2, 0,   3, 1,                       //  "b": [true, null, -1],
                             2,    0x07, 3};                                      //  "name": "x"}

// The members are given in the order name, b, a, while the payload above holds a, b, name: the
// JSON object keeps its keys sorted, so the bytes do not depend on the order in the text.
JsonValue small_document() { return JsonValue::parse(R"({"name": "x", "b": [true, null, -1], "a": 1})"); }

// In the payload, "a": 1 is the three bytes 0, 3, 2: the key's index in the table, the integer
// tag, and 1 in zigzag form, which maps 1 to 2 and -1 to 1.
TEST(Rwt, GoldenBytesUncompressed) {
    EXPECT_EQ(write_rwt(small_document(), false), cat({kHeader, kSmallPayload}));

    // Number kinds: 1e15 is a double, 2.5 and 2^64 (from the largest unsigned) singles, -300 an
    // integer, four small integers a number array.
    const JsonValue numbers = JsonValue::parse(
        R"({"big": 1e15, "f": 2.5, "i": -300, "u": 18446744073709551615, "v": [1, 2, 3, 4]})");
    // -300 shows both integer steps: zigzag turns it into 599, and the varint holds the low seven
    // bits first, so 599 = 4 × 128 + 87 becomes 0xD7 (87 with the continuation bit) and 0x04.
    // Singles and doubles are little-endian. The number array has one tag and one count for four
    // bare singles.
    const Bytes expected = cat({kHeader,
                                {5, 3, 'b', 'i', 'g', 1, 'f', 1, 'i', 1, 'u', 1, 'v'},
                                {0x09, 5},
                                {0, 0x05, 0x00, 0x00, 0x34, 0x26, 0xF5, 0x6B, 0x0C, 0x43},
                                {1, 0x04, 0x00, 0x00, 0x20, 0x40},
                                {2, 0x03, 0xD7, 0x04},
                                {3, 0x04, 0x00, 0x00, 0x80, 0x5F},
                                {4, 0x0A, 4, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}});
    EXPECT_EQ(write_rwt(numbers, false), expected);
    // The smallest file: a table of zero strings and the tag of null.
    EXPECT_EQ(write_rwt(JsonValue(), false), cat({kHeader, {0, 0}}));

    // Infinities equal their single rounding, so they are singles, also inside a number array; NaN and a double
    // beyond the singles' range are not.
    const double inf = std::numeric_limits<double>::infinity();
    // Built by hand because JSON text cannot express infinities or NaN.
    JsonValue unbounded = JsonValue::object();
    unbounded["a"] = inf;
    unbounded["b"] = -inf;
    unbounded["c"] = JsonValue::array({inf, 1, 2, 3});
    unbounded["d"] = 1e300;
    unbounded["e"] = std::numeric_limits<double>::quiet_NaN();
    const Bytes unbounded_bytes = cat({kHeader,
                                       {5, 1, 'a', 1, 'b', 1, 'c', 1, 'd', 1, 'e'},
                                       {0x09, 5},
                                       {0, 0x04, 0x00, 0x00, 0x80, 0x7F},
                                       {1, 0x04, 0x00, 0x00, 0x80, 0xFF},
                                       {2, 0x0A, 4, 0, 0, 0x80, 0x7F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40},
                                       {3, 0x05, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E},
                                       {4, 0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F}});
    EXPECT_EQ(write_rwt(unbounded, false), unbounded_bytes);
    // The array keeps its float kind: the infinity reads back as null, its neighbours as floats.
    const JsonValue back = read_ok(unbounded_bytes);
    EXPECT_EQ(back["c"], JsonValue::parse("[null, 1.0, 2.0, 3.0]"));
    // The kind is checked apart from the value, because JSON numbers compare by value and 1 would
    // equal 1.0.
    EXPECT_TRUE(back["c"][1].is_number_float());
}

TEST(Rwt, GoldenBytesCompressed) {
    // The exact compressor output is pinned here. Other deflate settings could produce a different
    // stream that still reads back, and the first check would fail while the second holds.
    const Bytes stream = {0x63, 0x61, 0x4c, 0x64, 0x4c, 0x62, 0xc9, 0x4b, 0xcc, 0x4d, 0x65, 0xac,
                          0xe0, 0x64, 0x66, 0x60, 0x66, 0x62, 0xe4, 0x60, 0x66, 0x62, 0x60, 0x66,
                          0x64, 0x62, 0x67, 0x06, 0x00};
    EXPECT_EQ(write_rwt(small_document(), true), cat({kHeaderCompressed, stream}));
    EXPECT_EQ(read_ok(cat({kHeaderCompressed, stream})), small_document());
    EXPECT_EQ(read_ok(cat({kHeader, kSmallPayload})), small_document());
}

TEST(Rwt, NumberKindsRoundTrip) {
    using T = JsonValue::value_t;
    // kind is the type expected after reading and out the value. Both are needed, since equality
    // alone does not tell an integer from a float of the same value.
    struct Case { const char* name; JsonValue in; T kind; JsonValue out; };
    // 0.1 misses its nearest single by about 1.5e-9 and is still stored as one, so it comes back
    // as this slightly larger double. 123456.789 misses by about 6e-5 and stays a double. Whole
    // values below 1e15 in magnitude become integers, which also drops the sign of -0.0.
    const double nearest_tenth = static_cast<double>(0.1f);
    const Case cases[] = {
        {"float 2.0 becomes an integer", JsonValue(2.0), T::number_unsigned, JsonValue(2u)},
        {"negative zero", JsonValue(-0.0), T::number_unsigned, JsonValue(0u)},
        {"0.1 through a single", JsonValue(0.1), T::number_float, JsonValue(nearest_tenth)},
        {"1e15 stays a double", JsonValue(1e15), T::number_float, JsonValue(1e15)},
        {"just below 1e15", JsonValue(999999999999999.0), T::number_unsigned, JsonValue(999999999999999u)},
        {"-1e15 + 1", JsonValue(-999999999999999.0), T::number_integer, JsonValue(int64_t{-999999999999999})},
        {"far from any single", JsonValue(123456.789), T::number_float, JsonValue(123456.789)},
        {"huge double", JsonValue(1e300), T::number_float, JsonValue(1e300)},
        {"NaN", JsonValue(std::nan("")), T::null, JsonValue()},
        {"infinity", JsonValue(std::numeric_limits<double>::infinity()), T::null, JsonValue()},
        {"signed", JsonValue(int64_t{-5}), T::number_integer, JsonValue(int64_t{-5})},
        {"signed minimum", JsonValue(std::numeric_limits<int64_t>::min()), T::number_integer,
         JsonValue(std::numeric_limits<int64_t>::min())},
        {"unsigned below 2^63", JsonValue(uint64_t{0x7FFFFFFFFFFFFFFF}), T::number_unsigned,
         JsonValue(uint64_t{0x7FFFFFFFFFFFFFFF})},
        {"unsigned 2^63 as the nearest double", JsonValue(uint64_t{1} << 63), T::number_float,
         JsonValue(9223372036854775808.0)},
        {"text", JsonValue("héllo"), T::string, JsonValue("héllo")},
        {"true", JsonValue(true), T::boolean, JsonValue(true)},
        {"empty array", JsonValue::array(), T::array, JsonValue::array()},
        {"empty object", JsonValue::object(), T::object, JsonValue::object()},
    };
    for (const Case& c : cases) {
        // Both forms run for each row, since compression must not affect the number kinds.
        for (bool compress : {false, true}) {
            const JsonValue back = round_trip(c.in, compress);
            EXPECT_EQ(back.type(), c.kind) << c.name;
            EXPECT_EQ(back, c.out) << c.name;
        }
    }
}

TEST(Rwt, NumberArrays) {
    // Four numbers that fit singles are packed into one array and lose their integer kind. The
    // shorter array below keeps a tag per item, and its items come back as unsigned integers.
    const JsonValue four = round_trip(JsonValue::parse("[1, 2, 3, 4]"));
    ASSERT_EQ(four.size(), 4u);
    for (const JsonValue& v : four) EXPECT_TRUE(v.is_number_float());
    EXPECT_EQ(four, JsonValue::parse("[1.0, 2.0, 3.0, 4.0]"));

    const JsonValue three = round_trip(JsonValue::parse("[1, 2, 3]"));
    for (const JsonValue& v : three) EXPECT_TRUE(v.is_number_unsigned());

    // 16777217 has no single, so the whole array keeps a tag per item.
    const JsonValue odd = round_trip(JsonValue::parse("[1, 2, 3, 16777217]"));
    EXPECT_TRUE(odd[3].is_number_unsigned());
    EXPECT_EQ(odd[3], 16777217u);

    const JsonValue mixed = round_trip(JsonValue::parse(R"([1, 2, 3, "x"])"));
    EXPECT_TRUE(mixed[0].is_number_unsigned());

    RwtWriter w;
    w.write_value(JsonValue::parse("[0.5, -1, 0.1, 1048576.25]"));
    EXPECT_EQ(w.body[0], static_cast<uint8_t>(RwtTag::F32Array));
    // One tag byte, one count byte and four singles of four bytes make 18. 0.1 is close enough to
    // its single to be packed, and 1048576.25 is exact in one.
    EXPECT_EQ(w.body.size(), 2u + 16u);
}

TEST(Rwt, TextsAndKeys) {
    // The limit for the string table lies between these two lengths: a text of 48 bytes goes into
    // the table and is referred to, one of 49 is written in place.
    const std::string s48(48, 'a'), s49(49, 'b'), long_key(300, 'k');
    RwtWriter w;
    w.write_value(JsonValue(s48));
    EXPECT_EQ(w.body[0], static_cast<uint8_t>(RwtTag::StringRef));
    // Only the body is cleared. The table stays, so the last check of this part shows that the
    // inline text added no entry to it.
    w.body.clear();
    w.write_value(JsonValue(s49));
    EXPECT_EQ(w.body[0], static_cast<uint8_t>(RwtTag::InlineString));
    EXPECT_EQ(w.strings, std::vector<std::string>{s48});

    RwtWriter k;
    JsonValue doc = JsonValue::object();
    // The key has 300 bytes and still goes into the table, so the length limit applies to values
    // and not to keys. x occurs three times in the document and gets one entry.
    doc[long_key] = JsonValue::array({"x", "x", "y"});
    doc["a"] = "x";
    k.write_value(doc);
    // Depth first, an object's key before its value; repeats reuse the first index.
    EXPECT_EQ(k.strings, (std::vector<std::string>{"a", "x", long_key, "y"}));
    // Interning a known text returns its index, and a new one gets the next free index, here 4
    // after four entries.
    EXPECT_EQ(k.intern("y"), 3u);
    EXPECT_EQ(k.intern("new"), 4u);
    EXPECT_EQ(round_trip(doc), doc);
}

TEST(Rwt, DocumentReadBackEqualsTheOneWritten) {
    // The numbers are chosen to survive: the fractions are exact in a single, and 1e20 is far
    // enough from its nearest single to be kept as a double.
    const JsonValue doc = JsonValue::parse(R"({
      "skeleton": {"hash": "abc", "spine": "4.2.0", "width": 120.5, "fps": 30, "images": "./images/"},
      "bones": [{"name": "root"}, {"name": "hip", "parent": "root", "x": -12.25, "rotation": 90, "length": 40}],
      "slots": [{"name": "body", "bone": "hip", "attachment": "body", "color": "ffffffff", "blend": "additive"}],
      "skins": [{"name": "default", "attachments": {"body": {"body": {
        "type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
        "vertices": [-10.5, -10, 10, -10, 10, 10, -10, 10], "hull": 4,
        "path": "a text longer than forty-eight bytes so that it is stored inline"}}}}],
      "animations": {"walk": {"bones": {"hip": {"rotate": [{"time": 0, "value": 10}, {"time": 0.5, "value": -20.75,
        "curve": [0.25, 0, 0.75, 1]}, {"time": 1}]}}}},
      "empty": {}, "nothing": null, "flags": [true, false], "big": 1e20, "neg": -7
    })");
    for (bool compress : {false, true}) {
        const Bytes bytes = write_rwt(doc, compress);
        // Arrays such as triangles come back as floats, but the comparison is by value, so they
        // still equal the integers in the source.
        EXPECT_EQ(read_ok(bytes), doc);
        EXPECT_EQ(bytes[4], compress ? 1 : 0);
    }
}

// Random documents of every value kind; floats are singles so that the round trip is exact.
JsonValue random_value(std::mt19937& rng, int depth) {
    // Below depth 4 the kinds stop at 6, which leaves out arrays and objects, so the recursion
    // ends.
    const int kind = std::uniform_int_distribution<int>(0, depth > 4 ? 6 : 9)(rng);
    switch (kind) {
        case 0: return nullptr;
        case 1: return rng() % 2 == 0;
        // The generator yields 32 bits, and subtracting 2^31 spreads them over both signs, from
        // -2^31 to 2^31 - 1.
        case 2: return static_cast<int64_t>(rng()) - (int64_t{1} << 31);
        case 3: return static_cast<double>(std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng));
        // Values from 2^63 up come back as a double. The comparison converts the unsigned side to
        // double as well, so they still count as equal.
        case 4: return (static_cast<uint64_t>(rng()) << 32) | rng();
        case 5: return "k" + std::to_string(rng() % 20);
        // Lengths from 40 to 69 fall on both sides of the 48-byte limit, so both ways of storing a
        // text occur. The short texts of the case above repeat often and use the table.
        case 6: return std::string(40 + rng() % 30, static_cast<char>('a' + rng() % 26));
        case 7: {
            JsonValue a = JsonValue::array();
            const int n = rng() % 8;
            for (int i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1));
            return a;
        }
        case 8: {
            JsonValue a = JsonValue::array();
            const int n = rng() % 12;
            // Multiples of 1/8 below 125 are exact in a single. With 0 to 11 items the arrays lie
            // on both sides of the four that packing needs.
            for (int i = 0; i < n; ++i) a.push_back(static_cast<double>(static_cast<float>(rng() % 1000) / 8));
            return a;
        }
        default: {
            JsonValue o = JsonValue::object();
            const int n = rng() % 6;
            // A key drawn twice overwrites the earlier member, so the object may hold fewer than
            // n.
            for (int i = 0; i < n; ++i) o["key" + std::to_string(rng() % 30)] = random_value(rng, depth + 1);
            return o;
        }
    }
}

TEST(Rwt, RandomDocumentsRoundTrip) {
    // The fixed seed repeats the same generator sequence, so a failing document can be met again.
    // Even rounds are compressed and odd ones are not.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const JsonValue doc = random_value(rng, 0);
        EXPECT_EQ(round_trip(doc, i % 2 == 0), doc) << doc.dump();
    }
}

// The rows go from the header through the table and the value to the compressed stream, and each
// must give its exact error, not merely fail.
TEST(Rwt, Failures) {
    struct Case { const char* name; Bytes bytes; LoadError error; };
    const auto skel = [](const char* m) { return LoadError::skeleton(m); };
    const LoadError magic = skel("not a Rigwright binary file (missing RWT magic)");
    const LoadError end = skel("binary: unexpected end");
    // Input shorter than the five header bytes counts as missing magic, and so does another
    // version. A count larger than the bytes left ends as an unexpected end, however large it
    // claims to be. For a bad string ref, index 1 is used with a table of one entry, where 0 is
    // the last valid index. UTF-8 errors give the index where the bad sequence starts within its
    // text and the length of its valid beginning: 0xE2, 0x82, 'A' is wrong after 2 bytes from
    // index 0.
    const Case cases[] = {
        {"empty file", {}, magic},
        {"four bytes", {'R', 'W', 'T', 1}, magic},
        {"other magic", {'R', 'W', 'X', 1, 0, 0, 0}, magic},
        {"version 2", {'R', 'W', 'T', 2, 0, 0, 0}, magic},
        {"header only", kHeader, end},
        {"no root", cat({kHeader, {0}}), end},
        {"table longer than the file", cat({kHeader, {3, 1, 'a'}}), end},
        {"text longer than the file", cat({kHeader, {1, 0x80, 0x80, 0x80, 0x80, 0x10}}), end},
        {"unknown tag", cat({kHeader, {0, 11}}), skel("binary: unknown tag 11")},
        {"tag 255", cat({kHeader, {0, 255}}), skel("binary: unknown tag 255")},
        {"bad string ref", cat({kHeader, {1, 1, 'a', 7, 1}}), skel("binary: bad string ref")},
        {"bad key ref", cat({kHeader, {0, 9, 1, 0, 0}}), skel("binary: bad key ref")},
        {"short single", cat({kHeader, {0, 4, 0, 0, 0}}), end},
        {"short double", cat({kHeader, {0, 5, 0, 0, 0, 0, 0, 0, 0}}), end},
        {"huge array count", cat({kHeader, {0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}), end},
        {"array count one past the items", cat({kHeader, {0, 8, 3, 0, 0}}), end},
        {"huge object count", cat({kHeader, {1, 1, 'a', 9, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0}}), end},
        {"number array past the end", cat({kHeader, {0, 10, 2, 0, 0, 0x80, 0x3F, 0, 0}}), end},
        {"huge number array", cat({kHeader, {0, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}}), end},
        {"bad varint", cat({kHeader, {0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}}),
         skel("binary: bad varint")},
        {"varint cut short", cat({kHeader, {0, 3, 0xFF, 0xFF}}), end},
        {"lone continuation byte", cat({kHeader, {1, 1, 0x80, 0}}),
         skel("binary: invalid utf-8 sequence of 1 bytes from index 0")},
        {"overlong two-byte", cat({kHeader, {1, 2, 0xC0, 0x80, 0}}),
         skel("binary: invalid utf-8 sequence of 1 bytes from index 0")},
        {"surrogate", cat({kHeader, {1, 4, 'a', 0xED, 0xA0, 0x80, 0}}),
         skel("binary: invalid utf-8 sequence of 1 bytes from index 1")},
        {"bad third byte", cat({kHeader, {1, 3, 0xE2, 0x82, 'A', 0}}),
         skel("binary: invalid utf-8 sequence of 2 bytes from index 0")},
        {"bad fourth byte", cat({kHeader, {1, 5, 'x', 0xF0, 0x9F, 0x98, 'A', 0}}),
         skel("binary: invalid utf-8 sequence of 3 bytes from index 1")},
        {"above U+10FFFF", cat({kHeader, {1, 4, 0xF4, 0x90, 0x80, 0x80, 0}}),
         skel("binary: invalid utf-8 sequence of 1 bytes from index 0")},
        {"cut sequence", cat({kHeader, {1, 3, 'a', 0xE2, 0x82, 0}}),
         skel("binary: incomplete utf-8 byte sequence from index 1")},
        {"bad inline text", cat({kHeader, {0, 6, 1, 0xFF}}),
         skel("binary: invalid utf-8 sequence of 1 bytes from index 0")},
        {"no deflate stream", kHeaderCompressed, LoadError::io("incomplete deflate stream")},
        {"corrupt deflate stream", cat({kHeaderCompressed, {0xFF, 0xFF, 0xFF}}), LoadError::io("corrupt deflate stream")},
        {"cut deflate stream", cat({kHeaderCompressed, {0x63, 0x61, 0x4c, 0x64}}),
         LoadError::io("incomplete deflate stream")},
        {"compressed payload error", cat({kHeaderCompressed, raw_deflate({0, 11})}), skel("binary: unknown tag 11")},
    };
    for (const Case& c : cases) {
        const auto r = read_rwt(c.bytes);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error().display();
    }
    // The displayed text puts the kind before the message, so a format error and a stream error
    // can be told apart.
    EXPECT_EQ(read_rwt(kHeader).error().display(), "skeleton: binary: unexpected end");
    EXPECT_EQ(read_rwt(kHeaderCompressed).error().display(), "io: incomplete deflate stream");
}

TEST(Rwt, ReadingDetails) {
    // Other flag bits are ignored; bit 0 clear means uncompressed.
    EXPECT_EQ(read_ok(cat({{'R', 'W', 'T', 1, 2}, kSmallPayload})), small_document());
    // 0xFF has bit 0 set among others, so the payload is inflated. In the check above, flag 2
    // leaves bit 0 clear and the payload is read as it stands.
    EXPECT_EQ(read_ok(cat({{'R', 'W', 'T', 1, 0xFF}, raw_deflate(kSmallPayload)})), small_document());
    // Bytes after the root value, compressed or not.
    EXPECT_EQ(read_ok(cat({kHeader, kSmallPayload, {0xFF, 0xFF}})), small_document());
    // The extra bytes sit inside the deflate stream here, so they are inflated together with the
    // payload and then left unread.
    EXPECT_EQ(read_ok(cat({kHeaderCompressed, raw_deflate(cat({kSmallPayload, {0xFF, 11}}))})), small_document());
    // A repeated key keeps the later value.
    EXPECT_EQ(read_ok(cat({kHeader, {1, 1, 'k', 9, 2, 0, 3, 2, 0, 3, 4}})), JsonValue::parse(R"({"k": 2})"));
    // Singles and doubles that are not finite become null.
    EXPECT_EQ(read_ok(cat({kHeader, {0, 4, 0, 0, 0xC0, 0x7F}})), JsonValue());
    EXPECT_EQ(read_ok(cat({kHeader, {0, 5, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}})), JsonValue());
    EXPECT_EQ(read_ok(cat({kHeader, {0, 10, 2, 0, 0, 0x80, 0x7F, 0, 0, 0x80, 0x3F}})), JsonValue::parse("[null, 1.0]"));
    // Integers: non-negative ones unsigned, negative ones signed.
    EXPECT_TRUE(read_ok(cat({kHeader, {0, 3, 4}})).is_number_unsigned());
    // Zigzag in reverse: odd numbers are negative, and 3 stands for -2, while 4 in the check above
    // stands for 2.
    EXPECT_EQ(read_ok(cat({kHeader, {0, 3, 3}})), JsonValue(int64_t{-2}));
}

TEST(Rwt, Varints) {
    struct Case { Bytes bytes; uint64_t value; size_t used; };
    // Nine bytes of seven bits fill the lowest 63 bits of the value, so the tenth byte has a
    // single bit left to give. 0x7E has that bit clear and 0x7F has it set, and the other bits are
    // ignored.
    const Bytes nine_ff(9, 0xFF);
    const Case cases[] = {
        {{0}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xD7, 0x04, 0x99}, 599, 2},
        {cat({nine_ff, {0x7E}}), 0x7FFFFFFFFFFFFFFF, 10},  // only the lowest bit of the tenth byte counts
        {cat({nine_ff, {0x00}}), 0x7FFFFFFFFFFFFFFF, 10},
        {cat({nine_ff, {0x01}}), 0xFFFFFFFFFFFFFFFF, 10},
        {cat({nine_ff, {0x7F}}), 0xFFFFFFFFFFFFFFFF, 10},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        // pos is advanced past the bytes read and no further: the row with 0x99 at its end must
        // stop after two.
        const auto r = read_rwt_varint(c.bytes, pos);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.value);
        EXPECT_EQ(pos, c.used);
    }
    size_t pos = 0;
    // A tenth byte with the continuation bit asks for an eleventh, which no 64-bit value needs, so
    // it is a bad varint. Nine bytes that all ask for more are merely cut short.
    EXPECT_EQ(read_rwt_varint(cat({nine_ff, {0x80}}), pos).error(), LoadError::skeleton("binary: bad varint"));
    // pos is set back by hand, since the failed read before may have moved it.
    pos = 0;
    EXPECT_EQ(read_rwt_varint(nine_ff, pos).error(), LoadError::skeleton("binary: unexpected end"));

    // The zigzag form of the integer tag.
    for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{1}, int64_t{-2}, std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(round_trip(JsonValue(n)), JsonValue(n));
    }
    EXPECT_EQ(write_rwt(JsonValue(int64_t{-2}), false), cat({kHeader, {0, 3, 3}}));

    const Bytes text = {3, 'a', 'b', 'c', 1};
    pos = 0;
    // The length byte and three letters are consumed, so pos ends at 4 and the trailing 1 is left
    // for the next read.
    EXPECT_EQ(*read_rwt_string(text, pos), "abc");
    EXPECT_EQ(pos, 4u);
    const std::vector<std::string> table = {"t"};
    const Bytes value = {0, 7, 0};
    // Reading starts at index 1, behind a byte that is not part of the value. Tag 7 with index 0
    // takes the first table entry, and pos ends at 3.
    pos = 1;
    EXPECT_EQ(*read_rwt_value(value, pos, table), JsonValue("t"));
    EXPECT_EQ(pos, 3u);
}

Bytes nested(int levels, uint8_t tag) {
    Bytes body;
    // A level is a container tag and the count 1, plus a key index for objects, and the innermost
    // value is null. Two array levels give the body 8, 1, 8, 1, 0.
    for (int i = 0; i < levels; ++i) {
        body.push_back(tag);
        body.push_back(1);
        if (tag == 9) body.push_back(0);  // key "k"
    }
    body.push_back(0);
    // Objects need a table with the one key their levels refer to, whereas arrays do with an empty
    // table.
    return cat({kHeader, tag == 9 ? Bytes{1, 1, 'k'} : Bytes{0}, body});
}

TEST(Rwt, NestingDepthIsBounded) {
    for (uint8_t tag : {uint8_t{8}, uint8_t{9}}) {
        // The limit itself is still allowed and one level more is refused, for arrays and objects
        // alike.
        EXPECT_TRUE(read_rwt(nested(kRwtMaxDepth, tag)).ok());
        const auto deep = read_rwt(nested(kRwtMaxDepth + 1, tag));
        ASSERT_FALSE(deep.ok());
        EXPECT_EQ(deep.error(), LoadError::skeleton("binary: nesting too deep"));
        // Far deeper than any stack would take.
        EXPECT_FALSE(read_rwt(nested(1'000'000, tag)).ok());
    }
}

TEST(Rwt, InflatedSizeIsBounded) {
    // A long run of zeros deflates to very little; past the cap it is refused before decoding.
    Bytes payload(kRwtMaxPayload + 1, 0);
    // The payload is one byte over the cap, which is 64 × 1024 × 1024 = 67108864 bytes. Its zeros
    // would otherwise read as an empty table and null, so the error can come from the size alone.
    const auto big = read_rwt(cat({kHeaderCompressed, raw_deflate(payload)}));
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().kind, LoadError::Kind::Io);
    EXPECT_EQ(big.error().message, "deflate stream inflates to more than 67108864 bytes");
    // At the cap it still reads: an empty table, null, then zeros that are never read.
    payload.pop_back();
    EXPECT_EQ(read_ok(cat({kHeaderCompressed, raw_deflate(payload)})), JsonValue());
}

TEST(Rwt, TruncatedAtEveryByte) {
    std::mt19937 rng(3);
    // The document is an object at the top with a packed number array and an inline text added, so
    // the cuts fall inside these forms as well as in the random members.
    JsonValue doc = JsonValue::object();
    for (int i = 0; i < 12; ++i) doc["member" + std::to_string(i)] = random_value(rng, 1);
    doc["vertices"] = JsonValue::parse("[0.5, 1.5, 2.5, 3.5, 4.5]");
    doc["text"] = std::string(60, 'z');
    for (bool compress : {false, true}) {
        const Bytes bytes = write_rwt(doc, compress);
        ASSERT_GT(bytes.size(), 100u);
        // The complete file is read first, so the failures below are down to the cut and not to
        // the document.
        ASSERT_EQ(read_ok(bytes), doc);
        // n stops one short of the full length, so each prefix lacks at least the last byte. The
        // writer leaves no spare bytes after the root value, and a deflate stream must reach its
        // end, so no prefix may pass as a smaller document.
        for (size_t n = 0; n < bytes.size(); ++n) {
            const auto r = read_rwt(std::span<const uint8_t>(bytes.data(), n));
            ASSERT_FALSE(r.ok()) << "compress " << compress << ", " << n << " of " << bytes.size() << " bytes";
        }
    }
}

}  // namespace
