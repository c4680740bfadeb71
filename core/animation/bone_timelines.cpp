/*
 * Applies one bone timeline to a skeleton at a given time. The kind first selects the bone fields
 * and their setup values, then the keyed values are read and mixed in by the blend mode and alpha.
 * Rotation, translation and shear keys are offsets added to the setup value, while scale keys are
 * factors of it.
 */
#include <cmath>

#include "core/animation/pose_rules.h"

namespace rw {

namespace {

// Translate and shear: offsets from the setup value.
void apply_offset(float& field, float setup, float offset, float alpha, PoseBlend blend) {
    // With setup 10, offset 4, field 20 and alpha 0.5, Setup gives 12, First and Replace give 17,
    // and Add gives 22.
    switch (blend) {
    case PoseBlend::Setup: field = setup + offset * alpha; break;
    case PoseBlend::First:
    case PoseBlend::Replace: field += (setup + offset - field) * alpha; break;
    case PoseBlend::Add: field += offset * alpha; break;
    }
}

// |p| with the sign of q; zero, negative zero and NaN count as not below zero.
float signed_like(float p, float q) { return q < 0 ? -std::fabs(p) : std::fabs(p); }

// v is the key already multiplied by the setup scale.
void apply_scale(float& field, float setup, float v, float alpha, PoseBlend blend, MixDirection direction) {
    // More than a shortcut: at full alpha the key's own sign wins even when mixing out, where the
    // formula below would keep the old sign.
    if (alpha == 1) {
        field = blend == PoseBlend::Add ? field + v - setup : v;
        return;
    }
    if (blend == PoseBlend::Add) {
        field += (v - setup) * alpha;
        return;
    }
    const float from = blend == PoseBlend::Setup ? setup : field;
    // From -2 to v = 3 at alpha 0.5, mixing out gives -2.5 and mixing in gives 2.5. Neither passes
    // through zero, so the bone does not collapse midway.
    if (direction == MixDirection::Out) {
        // Keeps the sign of the scale it mixes from.
        field = from + (signed_like(v, from) - from) * alpha;
    } else {
        // Takes the key's sign at once and blends the magnitude.
        const float b = signed_like(from, v);
        field = b + (v - b) * alpha;
    }
}

}  // namespace

void BoneTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    Bone* bone = pose::active_bone(skeleton, this->bone);
    // An empty timeline has to stop here, since times[0] is read below.
    if (!bone || curves.frame_count() == 0) return;
    const BoneData& setup = bone->data;
    const float a = args.alpha;
    const PoseBlend blend = args.blend;

    // The fields this kind drives, x axis first.
    float* fx = nullptr;
    // A null pointer marks an axis this kind leaves alone.
    float* fy = nullptr;
    float sx = 0, sy = 0;
    switch (kind) {
    case TimelineKind::Rotate: fx = &bone->rotation; sx = setup.rotation; break;
    case TimelineKind::Translate: fx = &bone->x; fy = &bone->y; sx = setup.x; sy = setup.y; break;
    case TimelineKind::TranslateX: fx = &bone->x; sx = setup.x; break;
    case TimelineKind::TranslateY: fy = &bone->y; sy = setup.y; break;
    case TimelineKind::Scale: fx = &bone->scaleX; fy = &bone->scaleY; sx = setup.scaleX; sy = setup.scaleY; break;
    case TimelineKind::ScaleX: fx = &bone->scaleX; sx = setup.scaleX; break;
    case TimelineKind::ScaleY: fy = &bone->scaleY; sy = setup.scaleY; break;
    case TimelineKind::Shear: fx = &bone->shearX; fy = &bone->shearY; sx = setup.shearX; sy = setup.shearY; break;
    case TimelineKind::ShearX: fx = &bone->shearX; sx = setup.shearX; break;
    case TimelineKind::ShearY: fy = &bone->shearY; sy = setup.shearY; break;
    default: return;
    }

    if (args.time < curves.times[0]) {
        if (fx) pose::before_first(*fx, sx, a, blend);
        if (fy) pose::before_first(*fy, sy, a, blend);
        return;
    }
    // A single-axis kind keeps its value in channel 0.
    float values[2] = {0, 0};
    curves.values_at(args.time, values);
    // Without an x field the y value is the only channel, so it comes from channel 0.
    const float vx = values[0], vy = fx ? values[1] : values[0];

    switch (kind) {
    case TimelineKind::Rotate:
        // Angles are not wrapped: setup 10 and key 350 at alpha 0.5 give 185.
        switch (blend) {
        case PoseBlend::Setup: *fx = sx + vx * a; break;
        case PoseBlend::First:
        case PoseBlend::Replace: *fx += (sx + vx - *fx) * a; break;
        case PoseBlend::Add: *fx += vx * a; break;
        }
        break;
    case TimelineKind::Scale:
    case TimelineKind::ScaleX:
    case TimelineKind::ScaleY:
        // A setup scale of 2 and a key of 1.5 aim for 3.
        if (fx) apply_scale(*fx, sx, vx * sx, a, blend, args.direction);
        if (fy) apply_scale(*fy, sy, vy * sy, a, blend, args.direction);
        break;
    default:
        if (fx) apply_offset(*fx, sx, vx, a, blend);
        if (fy) apply_offset(*fy, sy, vy, a, blend);
        break;
    }
}

}  // namespace rw
