#include <utility>
#include <algorithm>
#include "editor/app/keys/key_insert.h"

#include <cmath>

namespace rw {

float snap_fps(float fps) { return std::isfinite(fps) && fps > 0 ? fps : 30.0f; }

float snap_time(float time, float fps) {
    const float f = snap_fps(fps);
    const float snapped = std::round(time * f) / f;
    return std::isfinite(snapped) ? snapped : time;
}

void follow_moved_timelines(KeySelection& keys, const std::vector<size_t>& moved) {
    for (KeyRef& key : keys)
        if (key.timeline < moved.size()) key.timeline = moved[key.timeline];
}

float key_time(const EditorApp& app) {
    const float t = app.snap_to_frames ? snap_time(app.time, app.document.fps) : app.time;
    return std::isfinite(t) ? t : 0.0f;
}

Curve preset_curve(CurvePreset preset, float t0, float y0, float t1, float y1) {
    const float d = t1 - t0;
    const float cx1 = t0 + d / 3, cx2 = t0 + (d + d) / 3;
    const float dy = y1 - y0;
    switch (preset) {
    case CurvePreset::Linear: return Curve::linear();
    case CurvePreset::Stepped: return Curve::stepped();
    case CurvePreset::EaseIn: return Curve::bezier(cx1, y0, cx2, y0 + (dy + dy) / 3);
    case CurvePreset::EaseOut: return Curve::bezier(cx1, y0 + dy / 3, cx2, y1);
    case CurvePreset::EaseInOut:
    default: return Curve::bezier(cx1, y0, cx2, y1);
    }
}

Curve preset_fraction_curve(CurvePreset preset, float t0, float t1) { return preset_curve(preset, t0, 0, t1, 1); }

size_t insert_curve_key(CurvePreset preset, CurveTimeline& timeline, float time, std::span<const float> values) {
    const size_t channels = timeline.channels;
    const std::vector<Curve> linear(channels, Curve::linear());
    const size_t k = timeline.set_frame(time, values, linear);
    const size_t frames = timeline.frame_count();
    const auto segment = [&](size_t i, size_t c) {
        return preset_curve(preset, timeline.times[i], timeline.values[i * channels + c], timeline.times[i + 1],
                            timeline.values[(i + 1) * channels + c]);
    };
    if (k > 0 && k < frames) {
        for (size_t c = 0; c < channels; ++c) {
            Curve& into = timeline.curves[(k - 1) * channels + c];
            if (into.kind != CurveKind::Stepped) into = segment(k - 1, c);
        }
    }
    if (k + 1 < frames)
        for (size_t c = 0; c < channels; ++c) timeline.curves[k * channels + c] = segment(k, c);
    return k;
}

std::vector<float> all_key_times(const Animation& animation) {
    std::vector<float> out;
    for (const Timeline& timeline : animation.timelines) {
        const auto frames = timeline.frames();
        out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
}

namespace {

float latest_key_time(const Animation& animation) {
    float duration = 0;
    for (const Timeline& timeline : animation.timelines) {
        const float last = timeline.last_time();
        if (last > duration) duration = last;  // false for a time that is not a number
    }
    return duration;
}

}  // namespace

void finish_animation_edit(Animation& animation, const Animation* before) {
    // The duration is taken from the keys whatever `before` said: a document may carry one that no
    // key reaches, and a last time per timeline costs little.
    animation.duration = latest_key_time(animation);
    // A key edit copies the animation but changes few timelines; the others are still shared with
    // `before`, so only the changed ones are looked at. Keys never change what a timeline writes, so
    // with no timeline added, removed or retargeted the old ids still hold.
    if (before && before->timelines.size() == animation.timelines.size()) {
        const auto& now = std::as_const(animation.timelines);
        bool same_ids = true;
        for (size_t i = 0; i < now.size() && same_ids; ++i) {
            if (now.shares(i, before->timelines, i)) continue;
            const PropertyIds a = now[i].property_ids(), b = before->timelines[i].property_ids();
            same_ids = std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        if (same_ids) {
            animation.propertyIds = before->propertyIds;
            return;
        }
    }
    animation.rebuild_property_ids();
}

}  // namespace rw
