/*
 * Builds skeletons and attachments in memory, so that a render test can state its geometry in a
 * few numbers. A test gets a skeleton from slots_on_root, makes an attachment with one of the
 * builders and passes it to show, which hangs it on a slot. The root is an exact identity, so
 * attachment coordinates on it are also world coordinates.
 */
#pragma once
// Small rigs built in code: one root bone at the origin and slots on it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/skeleton.h"

namespace rw::test {

inline Skeleton slots_on_root(size_t slotCount, std::vector<BoneData> extraBones = {}) {
    SkeletonData d;
    d.bones.push_back(BoneData{});
    d.bones[0].name = "root";
    for (auto& b : extraBones) d.bones.push_back(b);
    for (size_t i = 0; i < slotCount; ++i) {
        SlotData s;
        s.name = "s" + std::to_string(i);
        d.slots.push_back(s);
    }
    Skeleton skeleton(std::make_shared<const SkeletonData>(std::move(d)));
    skeleton.update_world_transform(PhysicsMode::None);
    // float cos(90°) is not 0; an exact identity keeps expected positions exact.
    Bone& root = skeleton.bones[0];
    // Must follow update_world_transform, which computes these four values; a later update of the
    // skeleton would replace them.
    root.a = 1, root.b = 0, root.c = 0, root.d = 1;
    return skeleton;
}

// The slot receives a const attachment, so set every field before the call; slot must be below the
// slotCount given to slots_on_root.
inline void show(Skeleton& s, size_t slot, Attachment attachment) {
    s.slots[slot].attachment = std::make_shared<const Attachment>(std::move(attachment));
}

inline AtlasRegion atlas_region(size_t page, float u, float v, float u2, float v2, int degrees = 0) {
    AtlasRegion g;
    g.page = page;
    g.u = u, g.v = v, g.u2 = u2, g.v2 = v2;
    g.degrees = degrees;
    g.width = g.originalWidth = 10;
    g.height = g.originalHeight = 10;
    return g;
}

// An axis-aligned region centred at (x, y).
inline RegionAttachment region(float x, float y, float w, float h, std::optional<AtlasRegion> g = std::nullopt) {
    RegionAttachment r;
    r.name = r.path = "region";
    r.x = x, r.y = y, r.width = w, r.height = h;
    if (g) {
        g->width = g->originalWidth = w;
        g->height = g->originalHeight = h;
    }
    r.region = g;
    // Derives corner data from the fields set above, so a caller that changes the rotation
    // afterwards has to run it again.
    RegionAttachment::update_region(r);
    return r;
}

// An unweighted mesh on the slot's bone; uvs are given directly.
inline MeshAttachment mesh(std::vector<float> vertices, std::vector<uint16_t> triangles, std::vector<float> uvs) {
    MeshAttachment m;
    m.name = m.path = "mesh";
    // Counts floats, two per vertex, and is read before the move below empties the vector.
    m.worldVerticesLength = vertices.size();
    m.vertices = std::move(vertices);
    m.triangles = std::move(triangles);
    m.regionUVs = uvs;
    m.uvs = std::move(uvs);
    return m;
}

inline ClippingAttachment clipping(std::vector<float> polygon, std::optional<size_t> end = std::nullopt,
                                   bool inverse = false, bool convex = false) {
    ClippingAttachment c;
    c.name = "clip";
    c.worldVerticesLength = polygon.size();
    c.vertices = std::move(polygon);
    c.end = end;
    c.inverse = inverse;
    c.convexHull = convex;
    return c;
}

}  // namespace rw::test
