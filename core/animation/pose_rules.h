#pragma once
// Rules the timeline kinds share; private to the timeline sources.
#include <cfloat>
#include <cstddef>
#include <span>

#include "core/animation/curve.h"
#include "core/animation/timeline.h"
#include "core/skeleton.h"

namespace rw::pose {

inline Bone* active_bone(Skeleton& skeleton, size_t bone) {
    if (bone >= skeleton.bones.size()) return nullptr;
    Bone& b = skeleton.bones[bone];
    return b.active ? &b : nullptr;
}

// A slot whose bone exists and is active.
inline Slot* active_slot(Skeleton& skeleton, size_t slot) {
    if (slot >= skeleton.slots.size()) return nullptr;
    const Bone* bone = skeleton.slot_bone(slot);
    return bone && bone->active ? &skeleton.slots[slot] : nullptr;
}

// Moves a value toward the setup value before the first key; false when the blend writes nothing there.
inline bool before_first(float& value, float setup, float alpha, PoseBlend blend) {
    switch (blend) {
    case PoseBlend::Setup: value = setup; return true;
    case PoseBlend::First: value += (setup - value) * alpha; return true;
    default: return false;
    }
}

// Constraint and slider values: no additive form, so Add mixes like Replace.
inline void mix_continuous(float& value, float setup, float v, float alpha, PoseBlend blend) {
    if (blend == PoseBlend::Setup)
        value = setup + (v - setup) * alpha;
    else
        value += (v - value) * alpha;
}

inline void apply_continuous(float& value, float setup, const CurveTimeline& curves, size_t channel,
                             const ApplyArgs& args) {
    if (args.time < curves.times[0])
        before_first(value, setup, args.alpha, args.blend);
    else
        mix_continuous(value, setup, curves.value_at(args.time, channel), args.alpha, args.blend);
}

// Calls fire(i, window) for every key i in (lastTime, time], in key order. When the time wrapped
// (lastTime > time) window 0 runs from lastTime past the end and window 1 from the start up to time.
template <class Fire>
void for_each_key_in_window(std::span<const float> times, float lastTime, float time, Fire&& fire) {
    const size_t n = times.size();
    if (n == 0) return;
    const auto run = [&](float from, float to, int window) {
        if (to < times[0]) return;
        size_t i = 0;
        // The first key after from; bisection keeps this within the list whatever its order.
        if (from >= times[0]) i = key_index(times, from) + 1;
        for (; i < n && times[i] <= to; ++i) fire(i, window);
    };
    if (lastTime > time) {
        if (lastTime < times[n - 1]) run(lastTime, FLT_MAX, 0);
        run(-1.0f, time, 1);
    } else {
        if (lastTime >= times[n - 1]) return;
        run(lastTime, time, 0);
    }
}

}  // namespace rw::pose
