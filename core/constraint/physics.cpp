#include "core/constraint/physics.h"

#include "core/skeleton.h"

namespace rw {

void PhysicsConstraint::reset_simulation(float skeletonTime) {
    remaining = 0;
    lastTime = skeletonTime;
    reset = true;
    xOffset = xVelocity = yOffset = yVelocity = 0;
    rotateOffset = rotateVelocity = scaleOffset = scaleVelocity = 0;
}

// Not simulated yet: the bone keeps the world transform its bone entry gave it.
void PhysicsConstraint::update(Skeleton&, size_t, PhysicsMode) {}

}  // namespace rw
