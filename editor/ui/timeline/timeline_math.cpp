/*
 * Does the calculations behind the dopesheet and the curve graph. One part turns times, values and
 * timelines into ticks, grid lines, rows, labels, colours and visible ranges for drawing. The
 * other writes to an animation: graph_move_key() and graph_move_handle() move a key or a control
 * point and refuse whatever would break the order of the keys. No state is kept between calls.
 * Numbers that are not finite and indexes that no longer fit are expected, and mostly lead to an
 * empty result or no change.
 */
#include "editor/ui/timeline/timeline_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "editor/app/keys/key_frames.h"
#include "editor/app/keys/key_insert.h"
#include "format/json_animations.h"

namespace rw {

namespace {

// Red sits in the lowest byte and alpha is full: rgb(255, 150, 80) gives 0xFF5096FF.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

// A tick step never grows past this: beyond it every frame number would be far outside any range.
constexpr int64_t kMaxTickStep = int64_t(1) << 50;

// An index past the end gives an empty name, which lets callers pass SIZE_MAX for "no index".
template <class T>
std::string name_at(const std::vector<T>& list, size_t index) {
    return index < list.size() ? list[index].name : std::string();
}

}  // namespace

// Ticks, snapping and frame numbers all take their rate from here, so that they agree on where a
// frame lies.
float timeline_fps(float fps) { return snap_fps(fps); }

// With the origin at 54 and 200 pixels per second, x = 254 is 1 s, while x = 30 would be -0.12 s
// and gives 0.
float TimeAxis::t(float x) const {
    const float t = (x - origin) / pps;
    return t > 0 ? t : 0;  // NaN gives 0 as well
}

// Converting a double outside the range of int32_t is undefined in C++, so the limits are tested
// before the cast and NaN is caught first.
int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t round_i32(double v) { return saturate_i32(std::round(v)); }

int32_t frame_of_time(float time, float fps) { return round_i32(double(timeline_fps(fps)) * double(time)); }

// Tries 1, 5, 10, 20, 40 and so on until a step is wide enough. At 30 fps, 40 pixels per second
// and a spacing of 14, 10 frames take 13.3 pixels and 20 take 26.7, so the step is 20.
int64_t tick_step(float fps, float pps, float min_spacing) {
    const double f = timeline_fps(fps);
    int64_t a = 1;
    // The loop ends at the cap too, so a zoom or rate that gives no spacing cannot keep it going.
    while (a < kMaxTickStep && !(double(a) / f * double(pps) >= double(min_spacing))) a = a == 1 ? 5 : a * 2;
    return a;
}

std::vector<Tick> frame_ticks(const TimeAxis& axis, float fps_in, float left, float right, float clip_left,
                              float min_spacing) {
    std::vector<Tick> out;
    const double fps = timeline_fps(fps_in), pps = axis.pps;
    // Written as negated comparisons so that NaN is turned away as well.
    if (!(pps > 0) || !(right > left)) return out;
    const int64_t a = tick_step(fps_in, axis.pps, min_spacing);
    // Starts at the frame on or before the left edge, but never before frame 0.
    int64_t first = saturate_i32(std::floor(std::max((double(left) - axis.origin) / pps, 0.0) * fps));
    const int64_t last = saturate_i32(std::ceil((double(right) - axis.origin) / pps * fps));
    // Rounded down to a multiple of the step, so the ticks stay on the same frames while the view
    // scrolls: with a step of 5, frame 37 becomes 35.
    first -= first % a;
    // One tick per point of width at most, whatever the step.
    const size_t cap = size_t(std::min(double(right - left), 1e6)) + 2;
    for (int64_t n = first; n <= last && out.size() < cap; n += a) {
        // Each position is worked out from its frame number and not from the tick before, so
        // rounding errors do not add up.
        const float x = float(double(n) / fps * pps + axis.origin);
        if (x > right + 1) break;
        if (x < clip_left) continue;
        // Every fifth step is major; with a step of 5 these are frames 0, 25, 50 and so on.
        out.push_back({n, x, n % (5 * a) == 0});
    }
    return out;
}

// The kind's number is the index into the table, so the names must stay in the order of the enum.
// A number past the end gives an empty name.
std::string_view timeline_kind_name(TimelineKind kind) {
    static constexpr const char* names[] = {
        "Rotate",     "Translate",     "TranslateX",  "TranslateY",    "Scale",
        "ScaleX",     "ScaleY",        "Shear",       "ShearX",        "ShearY",
        "Rgba",       "Rgb",           "Alpha",       "Rgba2",         "Rgb2",
        "Attachment", "Deform",        "Event",       "DrawOrder",     "IkConstraint",
        "TransformConstraint", "PathConstraintPosition", "PathConstraintSpacing", "PathConstraintMix",
        "PhysicsConstraint", "PhysicsConstraintReset", "Slider", "SliderMix", "Sequence", "DrawOrderFolder"};
    const size_t i = size_t(kind);
    return i < std::size(names) ? names[i] : "";
}

// Relies on the order of the enum: the bone kinds come first and end with ShearY. A kind added
// among them counts as a bone kind.
bool is_bone_kind(TimelineKind k) { return k <= TimelineKind::ShearY; }
// A range test too, so the colour kinds must stay next to each other in the enum.
bool is_colour_kind(TimelineKind k) { return k >= TimelineKind::Rgba && k <= TimelineKind::Rgb2; }
bool is_slot_kind(TimelineKind k) {
    return is_colour_kind(k) || k == TimelineKind::Attachment || k == TimelineKind::Deform ||
           k == TimelineKind::Sequence;
}
// Lists the kinds that are not curves; everything else counts as one. A new kind without curves
// has to be added here, or graph_timelines() would offer it to the graph.
bool is_curve_kind(TimelineKind k) {
    switch (k) {
        case TimelineKind::Attachment:
        case TimelineKind::Deform:
        case TimelineKind::Event:
        case TimelineKind::DrawOrder:
        case TimelineKind::PhysicsConstraintReset:
        case TimelineKind::Sequence:
        case TimelineKind::DrawOrderFolder: return false;
        default: return true;
    }
}

// Empty for a timeline of any other type. Callers read the result unchecked once is_bone_kind()
// holds, so bone kinds must always be stored as BoneTimeline.
std::optional<size_t> timeline_bone(const Timeline& timeline) {
    if (const auto* t = timeline.get<BoneTimeline>()) return t->bone;
    return std::nullopt;
}

// Asks each stored type whether it has a member called slot, so a new type with one is covered
// without a change here.
std::optional<size_t> timeline_slot(const Timeline& timeline) {
    return std::visit(
        [](const auto& t) -> std::optional<size_t> {
            if constexpr (requires { t.slot; }) return t.slot;
            return std::nullopt;
        },
        timeline.value);
}

// The group is the heading a row belongs to and the channel is the row's own text.
// dopesheet_rows() gathers timelines by the group text, so equal texts share one heading.
RowLabel row_label(const SkeletonData& doc, const Timeline& timeline) {
    const TimelineKind kind = timeline.kind();
    const std::string kind_name(timeline_kind_name(kind));
    if (is_bone_kind(kind)) return {name_at(doc.bones, *timeline_bone(timeline)), kind_name};
    if (is_slot_kind(kind)) return {name_at(doc.slots, timeline_slot(timeline).value_or(SIZE_MAX)), kind_name};
    switch (kind) {
        case TimelineKind::Event: return {"Events", "Event"};
        case TimelineKind::DrawOrder: return {"Draw Order", "DrawOrder"};
        case TimelineKind::IkConstraint:
            return {name_at(doc.ik, timeline.get<IkConstraintTimeline>()->constraint), "IK"};
        case TimelineKind::TransformConstraint:
            return {name_at(doc.transform, timeline.get<ConstraintTimeline>()->constraint), "Transform"};
        case TimelineKind::PathConstraintPosition:
        case TimelineKind::PathConstraintSpacing:
        case TimelineKind::PathConstraintMix: {
            std::string channel = kind_name;
            // Swaps the common prefix for a short one: "PathConstraintPosition" becomes "Path
            // Position".
            channel.replace(0, std::string_view("PathConstraint").size(), "Path ");
            return {name_at(doc.path, timeline.get<ConstraintTimeline>()->constraint), channel};
        }
        case TimelineKind::PhysicsConstraint: {
            const auto* t = timeline.get<PhysicsConstraintTimeline>();
            // A timeline that names no constraint goes under the global label.
            std::string group = t->constraint ? name_at(doc.physics, *t->constraint) : kPhysicsGlobalLabel;
            return {std::move(group), "Physik " + std::string(physics_property_text(t->property))};
        }
        case TimelineKind::PhysicsConstraintReset: {
            const auto* t = timeline.get<PhysicsResetTimeline>();
            return {t->constraint ? name_at(doc.physics, *t->constraint) : kPhysicsGlobalLabel, "Reset"};
        }
        case TimelineKind::Slider:
            return {name_at(doc.sliders, timeline.get<SliderTimeline>()->slider), "Slider"};
        case TimelineKind::SliderMix:
            return {name_at(doc.sliders, timeline.get<SliderTimeline>()->slider), "Slider Mix"};
        case TimelineKind::DrawOrderFolder:
            return {"Ordner " + timeline.get<DrawOrderFolderTimeline>()->folder, "Draw Order"};
        default: return {"", kind_name};
    }
}

// Builds the summary row first, then each group's heading followed by its timelines. Growth stops
// at max_rows, which counts headings and the summary row too.
std::vector<DopeRow> dopesheet_rows(const SkeletonData& doc, const Animation& animation,
                                    const std::set<std::string>& folded, size_t max_rows) {
    std::vector<DopeRow> rows;
    if (max_rows == 0) return rows;
    rows.push_back({std::nullopt, "Alle Keys", "", false});
    // Groups in the order of their first timeline; each keeps its timelines in list order.
    std::vector<std::pair<std::string, std::vector<std::pair<size_t, std::string>>>> groups;
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        RowLabel label = row_label(doc, animation.timelines[i]);
        // The map holds each group's place in the list. A new name gets the present size as its
        // place and is appended at once, which keeps the two in step.
        auto [it, added] = index.try_emplace(label.group, groups.size());
        if (added) groups.push_back({label.group, {}});
        groups[it->second].second.push_back({i, std::move(label.channel)});
    }
    for (auto& [group, members] : groups) {
        if (rows.size() >= max_rows) break;
        rows.push_back({std::nullopt, group, group, true});
        // A folded group still has its heading row, so it can be unfolded again.
        if (folded.contains(group)) continue;
        for (auto& [timeline, channel] : members) {
            if (rows.size() >= max_rows) break;
            rows.push_back({timeline, std::move(channel), group, false});
        }
    }
    return rows;
}

// Gives the half-open index range of the times from `from` to `to`, both included; the times must
// be sorted. For 0, 0.5, 1, 1.5 and the range 0.5 to 1 it is {1, 3}. The second search starts at
// the first result, so the end is never before the beginning.
std::pair<size_t, size_t> visible_range(std::span<const float> times, float from, float to) {
    const auto lo = std::lower_bound(times.begin(), times.end(), from);
    const auto hi = std::upper_bound(lo, times.end(), to);
    return {size_t(lo - times.begin()), size_t(hi - times.begin())};
}

// Merges the key times of all timelines in the range into one sorted list, with times that nearly
// coincide kept once.
std::vector<float> summary_times(const Animation& animation, float from, float to) {
    std::vector<float> times;
    for (const Timeline& timeline : animation.timelines) {
        const auto frames = timeline.frames();
        const auto [a, b] = visible_range(frames, from, to);
        times.insert(times.end(), frames.begin() + std::ptrdiff_t(a), frames.begin() + std::ptrdiff_t(b));
    }
    std::sort(times.begin(), times.end());
    std::vector<float> kept;
    // Compared with the last time kept, not the last one seen, so a long chain of close times does
    // not shrink to a single entry.
    for (float t : times)
        if (kept.empty() || std::fabs(t - kept.back()) > 1e-5f) kept.push_back(t);
    return kept;
}

// Kinds that edit the same property share a colour, and kinds without an entry of their own take
// the default.
uint32_t kind_colour(TimelineKind kind) {
    switch (kind) {
        case TimelineKind::Rotate: return rgb(255, 150, 80);
        case TimelineKind::Translate:
        case TimelineKind::TranslateX:
        case TimelineKind::TranslateY: return rgb(120, 200, 255);
        case TimelineKind::Scale:
        case TimelineKind::ScaleX:
        case TimelineKind::ScaleY: return rgb(170, 255, 140);
        case TimelineKind::Shear:
        case TimelineKind::ShearX:
        case TimelineKind::ShearY: return rgb(255, 230, 120);
        case TimelineKind::Rgba:
        case TimelineKind::Rgb:
        case TimelineKind::Alpha:
        case TimelineKind::Rgba2:
        case TimelineKind::Rgb2: return rgb(255, 130, 220);
        case TimelineKind::Attachment: return rgb(200, 200, 200);
        case TimelineKind::Deform: return rgb(140, 255, 220);
        case TimelineKind::Event: return rgb(255, 255, 120);
        case TimelineKind::DrawOrder: return rgb(190, 160, 255);
        default: return rgb(255, 120, 200);
    }
}

bool contains_key(const KeySelection& keys, KeyRef key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Snaps the distance and not the resulting time, so a key lying between frames keeps its offset
// from the grid. At 200 pixels per second and 30 fps, 25 pixels are 0.125 s or 3.75 frames, which
// snaps to 4 frames.
float drag_offset(float dx, float pps, bool snap, float fps) {
    float d = dx / pps;
    if (snap) {
        const float f = timeline_fps(fps);
        d = std::round(d * f) / f;
    }
    // A zoom of 0 makes the division infinite or NaN; the drag then counts as no movement.
    return std::isfinite(d) ? d : 0;
}

namespace {

// Adds the time change of key k to the control times next to it: cx1 of its own curves, cx2 of the
// previous key's, each only where the curve is Bézier.
void shift_handle_times(CurveTimeline& curves, size_t k, float dt) {
    const size_t ch = curves.channels;
    for (size_t c = 0; c < ch; ++c) {
        // The index is checked against the curve list itself, so a list that holds no curve for a
        // key is left alone.
        if (k * ch + c < curves.curves.size() && curves.curves[k * ch + c].kind == CurveKind::Bezier)
            curves.curves[k * ch + c].cx1 += dt;
        if (k > 0 && (k - 1) * ch + c < curves.curves.size() && curves.curves[(k - 1) * ch + c].kind == CurveKind::Bezier)
            curves.curves[(k - 1) * ch + c].cx2 += dt;
    }
}

}  // namespace

// Selected keys decide first: if any lies on a curve timeline, just those timelines are shown.
// Otherwise the selected bones and the colour timelines of the selected slot are.
std::vector<size_t> graph_timelines(const Animation& animation, const Selection& selection) {
    std::vector<size_t> out;
    for (const KeyRef& r : selection.keys)
        if (r.timeline < animation.timelines.size() && is_curve_kind(animation.timelines[r.timeline].kind()))
            out.push_back(r.timeline);
    // unique() removes only neighbouring duplicates, so the list is sorted first: 5, 2, 5 becomes
    // 2, 5.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (!out.empty()) return out;
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        const Timeline& t = animation.timelines[i];
        const TimelineKind kind = t.kind();
        if (is_bone_kind(kind)) {
            const size_t bone = *timeline_bone(t);
            if (std::find(selection.bones.begin(), selection.bones.end(), bone) != selection.bones.end())
                out.push_back(i);
        } else if (is_colour_kind(kind) && selection.slot && timeline_slot(t) == selection.slot) {
            out.push_back(i);
        }
    }
    return out;
}

// Finds the centre value and the value per pixel that bring all shown curves into the given
// height.
std::pair<float, float> fit_values(const Animation& animation, std::span<const size_t> shown, float height) {
    // Starting from an inverted range lets the first value set both ends, and a range still
    // inverted at the end means that nothing was found.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    const auto take = [&](float v) {
        if (std::isnan(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (size_t index : shown) {
        if (index >= animation.timelines.size()) continue;
        const CurveTimeline* curves = animation.timelines[index].curves();
        if (!curves) continue;
        for (float v : curves->values) take(v);
        // Control points count as well, since a curve can swing past its keys towards them and the
        // handles should be in view.
        for (const Curve& c : curves->curves)
            if (c.kind == CurveKind::Bezier) {
                take(c.cy1);
                take(c.cy2);
            }
    }
    if (!(lo <= hi)) lo = -1, hi = 1;
    // A flat curve has no height to scale by, so it gets one unit on either side: a constant 5 is
    // shown from 4 to 6.
    if (hi - lo < 0.001f) lo -= 1, hi += 1;
    // Halved before adding, so two very large values do not overflow.
    const float center = lo / 2 + hi / 2;
    // The factor 1.3 leaves a margin: a range of 10 in 130 pixels gives 0.1 per pixel, so the
    // curve fills 100 of them.
    float scale = (hi - lo) * 1.3f / std::max(height, 1.0f);
    if (!std::isfinite(scale)) scale = std::numeric_limits<float>::max() / 4;  // a range beyond floats
    return {center, scale};
}

// Three decimals without the trailing zeros: 1.5 stays "1.5", 2 is "2", and -0.0001 goes from
// "-0.000" through "-0" to "0".
std::string value_label(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", double(v));
    std::string s = text;
    // Without a point, as in "inf", there are no decimals to strip.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::vector<ValueLine> value_lines(const ValueAxis& axis, float top, float bottom) {
    std::vector<ValueLine> out;
    const double s = axis.s();
    const double range = double(bottom - top) * s;
    if (!(range > 0) || !std::isfinite(range)) return out;
    // Starts a power of ten below the range and widens it until at most 12 steps fit. A range of
    // 200 starts at 10, which gives 20 steps, and doubles to 20; a range of 500 starts at 10 with
    // 50 steps and goes to 50.
    double step = std::pow(10.0, std::floor(std::log10(range)) - 1);
    for (int guard = 0; range / step > 12 && guard < 64; ++guard) step *= range / step > 30 ? 5 : 2;
    // Screen y grows downwards, so the bottom edge has the lowest value.
    const double lowest = axis.center - (double(bottom) - axis.mid) * s;
    const double highest = axis.center - (double(top) - axis.mid) * s;
    // At most one line per point of height, however the numbers fall.
    const size_t cap = size_t(std::min(double(bottom - top), 1e6)) + 2;
    const double first = std::floor(lowest / step);
    for (double i = 0;; ++i) {
        // Multiplied out from a whole number each time, so lines stay on multiples of the step
        // without adding up rounding errors.
        const double v = (first + i) * step;
        // The small tolerance keeps a line that falls right on the top edge, and the negated test
        // also ends the loop on NaN.
        if (!(v <= highest + step * 1e-9) || out.size() >= cap) break;
        const float value = std::fabs(v) < step * 1e-6 ? 0.0f : float(v);
        out.push_back({value, value_label(value)});
    }
    return out;
}

// Moves the control points beside a key by the key's own change in value, so they keep their
// height relative to it. They are cy1 of its own curve and cy2 of the previous key's. Just one
// channel is touched, whereas a time change concerns all channels of the key.
void shift_key_handles(CurveTimeline& curves, size_t key, size_t channel, float dy) {
    const size_t ch = curves.channels;
    if (key * ch + channel < curves.curves.size() && curves.curves[key * ch + channel].kind == CurveKind::Bezier)
        curves.curves[key * ch + channel].cy1 += dy;
    if (key > 0 && (key - 1) * ch + channel < curves.curves.size() &&
        curves.curves[(key - 1) * ch + channel].kind == CurveKind::Bezier)
        curves.curves[(key - 1) * ch + channel].cy2 += dy;
}

// `skipped` is the key being moved, which would otherwise match its own time.
bool key_time_matches(std::span<const float> times, size_t skipped, float time) {
    for (size_t i = 0; i < times.size(); ++i)
        if (i != skipped && std::fabs(times[i] - time) <= keyTimeEpsilon) return true;
    return false;
}

// Value and time are taken separately: a time that is refused does not hold back the value, and a
// value that is not finite does not hold back the time.
void graph_move_key(Animation& animation, size_t timeline, size_t key, size_t channel, float t, float v) {
    if (timeline >= animation.timelines.size()) return;
    Timeline& tl = animation.timelines.edit(timeline);
    CurveTimeline* curves = tl.curves();
    if (!curves || key >= curves->frame_count() || channel >= curves->channels) return;
    float& value = curves->values[key * curves->channels + channel];
    if (std::isfinite(v)) {
        // Taken before the value is overwritten, since the handles must move by the same
        // difference.
        const float dy = v - value;
        value = v;
        shift_key_handles(*curves, key, channel, dy);
    }
    const std::vector<float>& times = curves->times;
    // Copied, because `times` refers to the list that is written below.
    const float old = times[key];
    // The new time must lie strictly between the neighbouring keys and not within the tolerance of
    // another key. Keys therefore never change places and the list stays sorted, as
    // visible_range() needs. A change within the tolerance of the old time is ignored.
    const bool free = std::isfinite(t) && !key_time_matches(times, key, t) && std::fabs(t - old) > keyTimeEpsilon &&
                      (key == 0 || t > times[key - 1]) && (key + 1 >= times.size() || t < times[key + 1]);
    if (free) {
        curves->times[key] = t;
        shift_handle_times(*curves, key, t - old);
    }
    // Worked out anew from the last key of each timeline, so the animation becomes shorter as well
    // as longer when its final key moves.
    float duration = 0;
    for (const Timeline& each : animation.timelines)
        if (!each.frames().empty()) duration = std::max(duration, each.last_time());
    animation.duration = duration;
}

void graph_move_handle(Animation& animation, size_t timeline, size_t key, size_t channel, GraphHandle handle,
                       float t, float v) {
    if (timeline >= animation.timelines.size()) return;
    // Read through a const view first, so edit() is not called when the handle turns out not to be
    // movable.
    const CurveTimeline* seen = std::as_const(animation.timelines)[timeline].curves();
    // The last key has no curve to a next key, so it has no handle to move.
    if (!seen || key + 1 >= seen->frame_count() || channel >= seen->channels) return;
    const size_t at = key * seen->channels + channel;
    if (seen->curves[at].kind != CurveKind::Bezier || !std::isfinite(t) || !std::isfinite(v)) return;
    CurveTimeline& curves = *animation.timelines.edit(timeline).curves();
    // Held between the two keys so that the curve cannot run backwards in time: with keys at 1 s
    // and 2 s, a pointer at 2.4 s gives 2. The value has no such limit.
    const float time = std::clamp(t, curves.times[key], curves.times[key + 1]);
    Curve& curve = curves.curves[at];
    if (handle == GraphHandle::First) curve.cx1 = time, curve.cy1 = v;
    else curve.cx2 = time, curve.cy2 = v;
}

}  // namespace rw
