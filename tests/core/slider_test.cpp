/*
 * Checks sliders, which turn a value within a range into a time of an animation and pose the
 * skeleton with it. The value is either stored on the slider or read from a property of a bone's
 * applied pose, then scaled, offset and clamped or wrapped. The tests follow that path: storing a
 * value, resolving it with slider_value, posing with apply_sliders, and finally the world update,
 * which applies sliders before it computes the bones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// Bone 0 (setup rotation 10) is turned by the animation "turn": rotate offset 0 at time 0 to 100 at
// time 1. Bone 1 can drive the slider.
SkeletonData slider_data(SliderData slider) {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt, 0, 0, 10));
    d.bones.push_back(bone("control", 0));
    BoneTimeline turn(TimelineKind::Rotate, 0);
    key(turn.curves, 0, {0});
    // At full mix and without additive, time t therefore gives bone 0 the rotation 10 + 100 × t,
    // which the expected values below rely on.
    key(turn.curves, 1, {100});
    // Events write no bone, so the animation also holds a timeline that must not disturb the pose.
    EventTimeline events;
    events.times = {0, 1};
    events.events = {Event{}, Event{}};
    d.animations.push_back(std::make_shared<const Animation>("turn", std::vector<Timeline>{{turn}, {events}}, 1));
    d.sliders.push_back(std::move(slider));
    return d;
}

SliderData make_slider(float min, float max) {
    SliderData s = SliderData::make("s", "turn");
    s.min = min;
    s.max = max;
    return s;
}

TEST(Slider, SetValueClampsIntoTheRange) {
    struct Case {
        float min, max, value, stored;
    };
    // The range may be given in reverse: with min 1 and max 0, the value -0.5 is still clamped to
    // 0, the lower of the two.
    const Case cases[] = {{0, 1, 1.5f, 1}, {1, 0, -0.5f, 0}, {0, 1, 0.3f, 0.3f}, {-2, -1, 0, -1}, {0.5f, 0.5f, 9, 0.5f}};
    for (const Case& c : cases) {
        Skeleton s(share(slider_data(make_slider(c.min, c.max))));
        s.set_slider_value(0, c.value);
        EXPECT_FLOAT_EQ(s.sliders[0].value, c.stored) << c.min << " " << c.max << " " << c.value;
        EXPECT_FLOAT_EQ(s.sliderValues[0], c.stored);
        s.set_slider_value(5, 0);  // no such slider: nothing
    }
}

TEST(Slider, ValueFromItsBoneWrapsOrClamps) {
    struct Case {
        const char* name;
        float min, max;
        bool loop;
        std::optional<TransformProperty> property;  // none: the stored value
        float raw;  // the bone value, or the stored value
        float scale, offset;
        float expected;
    };
    const auto rot = TransformProperty::Rotate;
    // Wrapping works between the lower and the upper end, whichever is min: 370 becomes 10 for
    // both 0 to 360 and 360 to 0, and -30 becomes 330. Scale comes before offset, so x = 2 with
    // scale 10 and offset 5 gives 2 × 10 + 5 = 25.
    const Case cases[] = {
        {"loop past max", 0, 360, true, rot, 370, 1, 0, 10},
        {"loop below min", 0, 360, true, rot, -30, 1, 0, 330},
        {"loop at max is min", 0, 360, true, rot, 360, 1, 0, 0},
        {"loop reversed range", 360, 0, true, rot, 370, 1, 0, 10},
        {"loop of an empty range clamps", 5, 5, true, rot, 370, 1, 0, 5},
        {"clamp without loop", 0, 360, false, rot, 370, 1, 0, 360},
        {"scale and offset", 0, 100, false, TransformProperty::X, 2, 10, 5, 25},
        {"y", -10, 10, false, TransformProperty::Y, -3, 1, 0, -3},
        {"scaleX", 0, 10, false, TransformProperty::ScaleX, 2, 1, 0, 2},
        {"scaleY", 0, 10, false, TransformProperty::ScaleY, 3, 1, 0, 3},
        {"shearY", 0, 10, false, TransformProperty::ShearY, 4, 1, 0, 4},
        {"stored value loops", 0, 1, true, std::nullopt, 1.25f, 1, 0, 0.25f},
        {"stored value clamps", 1, 0, false, std::nullopt, -1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SliderData d = make_slider(c.min, c.max);
        d.loop = c.loop;
        d.scale = c.scale;
        d.offset = c.offset;
        if (c.property) {
            d.bone = 1;
            d.property = *c.property;
        }
        Skeleton s(share(slider_data(d)));
        Bone& b = s.bones[1];
        // The applied values are written directly, with no pose update in between, and the other
        // properties are zeroed so that reading the wrong one shows up as a wrong result.
        b.arotation = b.ax = b.ay = b.ascaleX = b.ascaleY = b.ashearY = 0;
        switch (c.property.value_or(rot)) {
        case TransformProperty::Rotate: b.arotation = c.raw; break;
        case TransformProperty::X: b.ax = c.raw; break;
        case TransformProperty::Y: b.ay = c.raw; break;
        case TransformProperty::ScaleX: b.ascaleX = c.raw; break;
        case TransformProperty::ScaleY: b.ascaleY = c.raw; break;
        case TransformProperty::ShearY: b.ashearY = c.raw; break;
        }
        // Written past set_slider_value, which would clamp it: 1.25 has to stay out of range for
        // slider_value to wrap it to 0.25.
        if (!c.property) s.sliders[0].value = c.raw;
        EXPECT_NEAR(s.slider_value(0), c.expected, 1e-4f) << c.name;
    }
}

TEST(Slider, ApplyDrivesItsAnimation) {
    struct Case {
        const char* name;
        float min, max, value;
        bool additive;
        float mix, current, expected;
        std::optional<float> controlX;  // drives the slider from bone 1's x
    };
    // The time is how far the value lies from min towards max. In the reversed range 1 to 0, the
    // value 0.25 is at time 0.75, so the rotation is 10 + 75 = 85. At half mix, replacing goes
    // halfway from 20 to 60 and gives 40, while additive adds half of the offset 50 and gives 45.
    const Case cases[] = {
        {"replace", 0, 1, 0.25f, false, 1, 20, 35, {}},
        {"reversed range", 1, 0, 0.25f, false, 1, 20, 85, {}},
        {"empty range is time 0", 0.5f, 0.5f, 0.9f, false, 1, 20, 10, {}},
        {"value past the range", 0, 1, 2, false, 1, 20, 110, {}},
        {"replace at half mix", 0, 1, 0.5f, false, 0.5f, 20, 40, {}},
        {"additive at half mix", 0, 1, 0.5f, true, 0.5f, 20, 45, {}},
        {"mix 0 leaves the pose", 0, 1, 0.5f, false, 0, 20, 20, {}},
        {"driving bone", 0, 1, 0, false, 1, 20, 60, 0.5f},
        {"driving bone past max", 0, 1, 0, false, 1, 20, 110, 3},
    };
    for (const Case& c : cases) {
        SliderData d = make_slider(c.min, c.max);
        d.additive = c.additive;
        d.mix = c.mix;
        if (c.controlX) {
            d.bone = 1;
            d.property = TransformProperty::X;
        }
        Skeleton s(share(slider_data(d)));
        s.sliders[0].value = c.value;
        s.bones[0].rotation = c.current;
        // This sets the local x, not the applied one. apply_sliders refreshes the applied pose
        // before it reads the driving bone, so the value still arrives.
        if (c.controlX) s.bones[1].x = *c.controlX;
        s.apply_sliders();
        EXPECT_FLOAT_EQ(s.bones[0].rotation, c.expected) << c.name;
    }
}

TEST(Slider, WorldUpdateAppliesSlidersFirst) {
    Skeleton s(share(slider_data(make_slider(0, 1))));
    s.set_slider_value(0, 0.8f);
    s.update_world_transform(PhysicsMode::None);
    // The value 0.8 gives 10 + 80 = 90 degrees, so the world x axis points along y: a is 0 and c
    // is 1.
    EXPECT_FLOAT_EQ(s.bones[0].rotation, 90);
    EXPECT_NEAR(s.bones[0].a, 0, 1e-6f);
    EXPECT_NEAR(s.bones[0].c, 1, 1e-6f);
}

TEST(Slider, MixZeroStillRefreshesTheAppliedPose) {
    SliderData d = make_slider(0, 1);
    d.mix = 0;
    Skeleton s(share(slider_data(d)));
    Bone& b = s.bones[1];
    b.x = 3, b.rotation = 4, b.shearX = 5;
    // Made stale on purpose, so that a refreshed field can be told from an untouched one.
    b.ax = b.arotation = b.ashearX = 0;
    s.apply_sliders();
    EXPECT_EQ(b.ax, 3);
    EXPECT_EQ(b.arotation, 4);
    EXPECT_EQ(b.ashearX, 0);  // not refreshed
    EXPECT_EQ(s.bones[0].rotation, 10);
}

TEST(Slider, LaterSlidersActOnTheEarlierOnesPose) {
    SkeletonData d = slider_data(make_slider(0, 1));
    d.sliders[0].additive = true;
    SliderData second = make_slider(0, 1);
    second.additive = true;
    d.sliders.push_back(second);
    SliderData missing = make_slider(0, 1);
    missing.animation = "nothing";  // no such animation: skipped
    d.sliders.push_back(missing);
    Skeleton s(share(d));
    s.sliders[0].value = 0.25f;
    s.sliders[1].value = 0.5f;
    s.apply_sliders();
    // Both sliders are additive, so the second adds its 50 to the pose that the first has already
    // turned by 25. If it replaced the pose, the result would be 60.
    EXPECT_FLOAT_EQ(s.bones[0].rotation, 10 + 25 + 50);
}

TEST(Slider, TimelinesDriveTheSliderValue) {
    // A slider timeline in one animation moves the slider; the slider then poses its own animation.
    SkeletonData d = slider_data(make_slider(0, 1));
    SliderTimeline value(TimelineKind::Slider, 0);
    key(value.curves, 0, {0.4f});
    const Animation drive("drive", {{value}}, 1);
    Skeleton s(share(d));
    // The single key at time 0 still holds at 0.5, so the slider gets 0.4. The world update then
    // turns bone 0 to 10 + 40 = 50.
    drive.timelines[0].apply(s, 0, 0.5f, nullptr, 1, PoseBlend::Setup, MixDirection::In);
    EXPECT_FLOAT_EQ(s.sliderValues[0], 0.4f);
    s.update_world_transform(PhysicsMode::None);
    EXPECT_FLOAT_EQ(s.bones[0].rotation, 50);
}

}  // namespace
