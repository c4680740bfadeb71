/*
 * Turns a posed skeleton into lists of coloured bones, lines and points for a debug view; nothing
 * is drawn here. build_debug_overlay first adds bones and IK markers, then walks the draw order
 * and adds shapes for each slot's attachment. Each kind is switched by its own option, and
 * vertex-based kinds share one buffer of world vertices that is refilled per attachment.
 */
#include "render/debug.h"

#include <algorithm>
#include <cmath>

#include "core/skeleton.h"
#include "render/batches.h"

namespace rw {

namespace {

constexpr Color kBone{0.0f, 0.8f, 1.0f, 0.9f};
constexpr Color kSelectedBone{1.0f, 0.85f, 0.1f, 1.0f};
constexpr Color kIkTarget{1.0f, 0.3f, 0.9f, 0.9f};
constexpr Color kIkLine{1.0f, 0.3f, 0.9f, 0.4f};
constexpr Color kRegion{0.6f, 0.6f, 0.6f, 0.6f};
constexpr Color kMesh{0.2f, 0.9f, 0.5f, 0.7f};
constexpr Color kBoundingBox{0.38f, 0.94f, 0.0f, 0.9f};
constexpr Color kClipping{0.9f, 0.1f, 0.1f, 0.9f};
constexpr Color kPath{1.0f, 0.5f, 0.0f, 0.9f};
constexpr Color kPathHandle{1.0f, 0.5f, 0.0f, 0.4f};
constexpr Color kPoint{0.94f, 0.94f, 0.0f, 0.9f};

void add_bones(DebugOverlay& out, const Skeleton& skeleton, const DebugOptions& o, std::span<const size_t> selected) {
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const Bone& bone = skeleton.bones[i];
        if (!bone.active) continue;
        float length = bone.data.length;
        // A bone without length gets one that makes it o.size long in world units. With a = 2, c =
        // 0 and size 10 the length is 5, and 5 * 2 puts the tip 10 away. The 0.001 floor avoids
        // dividing by zero for a collapsed bone.
        if (length <= 0) length = o.size / std::max(std::sqrt(bone.a * bone.a + bone.c * bone.c), 0.001f);
        const Vec2 origin{bone.worldX, bone.worldY};
        const Vec2 tip{origin.x + length * bone.a, origin.y + length * bone.c};
        const float dx = tip.x - origin.x, dy = tip.y - origin.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // n is the unit normal of the bone. It stays zero when tip and origin practically
        // coincide, so both side points fall on the base point.
        Vec2 n;
        if (len > 0.000001f) n = {-dy / len, dx / len};
        // Offset to each side of the axis, growing with the bone but capped: with width 0.1 and
        // size 10, a length of 40 gives 4 and a length of 100 gives 6 instead of 10.
        const float h = std::min(o.width * len, 0.6f * o.size);
        const Vec2 base{origin.x + 0.15f * length * bone.a, origin.y + 0.15f * length * bone.c};
        const bool isSelected = std::find(selected.begin(), selected.end(), i) != selected.end();
        out.bones.push_back({isSelected ? kSelectedBone : kBone, i, origin, tip, {base.x + h * n.x, base.y + h * n.y},
                             {base.x - h * n.x, base.y - h * n.y}});
    }
    // IK markers depend on the same option as the bones. The target point is added even when the
    // constraint names no usable last bone; only the line from that bone's tip is then left out.
    for (const IkConstraint& ik : skeleton.ik) {
        if (!ik.active || ik.data.target >= skeleton.bones.size()) continue;
        const Bone& target = skeleton.bones[ik.data.target];
        const Vec2 at{target.worldX, target.worldY};
        out.points.push_back({kIkTarget, at, 5});
        if (ik.data.bones.empty() || ik.data.bones.back() >= skeleton.bones.size()) continue;
        const Bone& last = skeleton.bones[ik.data.bones.back()];
        const float length = last.data.length;
        out.lines.push_back({kIkLine, {last.worldX + length * last.a, last.worldY + length * last.c}, at, 1});
    }
}

// The four weights add up to 1, so t = 0 gives p0, t = 1 gives p3, and t = 0.5 weighs them 0.125,
// 0.375, 0.375, 0.125.
Vec2 bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
    const float u = 1 - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// Each knot takes six floats: incoming handle, point, outgoing handle. 18 floats are three knots,
// drawn as two curves when open and three when closed.
void add_path(DebugOverlay& out, const std::vector<float>& v, bool closed) {
    const size_t n = v.size() / 6;
    auto at = [&](size_t i) { return Vec2{v[i], v[i + 1]}; };
    // The check for zero keeps n - 1 from wrapping round to a huge count on an empty path.
    const size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
        const size_t j = (i + 1) % n;
        // A curve runs from this knot's point over its outgoing handle and the next knot's
        // incoming handle to the next point.
        const Vec2 p0 = at(6 * i + 2), p1 = at(6 * i + 4), p2 = at(6 * j), p3 = at(6 * j + 2);
        Vec2 from = p0;
        // Sixteen steps of 0.0625 reach exactly 1, so the last line ends on the next knot and the
        // curves join.
        for (int step = 1; step <= 16; ++step) {
            const Vec2 to = bezier(p0, p1, p2, p3, float(step) * 0.0625f);
            out.lines.push_back({kPath, from, to, 1.5f});
            from = to;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec2 in = at(6 * i), point = at(6 * i + 2), handle = at(6 * i + 4);
        out.points.push_back({kPath, point, 3.5f});
        out.lines.push_back({kPathHandle, in, point, 1});
        out.lines.push_back({kPathHandle, point, handle, 1});
    }
}

}  // namespace

void polygon_outline(std::vector<DebugLine>& lines, std::span<const float> polygon, Color colour, float width) {
    const size_t n = polygon.size() / 2;
    // The wrap in j closes the outline. An empty polygon adds nothing, and an odd value at the end
    // is ignored.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        lines.push_back({colour, {polygon[2 * i], polygon[2 * i + 1]}, {polygon[2 * j], polygon[2 * j + 1]}, width});
    }
}

DebugOverlay build_debug_overlay(const Skeleton& skeleton, const DebugOptions& o, std::span<const size_t> selected) {
    DebugOverlay out;
    if (o.bones) add_bones(out, skeleton, o, selected);

    // world holds the vertices of the latest world_of call only, so each branch must use it before
    // the next attachment is handled.
    std::vector<float> world;
    auto world_of = [&](const VertexData& vd, size_t slot) {
        world.assign(vd.world_length(), 0.0f);
        compute_world_vertices(vd, skeleton, slot, 0, vd.world_length(), world, 0, 2);
    };
    for (const size_t s : skeleton.drawOrder) {
        if (s >= skeleton.slots.size()) continue;
        const Slot& slot = skeleton.slots[s];
        const Bone* bone = skeleton.slot_bone(s);
        // Slots with nothing attached or no bone are skipped here, so the branches below can use
        // both without checking.
        if (!slot.attachment || !bone) continue;
        const Attachment& attachment = *slot.attachment;
        if (const auto* region = attachment.get<RegionAttachment>()) {
            if (!o.region_outlines) continue;
            float corners[8];
            region_world_vertices(*region, skeleton, s, corners);
            polygon_outline(out.lines, corners, kRegion, 1);
        } else if (const auto* mesh = attachment.get<MeshAttachment>()) {
            if (!o.mesh_triangles && !o.mesh_hull) continue;
            world_of(*mesh, s);
            // The triangle view takes precedence: with both mesh options on, the separate hull
            // outline is not added.
            if (o.mesh_triangles) {
                const size_t count = world.size() / 2;
                const auto& t = mesh->triangles;
                auto point = [&](size_t v) { return Vec2{world[2 * v], world[2 * v + 1]}; };
                for (size_t i = 0; i + 2 < t.size(); i += 3) {
                    // Triangle lists come from files: one naming a missing vertex is skipped.
                    if (t[i] >= count || t[i + 1] >= count || t[i + 2] >= count) continue;
                    const Vec2 a = point(t[i]), b = point(t[i + 1]), c = point(t[i + 2]);
                    out.lines.push_back({kMesh, a, b, 1});
                    out.lines.push_back({kMesh, b, c, 1});
                    out.lines.push_back({kMesh, c, a, 1});
                }
                // Every vertex gets a point, including those that no triangle uses.
                for (size_t v = 0; v < count; ++v) out.points.push_back({kMesh, point(v), 2.5f});
            } else if (mesh->hull > 3) {
                // hull counts floats, not points, so 8 means four corners. The min keeps the span
                // within the vertices that exist.
                polygon_outline(out.lines, std::span<const float>(world).first(std::min(world.size(), mesh->hull)),
                                kMesh, 1);
            }
        } else if (const auto* box = attachment.get<BoundingBoxAttachment>()) {
            if (!o.bounding_boxes) continue;
            world_of(*box, s);
            polygon_outline(out.lines, world, kBoundingBox, 1.5f);
        } else if (const auto* clip = attachment.get<ClippingAttachment>()) {
            if (!o.clipping) continue;
            world_of(*clip, s);
            polygon_outline(out.lines, world, kClipping, 1.5f);
        } else if (const auto* path = attachment.get<PathAttachment>()) {
            if (!o.paths) continue;
            world_of(*path, s);
            add_path(out, world, path->closed);
        } else if (const auto* point = attachment.get<PointAttachment>()) {
            if (!o.points) continue;
            const Bone& b = *bone;
            // The point's local position goes through the bone's 2x2 matrix and is then moved by
            // the bone's world position.
            const Vec2 at{b.a * point->x + b.b * point->y + b.worldX, b.c * point->x + b.d * point->y + b.worldY};
            out.points.push_back({kPoint, at, 4});
            const float r = point->rotation * degRad;
            const float cs = std::cos(r), sn = std::sin(r);
            // The direction is passed through the bone's matrix and reduced to an angle, so bone
            // scale does not change the length of 20. With a = 0, b = -1, c = 1, d = 0 and
            // rotation 0, atan2(1, 0) points the line straight up.
            const float angle = std::atan2(b.c * cs + b.d * sn, b.a * cs + b.b * sn);
            out.lines.push_back({kPoint, at, {at.x + 20 * std::cos(angle), at.y + 20 * std::sin(angle)}, 1.5f});
        }
    }
    return out;
}

}  // namespace rw
