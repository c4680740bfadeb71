#include "editor/app/commands/weights.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/remap.h"
#include "format/timeline_order.h"
#include "editor/app/state.h"

namespace rw {

void bone_segment_weights(const std::vector<size_t>& bones, const std::vector<Bone>& skeletonBones, float x, float y,
                          std::vector<std::pair<size_t, float>>& out) {
    for (size_t index : bones) {
        if (index >= skeletonBones.size()) continue;
        const Bone& b = skeletonBones[index];
        const float length = std::max(b.data.length, 1.0f);
        const float sx = b.a * length, sy = b.c * length;
        const float px = x - b.worldX, py = y - b.worldY;
        const float squared = sx * sx + sy * sy;
        float dx = px, dy = py;
        if (squared >= 1e-9f) {
            const float t = std::clamp((px * sx + py * sy) / squared, 0.0f, 1.0f);
            dx = px - t * sx;
            dy = py - t * sy;
        }
        const float d = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
        out.emplace_back(index, 1.0f / (d * d));
    }
}

namespace {

std::pair<float, float> to_local(const Bone& b, float px, float py) {
    const float det = b.a * b.d - b.b * b.c;
    if (std::fabs(det) < 1e-12f) return {0, 0};
    const float dx = px - b.worldX, dy = py - b.worldY;
    return {(b.d * dx - b.b * dy) / det, (b.a * dy - b.c * dx) / det};
}

// Where a weights edit stores the mesh: the edited skin, under the key the slot shows it by, as the
// vertex tool and the attachment rows store theirs. A mesh shown from another skin (the default skin's,
// while skin B is active) becomes B's own copy, so the original, its linked meshes and its deform keys
// stay as they are for every other skin. A linked mesh gets weights of its own and so becomes a plain
// mesh, with the key the reader gives one there: its parent's keys stay the parent's.
struct MeshPlace {
    AttachmentEditPlace at;
    bool copy = false;       // stored under a key of its own, its timelines taken from the shown mesh
    bool unlinks = false;    // a linked mesh stored in place: the timelines taken leave the old key
    uint64_t deformKey = 0;  // of the stored mesh
};

std::optional<MeshPlace> mesh_place(const EditorApp& app, size_t slot, const Attachment& shown) {
    auto at = attachment_edit_place(app, slot, shown);
    if (!at) return std::nullopt;
    const auto* mesh = shown.get<MeshAttachment>();
    const bool unlinks = !at->copyDeformKey && mesh && mesh->parent;
    if (unlinks) at->copyDeformKey = own_deform_key(app.document, at->skin, slot, shown);
    return MeshPlace{*at, at->copyDeformKey.has_value(), unlinks, at->copyDeformKey.value_or(Attachment::deform_key(shown))};
}

// World positions of the mesh in the given pose of the slot.
std::vector<float> world_vertices(const Skeleton& pose, size_t slot, const MeshAttachment& mesh) {
    std::vector<float> world(mesh.world_length());
    compute_world_vertices(mesh, pose, slot, 0, world.size(), world, 0, 2);
    return world;
}

// The instance in its setup pose, the slot still showing `shown` without deform: painting in any pose
// places new influences where the vertex is in the setup pose, so the setup mesh keeps its shape.
Skeleton setup_pose(const EditorApp& app, size_t slot, const std::shared_ptr<const Attachment>& shown) {
    Skeleton setup = app.skeleton;
    setup.set_to_setup_pose();
    setup.slots[slot].attachment = shown;
    setup.slots[slot].deform.clear();
    setup.update_world_transform(PhysicsMode::Pose);
    return setup;
}

std::vector<std::vector<WeightInfluence>> split(const MeshAttachment& mesh) {
    std::vector<std::vector<WeightInfluence>> out;
    const auto& groups = *mesh.bones;
    size_t v = 0;
    for (size_t i = 0; i < groups.size();) {
        const size_t n = groups[i++];
        auto& list = out.emplace_back();
        for (size_t k = 0; k < n && i < groups.size(); ++k, ++i, v += 3) {
            if (v + 2 >= mesh.vertices.size()) break;
            list.push_back({groups[i], mesh.vertices[v], mesh.vertices[v + 1], mesh.vertices[v + 2]});
        }
    }
    return out;
}

void join(MeshAttachment& mesh, const std::vector<std::vector<WeightInfluence>>& influences) {
    std::vector<uint32_t> bones;
    std::vector<float> vertices;
    for (const auto& list : influences) {
        bones.push_back(static_cast<uint32_t>(list.size()));
        for (const WeightInfluence& w : list) {
            bones.push_back(static_cast<uint32_t>(w.bone));
            vertices.insert(vertices.end(), {w.x, w.y, w.weight});
        }
    }
    mesh.bones = std::move(bones);
    mesh.vertices = std::move(vertices);
}

// Every animation's deform timelines of the deform key, each animation copied once when it has one.
template <class Change>
void change_deform_timelines(SkeletonData& doc, uint64_t deformKey, Change&& change) {
    for (auto& animation : doc.animations) {
        const auto matches = [&](const Timeline& t) {
            const auto* d = t.get<DeformTimeline>();
            return d && d->attachment && Attachment::deform_key(*d->attachment) == deformKey;
        };
        if (std::none_of(animation->timelines.begin(), animation->timelines.end(), matches)) continue;
        auto copy = std::make_shared<Animation>(*animation);
        change(*copy, matches);
        copy->rebuild_property_ids();
        animation = std::move(copy);
    }
}

// The slot's Deform timelines of a linked mesh that became a plain mesh, once taken by it: the
// parent's timelines on other slots stay.
void drop_linked_timelines(SkeletonData& doc, size_t slot, uint64_t deformKey) {
    change_deform_timelines(doc, deformKey, [&](Animation& a, const auto& matches) {
        a.timelines.erase_if([&](const Timeline& t) { return matches(t) && t.get<DeformTimeline>()->slot == slot; });
    });
}

// Binds the shown mesh with weights and local positions measured in `pose`, and returns the bound
// mesh, stored in the document and shown by the runtime slot.
std::shared_ptr<const Attachment> bind_to_bones(EditorApp& app, size_t slot, const std::vector<size_t>& bones,
                                       const Skeleton& pose) {
    if (slot >= app.skeleton.slots.size()) return nullptr;
    const std::shared_ptr<const Attachment> shown = app.skeleton.slots[slot].attachment;
    if (!shown) return nullptr;
    const auto* mesh = shown->get<MeshAttachment>();
    if (!mesh) {
        app.status = "Auto-Weights: Slot hat kein Mesh";
        return nullptr;
    }
    if (bones.empty()) {
        app.status = "Auto-Weights: Bones auswählen (Strg+Klick)";
        return nullptr;
    }
    const auto place = mesh_place(app, slot, *shown);
    if (!place) return nullptr;
    app.push_undo();
    const std::vector<float> world = world_vertices(pose, slot, *mesh);
    MeshAttachment bound = *mesh;
    // A bound mesh has vertices of its own: a linked mesh would take its parent's again when read.
    bound.parent = nullptr;
    bound.deformKey = place->deformKey;
    std::vector<std::vector<WeightInfluence>> influences;
    std::vector<std::pair<size_t, float>> candidates;
    for (size_t v = 0; v + 1 < world.size(); v += 2) {
        candidates.clear();
        bone_segment_weights(bones, pose.bones, world[v], world[v + 1], candidates);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& l, const auto& r) { return l.second > r.second; });
        candidates.resize(std::min<size_t>(candidates.size(), 4));
        float sum = 0;
        for (const auto& c : candidates) sum += c.second;
        auto& list = influences.emplace_back();
        for (const auto& [bone, weight] : candidates) {
            const auto [lx, ly] = to_local(pose.bones[bone], world[v], world[v + 1]);
            list.push_back({bone, lx, ly, weight / sum});
        }
    }
    join(bound, influences);
    // Deform keys made for the old vertex layout do not fit the new one. A copy takes none of the
    // original's; a linked mesh drops its own, never its parent's.
    if (place->unlinks) drop_linked_timelines(app.document, slot, Attachment::deform_key(*shown));
    else if (!place->copy)
        change_deform_timelines(app.document, place->deformKey, [](Animation& a, const auto& matches) {
            a.timelines.erase_if(matches);
        });
    auto value = store_attachment_edit(app, slot, *shown, place->at, Attachment{std::move(bound)}, false);
    Slot& runtime = app.skeleton.slots[slot];
    runtime.attachment = value;
    runtime.deform.clear();
    app.status = "Mesh '" + mesh->name + "' an " + std::to_string(bones.size()) + " Bones gebunden";
    return value;
}

float painted_weight(const std::vector<WeightInfluence>& list, size_t bone) {
    float w = 0;
    for (const auto& i : list)
        if (i.bone == bone) w += i.weight;
    return w;
}

// Each vertex's neighbours along the edges of the whole triangles, in order of first meeting.
std::vector<std::vector<size_t>> neighbour_lists(const MeshAttachment& mesh, size_t count) {
    std::vector<std::vector<size_t>> neighbours(count);
    const auto link = [&](size_t a, size_t b) {
        if (a >= count || b >= count) return;
        if (std::find(neighbours[a].begin(), neighbours[a].end(), b) == neighbours[a].end()) neighbours[a].push_back(b);
        if (std::find(neighbours[b].begin(), neighbours[b].end(), a) == neighbours[b].end()) neighbours[b].push_back(a);
    };
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const size_t a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
        link(a, b);
        link(b, c);
        link(c, a);
    }
    return neighbours;
}

// The painted bone's new weight at a vertex: `e` now, `q` the brush falloff there, `mean` the mean of
// the neighbours' weights before the dab (none without neighbours).
float brushed_weight(const WeightBrush& brush, float e, float q, std::optional<float> mean) {
    const float value = brush.strength * q;
    switch (brush.op) {
        case WeightPaintOp::Add: return std::min(e + value, 1.0f);
        case WeightPaintOp::Subtract: return std::max(e - value, 0.0f);
        case WeightPaintOp::Smooth: return mean ? e + value * (*mean - e) : e;
        case WeightPaintOp::Set: return e + q * (brush.strength - e);
    }
    return e;
}

// Gives the painted bone the weight `e` and the other influences the rest in their proportions, drops
// the negligible ones and renormalises. `local` places a new influence of the painted bone.
void set_painted_weight(std::vector<WeightInfluence>& list, size_t bone, float e, std::pair<float, float> local) {
    auto painted = std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.bone == bone; });
    if (painted == list.end()) painted = list.insert(list.end(), {bone, local.first, local.second, 0});
    // Existing influences keep their local positions: only weights change, so the setup mesh stays.
    local = {painted->x, painted->y};
    float others = 0;
    for (const auto& i : list)
        if (i.bone != bone) others += i.weight;
    for (auto& i : list) {
        if (i.bone == bone) i.weight = e;
        else i.weight = others > 1e-6f ? i.weight * (1 - e) / others : 1 - e;
    }
    std::erase_if(list, [](const WeightInfluence& i) { return !(i.weight > 0.001f); });
    if (list.empty()) list.push_back({bone, local.first, local.second, 1});
    float sum = 0;
    for (const auto& i : list) sum += i.weight;
    for (auto& i : list) i.weight /= std::max(sum, 1e-6f);
}

// Rewrites the mesh's deform keys for a new influence layout: per vertex the mean old offset, once per
// new influence.
void carry_deform_keys(SkeletonData& doc, uint64_t deformKey, const std::vector<size_t>& oldCounts,
                       const std::vector<std::vector<WeightInfluence>>& influences) {
    change_deform_timelines(doc, deformKey, [&](Animation& a, const auto& matches) {
        for (size_t i = 0; i < a.timelines.size(); ++i) {
            if (!matches(std::as_const(a.timelines)[i])) continue;
            for (auto& frame : a.timelines.edit(i).get<DeformTimeline>()->vertices) {
                std::vector<float> out;
                size_t read = 0;
                for (size_t v = 0; v < influences.size(); ++v) {
                    float sx = 0, sy = 0;
                    for (size_t k = 0; k < oldCounts[v]; ++k, read += 2) {
                        sx += read < frame.size() ? frame[read] : 0;
                        sy += read + 1 < frame.size() ? frame[read + 1] : 0;
                    }
                    if (oldCounts[v]) {
                        sx /= static_cast<float>(oldCounts[v]);
                        sy /= static_cast<float>(oldCounts[v]);
                    }
                    for (size_t k = 0; k < influences[v].size(); ++k) out.insert(out.end(), {sx, sy});
                }
                frame = std::move(out);
            }
        }
    });
}

}  // namespace

void auto_weights(EditorApp& app, size_t slot, const std::vector<size_t>& bones) {
    bind_to_bones(app, slot, bones, app.skeleton);
}

void paint_weights(EditorApp& app, size_t slot, size_t bone, float x, float y) {
    if (slot >= app.skeleton.slots.size() || bone >= app.skeleton.bones.size()) return;
    std::shared_ptr<const Attachment> shown = app.skeleton.slots[slot].attachment;
    if (!shown || !shown->get<MeshAttachment>()) return;
    if (!shown->get<MeshAttachment>()->bones) {
        if (slot >= app.document.slots.size()) return;
        shown = bind_to_bones(app, slot, {app.document.slots[slot].bone}, setup_pose(app, slot, shown));
        if (!shown) return;
    }
    const auto place = mesh_place(app, slot, *shown);
    if (!place) return;
    const MeshAttachment& mesh = *shown->get<MeshAttachment>();
    const std::vector<float> world = world_vertices(app.skeleton, slot, mesh);
    const Skeleton setup = setup_pose(app, slot, shown);
    const std::vector<float> setupWorld = world_vertices(setup, slot, mesh);
    auto influences = split(mesh);
    const size_t count = std::min(influences.size(), world.size() / 2);
    std::vector<float> before(count);
    for (size_t v = 0; v < count; ++v) before[v] = painted_weight(influences[v], bone);
    const auto neighbours = neighbour_lists(mesh, count);
    std::vector<size_t> oldCounts(influences.size());
    for (size_t v = 0; v < influences.size(); ++v) oldCounts[v] = influences[v].size();

    const WeightBrush& brush = app.brush;
    for (size_t v = 0; v < count; ++v) {
        const float dx = world[2 * v] - x, dy = world[2 * v + 1] - y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (!(dist <= brush.radius)) continue;
        const float q = brush.radius > 0 ? 1 - dist / brush.radius : 1;
        std::optional<float> mean;
        if (!neighbours[v].empty()) {
            float m = 0;
            for (size_t n : neighbours[v]) m += before[n];
            mean = m / static_cast<float>(neighbours[v].size());
        }
        const float e = brushed_weight(brush, painted_weight(influences[v], bone), q, mean);
        set_painted_weight(influences[v], bone, e, to_local(setup.bones[bone], setupWorld[2 * v], setupWorld[2 * v + 1]));
    }

    MeshAttachment changed = mesh;
    changed.parent = nullptr;  // painted weights are its own: a linked mesh would take its parent's when read
    changed.deformKey = place->deformKey;
    join(changed, influences);
    bool layout = false;
    for (size_t v = 0; v < influences.size(); ++v) layout |= influences[v].size() != oldCounts[v];
    Slot& runtime = app.skeleton.slots[slot];
    const auto value = std::make_shared<const Attachment>(Attachment{std::move(changed)});
    // A copy takes the original's keys first, so that a new layout carries them as it carries its own.
    if (place->copy) copy_deform_timelines(app.document, slot, *shown, value);
    if (place->unlinks) drop_linked_timelines(app.document, slot, Attachment::deform_key(*shown));
    if (layout) carry_deform_keys(app.document, place->deformKey, oldCounts, influences);
    if (layout) runtime.deform.clear();
    replace_skin_attachment(app.document, place->at.skin, slot, place->at.name, value);
    if (place->copy) order_document_timelines(app.document);
    runtime.attachment = value;
    app.mark_document_edited();
}

std::optional<std::vector<float>> bone_vertex_weights(const EditorApp& app, size_t slot, size_t bone) {
    if (slot >= app.skeleton.slots.size()) return std::nullopt;
    const auto& shown = app.skeleton.slots[slot].attachment;
    const auto* mesh = shown ? shown->get<MeshAttachment>() : nullptr;
    if (!mesh || !mesh->bones) return std::nullopt;
    std::vector<float> out;
    for (const auto& list : split(*mesh)) {
        float w = 0;
        for (const auto& i : list)
            if (i.bone == bone) w += i.weight;
        out.push_back(w);
    }
    return out;
}

}  // namespace rw
