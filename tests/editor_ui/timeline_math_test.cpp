/*
 * Checks the arithmetic behind the dopesheet and the graph editor with plain data, so no window or
 * UI frame is needed. Time axis, tick and drag functions take bare numbers, while rows, labels,
 * summaries and graph edits run on small animations built by the two helpers, rotate and
 * two_bones. Most expectations sit at the limits: unusable frame rates, NaN, huge scrolls, stale
 * indices and zero heights. The key and handle test edits one animation step after step, so its
 * later checks depend on the moves before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/app/keys/key_insert.h"
#include "editor/ui/timeline/timeline_math.h"

namespace rw {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The step is the first one whose ticks lie at least min points apart. At 60 fps and 40 points per
// second a frame is 0.67 points wide, so 20 frames give 13.3 points, short of 14, and 40 frames
// are taken.
TEST(TimelineMath, TickStepFollowsZoomAndFrameRate) {
    struct Case {
        float fps, pps, min;
        int64_t step;
    };
    // These results fit steps of 1, 5, 10 and then doublings. At 30 fps and 200 points per second,
    // 2 frames would already give 13.3 points, yet 5 is expected. A rate that is zero, negative or
    // not finite gives the same step as 30.
    const Case cases[] = {
        {30, 200, 12, 5},   {30, 1200, 12, 1},  {30, 40, 12, 10},  {24, 200, 12, 5},  {60, 40, 14, 40},
        {30, 200, 14, 5},   {0, 200, 12, 5},    {-5, 200, 12, 5},  {kNaN, 200, 12, 5}, {kInf, 200, 12, 5},
        {120, 40, 12, 40},  {1000, 40, 12, 320},
    };
    for (const Case& c : cases) EXPECT_EQ(tick_step(c.fps, c.pps, c.min), c.step) << c.fps << " " << c.pps;
    // Rates beyond reason still end, with a step that fits the integers.
    EXPECT_GT(tick_step(1e30f, 200, 12), 0);
    // With zero zoom no step ever reaches the wanted spacing, so the search needs an end of its
    // own.
    EXPECT_GT(tick_step(30, 0, 12), 0);
}

// The axis puts time 0 at x 100 with 200 points per second, so the range from 100 to 300 covers
// one second, which is 30 frames. Every fifth tick is major, hence frames 0 and 25 here.
TEST(TimelineMath, FrameTicksFromTheLeftEdge) {
    const TimeAxis axis{100, 200};
    const auto ticks = frame_ticks(axis, 30, 100, 300, 100, 12);
    ASSERT_EQ(ticks.size(), 7u);  // frames 0, 5, ... 30
    EXPECT_EQ(ticks[1].frame, 5);
    EXPECT_NEAR(ticks[1].x, 100 + 5.0f / 30 * 200, 1e-3f);
    EXPECT_TRUE(ticks[0].major);
    EXPECT_FALSE(ticks[1].major);
    EXPECT_TRUE(ticks[5].major);  // frame 25

    // Scrolled by 50 points: the first frame rounds down to the step and is dropped left of the edge.
    const auto scrolled = frame_ticks(TimeAxis{50, 200}, 30, 100, 300, 100, 12);
    ASSERT_FALSE(scrolled.empty());
    // The left edge lies at 0.25 s, frame 7.5. Rounding down to the step gives frame 5 at x 83.3,
    // outside the range, so frame 10 at x 116.7 comes first.
    EXPECT_EQ(scrolled.front().frame, 10);
    EXPECT_NEAR(scrolled.front().x, 50 + 10.0f / 30 * 200, 1e-3f);

    // An absurd rate or scroll draws at most one tick per point and ends.
    for (float fps : {1e30f, 1e9f, 3e38f})
        EXPECT_LE(frame_ticks(TimeAxis{100, 1200}, fps, 100, 300, 100, 12).size(), 202u) << fps;
    EXPECT_LE(frame_ticks(TimeAxis{-1e30f, 1200}, 30, 100, 300, 100, 12).size(), 202u);
    EXPECT_TRUE(frame_ticks(TimeAxis{100, kNaN}, 30, 100, 300, 100, 12).empty());
}

TEST(TimelineMath, TimeAndFrameMapping) {
    const TimeAxis axis{238, 200};  // a scroll of 0 after the 230-point label column
    EXPECT_FLOAT_EQ(axis.x(0.5f), 338);
    EXPECT_FLOAT_EQ(axis.t(338), 0.5f);
    EXPECT_FLOAT_EQ(axis.t(100), 0);  // never before 0
    EXPECT_FLOAT_EQ(axis.t(kNaN), 0);
    EXPECT_EQ(frame_of_time(1.5f, 30), 45);
    EXPECT_EQ(frame_of_time(1.5f, 0), 45);  // 30 stands in
    EXPECT_EQ(frame_of_time(1.0f / 60, 30), 1);  // half a frame rounds away from zero
    EXPECT_EQ(frame_of_time(kNaN, 30), 0);
    // The result saturates, because converting an out-of-range float to an integer is undefined in
    // C++.
    EXPECT_EQ(frame_of_time(1e30f, 30), std::numeric_limits<int32_t>::max());
    // Drag offsets: snapped to whole frames, so less than half a frame moves nothing.
    EXPECT_FLOAT_EQ(drag_offset(3, 200, true, 30), 0);
    // 4 points are 0.02 s or 0.6 frames, which rounds to one frame; the 3 points above are only
    // 0.45 frames.
    EXPECT_FLOAT_EQ(drag_offset(4, 200, true, 30), 1.0f / 30);
    EXPECT_FLOAT_EQ(drag_offset(4, 200, false, 30), 0.02f);
    EXPECT_FLOAT_EQ(drag_offset(40, 200, true, -1), 0.2f);
}

// Builds a rotate timeline with one key per time. Keys beyond the end of values get 0, so tests
// that only care about times can leave values out.
Timeline rotate(size_t bone, std::vector<float> times, std::vector<float> values = {}) {
    BoneTimeline t(TimelineKind::Rotate, bone);
    for (size_t i = 0; i < times.size(); ++i) {
        const float v = i < values.size() ? values[i] : 0;
        t.curves.set_frame(times[i], std::span<const float>(&v, 1));
    }
    return Timeline{t};
}

// The new bone gets index 1, below the root at index 0; the tests refer to both by these indices.
SkeletonData two_bones() {
    SkeletonData doc = default_document();
    BoneData arm;
    arm.name = "arm";
    arm.parent = 0;
    doc.bones.push_back(arm);
    return doc;
}

TEST(TimelineMath, SummaryDropsTimesWithinATenThousandthOfAMillisecond) {
    Animation a;
    a.timelines.push_back(rotate(0, {0.5f, 1.0f}));
    a.timelines.push_back(rotate(1, {0.500005f, 1.00002f, 3.0f}));
    // 0.500005 lies 5 microseconds after 0.5 and merges into it, while 1.00002 lies 20
    // microseconds after 1.0 and stays. The key at 3.0 is outside the range 0 to 2.
    EXPECT_EQ(summary_times(a, 0, 2), (std::vector<float>{0.5f, 1.0f, 1.00002f}));
    EXPECT_EQ(summary_times(a, 0.9f, 10), (std::vector<float>{1.0f, 1.00002f, 3.0f}));
}

TEST(TimelineMath, RowsGroupByLabelAndFold) {
    SkeletonData doc = two_bones();
    Animation a;
    a.timelines.push_back(rotate(1, {0}));
    a.timelines.push_back(rotate(0, {0}));
    BoneTimeline move(TimelineKind::Translate, 1);
    a.timelines.push_back(Timeline{move});
    const auto rows = dopesheet_rows(doc, a, {});
    // One summary row, two group headers and three timeline rows. Groups come in order of first
    // appearance, so timeline 2 joins "arm" ahead of timeline 1, and the Translate timeline gets
    // its row even without keys.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].label, "Alle Keys");
    EXPECT_TRUE(rows[1].header);
    EXPECT_EQ(rows[1].label, "arm");
    EXPECT_EQ(rows[2].timeline, 0u);
    EXPECT_EQ(rows[2].label, "Rotate");
    EXPECT_EQ(rows[3].timeline, 2u);
    EXPECT_EQ(rows[3].label, "Translate");
    EXPECT_EQ(rows[4].label, "root");
    EXPECT_EQ(rows[5].timeline, 1u);
    const auto folded = dopesheet_rows(doc, a, {"arm"});
    // Folding removes the two timeline rows of "arm" but keeps its header, which is still needed
    // to unfold it.
    ASSERT_EQ(folded.size(), 4u);
    EXPECT_EQ(folded[2].label, "root");
    // The last argument caps the total row count, with summary and header rows included.
    EXPECT_EQ(dopesheet_rows(doc, a, {}, 3).size(), 3u);
}

TEST(TimelineMath, RowLabelsOfEveryOwner) {
    SkeletonData doc = two_bones();
    PathConstraintData path;
    path.name = "rail";
    doc.path.push_back(path);
    struct Case {
        Timeline timeline;
        const char* group;
        const char* channel;
    };
    PhysicsConstraintTimeline global;
    global.property = PhysicsProperty::Gravity;
    PhysicsResetTimeline reset;
    DrawOrderFolderTimeline folder;
    folder.folder = "arms";
    // An owner index that finds nothing in the document, such as transform constraint 4, leaves
    // the group empty, but the channel is still named.
    const Case cases[] = {
        {Timeline{ConstraintTimeline(TimelineKind::PathConstraintPosition, 0)}, "rail", "Path Position"},
        {Timeline{ConstraintTimeline(TimelineKind::PathConstraintMix, 0)}, "rail", "Path Mix"},
        {Timeline{ConstraintTimeline(TimelineKind::TransformConstraint, 4)}, "", "Transform"},
        {Timeline{IkConstraintTimeline{}}, "", "IK"},
        {Timeline{global}, "Physik (global)", "Physik gravity"},
        {Timeline{reset}, "Physik (global)", "Reset"},
        {Timeline{SliderTimeline(TimelineKind::SliderMix, 0)}, "", "Slider Mix"},
        {Timeline{folder}, "Ordner arms", "Draw Order"},
        {Timeline{EventTimeline{}}, "Events", "Event"},
        {Timeline{DrawOrderTimeline{}}, "Draw Order", "DrawOrder"},
        {Timeline{BoneTimeline(TimelineKind::ShearY, 1)}, "arm", "ShearY"},
    };
    for (const Case& c : cases) {
        const RowLabel label = row_label(doc, c.timeline);
        EXPECT_EQ(label.group, c.group) << c.channel;
        EXPECT_EQ(label.channel, c.channel);
    }
}

TEST(TimelineMath, GraphKeyMoveKeepsItsPlaceAndMovesItsHandles) {
    Animation a;
    a.timelines.push_back(rotate(0, {0, 0.5f, 1.0f}, {0, 10, 20}));
    CurveTimeline& c = *a.timelines[0].curves();
    // Curve i shapes the segment from key i to key i + 1, so key 1 owns the second handle of curve
    // 0 and the first handle of curve 1.
    c.curves[0] = Curve::bezier(0.1f, 1, 0.4f, 9);
    c.curves[1] = Curve::bezier(0.6f, 11, 0.9f, 19);
    graph_move_key(a, 0, 1, 0, 0.6f, 12);
    {
        const CurveTimeline& g = *a.timelines[0].curves();
        EXPECT_FLOAT_EQ(g.times[1], 0.6f);
        EXPECT_FLOAT_EQ(g.values[1], 12);
        EXPECT_FLOAT_EQ(g.curves[0].cy2, 11);  // value change +2 on both neighbour handles
        EXPECT_FLOAT_EQ(g.curves[1].cy1, 13);
        EXPECT_NEAR(g.curves[0].cx2, 0.5f, 1e-6f);  // time change +0.1
        EXPECT_NEAR(g.curves[1].cx1, 0.7f, 1e-6f);
    }
    // Past the next key, or onto it: the time stays, the value follows.
    for (float t : {1.2f, 1.0f}) {
        // A refused time must not block the value: key 1 stays at 0.6 because key 2 sits at 1.0,
        // yet it takes the value 15.
        graph_move_key(a, 0, 1, 0, t, 15);
        EXPECT_FLOAT_EQ(a.timelines[0].curves()->times[1], 0.6f) << t;
        EXPECT_FLOAT_EQ(a.timelines[0].curves()->values[1], 15);
    }
    // The last key has no next key to limit it, and the animation's duration grows to include it.
    graph_move_key(a, 0, 2, 0, 2.0f, 20);
    EXPECT_FLOAT_EQ(a.duration, 2.0f);

    // Handles: time kept inside the segment, value free.
    graph_move_handle(a, 0, 0, 0, GraphHandle::First, -1, 40);
    EXPECT_FLOAT_EQ(a.timelines[0].curves()->curves[0].cx1, 0);
    EXPECT_FLOAT_EQ(a.timelines[0].curves()->curves[0].cy1, 40);
    graph_move_handle(a, 0, 0, 0, GraphHandle::Second, 5, -3);
    // Key 1 was left at 0.6 by the moves above, so this segment ends there and 5 is clamped to it.
    EXPECT_FLOAT_EQ(a.timelines[0].curves()->curves[0].cx2, 0.6f);
    EXPECT_FLOAT_EQ(a.timelines[0].curves()->curves[0].cy2, -3);
    // Taken by value, so the comparison below sees the state before the call.
    const Curve last = a.timelines[0].curves()->curves[2];
    graph_move_handle(a, 0, 2, 0, GraphHandle::First, 1, 1);  // the last key has no segment
    EXPECT_EQ(a.timelines[0].curves()->curves[2], last);

    // The index names the key being moved, which is not compared with itself. Key 0 at 0.5000005
    // meets key 1 within the tolerance, whereas key 1 at its own time meets nothing.
    EXPECT_TRUE(key_time_matches(std::vector<float>{0, 0.5f}, 0, 0.5000005f));
    EXPECT_FALSE(key_time_matches(std::vector<float>{0, 0.5f}, 1, 0.5f));
}

TEST(TimelineMath, GraphShowsSelectedCurveTimelinesElseTheSelectedBonesAndSlot) {
    Animation a;
    a.timelines.push_back(rotate(0, {0}));
    a.timelines.push_back(Timeline{AttachmentTimeline{0, {0}, {std::nullopt}}});
    a.timelines.push_back(Timeline{ColorTimeline(TimelineKind::Rgba, 0)});
    a.timelines.push_back(rotate(1, {0}));
    a.timelines.push_back(Timeline{BoneTimeline(TimelineKind::Scale, 1)});
    Selection s;
    s.bones = {1};
    EXPECT_EQ(graph_timelines(a, s), (std::vector<size_t>{3, 4}));
    s.keys = {{2, 0}, {1, 0}, {2, 0}};
    // Selected keys take priority over bones. The repeated timeline 2 is listed once, and
    // attachment timeline 1 is left out since it has no curves.
    EXPECT_EQ(graph_timelines(a, s), (std::vector<size_t>{2}));
    s.keys = {{1, 0}, {9, 0}};  // only an attachment key: back to the bones
    s.slot = 0;
    // Timeline 9 does not exist and is ignored. The slot adds its color timeline 2 to those of
    // bone 1, in index order.
    EXPECT_EQ(graph_timelines(a, s), (std::vector<size_t>{2, 3, 4}));
}

TEST(TimelineMath, FitAndValueGrid) {
    Animation a;
    a.timelines.push_back(rotate(0, {0}, {5}));
    const std::vector<size_t> shown{0};
    auto [center, scale] = fit_values(a, shown, 200);
    EXPECT_FLOAT_EQ(center, 5);
    // A single value has no extent, so a span of 2 is used and widened by 1.3. The scale is in
    // value units per point: 2.6 / 200 = 0.013.
    EXPECT_FLOAT_EQ(scale, 2 * 1.3f / 200);  // 3.7 to 6.3 over the region
    a.timelines[0].curves()->values[0] = kNaN;
    std::tie(center, scale) = fit_values(a, shown, 0);
    EXPECT_FLOAT_EQ(center, 0);
    // The NaN value is skipped, which centers the view on 0, and a height of 0 counts as one
    // point, avoiding a division by zero.
    EXPECT_FLOAT_EQ(scale, 2 * 1.3f);

    // Values -1.25 to 1.25: the step grows 0.1, 0.2, 0.4; lines start at the step below the bottom.
    const auto lines = value_lines(ValueAxis{0, 0.0125f, 100}, 0, 200);
    // Lines run from -1.6 to 1.2 in steps of 0.4, each 32 points apart; the next, 1.6, would be
    // above the top.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front().label, "-1.6");
    EXPECT_EQ(lines[4].label, "0");
    EXPECT_EQ(lines[5].label, "0.4");
    EXPECT_EQ(lines.back().label, "1.2");
    EXPECT_EQ(value_label(1.25f), "1.25");
    // Rounding a tiny negative value must not leave a minus sign before the zero.
    EXPECT_EQ(value_label(-0.0001f), "0");
    EXPECT_EQ(value_label(100), "100");
    // Near 1e30 a float cannot represent so small a step, so adding it would not advance the
    // value; the number of lines has to be bounded separately.
    EXPECT_LE(value_lines(ValueAxis{1e30f, 1e-6f, 100}, 0, 200).size(), 202u);
    EXPECT_LE(value_lines(ValueAxis{0, 1e30f, 100}, 0, 200).size(), 202u);
}

}  // namespace
}  // namespace rw
