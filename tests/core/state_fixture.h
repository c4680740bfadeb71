/*
 * Builds the skeleton data, timelines and animations that the state tests feed to an
 * AnimationState, and turns the results into strings that are easy to compare. The timeline
 * builders produce the parts that animation() bundles with a length into a shared constant object.
 * drained() empties the notification list of the state as it formats it, so a second call returns
 * only what was queued in between.
 */
#pragma once
// Small rig and animation builders for the animation state tests.
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/animation/state.h"
#include "timeline_helpers.h"

namespace rw::test {

// Bones root, b1 (setup x 1, rotation 10), b2; slot 0 on b1 showing "a" (also "b", "c"), slot 1 on b2 empty.
inline SkeletonData state_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.bones.push_back(bone("b1", 0, 1, 0, 10));
    d.bones.push_back(bone("b2", 0));
    d.slots.push_back(slot("s0", 1, "a"));
    d.slots.push_back(slot("s1", 2));
    // The skin must exist before the loop below stores attachments in it.
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    for (const char* name : {"a", "b", "c"}) {
        RegionAttachment r;
        r.name = r.path = name;
        d.skins[0].set_attachment(0, name, Attachment{r});
    }
    // The name matches the one that event_timeline gives its events.
    d.events.push_back(EventData{});
    d.events[0].name = "hit";
    return d;
}

// Returns "-" for an empty slot. Otherwise the attachment must be a region, because the result of
// get is dereferenced without a test.
inline std::string attachment_name(const Skeleton& s, size_t slot) {
    const auto& a = s.slots[slot].attachment;
    if (!a) return "-";
    return a->get<RegionAttachment>()->name;
}

using Keys = std::initializer_list<std::pair<float, float>>;

// Each key carries a single value, which suits kinds with one channel such as TranslateX.
inline Timeline bone_timeline(TimelineKind kind, size_t bone, Keys keys) {
    BoneTimeline t(kind, bone);
    for (auto [time, value] : keys) key(t.curves, time, {value});
    return {std::move(t)};
}

inline Timeline attachment_timeline(size_t slot, std::initializer_list<std::pair<float, const char*>> keys) {
    AttachmentTimeline t;
    t.slot = slot;
    for (auto [time, name] : keys) {
        t.times.push_back(time);
        // A null name becomes an empty optional, a key that names no attachment. Building a string
        // from the null pointer would be undefined.
        t.names.push_back(name ? std::optional<std::string>(name) : std::nullopt);
    }
    return {std::move(t)};
}

inline Timeline event_timeline(std::initializer_list<float> times) {
    EventTimeline t;
    for (float time : times) {
        Event e;
        e.name = "hit";
        e.time = time;
        // The time is stored both in the event and in the list of key times, and the two must
        // agree.
        t.times.push_back(time);
        t.events.push_back(e);
    }
    return {std::move(t)};
}

inline std::shared_ptr<const Animation> animation(std::string name, std::vector<Timeline> timelines, float duration) {
    return std::make_shared<const Animation>(std::move(name), std::move(timelines), duration);
}

inline const char* kind_name(StateEventKind k) {
    // Indexed by the numeric value of the kind, so the names must stay in the order of the enum,
    // and a new kind needs a name here.
    constexpr const char* names[] = {"Start", "Interrupt", "End", "Dispose", "Complete", "Event"};
    return names[static_cast<int>(k)];
}

// "Start a" per notification, with the event time for kind Event: "Event a 0.05".
inline std::vector<std::string> drained(AnimationState& state) {
    std::vector<std::string> out;
    for (const StateNotification& n : state.take_notifications()) {
        std::string line = std::string(kind_name(n.kind)) + " " + n.animationName;
        // Decided by the presence of an event, not by the kind.
        if (n.event) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.2f", double(n.event->time));
            line += buf;
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace rw::test
