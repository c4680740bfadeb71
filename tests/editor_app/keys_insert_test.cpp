// Key time, curve presets, writing curve keys, frame repair and the animation edit rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/app/keys/key_frames.h"
#include "editor/app/keys/key_insert.h"

namespace rw {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(KeyTime, SnapsToWholeFramesOfTheDocumentRate) {
    struct Case {
        float time, fps, expected;
    };
    const Case cases[] = {
        {0.51f, 30, 0.5f},           // round(15.3) = 15
        {0.35f, 30, 11.0f / 30},     // round(10.5) = 11: halves away from zero
        {0.51f, 24, 0.5f},           // round(12.24) = 12
        {0.51f, 0, 0.5f},            // not positive: 30
        {0.35f, -12, 11.0f / 30},
        {0.51f, kNaN, 0.5f},         // not a number: 30
        {0.51f, kInf, 0.5f},         // not finite: 30, never 0 / inf
        {0, 30, 0},
        {2.0f, 30, 2.0f},
        {1e30f, 1e30f, 1e30f},       // the product overflows: the time is kept
    };
    for (const Case& c : cases) {
        const float got = snap_time(c.time, c.fps);
        EXPECT_EQ(got, c.expected) << c.time << " at " << c.fps;
        EXPECT_TRUE(std::isfinite(got));
    }
    EXPECT_EQ(snap_fps(24), 24);
    EXPECT_EQ(snap_fps(0), 30);
    EXPECT_EQ(snap_fps(kNaN), 30);
}

TEST(KeyTime, OfTheEditorFollowsItsSnapSwitch) {
    EditorApp app;
    app.document.fps = kNaN;
    app.time = 0.51f;
    EXPECT_EQ(key_time(app), 0.5f);
    app.snap_to_frames = false;
    EXPECT_EQ(key_time(app), 0.51f);
    EXPECT_EQ(app.time, 0.51f);
    app.time = kNaN;  // never a key at a time no frame list can hold
    EXPECT_EQ(key_time(app), 0);
}

TEST(CurvePresets, ControlPointsOfEveryPreset) {
    struct Case {
        CurvePreset preset;
        float t0, y0, t1, y1;
        Curve expected;
    };
    const Case cases[] = {
        {CurvePreset::Linear, 0, 0, 1, 10, Curve::linear()},
        {CurvePreset::Stepped, 0, 0, 1, 10, Curve::stepped()},
        {CurvePreset::EaseInOut, 0, 0, 1, 10, Curve::bezier(1.0f / 3, 0, 2.0f / 3, 10)},
        {CurvePreset::EaseIn, 0, 0, 1, 10, Curve::bezier(1.0f / 3, 0, 2.0f / 3, 6.6666665f)},
        {CurvePreset::EaseOut, 0, 0, 1, 10, Curve::bezier(1.0f / 3, 3.3333333f, 2.0f / 3, 10)},
        // d = 2, dy = -6. The control times 1 + 2/3 and 1 + 4/3 fall exactly between two floats and round
        // to even: 1.6666667 and 2.3333335, not the nearest floats to 5/3 and 7/3.
        {CurvePreset::EaseInOut, 1, 2, 3, -4, Curve::bezier(1.6666667f, 2, 2.3333335f, -4)},
        {CurvePreset::EaseIn, 1, 2, 3, -4, Curve::bezier(1.6666667f, 2, 2.3333335f, -2)},
        {CurvePreset::EaseOut, 1, 2, 3, -4, Curve::bezier(1.6666667f, 0, 2.3333335f, -4)},
    };
    for (const Case& c : cases) {
        const Curve got = preset_curve(c.preset, c.t0, c.y0, c.t1, c.y1);
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.preset) << " " << got.cx1 << " " << got.cy1 << " "
                                   << got.cx2 << " " << got.cy2;
    }
    EXPECT_EQ(preset_fraction_curve(CurvePreset::EaseIn, 0, 1), Curve::bezier(1.0f / 3, 0, 2.0f / 3, 0.6666667f));
    EXPECT_EQ(preset_fraction_curve(CurvePreset::EaseOut, 0, 1), Curve::bezier(1.0f / 3, 0.33333334f, 2.0f / 3, 1));
}

CurveTimeline one_channel(std::initializer_list<std::pair<float, float>> keys, Curve curve = {}) {
    CurveTimeline t(1);
    for (auto [time, value] : keys) {
        const float v[] = {value};
        const Curve c[] = {curve};
        t.set_frame(time, v, c);
    }
    return t;
}

TEST(InsertCurveKey, ShapesTheSegmentsAroundTheNewKey) {
    const float ten[] = {10};
    CurveTimeline t = one_channel({{0, 0}});
    EXPECT_EQ(insert_curve_key(CurvePreset::EaseInOut, t, 1, ten), 1u);
    ASSERT_EQ(t.frame_count(), 2u);
    EXPECT_EQ(t.curves[0], Curve::bezier(1.0f / 3, 0, 2.0f / 3, 10));
    EXPECT_EQ(t.curves[1], Curve::linear());  // the last key keeps a linear curve

    // Within 1e-6 of an existing key: its value is replaced, no frame is added.
    const float five[] = {5};
    EXPECT_EQ(insert_curve_key(CurvePreset::Linear, t, 1.0000005f, five), 1u);
    EXPECT_EQ(t.frame_count(), 2u);
    EXPECT_EQ(t.values[1], 5);
    EXPECT_EQ(t.times[1], 1);
    EXPECT_EQ(t.curves[0], Curve::linear());
}

TEST(InsertCurveKey, SteppedSegmentIntoTheKeyStaysStepped) {
    CurveTimeline t = one_channel({{0, 0}, {2, 10}}, Curve::stepped());
    const float four[] = {4};
    EXPECT_EQ(insert_curve_key(CurvePreset::EaseInOut, t, 1, four), 1u);
    ASSERT_EQ(t.frame_count(), 3u);
    EXPECT_EQ(t.curves[0], Curve::stepped());
    EXPECT_EQ(t.curves[1], Curve::bezier(1 + 1.0f / 3, 4, 1 + 2.0f / 3, 10));
    // Re-keying that key gives its outgoing segment the preset again, whatever it was.
    t.curves[1] = Curve::stepped();
    insert_curve_key(CurvePreset::EaseOut, t, 1, four);
    EXPECT_EQ(t.curves[1], Curve::bezier(1 + 1.0f / 3, 6, 1 + 2.0f / 3, 10));
    EXPECT_EQ(t.curves[0], Curve::stepped());
}

TEST(InsertCurveKey, EveryChannelGetsItsOwnControlValues) {
    CurveTimeline t(2);
    const float a[] = {0, 100}, b[] = {3, 40};
    insert_curve_key(CurvePreset::EaseIn, t, 0, a);
    insert_curve_key(CurvePreset::EaseIn, t, 3, b);
    EXPECT_EQ(t.curves[0], Curve::bezier(1, 0, 2, 2));
    EXPECT_EQ(t.curves[1], Curve::bezier(1, 100, 2, 60));
}

TEST(AnimationEdit, DurationFollowsTheLastKeyAndTimesAreListed) {
    Animation a;
    BoneTimeline rotate(TimelineKind::Rotate, 0);
    rotate.curves = one_channel({{0, 0}, {1, 5}});
    EventTimeline events;
    events.times = {0.5f, 1};
    events.events.resize(2);
    a.timelines = {Timeline{rotate}, Timeline{events}};
    a.duration = 7;
    finish_animation_edit(a);
    EXPECT_EQ(a.duration, 1);
    EXPECT_EQ(a.propertyIds.size(), 2u);
    EXPECT_EQ(all_key_times(a), (std::vector<float>{0, 1, 0.5f, 1}));

    // Keys at 0 only, or a last time that is not a number: duration 0.
    a.timelines[0].get<BoneTimeline>()->curves = one_channel({{0, 1}});
    a.timelines[1].get<EventTimeline>()->times = {kNaN, kNaN};
    finish_animation_edit(a);
    EXPECT_EQ(a.duration, 0);
}

TEST(AnimationEdit, ReplacesTheSharedAnimationWithAnEditedCopy) {
    SkeletonData doc;
    Animation a;
    a.name = "walk";
    doc.animations.push_back(std::make_shared<const Animation>(a));
    const std::shared_ptr<const Animation> held = doc.animations[0];
    EXPECT_TRUE(edit_animation(doc, 0, [](Animation& copy) {
        BoneTimeline t(TimelineKind::Rotate, 0);
        t.curves = one_channel({{2, 1}});
        copy.timelines.push_back(Timeline{t});
    }));
    EXPECT_NE(doc.animations[0], held);
    EXPECT_TRUE(held->timelines.empty());
    EXPECT_EQ(doc.animations[0]->timelines.size(), 1u);
    EXPECT_EQ(doc.animations[0]->duration, 2);
    EXPECT_EQ(doc.animations[0]->name, "walk");
    EXPECT_FALSE(edit_animation(doc, 1, [](Animation&) { ADD_FAILURE(); }));
}

TEST(AnimationEdit, AKeyEditTakesTheDurationFromTheKeysWhateverTheOldOneWas) {
    // The old duration did not come from the keys: longer than every key, or shorter than an untouched
    // timeline. Keying the first timeline at 0.5 leaves the second one's last key at 1 the latest.
    for (const float old_duration : {7.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(old_duration);
        SkeletonData doc;
        Animation a;
        BoneTimeline keyed(TimelineKind::Rotate, 0), untouched(TimelineKind::Rotate, 1);
        keyed.curves = one_channel({{0, 0}, {0.25f, 5}});
        untouched.curves = one_channel({{0, 0}, {1, 5}});
        a.timelines = {Timeline{keyed}, Timeline{untouched}};
        a.rebuild_property_ids();
        a.duration = old_duration;
        doc.animations.push_back(std::make_shared<const Animation>(a));
        ASSERT_TRUE(edit_animation(doc, 0, [](Animation& copy) {
            const float value = 3;
            insert_curve_key(CurvePreset::Linear, copy.timelines.edit(0).get<BoneTimeline>()->curves, 0.5f,
                             std::span(&value, 1));
        }));
        EXPECT_EQ(doc.animations[0]->duration, 1);
        EXPECT_EQ(doc.animations[0]->propertyIds.size(), 2u);
    }
}

TEST(RepairFrames, SortsFramesWithTheirCompanionsAndAlignsTheLists) {
    IkConstraintTimeline ik;
    ik.curves.times = {2, 0, 1};
    ik.curves.values = {20, 2, 0, 0, 10, 1};
    ik.curves.curves.assign(6, Curve::linear());
    ik.curves.curves[0] = Curve::stepped();
    ik.flags = {{-1, true, false}, {1, false, true}};  // the third record is missing
    Timeline t{ik};
    EXPECT_EQ(repair_frames(t), (std::vector<size_t>{2, 0, 1}));
    const auto& r = *t.get<IkConstraintTimeline>();
    EXPECT_EQ(r.curves.times, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(r.curves.values, (std::vector<float>{0, 0, 10, 1, 20, 2}));
    EXPECT_EQ(r.curves.curves[4], Curve::stepped());
    ASSERT_EQ(r.flags.size(), 3u);
    EXPECT_EQ(r.flags[0], (IkFrame{1, false, true}));
    EXPECT_EQ(r.flags[1], IkFrame{});  // missing record: the default
    EXPECT_EQ(r.flags[2], (IkFrame{-1, true, false}));

    // A frame without its value is dropped; sorted frames stay where they are.
    AttachmentTimeline at;
    at.times = {0, 1, 2};
    at.names = {"a", std::nullopt};
    Timeline u{at};
    EXPECT_TRUE(repair_frames(u).empty());
    EXPECT_EQ(u.get<AttachmentTimeline>()->times, (std::vector<float>{0, 1}));

    // Equal times keep their order; a time that is not a number goes last.
    EventTimeline ev;
    ev.times = {kNaN, 1, 1, 0};
    ev.events.resize(4);
    for (size_t i = 0; i < 4; ++i) ev.events[i].name = std::string(1, static_cast<char>('a' + i));
    Timeline e{ev};
    EXPECT_EQ(repair_frames(e), (std::vector<size_t>{3, 1, 2, 0}));
    const auto& re = *e.get<EventTimeline>();
    EXPECT_EQ(re.events[0].name, "d");
    EXPECT_EQ(re.events[1].name, "b");
    EXPECT_EQ(re.events[2].name, "c");
    EXPECT_TRUE(std::isnan(re.times[3]));
}

}  // namespace
}  // namespace rw
