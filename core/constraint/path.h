#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"

namespace rw {

struct Skeleton;
struct PathAttachment;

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
    // Scratch lists of the solver, kept between updates so that a steady pose allocates nothing.
    std::vector<float> spaces;     // per point, the distance from the previous point
    std::vector<float> positions;  // x, y, angle per point, plus 2 spare floats
    std::vector<float> world;      // world positions of path points
    std::vector<float> curves;     // cumulative curve lengths
    std::vector<float> lengths;    // per bone, its world length (ChainScale)
    std::array<float, 10> segments{};

    explicit PathConstraint(const PathConstraintData& d)
        : data(d), position(d.position), spacing(d.spacing), mixRotate(d.mixRotate), mixX(d.mixX), mixY(d.mixY) {}

    static void update(Skeleton& skeleton, size_t constraint);

    // Places the n points of `spaces` along the path into `positions`; false when the path has no curve.
    bool compute_world_positions(const Skeleton& skeleton, const PathAttachment& path, size_t n, bool tangents);

    static void add_before_position(float p, std::span<const float> w, std::span<float> out, size_t o);
    static void add_after_position(float p, std::span<const float> w, std::span<float> out, size_t o);
    static void add_curve_position(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2,
                                   float x2, float y2, std::span<float> out, size_t o, bool tangents);
};

}  // namespace rw
