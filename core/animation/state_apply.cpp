/*
 * Poses the skeleton from the tracks in index order and collects the events passed on the way.
 * apply refreshes the timeline modes if entries started or ended, lets apply_mixing_from pose each
 * outgoing chain, oldest first, and puts the current entry on top, weighted by the fraction
 * returned. Timelines write events into the shared firedEvents, which queue_events moves to the
 * queue before the next entry uses the list. Slot marks gathered over all tracks decide at the end
 * which attachments return to setup, and drain then issues the notifications.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/animation/pose_rules.h"
#include "core/animation/state.h"

namespace rw {

float ease_mix(const Curve& curve, float x) {
    switch (curve.kind) {
    case CurveKind::Stepped: return 0;
    case CurveKind::Bezier: {
        if (x <= 0) return 0;
        if (x >= 1) return 1;
        // Searches for the curve parameter whose x equals the input, to read y there. The first
        // guess is x itself, which already fits control points at x = 1/3 and 2/3; the halving
        // after that needs x to rise with s.
        float s = x, low = 0, high = 1;
        for (int step = 0; step < 24; ++step) {
            const float u = 1 - s;
            const float xs = 3 * u * u * s * curve.cx1 + 3 * u * s * s * curve.cx2 + s * s * s;
            if (std::fabs(xs - x) < 0.00001f) break;
            if (xs < x)
                low = s;
            else
                high = s;
            s = (low + high) / 2;
        }
        const float u = 1 - s;
        return std::clamp(3 * u * u * s * curve.cy1 + 3 * u * s * s * curve.cy2 + s * s * s, 0.0f, 1.0f);
    }
    case CurveKind::Linear:
    default: return std::clamp(x, 0.0f, 1.0f);
    }
}

namespace {

bool is_attachment(const Timeline& t) { return t.get<AttachmentTimeline>() != nullptr; }

bool is_rotate(const Timeline& t) {
    const BoneTimeline* b = t.get<BoneTimeline>();
    return b && b->kind == TimelineKind::Rotate;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
int64_t saturate_to_int64(float v) {
    if (std::isnan(v)) return 0;
    // As a float this literal is exactly 2^63, the first value that int64_t cannot hold.
    if (v >= 9.223372e18f) return INT64_MAX;
    if (v <= -9.223372e18f) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// The shortest signed difference, in (-180, 180].
float wrap_degrees(float diff) {
    // The offset keeps the number positive for differences up to about 5.9 million degrees, so
    // truncation rounds down. For 270 it gives 16383.75, k = 16383 and 270 - 360 = -90; for -180,
    // k = 16385 and the result is 180.
    const int64_t k = saturate_to_int64(16384.5f - diff / 360);
    return diff - static_cast<float>(16384.0 - static_cast<double>(k)) * 360;
}

float sign_of(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

void AnimationState::compute_modes() {
    animationsChanged = false;
    // One set serves all tracks, so a property claimed on a lower track is no longer fresh on a
    // higher one.
    propertyIds.clear();
    for (const std::optional<size_t>& track : tracks) {
        if (!track) continue;
        size_t e = *track;
        // Oldest first, so that an older entry claims a property before the ones mixing from it.
        for (size_t steps = 0; entry(e).mixingFrom && steps < entries.size(); ++steps) e = *entry(e).mixingFrom;
        for (std::optional<size_t> at = e; at; at = entry(*at).mixingTo) {
            const TrackEntry& te = entry(*at);
            // An additive entry that is being mixed out claims no property and keeps the modes it
            // had.
            if (!(te.mixingTo && te.mixBlend == PoseBlend::Add)) compute_entry_modes(*at);
            if (*at == *track) break;
        }
    }
}

void AnimationState::compute_entry_modes(size_t index) {
    TrackEntry& e = entry(index);
    const auto& timelines = e.animation->timelines;
    const size_t n = timelines.size();
    e.timelineModes.assign(n, TimelineMode::Subsequent);
    e.holdMixEntries.assign(n, std::nullopt);
    const TrackEntry* to = e.mixingTo ? &entry(*e.mixingTo) : nullptr;

    for (size_t k = 0; k < n; ++k) {
        const PropertyIds ids = timelines[k].property_ids();
        bool fresh = false;
        // insert stands before the || so that every id of the timeline is claimed, even after one
        // was found to be new.
        for (PropertyId id : ids) fresh = propertyIds.insert(id) || fresh;

        if (to && to->holdPrevious) {
            e.timelineModes[k] = fresh ? TimelineMode::HoldFirst : TimelineMode::HoldSubsequent;
            continue;
        }
        if (!fresh) {
            e.timelineModes[k] = TimelineMode::Subsequent;
            continue;
        }
        const TimelineKind kind = timelines[k].kind();
        const auto keys = [&](const TrackEntry& other) {
            for (PropertyId id : ids)
                if (other.animation->has_property(id)) return true;
            return false;
        };
        if (!to || kind == TimelineKind::Attachment || kind == TimelineKind::Event || kind == TimelineKind::DrawOrder ||
            !keys(*to)) {
            e.timelineModes[k] = TimelineMode::First;
            continue;
        }
        // The successor overwrites this property, so hold it; when a newer entry that does not key it is
        // mixing the successor out, fade the hold with that mix so the property returns to its setup value.
        e.timelineModes[k] = TimelineMode::HoldFirst;
        // Passes newer entries that also key the property and stops at the first that does not. In
        // a chain A, B, C where only A and B key it, A gets HoldMix with C's index; if C keys it
        // too, HoldFirst stays.
        for (std::optional<size_t> next = to->mixingTo; next; next = entry(*next).mixingTo) {
            const TrackEntry& ne = entry(*next);
            if (keys(ne)) continue;
            // apply_mixing_from divides by this duration, so an entry without mix time is not
            // recorded.
            if (ne.mixDuration > 0) {
                e.timelineModes[k] = TimelineMode::HoldMix;
                e.holdMixEntries[k] = *next;
            }
            break;
        }
    }
}

bool AnimationState::apply(Skeleton& skeleton) {
    if (animationsChanged) compute_modes();
    if (slotAttachmentMarks.size() != skeleton.slots.size()) slotAttachmentMarks.assign(skeleton.slots.size(), 0);

    bool applied = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i]) continue;
        const size_t ci = *tracks[i];
        TrackEntry& c = entry(ci);
        if (c.delay > 0) continue;

        const PoseBlend blend = i == 0 ? PoseBlend::First : c.mixBlend;
        // At 0.25 s of a 0.5 s mix without a curve, an alpha of 0.8 becomes 0.4. An entry past its
        // trackEnd with no successor or mix is posed at 0, so it can fade out before update ends
        // it.
        float alpha = c.alpha;
        if (c.mixingFrom)
            alpha *= apply_mixing_from(ci, skeleton, blend);
        else if (!c.next && c.trackTime >= c.trackEnd)
            alpha = 0;
        const bool attachments = alpha >= c.attachmentAlphaLimit;

        const float last = c.animationLast, t = c.animation_time();
        float applyTime = t;
        std::vector<Event>* events = &firedEvents;
        // Time is mirrored within the duration: 0.5 of 2 s poses 1.5. Timelines then fire no
        // events, but queue_events still gets the unmirrored time and can report Complete.
        if (c.reverse) {
            applyTime = c.animation->duration - t;
            events = nullptr;
        }
        const auto& timelines = c.animation->timelines;
        if ((i == 0 && alpha == 1) || blend == PoseBlend::Add) {
            for (const Timeline& tl : timelines) {
                if (is_attachment(tl))
                    apply_attachment_timeline(skeleton, tl, applyTime, blend, attachments);
                else
                    tl.apply(skeleton, last, applyTime, events, alpha, blend, MixDirection::In);
            }
        } else {
            bool firstFrame = false;
            // Any size other than two floats per timeline means that the memory is new or was
            // cleared, which is how a first frame is recognised.
            if (!c.shortestRotation && c.rotationMemory.size() != timelines.size() * 2) {
                c.rotationMemory.assign(timelines.size() * 2, 0.0f);
                firstFrame = true;
            }
            for (size_t k = 0; k < timelines.size(); ++k) {
                const Timeline& tl = timelines[k];
                // The first entry to claim a property blends from setup, later ones from the pose
                // left by those before. A timeline without a mode counts as Subsequent.
                const PoseBlend timelineBlend =
                    k >= c.timelineModes.size() || c.timelineModes[k] == TimelineMode::Subsequent ? blend
                                                                                                 : PoseBlend::Setup;
                if (!c.shortestRotation && is_rotate(tl))
                    apply_rotate_timeline(tl, skeleton, applyTime, alpha, timelineBlend, c.rotationMemory, 2 * k,
                                          firstFrame);
                else if (is_attachment(tl))
                    apply_attachment_timeline(skeleton, tl, applyTime, timelineBlend, attachments);
                else
                    tl.apply(skeleton, last, applyTime, events, alpha, timelineBlend, MixDirection::In);
            }
        }
        queue_events(ci, t);
        firedEvents.clear();
        c.nextAnimationLast = t;
        // Also marks the entry as applied: set_animation compares this field with -1.
        c.nextTrackLast = c.trackTime;
        applied = true;
    }

    // In one pass a mark of attachmentPass + 1 means touched and + 2 means set to stay. For a pass
    // of 4 these are 5 and 6; the next pass starts at 6, so old marks no longer exceed it and need
    // no clearing. Slots still at + 1 return to their setup attachment.
    const int32_t touched = static_cast<int32_t>(attachmentPass + 1);
    for (size_t s = 0; s < slotAttachmentMarks.size(); ++s)
        if (slotAttachmentMarks[s] == touched) skeleton.set_slot_to_setup_attachment(s);
    attachmentPass += 2;
    // Marks compare as signed: start over before the counter would turn negative.
    if (attachmentPass > static_cast<uint32_t>(INT32_MAX) - 2) {
        attachmentPass = 0;
        std::fill(slotAttachmentMarks.begin(), slotAttachmentMarks.end(), 0);
    }
    drain();
    return applied;
}

float AnimationState::apply_mixing_from(size_t toIndex, Skeleton& skeleton, PoseBlend blend) {
    // mixingFrom must be set. Older mixes are applied first so that newer poses land on top; their
    // returned fraction is not needed, as interruptAlpha holds the share f had when it was
    // interrupted.
    const size_t fi = *entry(toIndex).mixingFrom;
    if (entry(fi).mixingFrom) apply_mixing_from(fi, skeleton, blend);
    TrackEntry& to = entry(toIndex);
    TrackEntry& f = entry(fi);

    float mix;
    // A mix without duration is over at once: alphaMix becomes 0, and on track 0 even Subsequent
    // timelines start from setup instead of the current pose.
    if (to.mixDuration == 0) {
        mix = 1;
        if (blend == PoseBlend::First) blend = PoseBlend::Setup;
    } else {
        const float q = to.mixTime / to.mixDuration;
        mix = std::isnan(q) ? 1.0f : std::min(q, 1.0f);
        if (to.mixCurve) mix = ease_mix(*to.mixCurve, mix);
        if (blend != PoseBlend::First) blend = f.mixBlend;
    }

    // With alpha 1, interruptAlpha 0.4 and mix 0.25, held timelines keep 0.4 while fading ones get
    // 0.4 * 0.75 = 0.3.
    const float alphaHold = f.alpha * to.interruptAlpha, alphaMix = alphaHold * (1 - mix);
    const float last = f.animationLast, t = f.animation_time();
    float applyTime = t;
    // With the default limit of 0, a fraction of 0 or more never passes, so an outgoing entry
    // fires no events unless its limit is raised.
    std::vector<Event>* events = mix < f.eventMixLimit ? &firedEvents : nullptr;
    if (f.reverse) {
        applyTime = f.animation->duration - t;
        events = nullptr;
    }
    const bool drawOrder = mix < f.drawOrderMixLimit, attachmentsMix = mix < f.attachmentMixLimit;
    const auto& timelines = f.animation->timelines;

    if (blend == PoseBlend::Add) {
        for (const Timeline& tl : timelines)
            tl.apply(skeleton, last, applyTime, events, alphaMix, PoseBlend::Add, MixDirection::Out);
    } else {
        bool firstFrame = false;
        if (!f.shortestRotation && f.rotationMemory.size() != timelines.size() * 2) {
            f.rotationMemory.assign(timelines.size() * 2, 0.0f);
            firstFrame = true;
        }
        // update_mixing_from unlinks an entry early only if this sum is 0. A held timeline keeps
        // its alpha even at mix 1, so its entry stays while newer mixes in the chain still run.
        f.totalAlpha = 0;
        for (size_t k = 0; k < timelines.size(); ++k) {
            const Timeline& tl = timelines[k];
            const TimelineKind kind = tl.kind();
            const TimelineMode mode = k < f.timelineModes.size() ? f.timelineModes[k] : TimelineMode::Subsequent;
            // Start values for the hold modes: blend from setup at constant strength. First fades
            // instead, HoldSubsequent starts from the current pose, and Subsequent does both.
            PoseBlend timelineBlend = PoseBlend::Setup;
            float alpha = alphaHold;
            switch (mode) {
            case TimelineMode::Subsequent:
                if (!drawOrder && kind == TimelineKind::DrawOrder) continue;
                timelineBlend = blend;
                alpha = alphaMix;
                break;
            case TimelineMode::First: alpha = alphaMix; break;
            case TimelineMode::HoldSubsequent: timelineBlend = blend; break;
            case TimelineMode::HoldFirst: break;
            case TimelineMode::HoldMix: {
                const std::optional<size_t> h = k < f.holdMixEntries.size() ? f.holdMixEntries[k] : std::nullopt;
                if (h && *h < entries.size() && entries[*h].live) {
                    const TrackEntry& he = entry(*h);
                    // The hold fades with the newer entry's mix: 0.1 s into 0.4 s leaves 0.75 of
                    // alphaHold. If that entry's cell is no longer live, the hold keeps its full
                    // strength.
                    alpha = alphaHold * std::max(0.0f, 1 - he.mixTime / he.mixDuration);
                }
                break;
            }
            }
            f.totalAlpha += alpha;

            if (!f.shortestRotation && kind == TimelineKind::Rotate) {
                apply_rotate_timeline(tl, skeleton, applyTime, alpha, timelineBlend, f.rotationMemory, 2 * k, firstFrame);
            } else if (kind == TimelineKind::Attachment) {
                apply_attachment_timeline(skeleton, tl, applyTime, timelineBlend,
                                          attachmentsMix && alpha >= f.attachmentAlphaLimit);
            } else {
                const MixDirection direction =
                    drawOrder && kind == TimelineKind::DrawOrder && timelineBlend == PoseBlend::Setup ? MixDirection::In
                                                                                                     : MixDirection::Out;
                tl.apply(skeleton, last, applyTime, events, alpha, timelineBlend, direction);
            }
        }
    }

    // An entry replaced without mix time reports neither events nor Complete.
    if (to.mixDuration > 0) queue_events(fi, t);
    firedEvents.clear();
    f.nextAnimationLast = t;
    f.nextTrackLast = f.trackTime;
    return mix;
}

// Mixes a rotation without flipping its direction when the target swings past 180 degrees.
// memory[i] holds the total turned and memory[i + 1] the last shortest difference, so both places
// must exist.
void AnimationState::apply_rotate_timeline(const Timeline& timeline, Skeleton& skeleton, float time, float alpha,
                                           PoseBlend blend, std::vector<float>& memory, size_t i, bool firstFrame) {
    if (firstFrame) memory[i] = 0;
    if (alpha == 1) {
        timeline.apply(skeleton, 0, time, nullptr, 1, blend, MixDirection::In);
        return;
    }
    const BoneTimeline* rotate = timeline.get<BoneTimeline>();
    Bone* bone = rotate ? pose::active_bone(skeleton, rotate->bone) : nullptr;
    if (!bone || rotate->curves.frame_count() == 0) return;
    const float setup = bone->data.rotation;

    float r1, r2;
    if (time < rotate->curves.times[0]) {
        // Before the first key, Setup restores the setup rotation, First eases the current one
        // toward it, and other blends leave the bone alone.
        switch (blend) {
        case PoseBlend::Setup: bone->rotation = setup; return;
        case PoseBlend::First:
            r1 = bone->rotation;
            r2 = setup;
            break;
        default: return;
        }
    } else {
        r1 = blend == PoseBlend::Setup ? setup : bone->rotation;
        r2 = setup + rotate->curves.value_at(time, 0);
    }

    const float diff = wrap_degrees(r2 - r1);
    float total;
    if (diff == 0) {
        total = memory[i];
    } else {
        float lastTotal = 0, lastDiff = diff;
        if (!firstFrame) {
            lastTotal = memory[i];
            lastDiff = memory[i + 1];
        }
        const bool current = diff > 0;
        bool dir = lastTotal >= 0;
        // The difference crossed zero: follow it instead of keeping the old direction.
        if (std::fabs(lastDiff) <= 90 && sign_of(lastDiff) != sign_of(diff)) {
            // Zero was crossed at a full circle, so a turn is added: a total of 350 whose
            // difference goes from -10 to 10 becomes 710, and 10 + 710 - 350 gives 370 rather than
            // 10.
            if (std::fabs(lastTotal) > 180) lastTotal += 360 * sign_of(lastTotal);
            dir = current;
        }
        // Adds the difference to the whole turns so far, plus one turn if the direction would
        // flip. If the target moves from 170 to 190, the difference becomes -170, and -170 + 360 =
        // 190 carries on the same way.
        total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
        if (dir != current) total += 360 * sign_of(lastTotal);
        memory[i] = total;
    }
    memory[i + 1] = diff;
    bone->rotation = r1 + total * alpha;
}

void AnimationState::apply_attachment_timeline(Skeleton& skeleton, const Timeline& timeline, float time,
                                               PoseBlend blend, bool attachments) {
    const AttachmentTimeline* at = timeline.get<AttachmentTimeline>();
    // apply sizes the marks to the skeleton's slots, so this test also keeps the slot index in
    // range there.
    if (!at || at->times.empty() || at->slot >= slotAttachmentMarks.size()) return;
    const size_t slot = at->slot;
    if (!pose::active_slot(skeleton, slot)) return;

    if (time < at->times[0]) {
        if (blend == PoseBlend::Setup || blend == PoseBlend::First)
            set_attachment(skeleton, slot, skeleton.slots[slot].data.attachment, attachments);
    } else {
        const size_t k = key_index(at->times, time);
        if (k < at->names.size()) set_attachment(skeleton, slot, at->names[k], attachments);
    }
    // Only a mark from an earlier pass is replaced, so the + 2 written by set_attachment is not
    // lowered.
    if (slotAttachmentMarks[slot] <= static_cast<int32_t>(attachmentPass))
        slotAttachmentMarks[slot] = static_cast<int32_t>(attachmentPass + 1);
}

void AnimationState::set_attachment(Skeleton& skeleton, size_t slot, const std::optional<std::string>& name,
                                    bool attachments) {
    Slot::set_attachment(skeleton.slots[slot], name ? skeleton.get_attachment(slot, *name) : nullptr);
    if (attachments) slotAttachmentMarks[slot] = static_cast<int32_t>(attachmentPass + 2);
}

void AnimationState::queue_events(size_t index, float t) {
    const TrackEntry& e = entry(index);
    const float d = e.animationEnd - e.animationStart;
    // For a range of 2 and a step from 1.9 to 2.1 this is 1.9. An event before 1.9 then comes from
    // after the wrap and waits for the second loop. This relies on firedEvents listing the events
    // before the wrap first.
    const float lastWrapped = d != 0 ? std::fmod(e.trackLast, d) : 0.0f;

    // Events before the wrap first, then Complete, then the events after it.
    size_t k = 0;
    const size_t n = firedEvents.size();
    for (; k < n; ++k) {
        const Event& ev = firedEvents[k];
        if (ev.time < lastWrapped) break;
        if (ev.time > e.animationEnd) continue;
        queue.push_back(StateEvent{StateEventKind::Event, index, ev});
    }
    bool complete;
    // A loop completes when the wrapped time falls, as from 1.9 to 0.1, and at least one full
    // range has passed; an empty range completes at each apply. Without looping it completes once,
    // since update then moves animationLast up to animationEnd.
    if (e.loop)
        complete = d == 0 || (lastWrapped > std::fmod(e.trackTime, d) && std::floor(e.trackTime / d) > 0);
    else
        complete = t >= e.animationEnd && e.animationLast < e.animationEnd;
    if (complete) push_event(StateEventKind::Complete, index);
    for (; k < n; ++k)
        if (firedEvents[k].time >= e.animationStart) queue.push_back(StateEvent{StateEventKind::Event, index, firedEvents[k]});
}

}  // namespace rw
