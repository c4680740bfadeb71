/*
 * Poses IK, transform, path and physics constraints and sliders from keyed curves, and restarts
 * physics simulations at keyed times. Except for the reset, each apply leaves early when there is
 * no complete frame or no target in range, then blends the live value toward setup before the
 * first key and toward the sampled curve from there on. The frame check has to come before the
 * blending because times[0] is read without a test. Results stay in the skeleton's own lists, so a
 * timeline applied later mixes on top of what earlier ones wrote.
 */
#include <utility>

#include "core/animation/pose_rules.h"

namespace rw {

namespace {

bool global_flag(const PhysicsConstraintData& d, PhysicsProperty property) {
    switch (property) {
    case PhysicsProperty::Inertia: return d.inertiaGlobal;
    case PhysicsProperty::Strength: return d.strengthGlobal;
    case PhysicsProperty::Damping: return d.dampingGlobal;
    case PhysicsProperty::Mass: return d.massGlobal;
    case PhysicsProperty::Wind: return d.windGlobal;
    case PhysicsProperty::Gravity: return d.gravityGlobal;
    case PhysicsProperty::Mix: return d.mixGlobal;
    }
    return false;
}

// The pose value a physics property selects, with its setup value.
std::pair<float*, float> physics_value(PhysicsConstraint& c, PhysicsProperty property) {
    switch (property) {
    case PhysicsProperty::Inertia: return {&c.inertia, c.data.inertia};
    case PhysicsProperty::Strength: return {&c.strength, c.data.strength};
    case PhysicsProperty::Damping: return {&c.damping, c.data.damping};
    case PhysicsProperty::Mass: return {&c.massInverse, c.data.massInverse};
    case PhysicsProperty::Wind: return {&c.wind, c.data.wind};
    case PhysicsProperty::Gravity: return {&c.gravity, c.data.gravity};
    case PhysicsProperty::Mix: return {&c.mix, c.data.mix};
    }
    return {&c.mix, c.data.mix};
}

}  // namespace

// Uses the same flag test as the untargeted branch of PhysicsConstraintTimeline::apply. Inactive
// constraints are listed too, since activity is tested only when a value is driven.
std::vector<size_t> global_physics_constraints(std::span<const PhysicsConstraint> constraints, PhysicsProperty property) {
    std::vector<size_t> out;
    for (size_t i = 0; i < constraints.size(); ++i)
        if (global_flag(constraints[i].data, property)) out.push_back(i);
    return out;
}

void IkConstraintTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (constraint >= skeleton.ik.size() || curves.frame_count() == 0) return;
    IkConstraint& c = skeleton.ik[constraint];
    if (!c.active) return;
    const IkConstraintData& setup = c.data;
    // These three settings cannot be interpolated, so they switch as a group: to setup here, or to
    // one key's values below.
    const auto restore_flags = [&] {
        c.bendDirection = setup.bendDirection;
        c.compress = setup.compress;
        c.stretch = setup.stretch;
    };
    if (args.time < curves.times[0]) {
        // Replace and Add write nothing before the first key, and the false result then spares
        // softness and the flags as well. With First the numbers move by alpha but the flags jump:
        // at alpha 0.25 a mix of 0.8 with setup 0.4 becomes 0.7, while bendDirection takes its
        // setup value outright.
        if (pose::before_first(c.mix, setup.mix, args.alpha, args.blend)) {
            pose::before_first(c.softness, setup.softness, args.alpha, args.blend);
            restore_flags();
        }
        return;
    }
    float v[2] = {0, 0};
    curves.values_at(args.time, v);
    pose::mix_continuous(c.mix, setup.mix, v[0], args.alpha, args.blend);
    pose::mix_continuous(c.softness, setup.softness, v[1], args.alpha, args.blend);
    // While mixing out, keyed flags are not taken on; mix and softness have already been blended
    // above.
    if (args.direction == MixDirection::Out) {
        if (args.blend == PoseBlend::Setup) restore_flags();
        return;
    }
    // The span is cut to the complete frames so that the flags come from the same frame as the
    // curve values.
    const size_t key = key_index(std::span<const float>(curves.times.data(), curves.frame_count()), args.time);
    if (key >= flags.size()) return;
    c.bendDirection = flags[key].bendDirection;
    c.compress = flags[key].compress;
    c.stretch = flags[key].stretch;
}

void ConstraintTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (curves.frame_count() == 0) return;
    switch (kind) {
    case TimelineKind::TransformConstraint: {
        if (constraint >= skeleton.transform.size()) return;
        TransformConstraint& c = skeleton.transform[constraint];
        if (!c.active) return;
        const TransformConstraintData& d = c.data;
        // The channel numbers are the positions within a frame. A channel the timeline lacks
        // samples as 0, so it would pull its value toward 0 instead of leaving it alone.
        pose::apply_continuous(c.mixRotate, d.mixRotate, curves, 0, args);
        pose::apply_continuous(c.mixX, d.mixX, curves, 1, args);
        pose::apply_continuous(c.mixY, d.mixY, curves, 2, args);
        pose::apply_continuous(c.mixScaleX, d.mixScaleX, curves, 3, args);
        pose::apply_continuous(c.mixScaleY, d.mixScaleY, curves, 4, args);
        pose::apply_continuous(c.mixShearY, d.mixShearY, curves, 5, args);
        break;
    }
    case TimelineKind::PathConstraintPosition:
    case TimelineKind::PathConstraintSpacing:
    case TimelineKind::PathConstraintMix: {
        if (constraint >= skeleton.path.size()) return;
        PathConstraint& c = skeleton.path[constraint];
        if (!c.active) return;
        const PathConstraintData& d = c.data;
        if (kind == TimelineKind::PathConstraintPosition) {
            pose::apply_continuous(c.position, d.position, curves, 0, args);
        } else if (kind == TimelineKind::PathConstraintSpacing) {
            pose::apply_continuous(c.spacing, d.spacing, curves, 0, args);
        } else {
            pose::apply_continuous(c.mixRotate, d.mixRotate, curves, 0, args);
            pose::apply_continuous(c.mixX, d.mixX, curves, 1, args);
            pose::apply_continuous(c.mixY, d.mixY, curves, 2, args);
        }
        break;
    }
    default: break;
    }
}

void PhysicsConstraintTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (curves.frame_count() == 0) return;
    // The curve is sampled once because each driven constraint gets the same keyed value, blended
    // against its own setup. The 0 used before the first key is a filler that drive does not read.
    const bool before = args.time < curves.times[0];
    const float v = before ? 0.0f : curves.value_at(args.time, 0);
    const auto drive = [&](PhysicsConstraint& c) {
        if (!c.active) return;
        auto [value, setup] = physics_value(c, property);
        if (before)
            pose::before_first(*value, setup, args.alpha, args.blend);
        else
            pose::mix_continuous(*value, setup, v, args.alpha, args.blend);
    };
    // A named constraint is driven whatever its global flag says. If its index is out of range
    // nothing is driven; it does not fall through to the global loop.
    if (constraint) {
        if (*constraint < skeleton.physics.size()) drive(skeleton.physics[*constraint]);
        return;
    }
    for (PhysicsConstraint& c : skeleton.physics)
        if (global_flag(c.data, property)) drive(c);
}

void PhysicsResetTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (constraint && *constraint >= skeleton.physics.size()) return;
    // At most one reset per time window, whatever the number of keys in it.
    bool windows[2] = {false, false};
    // A wrapped step can hit both windows: with keys at 0.1 and 0.9, going from 0.8 to 0.2 marks
    // window 0 through 0.9 and window 1 through 0.1, which gives two resets.
    pose::for_each_key_in_window(times, args.lastTime, args.time, [&](size_t, int w) { windows[w] = true; });
    for (bool hit : windows) {
        if (!hit) continue;
        if (constraint)
            skeleton.physics[*constraint].reset_simulation(skeleton.time);
        else
            for (PhysicsConstraint& c : skeleton.physics) c.reset_simulation(skeleton.time);
    }
}

void SliderTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (slider >= skeleton.sliders.size() || curves.frame_count() == 0) return;
    Slider& s = skeleton.sliders[slider];
    if (kind == TimelineKind::SliderMix) {
        pose::apply_continuous(s.mix, s.data.mix, curves, 0, args);
        return;
    }
    if (kind != TimelineKind::Slider) return;
    pose::apply_continuous(s.value, s.data.default_, curves, 0, args);
    // Copies the blended value into the parallel list, which would otherwise keep the previous
    // one. The list may be shorter than sliders, hence the test.
    if (slider < skeleton.sliderValues.size()) skeleton.sliderValues[slider] = s.value;
}

}  // namespace rw
