#pragma once
// What lies under a point of the canvas, and the bone geometry the tools share. Plain functions on
// the posed skeleton and the drawn batches, in world units.
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/skeleton.h"
#include "editor/app/state.h"
#include "editor/ui/viewport/drag.h"
#include "render/batches.h"
#include "render/debug.h"

namespace rw {

// The bone whose segment passes within `radius` of the point (a joint counts twice as close to the
// bone starting there); `size` is the length given to bones without one. Lowest index on ties.
std::optional<size_t> bone_under_point(const Skeleton& skeleton, Vec2 p, float radius, float size);

// The slot of the topmost shown triangle containing the point (edges count as inside).
template <class Shown>
std::optional<size_t> slot_under_point(const std::vector<RenderBatch>& batches, Vec2 p, Shown&& shown) {
    std::optional<size_t> hit;
    for (const RenderBatch& batch : batches) {
        const size_t triangles = std::min(batch.indices.size() / 3, batch.triangle_slots.size());
        const size_t n = batch.vertices.size();
        for (size_t t = 0; t < triangles; ++t) {
            const uint32_t i0 = batch.indices[3 * t], i1 = batch.indices[3 * t + 1], i2 = batch.indices[3 * t + 2];
            if (i0 >= n || i1 >= n || i2 >= n) continue;
            const RenderVertex &a = batch.vertices[i0], &b = batch.vertices[i1], &c = batch.vertices[i2];
            const float d0 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const float d1 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
            const float d2 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
            const bool negative = d0 < 0 || d1 < 0 || d2 < 0, positive = d0 > 0 || d1 > 0 || d2 > 0;
            if (negative && positive) continue;
            if (shown(batch.triangle_slots[t])) hit = batch.triangle_slots[t];
        }
    }
    return hit;
}

// Shift or command adds the bone, or removes it when selected; otherwise it becomes the selection.
// The constraint and the vertex are dropped either way.
void toggle_selection(EditorApp& app, size_t bone, bool shift, bool command);

// A world point in the bone's local frame ((0, 0) for a degenerate matrix); a world vector with
// the second form.
Vec2 bone_world_to_local(const Bone& bone, Vec2 world);
Vec2 bone_world_vector_to_local(const Bone& bone, Vec2 vector);

// The selected bones' local values (override, pose or setup) and world origins, in selection order;
// bones the document or the instance no longer has are left out.
std::vector<BoneSnapshot> snapshot_selected_bones(const EditorApp& app);

// The bone whose tip lies within `radius` of the point; bones without length never.
std::optional<size_t> pick_bone_at(const std::vector<Bone>& bones, Vec2 p, float radius);

// The bones' drawn size in world units: 14 points times the bone scale, the zoom taken as at least
// 0.05. Drawing and picking share it, so a bone is hit where it is seen.
float bone_marker_size(const ViewOptions& view, float zoom);
// The debug overlay's options for the view: sizes from the zoom, the flags of the View menu.
DebugOptions view_debug_options(const ViewOptions& view, float zoom);

// World positions (x, y pairs) of the mesh, bounding box, clipping polygon or path the slot shows.
std::optional<std::vector<float>> slot_world_vertices(const Skeleton& skeleton, size_t slot);

// The first vertex of the list closer than `radius` to the point.
std::optional<size_t> vertex_near(const std::vector<float>& world, Vec2 p, float radius);

// The Rotate tool's turn in degrees about `origin` from `start` to `current`, wrapped into
// (-180, 180]; with snap the turn itself is rounded to 15 degrees.
float rotate_delta(Vec2 origin, Vec2 start, Vec2 current, bool snap);

}  // namespace rw
