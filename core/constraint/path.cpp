#include "core/constraint/path.h"

#include "core/skeleton.h"

namespace rw {

// Not solved yet: the constrained bones keep the world transforms their bone entries gave them.
void PathConstraint::update(Skeleton&, size_t) {}

}  // namespace rw
