#pragma once
// Structural commands: deleting bones and slots (delete.cpp), reattaching, duplicating and moving slots
// (slots.cpp), hanging a bone under another parent (reparent.cpp), adding bones, slots and physics
// constraints, putting attachments into skins and merging skins (add.cpp). Each takes its own undo
// snapshot once it knows it will change something (set_skin_attachment leaves it to its caller) and
// ends as a document edit. The document-only forms do the same change on a SkeletonData and are what
// the commands run.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/skeleton_data.h"
#include "core/unique_name.h"
#include "editor/app/commands/remap.h"

namespace rw {

struct EditorApp;

// Bone tree queries, ascending indices.
std::vector<size_t> bone_descendants(const std::vector<BoneData>& bones, size_t bone);  // with the bone
std::vector<size_t> root_bone_indices(const std::vector<BoneData>& bones);
std::vector<size_t> bone_slot_indices(const std::vector<SlotData>& slots, size_t bone);

// Document-only forms.
// Removes the bone with its subtree and everything that needs them; false (nothing changed) when no
// bone would remain.
bool remove_bone_subtree(SkeletonData& document, size_t bone);
void remove_slot(SkeletonData& document, size_t slot);
// Inserts a copy of the slot (name "{} {}" from 2, attachments copied in every skin) right after it;
// returns its index.
size_t insert_slot_copy(SkeletonData& document, size_t slot);
void swap_slots(SkeletonData& document, size_t a, size_t b);
// Rewrites the slot's unweighted attachments in every skin from the old bone's setup space into the
// new bone's and hangs the slot on the bone.
void move_slot_to_bone(SkeletonData& document, size_t slot, size_t bone);
// Hangs the bone under the parent (none: a root) with its local values unchanged. Every reader needs a
// parent before its children, so a parent that comes later takes the bone and its subtree to just
// after it. Returns the renumbering of the bones (empty when none moved); none, and nothing changed,
// for a bone or parent out of range or a parent inside the bone's subtree.
std::optional<IndexTable> reparent_bone(SkeletonData& document, size_t bone, std::optional<size_t> parent);

// The editor-only lists by index (pose overrides, selected and collapsed bones, hidden slots) follow a
// renumbering.
void follow_bones(EditorApp& app, const IndexTable& bones);
void follow_slots(EditorApp& app, const IndexTable& slots);

// EditorApp commands.
void delete_bones(EditorApp& app, size_t bone);
void delete_slot(EditorApp& app, size_t slot);
void reattach_slot(EditorApp& app, size_t slot, size_t bone);
void set_bone_parent(EditorApp& app, size_t bone, std::optional<size_t> parent);
void duplicate_slot(EditorApp& app, size_t slot);
void move_slot_in_draw_order(EditorApp& app, size_t slot, int32_t offset);
size_t add_bone(EditorApp& app, std::optional<size_t> parent, float x, float y,
                std::optional<std::string> name = std::nullopt);
size_t add_slot(EditorApp& app, size_t bone, std::optional<std::string> name = std::nullopt);
void add_physics_constraint(EditorApp& app, size_t bone, const std::string& name);
// Replaces the entry; linked meshes, timelines and the keyed positions of an unweighted attachment follow
// the new attachment (replace_skin_attachment).
void set_skin_attachment(EditorApp& app, size_t skin, size_t slot, const std::string& name, Attachment attachment);
void merge_skin(EditorApp& app, size_t from, size_t into);

}  // namespace rw
