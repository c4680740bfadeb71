#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/software.h"

namespace rw {
namespace {

using Px = std::array<float, 4>;

RenderVertex vertex(float x, float y, Color light = {}, Color dark = {0, 0, 0, 0}, float u = 0, float v = 0) {
    return {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b, dark.a, x, y, u, v};
}

// One triangle far larger than the canvas, so every pixel is wholly covered.
RenderBatch cover(Color light, BlendMode blend = BlendMode::Normal, Color dark = {0, 0, 0, 0}, size_t page = 7) {
    RenderBatch b;
    b.vertices = {vertex(-100, -100, light, dark), vertex(100, -100, light, dark), vertex(0, 100, light, dark)};
    b.indices = {0, 1, 2};
    b.triangle_slots = {0};
    b.page = page;
    b.blend = blend;
    return b;
}

// Screen coordinates equal world coordinates.
CanvasView identity_view(uint32_t w, uint32_t h) { return {float(w) / 2, float(h) / 2, 1, w, h, false}; }

FloatCanvas canvas(uint32_t w, uint32_t h, Color bg) { return *new_float_canvas(w, h, bg.r, bg.g, bg.b, bg.a); }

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
    EXPECT_FALSE(new_float_canvas(UINT32_MAX, UINT32_MAX, 0, 0, 0, 0));
    EXPECT_TRUE(new_float_canvas(0, 0, 0, 0, 0, 0));
}

TEST(Raster, BlendModesOverOpaqueBackground) {
    // Source: light (0.5, 0.5, 0.5, 0.5) on white gives s = (0.25, 0.25, 0.25, 0.5) at full coverage.
    struct Case {
        const char* name;
        BlendMode blend;
        Px want;
    };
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
    FloatTexture tex{{{0.25f, 0.5f, 0.75f, 1}}, 1, 1};
    struct Case {
        const char* name;
        Color light, dark;
        Px want;
    };
    const Case cases[] = {
        {"dark only where the texel is dark", {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.625f, 0.75f, 0.875f, 1}},
        {"no dark", {1, 0.5f, 1, 1}, {0, 0, 0, 0}, {0.25f, 0.25f, 0.75f, 1}},
        {"dark alpha unused", {0, 0, 0, 0.5f}, {1, 1, 1, 1}, {0.375f, 0.25f, 0.125f, 0.5f}},
    };
    for (const Case& k : cases) {
        FloatCanvas c = canvas(1, 1, {0, 0, 0, 0});
        const RenderBatch b = cover(k.light, BlendMode::Normal, k.dark, 0);
        rasterize_batches(c, std::span(&b, 1), std::span(&tex, 1), identity_view(1, 1));
        expect_px(c.pixels[0], k.want, k.name);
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
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 255, 255, 128}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderBatch skipped;
    skipped.vertices = {vertex(0, 0), vertex(4, 4), vertex(2, 2),             // zero area
                        vertex(-9, -9), vertex(-5, -9), vertex(-5, -5),       // left of and above the canvas
                        vertex(nan, 0), vertex(9, 0), vertex(0, 9),           // not finite
                        vertex(-1e30f, -1e30f), vertex(1e30f, 0), vertex(0, 1e30f)};  // huge but valid
    skipped.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 99, 3, 4};  // bad index, trailing pair
    FloatCanvas d = canvas(4, 4, {0, 0, 0, 0});
    rasterize_batches(d, std::span(&skipped, 1), {}, identity_view(4, 4));
    for (const auto& p : d.pixels) expect_px(p, {0, 0, 0, 0}, "skipped");
    skipped.indices.insert(skipped.indices.end(), {9, 10, 11});
    rasterize_batches(d, std::span(&skipped, 1), {}, identity_view(4, 4));  // must not crash
}

TEST(Raster, FlipYPutsWorldUpAtTheTop) {
    RenderBatch b;
    b.vertices = {vertex(-1, 0.5f), vertex(1, 0.5f), vertex(0, 1.5f)};
    b.indices = {0, 1, 2};
    FloatCanvas c = canvas(4, 4, {0, 0, 0, 0});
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
    c.pixels = {{0.5f, 0.5f, 0.5f, 0.0000005f}, {0.9f, 0.2f, 0.1f, 0.5f}, {0.5f, 0.25f, 0, 0.5f}, {1, 1, 1, 2}};
    const RgbaImage img = canvas_to_rgba8(c);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 255, 102, 51, 128, 255, 128, 0, 128, 128, 128, 128, 255}));
    c.pixels.pop_back();  // inconsistent canvas: nothing is read past its pixels
    EXPECT_TRUE(canvas_to_rgba8(c).pixels.empty());
}

TEST(Raster, SampleTexture) {
    const FloatTexture t{{{1, 0, 0, 1}, {0, 0, 1, 1}}, 2, 1};
    expect_px(sample_texture(t, 0, 0.5f), {1, 0, 0, 1}, "u = 0 is the first column, not wrapped");
    expect_px(sample_texture(t, 1, 0.5f), {0, 0, 1, 1}, "u = 1");
    expect_px(sample_texture(t, 0.5f, 0.5f), {0.5f, 0, 0.5f, 1}, "middle");
    // Premultiplied filtering: a transparent neighbour does not darken the colour.
    const FloatTexture edge{{{1, 1, 0, 1}, {0, 0, 0, 0}}, 2, 1};
    expect_px(sample_texture(edge, 0.5f, 0.5f), {1, 1, 0, 0.5f}, "over transparent");
    expect_px(sample_texture(FloatTexture{}, 0.5f, 0.5f), {1, 1, 1, 1}, "no texels");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    expect_px(sample_texture(t, nan, nan), {1, 0, 0, 1}, "nan");
    expect_px(sample_texture(t, 1e30f, -1e30f), {0, 0, 1, 1}, "far away");
}

}  // namespace
}  // namespace rw
