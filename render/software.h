#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "platform/png.h"
#include "render/batches.h"

namespace rw {

// The render target: premultiplied RGBA, row-major, top row first.
struct FloatCanvas {
    std::vector<std::array<float, 4>> pixels;
    uint32_t width = 0, height = 0;
    // The other three coverage samples of each pixel of the rows drawn in one pass (the pixel itself
    // holds the first): scratch that keeps no meaning between draws, kept so that frames reuse it.
    // It holds a whole number of rows, and that number is how many rows one pass draws.
    std::vector<std::array<float, 4>> samples;
};

// Maps world coordinates (y up) onto the canvas.
struct CanvasView {
    float center_x = 0, center_y = 0;
    float scale = 1;  // pixels per world unit
    uint32_t width = 0, height = 0;
    bool flip_y = true;
};

// Largest canvas: width * height * 4 floats, computed in 64 bits. Its other samples are held for a
// band of rows at a time (below), so they add a bounded amount to this.
inline constexpr uint64_t kMaxCanvasFloats = uint64_t(1) << 28;
// The samples of a large canvas are held for as many rows as fit this, and the canvas is drawn in
// passes of that many rows.
inline constexpr uint64_t kMaxSampleBytes = uint64_t(128) << 20;

// Allocates the pixels and their samples; fails with a clear error instead of allocating an absurd
// canvas or running out of memory.
Result<FloatCanvas> new_float_canvas(uint32_t width, uint32_t height, float r, float g, float b, float a);
// Draws in order, sampling the pages' 8-bit texels where they lie (each channel read as byte * (1 / 255)),
// so a page costs no copy; a page without a texture (or an image without texels) samples as opaque
// white.
// Each triangle blends into the samples it covers and every pixel becomes the mean of its four
// samples at the end; a sample on an edge that two triangles share is covered by one of them only,
// so such edges leave no seam in opaque or translucent art.
void rasterize_batches(FloatCanvas& canvas, std::span<const RenderBatch> batches,
                       std::span<const RgbaImage> textures, const CanvasView& view);
// The same on `threads` threads (0: one per core), each drawing interleaved bands of rows; the
// canvas comes out bit for bit as with one thread.
void rasterize_batches(FloatCanvas& canvas, std::span<const RenderBatch> batches,
                       std::span<const RgbaImage> textures, const CanvasView& view, unsigned threads);
std::array<float, 4> sample_texture(const RgbaImage& texture, float u, float v);
RgbaImage canvas_to_rgba8(const FloatCanvas& canvas);

}  // namespace rw
