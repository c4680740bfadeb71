#include "editor/app/keys/selected_keys.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace rw {

namespace {

// Repairs every timeline the selection names (see repair_frames) and lets the pairs follow their keys.
// Pairs that name no key afterwards are kept as they are; the callers skip them.
KeySelection repair_selected_timelines(Animation& animation, KeySelection pairs) {
    std::set<size_t> named;
    for (const auto& [timeline, key] : pairs)
        if (timeline < animation.timelines.size()) named.insert(timeline);
    for (size_t timeline : named) {
        const size_t before = key_count(animation.timelines[timeline]);
        const std::vector<size_t> map = repair_frames(animation.timelines[timeline]);
        const size_t after = key_count(animation.timelines[timeline]);
        for (auto& [t, key] : pairs) {
            if (t != timeline) continue;
            if (key < map.size()) key = map[key];
            else if (key < before && key >= after) key = SIZE_MAX;  // its frame lacked data and is gone
        }
    }
    return pairs;
}

bool names_key(const Animation& animation, const KeyRef& pair) {
    return pair.timeline < animation.timelines.size() && pair.key < key_count(animation.timelines[pair.timeline]);
}

}  // namespace

KeySelection move_keys(Animation& animation, const KeySelection& selection, float delta, bool snap, float fps) {
    struct Work {
        size_t timeline, key;
        bool valid;
        size_t same;  // index of the first pair naming the same key (itself when none came before)
    };
    const KeySelection repaired = repair_selected_timelines(animation, selection);
    std::vector<Work> work;
    work.reserve(repaired.size());
    for (size_t i = 0; i < repaired.size(); ++i) {
        Work w{repaired[i].timeline, repaired[i].key, names_key(animation, repaired[i]), i};
        for (size_t j = 0; j < i && w.valid; ++j)
            if (work[j].valid && work[j].same == j && work[j].timeline == w.timeline && work[j].key == w.key)
                w.same = j;
        work.push_back(w);
    }

    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i].valid || work[i].same != i) continue;
        Timeline& timeline = animation.timelines[work[i].timeline];
        const auto times = timeline.frames();
        const size_t from = work[i].key, count = times.size();
        float t = times[from] + delta;
        if (!(t >= 0)) t = 0;
        if (snap) t = snap_time(t, fps);
        if (!std::isfinite(t)) continue;
        bool taken = false;
        for (size_t j = 0; j < count && !taken; ++j) taken = j != from && std::fabs(times[j] - t) < keyTimeEpsilon;
        if (taken) continue;
        size_t to = 0;  // before the first other frame of a greater time
        for (size_t j = 0; j < count; ++j) {
            if (j == from) continue;
            if (times[j] > t) break;
            ++to;
        }
        move_frame(timeline, from, to, t);
        // The other selected keys of this timeline follow their frames.
        for (size_t j = 0; j < work.size(); ++j) {
            Work& w = work[j];
            if (!w.valid || w.same != j || w.timeline != work[i].timeline) continue;
            if (j == i) {
                w.key = to;
                continue;
            }
            if (w.key > from) --w.key;
            if (w.key >= to) ++w.key;
        }
    }

    KeySelection out;
    out.reserve(work.size());
    for (const Work& w : work)
        if (w.valid) out.push_back({w.timeline, work[w.same].key});
    return out;
}

void delete_keys(Animation& animation, const KeySelection& selection) {
    KeySelection pairs = repair_selected_timelines(animation, selection);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (names_key(animation, *it)) animation.timelines[it->timeline].remove_frame(it->key);
    std::erase_if(animation.timelines, [](const Timeline& t) { return t.frames().empty(); });
}

void set_keys_curve(Animation& animation, const KeySelection& selection, CurvePreset preset) {
    for (const auto& [index, key] : repair_selected_timelines(animation, selection)) {
        if (index >= animation.timelines.size()) continue;
        Timeline& timeline = animation.timelines[index];
        if (DeformTimeline* deform = timeline.get<DeformTimeline>()) {
            if (key + 1 >= deform->times.size()) continue;
            deform->curves[key] = preset_fraction_curve(preset, deform->times[key], deform->times[key + 1]);
            continue;
        }
        CurveTimeline* curves = timeline.curves();
        if (!curves || key + 1 >= curves->frame_count()) continue;
        const size_t ch = curves->channels;
        for (size_t c = 0; c < ch; ++c)
            curves->curves[key * ch + c] = preset_curve(preset, curves->times[key], curves->values[key * ch + c],
                                                        curves->times[key + 1], curves->values[(key + 1) * ch + c]);
    }
}

void move_selected_keys(EditorApp& app, float delta) {
    KeySelection& keys = app.selection.keys;
    if (keys.empty() || delta == 0) return;
    if (!app.selected_animation) {
        keys.clear();
        return;
    }
    KeySelection moved;
    const bool edited = edit_selected_animation(app, [&](Animation& animation) {
        moved = move_keys(animation, keys, delta, app.snap_to_frames, app.document.fps);
    });
    // A selected index that names no animation: nothing can be moved and no pair names a key.
    keys = edited ? std::move(moved) : KeySelection{};
}

void delete_selected_keys(EditorApp& app) {
    if (app.selection.keys.empty()) return;
    app.push_undo();
    edit_selected_animation(app, [&](Animation& animation) { delete_keys(animation, app.selection.keys); });
    app.selection.keys.clear();
}

void set_selected_curve(EditorApp& app, CurvePreset preset) {
    if (app.selection.keys.empty()) return;
    app.push_undo();
    edit_selected_animation(app, [&](Animation& animation) { set_keys_curve(animation, app.selection.keys, preset); });
}

}  // namespace rw
