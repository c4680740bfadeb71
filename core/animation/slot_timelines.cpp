/*
 * Drives what a slot shows: its light and dark colors, its attachment and the frame of an
 * attachment's sequence. Each apply first resolves the slot through active_slot, so slots on
 * inactive bones stay as they are. Colors mix by alpha, while attachments and sequence frames
 * switch whole. SequenceTimeline checks the attachment the slot holds at that moment, so its
 * effect depends on attachment changes applied before it.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/animation/pose_rules.h"

namespace rw {

void Skeleton::set_slot_to_setup_attachment(size_t slot) {
    if (slot >= slots.size()) return;
    Slot& s = slots[slot];
    Slot::set_attachment(s, s.data.attachment ? get_attachment(slot, *s.data.attachment) : nullptr);
}

namespace {

struct ColorChannels {
    bool rgb, alpha, dark;
};

// The flags also fix how a frame's channels are laid out, as apply reads them in this order. Other
// kinds drive nothing, which makes apply return early.
ColorChannels driven(TimelineKind kind) {
    switch (kind) {
    case TimelineKind::Rgba: return {true, true, false};
    case TimelineKind::Rgb: return {true, false, false};
    case TimelineKind::Alpha: return {false, true, false};
    case TimelineKind::Rgba2: return {true, true, true};
    case TimelineKind::Rgb2: return {true, false, true};
    default: return {false, false, false};
    }
}

}  // namespace

void ColorTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    Slot* slot = pose::active_slot(skeleton, this->slot);
    const ColorChannels on = driven(kind);
    if (!slot || curves.frame_count() == 0 || !(on.rgb || on.alpha)) return;
    const Color& setup = slot->data.color;
    // A slot without a setup dark color mixes from opaque black.
    const Color setupDark = slot->data.dark.value_or(Color{0, 0, 0, 1});
    Color& color = slot->color;
    const float a = args.alpha;
    const PoseBlend blend = args.blend;

    if (args.time < curves.times[0]) {
        if (blend == PoseBlend::Setup) {
            if (on.rgb) color.r = setup.r, color.g = setup.g, color.b = setup.b;
            if (on.alpha) color.a = setup.a;
            if (on.dark) slot->dark = setupDark;
        } else if (blend == PoseBlend::First) {
            if (on.rgb) {
                color.r += (setup.r - color.r) * a;
                color.g += (setup.g - color.g) * a;
                color.b += (setup.b - color.b) * a;
            }
            if (on.alpha) color.a += (setup.a - color.a) * a;
            if (on.dark) {
                Color dark = slot->dark.value_or(Color{0, 0, 0, 1});
                dark.r += (setupDark.r - dark.r) * a;
                dark.g += (setupDark.g - dark.g) * a;
                dark.b += (setupDark.b - dark.b) * a;
                slot->dark = dark;
            }
        }
        return;
    }

    // Channels in key order: light r, g, b (when driven), light a (when driven), dark r, g, b (when driven).
    float v[7] = {};
    // Channels the timeline lacks stay 0.
    curves.values_at(args.time, v);
    size_t k = 0;
    float r = 0, g = 0, b = 0, al = 0, dr = 0, dg = 0, db = 0;
    // The offset moves with the kind: dark starts at v[4] for Rgba2 but at v[3] for Rgb2, which
    // has no alpha channel. The comma operator fixes the order of the increments.
    if (on.rgb) r = v[k++], g = v[k++], b = v[k++];
    if (on.alpha) al = v[k++];
    if (on.dark) dr = v[k++], dg = v[k++], db = v[k++];

    // At full alpha the starting value cancels out of the mix, so the blend mode makes no
    // difference to the driven channels.
    if (a == 1) {
        if (on.rgb) color.r = r, color.g = g, color.b = b;
        if (on.alpha) color.a = al;
        if (on.dark) slot->dark = Color{dr, dg, db, 1};
        return;
    }
    if (!on.dark) {
        if (blend == PoseBlend::Setup) color = setup;
        if (on.rgb) {
            color.r += (r - color.r) * a;
            color.g += (g - color.g) * a;
            color.b += (b - color.b) * a;
        }
        if (on.alpha) color.a += (al - color.a) * a;
        return;
    }
    // The dark color may be absent, so the mix works on a copy that is stored at the end.
    Color dark = slot->dark.value_or(Color{0, 0, 0, 1});
    // Setup mixes from the setup color, the other blends from the current one. With setup 1,
    // current 0.2, key 0.5 and alpha 0.5 the results are 0.75 and 0.35. Add has no additive form
    // here.
    if (blend == PoseBlend::Setup) {
        color.r = setup.r, color.g = setup.g, color.b = setup.b, color.a = setup.a;
        dark = setupDark;
    }
    color.r += (r - color.r) * a;
    color.g += (g - color.g) * a;
    color.b += (b - color.b) * a;
    if (on.alpha) color.a += (al - color.a) * a;
    dark.r += (dr - dark.r) * a;
    dark.g += (dg - dark.g) * a;
    dark.b += (db - dark.b) * a;
    slot->dark = dark;
}

void AttachmentTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    Slot* s = pose::active_slot(skeleton, slot);
    if (!s || times.empty()) return;
    // Mixing out shows no keyed attachment; it either returns to setup or leaves the slot alone.
    if (args.direction == MixDirection::Out) {
        if (args.blend == PoseBlend::Setup) skeleton.set_slot_to_setup_attachment(slot);
        return;
    }
    if (args.time < times[0]) {
        if (args.blend == PoseBlend::Setup || args.blend == PoseBlend::First) skeleton.set_slot_to_setup_attachment(slot);
        return;
    }
    const size_t key = key_index(times, args.time);
    if (key >= names.size()) return;
    const auto& name = names[key];
    // A key without a name passes null, which empties the slot.
    Slot::set_attachment(*s, name ? skeleton.get_attachment(slot, *name) : nullptr);
}

namespace {

// The result points into the attachment, so it must not outlive it.
const Sequence* sequence_of(const Attachment& attachment) {
    if (const auto* region = attachment.get<RegionAttachment>()) return region->sequence ? &*region->sequence : nullptr;
    if (const auto* mesh = attachment.get<MeshAttachment>()) return mesh->sequence ? &*mesh->sequence : nullptr;
    return nullptr;
}

// Truncates toward zero, saturating at the 32-bit range; NaN gives 0.
int32_t saturate_to_int(float f) {
    if (std::isnan(f)) return 0;
    // Casting a float outside the integer range is undefined, so the limits are tested first.
    // 2147483648 is exactly representable as a float and INT32_MAX is not, hence the comparison
    // with >=.
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// The remainder that keeps the sign of the dividend.
int64_t mod(int64_t a, int64_t b) { return a % b; }

}  // namespace

void SequenceTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    Slot* s = pose::active_slot(skeleton, slot);
    if (!s || !s->attachment || times.empty() || !attachment) return;
    const Attachment& shown = *s->attachment;
    // Either a shared deform key or an equal name is enough. The sequence is then taken from the
    // shown attachment, not from the timeline's.
    const bool same = Attachment::deform_key(shown) == Attachment::deform_key(*attachment) ||
                      shown.name() == attachment->name();
    const Sequence* sequence = sequence_of(shown);
    if (!same || !sequence) return;

    if (args.direction == MixDirection::Out) {
        // Frames chosen below are clamped to 0 or more, so -1 cannot be mistaken for one of them.
        if (args.blend == PoseBlend::Setup) s->sequenceIndex = -1;
        return;
    }
    if (args.time < times[0]) {
        if (args.blend == PoseBlend::Setup || args.blend == PoseBlend::First) s->sequenceIndex = -1;
        return;
    }
    const size_t key = key_index(times, args.time);
    if (key >= frames.size()) return;
    const SequenceFrame& frame = frames[key];
    const int64_t count = static_cast<int64_t>(std::min<size_t>(sequence->regions.size(), INT32_MAX));
    // Without regions the remainders below would divide by zero and the clamp would have its
    // bounds reversed.
    if (count == 0) return;

    int64_t index = frame.index;
    if (frame.mode != SequenceMode::Hold && frame.delay > 0) {
        // The small bias keeps rounding from losing a step: a quotient of 2.99999 counts as 3
        // steps instead of 2.
        const int32_t steps = saturate_to_int((args.time - times[key]) / frame.delay + 0.0001f);
        // Wraps like 32-bit integer addition.
        index = static_cast<int32_t>(static_cast<uint32_t>(frame.index) + static_cast<uint32_t>(steps));
    }
    // Length of one pingpong cycle, with the end frames shown once: 4 regions give 6 steps, 0 1 2
    // 3 2 1. Index 4 leaves r = 4, which folds back to 6 - 4 = 2. A single region makes n zero, so
    // both pingpong modes test for that before dividing.
    const int64_t n = 2 * count - 2;
    switch (frame.mode) {
    case SequenceMode::Hold: break;
    case SequenceMode::Once: index = std::min(index, count - 1); break;
    case SequenceMode::Loop: index = mod(index, count); break;
    case SequenceMode::Pingpong:
        if (n == 0) {
            index = 0;
        } else {
            const int64_t r = mod(index, n);
            index = r < count ? r : n - r;
        }
        break;
    case SequenceMode::OnceReverse: index = std::max<int64_t>(count - 1 - index, 0); break;
    // With 4 regions index 5 gives 3 - 1 = 2.
    case SequenceMode::LoopReverse: index = count - 1 - mod(index, count); break;
    case SequenceMode::PingpongReverse:
        if (n == 0) {
            index = 0;
        } else {
            // Adding count - 1 starts the cycle on the last frame: with 4 regions index 0 gives 3
            // and index 1 gives 6 - 4 = 2.
            const int64_t r = mod(index + count - 1, n);
            index = r < count ? r : n - r;
        }
        break;
    }
    // A negative index, from the key or from the wrapping addition, can leave the remainders out
    // of range; the clamp brings the result back to an existing region.
    s->sequenceIndex = static_cast<int32_t>(std::clamp<int64_t>(index, 0, count - 1));
}

}  // namespace rw
