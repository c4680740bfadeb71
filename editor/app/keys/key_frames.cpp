/*
 * Keeps the parallel per-frame lists of a timeline consistent while frames are repaired, reordered
 * or placed. each_frame_list names the lists of each timeline type, and repair_frames and
 * move_frame apply every change through it, so a list left out there would fall out of step with
 * the times. insertion_index and place_key only search a list of times and leave the insertion to
 * the caller.
 */
#include "editor/app/keys/key_frames.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace rw {

namespace {

// Calls f(list, width, padded) for every per-frame list of a timeline: width entries per frame;
// padded lists have a default for a missing entry, the others end the frames they do not reach.
template <class T, class F>
void each_frame_list(T& t, F&& f) {
    using Type = std::remove_const_t<T>;
    // Tells timelines with a curve set from those with a plain times list. A deform timeline also
    // has a member named curves, but without channels, so it takes the second branch.
    if constexpr (requires { t.curves.channels; }) {
        const size_t channels = t.curves.channels;
        f(t.curves.times, size_t{1}, false);
        f(t.curves.values, channels, false);
        f(t.curves.curves, channels, false);
        if constexpr (std::is_same_v<Type, IkConstraintTimeline>) f(t.flags, size_t{1}, true);
    } else {
        f(t.times, size_t{1}, false);
        if constexpr (std::is_same_v<Type, AttachmentTimeline>) f(t.names, size_t{1}, false);
        if constexpr (std::is_same_v<Type, DeformTimeline>) {
            f(t.vertices, size_t{1}, false);
            f(t.curves, size_t{1}, true);
        }
        if constexpr (std::is_same_v<Type, EventTimeline>) f(t.events, size_t{1}, false);
        if constexpr (std::is_same_v<Type, DrawOrderTimeline> || std::is_same_v<Type, DrawOrderFolderTimeline>)
            f(t.orders, size_t{1}, false);
        if constexpr (std::is_same_v<Type, SequenceTimeline>) f(t.frames, size_t{1}, false);
    }
}

std::vector<float>& frame_times(Timeline& timeline) {
    if (CurveTimeline* c = timeline.curves()) return c->times;
    return std::visit(
        [](auto& t) -> std::vector<float>& {
            if constexpr (requires { t.times; }) return t.times;
            else return t.curves.times;  // unreachable: every kind has times or curves
        },
        timeline.value);
}

bool later(float a, float b) {
    // A time that is not a number sorts after every number; such times are equal among themselves.
    if (std::isnan(a)) return !std::isnan(b);
    // Ordering NaN explicitly gives the sort a consistent order; with a plain comparison NaN would
    // seem equal to every number.
    if (std::isnan(b)) return false;
    return a > b;
}

}  // namespace

size_t key_count(const Timeline& timeline) { return timeline.frames().size(); }

std::vector<size_t> repair_frames(Timeline& timeline) {
    std::vector<size_t> map;
    std::visit(
        [&](auto& t) {
            size_t frames = SIZE_MAX;
            each_frame_list(t, [&](auto& list, size_t width, bool padded) {
                // The shortest unpadded list sets the frame count: 3 times with 5 values at 2
                // channels leave 2 whole frames. A width of 0 is skipped to avoid dividing by
                // zero.
                if (!padded) frames = std::min(frames, width == 0 ? frames : list.size() / width);
            });
            // Cuts longer lists to that count and fills short padded ones with default entries.
            each_frame_list(t, [&](auto& list, size_t width, bool) { list.resize(frames * width); });

            const std::vector<float>& times = frame_times(timeline);
            if (std::is_sorted(times.begin(), times.end(), [](float a, float b) { return later(b, a); })) return;
            std::vector<size_t> order(frames);  // new position -> old index
            std::iota(order.begin(), order.end(), size_t{0});
            // The sort is stable, so frames of equal time keep their order. It has to finish
            // before the lists are rearranged, because times refers to one of them.
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return later(times[b], times[a]); });
            bool moved = false;
            for (size_t k = 0; k < frames; ++k) moved = moved || order[k] != k;
            if (!moved) return;
            each_frame_list(t, [&](auto& list, size_t width, bool) {
                std::remove_reference_t<decltype(list)> sorted;
                sorted.reserve(list.size());
                for (size_t k : order)
                    for (size_t c = 0; c < width; ++c) sorted.push_back(std::move(list[k * width + c]));
                list = std::move(sorted);
            });
            map.assign(frames, 0);
            // Inverts order into old index -> new position: times 2, 0, 1 give order 1, 2, 0 and
            // map 2, 0, 1. The map stays empty when no frame moved, even if lists were resized.
            for (size_t k = 0; k < frames; ++k) map[order[k]] = k;
        },
        timeline.value);
    return map;
}

void move_frame(Timeline& timeline, size_t from, size_t to, float time) {
    std::visit(
        [&](auto& t) {
            using Type = std::decay_t<decltype(t)>;
            // `to` is the frame's final position, and the frames between shift by one: moving 3 to
            // 1 turns a b c d into a d b c. Both indices must be existing frames with complete
            // lists, and the caller must choose a `to` that fits the time, as nothing is sorted
            // here.
            each_frame_list(t, [&](auto& list, size_t width, bool) {
                const auto at = [&](size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k * width); };
                if (to < from) std::rotate(at(to), at(from), at(from + 1));
                else if (to > from) std::rotate(at(from), at(from + 1), at(to + 1));
            });
            frame_times(timeline)[to] = time;
            // An event stores its time a second time, which must match the times list.
            if constexpr (std::is_same_v<Type, EventTimeline>) t.events[to].time = time;
        },
        timeline.value);
}

size_t insertion_index(const std::vector<float>& times, float time) {
    return static_cast<size_t>(std::find_if(times.begin(), times.end(), [&](float t) { return t > time; }) -
                               times.begin());
}

KeyPlace place_key(const std::vector<float>& times, float time) {
    // A near match is looked for before an insertion place, so a time within keyTimeEpsilon of a
    // key replaces it; the first such key wins. An empty list gives index 0 without replacement.
    for (size_t i = 0; i < times.size(); ++i)
        if (std::fabs(times[i] - time) < keyTimeEpsilon) return {i, true};
    return {insertion_index(times, time), false};
}

}  // namespace rw
