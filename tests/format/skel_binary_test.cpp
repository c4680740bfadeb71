/*
 * Feeds hand-built .skel 3.8 byte sequences to the reader and compares the resulting JSON
 * document, or the error text, with an expected one. SkelFile supplies a complete file in which a
 * test replaces only the sections it cares about; SkelWriter chains the fields of those sections
 * in file order. Most cases go through read_skel_document, while those that need a scale or a raw
 * slot index call read_skel_binary, and the primitive encodings are checked on SkelReader
 * directly. The format has no field tags, so one field too many or too few in a builder chain
 * shifts everything read after it.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "format/skel_binary.h"
#include "tests/format/skel_encoder.h"
#include "tests/format/skel_fixture.h"

using namespace rw;
using namespace rw::test;

namespace {

SkelResult<JsonValue> read(const std::vector<uint8_t>& bytes) { return read_skel_document(bytes); }

// A successful read returns a marker text instead of touching error(), so the caller's comparison
// fails with a readable message. The kind is checked here once for all the failure tests.
std::string error_of(const std::vector<uint8_t>& bytes) {
    auto r = read(bytes);
    if (r) return "(read without error)";
    EXPECT_EQ(r.error().kind, LoadError::Kind::Skeleton);
    return r.error().message;
}

// ASSERT macros need a void function, so a failed read is recorded with EXPECT and a null document
// is returned; the calling test then goes on and may report further mismatches that follow from
// the first.
JsonValue document_of(const std::vector<uint8_t>& bytes) {
    auto r = read(bytes);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r ? *r : JsonValue();
}

JsonValue doc_of(const SkelFile& f) { return document_of(f.build()); }

SkelReader reader_over(const std::vector<uint8_t>& bytes) { return SkelReader(bytes, 1.0f); }

TEST(SkelBinary, FixtureReadsToTheWholeExpectedDocument) {
    EXPECT_TRUE(same_document(document_of(full_skel_fixture()), JsonValue::parse(full_skel_expected_json())));
}

// Exactly the lengths are multiplied: positions, sizes, vertex coordinates, softness, translate and deform
// values; never weights, texture coordinates, the header or a percentage.
TEST(SkelBinary, ScaleMultipliesExactlyTheLengths) {
    auto scaled = read_skel_binary(full_skel_fixture(), 2.0f);
    ASSERT_TRUE(scaled.ok()) << scaled.error().message;
    JsonValue e = JsonValue::parse(full_skel_expected_json());
    e["skins"][0]["attachments"]["s-clip"]["clip"]["end"] = 3u;  // read_skel_binary leaves the index
    // get<double>() throws on null, and indexing with a missing key gives null, so a path that no
    // longer exists in the expected document stops the test here.
    auto twice = [](JsonValue& v) { v = v.get<double>() * 2; };
    for (JsonValue& b : e["bones"])
        for (const char* k : {"x", "y", "length"}) twice(b[k]);
    twice(e["ik"][0]["softness"]);
    twice(e["transform"][0]["x"]);
    twice(e["transform"][0]["y"]);
    twice(e["path"][0]["spacing"]);  // fixed spacing is a length; the percent position is not
    JsonValue& def = e["skins"][0]["attachments"];
    for (const char* k : {"x", "y", "width", "height"}) twice(def["s-head"]["head"][k]);
    for (const char* k : {"width", "height"}) twice(def["s-head"]["mesh"][k]);
    for (JsonValue& v : def["s-head"]["mesh"]["vertices"]) twice(v);
    // Weighted vertices are a flat list: a bone count, then bone, x, y and weight for each bone.
    // The first vertex has one bone and fills 0 to 4, with x and y at 2 and 3. The second has its
    // count at 5 and two bones at 6 to 9 and 10 to 13, so its lengths are at 7, 8, 11 and 12.
    for (size_t i : {2, 3, 7, 8, 11, 12}) twice(def["s-body"]["box"]["vertices"][i]);
    for (JsonValue& v : def["s-body"]["curve"]["vertices"]) twice(v);
    twice(def["s-body"]["curve"]["lengths"][0]);
    twice(def["s-body"]["tip"]["x"]);
    twice(def["s-body"]["tip"]["y"]);
    for (JsonValue& v : def["s-clip"]["clip"]["vertices"]) twice(v);
    for (const char* k : {"width", "height"}) twice(e["skins"][1]["attachments"]["s-head"]["link"][k]);
    JsonValue& walk = e["animations"]["walk"];
    twice(walk["bones"]["arm"]["translate"][0]["x"]);
    twice(walk["bones"]["arm"]["translate"][0]["y"]);
    for (JsonValue& f : walk["ik"]["ik1"]) twice(f["softness"]);
    for (JsonValue& v : walk["deform"]["default"]["s-head"]["mesh"][0]["vertices"]) twice(v);
    EXPECT_TRUE(same_document(*scaled, e));
}

// The rule is a text prefix, not a number comparison: "3.80" passes because it starts with "3.8",
// and "3." is too short to match. An accepted version is passed on unchanged as "spine".
TEST(SkelBinary, VersionCheck) {
    struct Case {
        std::optional<std::string> version;
        bool passes;
    };
    const Case cases[] = {{"3.8", true},     {"3.8.99", true}, {"3.80", true},  {"3.7.94", false},
                          {"4.0.64", false}, {std::nullopt, false}, {"", false}, {"3.", false}};
    for (const Case& c : cases) {
        SkelFile f;
        f.version = c.version;
        auto r = read(f.build());
        SCOPED_TRACE(c.version.value_or("(absent)"));
        if (c.passes) {
            ASSERT_TRUE(r.ok()) << r.error().message;
            EXPECT_EQ((*r)["skeleton"]["spine"], *c.version);
        } else {
            ASSERT_FALSE(r.ok());
            // An absent and an empty version give the same message, with nothing between the two
            // spaces where the version would be.
            EXPECT_EQ(r.error(), LoadError::skeleton(".skel version " + c.version.value_or("") +
                                                     " is not supported yet (3.8 only); export the project as "
                                                     "JSON instead"));
        }
    }
}

// One file per failure text of the reader.
TEST(SkelBinary, EveryFailureText) {
    // Wraps the body as the only animation, named "a". The body may stop at the offending byte,
    // because the read ends there and does not get to the remaining groups.
    auto with_animation = [](SkelWriter body) {
        SkelFile f;
        SkelWriter a;
        a.varint(1).string("a").append(body);
        f.animations = a;
        return f.build();
    };
    SkelWriter default_skin_with;  // one slot, one attachment of a type the reader does not know
    // After the slot count and slot index come the attachment count, the key, the name and the
    // type byte; the last 0 is the number of named skins.
    default_skin_with.varint(1).varint(0).varint(1).ref(0).ref(0).byte(7).varint(0);
    SkelFile unknown_attachment;
    unknown_attachment.skins = default_skin_with;

    SkelFile bad_ref;
    bad_ref.strings = {"only"};
    // The string table has one entry, so 1 is the highest valid reference and 2 is the first bad
    // one. The -1 before it means no dark colour.
    bad_ref.slots = SkelWriter().varint(1).string("s").varint(0).color(0).int32(-1).ref(2).varint(0);

    // The first three bodies declare one frame and give its time, since an unknown timeline type
    // is reported only once a frame is read; with no frames it passes, as
    // TimelinesOfUnknownTypeWithoutFramesLeaveAnEmptyList shows. The curve body needs two frames,
    // because the last frame of a timeline carries no curve byte: the first frame has time 0,
    // angle 0 and then curve type 3.
    SkelWriter slot_tl, bone_tl, path_tl, curve;
    slot_tl.varint(1).varint(0).varint(1).byte(3).varint(1).f32(0);
    bone_tl.varint(0).varint(1).varint(0).varint(1).byte(4).varint(1).f32(0);
    path_tl.varint(0).varint(0).varint(0).varint(0).varint(1).varint(0).varint(1).byte(3).varint(1).f32(0);
    curve.varint(0).varint(1).varint(0).varint(1).byte(0).varint(2).floats({0, 0}).byte(3);

    struct Case {
        const char* message;
        std::vector<uint8_t> bytes;
    };
    // In the string case the length 5 stands for four bytes, as lengths are stored plus one, and
    // only two follow.
    const Case cases[] = {
        {"unexpected end of .skel", {}},
        {"unexpected end of .skel (string)", SkelWriter().varint(5).raw({'a', 'b'}).bytes},
        {"bad string reference", bad_ref.build()},
        {"unknown attachment type 7", unknown_attachment.build()},
        {"unknown slot timeline 3", with_animation(slot_tl)},
        {"unknown bone timeline 4", with_animation(bone_tl)},
        {"unknown path timeline 3", with_animation(path_tl)},
        {"unknown curve type 3", with_animation(curve)},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.message);
}

TEST(SkelBinary, EveryTruncationFailsWithAnEndOfDataError) {
    const std::vector<uint8_t> full = full_skel_fixture();
    // The loop stops one byte short of the whole file, so it also proves that the reader uses the
    // fixture's last byte. Bytes added to the fixture behind its last animation would make the
    // longest prefixes succeed and this test fail.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = read(cut);
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes read";
        const std::string& m = r.error().message;
        ASSERT_TRUE(m == "unexpected end of .skel" || m == "unexpected end of .skel (string)") << n << ": " << m;
    }
}

// A count that the remaining bytes cannot hold ends the read with the data and reserves nothing for it
// (reserving what these counts announce would take gigabytes, or overflow 2·n in 32 bits).
TEST(SkelBinary, CorruptCountsEndWithTheData) {
    // Doubling 2147483647 gives 4294967294, which does not fit a signed 32-bit integer.
    const int32_t huge = std::numeric_limits<int32_t>::max();
    // Puts the attachment in the default skin under slot 0, with neither key nor name. The closing
    // 0, the count of named skins, is just more data for the oversized count to run through.
    auto skin_with = [](SkelWriter attachment) {
        SkelFile f;
        f.skins = SkelWriter().varint(1).varint(0).varint(1).ref(0).ref(0).append(attachment).varint(0);
        return f.build();
    };
    auto animation_with = [](SkelWriter body) {
        SkelFile f;
        f.animations = SkelWriter().varint(1).string("a").append(body);
        return f.build();
    };
    SkelFile bones;
    // Written by hand up to the string table, because SkelFile derives the count from its own list
    // and so cannot announce more strings than it holds.
    const std::vector<uint8_t> string_count =
        SkelWriter().string("h").string("3.8").floats({0, 0, 0, 0}).boolean(false).varint(huge).string("a").bytes;
    // After the name "b" the file holds only the eight zero bytes of the other empty sections.
    // They fill two of the bone's eight floats, and the third float meets the end of the data.
    bones.bones = SkelWriter().varint(huge).string("b");

    const std::vector<uint8_t> cases[] = {
        string_count,
        bones.build(),
        SkelWriter().varint(huge).raw({'x'}).bytes,  // hash length
        skin_with(SkelWriter().byte(2).ref(0).color(0).varint(huge)),              // mesh uvs: 2n past 32 bits
        skin_with(SkelWriter().byte(2).ref(0).color(0).varint(0).varint(huge)),    // triangles
        skin_with(SkelWriter().byte(1).varint(huge).byte(0)),                       // plain vertices
        skin_with(SkelWriter().byte(1).varint(huge).byte(1).varint(1)),             // weighted vertices
        skin_with(SkelWriter().byte(1).varint(1).byte(1).varint(huge)),             // bones of one vertex
        skin_with(SkelWriter().byte(4).byte(0).byte(0).varint(huge).byte(0)),       // path vertices
        animation_with(SkelWriter().varint(huge).varint(0)),                        // slots with timelines
        animation_with(SkelWriter().varint(0).varint(1).varint(0).varint(1).byte(0).varint(huge)),  // frames
        animation_with(SkelWriter().varint(0).varint(0).varint(0).varint(0).varint(0).varint(1).varint(0)
                           .varint(1).varint(0).varint(1).ref(0).varint(1).f32(0).varint(huge).varint(0)),  // deform
        animation_with(SkelWriter().varint(0).varint(0).varint(0).varint(0).varint(0).varint(0).varint(1)
                           .f32(0).varint(huge)),  // draw order entries
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::string m = error_of(cases[i]);
        EXPECT_TRUE(m == "unexpected end of .skel" || m == "unexpected end of .skel (string)") << m;
    }
}

// Each byte carries seven bits, lowest first, and its high bit says that another follows: 0x96
// 0x01 is 22 + 128 = 150. Without optimize_positive the result is zigzag decoded, so 150 becomes
// 75 and 3 becomes -2. In a fifth byte only the low four bits still fit into 32, which is how 0xFF
// there gives 0xF0000000.
TEST(SkelReader, Varints) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool optimize_positive;
        int32_t value;
        size_t consumed;
    };
    const Case cases[] = {
        {{0x05}, true, 5, 1},
        {{0x96, 0x01}, true, 150, 2},
        {{0x96, 0x01}, false, 75, 2},
        {{0x03}, true, 3, 1},
        {{0x03}, false, -2, 1},
        {{0x04}, false, 2, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, -1, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, std::numeric_limits<int32_t>::min(), 5},
        // A fifth byte ends the varint whatever its high bit; the next byte is the next field.
        {{0x80, 0x80, 0x80, 0x80, 0xFF, 0x01}, true, static_cast<int32_t>(0xF0000000u), 5},
    };
    for (const Case& c : cases) {
        SkelReader r = reader_over(c.bytes);
        auto v = r.read_varint(c.optimize_positive);
        ASSERT_TRUE(v.ok());
        EXPECT_EQ(*v, c.value);
        // The position matters as much as the value: a varint that takes one byte too many or too
        // few misplaces every later field.
        EXPECT_EQ(r.position, c.consumed);
    }
    // Both bytes have the high bit set, so the reader has to ask for a third one that is not
    // there.
    std::vector<uint8_t> cut = {0x80, 0x80};
    SkelReader r = reader_over(cut);
    EXPECT_EQ(r.read_varint(true).error().message, "unexpected end of .skel");
}

TEST(SkelReader, StringsAndReferences) {
    // A stored length of 0 is an absent string, 1 an empty one and n a text of n - 1 bytes. The
    // raw bytes at the end are therefore a two-byte string: 0xC3 starts a sequence that 0x28
    // cannot continue, so it is replaced while the "(" is kept.
    std::vector<uint8_t> bytes = SkelWriter().varint(0).varint(1).string("ab").raw({0x03, 0xC3, 0x28}).bytes;
    SkelReader r = reader_over(bytes);
    EXPECT_EQ(*r.read_string(), std::nullopt);
    EXPECT_EQ(*r.read_string(), std::optional<std::string>(""));
    EXPECT_EQ(*r.read_string(), std::optional<std::string>("ab"));
    // An invalid sequence becomes U+FFFD and never fails the read.
    EXPECT_EQ(*r.read_string(), std::optional<std::string>("\xEF\xBF\xBD("));

    // The number of replacement characters is part of the expectation. 0xE2 0x82 is a valid
    // beginning and is replaced as a whole by one. After 0xED only 0x80 to 0x9F may follow, so in
    // the surrogate 0xED 0xA0 0x80 each byte is invalid by itself and gives its own, three in all.
    const struct {
        std::vector<uint8_t> in;
        const char* out;
    } lossy[] = {
        {{0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},       // a valid three-byte sequence stays
        {{0xE2, 0x82}, "\xEF\xBF\xBD"},             // cut short at the end
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
        {{0xFF, 'a'}, "\xEF\xBF\xBD" "a"},
    };
    for (const auto& c : lossy) {
        SkelWriter w;
        w.varint(static_cast<int32_t>(c.in.size()) + 1);
        w.bytes.insert(w.bytes.end(), c.in.begin(), c.in.end());
        SkelReader s = reader_over(w.bytes);
        EXPECT_EQ(**s.read_string(), c.out);
    }

    std::vector<uint8_t> refs = {0, 2, 3, 1};
    SkelReader t = reader_over(refs);
    // The table is set by hand because these bytes hold only references. With two entries, 0 is
    // none, 2 is "y" and 3 is one too far.
    t.strings = {"x", "y"};
    EXPECT_EQ(*t.read_string_ref(), std::nullopt);
    EXPECT_EQ(*t.read_string_ref(), std::optional<std::string>("y"));  // the count itself gives the last entry
    EXPECT_EQ(t.read_string_ref().error().message, "bad string reference");
}

TEST(SkelBinary, StringTableKeepsAbsentEntriesAsEmptyTexts) {
    SkelFile f;
    f.strings = {std::nullopt};
    // Reference 1 does point to an entry, only one without text, so the slot gets an attachment
    // named "" and the read does not fail.
    f.slots = SkelWriter().varint(1).string("s").varint(0).color(0).int32(-1).ref(1).varint(0);
    EXPECT_EQ(doc_of(f)["slots"][0]["attachment"], "");
}

TEST(SkelBinary, HeaderKeysAndNotFiniteFloats) {
    // An absent hash is written as an empty text, and NaN and infinity become null because JSON
    // has no such numbers. The fps key is missing since nonessential is off.
    SkelFile plain;
    plain.hash = std::nullopt;
    plain.x = std::numeric_limits<float>::quiet_NaN();
    plain.y = std::numeric_limits<float>::infinity();
    JsonValue s = doc_of(plain)["skeleton"];
    EXPECT_TRUE(same_document(s, JsonValue::parse(R"({"hash": "", "spine": "3.8.99", "x": null, "y": null,
                                                      "width": 0.0, "height": 0.0})")));
    SkelFile extra;
    extra.nonessential = true;
    extra.fps = 60;
    // The images text stays unset although nonessential is on; it is then stored as absent and
    // yields no key, unlike the absent hash.
    extra.audio = "sfx";
    JsonValue e = doc_of(extra);
    EXPECT_TRUE(same_document(e["skeleton"], JsonValue::parse(R"({"hash": "hash", "spine": "3.8.99", "x": 0.0,
        "y": 0.0, "width": 0.0, "height": 0.0, "fps": 60.0, "audio": "sfx"})")));
    // The nine root keys are always there.
    JsonValue root = JsonValue::parse(R"({"bones": [], "slots": [], "ik": [], "transform": [], "path": [],
                                          "skins": [], "events": {}, "animations": {}})");
    root["skeleton"] = e["skeleton"];
    EXPECT_TRUE(same_document(e, root));
}

TEST(SkelBinary, ModesOutOfRangeTakeTheirFixedNames) {
    struct Case {
        int32_t index;
        const char *inherit, *blend, *position, *spacing, *rotate;
    };
    // Position falls back differently on the two sides: -1 gives "fixed" and 9 gives "percent".
    // The other modes have a single fallback for both.
    const Case cases[] = {
        {-1, "normal", "normal", "fixed", "length", "tangent"},
        {2, "noRotationOrReflection", "multiply", "percent", "percent", "chainScale"},
        {3, "noScale", "screen", "percent", "length", "tangent"},
        {9, "normal", "normal", "percent", "length", "tangent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SkelFile f;
        f.bones = SkelWriter().varint(1).string("b").floats({0, 0, 0, 1, 1, 0, 0, 0}).varint(c.index).boolean(false);
        f.slots = SkelWriter().varint(1).string("s").varint(0).color(0).int32(-1).ref(0).varint(c.index);
        f.path = SkelWriter().varint(1).string("p").varint(0).boolean(false).varint(0).varint(0);
        // The three modes are followed by the offset rotation, position, spacing and the two
        // mixes. Position and spacing are both 1, so with the scale of 10 below a scaled value
        // reads 10 and an unscaled one stays 1. For index 3 the spacing mode is named "length" and
        // yet its value is not scaled, because names and scaling follow separate rules.
        f.path->varint(c.index).varint(c.index).varint(c.index).floats({0, 1, 1, 1, 1});
        JsonValue d = read_skel_binary(f.build(), 10.0f).value();
        EXPECT_EQ(d["bones"][0]["transform"], c.inherit);
        EXPECT_EQ(d["slots"][0]["blend"], c.blend);
        const JsonValue& p = d["path"][0];
        EXPECT_EQ(p["positionMode"], c.position);
        EXPECT_EQ(p["spacingMode"], c.spacing);
        EXPECT_EQ(p["rotateMode"], c.rotate);
        // Position is a length only in mode fixed (and below), spacing only below percent.
        EXPECT_EQ(p["position"], c.index <= 0 ? 10.0 : 1.0);
        EXPECT_EQ(p["spacing"], c.index < 2 ? 10.0 : 1.0);
    }
}

TEST(SkelBinary, NameIndicesOutOfRangeGiveEmptyNames) {
    SkelFile f;
    // The second bone names itself as parent: only earlier bones count.
    f.bones = SkelWriter().varint(2);
    // The first bone has no parent field in the file; from the second bone on, a parent index
    // follows the name.
    f.bones->string("a").floats({0, 0, 0, 1, 1, 0, 0, 0}).varint(0).boolean(false);
    f.bones->string("b").varint(1).floats({0, 0, 0, 1, 1, 0, 0, 0}).varint(0).boolean(false);
    f.slots = SkelWriter().varint(1).string("s").varint(5).color(0).int32(-1).ref(0).varint(0);
    // The constraint lists the bones 1 and 2 and has the target -1. With two bones, 1 is "b" and 2
    // is past the end; the entry stays in the list as an empty name instead of being dropped.
    f.ik = SkelWriter().varint(1).string("k").varint(0).boolean(false).varint(2).varint(1).varint(2).varint(-1);
    f.ik->floats({1, 0}).byte(0).boolean(false).boolean(false).boolean(false);
    JsonValue d = doc_of(f);
    EXPECT_FALSE(d["bones"][0].contains("parent"));
    EXPECT_EQ(d["bones"][1]["parent"], "");
    EXPECT_EQ(d["slots"][0]["bone"], "");
    EXPECT_EQ(d["ik"][0]["bones"], JsonValue::parse(R"(["b", ""])"));
    EXPECT_EQ(d["ik"][0]["target"], "a");  // a negative index counts as 0
}

// All bits set means that the slot has no dark colour. For other values the top byte is ignored,
// so 0x00336699 and 0xFF336699 give the same six digits.
TEST(SkelBinary, DarkColoursAndBendDirections) {
    const struct {
        uint32_t dark;
        const char* text;  // nullptr: no "dark"
    } darks[] = {{0xFFFFFFFF, nullptr}, {0x00336699, "336699"}, {0xFF336699, "336699"}};
    for (const auto& c : darks) {
        SkelFile f;
        f.slots = SkelWriter().varint(1).string("s").varint(0).color(0).bits(c.dark).ref(0).varint(0);
        JsonValue s = doc_of(f)["slots"][0];
        if (c.text) EXPECT_EQ(s["dark"], c.text);
        else EXPECT_FALSE(s.contains("dark"));
    }
    // The direction is a signed byte and counts as positive only above zero: 0x7F is 127, 0xFF is
    // -1, and 0 is not positive. The same byte goes into the constraint and into its timeline, so
    // both places have to follow the rule.
    const struct {
        uint8_t byte;
        bool positive;
    } bends[] = {{0x01, true}, {0x00, false}, {0xFF, false}, {0x7F, true}};
    for (const auto& c : bends) {
        SkelFile f;
        f.ik = SkelWriter().varint(1).string("k").varint(0).boolean(false).varint(0).varint(0);
        f.ik->floats({1, 0}).byte(c.byte).boolean(false).boolean(false).boolean(false);
        // An animation is eight groups in fixed order: slots, bones, ik, transform, path, deform,
        // draw order, events. Here two are empty, then one ik timeline for constraint 0 has a
        // single frame, and the loop below writes the five remaining counts.
        f.animations = SkelWriter().varint(1).string("a").varint(0).varint(0).varint(1).varint(0).varint(1);
        f.animations->floats({0, 1, 0}).byte(c.byte).boolean(false).boolean(false);
        for (int k = 0; k < 5; ++k) f.animations->varint(0);
        JsonValue d = doc_of(f);
        EXPECT_EQ(d["ik"][0]["bendPositive"], c.positive);
        EXPECT_EQ(d["animations"]["a"]["ik"]["k"][0]["bendPositive"], c.positive);
    }
}

TEST(SkelBinary, EventsWithAudioAndRepeatedNames) {
    SkelFile f;
    f.strings = {"e"};
    // Two events named "e": the later one's values stay, while both indices name "e"; only the first has
    // audio, so only its keys read volume and balance.
    f.events = SkelWriter().varint(2);
    // The int is zigzag encoded. Volume and balance follow only if the audio text is present, so
    // the second event ends with its absent audio.
    f.events->ref(1).varint(1, false).f32(1).string(std::nullopt).string("a.wav").floats({0.5f, 0.25f});
    f.events->ref(1).varint(2, false).f32(2).string("s").string(std::nullopt);
    f.animations = SkelWriter().varint(1).string("a");
    for (int k = 0; k < 7; ++k) f.animations->varint(0);
    f.animations->varint(3);
    // A key holds the time, event index, int, float and a flag for its own text. Its volume and
    // balance are there only if the event at that index has audio, so this has to be decided by
    // index and not by name: both events are called "e", and a lookup by name would find the
    // second and leave eight bytes unread.
    f.animations->f32(0).varint(0).varint(0, false).f32(0).boolean(false).floats({0.5f, 0.25f});
    // The flag announces a text that is then absent. The key gets no "string", and the event's own
    // "s" is not filled in.
    f.animations->f32(1).varint(1).varint(-1, false).f32(0).boolean(true).string(std::nullopt);
    // Index 7 is beyond the two events, so the name is empty and no volume or balance is read.
    f.animations->f32(2).varint(7).varint(0, false).f32(0).boolean(true).string("x");
    JsonValue d = doc_of(f);
    EXPECT_TRUE(same_document(d["events"], JsonValue::parse(R"({"e": {"int": 2, "float": 2.0, "string": "s"}})")));
    EXPECT_TRUE(same_document(d["animations"]["a"], JsonValue::parse(R"({"events": [
        {"time": 0.0, "name": "e", "int": 0, "float": 0.0, "volume": 0.5, "balance": 0.25},
        {"time": 1.0, "name": "e", "int": -1, "float": 0.0},
        {"time": 2.0, "name": "", "int": 0, "float": 0.0, "string": "x"}]})")));
}

TEST(SkelBinary, SkinsWithoutDefaultSkinAndUnnamedSlots) {
    SkelFile f;
    f.strings = {"k", "other"};
    f.slots = SkelWriter().varint(1).string("s").varint(0).color(0).int32(-1).ref(0).varint(0);
    SkelWriter skins;
    skins.varint(0).varint(2);  // no default skin, two named skins
    // A named skin has its name, then the counts of its bones, ik, transform and path constraints,
    // and then its slots; the five zeros leave all of them empty.
    skins.ref(2).varint(0).varint(0).varint(0).varint(0).varint(0);
    // An attachment named like its key gets no "name"; the slot index beyond the slots names "".
    skins.ref(0).varint(0).varint(0).varint(0).varint(0).varint(1).varint(4).varint(1);
    skins.ref(1).ref(1).byte(5).floats({0, 0, 0});
    f.skins = skins;
    // Deform skin index 0 is the first named skin; an index beyond the skins is the default skin.
    f.animations = SkelWriter().varint(1).string("a").varint(0).varint(0).varint(0).varint(0).varint(0);
    f.animations->varint(2).varint(0).varint(0).varint(9).varint(0).varint(0).varint(0);
    JsonValue d = doc_of(f);
    EXPECT_TRUE(same_document(d["skins"], JsonValue::parse(R"([
        {"name": "other", "bones": [], "ik": [], "transform": [], "path": [], "attachments": {}},
        {"name": "", "bones": [], "ik": [], "transform": [], "path": [],
         "attachments": {"": {"k": {"type": "point", "rotation": 0.0, "x": 0.0, "y": 0.0}}}}])")));
    EXPECT_TRUE(same_document(d["animations"]["a"], JsonValue::parse(R"({"deform": {"other": {}, "default": {}}})")));
}

TEST(SkelBinary, EachAttachmentTypeWithoutNonessentialData) {
    // Flags count as set for any nonzero byte, which is why the path uses 2 for closed and for
    // weighted. Its seven vertices are then seven bone counts of 0, which appear unchanged in
    // "vertices". The number of lengths is not stored but is a third of the vertex count, rounded
    // down: 7 / 3 = 2, hence two floats. References of 0 leave out their keys, such as the skin
    // and parent of the linked mesh.
    const struct {
        SkelWriter body;
        const char* json;
    } cases[] = {
        {SkelWriter().byte(1).varint(0).byte(0), R"({"type": "boundingbox", "vertexCount": 0, "vertices": []})"},
        {SkelWriter().byte(2).ref(0).color(0).varint(0).shorts({}).byte(1).varint(0),
         R"({"type": "mesh", "color": "00000000", "uvs": [], "triangles": [], "vertices": [], "hull": 0})"},
        {SkelWriter().byte(3).ref(0).color(0).ref(0).ref(0).boolean(false),
         R"({"type": "linkedmesh", "color": "00000000", "deform": false})"},
        {SkelWriter().byte(4).byte(2).boolean(false).varint(7).byte(2).raw({0, 0, 0, 0, 0, 0, 0}).floats({1, 2}),
         R"({"type": "path", "closed": true, "constantSpeed": false, "vertexCount": 7,
             "vertices": [0, 0, 0, 0, 0, 0, 0], "lengths": [1.0, 2.0]})"},
        {SkelWriter().byte(5).floats({0, 0, 0}), R"({"type": "point", "rotation": 0.0, "x": 0.0, "y": 0.0})"},
        {SkelWriter().byte(0).ref(0).floats({0, 0, 0, 1, 1, 2, 2}).color(0x01020304),
         R"({"type": "region", "rotation": 0.0, "x": 0.0, "y": 0.0, "scaleX": 1.0, "scaleY": 1.0,
             "width": 2.0, "height": 2.0, "color": "01020304"})"},
    };
    for (const auto& c : cases) {
        SkelFile f;
        // The file has no slots and the attachment has no key, so both names are empty and the
        // result is found under [""][""].
        f.skins = SkelWriter().varint(1).varint(0).varint(1).ref(0).ref(0).append(c.body).varint(0);
        JsonValue d = doc_of(f);
        EXPECT_TRUE(same_document(d["skins"][0]["attachments"][""][""], JsonValue::parse(c.json))) << c.json;
    }
}

TEST(SkelBinary, ClippingEndBeyondTheSlotsIsAnEmptyName) {
    SkelFile f;
    f.slots = SkelWriter().varint(1).string("s").varint(0).color(0).int32(-1).ref(0).varint(0);
    f.skins = SkelWriter().varint(1).varint(0).varint(1).ref(0).ref(0).byte(6).varint(1).varint(0).byte(0).varint(0);
    EXPECT_EQ(doc_of(f)["skins"][0]["attachments"]["s"][""]["end"], "");
    // The same bytes show the two stages: read_skel_binary gives the end slot as the stored number
    // 1, and read_skel_document turns it into a name, which is empty here because the only slot
    // has index 0.
    auto raw = read_skel_binary(f.build(), 1.0f);
    EXPECT_EQ(raw.value()["skins"][0]["attachments"]["s"][""]["end"], 1u);
}

TEST(SkelBinary, TimelinesOfUnknownTypeWithoutFramesLeaveAnEmptyList) {
    SkelFile f;
    f.animations = SkelWriter().varint(1).string("a");
    // Type 9 exists in none of the three groups. With zero frames nothing is rejected, and the
    // empty list goes under the name that the group uses for its last kind: "twoColor", "shear" or
    // "mix".
    f.animations->varint(1).varint(0).varint(1).byte(9).varint(0);  // slots
    f.animations->varint(1).varint(0).varint(1).byte(9).varint(0);  // bones
    f.animations->varint(0).varint(0);
    f.animations->varint(1).varint(0).varint(1).byte(9).varint(0);  // path
    f.animations->varint(0).varint(0).varint(0);
    JsonValue d = doc_of(f);
    EXPECT_TRUE(same_document(d["animations"]["a"], JsonValue::parse(R"({"slots": {"": {"twoColor": []}},
        "bones": {"": {"shear": []}}, "path": {"": {"mix": []}}})")));
}

TEST(SkelBinary, BezierCurveWithANotFiniteNumber) {
    SkelFile f;
    f.animations = SkelWriter().varint(1).string("a").varint(0).varint(0).varint(0).varint(1).varint(0).varint(2);
    // The first frame has its time and four mixes, then curve type 2 with four numbers. The second
    // is the last frame, so it ends after its mixes, and the four zeros after it are the path,
    // deform, draw order and event groups.
    f.animations->floats({0, 1, 1, 1, 1}).byte(2).floats({0.1f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1});
    f.animations->floats({1, 0, 0, 0, 0}).varint(0).varint(0).varint(0).varint(0);
    f.animations->bytes.push_back(0xAA);  // bytes after the last animation are not read
    JsonValue frame = doc_of(f)["animations"]["a"]["transform"][""][0];
    // The file stores 32-bit floats, so the expected value is 0.1f widened to double, which
    // differs from the double 0.1.
    EXPECT_EQ(frame["curve"], double(0.1f));
    EXPECT_TRUE(frame["c2"].is_null());
    EXPECT_EQ(frame["c4"], 1.0);
}

TEST(SkelBinary, RepeatedAnimationNamesKeepTheLater) {
    SkelFile f;
    f.animations = SkelWriter().varint(2).string("a").append(empty_animation_body()).string("a");
    // Six empty groups lead up to the draw order group, which has one frame at time 2 without
    // offsets. The last 0 is the event count.
    for (int k = 0; k < 6; ++k) f.animations->varint(0);
    f.animations->varint(1).f32(2).varint(0).varint(0);
    JsonValue d = doc_of(f);
    EXPECT_TRUE(same_document(d["animations"], JsonValue::parse(R"({"a": {"drawOrder": [{"time": 2.0, "offsets": []}]}})")));
}

// The fuzz seeds are this fixture and a few small files; they are kept in step with the encoder here.
TEST(SkelBinary, FuzzSeedsMatchTheFixtures) {
    SkelFile small;
    small.nonessential = true;
    small.images = "img";
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"full.skel", full_skel_fixture()},
        {"empty-sections.skel", small.build()},
    };
    const std::filesystem::path dir = std::filesystem::path(RW_FIXTURES) / "fuzz" / "skel";
    for (const auto& [name, bytes] : seeds) {
        // Any value of the variable switches writing on, even "0", since only its presence is
        // tested. The output stream is closed at the end of this block, so the bytes are on file
        // before they are read back below.
        if (std::getenv("RW_WRITE_SEEDS")) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // A missing file is not reported separately: it reads as zero bytes and fails the
        // comparison, with the message that tells how to write the seeds.
        std::ifstream in(dir / name, std::ios::binary);
        std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << name << " is out of date: run the test with RW_WRITE_SEEDS=1";
    }
}

}  // namespace
