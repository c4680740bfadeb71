/*
 * Checks that animation documents survive a read, a write and a second read, and that a document
 * in the 3.8 vocabulary is turned into the absolute curves and values used for 4.x. The tests load
 * a fixture with read_ok, look one animation up by name and compare it with literal values, then
 * write the skeleton with to_json_text and read that text again. The helpers compare two
 * animations timeline by timeline, within the rounding of the written text. Pointers from the
 * lookup lead into the skeleton that was read, so that object has to stay alive through the
 * comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "format/json.h"
#include "json_fixtures.h"

using namespace rw;
using rw::test::fixture;
using rw::test::read_ok;

namespace {

// The skeleton keeps ownership of the result, which is null when no animation has the name. If a
// name is repeated, the first one wins.
const Animation* find_animation(const SkeletonData& d, const std::string& name) {
    for (const auto& a : d.animations)
        if (a->name == name) return a.get();
    return nullptr;
}

void expect_curve(const Curve& actual, const Curve& expected) {
    EXPECT_EQ(actual.kind, expected.kind);
    // Control points are compared for Bezier curves alone; for the other kinds an equal kind is
    // enough. A mismatch has already been reported by the line above.
    if (actual.kind != CurveKind::Bezier || expected.kind != CurveKind::Bezier) return;
    EXPECT_FLOAT_EQ(actual.cx1, expected.cx1);
    EXPECT_FLOAT_EQ(actual.cy1, expected.cy1);
    EXPECT_FLOAT_EQ(actual.cx2, expected.cx2);
    EXPECT_FLOAT_EQ(actual.cy2, expected.cy2);
}

// The size check is fatal because the loop indexes both vectors by the size of the first. It
// leaves this helper only, and the calling test goes on.
void expect_near(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 0.0001) << i;
}

// The same timelines, key for key; numbers agree to the four decimals the writer keeps.
void expect_same_timelines(const Animation& a, const Animation& b) {
    ASSERT_EQ(a.timelines.size(), b.timelines.size());
    EXPECT_FLOAT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.propertyIds, b.propertyIds);
    for (size_t i = 0; i < a.timelines.size(); ++i) {
        const Timeline &p = a.timelines[i], &q = b.timelines[i];
        SCOPED_TRACE(i);
        // Equal kinds are what allow q.curves() to be dereferenced below whenever p has curves.
        ASSERT_EQ(p.kind(), q.kind());
        expect_near({p.frames().begin(), p.frames().end()}, {q.frames().begin(), q.frames().end()});
        if (const CurveTimeline* c = p.curves()) {
            expect_near(c->values, q.curves()->values);
            ASSERT_EQ(c->curves.size(), q.curves()->curves.size());
            // Curves lie frame by frame, one per channel, and the last frame's are skipped because
            // no frame follows it. With 2 channels and 3 frames there are 6 curves, and k ends at
            // 3. Adding the channels to k, instead of subtracting them from the size, keeps the
            // unsigned arithmetic from wrapping on an empty list.
            for (size_t k = 0; k + c->channels < c->curves.size(); ++k) {
                // Linear and stepped channels next to a bezier one are written as straight-line points.
                const Curve &x = c->curves[k], &y = q.curves()->curves[k];
                if (x.kind != CurveKind::Bezier) continue;
                EXPECT_EQ(y.kind, CurveKind::Bezier);
                expect_near({x.cx1, x.cy1, x.cx2, x.cy2}, {y.cx1, y.cy1, y.cx2, y.cy2});
            }
        }
    }
}

TEST(JsonAnimationFixtures, EveryTimelineKindRoundTrips) {
    const SkeletonData first = read_ok(fixture("animations.json"));
    const Animation* walk = find_animation(first, "walk");
    ASSERT_NE(walk, nullptr);
    std::set<TimelineKind> kinds;
    for (const Timeline& t : walk->timelines) kinds.insert(t.kind());
    // The set drops repeats, so this counts distinct kinds and not timelines.
    EXPECT_EQ(kinds.size(), 30u);
    EXPECT_EQ(walk->duration, 2);

    const std::string text1 = to_json_text(first);
    const SkeletonData second = read_ok(text1);
    const std::string text2 = to_json_text(second);
    // The two written texts are compared with each other, since the fixture also holds older curve
    // forms that the writer replaces. A second pass must change nothing.
    EXPECT_EQ(text1, text2);
    ASSERT_NE(find_animation(second, "walk"), nullptr);
    expect_same_timelines(*walk, *find_animation(second, "walk"));

    // The older curve forms are written as absolute points: the number form of "alpha" between
    // (0, 0.25) and (0.5, 1), and the four shared numbers of the two-channel "scale" frame.
    const JsonValue w = JsonValue::parse(text1)["animations"]["walk"];
    // Time spans 0.5 and the value spans 0.75, so the fractions 0.25, 0.1, 0.75 and 0.9 become
    // 0.25 * 0.5 = 0.125, 0.25 + 0.1 * 0.75 = 0.325, 0.75 * 0.5 = 0.375 and 0.25 + 0.9 * 0.75 =
    // 0.925.
    EXPECT_EQ(w["slots"]["body"]["alpha"][0]["curve"], JsonValue::parse("[0.125, 0.325, 0.375, 0.925]"));
    EXPECT_EQ(w["bones"]["hip"]["scale"][0]["curve"], JsonValue::parse("[0.5, 1.5, 1.0, 1.0, 0.5, 1.0, 1.0, 2.0]"));
    EXPECT_EQ(w["slots"]["arm"]["rgb"][0]["curve"],
              JsonValue::parse("[0.075, 0.8, 0.225, 0.6, 0.075, 0.502, 0.225, 0.502, 0.075, 0.2, 0.225, 0.4]"));
    EXPECT_EQ(w["slots"]["body"]["rgba"][1]["curve"], "stepped");
    EXPECT_EQ(w["physics"]["sway"]["mass"], JsonValue::parse(R"([{"value": 4.0}, {"time": 1.0, "value": 2.0}])"));
    EXPECT_FALSE(w["slots"]["body"]["rgba"][2].contains("curve"));
}

TEST(JsonAnimationFixtures, Legacy38DocumentReadsToAbsoluteCurves) {
    const SkeletonData d = read_ok(fixture("legacy_38_animations.json"));
    // The flag follows the latest read: true here, and false after the rewritten text is read at
    // the end. It has to be checked before another document is read.
    EXPECT_TRUE(LEGACY_JSON);
    const Animation* run = find_animation(d, "run");
    ASSERT_NE(run, nullptr);
    std::vector<TimelineKind> kinds;
    for (const Timeline& t : run->timelines) kinds.push_back(t.kind());
    using K = TimelineKind;
    // Fatal, because everything below picks timelines by their position in this list.
    ASSERT_EQ(kinds, (std::vector<K>{K::Attachment, K::Rgba, K::Rgba2, K::Rotate, K::Scale, K::Shear, K::Translate,
                                     K::IkConstraint, K::TransformConstraint, K::PathConstraintMix,
                                     K::PathConstraintPosition, K::PathConstraintSpacing, K::Deform, K::DrawOrder,
                                     K::Event}));
    const auto& t = run->timelines;
    EXPECT_EQ(run->duration, 2);

    const auto* attachment = t[0].get<AttachmentTimeline>();
    EXPECT_EQ(attachment->times, (std::vector<float>{0, 0.5f}));
    EXPECT_EQ(attachment->names, (std::vector<std::optional<std::string>>{"m", std::nullopt}));

    const CurveTimeline& color = *t[1].curves();
    const float half = 128 / 255.0f;
    EXPECT_EQ(color.values, (std::vector<float>{1, 0, 0, half, 1, 1, 1, 1}));
    expect_curve(color.curves[0], Curve::bezier(0.25f, 1, 0.75f, 1));
    expect_curve(color.curves[1], Curve::bezier(0.25f, 0, 0.75f, 1));
    // Alpha goes from half to 1, so the y fractions 0 and 1 land on half and 1. Red stays at 1 in
    // both frames, which makes both of its y values 1.
    expect_curve(color.curves[3], Curve::bezier(0.25f, half, 0.75f, 1));

    const CurveTimeline& twoColor = *t[2].curves();
    // Seven values per frame: four for the light color, then three for the dark one.
    EXPECT_EQ(twoColor.values, (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0}));
    for (size_t c = 0; c < 7; ++c) expect_curve(twoColor.curves[c], Curve::stepped());

    // Arrays in a 3.x document are relative to the frame interval.
    expect_curve(t[3].curves()->curves[0], Curve::bezier(0.5f, 10, 1.5f, 50));
    EXPECT_EQ(t[3].curves()->values, (std::vector<float>{10, 50}));
    expect_curve(t[4].curves()->curves[0], Curve::bezier(0, 2, 1, 1));
    expect_curve(t[4].curves()->curves[1], Curve::bezier(0, 2, 1, 1));
    expect_curve(t[5].curves()->curves[0], Curve::stepped());
    expect_curve(t[6].curves()->curves[0], Curve::bezier(0.5f, 1, 1, 3));
    expect_curve(t[6].curves()->curves[1], Curve::bezier(0.5f, 2, 1, 6));

    const auto* ik = t[7].get<IkConstraintTimeline>();
    EXPECT_EQ(ik->curves.values, (std::vector<float>{0.5f, 0, 1, 0}));
    EXPECT_EQ(ik->flags, (std::vector<IkFrame>{{-1, false, false}, {1, false, false}}));
    expect_curve(ik->curves.curves[0], Curve::stepped());

    const CurveTimeline& transform = *t[8].curves();
    EXPECT_EQ(transform.values, (std::vector<float>{0.5f, 0.25f, 0.25f, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    // This channel goes from 0.5 to 1, so the y fractions 0.2 and 0.4 give 0.5 + 0.2 * 0.5 = 0.6
    // and 0.7. Channel 3 goes from 0 to 1 and keeps 0.2 and 0.4, while channel 5 stays at 1 and is
    // flat.
    expect_curve(transform.curves[0], Curve::bezier(0.1f, 0.6f, 0.3f, 0.7f));
    expect_curve(transform.curves[3], Curve::bezier(0.1f, 0.2f, 0.3f, 0.4f));
    expect_curve(transform.curves[5], Curve::bezier(0.1f, 1, 0.3f, 1));
    EXPECT_EQ(t[9].curves()->values, (std::vector<float>{0.5f, 0.75f, 0.75f}));
    EXPECT_EQ(t[10].curves()->values, (std::vector<float>{0.5f}));
    EXPECT_EQ(t[11].curves()->values, (std::vector<float>{4}));

    const auto* deform = t[12].get<DeformTimeline>();
    // Vertices are full positions, not differences: the second vertex is at (11, 2) in the first
    // frame and at (10, 0) in the next.
    EXPECT_EQ(deform->vertices, (std::vector<std::vector<float>>{{0, 0, 11, 2, 10, 10}, {0, 0, 10, 0, 10, 10}}));
    // One curve serves the whole vertex list, so its y values stay fractions and are not mapped to
    // any position.
    expect_curve(deform->curves[0], Curve::bezier(0.25f, 0.1f, 0.75f, 0.9f));

    const auto* drawOrder = t[13].get<DrawOrderTimeline>();
    EXPECT_EQ(drawOrder->times, (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(drawOrder->orders, (std::vector<std::optional<std::vector<size_t>>>{std::vector<size_t>{1, 0}, std::nullopt}));

    const auto* events = t[14].get<EventTimeline>();
    ASSERT_EQ(events->events.size(), 2u);
    EXPECT_EQ(events->times, (std::vector<float>{0.25f, 1}));
    EXPECT_EQ(std::tie(events->events[0].string, events->events[0].int_), std::make_tuple("", 1));
    EXPECT_EQ(std::tie(events->events[1].string, events->events[1].int_), std::make_tuple("left", 2));

    // Written back in the 4.x vocabulary only.
    const std::string text = to_json_text(d);
    // The quotes and brackets matter. A frame may still hold "color" with a string, and an
    // attachment may still hold "deform" with a list; only the old shapes are ruled out.
    for (const char* old : {"\"color\": [", "\"twoColor\"", "\"angle\"", "\"rotateMix\"", "\"translateMix\"",
                            "\"draworder\"", "\"deform\": {", "\"c2\""})
        EXPECT_EQ(text.find(old), std::string::npos) << old;
    const SkeletonData again = read_ok(text);
    EXPECT_FALSE(LEGACY_JSON);
    expect_same_timelines(*run, *find_animation(again, "run"));
}

}  // namespace
