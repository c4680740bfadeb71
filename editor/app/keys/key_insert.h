#pragma once
// What every key command shares: the key time, the curves of the presets, writing a key into a curve
// timeline, and the copy-on-write edit of one animation of the document.
#include <utility>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton_data.h"
#include "editor/app/keys/key_frames.h"
#include "editor/app/state.h"
#include "format/timeline_order.h"

namespace rw {

// The document's frame rate for snapping: 30 when it is not a positive finite number.
float snap_fps(float fps);
// time rounded to whole frames (halves away from zero); the time itself when the product with the
// frame rate leaves the float range.
float snap_time(float time, float fps);

// The preset's curve for one channel of the segment from (t0, y0) to (t1, y1).
Curve preset_curve(CurvePreset preset, float t0, float y0, float t1, float y1);
// The same on the 0-to-1 scale of deform curves.
Curve preset_fraction_curve(CurvePreset preset, float t0, float t1);

// Writes one key (one value per channel) and gives the segments on both sides of it the preset's curve;
// a Stepped segment into the key stays Stepped. Returns the key's frame index.
size_t insert_curve_key(CurvePreset preset, CurveTimeline& timeline, float time, std::span<const float> values);

// The frame times of every timeline, timelines in list order, duplicates kept.
std::vector<float> all_key_times(const Animation& animation);

// After the timelines of an animation changed: duration = the latest last key time (from 0, a time
// that is not a number passed over), property ids rebuilt.
void finish_animation_edit(Animation& animation, const Animation* before = nullptr);

// The copy-on-write edit of animation `index` of the document: a copy is edited, finished and put in the
// old one's place, so every other holder keeps the old animation. A timeline the edit added moves to
// where a reload would put it; `moved` then receives the new index per old one (left empty when
// nothing moved). False (nothing done) when the index names no animation.
template <class Edit>
bool edit_animation(SkeletonData& document, size_t index, Edit&& edit, std::vector<size_t>* moved = nullptr) {
    if (index >= document.animations.size() || !document.animations[index]) return false;
    const Animation& old = *document.animations[index];
    // Name, timelines with all frames, and duration; the property ids are rebuilt by finish_animation_edit.
    Animation copy;
    copy.name = old.name;
    copy.timelines = old.timelines;
    copy.duration = old.duration;
    edit(copy);
    if (copy.timelines.size() > old.timelines.size()) {
        std::vector<size_t> order = order_timelines_as_read(copy, document);
        if (moved) *moved = std::move(order);
    }
    finish_animation_edit(copy, &old);
    document.animations[index] = std::make_shared<const Animation>(std::move(copy));
    return true;
}

// Selected keys follow their timelines to the new indices (moved: new index per old one, empty: none moved).
void follow_moved_timelines(KeySelection& keys, const std::vector<size_t>& moved);

// The time a key command writes at: the current time, rounded to whole frames while snapping is on
// (0 for a current time that is not a finite number, which no frame list can hold).
float key_time(const EditorApp& app);

// The copy-on-write edit of the selected animation, then the document-edit rule. Does nothing without a
// selected animation; returns whether the edit ran.
template <class Edit>
bool edit_selected_animation(EditorApp& app, Edit&& edit) {
    std::vector<size_t> moved;
    if (!app.selected_animation || !edit_animation(app.document, *app.selected_animation, edit, &moved)) return false;
    follow_moved_timelines(app.selection.keys, moved);
    app.mark_document_edited();
    return true;
}

// The first timeline of type T that `matches`, else a new one from `make()` appended at the end; the
// found timeline's frames are repaired first.
template <class T, class Match, class Make>
T& find_or_append_timeline(Animation& animation, Match&& matches, Make&& make) {
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        const T* t = std::as_const(animation.timelines)[i].template get<T>();
        if (t && matches(*t)) {
            Timeline& timeline = animation.timelines.edit(i);  // only the timeline that is keyed is copied
            repair_frames(timeline);
            return *timeline.get<T>();
        }
    }
    animation.timelines.push_back(Timeline{make()});
    return *animation.timelines.back().get<T>();
}

// The discrete frame rule: the frame within keyTimeEpsilon of `time` takes `value`, else a new frame is
// inserted after the frames of equal or smaller time.
template <class V>
void set_discrete_key(std::vector<float>& times, std::vector<V>& values, float time, V value) {
    const KeyPlace place = place_key(times, time);
    const auto at = static_cast<std::ptrdiff_t>(place.index);
    if (place.replace) {
        values[place.index] = std::move(value);
        return;
    }
    times.insert(times.begin() + at, time);
    values.insert(values.begin() + at, std::move(value));
}

}  // namespace rw
