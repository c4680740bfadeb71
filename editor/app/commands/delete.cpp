/*
 * Removes bones and slots from the document together with what depends on them. The functions that
 * take a SkeletonData change the document alone; those that take the EditorApp check first, push
 * one undo step, remove, and then carry the editor's own index lists along with the same
 * numbering. A table is built from the document as it stands before the removal, so it must exist
 * before apply_remap shrinks the lists.
 */
#include "editor/app/commands/structure.h"

#include <algorithm>
#include <set>
#include <utility>

#include "editor/app/commands/remap.h"
#include "editor/app/state.h"

namespace rw {

// The result contains the bone itself and is in ascending order: with 1 under 0, 2 under 1 and 3
// under 0, asking for 1 gives {1, 2}.
std::vector<size_t> bone_descendants(const std::vector<BoneData>& bones, size_t bone) {
    std::vector<size_t> out;
    for (size_t i = 0; i < bones.size(); ++i) {
        // Walks up at most bones.size() links, so a parent loop in a broken document cannot hang.
        std::optional<size_t> at = i;
        for (size_t steps = 0; at && steps <= bones.size(); ++steps) {
            if (*at == bone) {
                out.push_back(i);
                break;
            }
            // A parent index past the end stops the walk instead of being looked up.
            at = *at < bones.size() ? bones[*at].parent : std::nullopt;
        }
    }
    return out;
}

std::vector<size_t> root_bone_indices(const std::vector<BoneData>& bones) {
    std::vector<size_t> out;
    for (size_t i = 0; i < bones.size(); ++i)
        if (!bones[i].parent) out.push_back(i);
    return out;
}

std::vector<size_t> bone_slot_indices(const std::vector<SlotData>& slots, size_t bone) {
    std::vector<size_t> out;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].bone == bone) out.push_back(i);
    return out;
}

// Editor-only lists by index follow the document's renumbering.
void follow_bones(EditorApp& app, const IndexTable& bones) {
    std::vector<PoseOverride> kept;
    for (PoseOverride o : app.pose_overrides)
        if (auto to = remapped(bones, o.bone)) {
            o.bone = *to;
            kept.push_back(o);
        }
    app.pose_overrides = std::move(kept);
    std::vector<size_t> selected;
    for (size_t b : app.selection.bones)
        if (auto to = remapped(bones, b)) selected.push_back(*to);
    app.selection.bones = std::move(selected);
    std::set<size_t> collapsed;
    for (size_t b : app.collapsed_bones)
        if (auto to = remapped(bones, b)) collapsed.insert(*to);
    app.collapsed_bones = std::move(collapsed);
}

void follow_slots(EditorApp& app, const IndexTable& slots) {
    std::set<size_t> hidden;
    for (size_t s : app.hidden_slots)
        if (auto to = remapped(slots, s)) hidden.insert(*to);
    app.hidden_slots = std::move(hidden);
}

namespace {

// The bone table comes first, since the cascade reads it to find the slots and constraints that go
// too.
DocumentRemap bone_subtree_remap(const SkeletonData& doc, size_t bone) {
    DocumentRemap remap;
    remap.bones = index_remap(doc.bones.size(), bone_descendants(doc.bones, bone));
    cascade_removals(doc, remap);
    return remap;
}

// False for a lone bone, an index past the end, or a root above everything else; with two separate
// roots either may go.
bool leaves_a_bone(const SkeletonData& doc, size_t bone) {
    return doc.bones.size() >= 2 && bone < doc.bones.size() && bone_descendants(doc.bones, bone).size() < doc.bones.size();
}

}  // namespace

bool remove_bone_subtree(SkeletonData& doc, size_t bone) {
    if (!leaves_a_bone(doc, bone)) return false;
    apply_remap(doc, bone_subtree_remap(doc, bone));
    return true;
}

// The bone table stays empty, so the cascade adds just the path constraints aimed at this slot.
void remove_slot(SkeletonData& doc, size_t slot) {
    if (slot >= doc.slots.size()) return;
    DocumentRemap remap;
    remap.slots = index_remap(doc.slots.size(), {slot});
    cascade_removals(doc, remap);
    apply_remap(doc, remap);
}

void delete_bones(EditorApp& app, size_t bone) {
    if (bone >= app.document.bones.size()) return;
    if (!leaves_a_bone(app.document, bone)) {
        app.status = "Der letzte Bone kann nicht gelöscht werden";
        return;
    }
    app.push_undo();
    const DocumentRemap remap = bone_subtree_remap(app.document, bone);
    apply_remap(app.document, remap);
    follow_bones(app, remap.bones);
    follow_slots(app, remap.slots);
    // Clears the slot and the keys as well, which follow_bones leaves alone.
    app.selection = Selection{};
    app.mark_document_edited();
}

void delete_slot(EditorApp& app, size_t slot) {
    if (slot >= app.document.slots.size()) return;
    app.push_undo();
    // Built before remove_slot, which shrinks the list this count comes from.
    const IndexTable slots = index_remap(app.document.slots.size(), {slot});
    remove_slot(app.document, slot);
    follow_slots(app, slots);
    app.selection.slot.reset();
    app.selection.keys.clear();  // timeline positions of the selected animation may have moved
    app.mark_document_edited();
}

}  // namespace rw
