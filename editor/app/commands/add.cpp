/*
 * Appends bones, slots and physics constraints to the document, and stores or merges skin entries.
 * New elements go to the end of their lists, so existing indices stay valid, and their names pass
 * through unique_name against the list they join. The adders and merge_skin take an undo snapshot
 * before the first change and mark the document edited after the last; set_skin_attachment takes
 * no snapshot, so a caller that wants an undo step pushes it first.
 */
#include "editor/app/commands/structure.h"

#include <algorithm>
#include <utility>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/remap.h"
#include "editor/app/state.h"

namespace rw {

namespace {

template <class List>
bool name_taken(const List& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == name; });
}

}  // namespace

size_t add_bone(EditorApp& app, std::optional<size_t> parent, float x, float y, std::optional<std::string> name) {
    SkeletonData& doc = app.document;
    app.push_undo();
    BoneData b;
    // A parent index past the end is dropped and the bone becomes a root, so no bone is stored
    // with a parent that does not exist.
    b.parent = parent && *parent < doc.bones.size() ? parent : std::nullopt;
    // A taken name would make the file ambiguous: it gets a number like a generated one.
    b.name = unique_name(name.value_or("bone"), [&](const std::string& n) { return name_taken(doc.bones, n); });
    b.x = x;
    b.y = y;
    doc.bones.push_back(std::move(b));
    app.mark_document_edited();
    return doc.bones.size() - 1;
}

size_t add_slot(EditorApp& app, size_t bone, std::optional<std::string> name) {
    SkeletonData& doc = app.document;
    app.push_undo();
    SlotData s;
    s.name = unique_name(name.value_or("slot"), [&](const std::string& n) { return name_taken(doc.slots, n); });
    s.bone = bone;
    // Draw-order keys list every slot: the new one goes last in each, as in the setup order.
    const size_t index = doc.slots.size();
    DocumentRemap remap;
    remap.slots = index_insert(index, index);
    remap.inserted = InsertedSlot{std::nullopt, index, std::nullopt};
    // Has to run before the assignment below: it makes the entry at index, which the finished slot
    // then overwrites.
    apply_remap(doc, remap);
    doc.slots[index] = std::move(s);
    app.mark_document_edited();
    return doc.slots.size() - 1;
}

void add_physics_constraint(EditorApp& app, size_t bone, const std::string& name) {
    SkeletonData& doc = app.document;
    app.push_undo();
    PhysicsConstraintData c;
    c.name = unique_name(name, [&](const std::string& n) { return name_taken(doc.physics, n); });
    c.bone = bone;
    // Read before the push_back, so the new constraint does not count itself: 1 IK, 1 transform,
    // no path and 2 physics constraints give order 4.
    c.order = static_cast<int32_t>(doc.ik.size() + doc.transform.size() + doc.path.size() + doc.physics.size());
    c.rotate = 1;
    c.step = 1.0f / 60;
    doc.physics.push_back(std::move(c));
    app.selection.constraint = ConstraintRef{ConstraintKind::Physics, doc.physics.size() - 1};
    app.mark_document_edited();
}

void set_skin_attachment(EditorApp& app, size_t skin, size_t slot, const std::string& name, Attachment attachment) {
    if (skin >= app.document.skins.size()) return;
    replace_skin_attachment(app.document, skin, slot, name, std::make_shared<const Attachment>(std::move(attachment)));
    app.mark_document_edited();
}

void merge_skin(EditorApp& app, size_t from, size_t into) {
    auto& skins = app.document.skins;
    if (from == into || from >= skins.size() || into >= skins.size()) return;
    app.push_undo();
    // A copy, so add_skin reads from a skin apart from the list it changes. The source skin itself
    // stays in the document.
    const Skin source = skins[from];
    skins[into].add_skin(source);
    app.mark_document_edited();
}

}  // namespace rw
