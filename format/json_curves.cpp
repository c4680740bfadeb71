// Curves and the frame lists of the numeric timelines.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

#include "format/json_animations.h"

namespace rw {

// Converts frame lists between JSON and CurveTimeline, whose flat arrays hold one time per frame
// and one value and one curve per channel of each frame. On reading, a callback extracts the
// channel values, read_curve_json makes the curves, and FrameMerger brings the frames into time
// order. On writing, fill_frame collects one frame in a reusable FrameMembers and frame_json turns
// it into an object; write_frames_json can put that off and leave a placeholder. Lookups here
// return pointers into the parsed value, null for a non-object or an absent key, so that value
// must outlive them.
const JsonValue* json_member(const JsonValue& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto& object = value.get_ref<const JsonValue::object_t&>();
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

// The shared empty array lets callers loop over a missing or mistyped list without a null check.
// Otherwise the reference points into the value itself and lasts only as long as it does.
const JsonArray& json_elements(const JsonValue* value) {
    static const JsonArray empty;
    return value && value->is_array() ? value->get_ref<const JsonArray&>() : empty;
}

namespace {

// Sizes the fixed buffers of read_frames and read_curve_json. A timeline with more channels needs
// this raised, since read_frames cuts the count down to it.
constexpr size_t maxChannels = 7;

// A value of the wrong type counts as missing.
float number_or(const JsonValue* value, float fallback) {
    return value && value->is_number() ? narrow_f32(value->get<double>()) : fallback;
}

// The time of the element after frame i when it has one, else t1.
float next_time(const JsonArray& frames, size_t i, float t1) {
    // For the last frame this gives an interval of zero length.
    if (i + 1 >= frames.size()) return t1;
    return number_or(json_member(frames[i + 1], "time"), t1);
}

// Two equal infinities differ by NaN, which is not below the limit, so they count as apart and are
// both stored.
bool close(float a, float b) { return std::fabs(a - b) < 0.000001f; }

// Inserts frames as CurveTimeline::set_frame does, one after the other: a frame within 0.000001 s of a
// stored one (the first in time order) replaces its values and curves and keeps its time. Frames that
// arrive in ascending order are appended; the first one out of order switches to a time-ordered map,
// so that a hostile order costs n log n rather than n².
class FrameMerger {
public:
    // Keeps a reference to the timeline, which must be empty at this point and outlive the merger.
    // The frame count is an upper bound, since close frames merge.
    FrameMerger(CurveTimeline& timeline, size_t frames) : t_(timeline), ch_(timeline.channels) {
        t_.times.reserve(frames);
        t_.values.reserve(frames * ch_);
        t_.curves.reserve(frames * ch_);
        source_.reserve(frames);
    }

    // Both pointers must give ch_ entries, and element is the frame's position in the JSON list.
    // With times 0, 0.5, 0.2 the first two are appended directly; the third starts the map with
    // slots 0 and 1 and then takes slot 2.
    void add(float time, const float* values, const Curve* curves, size_t element) {
        if (!slow_) {
            const size_t n = t_.times.size();
            if (n == 0 || (time > t_.times[n - 1] && !close(t_.times[n - 1], time))) {
                append(time, values, curves, element);
                return;
            }
            slow_ = true;
            // The stored times are ascending up to here, so the end is the right hint and each
            // insertion takes constant time.
            for (size_t i = 0; i < n; ++i) byTime_.emplace_hint(byTime_.end(), t_.times[i], i);
        }
        // Stored times lie at least 0.000001 apart, so at most one on either side is close to this one.
        auto it = byTime_.lower_bound(time);
        if (it != byTime_.begin() && close(std::prev(it)->first, time)) {
            replace(std::prev(it)->second, values, curves, element);
        } else if (it != byTime_.end() && close(it->first, time)) {
            // lower_bound stops at the first time not below the new one, so an exactly equal time
            // is found here.
            replace(it->second, values, curves, element);
        } else {
            // The slot number is the size before append, so the map entry has to be made first.
            // upper_bound puts a repeated infinite time after the earlier ones.
            byTime_.insert(byTime_.upper_bound(time), {time, t_.times.size()});
            append(time, values, curves, element);
        }
    }

    // Call once, after the last add. In slow mode the arrays are still in order of arrival, and
    // the map gives the order in time: for times 0, 0.5, 0.2 the slots are copied as 0, 2, 1.
    void finish(std::vector<size_t>* source) {
        if (slow_) {
            CurveTimeline sorted(ch_);
            std::vector<size_t> order;
            sorted.times.reserve(byTime_.size());
            sorted.values.reserve(byTime_.size() * ch_);
            sorted.curves.reserve(byTime_.size() * ch_);
            order.reserve(byTime_.size());
            for (const auto& [time, i] : byTime_) {
                sorted.times.push_back(t_.times[i]);
                sorted.values.insert(sorted.values.end(), t_.values.begin() + i * ch_, t_.values.begin() + (i + 1) * ch_);
                sorted.curves.insert(sorted.curves.end(), t_.curves.begin() + i * ch_, t_.curves.begin() + (i + 1) * ch_);
                order.push_back(source_[i]);
            }
            t_ = std::move(sorted);
            source_ = std::move(order);
        }
        // Entry k names the JSON element that supplied frame k, which lets a caller fetch further
        // members of that element after merging.
        if (source) *source = std::move(source_);
    }

private:
    void append(float time, const float* values, const Curve* curves, size_t element) {
        t_.times.push_back(time);
        t_.values.insert(t_.values.end(), values, values + ch_);
        t_.curves.insert(t_.curves.end(), curves, curves + ch_);
        source_.push_back(element);
    }
    void replace(size_t i, const float* values, const Curve* curves, size_t element) {
        std::copy(values, values + ch_, t_.values.begin() + i * ch_);
        std::copy(curves, curves + ch_, t_.curves.begin() + i * ch_);
        // The source follows the replacement, so data looked up through it belongs to the same
        // element as the values.
        source_[i] = element;
    }

    CurveTimeline& t_;
    const size_t ch_;
    // Runs parallel to t_.times: one element index for each stored frame.
    std::vector<size_t> source_;
    // Maps a time to its slot in t_, and stays empty until slow_ is set.
    std::multimap<float, size_t> byTime_;  // infinite times may repeat
    bool slow_ = false;
};

// The frame list of a curve timeline; valuesOf(element, out) writes one frame's channel values.
template <class ValuesOf>
CurveTimeline read_frames(const JsonArray& frames, size_t channels, ValuesOf valuesOf, std::vector<size_t>* source) {
    // Must precede the buffers' use: values, next and curves have room for maxChannels entries.
    channels = std::min(channels, maxChannels);
    CurveTimeline timeline(channels);
    FrameMerger merger(timeline, frames.size());
    // values belongs to frame i and next to frame i + 1. Swapping them at the end of each round
    // means every element is decoded only once.
    std::array<float, maxChannels> values{}, next{};
    std::array<Curve, maxChannels> curves{};
    if (!frames.empty()) valuesOf(frames[0], values.data());
    for (size_t i = 0; i < frames.size(); ++i) {
        const float t1 = json_f32(frames[i], "time", 0);
        const bool hasNext = i + 1 < frames.size();
        if (hasNext) valuesOf(frames[i + 1], next.data());
        // The curve is made before merging, so it runs towards the following element of the list.
        // The last frame passes an empty span, which makes its end values equal to its start
        // values.
        read_curve_json(frames[i], channels, std::span<const float>(values.data(), channels),
                        std::span<const float>(next.data(), hasNext ? channels : 0), t1, next_time(frames, i, t1),
                        curves);
        merger.add(t1, values.data(), curves.data(), i);
        std::swap(values, next);
    }
    merger.finish(source);
    return timeline;
}

}  // namespace

// Accepts "stepped", a number with c2 to c4 beside it, or an array. Bezier points are stored as
// absolute times and values, whichever form they came in.
void read_curve_json(const JsonValue& frame, size_t channels, std::span<const float> values,
                     std::span<const float> next, float t1, float t2, std::span<Curve> out) {
    channels = std::min(channels, out.size());
    // Linear is set first, so each early return below, as for an unknown text or too few numbers,
    // leaves a valid result.
    for (size_t c = 0; c < channels; ++c) out[c] = Curve::linear();
    const JsonValue* curve = json_member(frame, "curve");
    if (!curve || channels == 0) return;
    // One set of coordinates relative to the frame interval, shared by every channel. Values near the float
    // limits can make a point overflow: it saturates (or, undefined, takes the frame's own coordinate), so
    // that the curve is written back as numbers.
    const auto bounded = [](float v, float fallback) {
        constexpr float largest = std::numeric_limits<float>::max();
        return std::isnan(v) ? fallback : std::clamp(v, -largest, largest);
    };
    // Converts fractions of the interval into absolute points. From time 1 to 3 and value 10 to
    // 20, the set 0.25, 0, 0.75, 1 gives the points (1.5, 10) and (2.5, 20).
    const auto relative = [&](float c1, float c2, float c3, float c4) {
        const float dt = t2 - t1;
        for (size_t c = 0; c < channels; ++c) {
            const float y1 = c < values.size() ? values[c] : 0.0f;
            const float y2 = c < next.size() ? next[c] : y1;
            const float dy = y2 - y1;
            out[c] = Curve::bezier(bounded(t1 + c1 * dt, t1), bounded(y1 + c2 * dy, y1), bounded(t1 + c3 * dt, t1),
                                   bounded(y1 + c4 * dy, y1));
        }
    };
    if (curve->is_string()) {
        if (curve->get_ref<const std::string&>() == "stepped")
            for (size_t c = 0; c < channels; ++c) out[c] = Curve::stepped();
        return;
    }
    if (curve->is_number()) {
        // The number itself is the first coordinate. A lone "curve" of 0.25 therefore means 0.25,
        // 0, 1, 1.
        relative(number_or(curve, 0), number_or(json_member(frame, "c2"), 0), number_or(json_member(frame, "c3"), 1),
                 number_or(json_member(frame, "c4"), 1));
        return;
    }
    if (!curve->is_array()) return;
    // The count of numbers decides the form. With two channels, 8 numbers are absolute points for
    // each channel, while 4 to 7 are read as one relative set from the first four.
    const size_t wanted = 4 * channels;
    // Has room for 28 numbers, so channels must not exceed maxChannels; the break below stops at
    // the wanted count.
    std::array<float, 4 * maxChannels> a{};
    size_t n = 0;
    for (const JsonValue& e : *curve) {
        // Entries that are not numbers are skipped and do not count towards the total.
        if (!e.is_number()) continue;
        a[n++] = narrow_f32(e.get<double>());
        if (n == wanted) break;
    }
    // When LEGACY_JSON is set, the first four numbers are taken as relative even if the count
    // would fit the absolute form.
    if (n == wanted && !LEGACY_JSON) {
        for (size_t c = 0; c < channels; ++c) out[c] = Curve::bezier(a[4 * c], a[4 * c + 1], a[4 * c + 2], a[4 * c + 3]);
    } else if (n >= 4) {
        relative(a[0], a[1], a[2], a[3]);
    }
}

void FrameMembers::f32(std::string_view key, float value, float default_) {
    if (f32_kept(value, default_)) rounded(key, value);
}

// Infinity and NaN have no JSON number, so they are marked to be written as null.
void FrameMembers::rounded(std::string_view key, float value) {
    FrameMember& m = list.emplace_back();
    m.key = key;
    m.number = round4(value);
    m.kind = std::isfinite(m.number) ? FrameMember::Kind::Number : FrameMember::Kind::Null;
}

// A time of 0 is left out, as the readers assume 0 for a missing one. Times are rounded by
// key_time_number and not by round4.
void FrameMembers::time(std::string_view key, float value) {
    if (!f32_kept(value, 0)) return;
    FrameMember& m = list.emplace_back();
    m.key = key;
    m.number = key_time_number(value);
    m.kind = std::isfinite(m.number) ? FrameMember::Kind::Number : FrameMember::Kind::Null;
}

// The characters are copied into the member, so value may be a temporary. Text longer than the
// member's buffer is cut off.
void FrameMembers::text(std::string_view key, std::string_view value) {
    FrameMember& m = list.emplace_back();
    m.key = key;
    m.kind = FrameMember::Kind::Text;
    m.textSize = static_cast<uint8_t>(std::min(value.size(), sizeof m.text));
    std::copy_n(value.data(), m.textSize, m.text);
}

void FrameMembers::boolean(std::string_view key, bool value) {
    FrameMember& m = list.emplace_back();
    m.key = key;
    m.kind = FrameMember::Kind::Bool;
    // Booleans share the number field; frame_json turns it back with a comparison against 0.
    m.number = value ? 1 : 0;
}

// The member keeps only a start and a count into the shared points vector, so one allocation
// serves all of them.
void FrameMembers::begin_points(std::string_view key) {
    FrameMember& m = list.emplace_back();
    m.key = key;
    m.kind = FrameMember::Kind::Points;
    m.first = points.size();
}

// Counts the point on the last member of the list, so begin_points must come first with no other
// member added in between.
void FrameMembers::add_point(float value) {
    points.push_back(round4(value));
    ++list.back().count;
}

namespace {

JsonValue point_json(double r) { return std::isfinite(r) ? JsonValue(r) : JsonValue(nullptr); }

// The four control points of each channel's curve from frame k to the next.
void add_curve_points(FrameMembers& out, const CurveTimeline& timeline, size_t k) {
    // Frame k must have a successor, because the times and values of k + 1 are read below.
    const size_t ch = timeline.channels;
    const float t1 = timeline.times[k], t2 = timeline.times[k + 1];
    for (size_t c = 0; c < ch; ++c) {
        const Curve& curve = timeline.curves[k * ch + c];
        if (curve.kind == CurveKind::Bezier) {
            for (float v : {curve.cx1, curve.cy1, curve.cx2, curve.cy2}) out.add_point(v);
            continue;
        }
        const float y1 = timeline.values[k * ch + c], y2 = timeline.values[(k + 1) * ch + c];
        const float dt = t2 - t1, dy = y2 - y1;
        // A straight line is expressed by control points at one and two thirds of the way: from
        // (0, 0) to (3, 6) they are (1, 2) and (2, 4).
        for (float v : {t1 + dt / 3, y1 + dy / 3, t1 + (dt + dt) / 3, y1 + (dy + dy) / 3}) out.add_point(v);
    }
}

// The first channel alone decides on "stepped". Otherwise one Bezier channel is enough to write
// points for all channels, because the absolute form needs four numbers for each; if there is
// none, no member is added and the frame reads back as linear.
void curve_members(FrameMembers& out, const CurveTimeline& timeline, size_t k) {
    const size_t ch = timeline.channels;
    if (ch == 0) return;
    const Curve* curves = timeline.curves.data() + k * ch;
    bool points = curves[0].kind == CurveKind::Bezier;
    if (curves[0].kind == CurveKind::Stepped) {
        out.text("curve", "stepped");
        return;
    }
    for (size_t c = 1; c < ch && !points; ++c) points = curves[c].kind == CurveKind::Bezier;
    if (!points) return;
    out.begin_points("curve");
    add_curve_points(out, timeline, k);
}

}  // namespace

// Unlike curve_members, this gives points without looking at the curve kinds, so a linear curve
// also yields its four numbers per channel.
JsonValue curve_points_json(const CurveTimeline& timeline, size_t k) {
    FrameMembers m;
    m.begin_points("curve");
    add_curve_points(m, timeline, k);
    JsonValue points = JsonValue::array();
    auto& list = points.get_ref<JsonArray&>();
    list.reserve(m.points.size());
    for (double r : m.points) list.push_back(point_json(r));
    return points;
}

void write_curve_json(JsonValue& frame, const CurveTimeline& timeline, size_t k) {
    FrameMembers m;
    curve_members(m, timeline, k);
    for (auto& [key, value] : frame_json(m).get_ref<JsonValue::object_t&>()) frame[key] = std::move(value);
}

size_t frame_count(const FrameSource& source) {
    const CurveTimeline& c = *source.curves;
    // With too few channels fill_frame would read past a frame's values, so such a list counts as
    // empty. Four light channels with a dark colour need seven.
    if (source.kind == FrameSource::Kind::Color && c.channels < source.lightChannels + (source.withDark ? 3 : 0))
        return 0;
    return c.frame_count();
}

void fill_frame(const FrameSource& source, size_t k, FrameMembers& out) {
    const CurveTimeline& c = *source.curves;
    const size_t n = c.frame_count(), ch = c.channels;
    // Clearing first lets the caller pass the same object for frame after frame.
    out.clear();
    out.time("time", c.times[k]);
    switch (source.kind) {
        case FrameSource::Kind::Value:
            for (size_t i = 0; i < ch && i < source.keys.size(); ++i) out.rounded(source.keys[i], c.values[k * ch + i]);
            break;
        case FrameSource::Kind::Color: {
            const float* v = c.values.data() + k * ch;
            const size_t light = source.lightChannels;
            // Only four light channels give a hex text with alpha; with three, the 1.0 merely
            // completes the Color.
            out.text(source.withDark ? "light" : "color", color_hex(Color{v[0], v[1], v[2], light == 4 ? v[3] : 1.0f}, light == 4));
            if (source.withDark) {
                // The dark colour's three channels directly follow the light ones, as
                // read_color_frames_json stores them.
                const float* d = v + light;
                out.text("dark", color_hex(Color{d[0], d[1], d[2], 1}, false));
            }
            break;
        }
        case FrameSource::Kind::Ik: {
            // The flags may be absent or shorter than the curve timeline; frames without an entry
            // use the defaults of IkFrame.
            const IkFrame flags = source.flags && k < source.flags->size() ? (*source.flags)[k] : IkFrame{};
            out.f32("mix", c.values[k * ch], 1);
            if (ch > 1) out.f32("softness", c.values[k * ch + 1], 0);
            if (flags.bendDirection <= 0) out.boolean("bendPositive", false);
            if (flags.compress) out.boolean("compress", true);
            if (flags.stretch) out.boolean("stretch", true);
            break;
        }
    }
    // The last frame has nothing to lead to, so it gets no curve.
    if (k + 1 < n) curve_members(out, c, k);
}

JsonValue frame_json(const FrameMembers& members) {
    JsonValue o = JsonValue::object();
    auto& object = o.get_ref<JsonValue::object_t&>();
    for (const FrameMember& m : members.list) {
        JsonValue value;
        switch (m.kind) {
            case FrameMember::Kind::Number: value = m.number; break;
            // A default-constructed JsonValue is already null.
            case FrameMember::Kind::Null: break;
            case FrameMember::Kind::Text: value = std::string(m.text, m.textSize); break;
            case FrameMember::Kind::Bool: value = m.number != 0; break;
            case FrameMember::Kind::Points: {
                value = JsonValue::array();
                auto& list = value.get_ref<JsonArray&>();
                list.reserve(m.count);
                for (size_t i = 0; i < m.count; ++i) list.push_back(point_json(members.points[m.first + i]));
                break;
            }
        }
        // If a key occurs twice, the later member wins.
        object.insert_or_assign(std::string(m.key), std::move(value));
    }
    return o;
}

JsonValue frames_json(const FrameSource& source) {
    const size_t n = frame_count(source);
    JsonValue frames = JsonValue::array();
    auto& list = frames.get_ref<JsonArray&>();
    list.reserve(n);
    // One buffer for the whole list keeps its capacity between frames.
    FrameMembers members;
    for (size_t k = 0; k < n; ++k) {
        fill_frame(source, k, members);
        list.push_back(frame_json(members));
    }
    return frames;
}

// In deferred mode the source is queued, and an empty binary value carries its position in the
// queue as subtype. FrameSource refers to the timeline by pointer, so the timeline must stay alive
// until the queue has been worked off.
JsonValue write_frames_json(AnimationWriteContext& ctx, const FrameSource& source) {
    if (!ctx.deferred) return frames_json(source);
    const size_t index = ctx.deferred->lists.size();
    ctx.deferred->lists.push_back(source);
    return JsonValue::binary({}, index);
}

// Writes the stored coordinates as they are, without reference to frame times or values. A linear
// curve adds no member.
void write_fraction_curve_json(JsonValue& frame, const Curve& curve) {
    if (curve.kind == CurveKind::Stepped) {
        frame["curve"] = "stepped";
    } else if (curve.kind == CurveKind::Bezier) {
        JsonValue points = JsonValue::array();
        for (float v : {curve.cx1, curve.cy1, curve.cx2, curve.cy2}) points.push_back(rounded_f32_json(v));
        frame["curve"] = std::move(points);
    }
}

// Channel c belongs to keys[c], so the order of the keys fixes the layout of the values. The scale
// also applies to a default, which is thus given in the file's units.
CurveTimeline read_value_frames_json(const JsonArray& frames, std::span<const FrameKey> keys,
                                     std::vector<size_t>* source) {
    return read_frames(
        frames, keys.size(),
        [&](const JsonValue& e, float* out) {
            for (size_t c = 0; c < keys.size() && c < maxChannels; ++c)
                out[c] = number_or(json_member(e, keys[c].key), keys[c].default_) * keys[c].scale;
        },
        source);
}

JsonValue write_value_frames_json(const CurveTimeline& timeline, std::span<const char* const> keys) {
    FrameSource source;
    source.curves = &timeline;
    source.keys = keys;
    return frames_json(source);
}

CurveTimeline read_color_frames_json(const JsonArray& frames, std::string_view lightKey, size_t lightChannels,
                                     bool withDark) {
    // A missing colour and one that cannot be parsed are treated alike: white for light, black for
    // dark.
    const auto color = [](const JsonValue& e, std::string_view key, Color fallback) {
        if (auto text = json_str(e, key))
            if (auto c = parse_hex_color(*text)) return *c;
        return fallback;
    };
    return read_frames(
        frames, lightChannels + (withDark ? 3 : 0),
        [&](const JsonValue& e, float* out) {
            const Color light = color(e, lightKey, Color{1, 1, 1, 1});
            const float channels[4] = {light.r, light.g, light.b, light.a};
            // Copying three channels drops the alpha. lightChannels must not exceed 4, the size of
            // the local array.
            std::copy(channels, channels + lightChannels, out);
            if (withDark) {
                const Color dark = color(e, "dark", Color{0, 0, 0, 1});
                out[lightChannels] = dark.r;
                out[lightChannels + 1] = dark.g;
                out[lightChannels + 2] = dark.b;
            }
        },
        nullptr);
}

JsonValue write_color_frames_json(const CurveTimeline& timeline, size_t lightChannels, bool withDark) {
    FrameSource source;
    source.kind = FrameSource::Kind::Color;
    source.curves = &timeline;
    source.lightChannels = lightChannels;
    source.withDark = withDark;
    return frames_json(source);
}

// Gives one time per element in list order, with nothing merged or sorted, so the positions still
// match the elements.
std::vector<float> read_frame_times_json(const JsonArray& frames) {
    std::vector<float> times;
    times.reserve(frames.size());
    for (const JsonValue& e : frames) times.push_back(json_f32(e, "time", 0));
    return times;
}

// An empty result means the times are already in order and can be used as they stand. Otherwise
// entry k is the index of the k-th earliest: times 2, 0, 1 give 1, 2, 0.
std::vector<size_t> time_order(const std::vector<float>& times) {
    if (std::is_sorted(times.begin(), times.end())) return {};
    std::vector<size_t> order(times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The stable sort keeps elements with equal times in their list order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    return order;
}

}  // namespace rw
