#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/attachment.h"
#include "core/types.h"
#include "render/clipping.h"

namespace rw {

struct Skeleton;

struct RenderVertex {
    float r, g, b, a;
    float dark_r, dark_g, dark_b, dark_a;
    float x, y;
    float u, v;
};

// One draw call: consecutive triangles sharing an atlas page and a blend mode.
struct RenderBatch {
    std::vector<RenderVertex> vertices;
    std::vector<uint32_t> indices;      // three per triangle, into this batch's vertices
    std::vector<size_t> triangle_slots;  // the slot of each triangle
    size_t page = 0;
    BlendMode blend = BlendMode::Normal;
};

// Reusable state of the batch builder; its scratch keeps its capacity between builds.
struct Renderer {
    Clipper clipper;
    std::vector<float> world_vertices;
};

std::vector<RenderBatch> build_render_batches(Renderer& renderer, const Skeleton& skeleton);
// The same into a list of batches whose storage is reused, so a warm build allocates nothing.
void build_render_batches(Renderer& renderer, const Skeleton& skeleton, std::vector<RenderBatch>& batches);

// The four world corners into out[0..8); out is left as it is when the slot has no bone.
void region_world_vertices(const RegionAttachment& region, const Skeleton& skeleton, size_t slot,
                           std::span<float> out);

}  // namespace rw
