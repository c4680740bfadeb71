#pragma once
// The runtime's y-up world in Godot's y-down terms: bone transforms as a Bone2D takes them, and the
// vertices and texture coordinates of regions and meshes as a Polygon2D takes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/skeleton.h"

namespace rw {

// x axis (x, y), y axis (x, y), origin (x, y): maps p to xAxis * p.x + yAxis * p.y + origin.
struct GodotTransform {
    float xx = 1, xy = 0, yx = 0, yy = 1, ox = 0, oy = 0;
};

// What Godot rebuilds a transform from (angles in radians).
struct GodotDecomposed {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, skew = 0;
};

GodotTransform godot_world_transform(const Bone& bone);
GodotTransform godot_local_transform(const GodotTransform& child, const GodotTransform& parent);
GodotDecomposed decompose_godot_transform(const GodotTransform& t);

// (x, y) -> (x, -y) for every pair, in place.
void godot_polygon_points(std::span<float> xy);
// The four corners of a region in world space, in the region's corner order.
std::array<float, 8> region_corners(const RegionAttachment& region, const Bone& bone);

struct GodotVertexSource {
    std::vector<float> uvs;  // one pair per vertex, 0..1 on the page
    size_t page = 0;
};
// The texture coordinates and page an attachment shows for a slot's sequence index (negative: setup frame).
GodotVertexSource godot_vertex_source(const Attachment& attachment, int32_t sequenceIndex);
// UVs scaled to the page's pixels, in place; a page axis of size 0 gives 0.
void godot_pixel_uvs(std::span<float> uvs, float width, float height);

}  // namespace rw
