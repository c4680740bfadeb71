/*
 * Keeps the playback state of the tracks: it starts entries, advances their times, chains a
 * replaced entry behind its successor and ends it once it is mixed out. set_animation and update
 * change the links at once but only queue what happened; drain, run last by both, turns the queue
 * into notifications and frees the cells. Entries refer to each other by index because the arena
 * can move when it grows. The times and totalAlpha that apply records decide in update when a
 * successor starts and when a mix is released.
 */
#include "core/animation/state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rw {

float AnimationStateData::get_mix(std::string_view from, std::string_view to) const {
    if (mixes.empty()) return defaultMix;
    const auto it = mixes.find(MixKeyView{from, to});
    return it == mixes.end() ? defaultMix : it->second;
}

// A range of 0.5 to 2.5 at track time 5 gives 0.5 + fmod(5, 2) = 1.5 when looping and min(5.5,
// 2.5) = 2.5 otherwise. An empty loop returns its start, because fmod by 0 would give NaN.
float TrackEntry::animation_time() const {
    if (loop) {
        const float d = animationEnd - animationStart;
        return d != 0 ? animationStart + std::fmod(trackTime, d) : animationStart;
    }
    return std::min(animationStart + trackTime, animationEnd);
}

namespace {

// No id has all high bits set: property numbers are small.
constexpr PropertyId kNoId = ~PropertyId{0};

// The table size must be a power of two for the mask to work. Only low bits survive the mask, so
// the shift first folds high bits of the product into them.
size_t slot_of(PropertyId id, size_t mask) {
    uint64_t h = id * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & mask;
}

}  // namespace

void PropertyIdSet::clear() {
    std::fill(cells_.begin(), cells_.end(), kNoId);
    count_ = 0;
}

void PropertyIdSet::grow() {
    std::vector<PropertyId> old = std::move(cells_);
    // Doubling from 64 keeps the size a power of two. The ids must be inserted anew because their
    // place depends on the mask.
    cells_.assign(old.empty() ? 64 : old.size() * 2, kNoId);
    count_ = 0;
    for (PropertyId id : old)
        if (id != kNoId) insert(id);
}

bool PropertyIdSet::insert(PropertyId id) {
    if (id == kNoId) return false;
    // Keeps at least half of the cells free, which is what ends the probe loops here and in
    // contains. With 64 cells the 33rd id gives 33 * 2 = 66 > 64 and grows the table, so the mask
    // is taken afterwards.
    if ((count_ + 1) * 2 > cells_.size()) grow();
    const size_t mask = cells_.size() - 1;
    for (size_t i = slot_of(id, mask);; i = (i + 1) & mask) {
        if (cells_[i] == id) return false;
        if (cells_[i] == kNoId) {
            cells_[i] = id;
            ++count_;
            return true;
        }
    }
}

bool PropertyIdSet::contains(PropertyId id) const {
    if (cells_.empty() || id == kNoId) return false;
    const size_t mask = cells_.size() - 1;
    for (size_t i = slot_of(id, mask);; i = (i + 1) & mask) {
        if (cells_[i] == id) return true;
        if (cells_[i] == kNoId) return false;
    }
}

AnimationState::AnimationState(AnimationStateData d)
    : data(std::move(d)), emptyAnimation(std::make_shared<const Animation>("<empty>", std::vector<Timeline>{}, 0.0f)) {}

const TrackEntry* AnimationState::current(size_t track) const {
    if (track >= tracks.size() || !tracks[track]) return nullptr;
    return &entry(*tracks[track]);
}

std::vector<StateNotification> AnimationState::take_notifications() {
    std::vector<StateNotification> out;
    out.swap(notifications);
    return out;
}

// Appending a cell can move the whole arena, so a TrackEntry reference taken before this call must
// not be used after it; indices stay valid.
size_t AnimationState::new_entry() {
    size_t index;
    if (!freeEntries.empty()) {
        index = freeEntries.back();
        freeEntries.pop_back();
    } else {
        index = entries.size();
        entries.emplace_back();
    }
    EntryCell& cell = entries[index];
    // The lists keep their storage so that a reused cell allocates nothing in steady playback.
    auto modes = std::move(cell.entry.timelineModes);
    auto holds = std::move(cell.entry.holdMixEntries);
    auto memory = std::move(cell.entry.rotationMemory);
    cell.entry = TrackEntry{};
    modes.clear();
    holds.clear();
    memory.clear();
    cell.entry.timelineModes = std::move(modes);
    cell.entry.holdMixEntries = std::move(holds);
    cell.entry.rotationMemory = std::move(memory);
    cell.live = true;
    return index;
}

void AnimationState::free_entry(size_t index) {
    // Freeing an index twice must do nothing, or freeEntries would hand the same cell to two
    // entries.
    if (index >= entries.size() || !entries[index].live) return;
    EntryCell& cell = entries[index];
    cell.live = false;
    cell.entry.animation.reset();
    cell.entry.timelineModes.clear();
    cell.entry.holdMixEntries.clear();
    cell.entry.rotationMemory.clear();
    freeEntries.push_back(index);
}

size_t AnimationState::set_animation(size_t track, std::shared_ptr<const Animation> animation, bool loop) {
    if (tracks.size() <= track) tracks.resize(track + 1);
    std::optional<size_t> c = tracks[track];
    bool interrupt = true;
    if (c) {
        TrackEntry& old = entry(*c);
        if (old.nextTrackLast == -1) {
            // Never applied: it ends at once and the new entry mixes from what it was mixing from.
            const std::optional<size_t> from = old.mixingFrom;
            tracks[track] = from;
            push_event(StateEventKind::Interrupt, *c);
            push_event(StateEventKind::End, *c);
            dispose_next(*c);
            c = from;
            // The older entry was already reported as interrupted when the dropped one replaced
            // it.
            interrupt = false;
        } else {
            dispose_next(*c);
        }
    }
    const float mix = c ? data.get_mix(entry(*c).animation->name, animation->name) : 0.0f;

    const size_t index = new_entry();
    TrackEntry& e = entry(index);
    e.trackIndex = track;
    e.loop = loop;
    e.animationEnd = animation->duration;
    e.mixDuration = mix;
    // Moved last, because the duration and name above are read through the parameter, which is
    // null afterwards.
    e.animation = std::move(animation);

    set_current(track, index, interrupt);
    drain();
    return index;
}

void AnimationState::set_current(size_t track, size_t index, bool interrupt) {
    if (tracks.size() <= track) tracks.resize(track + 1);
    const std::optional<size_t> o = tracks[track];
    tracks[track] = index;
    if (o) {
        if (interrupt) push_event(StateEventKind::Interrupt, *o);
        TrackEntry& e = entry(index);
        TrackEntry& from = entry(*o);
        e.mixingFrom = *o;
        from.mixingTo = index;
        e.mixTime = 0;
        if (from.mixingFrom && from.mixDuration > 0) {
            // An entry interrupted while still mixing in was not at full strength. At 0.2 s of a
            // 0.5 s mix the factor is 0.4, and apply_mixing_from fades the entry out from there
            // instead of letting it jump to 1.
            const float q = from.mixTime / from.mixDuration;
            e.interruptAlpha *= std::isnan(q) ? 1.0f : std::min(1.0f, q);
        }
        // With the memory empty, the next apply_mixing_from treats its rotations as a first frame.
        from.rotationMemory.clear();
    }
    push_event(StateEventKind::Start, index);
}

// Only queues the disposals: the cells stay live until drain, so their next links can still be
// followed here.
void AnimationState::dispose_next(size_t index) {
    std::optional<size_t> n = entry(index).next;
    // Bounded by the arena so that a looped link cannot hang.
    for (size_t steps = 0; n && steps < entries.size(); ++steps) {
        push_event(StateEventKind::Dispose, *n);
        n = entry(*n).next;
    }
    entry(index).next.reset();
}

void AnimationState::update(float delta) {
    const float d = delta * timeScale;
    const size_t trackCount = tracks.size();
    for (size_t i = 0; i < trackCount; ++i) {
        if (!tracks[i]) continue;
        const size_t ci = *tracks[i];
        TrackEntry& c = entry(ci);
        // apply leaves the times it posed in the next fields. Moving them here makes the following
        // apply look for events from where the last one stopped.
        c.animationLast = c.nextAnimationLast;
        c.trackLast = c.nextTrackLast;
        float cd = d * c.timeScale;

        if (c.delay > 0) {
            c.delay -= cd;
            if (c.delay > 0) continue;
            // Time beyond the delay counts as playing time: a delay of 0.1 and a step of 0.25
            // leave 0.15 to play.
            cd = -c.delay;
            c.delay = 0;
        }

        if (c.next) {
            const size_t ni = *c.next;
            TrackEntry& n = entry(ni);
            // The successor's delay is compared with the time last applied, so the handover waits
            // until this entry has been posed at or past that point.
            const float t = c.trackLast - n.delay;
            if (t >= 0) {
                n.delay = 0;
                // The overshoot is turned back into unscaled time before the successor's own scale
                // applies. An overshoot of 0.2 at scale 2 with a step of 0.1 gives 0.2 / 2 + 0.1 =
                // 0.2.
                n.trackTime += c.timeScale == 0 ? 0 : (t / c.timeScale + d) * n.timeScale;
                c.trackTime += cd;
                // The successor is current now; a link left here would name it once it is freed.
                c.next.reset();
                set_current(i, ni, true);
                // The continue below skips update_mixing_from, so the step is added here to each
                // mix in the chain, including the one set_current just reset to 0.
                for (std::optional<size_t> m = ni; m && entry(*m).mixingFrom; m = entry(*m).mixingFrom)
                    entry(*m).mixTime += d;
                continue;
            }
        } else if (c.trackTime >= c.trackEnd && !c.mixingFrom) {
            tracks[i].reset();
            push_event(StateEventKind::End, ci);
            dispose_next(ci);
            continue;
        }

        if (c.mixingFrom && update_mixing_from(ci, d)) {
            // Every mix in the chain has now run its time. Entries that update_mixing_from left
            // linked, such as those still holding a property, are ended here together.
            std::optional<size_t> f = c.mixingFrom;
            c.mixingFrom.reset();
            if (f) entry(*f).mixingTo.reset();
            for (; f; f = entry(*f).mixingFrom) push_event(StateEventKind::End, *f);
        }
        c.trackTime += cd;
    }
    drain();
}

bool AnimationState::update_mixing_from(size_t toIndex, float d) {
    TrackEntry& to = entry(toIndex);
    if (!to.mixingFrom) return true;
    const size_t fi = *to.mixingFrom;
    // Runs first because it can change what f mixes from, and f.mixingFrom is read below.
    const bool finished = update_mixing_from(fi, d);
    TrackEntry& f = entry(fi);
    f.animationLast = f.nextAnimationLast;
    f.trackLast = f.nextTrackLast;

    // mixTime is still 0 in the first update after set_animation, so even a mix of zero duration
    // keeps the old entry for one more apply.
    if (to.mixTime > 0 && to.mixTime >= to.mixDuration) {
        // Mixed out only once its last apply wrote nothing, unless the mix takes no time at all.
        if (to.mixDuration == 0 || f.totalAlpha == 0) {
            to.mixingFrom = f.mixingFrom;
            if (f.mixingFrom) entry(*f.mixingFrom).mixingTo = toIndex;
            // The factor scales the entry being mixed from, so it is taken over from f together
            // with that entry.
            to.interruptAlpha = f.interruptAlpha;
            push_event(StateEventKind::End, fi);
        }
        return finished;
    }
    f.trackTime += d * f.timeScale;
    to.mixTime += d;
    return false;
}

void AnimationState::drain() {
    for (size_t q = 0; q < queue.size(); ++q) {
        const StateEvent& ev = queue[q];
        // A freed cell has nothing left to report.
        if (ev.entry >= entries.size() || !entries[ev.entry].live) continue;
        const TrackEntry& e = entry(ev.entry);
        // The name is copied because free_entry releases the animation and the index may later
        // belong to another entry.
        StateNotification n{ev.kind, ev.entry, e.trackIndex, e.animation ? e.animation->name : std::string(), {}};
        switch (ev.kind) {
        case StateEventKind::Start:
            notifications.push_back(std::move(n));
            animationsChanged = true;
            break;
        case StateEventKind::Interrupt:
        case StateEventKind::Complete:
            notifications.push_back(std::move(n));
            break;
        case StateEventKind::Event:
            n.event = ev.event;
            notifications.push_back(std::move(n));
            break;
        case StateEventKind::End: {
            StateNotification dispose = n;
            dispose.kind = StateEventKind::Dispose;
            notifications.push_back(std::move(n));
            animationsChanged = true;
            notifications.push_back(std::move(dispose));
            free_entry(ev.entry);
            break;
        }
        case StateEventKind::Dispose:
            notifications.push_back(std::move(n));
            free_entry(ev.entry);
            break;
        }
    }
    queue.clear();
}

}  // namespace rw
