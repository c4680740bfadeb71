/*
 * Checks how the curves between key frames are read from JSON and written back. read_curve_json
 * turns the "curve" entry of one frame into one Curve per channel, in absolute times and values,
 * and read_value_frames_json does this for a whole list while ordering and merging the frames by
 * time. write_value_frames_json and curve_points_json go the other way. LEGACY_JSON is global
 * state that changes how a curve array is understood, so the table test sets it around each case.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "format/json_animations.h"

using namespace rw;

namespace {

// The legacy flag for the duration of one case.
struct Legacy {
    // The destructor always clears the flag and does not restore an earlier value, so two of these
    // must not be nested.
    explicit Legacy(bool on) { LEGACY_JSON = on; }
    ~Legacy() { LEGACY_JSON = false; }
};

struct CurveCase {
    const char* name;
    const char* frame;
    bool legacy;
    // One number per channel, at this frame and at the next; an empty next means there is no
    // following frame.
    std::vector<float> values, next;
    float t1, t2;
    std::vector<Curve> expected;
};

TEST(JsonCurves, ReadingEveryForm) {
    const Curve linear = Curve::linear(), stepped = Curve::stepped();
    // Relative points are scaled into the span between the frames: x = t1 + c * (t2 - t1), and y
    // likewise from the values. With times 1 to 3 and values 10 to 20, [0.25, 0, 0.75, 1] becomes
    // (1.5, 10, 2.5, 20). In the 3.x row with eight numbers, the first four serve both channels
    // and the rest are ignored.
    const CurveCase cases[] = {
        {"absolute array, 4.x", R"({"curve": [0.25, 0, 0.75, 1]})", false, {10}, {20}, 1, 3,
         {Curve::bezier(0.25f, 0, 0.75f, 1)}},
        {"array relative in 3.x", R"({"curve": [0.25, 0, 0.75, 1]})", true, {10}, {20}, 1, 3,
         {Curve::bezier(1.5f, 10, 2.5f, 20)}},
        {"four numbers for two channels are relative", R"({"curve": [0.5, 0, 0.5, 1]})", false, {0, 10}, {2, 20}, 0, 2,
         {Curve::bezier(1, 0, 1, 2), Curve::bezier(1, 10, 1, 20)}},
        {"eight numbers for two channels, 4.x", R"({"curve": [1, 2, 3, 4, 5, 6, 7, 8, 9]})", false, {0, 0}, {1, 1}, 0, 1,
         {Curve::bezier(1, 2, 3, 4), Curve::bezier(5, 6, 7, 8)}},
        {"eight numbers for two channels, 3.x", R"({"curve": [0, 0, 1, 1, 5, 6, 7, 8]})", true, {0, 10}, {1, 20}, 0, 1,
         {Curve::bezier(0, 0, 1, 1), Curve::bezier(0, 10, 1, 20)}},
        {"number with defaults", R"({"curve": 0.5})", false, {0}, {4}, 0, 2, {Curve::bezier(1, 0, 2, 4)}},
        {"number with c2 to c4", R"({"curve": 0.25, "c2": 0.5, "c3": 0.75, "c4": 0})", true, {0}, {4}, 0, 4,
         {Curve::bezier(1, 2, 3, 0)}},
        {"stepped for every channel", R"({"curve": "stepped"})", false, {0, 0}, {1, 1}, 0, 1, {stepped, stepped}},
        {"Stepped is not a curve", R"({"curve": "Stepped"})", false, {0}, {1}, 0, 1, {linear}},
        {"boolean", R"({"curve": true})", false, {0}, {1}, 0, 1, {linear}},
        {"three numbers", R"({"curve": [0.1, 0.2, 0.3]})", false, {0}, {1}, 0, 1, {linear}},
        {"non-numbers are skipped", R"({"curve": [0.1, "x", 0.2, null, 0.3, 0.4]})", false, {0}, {1}, 0, 1,
         {Curve::bezier(0.1f, 0.2f, 0.3f, 0.4f)}},
        {"no next frame: dy is 0", R"({"curve": 0.5, "c2": 1, "c4": 1})", false, {3}, {}, 1, 1, {Curve::bezier(1, 3, 1, 3)}},
        {"not an object", R"(5)", false, {0}, {1}, 0, 1, {linear}},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Legacy legacy(c.legacy);
        // The filler matches no expected curve, so a channel that the reader fails to write shows
        // up, even where the result is linear.
        std::vector<Curve> out(c.expected.size(), Curve::bezier(9, 9, 9, 9));
        read_curve_json(JsonValue::parse(c.frame), out.size(), c.values, c.next, c.t1, c.t2, out);
        EXPECT_EQ(out, c.expected);
    }
}

// A FrameKey gives the member name, the default and the scale. The parsed list only has to live
// until the call returns, because the timeline is returned by value.
CurveTimeline frames(const char* text, std::initializer_list<FrameKey> keys, std::vector<size_t>* source = nullptr) {
    const JsonValue list = JsonValue::parse(text);
    return read_value_frames_json(list.get_ref<const JsonArray&>(), std::span<const FrameKey>(keys.begin(), keys.size()),
                                  source);
}

TEST(JsonCurves, FrameListsAreOrderedAndMerged) {
    // Times 1 then 0: stored 0, 1; the curve of the frame at 1 was computed towards its document successor at 0.
    CurveTimeline t = frames(R"([{"time": 1, "value": 10, "curve": 0.5}, {"time": 0, "value": 20}])", {{"value", 0, 1}});
    EXPECT_EQ(t.times, (std::vector<float>{0, 1}));
    EXPECT_EQ(t.values, (std::vector<float>{20, 10}));
    // From time 1, value 10 towards time 0, value 20: x starts at 1 + 0.5 * (0 - 1) = 0.5 and ends
    // at 0.
    EXPECT_EQ(t.curves[1], Curve::bezier(0.5f, 10, 0, 20));

    // Two frames 0.0000004 s apart: one remains, at the first time, with the second's values and curves.
    t = frames(R"([{"time": 0.5, "value": 1}, {"time": 0.5000004, "value": 2, "curve": "stepped"}])", {{"value", 0, 1}});
    EXPECT_EQ(t.times, (std::vector<float>{0.5f}));
    EXPECT_EQ(t.values, (std::vector<float>{2}));
    EXPECT_EQ(t.curves[0], Curve::stepped());

    // An element that is no object is a frame at 0 holding every default times its scale.
    t = frames(R"([7])", {{"x", 1, 2}, {"y", 3, 2}});
    EXPECT_EQ(t.times, (std::vector<float>{0}));
    EXPECT_EQ(t.values, (std::vector<float>{2, 6}));
    EXPECT_EQ(t.curves, (std::vector<Curve>{Curve::linear(), Curve::linear()}));

    // A frame without a time after one at 2: its predecessor's relative curve ends at 2.
    t = frames(R"([{"time": 2, "curve": 0.5}, {}])", {{"value", 0, 1}});
    EXPECT_EQ(t.times, (std::vector<float>{0, 2}));
    // The second frame is stored at 0, yet the curve treats its missing time as 2. Using 0 would
    // give 1 and 0 for these two.
    EXPECT_EQ(t.curves[1].cx1, 2);
    EXPECT_EQ(t.curves[1].cx2, 2);
}

TEST(JsonCurves, OutOfOrderFramesEndAsSetFrameLeavesThem) {
    // Descending, repeated and nearly equal times, and infinite ones: the merge must match one set_frame
    // per element exactly, including which element each stored frame came from.
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0000005 and 0.9999994 are about 0.0000011 apart but each is nearer to 1, so the result can
    // depend on arrival order. The difference of two infinities is NaN, which no tolerance test
    // accepts.
    const float times[] = {5, 1, 3, 1.0000005f, 2, 0.9999994f, 4, 3, inf, 0, inf, -inf, 2.0000009f, 0.5f};
    JsonValue list = JsonValue::array();
    CurveTimeline expected(1);
    for (size_t i = 0; i < std::size(times); ++i) {
        // The list is built in memory because JSON text has no form for infinity. Each value is
        // its element's index, which lets the last loop check source against the stored values.
        list.push_back({{"time", times[i]}, {"value", static_cast<double>(i)}});
        const float v = static_cast<float>(i);
        expected.set_frame(times[i], std::span<const float>(&v, 1));
    }
    const FrameKey keys[] = {{"value", 0, 1}};
    std::vector<size_t> source;
    const CurveTimeline t = read_value_frames_json(list.get_ref<const JsonArray&>(), keys, &source);
    EXPECT_EQ(t.times, expected.times);
    EXPECT_EQ(t.values, expected.values);
    ASSERT_EQ(source.size(), t.times.size());
    for (size_t k = 0; k < source.size(); ++k) EXPECT_EQ(static_cast<float>(source[k]), t.values[k]);
}

TEST(JsonCurves, Writing) {
    CurveTimeline t(2);
    // Frame 0 is written as "stepped" because its first channel is. Frame 1, linear then stepped,
    // gets no curve, and neither does the last frame.
    t.set_frame(0, std::vector<float>{0, 0}, std::vector<Curve>{Curve::stepped(), Curve::bezier(0, 0, 1, 1)});
    t.set_frame(1, std::vector<float>{1, 3}, std::vector<Curve>{Curve::linear(), Curve::stepped()});
    t.set_frame(2, std::vector<float>{-0.00004f, 0.00004f}, std::vector<Curve>{Curve::linear(), Curve::bezier(2.5f, 0, 3, 1)});
    t.set_frame(3, std::vector<float>{0, 3}, std::vector<Curve>{Curve::stepped(), Curve::stepped()});
    const char* const keys[] = {"x", "y"};
    EXPECT_EQ(write_value_frames_json(t, keys), JsonValue::parse(R"([
        {"x": 0.0, "y": 0.0, "curve": "stepped"},
        {"time": 1.0, "x": 1.0, "y": 3.0},
        {"time": 2.0, "x": 0.0, "y": 0.0, "curve": [2.3333, 0.0, 2.6667, 0.0, 2.5, 0.0, 3.0, 1.0]},
        {"time": 3.0, "x": 0.0, "y": 3.0}
    ])"));
    // A linear channel between (0, 0) and (1, 3) in a written array.
    CurveTimeline u(2);
    u.set_frame(0, std::vector<float>{0, 0}, std::vector<Curve>{Curve::linear(), Curve::bezier(0, 0, 1, 1)});
    u.set_frame(1, std::vector<float>{3, 1});
    // A linear channel gets control points at one and two thirds: (1/3, 1) and (2/3, 2). The
    // second channel's own four numbers follow.
    EXPECT_EQ(curve_points_json(u, 0), JsonValue::parse("[0.3333, 1.0, 0.6667, 2.0, 0.0, 0.0, 1.0, 1.0]"));
}

}  // namespace
