#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/attachment.h"

namespace rw {

struct Skeleton;

// Clipping state of the batch builder: the convex pieces of the current clipping polygon and the
// output of the last clip. Every list is scratch whose capacity survives between uses.
struct Clipper {
    std::optional<size_t> end_slot;
    std::vector<size_t> triangulator_indices;
    std::vector<bool> concave_flags;
    std::vector<float> clip_polygon;
    std::vector<std::vector<float>> convex_polygons;  // clockwise, closed (first point repeated)
    std::vector<float> clip_input, clip_output;
    std::vector<float> clipped_vertices;
    std::vector<float> clipped_uvs;
    std::vector<uint32_t> clipped_triangles;
    bool active = false;
    bool inverse = false;

    // Reused storage behind the lists above, so that a warm clipper never allocates.
    std::vector<std::vector<float>> spare_polygons;
    std::vector<std::vector<size_t>> polygon_indices;
    std::vector<size_t> triangles;
    std::vector<std::pair<float, float>> hull_points;
    std::vector<float> pieces, next_pieces, rest, outer, inner;
    std::vector<size_t> piece_starts, next_piece_starts;

    static void clip_start(Clipper& clipper, const Skeleton& skeleton, size_t slot, const ClippingAttachment& clip);
    static void clip_end(Clipper& clipper);
    // Triangles naming a vertex without both a position and a UV pair are skipped.
    static void clip_triangles(Clipper& clipper, std::span<const float> positions, std::span<const uint16_t> triangles,
                               std::span<const float> uvs);
};

void make_clockwise(std::span<float> polygon);
// Points with a non-finite coordinate are ignored, so the sort always sees comparable values.
std::vector<float> convex_hull(std::span<const float> points);
std::vector<size_t> triangulate(Clipper& scratch, std::span<const float> polygon);
bool is_concave(size_t index, size_t vertexCount, std::span<const float> polygon, std::span<const size_t> indices);
std::vector<std::vector<float>> decompose_convex(std::span<const float> polygon, std::span<const size_t> triangles);

}  // namespace rw
