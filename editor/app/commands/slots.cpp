#include "editor/app/commands/structure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/skeleton.h"
#include "editor/app/commands/remap.h"
#include "editor/app/state.h"

namespace rw {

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
        std::vector<std::pair<std::string, Attachment>> copies;
        for (const auto& [key, a] : skin.attachments)
            if (key.slot == slot && a) copies.emplace_back(key.name, *a);
        for (auto& [name, a] : copies) skin.set_attachment(g, name, std::move(a));
    }
    return g;
}

void swap_slots(SkeletonData& doc, size_t a, size_t b) {
    DocumentRemap remap;
    remap.slots = index_swap(doc.slots.size(), a, b);
    apply_remap(doc, remap);
}

namespace {

// The map from the old bone's space into the new bone's, both in the setup pose.
struct RelativeTransform {
    float m00 = 0, m01 = 0, m10 = 0, m11 = 0, tx = 0, ty = 0;
    std::pair<float, float> point(float x, float y) const { return {m00 * x + m01 * y + tx, m10 * x + m11 * y + ty}; }
    std::pair<float, float> direction(float x, float y) const { return {m00 * x + m01 * y, m10 * x + m11 * y}; }
};

RelativeTransform relative_transform(const Bone& o, const Bone& n) {
    const float det = n.a * n.d - n.b * n.c;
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

void map_vertices(VertexData& v, const RelativeTransform& r) {
    for (size_t i = 0; i + 1 < v.vertices.size(); i += 2)
        std::tie(v.vertices[i], v.vertices[i + 1]) = r.point(v.vertices[i], v.vertices[i + 1]);
}

// True when the copy was rewritten.
bool rewrite_for_bone(Attachment& a, const RelativeTransform& r) {
    if (auto* region = a.get<RegionAttachment>()) {
        const float c = std::cos(region->rotation * degRad), s = std::sin(region->rotation * degRad);
        const auto [xx, xy] = r.direction(c * region->scaleX, s * region->scaleX);
        const auto [yx, yy] = r.direction(-s * region->scaleY, c * region->scaleY);
        region->rotation = std::atan2(xy, xx) * radDeg;
        region->scaleX = std::sqrt(xx * xx + xy * xy);
        region->scaleY = std::sqrt(yx * yx + yy * yy);
        if (xx * yy < xy * yx) region->scaleY = -region->scaleY;
        std::tie(region->x, region->y) = r.point(region->x, region->y);
        RegionAttachment::update_region(*region);
        return true;
    }
    if (auto* point = a.get<PointAttachment>()) {
        const float rad = point->rotation * degRad;
        const auto p = r.point(point->x, point->y);
        const auto q = r.point(point->x + std::cos(rad), point->y + std::sin(rad));
        point->x = p.first;
        point->y = p.second;
        point->rotation = std::atan2(q.second - p.second, q.first - p.first) * radDeg;
        return true;
    }
    if (const auto* mesh = a.get<MeshAttachment>(); mesh && mesh->parent) return false;
    VertexData* v = const_cast<VertexData*>(std::as_const(a).vertex_data());
    if (!v || v->bones) return false;
    map_vertices(*v, r);
    return true;
}

}  // namespace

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
    follow_replaced_attachments(doc, replaced);
    doc.slots[slot].bone = bone;
}

void reattach_slot(EditorApp& app, size_t slot, size_t bone) {
    SkeletonData& doc = app.document;
    if (slot >= doc.slots.size() || bone >= doc.bones.size() || doc.slots[slot].bone == bone) return;
    app.push_undo();
    move_slot_to_bone(doc, slot, bone);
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
    const int64_t target = static_cast<int64_t>(slot) + offset;
    if (slot >= app.document.slots.size() || target < 0 || target >= static_cast<int64_t>(app.document.slots.size()))
        return;
    if (static_cast<size_t>(target) == slot) return;
    app.push_undo();
    swap_slots(app.document, slot, static_cast<size_t>(target));
    follow_slots(app, index_swap(app.document.slots.size(), slot, static_cast<size_t>(target)));
    app.selection.slot = static_cast<size_t>(target);
    app.mark_document_edited();
}

}  // namespace rw
