/*
 * Checks the software rasterizer at two levels. Most tests feed it batches written by hand and
 * compare premultiplied float pixels with values worked out on paper; the two seam tests start
 * from a skeleton, run build_render_batches and rasterize_batches, and inspect the alpha bytes
 * that canvas_to_rgba8 returns. That last step also turns premultiplied colour back into straight
 * colour, so expected values differ between the two forms. Blending adds to what a canvas already
 * holds, so each case starts with a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "editor/app/mesh_from_region.h"
#include "render/software.h"
#include "rig.h"

namespace rw {
namespace {

using Px = std::array<float, 4>;

// Both colours come before the position in RenderVertex, while the parameters here start with the
// position. The default light draws as opaque white.
RenderVertex vertex(float x, float y, Color light = {}, Color dark = {0, 0, 0, 0}, float u = 0, float v = 0) {
    return {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b, dark.a, x, y, u, v};
}

// One triangle far larger than the canvas, so every pixel is wholly covered.
RenderBatch cover(Color light, BlendMode blend = BlendMode::Normal, Color dark = {0, 0, 0, 0}, size_t page = 7) {
    RenderBatch b;
    b.vertices = {vertex(-100, -100, light, dark), vertex(100, -100, light, dark), vertex(0, 100, light, dark)};
    b.indices = {0, 1, 2};
    b.triangle_slots = {0};
    // Page 7 has no image in the tests that keep this default, and the batch is then drawn as if
    // its texels were white. A textured test passes page 0.
    b.page = page;
    b.blend = blend;
    return b;
}

// Screen coordinates equal world coordinates.
CanvasView identity_view(uint32_t w, uint32_t h) { return {float(w) / 2, float(h) / 2, 1, w, h, false}; }

// Dereferences the result without a check, so use it only for sizes that new_float_canvas accepts.
FloatCanvas canvas(uint32_t w, uint32_t h, Color bg) { return *new_float_canvas(w, h, bg.r, bg.g, bg.b, bg.a); }

// EXPECT_FLOAT_EQ allows 4 ulps, which near zero means practically an exact zero.
void expect_px(const Px& got, const Px& want, const char* name) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << name << " channel " << k;
}

TEST(Raster, NewCanvasIsPremultipliedAndBounded) {
    const FloatCanvas c = canvas(3, 2, {0.16f, 0.17f, 0.2f, 1});
    ASSERT_EQ(c.pixels.size(), 6u);
    expect_px(c.pixels[5], {0.16f, 0.17f, 0.2f, 1}, "opaque");
    expect_px(canvas(1, 1, {1, 0.5f, 0.25f, 0.5f}).pixels[0], {0.5f, 0.25f, 0.125f, 0.5f}, "half");
    expect_px(canvas(2, 2, {0.3f, 0.3f, 0.3f, 0}).pixels[3], {0, 0, 0, 0}, "transparent");
    const auto huge = new_float_canvas(100000, 100000, 0, 0, 0, 0);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "canvas too large: 100000x100000");
    // The pixel count of this size, cut to 32 bits, would be 1, and its byte count at 16 bytes a
    // pixel exceeds 64 bits, so the limit has to hold without relying on a wrapped product.
    EXPECT_FALSE(new_float_canvas(UINT32_MAX, UINT32_MAX, 0, 0, 0, 0));
    // An empty canvas is valid, not an error.
    EXPECT_TRUE(new_float_canvas(0, 0, 0, 0, 0, 0));
}

TEST(Raster, BlendModesOverOpaqueBackground) {
    // Source: light (0.5, 0.5, 0.5, 0.5) on white gives s = (0.25, 0.25, 0.25, 0.5) at full coverage.
    struct Case {
        const char* name;
        BlendMode blend;
        Px want;
    };
    // With d the background and sa = 0.5, the first channel (d = 0.2) works out as: Normal s + d(1
    // - sa) = 0.25 + 0.1; Additive s + d = 0.25 + 0.2; Multiply s*d + d(1 - sa) = 0.05 + 0.1;
    // Screen s + d(1 - s) = 0.25 + 0.15. Alpha is 0.5 + 1 * 0.5 = 1 in all four.
    const Case cases[] = {
        {"Normal", BlendMode::Normal, {0.35f, 0.45f, 0.55f, 1}},
        {"Additive", BlendMode::Additive, {0.45f, 0.65f, 0.85f, 1}},
        {"Multiply", BlendMode::Multiply, {0.15f, 0.3f, 0.45f, 1}},
        {"Screen", BlendMode::Screen, {0.4f, 0.55f, 0.7f, 1}},
    };
    for (const Case& k : cases) {
        FloatCanvas c = canvas(2, 2, {0.2f, 0.4f, 0.6f, 1});
        const RenderBatch b = cover({0.5f, 0.5f, 0.5f, 0.5f}, k.blend);
        rasterize_batches(c, std::span(&b, 1), {}, identity_view(2, 2));
        for (const auto& p : c.pixels) expect_px(p, k.want, k.name);
    }
    // Multiply with an opaque white source leaves the background as it is.
    FloatCanvas c = canvas(2, 2, {0.2f, 0.4f, 0.6f, 1});
    const RenderBatch white = cover({1, 1, 1, 1}, BlendMode::Multiply);
    rasterize_batches(c, std::span(&white, 1), {}, identity_view(2, 2));
    expect_px(c.pixels[0], {0.2f, 0.4f, 0.6f, 1}, "multiply white");
    // Over a transparent canvas the alpha rule is the same for every mode.
    FloatCanvas t = canvas(1, 1, {0, 0, 0, 0});
    const RenderBatch add = cover({1, 0.5f, 0, 0.5f}, BlendMode::Additive);
    rasterize_batches(t, std::span(&add, 1), {}, identity_view(1, 1));
    expect_px(t.pixels[0], {0.5f, 0.25f, 0, 0.5f}, "additive over transparent");
}

TEST(Raster, TwoColourTint) {
    // Texel bytes 51, 102, 204: 0.2, 0.4 and 0.8.
    const RgbaImage tex{1, 1, {51, 102, 204, 255}};
    struct Case {
        const char* name;
        Color light, dark;
        Px want;
    };
    // Each channel is (texel * light + (1 - texel) * dark) * light alpha. The first red is 0.2 * 1
    // + 0.8 * 0.5 = 0.6; the last is (0 + 0.8 * 1) * 0.5 = 0.4, where a dark alpha of 1 changes
    // nothing.
    const Case cases[] = {
        {"dark only where the texel is dark", {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.6f, 0.7f, 0.9f, 1}},
        {"no dark", {1, 0.5f, 1, 1}, {0, 0, 0, 0}, {0.2f, 0.2f, 0.8f, 1}},
        {"dark alpha unused", {0, 0, 0, 0.5f}, {1, 1, 1, 1}, {0.4f, 0.3f, 0.1f, 0.5f}},
    };
    for (const Case& k : cases) {
        FloatCanvas c = canvas(1, 1, {0, 0, 0, 0});
        // Page 0 picks tex, the one image passed; as it is a single texel, the uv of (0, 0) at
        // each vertex is enough.
        const RenderBatch b = cover(k.light, BlendMode::Normal, k.dark, 0);
        rasterize_batches(c, std::span(&b, 1), std::span(&tex, 1), identity_view(1, 1));
        // A texel byte is a float a few ulps from the decimal it stands for.
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(c.pixels[0][ch], k.want[ch], 1e-6f) << k.name << " channel " << ch;
    }
}

TEST(Raster, CoverageEdgesAndSkippedTriangles) {
    // Right edge at x = 0.5: two of the four samples of the pixel are covered.
    RenderBatch half;
    half.vertices = {vertex(-10, -10), vertex(0.5f, -10), vertex(0.5f, 30)};
    half.indices = {0, 1, 2};
    FloatCanvas c = canvas(1, 1, {0, 0, 0, 0});
    rasterize_batches(c, std::span(&half, 1), {}, identity_view(1, 1));
    expect_px(c.pixels[0], {0.5f, 0.5f, 0.5f, 0.5f}, "half covered");
    const RgbaImage img = canvas_to_rgba8(c);
    // Dividing by alpha restores full white, 0.5 / 0.5 = 1, and alpha 0.5 * 255 = 127.5 rounds to
    // 128.
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 255, 255, 128}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderBatch skipped;
    skipped.vertices = {vertex(0, 0), vertex(4, 4), vertex(2, 2),             // zero area
                        vertex(-9, -9), vertex(-5, -9), vertex(-5, -5),       // left of and above the canvas
                        vertex(nan, 0), vertex(9, 0), vertex(0, 9),           // not finite
                        vertex(-1e30f, -1e30f), vertex(1e30f, 0), vertex(0, 1e30f)};  // huge but valid
    // The first triangle lies on the canvas diagonal, so only its zero area keeps it from drawing.
    // Index 99 is past the 12 vertices, and the final 3, 4 do not make a triangle.
    skipped.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 99, 3, 4};  // bad index, trailing pair
    // The vertices are opaque white, so a single covered sample would show on this transparent
    // canvas.
    FloatCanvas d = canvas(4, 4, {0, 0, 0, 0});
    rasterize_batches(d, std::span(&skipped, 1), {}, identity_view(4, 4));
    for (const auto& p : d.pixels) expect_px(p, {0, 0, 0, 0}, "skipped");
    skipped.indices.insert(skipped.indices.end(), {9, 10, 11});
    rasterize_batches(d, std::span(&skipped, 1), {}, identity_view(4, 4));  // must not crash
}

// The triangles of an opaque region and of an opaque mesh meet along inner edges; a pixel that
// two of them share must still end fully opaque.
TEST(Raster, OpaqueRegionAndMeshHaveNoInnerSeams) {
    Skeleton s = test::slots_on_root(2);
    RegionAttachment region = test::region(-22, 14, 44, 30);
    region.rotation = 23;
    // test::region already ran this with no rotation; run it again before show takes its copy.
    RegionAttachment::update_region(region);
    test::show(s, 0, Attachment{region});

    // A 5 x 5 grid turned by -35 degrees around (22, -18), 10 units a cell.
    const float c = std::cos(-0.6108652f), sn = std::sin(-0.6108652f);
    // Vertices are stored row by row, so grid point (gx, gy) is vertex gy * 5 + gx and starts at
    // float 2 * (gy * 5 + gx).
    std::vector<float> vertices, uvs;
    for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 5; ++gx) {
            const float lx = float(gx) * 10 - 20, ly = float(gy) * 10 - 20;
            vertices.insert(vertices.end(), {22 + lx * c - ly * sn, -18 + lx * sn + ly * c});
            uvs.insert(uvs.end(), {float(gx) / 4, float(gy) / 4});
        }
    std::vector<uint16_t> triangles;
    for (uint16_t gy = 0; gy < 4; ++gy)
        for (uint16_t gx = 0; gx < 4; ++gx) {
            const uint16_t i = uint16_t(gy * 5 + gx);
            // Two triangles share the diagonal from i to i + 6. For gx = 1, gy = 2, i is 11 and
            // the cell gives (11, 12, 17) and (11, 17, 16).
            triangles.insert(triangles.end(), {i, uint16_t(i + 1), uint16_t(i + 6), i, uint16_t(i + 6), uint16_t(i + 5)});
        }
    // Corner vertices 0, 4, 24 and 20, in order around the grid so that they form a convex
    // outline. Read them here, before vertices is moved into the mesh.
    const std::vector<float> outline = {vertices[0], vertices[1], vertices[8], vertices[9],
                                        vertices[48], vertices[49], vertices[40], vertices[41]};
    test::show(s, 1, Attachment{test::mesh(std::move(vertices), std::move(triangles), std::move(uvs))});

    Renderer renderer;
    const auto batches = build_render_batches(renderer, s);
    const CanvasView view{0, 0, 1, 128, 128, true};
    FloatCanvas canvas = *new_float_canvas(128, 128, 0, 0, 0, 0);
    rasterize_batches(canvas, batches, {}, view);
    const RgbaImage image = canvas_to_rgba8(canvas);

    // Screen corners of each convex outline; a pixel lies a pixel inside when the square one pixel
    // wider on every side is inside.
    auto screen = [&](const std::vector<float>& world) {
        // Repeats the mapping of the view above: its centre (0, 0) lands at (64, 64) and y is
        // flipped, so world (10, 20) becomes (74, 44).
        std::vector<std::array<float, 2>> out;
        for (size_t i = 0; i + 1 < world.size(); i += 2)
            out.push_back({world[i] + 64, -world[i + 1] + 64});
        return out;
    };
    std::vector<float> corners(8);
    region_world_vertices(region, s, 0, corners);
    const std::vector<std::vector<std::array<float, 2>>> shapes = {screen(corners), screen(outline)};
    // A point is inside a convex polygon when it lies on the same side of every edge. Comparing
    // signs with each other, not with a fixed one, accepts either winding, which matters because
    // flipping y reverses it. A point on an edge counts as outside.
    auto inside = [](const std::vector<std::array<float, 2>>& poly, float x, float y) {
        int sign = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            const float cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
            const int side = cross > 0 ? 1 : cross < 0 ? -1 : 0;
            if (side == 0 || (sign != 0 && side != sign)) return false;
            sign = side;
        }
        return true;
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        size_t checked = 0, seams = 0;
        for (uint32_t py = 0; py < 128; ++py)
            for (uint32_t px = 0; px < 128; ++px) {
                // Pixel 10 spans 10 to 11, so its widened square spans 9 to 12. The shapes are
                // convex, so testing the four corners is enough.
                const float x0 = float(px) - 1, y0 = float(py) - 1, x1 = float(px) + 2, y1 = float(py) + 2;
                if (!inside(shapes[k], x0, y0) || !inside(shapes[k], x1, y0) || !inside(shapes[k], x0, y1) ||
                    !inside(shapes[k], x1, y1))
                    continue;
                ++checked;
                // If two triangles each covered half of a pixel and were blended one over the
                // other by coverage, alpha would be 0.5 + 0.5 * 0.5 = 0.75, or 191, and count as a
                // seam.
                seams += image.pixels[(size_t(py) * 128 + px) * 4 + 3] != 255;
            }
        // Keeps the seam check from passing on nothing; the shapes have areas of 1320 and 1600
        // pixels.
        EXPECT_GT(checked, 400u) << "shape " << k;
        EXPECT_EQ(seams, 0u) << "shape " << k << ": inner pixels below alpha 255";
    }
}

// A sample on an edge two triangles share belongs to one of them: translucent art blended twice
// there would show its inner edges as lines of higher alpha.
TEST(Raster, TranslucentRegionAndMeshAreUniformInside) {
    // Half the diagonal is about 28.3, so the square stays within the 64-pixel canvas at any
    // angle.
    constexpr float kSide = 40, kHalf = kSide / 2;
    for (const bool asMesh : {false, true})
        for (const float degrees : {0.0f, 45.0f, 90.0f}) {
            SCOPED_TRACE(testing::Message() << (asMesh ? "3x3 mesh" : "region") << " at " << degrees << " degrees");
            RegionAttachment region = test::region(0, 0, kSide, kSide);
            region.rotation = degrees;
            region.color = {1, 1, 1, 0.5f};
            // Rotation must be applied before the region is copied or mesh_from_region builds the
            // mesh from it.
            RegionAttachment::update_region(region);
            Skeleton s = test::slots_on_root(1);
            test::show(s, 0, asMesh ? Attachment{mesh_from_region(region)} : Attachment{region});
            Renderer renderer;
            const auto batches = build_render_batches(renderer, s);
            FloatCanvas canvas = *new_float_canvas(64, 64, 0, 0, 0, 0);
            rasterize_batches(canvas, batches, {}, {0, 0, 1, 64, 64, true});
            const RgbaImage image = canvas_to_rgba8(canvas);

            // The negative angle undoes the region's rotation, so the inside test below reduces to
            // comparing two coordinates with the half side.
            const float a = -degrees * 0.017453292f, cs = std::cos(a), sn = std::sin(a);
            std::set<int> alphas;
            size_t inside = 0;
            for (uint32_t py = 0; py < 64; ++py)
                for (uint32_t px = 0; px < 64; ++px) {
                    // The pixel centre in the square's own frame; 1.5 keeps the anti-aliased border out.
                    const float x = float(px) + 0.5f - 32, y = 32 - float(py) - 0.5f;
                    const float lx = x * cs - y * sn, ly = x * sn + y * cs;
                    if (std::fabs(lx) > kHalf - 1.5f || std::fabs(ly) > kHalf - 1.5f) continue;
                    ++inside;
                    alphas.insert(image.pixels[(size_t(py) * 64 + px) * 4 + 3]);
                }
            EXPECT_GT(inside, 1000u);
            // One layer gives 128. A sample drawn twice would raise alpha towards 0.75, or 191,
            // and one drawn by neither triangle would lower it, so a set with one value rules out
            // both.
            EXPECT_EQ(alphas, std::set<int>{128});
        }
}

TEST(Raster, FlipYPutsWorldUpAtTheTop) {
    RenderBatch b;
    b.vertices = {vertex(-1, 0.5f), vertex(1, 0.5f), vertex(0, 1.5f)};
    b.indices = {0, 1, 2};
    FloatCanvas c = canvas(4, 4, {0, 0, 0, 0});
    // With the view centred on 0 and 4 rows, world y 0.5 to 1.5 becomes screen y 1.5 to 0.5,
    // within rows 0 and 1. Without the flip it would fall in rows 2 and 3.
    rasterize_batches(c, std::span(&b, 1), {}, {0, 0, 1, 4, 4, true});
    float top = 0, bottom = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) (y < 2 ? top : bottom) += c.pixels[y * 4 + x][3];
    EXPECT_GT(top, 0);
    EXPECT_EQ(bottom, 0);
}

TEST(Raster, CanvasToRgba8) {
    FloatCanvas c;
    c.width = 4;
    c.height = 1;
    // In turn: an alpha so near 0 that the pixel becomes all zero instead of being divided by it;
    // 0.9 / 0.5 = 1.8, clamped to 255; an ordinary pixel; and alpha 2, where colour is divided by
    // the unclamped value, 1 / 2 giving 128, while alpha itself is clamped to 255.
    c.pixels = {{0.5f, 0.5f, 0.5f, 0.0000005f}, {0.9f, 0.2f, 0.1f, 0.5f}, {0.5f, 0.25f, 0, 0.5f}, {1, 1, 1, 2}};
    const RgbaImage img = canvas_to_rgba8(c);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 255, 102, 51, 128, 255, 128, 0, 128, 128, 128, 128, 255}));
    c.pixels.pop_back();  // inconsistent canvas: nothing is read past its pixels
    EXPECT_TRUE(canvas_to_rgba8(c).pixels.empty());
}

TEST(Raster, SampleTexture) {
    const RgbaImage t{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    expect_px(sample_texture(t, 0, 0.5f), {1, 0, 0, 1}, "u = 0 is the first column, not wrapped");
    expect_px(sample_texture(t, 1, 0.5f), {0, 0, 1, 1}, "u = 1");
    // Texel centres are at u = 0.25 and 0.75, so halfway between them both weigh 0.5.
    expect_px(sample_texture(t, 0.5f, 0.5f), {0.5f, 0, 0.5f, 1}, "middle");
    // Premultiplied filtering: a transparent neighbour does not darken the colour.
    const RgbaImage edge{2, 1, {255, 255, 0, 255, 0, 0, 0, 0}};
    // The result is straight colour again: premultiplied red averages to 0.5 and is divided by
    // alpha 0.5. Averaging straight colours would give 0.5.
    expect_px(sample_texture(edge, 0.5f, 0.5f), {1, 1, 0, 0.5f}, "over transparent");
    expect_px(sample_texture(RgbaImage{}, 0.5f, 0.5f), {1, 1, 1, 1}, "no texels");
    // Two texels need 8 bytes and there are 4, so the whole image is treated as missing, even the
    // texel that is present.
    expect_px(sample_texture(RgbaImage{2, 1, {255, 0, 0, 255}}, 0.5f, 0.5f), {1, 1, 1, 1}, "fewer bytes than texels");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and huge coordinates must be settled before becoming an integer index, as converting
    // them is undefined in C++. NaN ends at the first texel, 1e30 at the last column.
    expect_px(sample_texture(t, nan, nan), {1, 0, 0, 1}, "nan");
    expect_px(sample_texture(t, 1e30f, -1e30f), {0, 0, 1, 1}, "far away");
}

}  // namespace
}  // namespace rw
