#include "core/skeleton.h"

namespace rw {

// Sliders drive animations, which are not applied yet: the pose is left as the animations of the frame left it.
void Skeleton::apply_sliders() {}

}  // namespace rw
