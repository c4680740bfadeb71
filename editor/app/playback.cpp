/*
 * Moves the preview through time and leaves the skeleton posed for drawing. While an animation
 * plays, tick advances the track in anim_state and copies its position back into time; otherwise
 * it poses the skeleton at time through apply_pose_at. Both routes keep one order: setup pose,
 * animation, held overrides, world transforms. The view methods lower down frame the posed
 * skeleton and decide which slots show.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/app/checks.h"
#include "editor/app/state.h"

namespace rw {

namespace {

// Serves as the shortest duration used for looping, so an empty animation never makes fmod divide
// by zero, and as the smallest step that counts as a change of time.
constexpr float kTimeEpsilon = 0.000001f;

TrackEntry* track0(AnimationState& state) {
    if (!state.current(0)) return nullptr;
    return &state.entry(*state.tracks[0]);
}

// The new entry takes over the current time, so playback begins where the time stands and not at
// 0.
void start_track0(EditorApp& app, std::shared_ptr<const Animation> animation) {
    const size_t entry = app.anim_state.set_animation(0, std::move(animation), app.looping);
    app.anim_state.entry(entry).trackTime = app.time;
}

std::string event_log_line(const Event& event) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2fs", double(event.time));
    return std::string(seconds) + " " + event.name + " (" + event.string + ")";
}

}  // namespace

void EditorApp::tick(float dt) {
    if (needs_rebuild) rebuild_runtime();
    refresh_problems(*this);
    auto animation = current_animation();
    if (!(animate_mode && playing && animation)) {
        // With playback stopped, the physics clock still runs, at real time; during playback it is
        // scaled by speed instead.
        if (animate_mode && simulate_physics) skeleton.time += dt;
        apply_pose_at(time);
        return;
    }

    if (!anim_state.current(0)) start_track0(*this, animation);
    anim_state.update(dt * speed);
    skeleton.time += dt * speed;
    if (const TrackEntry* entry = track0(anim_state)) {
        // The selected animation's duration, even while the track still mixes from another one.
        const float d = std::max(animation->duration, kTimeEpsilon);
        const float trackTime = entry->trackTime;
        if (looping) {
            // A track time of 2.5 in an animation of 2 seconds shows as 0.5. The track itself is
            // not wrapped.
            time = std::fmod(trackTime, d);
        } else {
            time = d < trackTime ? d : trackTime;
            // Only the flag changes here: this tick still applies the track, and the next one
            // poses at time, which now equals the duration.
            if (trackTime >= d) playing = false;
        }
    }
    skeleton.set_bones_to_setup_pose();
    skeleton.set_slots_to_setup_pose();
    anim_state.apply(skeleton);
    apply_pose_overrides();
    skeleton.update_world_transform(PhysicsMode::Update);

    for (StateNotification& n : anim_state.take_notifications()) {
        if (n.kind != StateEventKind::Event || !n.event) continue;
        const Event& event = *n.event;
        // Makes room before adding: with 8 lines held, 8 - 8 + 1 = 1 old line goes, and the log is
        // back at 8.
        if (event_log.size() >= kEventLogLines)
            event_log.erase(event_log.begin(), event_log.begin() + long(event_log.size() - kEventLogLines + 1));
        event_log.push_back(event_log_line(event));
        play_event_sound(event.data, event.volume, event.balance);
    }
}

void EditorApp::play_event_sound(size_t event, float volume, float balance) {
    if (event >= document.events.size() || !document.events[event].audio) return;
    audio.play(project_dir, document.audio, *document.events[event].audio, volume, balance);
    if (audio.last_error) status = *audio.last_error;
}

void EditorApp::apply_pose_at(float t) {
    skeleton.set_bones_to_setup_pose();
    skeleton.set_slots_to_setup_pose();
    if (animate_mode) {
        if (auto animation = current_animation()) {
            // Posing never logs or sounds events: they are collected and dropped.
            std::vector<Event> fired;
            for (const Timeline& timeline : animation->timelines)
                timeline.apply(skeleton, t, t, &fired, 1, PoseBlend::Setup, MixDirection::In);
        }
        apply_pose_overrides();
    }
    skeleton.update_world_transform(animate_mode && simulate_physics ? PhysicsMode::Update : PhysicsMode::Pose);
}

// Physics restarts from the skeleton's present clock. The playing flag must be set before
// restart_preview, which starts a track only while it is true.
void EditorApp::toggle_play() {
    playing = !playing;
    if (!playing) return;
    animate_mode = true;
    for (PhysicsConstraint& pc : skeleton.physics) pc.reset_simulation(skeleton.time);
    restart_preview();
}

// Replacing the whole state also discards running mixes and notifications not yet taken.
void EditorApp::restart_preview() {
    AnimationStateData data;
    data.defaultMix = preview_mix;
    anim_state = AnimationState(std::move(data));
    if (playing)
        if (auto animation = current_animation()) start_track0(*this, std::move(animation));
}

void EditorApp::set_time(float t) {
    float next = t > 0 ? t : 0;  // a NaN time becomes 0 as well
    const auto animation = current_animation();
    if (animation && animation->duration > 0 && !(next <= animation->duration)) next = animation->duration;
    // Must compare before time is overwritten. With auto_key off, held edits belong to the moment
    // they were made at and are dropped once the time really moves.
    if (std::fabs(next - time) > kTimeEpsilon && !auto_key) clear_pose_overrides();
    time = next;
    // Without this the next tick would copy the old track position back over time.
    if (playing)
        if (TrackEntry* entry = track0(anim_state)) entry->trackTime = next;
}

float EditorApp::current_duration() const {
    const auto animation = current_animation();
    return animation ? animation->duration : 0;
}

void EditorApp::fit_view(float canvas_height) {
    apply_pose_at(time);
    fit_view_to_pose(canvas_height);
}

bool EditorApp::fit_view_to_pose(float canvas_height) {
    refit_on_canvas = !(canvas_height > 0);
    const Bounds b = skeleton.bounds();
    if (!(b.minX <= b.maxX) || !(b.minY <= b.maxY)) return false;
    view_pan = {(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f};
    // 600 points of height, or less on a lower canvas: a fit that cuts the skeleton off fits nothing.
    const float shown = canvas_height > 0 ? std::min(600.0f, canvas_height * 0.9f) : 600.0f;
    // A skeleton 900 units high on a canvas of 500 points gets 450 / 900 = 0.5. The height counts
    // as at least 1, so a flat skeleton causes no division by zero, and zoom stops at 2.
    zoom = std::min(shown / std::max(b.maxY - b.minY, 1.0f), 2.0f);
    return true;
}

// The first rule that applies wins: a hidden slot stays hidden even when isolated, a selected slot
// outranks selected bones, and isolating with neither selected shows everything. With bones
// selected, a slot shows when its bone or an ancestor of it is among them.
bool EditorApp::is_slot_shown(size_t slot) const {
    if (hidden_slots.contains(slot)) return false;
    if (!isolate) return true;
    if (selection.slot) return slot == *selection.slot;
    if (selection.bones.empty()) return true;
    if (slot >= document.slots.size()) return false;
    std::optional<size_t> bone = document.slots[slot].bone;
    // The walk is bounded by the bone count, so a parent cycle in a broken document cannot hang it.
    for (size_t steps = 0; bone && *bone < document.bones.size() && steps <= document.bones.size(); ++steps) {
        if (std::find(selection.bones.begin(), selection.bones.end(), *bone) != selection.bones.end()) return true;
        bone = document.bones[*bone].parent;
    }
    return false;
}

// Works as a toggle: among slots 0 to 2, soloing 1 hides 0 and 2, and doing it again finds exactly
// that set and shows all.
void EditorApp::solo_slot(size_t slot) {
    std::set<size_t> others;
    for (size_t i = 0; i < document.slots.size(); ++i)
        if (i != slot) others.insert(i);
    if (hidden_slots == others) hidden_slots.clear();
    else hidden_slots = std::move(others);
}

}  // namespace rw
