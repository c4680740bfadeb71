// Constraint values, slot colours, attachments, sequence frames and mesh deforms held over the animation
// in animate mode.
#include <algorithm>

#include "editor/app/state.h"

namespace rw {

namespace {

// The runtime float a held value lands in; null for the values that are not floats, or an index beyond
// the runtime lists (the document changed since the value was set).
float* float_field(Skeleton& s, PoseValue what, size_t i) {
    using V = PoseValue;
    // Turns an index past the end into null, so each branch below needs just one check. The
    // pointer aims into the skeleton's own list and must not be kept once that list changes.
    const auto at = [i](auto& list) { return i < list.size() ? &list[i] : nullptr; };
    // The tests depend on the declaration order of PoseValue: each upper bound catches only what
    // the earlier branches let through. A value added or moved in the enum has to be matched here.
    if (what <= V::IkStretch) {
        IkConstraint* c = at(s.ik);
        if (!c) return nullptr;
        return what == V::IkMix ? &c->mix : what == V::IkSoftness ? &c->softness : nullptr;
    }
    if (what <= V::TransformMixShearY) {
        TransformConstraint* c = at(s.transform);
        if (!c) return nullptr;
        float* fields[] = {&c->mixRotate, &c->mixX, &c->mixY, &c->mixScaleX, &c->mixScaleY, &c->mixShearY};
        // The array follows the enum's order, so the distance from the first value is the
        // position: TransformMixY is 2 after TransformMixRotate and picks mixY.
        return fields[size_t(what) - size_t(V::TransformMixRotate)];
    }
    if (what <= V::PathMixY) {
        PathConstraint* c = at(s.path);
        if (!c) return nullptr;
        float* fields[] = {&c->position, &c->spacing, &c->mixRotate, &c->mixX, &c->mixY};
        return fields[size_t(what) - size_t(V::PathPosition)];
    }
    if (what <= V::PhysicsMix) {
        PhysicsConstraint* c = at(s.physics);
        if (!c) return nullptr;
        float* fields[] = {&c->inertia, &c->strength, &c->damping, &c->massInverse, &c->wind, &c->gravity, &c->mix};
        return fields[size_t(what) - size_t(V::PhysicsInertia)];
    }
    // SequenceIndex lies between PhysicsMix and SlotColorR, so it matches no branch and ends at
    // the null below.
    if (what >= V::SlotColorR) {
        Slot* slot = at(s.slots);
        if (!slot) return nullptr;
        float* fields[] = {&slot->color.r, &slot->color.g, &slot->color.b, &slot->color.a};
        return fields[size_t(what) - size_t(V::SlotColorR)];
    }
    return nullptr;
}

// Tries the float fields first; the switch converts the values that are stored as another type. A
// float value whose index is out of range also reaches the switch and falls to default, so nothing
// is written.
void write_value(Skeleton& s, const ValueOverride& o) {
    if (float* f = float_field(s, o.what, o.index)) {
        *f = o.value;
        return;
    }
    switch (o.what) {
        case PoseValue::IkBend:
            // Zero counts as positive: -0.5 gives -1, while 0 and 0.5 give 1.
            if (o.index < s.ik.size()) s.ik[o.index].bendDirection = o.value < 0 ? -1 : 1;
            break;
        case PoseValue::IkCompress:
            if (o.index < s.ik.size()) s.ik[o.index].compress = o.value != 0;
            break;
        case PoseValue::IkStretch:
            if (o.index < s.ik.size()) s.ik[o.index].stretch = o.value != 0;
            break;
        case PoseValue::SequenceIndex:
            // The cast cuts off the fraction, so 2.9 selects frame 2.
            if (o.index < s.slots.size()) s.slots[o.index].sequenceIndex = static_cast<int32_t>(o.value);
            break;
        default: break;
    }
}

}  // namespace

// Writes at once, so the change is there before the next posing, then keeps one entry per pair of
// value and index: a repeated edit replaces the held number instead of adding to the list.
void EditorApp::set_pose_value(PoseValue what, size_t index, float value) {
    const ValueOverride held{what, index, value};
    write_value(skeleton, held);
    auto same = std::find_if(value_overrides.begin(), value_overrides.end(),
                             [&](const ValueOverride& o) { return o.what == what && o.index == index; });
    if (same != value_overrides.end())
        *same = held;
    else
        value_overrides.push_back(held);
}

// Both ends are included and compared by enum order. SlotColorR to SlotColorA with index 3 frees
// the four colour channels of slot 3, while a constraint with index 3 keeps its values because
// they lie outside the range.
void EditorApp::drop_pose_values(PoseValue first, PoseValue last, size_t index) {
    std::erase_if(value_overrides,
                  [&](const ValueOverride& o) { return o.index == index && o.what >= first && o.what <= last; });
}

// The pointer is used on the slot first and moved into the list last. Dropping the earlier entry
// keeps at most one per slot. A null attachment is still recorded, since it holds the slot empty
// against the animation.
void EditorApp::set_pose_attachment(size_t slot, std::shared_ptr<const Attachment> attachment) {
    if (slot >= skeleton.slots.size()) return;
    Slot::set_attachment(skeleton.slots[slot], attachment);
    drop_pose_attachment(slot);
    attachment_overrides.push_back({slot, std::move(attachment)});
}

void EditorApp::drop_pose_attachment(size_t slot) {
    std::erase_if(attachment_overrides, [&](const AttachmentOverride& o) { return o.slot == slot; });
}

// Needs a slot that shows something, because the entry remembers that attachment.
// apply_pose_overrides compares the pointers, so the vertices return only while the slot shows
// this same object. The slot gets a copy and the list takes the original.
void EditorApp::set_pose_deform(size_t slot, std::vector<float> vertices) {
    if (slot >= skeleton.slots.size() || !skeleton.slots[slot].attachment) return;
    skeleton.slots[slot].deform = vertices;
    drop_pose_deform(slot);
    deform_overrides.push_back({slot, skeleton.slots[slot].attachment, std::move(vertices)});
}

void EditorApp::drop_pose_deform(size_t slot) {
    std::erase_if(deform_overrides, [&](const DeformOverride& o) { return o.slot == slot; });
}

// Empties only the lists. The skeleton keeps the edited values until it is next reset to the setup
// pose.
void EditorApp::clear_pose_overrides() {
    pose_overrides.clear();
    value_overrides.clear();
    attachment_overrides.clear();
    deform_overrides.clear();
}

bool EditorApp::has_pose_overrides() const {
    return !pose_overrides.empty() || !value_overrides.empty() || !attachment_overrides.empty() ||
           !deform_overrides.empty();
}

// Runs after the animation, which would overwrite these values, and before the world transforms,
// which have to include them. Bone values replace the animated ones and are not added to them.
// Entries whose index no longer exists are skipped but stay in their lists.
void EditorApp::apply_pose_overrides() {
    for (const PoseOverride& o : pose_overrides) {
        if (o.bone >= skeleton.bones.size()) continue;
        Bone& b = skeleton.bones[o.bone];
        b.x = o.x;
        b.y = o.y;
        b.rotation = o.rotation;
        b.scaleX = o.scaleX;
        b.scaleY = o.scaleY;
        b.shearX = o.shearX;
        b.shearY = o.shearY;
    }
    // The attachment first: showing another one clears the slot's deform and sequence frame.
    for (const AttachmentOverride& o : attachment_overrides)
        if (o.slot < skeleton.slots.size()) Slot::set_attachment(skeleton.slots[o.slot], o.attachment);
    for (const ValueOverride& o : value_overrides) write_value(skeleton, o);
    for (const DeformOverride& o : deform_overrides)
        if (o.slot < skeleton.slots.size() && skeleton.slots[o.slot].attachment == o.attachment)
            skeleton.slots[o.slot].deform = o.vertices;
}

}  // namespace rw
