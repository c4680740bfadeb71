#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/types.h"

namespace rw {

struct Skeleton;

struct PhysicsConstraintData {
    std::string name;
    size_t bone = 0;
    int32_t order = 0;
    float x = 0, y = 0, rotate = 0, scaleX = 0, shearX = 0;  // channel strengths; > 0 simulates
    float limit = 5000;
    float step = 1.0f / 60;  // seconds per simulation step
    float inertia = 1, strength = 100, damping = 1, massInverse = 1;
    float wind = 0, gravity = 0, mix = 1;
    bool skinRequired = false;
    bool inertiaGlobal = false, strengthGlobal = false, dampingGlobal = false, massGlobal = false,
         windGlobal = false, gravityGlobal = false, mixGlobal = false;
};

struct PhysicsConstraint {
    PhysicsConstraintData data;
    float inertia, strength, damping, massInverse, wind, gravity, mix;
    bool active = true;
    // Simulation state.
    float lastBoneX = 0, lastBoneY = 0, lastPosedX = 0, lastPosedY = 0, tipX = 0, tipY = 0;
    float xOffset = 0, xVelocity = 0, yOffset = 0, yVelocity = 0;
    float rotateOffset = 0, rotateVelocity = 0;  // radians
    float scaleOffset = 0, scaleVelocity = 0;
    float remaining = 0, lastTime = 0;
    bool reset = true;  // the next update only takes in the bone's position

    // Bounds on the work of one update: steps shorter than 1/1000 s (above 1000 fps) are lengthened to it,
    // and elapsed time beyond maxSteps steps is dropped rather than caught up.
    static constexpr float minStep = 0.001f;
    static constexpr int maxSteps = 600;

    explicit PhysicsConstraint(const PhysicsConstraintData& d)
        : data(d), inertia(d.inertia), strength(d.strength), damping(d.damping), massInverse(d.massInverse),
          wind(d.wind), gravity(d.gravity), mix(d.mix) {}

    static void update(Skeleton& skeleton, size_t constraint, PhysicsMode mode);
    // Restarts the simulation at the skeleton's clock; also what reset timelines do.
    void reset_simulation(float skeletonTime);
};

}  // namespace rw
