/*
 * Turns each slider's value into a time in its animation and applies that animation to the current
 * pose. The value is the stored one or comes from a bone, and is wrapped or clamped into the
 * slider's range before it is scaled to the duration. apply_sliders must copy the local pose into
 * the applied fields first, because bone_value reads those.
 */
#include <cmath>

#include "core/skeleton.h"

namespace rw {

namespace {

struct Range {
    float lo, hi;
};

Range range_of(const SliderData& d) { return {std::fmin(d.min, d.max), std::fmax(d.min, d.max)}; }

float bone_value(const Bone& bone, TransformProperty property) {
    switch (property) {
    case TransformProperty::Rotate: return bone.arotation;
    case TransformProperty::X: return bone.ax;
    case TransformProperty::Y: return bone.ay;
    case TransformProperty::ScaleX: return bone.ascaleX;
    case TransformProperty::ScaleY: return bone.ascaleY;
    case TransformProperty::ShearY: return bone.ashearY;
    }
    return 0;
}

float clamp_into(float v, Range r) { return v < r.lo ? r.lo : (v > r.hi ? r.hi : v); }

}  // namespace

void Skeleton::set_slider_value(size_t slider, float value) {
    if (slider >= sliders.size()) return;
    Slider& s = sliders[slider];
    const float v = clamp_into(value, range_of(s.data));
    s.value = v;
    // `sliderValues` may be shorter than `sliders`, so it needs its own bounds check.
    if (slider < sliderValues.size()) sliderValues[slider] = v;
}

float Skeleton::slider_value(size_t slider) const {
    if (slider >= sliders.size()) return 0;
    const Slider& s = sliders[slider];
    const SliderData& d = s.data;
    const Range r = range_of(d);
    float raw = s.value;
    // A bone index out of range leaves the stored value in use. Scale comes before offset: a
    // rotation of 90 with scale 0.01 and offset 0.1 gives 1.
    if (d.bone && *d.bone < bones.size()) raw = bone_value(bones[*d.bone], d.property) * d.scale + d.offset;
    // An empty range goes to the clamp, since fmod by zero would yield NaN.
    if (r.hi > r.lo && d.loop) {
        float f = std::fmod(raw - r.lo, r.hi - r.lo);
        // fmod keeps the sign of its dividend, so a negative remainder is lifted by one range: in
        // 0 to 1, -0.25 becomes 0.75. A value exactly at the upper end wraps to the lower.
        if (f < 0) f += std::fabs(r.hi - r.lo);
        return f + r.lo;
    }
    return clamp_into(raw, r);
}

void Skeleton::apply_sliders() {
    const SkeletonData& d = *data;
    if (d.sliders.empty()) return;
    // Bone-driven sliders read the pose of the current frame.
    for (Bone& b : bones) {
        b.ax = b.x;
        b.ay = b.y;
        b.arotation = b.rotation;
        b.ascaleX = b.scaleX;
        b.ascaleY = b.scaleY;
        b.ashearY = b.shearY;
    }
    for (size_t i = 0; i < sliders.size(); ++i) {
        const Slider& s = sliders[i];
        if (s.mix == 0) continue;
        const Animation* animation = nullptr;
        for (const auto& a : d.animations)
            if (a && a->name == s.data.animation) {
                animation = a.get();
                break;
            }
        if (!animation) continue;
        const float v = slider_value(i);
        const float span = s.data.max - s.data.min;
        // Equal ends would divide by zero, so such a slider stays at time 0. With min 10, max 20,
        // value 15 and a duration of 2, t is 0.5 and the time is 1.
        const float t = std::fabs(span) < 1e-9f ? 0.0f : (v - s.data.min) / span;
        const float time = (t < 0 ? 0.0f : (t > 1 ? 1.0f : t)) * animation->duration;
        const float mix = s.mix;
        const PoseBlend blend = s.data.additive ? PoseBlend::Add : PoseBlend::Replace;
        // Events keyed in a slider's animation never reach anyone, so none are collected.
        for (const Timeline& timeline : animation->timelines)
            timeline.apply(*this, 0, time, nullptr, mix, blend, MixDirection::In);
    }
}

}  // namespace rw
