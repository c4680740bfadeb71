/*
 * Duplicates a slot, exchanges two slots in the draw order, and hangs a slot on another bone while
 * keeping its attachments in place as far as they can express it. Edits of the slot list build an
 * index table for apply_remap, and the app commands hand the same renumbering to follow_slots for
 * the editor's hidden slots. A reattachment measures the map between both bones first, rewrites
 * copies of the attachments, then lets linked meshes and after them the timelines follow the
 * replacements. The app commands check their arguments before push_undo, so a refused call adds no
 * undo step.
 */
#include "editor/app/commands/structure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/skeleton.h"
#include "editor/app/commands/remap.h"
#include "editor/app/state.h"

namespace rw {

// The index must be valid; nothing here checks it. The copy goes directly behind its source, so
// the source keeps its index and is still found under slot after the remap.
size_t insert_slot_copy(SkeletonData& doc, size_t slot) {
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
    doc.slots[g] = std::move(copy);
    for (Skin& skin : doc.skins) {
        // Collected first, because set_attachment below writes into the same attachments this loop
        // walks.
        std::vector<std::pair<std::string, std::shared_ptr<const Attachment>>> sources;
        for (const auto& [key, a] : skin.attachments)
            if (key.slot == slot && a) sources.emplace_back(key.name, a);
        // A linked mesh whose parent the slot holds links to the parent's copy, so the copy is a slot
        // of its own: edits of the source's meshes do not reach it, nor the other way round.
        std::unordered_map<const Attachment*, std::shared_ptr<const Attachment>> copies;
        // The null entries mark what the slot holds, so copy_of can recognise a parent that needs
        // a copy before that copy exists.
        for (const auto& [name, a] : sources) copies.emplace(a.get(), nullptr);
        const auto copy_of = [&](const auto& self, const Attachment* a) -> std::shared_ptr<const Attachment> {
            // Each attachment is copied once, so names that share one also share its copy. If B
            // links to A and both are here, copying B first copies A and points B's copy at it; a
            // later request for A returns that same copy.
            auto& made = copies[a];
            if (made) return made;
            Attachment copy = *a;
            made = std::make_shared<const Attachment>(*a);  // stands in while a broken chain loops back
            if (auto* mesh = copy.get<MeshAttachment>(); mesh && mesh->parent && copies.contains(mesh->parent.get()))
                mesh->parent = self(self, mesh->parent.get());
            auto value = std::make_shared<const Attachment>(std::move(copy));
            copies[a] = value;
            return value;
        };
        for (const auto& [name, a] : sources) skin.set_attachment(g, name, copy_of(copy_of, a.get()));
    }
    return g;
}

// Only the slot table is filled; the empty tables leave the other kinds of element where they are.
void swap_slots(SkeletonData& doc, size_t a, size_t b) {
    DocumentRemap remap;
    remap.slots = index_swap(doc.slots.size(), a, b);
    apply_remap(doc, remap);
}

namespace {

// The map from the old bone's space into the new bone's, both in the setup pose.
struct RelativeTransform {
    // Two matrix rows and an offset. The default is all zeros, not the identity, so it sends every
    // point to the origin.
    float m00 = 0, m01 = 0, m10 = 0, m11 = 0, tx = 0, ty = 0;
    std::pair<float, float> point(float x, float y) const { return {m00 * x + m01 * y + tx, m10 * x + m11 * y + ty}; }
    // A direction has no place, so the offset is left out.
    std::pair<float, float> direction(float x, float y) const { return {m00 * x + m01 * y, m10 * x + m11 * y}; }
};

// Applies the old bone's world matrix, then the inverse of the new one's. With the old bone
// unscaled at (10, 0) and the new one scaled by 2 at (4, 0), det is 4, m00 is 0.5 and tx is 3: the
// old origin becomes (3, 0), which the new bone puts at 4 + 2 * 3 = 10 again.
RelativeTransform relative_transform(const Bone& o, const Bone& n) {
    const float det = n.a * n.d - n.b * n.c;
    // A new bone scaled flat has no inverse; the zero factor avoids the division and makes the
    // whole map zero.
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

// Expects plain x, y pairs, so callers leave out vertices with a bone list. An unpaired last float
// stays untouched.
void map_vertices(VertexData& v, const RelativeTransform& r) {
    for (size_t i = 0; i + 1 < v.vertices.size(); i += 2)
        std::tie(v.vertices[i], v.vertices[i + 1]) = r.point(v.vertices[i], v.vertices[i + 1]);
}

// True when the copy was rewritten.
bool rewrite_for_bone(Attachment& a, const RelativeTransform& r) {
    if (auto* region = a.get<RegionAttachment>()) {
        // The region's two scaled axes go through the map, and rotation and scale are read back
        // from the results. A region has no shear here: rotation follows the x axis, and of the y
        // axis only length and side survive.
        const float c = std::cos(region->rotation * degRad), s = std::sin(region->rotation * degRad);
        const auto [xx, xy] = r.direction(c * region->scaleX, s * region->scaleX);
        const auto [yx, yy] = r.direction(-s * region->scaleY, c * region->scaleY);
        region->rotation = std::atan2(xy, xx) * radDeg;
        region->scaleX = std::sqrt(xx * xx + xy * xy);
        region->scaleY = std::sqrt(yx * yx + yy * yy);
        // Lengths are positive, so a mirroring shows only in the sign of the cross product and is
        // kept in scaleY. For scale (-1, 1) under an identity map the axes are (-1, 0) and (0, 1):
        // the result is half a turn with scale (1, -1), which looks the same.
        if (xx * yy < xy * yx) region->scaleY = -region->scaleY;
        std::tie(region->x, region->y) = r.point(region->x, region->y);
        // Comes last, when rotation, scale and position all hold their new values.
        RegionAttachment::update_region(*region);
        return true;
    }
    if (auto* point = a.get<PointAttachment>()) {
        const float rad = point->rotation * degRad;
        const auto p = r.point(point->x, point->y);
        // A second point one unit ahead goes through the map too; the angle from the first to the
        // second is the new rotation, with the offset cancelled out.
        const auto q = r.point(point->x + std::cos(rad), point->y + std::sin(rad));
        point->x = p.first;
        point->y = p.second;
        point->rotation = std::atan2(q.second - p.second, q.first - p.first) * radDeg;
        return true;
    }
    // A linked mesh has its vertices from its parent, so follow_linked_meshes deals with it later.
    if (const auto* mesh = a.get<MeshAttachment>(); mesh && mesh->parent) return false;
    VertexData* v = const_cast<VertexData*>(std::as_const(a).vertex_data());
    if (!v || v->bones) return false;
    map_vertices(*v, r);
    return true;
}

// Compares exactly, without tolerance: it asks whether a parent's replacement still holds the very
// values a linked mesh shows.
bool same_geometry(const VertexData& a, const VertexData& b) {
    return a.vertices == b.vertices && a.bones == b.bones;
}

void note_once(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// What a reattachment could not leave as it was, named for the status line.
struct SlotMove {
    std::vector<std::string> unlinked;  // linked meshes of other slots that now hold their own vertices
    std::vector<std::string> moved;     // linked meshes of the slot itself that take unmoved vertices
};

// Both indices must be valid. The slot's bone changes only at the end, since the old one is needed
// to measure the map.
SlotMove move_slot(SkeletonData& doc, size_t slot, size_t bone) {
    // Posed on a copy of the document, so the map comes from the setup pose, whatever the editor
    // is showing.
    Skeleton pose(std::make_shared<const SkeletonData>(doc));
    pose.set_bones_to_setup_pose();
    pose.set_slots_to_setup_pose();
    pose.update_world_transform(PhysicsMode::Reset);
    const size_t old = doc.slots[slot].bone;
    const RelativeTransform r = old < pose.bones.size() ? relative_transform(pose.bones[old], pose.bones[bone])
                                                        : RelativeTransform{};
    SlotMove report;
    struct InPlace {
        size_t skin;
        std::string key;
        std::vector<float> vertices;  // where the vertices must be for the mesh to stay in place
    };
    std::vector<InPlace> linkedHere;
    AttachmentReplacements replaced;
    // Replaced values stay alive while their addresses key the map.
    std::vector<std::shared_ptr<const Attachment>> keepAlive;
    for (size_t k = 0; k < doc.skins.size(); ++k) {
        for (auto& [key, a] : doc.skins[k].attachments) {
            if (key.slot != slot || !a) continue;
            // The wanted positions are noted before anything is replaced; they are compared once
            // all links have been followed.
            if (const auto* mesh = a->get<MeshAttachment>(); mesh && mesh->parent && !mesh->bones) {
                VertexData mapped = *mesh;
                map_vertices(mapped, r);
                linkedHere.push_back({k, key.name, std::move(mapped.vertices)});
            }
            // Skins that share an attachment go on sharing its replacement, and it is not mapped
            // twice.
            if (auto it = replaced.find(a.get()); it != replaced.end()) {
                a = it->second;
                continue;
            }
            Attachment copy = *a;
            if (!rewrite_for_bone(copy, r)) continue;
            auto value = std::make_shared<const Attachment>(std::move(copy));
            replaced.emplace(a.get(), value);
            // Must happen before the assignment below, which may release the last reference and
            // free the address for a later copy.
            keepAlive.push_back(a);
            a = std::move(value);
        }
    }
    // Linked meshes share their parent's vertices and read them in their own slot's bone space. Those of
    // the slot follow the rewritten parent; those of other slots, which this command must not move, keep
    // the vertices they showed: as a mesh of their own when the parent's changed.
    follow_linked_meshes(doc, replaced, [&](const SkinKey& key, MeshAttachment& linked,
                                            const std::shared_ptr<const Attachment>& parent) {
        const auto* newParent = parent->get<MeshAttachment>();
        // In the slot itself the link always wins, even if the mesh moves by it. Elsewhere it
        // survives only while the parent's vertices and bones are unchanged, for example when both
        // bones have the same setup transform.
        if (key.slot == slot || (newParent && same_geometry(*newParent, linked))) {
            if (newParent) static_cast<VertexData&>(linked) = static_cast<const VertexData&>(*newParent);
            linked.parent = parent;
        } else {
            // The vertices are not touched, so the mesh keeps showing what it showed.
            linked.parent = nullptr;
            linked.timelines = true;
            note_once(report.unlinked, "„" + key.name + "“ in „" + doc.slots[key.slot].name + "“");
        }
    });
    // Runs after the linked meshes, whose own replacements have joined the map by then.
    follow_replaced_attachments(doc, replaced);
    for (const InPlace& here : linkedHere) {
        const auto a = doc.skins[here.skin].get_attachment(slot, here.key);
        const VertexData* v = a ? a->vertex_data() : nullptr;
        if (!v || v->vertices.size() != here.vertices.size()) continue;
        // The tolerance absorbs rounding: 5.0005 for a wanted 5 passes, 7 is reported. A typical
        // case is a parent held by another slot, which was not rewritten. One vertex off is enough
        // to name the mesh.
        for (size_t i = 0; i < here.vertices.size(); ++i)
            if (std::fabs(v->vertices[i] - here.vertices[i]) > 1e-3f) {
                note_once(report.moved, "„" + here.key + "“");
                break;
            }
    }
    doc.slots[slot].bone = bone;
    return report;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// For callers without a status line: the report is dropped, and the indices must already be
// checked.
void move_slot_to_bone(SkeletonData& doc, size_t slot, size_t bone) { move_slot(doc, slot, bone); }

void reattach_slot(EditorApp& app, size_t slot, size_t bone) {
    SkeletonData& doc = app.document;
    if (slot >= doc.slots.size() || bone >= doc.bones.size() || doc.slots[slot].bone == bone) return;
    app.push_undo();
    const SlotMove moved = move_slot(doc, slot, bone);
    // Deform keys are pointed at the new attachments but their values are not mapped to the new
    // bone, so the status asks the user to check them.
    bool deformKeys = false;
    for (const auto& animation : doc.animations)
        for (const Timeline& t : animation->timelines)
            if (const auto* d = t.get<DeformTimeline>(); d && d->slot == slot) deformKeys = true;
    app.mark_document_edited();
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
    app.status = "„" + doc.slots[slot].name + "“ hängt jetzt an Bone „" + doc.bones[bone].name + "“" +
                 (deformKeys ? " – Achtung: vorhandene Deform-Keys dieses Slots bitte prüfen" : "");
    if (!moved.unlinked.empty())
        app.status += " – als eigene Meshes an ihrer Stelle behalten (nicht mehr verlinkt): " + joined(moved.unlinked);
    if (!moved.moved.empty())
        app.status += " – Linked Meshes nicht an ihrer Stelle (Vertices vom Parent): " + joined(moved.moved);
}

void duplicate_slot(EditorApp& app, size_t slot) {
    if (slot >= app.document.slots.size()) return;
    app.push_undo();
    // Built from the count before the insertion, as the table runs over old positions. With three
    // slots and slot 0 duplicated, hidden slots 1 and 2 become 2 and 3; the copy at 1 starts
    // visible.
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
    // Signed and wide, so one step down from slot 0 gives -1 and is refused instead of wrapping to
    // a huge index.
    const int64_t target = static_cast<int64_t>(slot) + offset;
    if (slot >= app.document.slots.size() || target < 0 || target >= static_cast<int64_t>(app.document.slots.size()))
        return;
    if (static_cast<size_t>(target) == slot) return;
    app.push_undo();
    // Exchanges the two ends rather than shifting what lies between: moving slot 1 by 2 in a, b,
    // c, d gives a, d, c, b.
    swap_slots(app.document, slot, static_cast<size_t>(target));
    follow_slots(app, index_swap(app.document.slots.size(), slot, static_cast<size_t>(target)));
    app.selection.slot = static_cast<size_t>(target);
    app.mark_document_edited();
}

}  // namespace rw
