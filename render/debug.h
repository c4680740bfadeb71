#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "core/types.h"

namespace rw {

struct Skeleton;

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct DebugOptions {
    float size = 0;   // bone marker size in world units
    float width = 0;  // bone width as a fraction of its drawn length
    bool bones = false;
    bool mesh_triangles = false;
    bool mesh_hull = false;
    bool bounding_boxes = false;
    bool paths = false;
    bool points = false;
    bool clipping = false;
    bool region_outlines = false;
};

// A bone drawn as the quadrilateral origin -> side_a -> tip -> side_b.
struct DebugBone {
    Color colour;
    size_t bone;
    Vec2 origin, tip, side_a, side_b;
};

struct DebugLine {
    Color colour;
    Vec2 from, to;
    float width;  // screen pixels
};

struct DebugPoint {
    Color colour;
    Vec2 position;
    float radius;  // screen pixels
};

struct DebugOverlay {
    std::vector<DebugBone> bones;
    std::vector<DebugLine> lines;
    std::vector<DebugPoint> points;
};

DebugOverlay build_debug_overlay(const Skeleton& skeleton, const DebugOptions& options, std::span<const size_t> selected);
// One line from each point to the next and from the last back to the first.
void polygon_outline(std::vector<DebugLine>& lines, std::span<const float> polygon, Color colour, float width);

}  // namespace rw
