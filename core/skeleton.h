#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/attachment.h"
#include "core/skeleton_data.h"
#include "core/types.h"

namespace rw {

struct Bone {
    BoneData data;
    std::optional<size_t> parent;
    std::vector<size_t> children;  // ascending
    // Local pose: what timelines, constraint inputs and the editor write.
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    // Applied pose: the local values the world transform was last computed from.
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World transform: columns (a, c) and (b, d), origin (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    bool sorted = false, active = true;

    explicit Bone(const BoneData& d)
        : data(d), parent(d.parent), x(d.x), y(d.y), rotation(d.rotation), scaleX(d.scaleX), scaleY(d.scaleY),
          shearX(d.shearX), shearY(d.shearY) {}

    static void update_world_transform_with(Skeleton& skeleton, size_t bone, float x, float y, float rotation,
                                            float scaleX, float scaleY, float shearX, float shearY);
    static void update_applied_transform(Skeleton& skeleton, size_t bone);
};

struct Slot {
    SlotData data;
    std::vector<float> deform;
    Color color;
    std::optional<Color> dark;
    std::shared_ptr<const Attachment> attachment;
    int32_t sequenceIndex = -1;  // -1: the sequence's setup frame

    explicit Slot(const SlotData& d) : data(d), color(d.color), dark(d.dark) {}

    // Shows an attachment; the deform offsets survive only for an attachment of the same deform key.
    static void set_attachment(Slot& slot, std::shared_ptr<const Attachment> attachment);
};

struct Slider {
    SliderData data;
    float value, mix;
    explicit Slider(const SliderData& d) : data(d), value(d.default_), mix(d.mix) {}
};

struct Bounds {
    float minX, minY, maxX, maxY;
};

// A posed instance over a shared definition; rebuilt, never patched, when the definition changes.
struct Skeleton {
    std::optional<size_t> skin;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<size_t> drawOrder;
    std::vector<IkConstraint> ik;
    std::vector<TransformConstraint> transform;
    std::vector<PathConstraint> path;
    std::vector<PhysicsConstraint> physics;
    std::vector<Slider> sliders;
    std::vector<UpdateCacheEntry> updateCache;
    std::vector<float> sliderValues;
    std::shared_ptr<const SkeletonData> data;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    float time = 0;

    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    void update_cache();
    void sort_bone(size_t bone);
    void sort_reset(const std::vector<size_t>& bones);

    void update_world_transform(PhysicsMode physics);
    void set_bones_to_setup_pose();
    void set_slots_to_setup_pose();
    void set_to_setup_pose() { set_bones_to_setup_pose(); set_slots_to_setup_pose(); }
    Bounds bounds() const;

    std::shared_ptr<const Attachment> get_attachment(size_t slot, std::string_view name) const;
    std::vector<std::string> attachment_names(size_t slot) const;
    void set_skin(std::optional<size_t> skin);

    // Gives a slot its setup attachment by the attachment deform rule.
    void set_slot_to_setup_attachment(size_t slot);

    void apply_sliders();
    // Stores the value clamped into the slider's range.
    void set_slider_value(size_t slider, float value);
    // The value a slider drives its animation with: from its bone or its stored value, wrapped or clamped.
    float slider_value(size_t slider) const;

    // The bone a slot follows, none when the document named a bone that does not exist.
    const Bone* slot_bone(size_t slot) const;

private:
    // Makes a root of each bone whose parent chain never reaches one.
    void break_parent_cycles();
    void sort_path_attachment_bones(const Attachment& attachment, size_t slotBone);
    bool constraint_in_skin(ConstraintKind kind, size_t index) const;
    mutable std::vector<float> scratch_;
};

}  // namespace rw
