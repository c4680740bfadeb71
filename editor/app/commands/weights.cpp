#include <utility>
#include "editor/app/commands/weights.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "editor/app/commands/remap.h"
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

struct Place {
    size_t skin;
    SkinKey key;
};

// Where the document holds the shown mesh: the runtime's skin, then the default skin, then any skin, so
// that a mesh shown from the default skin is edited there. A mesh found nowhere goes under its own name
// into the runtime's skin, else the default skin, else skin 0.
std::optional<Place> mesh_place(const EditorApp& app, size_t slot, const Attachment& shown) {
    const SkeletonData& doc = app.document;
    if (doc.skins.empty()) return std::nullopt;
    std::vector<size_t> order;
    if (app.skeleton.skin && *app.skeleton.skin < doc.skins.size()) order.push_back(*app.skeleton.skin);
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size()) order.push_back(*doc.defaultSkin);
    for (size_t i = 0; i < doc.skins.size(); ++i) order.push_back(i);
    for (size_t skin : order)
        for (const auto& [key, a] : doc.skins[skin].attachments)
            if (key.slot == slot && a.get() == &shown) return Place{skin, key};
    return Place{order.front(), SkinKey{slot, shown.name()}};
}

// World positions of the mesh as the slot shows it; without the slot's deform when asked.
std::vector<float> world_vertices(EditorApp& app, size_t slot, const MeshAttachment& mesh, bool withDeform) {
    std::vector<float> world(mesh.world_length());
    std::vector<float> deform;
    if (!withDeform) std::swap(deform, app.skeleton.slots[slot].deform);
    compute_world_vertices(mesh, app.skeleton, slot, 0, world.size(), world, 0, 2);
    if (!withDeform) std::swap(deform, app.skeleton.slots[slot].deform);
    return world;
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

// Puts the changed mesh in place of the old one; linked meshes of it and timelines follow.
void store(SkeletonData& doc, const Place& place, const std::shared_ptr<const Attachment>& old,
           const std::shared_ptr<const Attachment>& value) {
    doc.skins[place.skin].set_attachment(place.key.slot, place.key.name, value);
    AttachmentReplacements replaced{{old.get(), value}};
    follow_linked_meshes(doc, replaced);
    follow_replaced_attachments(doc, replaced);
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

// Binds the shown mesh and returns the bound mesh, stored in the document and shown by the runtime slot.
std::shared_ptr<const Attachment> bind(EditorApp& app, size_t slot, const std::vector<size_t>& bones) {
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
    const std::vector<float> world = world_vertices(app, slot, *mesh, true);
    MeshAttachment bound = *mesh;
    // A bound mesh has vertices of its own: a linked mesh would take its parent's again when read.
    bound.parent = nullptr;
    std::vector<std::vector<WeightInfluence>> influences;
    std::vector<std::pair<size_t, float>> candidates;
    for (size_t v = 0; v + 1 < world.size(); v += 2) {
        candidates.clear();
        bone_segment_weights(bones, app.skeleton.bones, world[v], world[v + 1], candidates);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& l, const auto& r) { return l.second > r.second; });
        candidates.resize(std::min<size_t>(candidates.size(), 4));
        float sum = 0;
        for (const auto& c : candidates) sum += c.second;
        auto& list = influences.emplace_back();
        for (const auto& [bone, weight] : candidates) {
            const auto [lx, ly] = to_local(app.skeleton.bones[bone], world[v], world[v + 1]);
            list.push_back({bone, lx, ly, weight / sum});
        }
    }
    join(bound, influences);
    const uint64_t key = Attachment::deform_key(*shown);
    // Deform keys made for the old vertex layout do not fit the new one.
    change_deform_timelines(app.document, key, [](Animation& a, const auto& matches) {
        a.timelines.erase_if(matches);
    });
    auto value = std::make_shared<const Attachment>(Attachment{std::move(bound)});
    store(app.document, *place, shown, value);
    app.mark_document_edited();
    Slot& runtime = app.skeleton.slots[slot];
    runtime.attachment = value;
    runtime.deform.clear();
    app.status = "Mesh '" + mesh->name + "' an " + std::to_string(bones.size()) + " Bones gebunden";
    return value;
}

}  // namespace

void auto_weights(EditorApp& app, size_t slot, const std::vector<size_t>& bones) { bind(app, slot, bones); }

void paint_weights(EditorApp& app, size_t slot, size_t bone, float x, float y) {
    if (slot >= app.skeleton.slots.size() || bone >= app.skeleton.bones.size()) return;
    std::shared_ptr<const Attachment> shown = app.skeleton.slots[slot].attachment;
    if (!shown || !shown->get<MeshAttachment>()) return;
    if (!shown->get<MeshAttachment>()->bones) {
        if (slot >= app.document.slots.size()) return;
        shown = bind(app, slot, {app.document.slots[slot].bone});
        if (!shown) return;
    }
    const auto place = mesh_place(app, slot, *shown);
    if (!place) return;
    const MeshAttachment& mesh = *shown->get<MeshAttachment>();
    const std::vector<float> world = world_vertices(app, slot, mesh, true);
    const std::vector<float> rest = world_vertices(app, slot, mesh, false);
    auto influences = split(mesh);
    const size_t count = std::min(influences.size(), world.size() / 2);
    const auto weight_of = [&](const std::vector<WeightInfluence>& list) {
        float w = 0;
        for (const auto& i : list)
            if (i.bone == bone) w += i.weight;
        return w;
    };
    std::vector<float> before(count);
    for (size_t v = 0; v < count; ++v) before[v] = weight_of(influences[v]);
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
    const WeightBrush& brush = app.brush;
    std::vector<size_t> oldCounts(influences.size());
    for (size_t v = 0; v < influences.size(); ++v) oldCounts[v] = influences[v].size();
    const Bone& painted = app.skeleton.bones[bone];
    for (size_t v = 0; v < count; ++v) {
        const float dx = world[2 * v] - x, dy = world[2 * v + 1] - y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (!(dist <= brush.radius)) continue;
        const float q = brush.radius > 0 ? 1 - dist / brush.radius : 1;
        const float strength = brush.strength;
        const float value = strength * q;
        auto& list = influences[v];
        float e = weight_of(list);
        switch (brush.op) {
            case WeightPaintOp::Add: e = std::min(e + value, 1.0f); break;
            case WeightPaintOp::Subtract: e = std::max(e - value, 0.0f); break;
            case WeightPaintOp::Smooth:
                if (!neighbours[v].empty()) {
                    float m = 0;
                    for (size_t n : neighbours[v]) m += before[n];
                    m /= static_cast<float>(neighbours[v].size());
                    e = e + value * (m - e);
                }
                break;
            case WeightPaintOp::Set: e = e + q * (strength - e); break;
        }
        const float px = rest[2 * v], py = rest[2 * v + 1];
        if (std::none_of(list.begin(), list.end(), [&](const auto& i) { return i.bone == bone; })) {
            const auto [lx, ly] = to_local(painted, px, py);
            list.push_back({bone, lx, ly, 0});
        }
        float others = 0;
        for (const auto& i : list)
            if (i.bone != bone) others += i.weight;
        for (auto& i : list) {
            if (i.bone == bone) i.weight = e;
            else i.weight = others > 1e-6f ? i.weight * (1 - e) / others : 1 - e;
        }
        std::erase_if(list, [](const WeightInfluence& i) { return !(i.weight > 0.001f); });
        if (list.empty()) {
            const auto [lx, ly] = to_local(painted, px, py);
            list.push_back({bone, lx, ly, 1});
        }
        float sum = 0;
        for (const auto& i : list) sum += i.weight;
        for (auto& i : list) i.weight /= std::max(sum, 1e-6f);
        // New weights of the same bones would move the vertex unless every influence places it where it
        // is now: each takes the vertex's current position in its bone.
        for (auto& i : list)
            if (i.bone < app.skeleton.bones.size()) std::tie(i.x, i.y) = to_local(app.skeleton.bones[i.bone], px, py);
    }
    MeshAttachment changed = mesh;
    changed.parent = nullptr;  // painted weights are its own: a linked mesh would take its parent's when read
    join(changed, influences);
    bool layout = false;
    for (size_t v = 0; v < influences.size(); ++v) layout |= influences[v].size() != oldCounts[v];
    Slot& runtime = app.skeleton.slots[slot];
    if (layout) {
        // Deform keys follow the new layout: per vertex the mean old offset, once per new influence.
        change_deform_timelines(app.document, Attachment::deform_key(*shown), [&](Animation& a, const auto& matches) {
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
        runtime.deform.clear();
    }
    auto value = std::make_shared<const Attachment>(Attachment{std::move(changed)});
    store(app.document, *place, shown, value);
    runtime.attachment = std::move(value);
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
