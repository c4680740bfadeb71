#pragma once
#include <initializer_list>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton.h"
#include "rig.h"

namespace rw::test {

// Short names for the case tables (gtest reserves Setup inside a test body).
constexpr auto kSetup = PoseBlend::Setup, kFirst = PoseBlend::First, kReplace = PoseBlend::Replace,
               kAdd = PoseBlend::Add;
constexpr auto kIn = MixDirection::In, kOut = MixDirection::Out;
constexpr PoseBlend kBlends[] = {kSetup, kFirst, kReplace, kAdd};

inline const char* blend_name(PoseBlend b) {
    constexpr const char* names[] = {"Setup", "First", "Replace", "Add"};
    return names[static_cast<int>(b)];
}

// Adds one key to a curve timeline.
inline void key(CurveTimeline& curves, float time, std::initializer_list<float> values, Curve curve = {}) {
    std::vector<Curve> list(values.size(), curve);
    curves.set_frame(time, std::vector<float>(values), list);
}

inline void apply(const Timeline& t, Skeleton& s, float time, float alpha, PoseBlend blend,
                  MixDirection direction = MixDirection::In) {
    t.apply(s, time, time, nullptr, alpha, blend, direction);
}

}  // namespace rw::test
