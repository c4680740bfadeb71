#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace rw {

struct Skeleton;

struct PathConstraintData {
    std::string name;
    std::vector<size_t> bones;
    size_t target = 0;  // slot whose path attachment is followed
    int32_t order = 0;
    float rotation = 0, position = 0, spacing = 0;
    float mixRotate = 1, mixX = 1, mixY = 1;
    bool skinRequired = false;
    PositionMode positionMode = PositionMode::Percent;
    RotateMode rotateMode = RotateMode::Tangent;
    SpacingMode spacingMode = SpacingMode::Length;

    static PathConstraintData make(std::string name, std::vector<size_t> bones, size_t target);
};

struct PathConstraint {
    PathConstraintData data;
    float position, spacing, mixRotate, mixX, mixY;
    bool active = true;

    explicit PathConstraint(const PathConstraintData& d)
        : data(d), position(d.position), spacing(d.spacing), mixRotate(d.mixRotate), mixX(d.mixX), mixY(d.mixY) {}

    static void update(Skeleton& skeleton, size_t constraint);
};

}  // namespace rw
