#pragma once
// One renumbering of every index reference of a document, shared by every command that removes, inserts
// or moves bones, slots, constraints, sliders or events.
#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/skeleton_data.h"

namespace rw {

// Per old position its new position, none when the element is removed. An empty table is the identity.
using IndexTable = std::vector<std::optional<size_t>>;

// Removal: positions found anywhere in removed (order and repeats do not matter) get none, the others
// close up in their order.
IndexTable index_remap(size_t count, const std::vector<size_t>& removed);
// A gap opened at position at: the positions from at on move up by one.
IndexTable index_insert(size_t count, size_t at);
// Two positions exchanged.
IndexTable index_swap(size_t count, size_t a, size_t b);

// The new position of an old one: unchanged for an empty table and for an index the table does not
// cover (a reference that was invalid before stays as it was).
inline std::optional<size_t> remapped(const IndexTable& table, size_t index) {
    return index < table.size() ? table[index] : std::optional<size_t>(index);
}

// A slot that a command inserts into the gap of the slot table: draw-order keys (whole lists of slots)
// place it right after its source, or last without one, and the folder keys only of its own folder.
struct InsertedSlot {
    std::optional<size_t> source;       // old index of the slot it copies
    size_t position;                    // its index after the remap
    std::optional<std::string> folder;  // its draw-order folder
};

struct DocumentRemap {
    IndexTable bones, slots, ik, transform, path, physics, sliders, events;
    std::optional<InsertedSlot> inserted;
};

// Adds what cannot exist without removed elements: slots of removed bones, IK and transform constraints
// whose target or a bone is removed, path constraints whose bones or target slot are removed, physics
// constraints of removed bones.
void cascade_removals(const SkeletonData& document, DocumentRemap& remap);

// Applies every table to the document: the lists themselves are reordered (an insertion gap holds a
// default value the caller fills), every reference is renumbered, and what refers to a removed element
// is dropped: timelines, draw-order entries, event keys, skin entries and skin list items. A slider
// bone that is removed becomes none, a clipping end slot that is removed becomes none. Animations and
// attachments that do not change stay shared; changed ones are replaced by changed copies, and linked
// meshes and deform/sequence timelines follow a replaced attachment.
void apply_remap(SkeletonData& document, const DocumentRemap& remap);

// Old attachment → the copy that replaced it in the skins.
using AttachmentReplacements = std::unordered_map<const Attachment*, std::shared_ptr<const Attachment>>;
// How a copy of a linked mesh, stored under key, takes the replacement of its parent.
using LinkedMeshFollow =
    std::function<void(const SkinKey& key, MeshAttachment& linked, const std::shared_ptr<const Attachment>& parent)>;
// Linked meshes whose parent was replaced take the new parent and its vertices (they keep none of their
// own in a file), or what follow makes of them; their own replacements join the map, for linked meshes
// of linked meshes.
void follow_linked_meshes(SkeletonData& document, AttachmentReplacements& replaced,
                          const LinkedMeshFollow& follow = nullptr);
// Points deform and sequence timelines at the replacement of their attachment (changed animations are
// replaced by changed copies).
void follow_replaced_attachments(SkeletonData& document, const AttachmentReplacements& replaced);

}  // namespace rw
