/*
 * Keeps the setup values of a transform constraint apart from its live ones: the constructor
 * copies the mixes out of the data, so a pose can change them while the data still holds what
 * Skeleton::set_bones_to_setup_pose restores.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace rw {

struct Skeleton;

// Maps one property of the target onto one property of the constrained bones.
struct TransformMapping {
    float fromMin = 0, fromMax = 1, toMin = 0, toMax = 1;
    TransformProperty from = TransformProperty::Rotate, to = TransformProperty::Rotate;
    bool clamp = true;
};

struct TransformConstraintData {
    std::string name;
    std::vector<size_t> bones;
    std::vector<TransformMapping> mappings;
    size_t target = 0;
    // Lower orders enter the skeleton's update cache first.
    int32_t order = 0;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float rotation = 0, x = 0, y = 0, scaleX = 0, scaleY = 0, shearY = 0;  // offsets
    bool skinRequired = false, relative = false, local = false, sourceLocal = true;
};

struct TransformConstraint {
    TransformConstraintData data;
    float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
    // Set again by Skeleton::update_cache, which gives an inactive constraint no cache entry.
    bool active = true;

    explicit TransformConstraint(const TransformConstraintData& d)
        : data(d), mixRotate(d.mixRotate), mixX(d.mixX), mixY(d.mixY), mixScaleX(d.mixScaleX),
          mixScaleY(d.mixScaleY), mixShearY(d.mixShearY) {}

    static void update(Skeleton& skeleton, size_t constraint);
};

}  // namespace rw
