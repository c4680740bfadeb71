/*
 * Builds small skeletons for tests: bone and slot data filled from a few arguments go into a
 * SkeletonData, which is then moved behind a shared pointer to const for a Skeleton to pose.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/skeleton.h"

namespace rw::test {

inline BoneData bone(std::string name, std::optional<size_t> parent, float x = 0, float y = 0, float rotation = 0,
                     float scaleX = 1, float scaleY = 1, Inherit inherit = Inherit::Normal) {
    BoneData b;
    b.name = std::move(name);
    b.parent = parent;
    b.x = x;
    b.y = y;
    b.rotation = rotation;
    b.scaleX = scaleX;
    b.scaleY = scaleY;
    b.inherit = inherit;
    return b;
}

inline SlotData slot(std::string name, size_t bone, std::optional<std::string> attachment = std::nullopt) {
    SlotData s;
    s.name = std::move(name);
    s.bone = bone;
    s.attachment = std::move(attachment);
    return s;
}

inline std::shared_ptr<const SkeletonData> share(SkeletonData d) {
    return std::make_shared<const SkeletonData>(std::move(d));
}

// Runs one world update with PhysicsMode::None, so the returned skeleton already has its world
// transforms.
inline Skeleton posed(SkeletonData d) {
    Skeleton s(share(std::move(d)));
    s.update_world_transform(PhysicsMode::None);
    return s;
}

}  // namespace rw::test
