// Files made to hurt the readers: copy bombs, memory-hungry trees, numbers beyond the float range.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/binary.h"
#include "format/json.h"
#include "format/memory_budget.h"
#include "format/skel_binary.h"
#include "skel_encoder.h"

namespace rw {
namespace {

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// An uncompressed .rwt file around a payload.
std::vector<uint8_t> rwt_file(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> file = {'R', 'W', 'T', 1, 0};
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// A table of one text of `length` bytes and a root array of `count` items, each `item` bytes.
std::vector<uint8_t> rwt_repeating(size_t length, size_t count, const std::vector<uint8_t>& item) {
    std::vector<uint8_t> p;
    put_varint(p, 1);
    put_varint(p, length);
    p.insert(p.end(), length, 'a');
    p.push_back(static_cast<uint8_t>(RwtTag::Array));
    put_varint(p, count);
    for (size_t i = 0; i < count; ++i) p.insert(p.end(), item.begin(), item.end());
    return rwt_file(p);
}

const std::string memoryError4 = "skeleton: binary: document needs more than 4 MiB of memory";

TEST(HostileRwt, TableTextsReferencedAgainAndAgainHitTheMemoryLimit) {
    const DocumentMemoryLimit limit(size_t{4} << 20);
    // 64 KiB referenced 65,536 times would be 4 GiB of copies: as texts and as object keys.
    const std::vector<uint8_t> text = {static_cast<uint8_t>(RwtTag::StringRef), 0};
    const std::vector<uint8_t> keyed = {static_cast<uint8_t>(RwtTag::Object), 1, 0, static_cast<uint8_t>(RwtTag::Null)};
    for (const auto& item : {text, keyed}) {
        auto r = read_rwt(rwt_repeating(65536, 65536, item));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), memoryError4);
    }
    // Within the limit the same shape reads.
    EXPECT_TRUE(read_rwt(rwt_repeating(64, 1000, text)));
}

TEST(HostileRwt, EmptyContainersAreChargedWhatTheyCost) {
    const DocumentMemoryLimit limit(size_t{4} << 20);
    // One or two bytes each, yet each empty object or array costs tens of bytes of memory.
    for (RwtTag tag : {RwtTag::Object, RwtTag::Array}) {
        const std::vector<uint8_t> empty = {static_cast<uint8_t>(tag), 0};
        auto r = read_rwt(rwt_repeating(1, 100000, empty));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), memoryError4);
        EXPECT_TRUE(read_rwt(rwt_repeating(1, 20000, empty)));
    }
    // A large number array reserved up front is charged too.
    std::vector<uint8_t> p = {0, static_cast<uint8_t>(RwtTag::F32Array)};
    put_varint(p, 400000);
    p.insert(p.end(), 400000 * 4, 0);
    auto r = read_rwt(rwt_file(p));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), memoryError4);
}

TEST(HostileJson, ValuesAreChargedWhatTheyCost) {
    const DocumentMemoryLimit limit(size_t{1} << 20);
    const auto repeat = [](std::string_view item, size_t count) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i) {
            if (i) text += ',';
            text += item;
        }
        return text + "]";
    };
    // Far fewer values than the value limit, but each empty container, member or long text costs memory.
    for (std::string_view item : {"{}", "[]", "{\"a\":0}", "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""}) {
        auto r = parse_json_text(repeat(item, 20000));
        ASSERT_FALSE(r) << item;
        EXPECT_EQ(r.error().display(), "json: document needs more than 1 MiB of memory") << item;
        EXPECT_TRUE(parse_json_text(repeat(item, 2000))) << item;
    }
    // Numbers cost only their slot.
    EXPECT_TRUE(parse_json_text(repeat("0", 20000)));
}

// A .skel file whose one bone has a long name that an IK constraint then lists `count` times.
std::vector<uint8_t> skel_repeating_bone_name(size_t length, int32_t count) {
    test::SkelWriter w;
    w.string("hash").string("3.8.99").floats({0, 0, 0, 0}).boolean(false);
    w.varint(0);  // string table
    const std::string name(length, 'b');
    w.varint(1).string(name).floats({0, 0, 0, 1, 1, 0, 0, 0}).varint(0).boolean(false);
    w.varint(0);  // slots
    w.varint(1).string("ik").varint(0).boolean(false).varint(count);
    for (int32_t i = 0; i < count; ++i) w.varint(0);
    w.varint(0).f32(1).f32(0).byte(1).boolean(false).boolean(false).boolean(false);
    return w.bytes;
}

TEST(HostileSkel, RepeatedNamesHitTheMemoryLimit) {
    const DocumentMemoryLimit limit(size_t{4} << 20);
    // 64 KiB listed 65,536 times would be 4 GiB of copies.
    auto r = read_skel_document(skel_repeating_bone_name(65536, 65536));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "skeleton: document needs more than 4 MiB of memory");
    // The same file with the name listed a few times reads to the end (and fails only there, the
    // rest of the file being absent).
    auto few = read_skel_document(skel_repeating_bone_name(65536, 8));
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error().display(), "skeleton: unexpected end of .skel");
}

// The vertices of the bounding box "box" after a JSON load.
std::vector<float> box_vertices(const SkeletonData& data) {
    auto a = data.skins.at(0).get_attachment(0, "box");
    return a && a->vertex_data() ? a->vertex_data()->vertices : std::vector<float>{};
}

TEST(HostileNumbers, BeyondTheFloatRangeSaturatesAndSurvivesSaving) {
    const std::string text = R"({"bones": [{"name": "root", "x": 1e39, "y": -1e300}],
        "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {"box": {"type": "boundingbox", "vertexCount": 3,
            "vertices": [1, 0, 0, 0, 1e39, -1e39]}}}}]})";
    auto first = read_skeleton_json_text(text, nullptr, 1);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ(first->bones[0].x, FLT_MAX);
    EXPECT_EQ(first->bones[0].y, -FLT_MAX);
    EXPECT_EQ(box_vertices(*first), (std::vector<float>{1, 0, 0, 0, FLT_MAX, -FLT_MAX}));

    // Saved as JSON text and as .rwt, the document loads again to the same values.
    auto again = read_skeleton_json_text(to_json_text(*first), nullptr, 1);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(again->bones[0].x, FLT_MAX);
    EXPECT_EQ(box_vertices(*again), box_vertices(*first));
    auto rwt = read_rwt(write_rwt(write_skeleton_json(*first), true));
    ASSERT_TRUE(rwt);
    auto fromRwt = read_skeleton_json(*rwt, nullptr, 1);
    ASSERT_TRUE(fromRwt) << fromRwt.error().display();
    EXPECT_EQ(box_vertices(*fromRwt), box_vertices(*first));

    // A double beyond the float range in a .rwt file narrows the same way.
    JsonValue doc = JsonValue::parse(R"({"bones": [{"name": "root"}]})");
    doc["bones"][0]["x"] = 1e39;
    auto narrowed = read_skeleton_json(*read_rwt(write_rwt(doc, false)), nullptr, 1);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->bones[0].x, FLT_MAX);
}

// A .skel file of one bone at x and one bounding box of four vertices.
std::vector<uint8_t> skel_with_box(float x, std::initializer_list<float> vertices) {
    test::SkelWriter w;
    w.string("hash").string("3.8.99").floats({0, 0, 0, 0}).boolean(false);
    w.varint(1).string("box");  // string table
    w.varint(1).string("root").floats({0, x, 0, 1, 1, 0, 0, 0}).varint(0).boolean(false);
    w.varint(1).string("s").varint(0).color(0xffffffff).int32(-1).ref(0).varint(0);
    w.varint(0).varint(0).varint(0);  // ik, transform, path
    w.varint(1).varint(0).varint(1).ref(1).ref(1).byte(1).varint(4).byte(0).floats(vertices);  // default skin
    w.varint(0).varint(0).varint(0);  // skins, events, animations
    return w.bytes;
}

TEST(HostileNumbers, SkelNotFiniteFloatsLoadAndSaveToTheSameSkeleton) {
    // A .skel float cannot pass the float range; its infinities and NaNs are nulls in the document, which
    // the JSON reader gives the default: what loads saves the same.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    auto skeleton = load_skel(skel_with_box(inf, {1, 2, 3, 4, 5, 6, 7, 8}), nullptr, 1);
    ASSERT_TRUE(skeleton) << skeleton.error().display();
    EXPECT_EQ(skeleton->bones[0].x, 0);
    auto again = read_skeleton_json_text(to_json_text(*skeleton), nullptr, 1);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(to_json_text(*again), to_json_text(*skeleton));
    // In a vertex list the nulls are left out, so the list no longer fits its count: a clear load error.
    auto shortened = load_skel(skel_with_box(0, {1, 2, nan, -inf, 5, 6, 7, 8}), nullptr, 1);
    ASSERT_FALSE(shortened);
    EXPECT_EQ(shortened.error().display(), "skeleton: weighted vertex references unknown bone");
}

TEST(HostileNumbers, RelativeCurvesNearTheFloatLimitsStayNumbers) {
    // The control point value -20.75 + 1e38 * 20.75 passes the float range.
    const std::string text = R"({"bones": [{"name": "hip"}], "animations": {"walk": {"bones": {"hip": {"rotate": [
        {"time": 0, "value": -20.75, "curve": 0.25, "c2": 1e38, "c3": 0.75, "c4": 1}, {"time": 1, "value": 0}]}}}}})";
    auto first = read_skeleton_json_text(text, nullptr, 1);
    ASSERT_TRUE(first) << first.error().display();
    const std::string saved = to_json_text(*first);
    EXPECT_EQ(saved.find("null"), std::string::npos) << saved;
    auto again = read_skeleton_json_text(saved, nullptr, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(to_json_text(*again), saved);
}

TEST(HostileNumbers, RatesTooSmallToWriteSaveAsTheDefault) {
    // 0.00001 frames per second is written with four decimals as 0, which reads back as no rate at all.
    for (const char* fps : {"0.00001", "0", "-3"}) {
        auto first = read_skeleton_json_text(std::string(R"({"skeleton": {"fps": )") + fps + "}}", nullptr, 1);
        ASSERT_TRUE(first);
        const std::string saved = to_json_text(*first);
        EXPECT_NE(saved.find("\"fps\": 30.0"), std::string::npos) << fps;
        auto again = read_skeleton_json_text(saved, nullptr, 1);
        ASSERT_TRUE(again);
        EXPECT_EQ(to_json_text(*again), saved) << fps;
    }
}

}  // namespace
}  // namespace rw
