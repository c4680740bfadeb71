/*
 * Edits the skeleton's structure: removes bones with their subtrees, removes, copies, swaps and
 * reattaches slots, and adds bones, slots, physics constraints and skin content. Functions that
 * take SkeletonData change only the document; those that take EditorApp wrap them with undo,
 * selection and status. Where positions shift, an index table is built from the old counts,
 * apply_remap renumbers the document by it, and follow_bones and follow_slots carry the editor's
 * own index lists along. The table has to be made before the document changes, because afterwards
 * the old positions can no longer be read from it.
 */
#include "editor/app/commands/structure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "core/skeleton.h"
#include "editor/app/commands/remap.h"
#include "editor/app/state.h"

namespace rw {

// Each bone climbs its parent links until it meets the wanted one, so the result includes the bone
// itself and is in ascending order. It does not rely on parents standing before their children.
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
            // A parent index outside the list ends the climb as a root would.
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

namespace {

// Editor-only lists by index follow the document's renumbering.
void follow_bones(EditorApp& app, const IndexTable& bones) {
    // Overrides of removed bones are dropped. An empty table keeps them all unchanged.
    std::vector<PoseOverride> kept;
    for (PoseOverride o : app.pose_overrides)
        if (auto to = remapped(bones, o.bone)) {
            o.bone = *to;
            kept.push_back(o);
        }
    app.pose_overrides = std::move(kept);
}

void follow_slots(EditorApp& app, const IndexTable& slots) {
    // Built anew, since changing entries in place could merge them: when 1 and 2 are swapped, 1
    // would become 2 and then both turn back into 1.
    std::set<size_t> hidden;
    for (size_t s : app.hidden_slots)
        if (auto to = remapped(slots, s)) hidden.insert(*to);
    app.hidden_slots = std::move(hidden);
}

// Only reads the document, so the caller can apply the result and use it again for the editor's
// lists. With five bones and 2 under 1, removing 1 maps 0, 3, 4 to 0, 1, 2.
DocumentRemap bone_subtree_remap(const SkeletonData& doc, size_t bone) {
    DocumentRemap remap;
    remap.bones = index_remap(doc.bones.size(), bone_descendants(doc.bones, bone));
    // Needs the finished bone table, from which it finds the slots and constraints that go with
    // the removed bones.
    cascade_removals(doc, remap);
    return remap;
}

// Refuses a subtree that covers the whole list, such as a sole root with four children (5 of 5).
// With a second root the same call is allowed.
bool leaves_a_bone(const SkeletonData& doc, size_t bone) {
    return doc.bones.size() >= 2 && bone < doc.bones.size() && bone_descendants(doc.bones, bone).size() < doc.bones.size();
}

}  // namespace

// A false result means the document is unchanged.
bool remove_bone_subtree(SkeletonData& doc, size_t bone) {
    if (!leaves_a_bone(doc, bone)) return false;
    apply_remap(doc, bone_subtree_remap(doc, bone));
    return true;
}

void remove_slot(SkeletonData& doc, size_t slot) {
    if (slot >= doc.slots.size()) return;
    DocumentRemap remap;
    remap.slots = index_remap(doc.slots.size(), {slot});
    // Takes along what cannot exist without the slot, such as a path constraint that targets it.
    cascade_removals(doc, remap);
    apply_remap(doc, remap);
}

// Expects a valid index and returns that of the copy, one behind the source. The source does not
// move, so its skin entries are still stored under slot after the remap.
size_t insert_slot_copy(SkeletonData& doc, size_t slot) {
    // Held by value, because apply_remap rebuilds the list it comes from.
    const SlotData source = doc.slots[slot];
    const size_t g = slot + 1;
    SlotData copy = source;
    copy.name = unique_name(source.name, [&](const std::string& n) {
        return std::any_of(doc.slots.begin(), doc.slots.end(), [&](const SlotData& s) { return s.name == n; });
    }, " ");
    DocumentRemap remap;
    remap.slots = index_insert(doc.slots.size(), g);
    remap.inserted = InsertedSlot{slot, g, source.folder};
    apply_remap(doc, remap);
    // Fills the gap, which holds a default slot until now.
    doc.slots[g] = std::move(copy);
    for (Skin& skin : doc.skins) {
        // Copies are gathered before any is stored, as storing changes the attachments being
        // walked. A copied linked mesh still has the parent of its source.
        std::vector<std::pair<std::string, Attachment>> copies;
        for (const auto& [key, a] : skin.attachments)
            if (key.slot == slot && a) copies.emplace_back(key.name, *a);
        for (auto& [name, a] : copies) skin.set_attachment(g, name, std::move(a));
    }
    return g;
}

// Both the slots and the references to them trade places, so each attachment stays with its slot.
void swap_slots(SkeletonData& doc, size_t a, size_t b) {
    DocumentRemap remap;
    remap.slots = index_swap(doc.slots.size(), a, b);
    apply_remap(doc, remap);
}

namespace {

// The map from the old bone's space into the new bone's, both in the setup pose.
struct RelativeTransform {
    // The zero defaults form a map that collapses everything onto the origin; an identity would
    // need ones in m00 and m11.
    float m00 = 0, m01 = 0, m10 = 0, m11 = 0, tx = 0, ty = 0;
    std::pair<float, float> point(float x, float y) const { return {m00 * x + m01 * y + tx, m10 * x + m11 * y + ty}; }
    // For axes, which turn and stretch with the map but must not pick up its offset.
    std::pair<float, float> direction(float x, float y) const { return {m00 * x + m01 * y, m10 * x + m11 * y}; }
};

// Goes from the old bone's space to the world and back through the inverse of the new bone. If the
// new bone is turned by 90 degrees (a 0, b -1, c 1, d 0) at the same place as an unturned old one,
// the point (1, 0) becomes (0, -1).
RelativeTransform relative_transform(const Bone& o, const Bone& n) {
    const float det = n.a * n.d - n.b * n.c;
    // Guards the division when the new bone's axes are parallel or have no length; the map is then
    // zero.
    const float inv = std::fabs(det) < 1e-12f ? 0.0f : 1.0f / det;
    RelativeTransform r;
    r.m00 = inv * (n.d * o.a - n.b * o.c);
    r.m01 = inv * (n.d * o.b - n.b * o.d);
    r.m10 = inv * (n.a * o.c - n.c * o.a);
    r.m11 = inv * (n.a * o.d - n.c * o.b);
    const float dx = o.worldX - n.worldX, dy = o.worldY - n.worldY;
    r.tx = inv * (n.d * dx - n.b * dy);
    r.ty = inv * (n.a * dy - n.c * dx);
    return r;
}

// Both new coordinates are computed from the old pair before either is written.
void map_vertices(VertexData& v, const RelativeTransform& r) {
    for (size_t i = 0; i + 1 < v.vertices.size(); i += 2)
        std::tie(v.vertices[i], v.vertices[i + 1]) = r.point(v.vertices[i], v.vertices[i + 1]);
}

// True when the copy was rewritten.
bool rewrite_for_bone(Attachment& a, const RelativeTransform& r) {
    // Sends the scaled x and y axes through the map and reads angle and lengths back. A shear
    // between the bones cannot be stored in these fields, so the new y axis is taken as
    // perpendicular to the x axis.
    if (auto* region = a.get<RegionAttachment>()) {
        const float c = std::cos(region->rotation * degRad), s = std::sin(region->rotation * degRad);
        const auto [xx, xy] = r.direction(c * region->scaleX, s * region->scaleX);
        const auto [yx, yy] = r.direction(-s * region->scaleY, c * region->scaleY);
        region->rotation = std::atan2(xy, xx) * radDeg;
        region->scaleX = std::sqrt(xx * xx + xy * xy);
        region->scaleY = std::sqrt(yx * yx + yy * yy);
        // Square roots lose the sign: when the mapped axes have changed their turning sense, as
        // with a mirrored bone, a negative scaleY restores it.
        if (xx * yy < xy * yx) region->scaleY = -region->scaleY;
        std::tie(region->x, region->y) = r.point(region->x, region->y);
        RegionAttachment::update_region(*region);
        return true;
    }
    if (auto* point = a.get<PointAttachment>()) {
        const float rad = point->rotation * degRad;
        // The point and a spot one unit ahead of it are both mapped; the line between the results
        // gives the new rotation, even if the map stretches.
        const auto p = r.point(point->x, point->y);
        const auto q = r.point(point->x + std::cos(rad), point->y + std::sin(rad));
        point->x = p.first;
        point->y = p.second;
        point->rotation = std::atan2(q.second - p.second, q.first - p.first) * radDeg;
        return true;
    }
    // False leaves the shared original in the skin; the vertices arrive through the parent.
    if (const auto* mesh = a.get<MeshAttachment>(); mesh && mesh->parent) return false;
    VertexData* v = const_cast<VertexData*>(std::as_const(a).vertex_data());
    // Vertices with a bone list belong to those bones, not to the slot's bone, so a new slot bone
    // does not move them.
    if (!v || v->bones) return false;
    map_vertices(*v, r);
    return true;
}

}  // namespace

// Expects valid indices. The map is taken from the setup pose while the slot still has its old
// bone, so that field is written last.
void move_slot_to_bone(SkeletonData& doc, size_t slot, size_t bone) {
    Skeleton pose(std::make_shared<const SkeletonData>(doc));
    pose.set_bones_to_setup_pose();
    pose.set_slots_to_setup_pose();
    pose.update_world_transform(PhysicsMode::Reset);
    const size_t old = doc.slots[slot].bone;
    const RelativeTransform r = old < pose.bones.size() ? relative_transform(pose.bones[old], pose.bones[bone])
                                                        : RelativeTransform{};
    AttachmentReplacements replaced;
    for (Skin& skin : doc.skins) {
        for (auto& [key, a] : skin.attachments) {
            if (key.slot != slot || !a) continue;
            // An attachment used under several skins or names is rewritten once, and its users
            // keep sharing the result.
            if (auto it = replaced.find(a.get()); it != replaced.end()) {
                a = it->second;
                continue;
            }
            Attachment copy = *a;
            if (!rewrite_for_bone(copy, r)) continue;
            auto value = std::make_shared<const Attachment>(std::move(copy));
            replaced.emplace(a.get(), value);
            a = std::move(value);
        }
    }
    // Linked meshes take their vertices from their parent: they follow the rewritten parent wherever
    // they are stored, so they neither jump now nor after the file is read again.
    follow_linked_meshes(doc, replaced);
    // Needs the linked meshes' replacements as well, so it cannot run earlier.
    follow_replaced_attachments(doc, replaced);
    doc.slots[slot].bone = bone;
}

void delete_bones(EditorApp& app, size_t bone) {
    if (bone >= app.document.bones.size()) return;
    // Tested before push_undo, so a refusal only sets the status.
    if (!leaves_a_bone(app.document, bone)) {
        app.status = "Der letzte Bone kann nicht gelöscht werden";
        return;
    }
    app.push_undo();
    // Kept for the calls below: the cascade has also filled its slot table, which the hidden slots
    // need.
    const DocumentRemap remap = bone_subtree_remap(app.document, bone);
    apply_remap(app.document, remap);
    follow_bones(app, remap.bones);
    follow_slots(app, remap.slots);
    // Selected indices of several kinds may be gone or renumbered, so nothing stays selected.
    app.selection = Selection{};
    app.mark_document_edited();
}

void delete_slot(EditorApp& app, size_t slot) {
    if (slot >= app.document.slots.size()) return;
    app.push_undo();
    // Must precede remove_slot, which shortens the list the count is taken from.
    const IndexTable slots = index_remap(app.document.slots.size(), {slot});
    remove_slot(app.document, slot);
    follow_slots(app, slots);
    app.selection.slot.reset();
    app.selection.keys.clear();  // timeline positions of the selected animation may have moved
    app.mark_document_edited();
}

void reattach_slot(EditorApp& app, size_t slot, size_t bone) {
    SkeletonData& doc = app.document;
    // Hanging a slot on the bone it already has is no edit and gets no undo step.
    if (slot >= doc.slots.size() || bone >= doc.bones.size() || doc.slots[slot].bone == bone) return;
    app.push_undo();
    move_slot_to_bone(doc, slot, bone);
    // The keys keep their values although the vertices beneath them are rewritten; the flag only
    // adds a request to check them.
    bool deformKeys = false;
    for (const auto& animation : doc.animations)
        for (const Timeline& t : animation->timelines)
            if (const auto* d = t.get<DeformTimeline>(); d && d->slot == slot) deformKeys = true;
    app.mark_document_edited();
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
    app.status = "„" + doc.slots[slot].name + "“ hängt jetzt an Bone „" + doc.bones[bone].name + "“" +
                 (deformKeys ? " – Achtung: vorhandene Deform-Keys dieses Slots bitte prüfen" : "");
}

void duplicate_slot(EditorApp& app, size_t slot) {
    if (slot >= app.document.slots.size()) return;
    app.push_undo();
    // Covers the old slots only. The new slot has no entry in it, so a copy of a hidden slot
    // starts visible.
    const IndexTable shift = index_insert(app.document.slots.size(), slot + 1);
    const size_t g = insert_slot_copy(app.document, slot);
    follow_slots(app, shift);
    app.selection.slot = g;
    app.selection.attachment = app.document.slots[g].attachment;
    app.selection.keys.clear();
    app.mark_document_edited();
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
    app.status = "Dupliziert: " + app.document.slots[g].name + " – mit Verschieben (T) an seinen Platz ziehen";
}

void move_slot_in_draw_order(EditorApp& app, size_t slot, int32_t offset) {
    // The sum is signed, so a step below slot 0 is negative and caught by the range test.
    const int64_t target = static_cast<int64_t>(slot) + offset;
    if (slot >= app.document.slots.size() || target < 0 || target >= static_cast<int64_t>(app.document.slots.size()))
        return;
    if (static_cast<size_t>(target) == slot) return;
    app.push_undo();
    swap_slots(app.document, slot, static_cast<size_t>(target));
    // A swap leaves the count as it was, so the table still fits when built afterwards. Slots
    // between the two positions do not move.
    follow_slots(app, index_swap(app.document.slots.size(), slot, static_cast<size_t>(target)));
    app.selection.slot = static_cast<size_t>(target);
    app.mark_document_edited();
}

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
    // An invalid parent makes the bone a root instead of failing.
    b.parent = parent && *parent < doc.bones.size() ? parent : std::nullopt;
    // A taken name would make the file ambiguous: it gets a number like a generated one.
    b.name = unique_name(name.value_or("bone"), [&](const std::string& n) { return name_taken(doc.bones, n); });
    b.x = x;
    b.y = y;
    // Appending shifts no index, so no remap is needed, and the parent stands before the new bone.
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
    // The gap is at the end: with three slots, 0 to 2 stay and 3 is new. The remap runs all the
    // same, because the draw-order keys need the new entry. The bone index is not checked here.
    remap.slots = index_insert(index, index);
    remap.inserted = InsertedSlot{std::nullopt, index, std::nullopt};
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
    // Counted before the new one is added: two IK, one transform and one physics constraint give
    // order 4, behind them if their orders run from 0.
    c.order = static_cast<int32_t>(doc.ik.size() + doc.transform.size() + doc.path.size() + doc.physics.size());
    c.rotate = 1;
    c.step = 1.0f / 60;
    doc.physics.push_back(std::move(c));
    app.selection.constraint = ConstraintRef{ConstraintKind::Physics, doc.physics.size() - 1};
    app.mark_document_edited();
}

// Takes no undo step itself, so a caller that wants one pushes it first. Only the skin index is
// checked.
void set_skin_attachment(EditorApp& app, size_t skin, size_t slot, const std::string& name, Attachment attachment) {
    if (skin >= app.document.skins.size()) return;
    app.document.skins[skin].set_attachment(slot, name, std::move(attachment));
    app.mark_document_edited();
}

void merge_skin(EditorApp& app, size_t from, size_t into) {
    auto& skins = app.document.skins;
    if (from == into || from >= skins.size() || into >= skins.size()) return;
    app.push_undo();
    // The source skin is only read and stays in the list.
    const Skin source = skins[from];
    skins[into].add_skin(source);
    app.mark_document_edited();
}

}  // namespace rw
