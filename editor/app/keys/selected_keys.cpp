#include "editor/app/keys/selected_keys.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace rw {

namespace {

// Repairs every timeline the selection names (see repair_frames) and lets the pairs follow their keys.
// Pairs that name no key afterwards are kept as they are; the callers skip them.
KeySelection repair_selected_timelines(Animation& animation, KeySelection pairs) {
    struct Repair {
        std::vector<size_t> map;  // old index -> new, empty when no frame moved
        size_t after;             // frames kept
    };
    std::map<size_t, Repair> repairs;
    for (const auto& [timeline, key] : pairs) {
        if (timeline >= animation.timelines.size() || repairs.contains(timeline)) continue;
        Timeline& t = animation.timelines[timeline];
        std::vector<size_t> map = repair_frames(t);
        repairs.emplace(timeline, Repair{std::move(map), key_count(t)});
    }
    for (auto& [timeline, key] : pairs) {
        const auto it = repairs.find(timeline);
        if (it == repairs.end()) continue;
        if (key < it->second.map.size()) key = it->second.map[key];
        else if (key >= it->second.after) key = SIZE_MAX;  // no key, or its frame lacked data and is gone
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
    // Per timeline, the pairs that move there (the first of each key only), so a move updates only them.
    std::map<size_t, std::vector<size_t>> movers;
    std::map<KeyRef, size_t> first;
    for (size_t i = 0; i < repaired.size(); ++i) {
        Work w{repaired[i].timeline, repaired[i].key, names_key(animation, repaired[i]), i};
        if (w.valid) {
            const auto [it, added] = first.try_emplace(repaired[i], i);
            w.same = it->second;
            if (added) movers[w.timeline].push_back(i);
        }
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
        for (size_t j : movers[work[i].timeline]) {
            size_t& key = work[j].key;
            if (j == i) key = to;
            else {
                if (key > from) --key;
                if (key >= to) ++key;
            }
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
    animation.timelines.erase_if([](const Timeline& t) { return t.frames().empty(); });
}

void set_keys_curve(Animation& animation, const KeySelection& selection, CurvePreset preset) {
    for (const auto& [index, key] : repair_selected_timelines(animation, selection)) {
        if (index >= animation.timelines.size()) continue;
        Timeline& timeline = animation.timelines[index];
        if (DeformTimeline* deform = timeline.get<DeformTimeline>()) {
            // A pair that names no key holds SIZE_MAX, which key + 1 would wrap to 0.
            if (key >= deform->times.size() || key + 1 >= deform->times.size()) continue;
            deform->curves[key] = preset_fraction_curve(preset, deform->times[key], deform->times[key + 1]);
            continue;
        }
        CurveTimeline* curves = timeline.curves();
        if (!curves || key >= curves->frame_count() || key + 1 >= curves->frame_count()) continue;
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
