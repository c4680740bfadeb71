#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/animation/animation.h"

namespace rw {

struct Skeleton;

struct MixKey {
    std::string from, to;
    friend bool operator==(const MixKey&, const MixKey&) = default;
};

struct MixKeyView {
    std::string_view from, to;
};

// Transparent, so a lookup by two names allocates nothing.
struct MixKeyHash {
    using is_transparent = void;
    size_t operator()(const MixKeyView& k) const {
        return std::hash<std::string_view>()(k.from) * 31 ^ std::hash<std::string_view>()(k.to);
    }
    size_t operator()(const MixKey& k) const { return (*this)(MixKeyView{k.from, k.to}); }
};

struct MixKeyEqual {
    using is_transparent = void;
    static MixKeyView view(const MixKey& k) { return {k.from, k.to}; }
    static MixKeyView view(const MixKeyView& k) { return k; }
    template <class L, class R>
    bool operator()(const L& l, const R& r) const {
        const auto a = view(l), b = view(r);
        return a.from == b.from && a.to == b.to;
    }
};

// Mix durations in seconds, by the names of the animations mixed from and to.
struct AnimationStateData {
    float defaultMix = 0;
    std::unordered_map<MixKey, float, MixKeyHash, MixKeyEqual> mixes;

    float get_mix(std::string_view from, std::string_view to) const;
};

// How a timeline of an entry writes while the entry is mixed out.
enum class TimelineMode : uint8_t { Subsequent, First, HoldSubsequent, HoldFirst, HoldMix };

// One animation playing on a track. Entries refer to each other by their index in the state's arena.
struct TrackEntry {
    std::optional<size_t> next, mixingFrom, mixingTo;
    std::vector<TimelineMode> timelineModes;
    std::vector<std::optional<size_t>> holdMixEntries;
    std::vector<float> rotationMemory;  // per timeline: accumulated rotation, last difference
    std::shared_ptr<const Animation> animation;
    size_t trackIndex = 0;
    std::optional<Curve> mixCurve;
    float eventMixLimit = 0, attachmentMixLimit = 0, attachmentAlphaLimit = 0, drawOrderMixLimit = 0;
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    float delay = 0, trackTime = 0, trackLast = -1, nextTrackLast = -1, trackEnd = FLT_MAX;
    float timeScale = 1, alpha = 1, mixTime = 0, mixDuration = 0, interruptAlpha = 1, totalAlpha = 0;
    bool loop = false, holdPrevious = false, reverse = false, shortestRotation = false;
    PoseBlend mixBlend = PoseBlend::Replace;

    // The time within the played range of the animation that the track time maps to.
    float animation_time() const;
};

enum class StateEventKind : uint8_t { Start, Interrupt, End, Dispose, Complete, Event };

// A queued state event; event is used by kind Event only.
struct StateEvent {
    StateEventKind kind;
    size_t entry;
    rw::Event event;
};

// A drained state event as handed to the owner.
struct StateNotification {
    StateEventKind kind;
    size_t entry;
    size_t track;
    std::string animationName;
    std::optional<rw::Event> event;
};

// Membership set of property ids, open addressing, emptied without releasing its storage.
class PropertyIdSet {
public:
    void clear();
    // True when the id was not yet in the set.
    bool insert(PropertyId id);
    bool contains(PropertyId id) const;
    size_t size() const { return count_; }

private:
    void grow();
    std::vector<PropertyId> cells_;
    size_t count_ = 0;
};

struct EntryCell {
    bool live = false;
    TrackEntry entry;
};

// Plays animations on numbered tracks and crossfades from the entry a new one replaces.
struct AnimationState {
    std::vector<std::optional<size_t>> tracks;
    std::vector<EntryCell> entries;  // the entry arena; cells are reused, never removed
    std::vector<size_t> freeEntries;
    std::vector<StateEvent> queue;
    std::vector<StateNotification> notifications;
    std::vector<rw::Event> firedEvents;
    std::vector<int32_t> slotAttachmentMarks;
    AnimationStateData data;
    PropertyIdSet propertyIds;
    std::shared_ptr<const Animation> emptyAnimation;
    float timeScale = 1;
    uint32_t attachmentPass = 0;
    bool animationsChanged = false;

    explicit AnimationState(AnimationStateData data = {});

    // Replaces the track's current entry; the caller may set the new entry's trackTime before the next
    // update or apply.
    size_t set_animation(size_t track, std::shared_ptr<const Animation> animation, bool loop);
    void update(float delta);
    // Poses the skeleton from every track; true when at least one entry was applied.
    bool apply(Skeleton& skeleton);

    TrackEntry& entry(size_t index) { return entries[index].entry; }
    const TrackEntry& entry(size_t index) const { return entries[index].entry; }
    // The current entry of a track, none for an empty or unknown track.
    const TrackEntry* current(size_t track) const;
    // Moves the drained notifications out, leaving an empty list.
    std::vector<StateNotification> take_notifications();

    void set_current(size_t track, size_t entry, bool interrupt);
    void dispose_next(size_t entry);
    bool update_mixing_from(size_t to, float delta);
    void drain();

    float apply_mixing_from(size_t to, Skeleton& skeleton, PoseBlend blend);
    static void apply_rotate_timeline(const Timeline& timeline, Skeleton& skeleton, float time, float alpha,
                                      PoseBlend blend, std::vector<float>& memory, size_t i, bool firstFrame);
    void apply_attachment_timeline(Skeleton& skeleton, const Timeline& timeline, float time, PoseBlend blend,
                                   bool attachments);
    void set_attachment(Skeleton& skeleton, size_t slot, const std::optional<std::string>& name, bool attachments);
    void queue_events(size_t entry, float animationTime);

private:
    size_t new_entry();
    void free_entry(size_t index);
    void compute_modes();
    void compute_entry_modes(size_t entry);
    void push_event(StateEventKind kind, size_t entry) { queue.push_back(StateEvent{kind, entry, {}}); }
};

// The mix fraction eased by a mix curve and clamped to 0..1.
float ease_mix(const Curve& curve, float x);

}  // namespace rw
