#include "core/constraint/physics.h"

#include "core/skeleton.h"

namespace rw {

// Not simulated yet: the bone keeps the world transform its bone entry gave it.
void PhysicsConstraint::update(Skeleton&, size_t, PhysicsMode) {}

}  // namespace rw
