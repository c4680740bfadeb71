#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rw {

struct Skeleton;

struct IkConstraintData {
    std::string name;
    std::vector<size_t> bones;  // one bone, or parent then child
    size_t target = 0;
    int32_t order = 0;
    int32_t bendDirection = 1;
    float mix = 1, softness = 0;
    bool skinRequired = false, compress = false, stretch = false, uniform = false, volumetric = false;
};

struct IkConstraint {
    IkConstraintData data;
    int32_t bendDirection;
    float mix, softness;
    bool compress, stretch;
    bool active = true;

    explicit IkConstraint(const IkConstraintData& d)
        : data(d), bendDirection(d.bendDirection), mix(d.mix), softness(d.softness), compress(d.compress),
          stretch(d.stretch) {}

    // Solves the constraint in place; called from the update cache.
    static void update(Skeleton& skeleton, size_t constraint);
    // Turns one bone so that its x axis points at the target.
    static void apply_one(Skeleton& skeleton, size_t bone, float targetX, float targetY, bool compress,
                          bool stretch, bool uniform, bool volumetric, float alpha);
    // Bends a parent and child chain so that the child's tip reaches the target.
    static void apply_two(Skeleton& skeleton, size_t parent, size_t child, float targetX, float targetY,
                          int32_t bendDirection, bool stretch, bool uniform, bool volumetric, float softness,
                          float alpha);
};

}  // namespace rw
