/*
 * Holds a complete skeleton definition as plain values that refer to each other by list index or
 * by name. Removing or reordering entries in a list therefore means renumbering the indices that
 * point into it, while references by name survive a reorder. Copying a definition copies its
 * lists, but the animations are shared between the copies.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/animation/animation.h"
#include "core/constraint/ik.h"
#include "core/constraint/path.h"
#include "core/constraint/physics.h"
#include "core/constraint/transform.h"
#include "core/skin.h"
#include "core/types.h"

namespace rw {

struct BoneData {
    // Index of the parent in SkeletonData::bones; empty for a root.
    std::optional<size_t> parent;
    std::string name;
    Color color{0.61f, 0.61f, 0.61f, 1};
    float length = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    bool skinRequired = false;
    Inherit inherit = Inherit::Normal;
};

struct SlotData {
    std::string name;
    std::optional<std::string> attachment;  // shown in the setup pose
    std::optional<std::string> folder;      // draw-order folder
    size_t bone = 0;
    Color color;
    std::optional<Color> dark;
    BlendMode blend = BlendMode::Normal;
};

struct SliderData {
    std::optional<size_t> bone;  // when set, the value is read from this bone's pose
    // `animation` is matched by name each time the sliders are applied. The first animation with
    // that name is used, and without a match the slider has no effect.
    std::string name, animation;
    // `min` may lie above `max`: clamping uses the smaller one as its lower bound, but the mapping
    // to time keeps the direction, so min 1 and max 0 play the animation backwards as the value
    // rises. `offset` and `scale` affect only a value read from a bone.
    float min = 0, max = 1, default_ = 0, offset = 0, scale = 1, mix = 1;
    bool additive = false, loop = false;
    TransformProperty property = TransformProperty::Rotate;

    static SliderData make(std::string name, std::string animation);
};

struct EventData {
    std::string name, string;
    std::optional<std::string> audio;
    int32_t int_ = 0;
    float float_ = 0;
    float volume = 1, balance = 0;
};

// The skeleton definition: the editor's document and what every format reads and writes.
struct SkeletonData {
    std::optional<size_t> defaultSkin;
    std::string name;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;  // setup draw order
    std::vector<Skin> skins;
    std::vector<EventData> events;
    // Const and shared, so an edit puts a new animation in the entry instead of changing one
    // another copy may hold. Slider code tolerates null entries.
    std::vector<std::shared_ptr<const Animation>> animations;
    std::vector<IkConstraintData> ik;
    std::vector<TransformConstraintData> transform;
    std::vector<PathConstraintData> path;
    std::vector<PhysicsConstraintData> physics;
    std::vector<SliderData> sliders;
    std::string version;
    std::optional<std::string> images, audio, credits, creditsUrl;
    float x = 0, y = 0, width = 0, height = 0;
    float fps = 0;
    float referenceScale = 100;

    std::optional<size_t> find_bone(std::string_view name) const;
    std::optional<size_t> find_slot(std::string_view name) const;
    std::optional<size_t> find_skin(std::string_view name) const;
    std::optional<size_t> find_ik_constraint(std::string_view name) const;
    std::optional<size_t> find_transform_constraint(std::string_view name) const;
    std::optional<size_t> find_path_constraint(std::string_view name) const;
    // Per bone, its children in ascending index order.
    std::vector<std::vector<size_t>> bone_children() const;
};

}  // namespace rw
