#pragma once
// Posing and keying bones: the entry through which panels and tools change a bone's local transform
// (setup bone or pose override), and the bone keys relative to the setup pose.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/skeleton_data.h"
#include "editor/app/state.h"

namespace rw {

enum class BoneChannel : uint8_t { Rotate = 0, Translate = 1, Scale = 2, Shear = 3 };

// The seven local values of a bone.
struct BoneLocal {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};
BoneLocal bone_local(const BoneData& bone);
BoneLocal bone_local(const Bone& bone);
BoneLocal bone_applied(const Bone& bone);
BoneLocal bone_local(const PoseOverride& pose);

// The timeline kind of a channel; a value out of range acts as Rotate.
TimelineKind bone_channel_kind(BoneChannel channel);
// (rotation - setup) as the equivalent turn in (-180, 180].
float wrap_key_rotation(float difference);
// The key values of a channel relative to the setup bone (one value for Rotate).
std::array<float, 2> bone_key_values(BoneChannel channel, const BoneLocal& current, const BoneData& setup);

// Animate mode: stores the values as the bone's pose override and, with Auto-Key and a selected
// animation, keys the channel at once. Setup mode: writes the setup bone (document and runtime copy).
void set_bone_transform(EditorApp& app, size_t bone, const BoneLocal& values, BoneChannel channel);
// Keys one channel of the bone from its override, or from its current pose, then drops its override.
void key_bone_channel(EditorApp& app, size_t bone, BoneChannel channel);
// Rotate, Translate, Scale and Shear.
void key_bone(EditorApp& app, size_t bone);
// The four channels from the bone's pose after constraints.
void key_constrained_bone(EditorApp& app, size_t bone);

// The bone's first pose override, none when it has none.
const PoseOverride* find_pose_override(const EditorApp& app, size_t bone);
// Removes every override of the bone; the others keep their order.
void drop_pose_overrides(EditorApp& app, size_t bone);

}  // namespace rw
