/*
 * Measures the software renderer in two stages on one generated rig: turning a posed skeleton into
 * batches, and rasterising those batches into a float canvas. The rig is posed once when it is
 * built, and the timed loops only read it, so each round does the same work. Batch building also
 * reports its allocations per round, taken from a shared counter. Rasterising runs on every core
 * and on one thread, and a plain fill of the same canvas gives the lower bound.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "core/skeleton.h"
#include "render/software.h"

using namespace rw;

namespace {

// The clip sits in slot 75 and ends at slot 125, so the 50 slots 76 to 125 fall under it.
constexpr size_t kDrawn = 200, kClipFrom = 75, kClipped = 50, kBones = 20;
constexpr uint32_t kFrame = 1024;

// The original size equals the packed size, so the region stands for an image with no trimmed
// margin.
AtlasRegion page_region(float u, float v, float u2, float v2, float w, float h) {
    AtlasRegion g;
    g.u = u, g.v = v, g.u2 = u2, g.v2 = v2;
    g.width = g.originalWidth = w;
    g.height = g.originalHeight = h;
    return g;
}

// 200 slots alternating regions and 4 x 4 grid meshes on 20 rotated bones, spread over the frame,
// with one concave clipping polygon over 50 of them.
Skeleton render_rig() {
    SkeletonData d;
    d.name = "render";
    for (size_t i = 0; i < kBones; ++i) {
        BoneData b;
        b.name = "b" + std::to_string(i);
        if (i > 0) b.parent = 0;
        b.rotation = float(i) * 18;
        b.x = i > 0 ? 40.0f * float(i % 5) : 0;
        d.bones.push_back(b);
    }
    // Names each slot by the current slot count and captures d by reference, so it may only be
    // used before d is moved into the skeleton below.
    auto add_slot = [&](size_t bone) {
        SlotData s;
        s.name = "s" + std::to_string(d.slots.size());
        s.bone = bone;
        d.slots.push_back(s);
    };
    // The extra slot is for the clipping polygon, which leaves 200 that draw something.
    for (size_t i = 0; i < kDrawn + 1; ++i) add_slot(i % kBones);
    Skeleton s(std::make_shared<const SkeletonData>(std::move(d)));
    s.update_world_transform(PhysicsMode::None);

    const AtlasRegion left = page_region(0, 0, 0.5f, 1, 80, 80), right = page_region(0.5f, 0, 1, 1, 80, 80);
    // Counts only the slots that draw, so the clip does not disturb the alternation: slot 74 holds
    // a region, and slot 76, with drawn at 75, a mesh.
    size_t drawn = 0;
    for (size_t slot = 0; slot < s.slots.size(); ++slot) {
        if (slot == kClipFrom) {
            ClippingAttachment clip;
            clip.name = "clip";
            for (int k = 0; k < 10; ++k) {
                // Ten points, 2 pi / 10 apart, alternate between radius 300 and 120. That makes a
                // five-pointed star, whose inner corners make it concave.
                const float r = k % 2 ? 120.0f : 300.0f, a = float(k) * 0.6283185f;
                clip.vertices.insert(clip.vertices.end(), {r * std::cos(a), r * std::sin(a)});
            }
            clip.worldVerticesLength = clip.vertices.size();
            clip.end = kClipFrom + kClipped;
            s.slots[slot].attachment = std::make_shared<const Attachment>(Attachment{clip});
            continue;
        }
        // Positions in the bone's space, spreading the attachments over about 900 x 900 world units.
        const float angle = float(drawn) * 2.399963f, radius = 18 * std::sqrt(float(drawn));
        // A spiral turning by the golden angle, with a radius that grows with the square root of
        // the count, spreads the points evenly. Number 100 lies 180 units out.
        const float x = radius * std::cos(angle), y = radius * std::sin(angle);
        if (drawn % 2 == 0) {
            RegionAttachment r;
            r.name = r.path = "r";
            r.x = x, r.y = y, r.width = r.height = 80;
            r.rotation = float(drawn % 7) * 10;
            r.region = left;
            // Comes after the position, size, rotation and region are set, because the derived
            // values depend on them.
            RegionAttachment::update_region(r);
            s.slots[slot].attachment = std::make_shared<const Attachment>(Attachment{r});
        } else {
            MeshAttachment m;
            m.name = m.path = "m";
            for (int gy = 0; gy < 4; ++gy)
                for (int gx = 0; gx < 4; ++gx) {
                    // The grid is 90 units wide and high around (x, y), and each row is shifted 4
                    // units further right, which slants the mesh.
                    m.vertices.insert(m.vertices.end(), {x + float(gx) * 30 - 45 + float(gy) * 4, y + float(gy) * 30 - 45});
                    m.regionUVs.insert(m.regionUVs.end(), {float(gx) / 3, float(gy) / 3});
                }
            for (uint16_t gy = 0; gy < 3; ++gy)
                for (uint16_t gx = 0; gx < 3; ++gx) {
                    const uint16_t i = uint16_t(gy * 4 + gx);
                    // Splits each cell into two triangles along a diagonal: the first cell gives
                    // 0, 1, 5 and 0, 5, 4. The nine cells make 18 triangles.
                    m.triangles.insert(m.triangles.end(), {i, uint16_t(i + 1), uint16_t(i + 5), i, uint16_t(i + 5), uint16_t(i + 4)});
                }
            m.worldVerticesLength = m.vertices.size();
            m.region = right;
            m.uvs = compute_mesh_uvs(m.regionUVs, m.region);
            s.slots[slot].attachment = std::make_shared<const Attachment>(Attachment{m});
        }
        // An alpha below 1 makes the slots translucent, so overlapping ones have to be blended.
        s.slots[slot].color = {1, 1, 1, 0.85f};
        ++drawn;
    }
    return s;
}

RgbaImage page_texture() {
    RgbaImage t;
    t.width = t.height = 256;
    t.pixels.resize(256 * 256 * 4);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            uint8_t* p = &t.pixels[(y * 256 + x) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = ((x / 16 + y / 16) % 2) ? 255 : 51;
            // The transparent stripes cover x 0 to 7 and 128 to 135, so each half of the page, and
            // with it both regions and meshes, has some fully transparent texels.
            p[3] = x % 128 < 8 ? 0 : 255;
        }
    return t;
}

const CanvasView kView{0, 0, 1, kFrame, kFrame, true};
constexpr std::array<float, 4> kBackground{0.16f, 0.17f, 0.2f, 1};

void BM_BuildBatches(benchmark::State& state) {
    const Skeleton s = render_rig();
    Renderer renderer;
    std::vector<RenderBatch> batches;
    // Two untimed rounds let the renderer and the batch list grow their buffers first, so the
    // allocation count taken next reflects only the steady state.
    build_render_batches(renderer, s, batches);
    build_render_batches(renderer, s, batches);
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        build_render_batches(renderer, s, batches);
        benchmark::DoNotOptimize(batches.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
    // Counted after the loop from the last result, with one triangle_slots entry per triangle.
    size_t triangles = 0;
    for (const auto& b : batches) triangles += b.triangle_slots.size();
    state.counters["batches"] = double(batches.size());
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_BuildBatches);

// One frame of the rig rasterised on `threads` threads (0: every core).
void raster_frames(benchmark::State& state, unsigned threads) {
    // The rig, batches, texture and canvas are prepared once, so the loop times only the clear and
    // the rasterising.
    const Skeleton s = render_rig();
    Renderer renderer;
    const auto batches = build_render_batches(renderer, s);
    const RgbaImage page = page_texture();
    FloatCanvas canvas = *new_float_canvas(kFrame, kFrame, kBackground[0], kBackground[1], kBackground[2], 1);
    for (auto _ : state) {
        // Without this clear the translucent slots would blend over the previous frame.
        // BM_RasterFloor times the same fill on its own.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), kBackground);
        rasterize_batches(canvas, batches, std::span(&page, 1), kView, threads);
        benchmark::DoNotOptimize(canvas.pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_RasterFrame(benchmark::State& state) { raster_frames(state, 0); }
// Wall time, since the work is spread over threads and the main thread's CPU time would show only
// a part of it.
BENCHMARK(BM_RasterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame on one thread: BM_RasterFrame should be faster by at least half the core count.
void BM_RasterFrameOneThread(benchmark::State& state) {
    raster_frames(state, 1);
    // Reported next to the time so that the speed-up over one thread can be judged against the
    // machine's core count.
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_RasterFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every pixel of the same frame written once with a fixed colour.
void BM_RasterFloor(benchmark::State& state) {
    FloatCanvas canvas = *new_float_canvas(kFrame, kFrame, 0, 0, 0, 0);
    for (auto _ : state) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), kBackground);
        benchmark::DoNotOptimize(canvas.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RasterFloor)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
