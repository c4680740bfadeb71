/*
 * Samples keyed channels at a time and edits the lists that hold the keys. Sampling runs in three
 * steps: frame_count limits the work to complete frames, find_segment decides whether the time
 * rests on a frame or lies between two, and evaluate reads one channel from that segment.
 * values_at searches once and reuses the segment for its channels. Times, values and curves are
 * matched by position alone, so set_frame and remove_frame have to change the three together.
 */
#include "core/animation/curve.h"

#include <algorithm>
#include <cmath>

namespace rw {

namespace {

// The bezier parameter at which the time coordinate from t0 over cx1, cx2 to t1 reaches time.
float solve_bezier(float time, float t0, float cx1, float cx2, float t1) {
    // Past these two tests t0 < time < t1 holds, so the division below cannot be by zero.
    if (time <= t0) return 0;
    if (time >= t1) return 1;
    // The first guess is the linear fraction, which is exact when the control times are evenly
    // spaced: with 0, 1, 2, 3 and time 1.5, s is 0.5 and the loop ends in its first step.
    float s = (time - t0) / (t1 - t0), low = 0, high = 1;
    // Bisection relies on x growing with s, which holds when both control times lie within t0 and
    // t1. The step limit ends the search even if float precision keeps the tolerance out of reach.
    for (int step = 0; step < 24; ++step) {
        const float u = 1 - s;
        const float x = u * u * u * t0 + 3 * u * u * s * cx1 + 3 * u * s * s * cx2 + s * s * s * t1;
        if (std::fabs(x - time) < 0.00001f) break;
        if (x < time)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    return s;
}

}  // namespace

size_t key_index(std::span<const float> times, float time) {
    const size_t n = times.size();
    if (n == 0) return 0;
    // With times 0, 1, 1, 2 and time 1 the search below ends on index 2: of equal keys the last
    // one wins.
    if (time >= times[n - 1]) return n - 1;
    // times[lo] <= time < times[hi] holds throughout, whatever order the keys are in.
    size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (times[mid] <= time)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

size_t CurveTimeline::frame_count() const {
    if (channels == 0) return times.size();
    // Integer division drops a partly filled frame: 3 times with 2 channels and 5 values count as
    // 2 frames.
    return std::min({times.size(), values.size() / channels, curves.size() / channels});
}

namespace {

// Where a time falls: on or past an end (frame `index` holds) or between frames index and index + 1.
struct Segment {
    size_t index;
    bool between;
};

// Needs n of at least 1. The end tests leave key_index a result of at most n - 2, which is why
// evaluate may read frame index + 1 when between is set.
Segment find_segment(const CurveTimeline& t, size_t n, float time) {
    if (time >= t.times[n - 1]) return {n - 1, false};
    if (time <= t.times[0]) return {0, false};
    return {key_index(std::span<const float>(t.times.data(), n), time), true};
}

float evaluate(const CurveTimeline& t, Segment seg, float time, size_t c) {
    const size_t ch = t.channels, i = seg.index;
    const float y0 = t.values[i * ch + c];
    if (!seg.between) return y0;
    const float t0 = t.times[i], t1 = t.times[i + 1];
    const float y1 = t.values[(i + 1) * ch + c];
    const Curve& curve = t.curves[i * ch + c];
    switch (curve.kind) {
    case CurveKind::Stepped: return y0;
    case CurveKind::Bezier: {
        // Frames at equal or descending times have no span to divide by, so the earlier value
        // holds.
        if (t0 >= t1) return y0;
        const float s = solve_bezier(time, t0, curve.cx1, curve.cx2, t1);
        const float u = 1 - s;
        return u * u * u * y0 + 3 * u * u * s * curve.cy1 + 3 * u * s * s * curve.cy2 + s * s * s * y1;
    }
    case CurveKind::Linear:
    default:
        if (t0 >= t1) return y0;
        return y0 + (time - t0) / (t1 - t0) * (y1 - y0);
    }
}

}  // namespace

float CurveTimeline::value_at(float time, size_t channel) const {
    const size_t n = frame_count();
    if (n == 0 || channel >= channels) return 0;
    return evaluate(*this, find_segment(*this, n, time), time, channel);
}

void CurveTimeline::values_at(float time, std::span<float> out) const {
    // Entries of out beyond the channel count are left untouched.
    const size_t n = frame_count(), count = std::min(channels, out.size());
    if (n == 0) {
        for (size_t c = 0; c < count; ++c) out[c] = 0;
        return;
    }
    const Segment seg = find_segment(*this, n, time);
    for (size_t c = 0; c < count; ++c) out[c] = evaluate(*this, seg, time, c);
}

size_t CurveTimeline::set_frame(float time, std::span<const float> frameValues, std::span<const Curve> frameCurves) {
    // Lists that disagree with the times (filled by hand) are brought back to one entry per frame and channel.
    values.resize(times.size() * channels);
    curves.resize(times.size() * channels);
    const auto curve_for = [&](size_t c) { return c < frameCurves.size() ? frameCurves[c] : Curve::linear(); };
    for (size_t i = 0; i < times.size(); ++i) {
        // A time this close to an existing key replaces that key and keeps its stored time. Values
        // not supplied stay as they were, but curves not supplied become linear.
        if (std::fabs(times[i] - time) < 0.000001f) {
            for (size_t c = 0; c < channels; ++c) {
                if (c < frameValues.size()) values[i * channels + c] = frameValues[c];
                curves[i * channels + c] = curve_for(c);
            }
            return i;
        }
    }
    // The first later key marks the insertion point, which keeps the times ascending; with none
    // later the frame is appended.
    const size_t index = static_cast<size_t>(
        std::find_if(times.begin(), times.end(), [&](float t) { return t > time; }) - times.begin());
    times.insert(times.begin() + static_cast<std::ptrdiff_t>(index), time);
    const auto at = static_cast<std::ptrdiff_t>(index * channels);
    for (size_t c = 0; c < channels; ++c) {
        // begin() is taken afresh on each pass because an insert may reallocate the list.
        values.insert(values.begin() + at + static_cast<std::ptrdiff_t>(c), c < frameValues.size() ? frameValues[c] : 0.0f);
        curves.insert(curves.begin() + at + static_cast<std::ptrdiff_t>(c), curve_for(c));
    }
    return index;
}

void CurveTimeline::remove_frame(size_t index) {
    if (index >= times.size()) return;
    times.erase(times.begin() + static_cast<std::ptrdiff_t>(index));
    // The lists may be shorter than the times call for, so the range is clamped and can be empty.
    const size_t from = std::min(index * channels, values.size()), to = std::min(from + channels, values.size());
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(from), values.begin() + static_cast<std::ptrdiff_t>(to));
    const size_t cfrom = std::min(index * channels, curves.size()), cto = std::min(cfrom + channels, curves.size());
    curves.erase(curves.begin() + static_cast<std::ptrdiff_t>(cfrom), curves.begin() + static_cast<std::ptrdiff_t>(cto));
}

// Same easing as evaluate with end values fixed at 0 and 1, which is why the u * u * u term is
// absent. Stepped gives 0, so the caller stays on the earlier frame.
float curve_fraction(const Curve& curve, float time, float time0, float time1) {
    switch (curve.kind) {
    case CurveKind::Stepped: return 0;
    case CurveKind::Bezier: {
        if (time0 >= time1) return 0;
        const float s = solve_bezier(time, time0, curve.cx1, curve.cx2, time1);
        const float u = 1 - s;
        return 3 * u * u * s * curve.cy1 + 3 * u * s * s * curve.cy2 + s * s * s;
    }
    case CurveKind::Linear:
    default:
        if (time0 >= time1) return 0;
        return (time - time0) / (time1 - time0);
    }
}

}  // namespace rw
