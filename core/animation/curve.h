#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rw {

enum class CurveKind : int32_t { Linear = 0, Stepped = 1, Bezier = 2 };

// Interpolation of one channel from one frame to the next. The control points are absolute (times in
// seconds, values in the channel's unit), except on deform timelines where the values are fractions.
struct Curve {
    CurveKind kind = CurveKind::Linear;
    float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;

    static Curve linear() { return {}; }
    static Curve stepped() { return {CurveKind::Stepped}; }
    static Curve bezier(float cx1, float cy1, float cx2, float cy2) { return {CurveKind::Bezier, cx1, cy1, cx2, cy2}; }
    friend bool operator==(const Curve&, const Curve&) = default;
};

// Index of the key in force at a time: the last key at or before it, by bisection. The caller has
// checked that time is not before times[0]; an empty list gives 0. Keys out of order still give an
// index inside the list.
size_t key_index(std::span<const float> times, float time);

// The frames of one numeric timeline: ascending times and, per frame and channel, a value and the
// curve to the next frame (frame-major: channel c of frame i is entry i * channels + c).
struct CurveTimeline {
    std::vector<float> times;
    std::vector<float> values;
    std::vector<Curve> curves;
    size_t channels = 1;

    CurveTimeline() = default;
    explicit CurveTimeline(size_t channelCount) : channels(channelCount) {}

    float value_at(float time, size_t channel) const;
    void values_at(float time, std::span<float> out) const;
    size_t set_frame(float time, std::span<const float> frameValues, std::span<const Curve> frameCurves = {});
    void remove_frame(size_t index);

    // Frames whose values and curves are all present; the lists never are read past this.
    size_t frame_count() const;
};

// The eased fraction from time0 to time1 for a curve whose control values are fractions.
float curve_fraction(const Curve& curve, float time, float time0, float time1);

}  // namespace rw
