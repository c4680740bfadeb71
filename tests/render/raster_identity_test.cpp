// The rasteriser is tuned for speed; every float it writes must stay the one the plain
// pixel-by-pixel algorithm below produces, and the canvases of the rich scene keep fixed hashes, so
// the two cannot drift together unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "render/software.h"

namespace rw {
namespace {

// ---- Frozen plain algorithm: the reference every canvas is compared with. ----

bool ref_has_texels(const RgbaImage& t) {
    // Widening to 64 bits before multiplying keeps a large page from wrapping round to a small
    // size that happens to match. A 7 x 5 page needs exactly 140 bytes.
    return t.width > 0 && t.height > 0 && t.pixels.size() == uint64_t(t.width) * t.height * 4;
}

// A texel channel as a float: byte * (1 / 255).
float ref_channel(const RgbaImage& t, size_t texel, int k) { return float(t.pixels[texel * 4 + k]) * (1.0f / 255.0f); }

// Limits a texel coordinate to [-1, size]. The comparisons are negated so that NaN, which fails
// every comparison, ends up as -1. Without this the later cast to an integer would be undefined
// for NaN and for huge values.
float ref_tame(float x, uint32_t size) {
    if (!(x >= -1)) return -1;
    if (!(x <= float(size))) return float(size);
    return x;
}

// The cast cuts towards zero, which is too high for negative fractions: -0.25 becomes 0, which is
// greater than -0.25, so the result is -1. It relies on ref_tame having bounded the value.
int64_t ref_floor_tamed(float x) {
    const int64_t i = int64_t(x);
    return float(i) > x ? i - 1 : i;
}

// Bilinear sample with texel centres at half positions: on a 64-wide page u = 0.5 gives x = 31.5,
// an even mix of columns 31 and 32. Coordinates beyond the page repeat its border texels. The page
// must have texels, since both clamps count down from its size.
std::array<float, 4> ref_sample(const RgbaImage& t, float u, float v) {
    const float x = ref_tame(u * float(t.width) - 0.5f, t.width), y = ref_tame(v * float(t.height) - 0.5f, t.height);
    const int64_t x0 = ref_floor_tamed(x), y0 = ref_floor_tamed(y);
    const float fx = x - float(x0), fy = y - float(y0);
    const int64_t lastX = int64_t(t.width) - 1, lastY = int64_t(t.height) - 1;
    // The right neighbour needs no lower clamp, because x0 is at least -1 and so x0 + 1 is at
    // least 0.
    const size_t c0 = size_t(std::min(std::max<int64_t>(x0, 0), lastX)), c1 = size_t(std::min(x0 + 1, lastX));
    const size_t r0 = size_t(std::min(std::max<int64_t>(y0, 0), lastY)) * t.width;
    const size_t r1 = size_t(std::min(y0 + 1, lastY)) * t.width;
    const size_t q00 = r0 + c0, q10 = r0 + c1, q01 = r1 + c0, q11 = r1 + c1;
    const float a00 = ref_channel(t, q00, 3), a10 = ref_channel(t, q10, 3), a01 = ref_channel(t, q01, 3),
                a11 = ref_channel(t, q11, 3);
    std::array<float, 4> out;
    for (int k = 0; k < 3; ++k) {
        // Colours are weighted by alpha before mixing, so the hidden colour of a clear texel does
        // not bleed into its neighbours.
        const float p00 = ref_channel(t, q00, k) * a00, p10 = ref_channel(t, q10, k) * a10,
                    p01 = ref_channel(t, q01, k) * a01, p11 = ref_channel(t, q11, k) * a11;
        const float top = p00 + (p10 - p00) * fx;
        const float bottom = p01 + (p11 - p01) * fx;
        out[k] = top + (bottom - top) * fy;
    }
    const float top = a00 + (a10 - a00) * fx, bottom = a01 + (a11 - a01) * fx;
    out[3] = top + (bottom - top) * fy;
    // Takes the alpha weight out again, as the caller multiplies by alpha itself. Near zero alpha
    // the division is left out, which avoids dividing by zero.
    if (out[3] > 1e-6f)
        for (int k = 0; k < 3; ++k) out[k] /= out[3];
    return out;
}

// The edge a -> b of a triangle of this winding at sample (x, y): twice the area of the triangle the
// sample makes with it, positive on the triangle's side. The edge is measured from its lower endpoint
// (by x, then y); a sample exactly on it counts only when the triangle lies to the edge's right, or
// below a level edge.
struct RefEdge {
    float value;
    bool covers;
};

RefEdge ref_edge(float ax, float ay, float bx, float by, float area, float x, float y) {
    // Two triangles that share an edge usually name its ends in opposite order. Sorting the ends
    // makes both compute the very same e and differ only in sign, so rounding can neither open a
    // gap between them nor cover a sample twice.
    const bool swap = bx < ax || (bx == ax && by < ay);
    const float q0x = swap ? bx : ax, q0y = swap ? by : ay;
    const float dx = (swap ? ax : bx) - q0x, dy = (swap ? ay : by) - q0y;
    // For the triangle (0, 0), (10, 0), (0, 10) the area is 100. At sample (5, 4) its first edge
    // gives e = 4 * 10 = 40 with sign 1, so the sample is on the inner side.
    const float sign = (area > 0) != swap ? 1.0f : -1.0f;
    const float e = (y - q0y) * dx - (x - q0x) * dy;
    if (e != 0) return {e * sign, e * sign > 0};
    // For neighbours on either side of an edge the sign is opposite, so exactly one of them claims
    // a sample lying on it.
    return {e * sign, -sign * dy > 0 || (dy == 0 && sign * dx > 0)};
}

// Each pixel keeps its four samples while the batches are drawn; every covered sample is blended
// on its own and the pixel becomes their mean at the end.
void ref_rasterize(FloatCanvas& canvas, std::span<const RenderBatch> batches, std::span<const RgbaImage> textures,
                   const CanvasView& view) {
    // A canvas whose pixel count does not fit its size is left untouched.
    if (canvas.pixels.size() != uint64_t(canvas.width) * canvas.height) return;
    // Stands in for a missing or malformed page. Each sample of it is opaque white, so the light
    // colour of the triangle shows unchanged.
    static const RgbaImage white{1, 1, {255, 255, 255, 255}};
    // The view size places the centre, while the canvas size limits what is drawn.
    const float halfW = float(view.width) / 2, halfH = float(view.height) / 2;
    const float maxX = float(canvas.width) - 1, maxY = float(canvas.height) - 1;
    constexpr float offsets[4][2] = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}, {0.7f, 0.7f}};
    std::vector<std::array<std::array<float, 4>, 4>> samples(canvas.pixels.size());
    // Samples start from the canvas, so what is already there is drawn over and not replaced.
    for (size_t i = 0; i < samples.size(); ++i) samples[i].fill(canvas.pixels[i]);
    for (const RenderBatch& batch : batches) {
        const RgbaImage& texture =
            batch.page < textures.size() && ref_has_texels(textures[batch.page]) ? textures[batch.page] : white;
        const size_t n = batch.vertices.size();
        // Stops before a trailing group of one or two indices.
        for (size_t t = 0; t + 2 < batch.indices.size(); t += 3) {
            const uint32_t i0 = batch.indices[t], i1 = batch.indices[t + 1], i2 = batch.indices[t + 2];
            if (i0 >= n || i1 >= n || i2 >= n) continue;
            const RenderVertex& v0 = batch.vertices[i0];
            const RenderVertex& v1 = batch.vertices[i1];
            const RenderVertex& v2 = batch.vertices[i2];
            auto screen_x = [&](const RenderVertex& v) { return (v.x - view.center_x) * view.scale + halfW; };
            auto screen_y = [&](const RenderVertex& v) {
                const float y = (v.y - view.center_y) * view.scale;
                // Row numbers grow downwards, so flip_y turns a scene with y up the right way
                // round.
                return (view.flip_y ? -y : y) + halfH;
            };
            const float p0x = screen_x(v0), p0y = screen_y(v0), p1x = screen_x(v1), p1y = screen_y(v1),
                        p2x = screen_x(v2), p2y = screen_y(v2);
            // This has to come before the bounds: casting a value that is not finite to a pixel
            // number would be undefined.
            if (!std::isfinite(p0x) || !std::isfinite(p0y) || !std::isfinite(p1x) || !std::isfinite(p1y) ||
                !std::isfinite(p2x) || !std::isfinite(p2y))
                continue;
            // The bounds are inclusive and clamped to the canvas. Rounding outwards may add a row
            // or column the triangle does not reach, which costs time only, as the edge tests
            // reject its samples. On an empty canvas the upper bound is -1, so the triangle is
            // skipped.
            const float loX = std::max(std::floor(std::min({p0x, p1x, p2x})), 0.0f);
            const float hiX = std::min(std::ceil(std::max({p0x, p1x, p2x})), maxX);
            const float loY = std::max(std::floor(std::min({p0y, p1y, p2y})), 0.0f);
            const float hiY = std::min(std::ceil(std::max({p0y, p1y, p2y})), maxY);
            if (loX > hiX || loY > hiY) continue;
            // Twice the signed area: the sign tells the winding, so triangles of either winding
            // are drawn.
            const float area = (p1x - p0x) * (p2y - p0y) - (p1y - p0y) * (p2x - p0x);
            // Keeps the reciprocal of the area below from blowing up on flat triangles.
            if (std::fabs(area) < 1e-9f) continue;
            // Colours are flat, taken from the first vertex alone. Only u and v are interpolated,
            // so the order of a triangle's indices affects its colour.
            const float lr = v0.r, lg = v0.g, lb = v0.b, la = v0.a, dr = v0.dark_r, dg = v0.dark_g, db = v0.dark_b;
            for (uint32_t py = uint32_t(loY); py <= uint32_t(hiY); ++py) {
                for (uint32_t px = uint32_t(loX); px <= uint32_t(hiX); ++px) {
                    for (int k = 0; k < 4; ++k) {
                        const float x = float(px) + offsets[k][0], y = float(py) + offsets[k][1];
                        const RefEdge e01 = ref_edge(p0x, p0y, p1x, p1y, area, x, y);
                        const RefEdge e12 = ref_edge(p1x, p1y, p2x, p2y, area, x, y);
                        const RefEdge e20 = ref_edge(p2x, p2y, p0x, p0y, area, x, y);
                        if (!e01.covers || !e12.covers || !e20.covers) continue;
                        // Each weight belongs to the vertex opposite the edge, so the edge from 1
                        // to 2 gives w0. Multiplying by the reciprocal can round differently from
                        // dividing, and so can computing w2 any other way, so these forms are part
                        // of the exact result.
                        const float w0 = e12.value * (1 / std::fabs(area)), w1 = e20.value * (1 / std::fabs(area));
                        const float w2 = 1 - w0 - w1;
                        const float u = w0 * v0.u + w1 * v1.u + w2 * v2.u;
                        const float v = w0 * v0.v + w1 * v1.v + w2 * v2.v;
                        const auto tx = ref_sample(texture, u, v);
                        const float a = tx[3] * la;
                        // Each texel channel mixes from the dark colour at 0 to the light colour
                        // at 1, then is scaled by alpha. A texel of 0.25 with dark 0.4 and light 1
                        // gives 0.75 * 0.4 + 0.25 = 0.55 before alpha. The blend formulas below
                        // expect this weighting.
                        const float s[4] = {a * ((1 - tx[0]) * dr + tx[0] * lr), a * ((1 - tx[1]) * dg + tx[1] * lg),
                                            a * ((1 - tx[2]) * db + tx[2] * lb), a};
                        auto& d = samples[size_t(py) * canvas.width + px][k];
                        const float keep = 1 - s[3];
                        switch (batch.blend) {
                        case BlendMode::Normal:
                            for (int c = 0; c < 3; ++c) d[c] = d[c] * keep + s[c];
                            break;
                        case BlendMode::Additive:
                            // Nothing is capped here, so sums may pass 1 on the float canvas.
                            for (int c = 0; c < 3; ++c) d[c] = d[c] + s[c];
                            break;
                        case BlendMode::Multiply:
                            for (int c = 0; c < 3; ++c) d[c] = d[c] * keep + d[c] * s[c];
                            break;
                        case BlendMode::Screen:
                            for (int c = 0; c < 3; ++c) d[c] = d[c] * (1 - s[c]) + s[c];
                            break;
                        }
                        // Alpha builds up the same way in every blend mode: 0.5 over 0.5 gives 0.5
                        // * 0.5 + 0.5 = 0.75.
                        d[3] = d[3] * keep + s[3];
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& q = samples[i];
        // The grouping of the sum matters, because float addition in another order can round
        // differently. Four equal samples give back their value exactly, so an uncovered pixel
        // normally keeps its bits.
        for (int c = 0; c < 4; ++c) canvas.pixels[i][c] = ((q[0][c] + q[1][c]) + (q[2][c] + q[3][c])) * 0.25f;
    }
}

// ---- A rich scene. ----

struct Lcg {
    // The state wraps modulo 2^32 by unsigned arithmetic. Only its upper 24 bits are used, which a
    // float holds exactly, so the largest result is 16777215 / 16777216 and rounding never
    // produces 1.
    uint32_t state;
    float next() {  // in [0, 1)
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
    float in(float lo, float hi) { return lo + (hi - lo) * next(); }
};

// Fills the vertex by position: eight colour floats, then the place, then the texture coordinates.
// The order has to follow the fields of RenderVertex.
RenderVertex vtx(float x, float y, float u, float v, const std::array<float, 8>& c) {
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], x, y, u, v};
}

// Rotated quads, sheared grid meshes, slivers, tiny and huge triangles, vertices on pixel
// corners and sample points, off-canvas parts, every blend mode, a white (missing) page.
std::vector<RenderBatch> scene(uint32_t seed) {
    // All random values come from this one stream, so adding, removing or moving a draw changes
    // what follows it, and with it the fixed hashes.
    Lcg r{seed};
    std::vector<RenderBatch> batches;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int b = 0; b < 16; ++b) {
        RenderBatch batch;
        batch.blend = BlendMode(b % 4);
        // Batches 4, 9 and 14 ask for page 9, which does not exist as pages() makes two, and so
        // fall back to white. The others alternate between pages 0 and 1.
        batch.page = b % 5 == 4 ? 9 : size_t(b % 2);
        auto colours = [&] {
            std::array<float, 8> c{r.next(), r.next(), r.next(), r.in(0.2f, 1), 0, 0, 0, 0};
            // About 60 percent of the colours get a dark part; the rest keep it black.
            if (r.next() < 0.6f) c[4] = r.next(), c[5] = r.next(), c[6] = r.next();
            return c;
        };
        // Adds a triangle with three vertices of its own, and one slot entry to keep that list in
        // step with the triangles.
        auto tri = [&](RenderVertex a, RenderVertex bb, RenderVertex c) {
            const uint32_t base = uint32_t(batch.vertices.size());
            batch.vertices.insert(batch.vertices.end(), {a, bb, c});
            batch.indices.insert(batch.indices.end(), {base, base + 1, base + 2});
            batch.triangle_slots.push_back(size_t(b));
        };
        for (int k = 0; k < 6; ++k) {
            const auto c = colours();
            const float cx = r.in(-90, 90), cy = r.in(-70, 70), w = r.in(4, 70), h = r.in(4, 70);
            const float rot = r.in(0, 6.2831853f), cs = std::cos(rot), sn = std::sin(rot);
            const float u0 = r.in(0, 0.5f), v0 = r.in(0, 0.5f), u1 = u0 + r.in(0.1f, 0.5f), v1 = v0 + r.in(0.1f, 0.5f);
            const uint32_t base = uint32_t(batch.vertices.size());
            // Each row holds the signs of x and y, then u and v. The v values run against y, so
            // the low corners take v1.
            const float corner[4][4] = {{-1, -1, u0, v1}, {1, -1, u1, v1}, {1, 1, u1, v0}, {-1, 1, u0, v0}};
            for (const auto& q : corner) {
                const float lx = q[0] * w / 2, ly = q[1] * h / 2;
                batch.vertices.push_back(vtx(cx + lx * cs - ly * sn, cy + lx * sn + ly * cs, q[2], q[3], c));
            }
            // The two halves share the diagonal from base to base + 2, where each sample on the
            // edge must be drawn once.
            batch.indices.insert(batch.indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
            batch.triangle_slots.insert(batch.triangle_slots.end(), 2, size_t(b));
        }
        {  // a sheared 4 x 4 grid mesh with per-triangle colours on its first vertex
            const float ox = r.in(-110, 80), oy = r.in(-90, 60), step = r.in(6, 25), shear = r.in(-0.5f, 0.5f);
            const uint32_t base = uint32_t(batch.vertices.size());
            for (int gy = 0; gy < 4; ++gy)
                for (int gx = 0; gx < 4; ++gx)
                    batch.vertices.push_back(vtx(ox + float(gx) * step + float(gy) * step * shear + r.in(-2, 2),
                                                 oy + float(gy) * step + r.in(-2, 2), float(gx) / 3, float(gy) / 3,
                                                 colours()));
            for (uint32_t gy = 0; gy < 3; ++gy)
                for (uint32_t gx = 0; gx < 3; ++gx) {
                    // The corner of a cell with its neighbours at i + 1 along the row and i + 4 in
                    // the next row. With base 0, gx = 2 and gy = 1 give i = 6 and the triangles 6,
                    // 7, 11 and 6, 11, 10. Both start at i, so a cell has a single colour.
                    const uint32_t i = base + gy * 4 + gx;
                    batch.indices.insert(batch.indices.end(), {i, i + 1, i + 5, i, i + 5, i + 4});
                    batch.triangle_slots.insert(batch.triangle_slots.end(), 2, size_t(b));
                }
        }
        const auto c = colours();
        // Vertices on pixel corners and on sample points, where edges pass exactly through samples.
        const float gx = std::round(r.in(-60, 60)), gy = std::round(r.in(-50, 50));
        tri(vtx(gx, gy, 0, 0, c), vtx(gx + 17, gy + 3, 1, 0, c), vtx(gx + 4, gy + 21, 0, 1, c));
        tri(vtx(gx - 0.2f, gy + 0.2f, 0.1f, 0.1f, c), vtx(gx + 9.8f, gy + 0.2f, 0.9f, 0.1f, c),
            vtx(gx - 0.2f, gy + 10.2f, 0.1f, 0.9f, c));
        // Three points on one line. At scale 1 around the origin the area is exactly zero and the
        // triangle is skipped.
        tri(vtx(gx, gy, 0.2f, 0.3f, c), vtx(gx + 10, gy + 10, 0.7f, 0.3f, c), vtx(gx + 20, gy + 20, 0.5f, 0.9f, c));
        // Slivers: long and thin, nearly horizontal, nearly vertical.
        tri(vtx(-100, gy, 0, 0, c), vtx(100, gy + 0.4f, 1, 0, c), vtx(100, gy + 0.9f, 1, 1, c));
        tri(vtx(gx, -80, 0, 0, c), vtx(gx + 0.3f, 80, 1, 0, c), vtx(gx + 0.05f, 80, 1, 1, c));
        tri(vtx(-90, -70, 0, 0, c), vtx(90, 70, 1, 0, c), vtx(90.01f, 70.02f, 1, 1, c));
        // Tiny triangles inside one pixel, and one smaller than the area threshold.
        tri(vtx(gx + 0.31f, gy + 0.31f, 0.5f, 0.5f, c), vtx(gx + 0.69f, gy + 0.3f, 0.6f, 0.5f, c),
            vtx(gx + 0.5f, gy + 0.72f, 0.5f, 0.6f, c));
        tri(vtx(gx, gy, 0, 0, c), vtx(gx + 1e-6f, gy, 1, 0, c), vtx(gx, gy + 1e-6f, 0, 1, c));
        // Mostly off the canvas, on every side, and one covering all of it.
        tri(vtx(-300, r.in(-60, 60), 0, 0, c), vtx(-95, r.in(-60, 60), 1, 0, c), vtx(-260, r.in(-60, 60), 0, 1, c));
        tri(vtx(r.in(-60, 60), 220, 0, 0, c), vtx(r.in(-60, 60), 70, 1, 0, c), vtx(r.in(-60, 60), 260, 0, 1, c));
        tri(vtx(1000, -1000, 0, 0, c), vtx(98, 10, 1, 1, c), vtx(1000, 1000, 0, 1, c));
        // The first four batches, one for each blend value, cover the whole canvas, so every pixel
        // goes through each formula.
        if (b < 4) tri(vtx(-3000, -3000, 0.2f, 0.2f, c), vtx(3000, -3000, 0.8f, 0.2f, c), vtx(0, 3000, 0.5f, 0.8f, c));
        // Skipped: not finite, bad index, trailing partial triple.
        tri(vtx(nan, 0, 0, 0, c), vtx(10, 0, 1, 0, c), vtx(0, 10, 0, 1, c));
        // This must stay the last addition: the list holds whole triples up to here, so these five
        // form one triple with a bad index and a remainder of two. Anything appended later would
        // be read out of step.
        batch.indices.insert(batch.indices.end(), {0, 1, 100000, 2, 3});
        batches.push_back(std::move(batch));
    }
    return batches;
}

// Colour ramps with alpha that varies from 0 to 1, including fully clear texels.
std::vector<RgbaImage> pages() {
    std::vector<RgbaImage> out(2);
    for (size_t p = 0; p < 2; ++p) {
        RgbaImage& t = out[p];
        // The second page is tiny and has odd sides, so it is strongly magnified and its border
        // clamping is used often.
        t.width = p ? 7 : 64;
        t.height = p ? 5 : 48;
        t.pixels.resize(size_t(t.width) * t.height * 4);
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x) {
                // Every ninth column is fully clear. Elsewhere alpha goes in steps of 25 from 0 to
                // 250: x = 1, y = 0 gives 7 * 25 = 175.
                const uint8_t a = x % 9 == 3 ? 0 : uint8_t((x * 7 + y * 3) % 11 * 25);
                uint8_t* texel = &t.pixels[(y * t.width + x) * 4];
                texel[0] = uint8_t(x * 255 / t.width), texel[1] = uint8_t(y * 255 / t.height);
                texel[2] = ((x / 4 + y / 4) % 2) ? 255 : 77, texel[3] = a;
            }
    }
    return out;
}

// Compares bytes and not values, so even 0 and -0 count as different. The sizes are checked first
// because memcmp reads both canvases over the length of one. A failed assertion leaves only this
// function, and the calling test goes on.
void expect_same_canvas(const FloatCanvas& got, const FloatCanvas& want) {
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    if (std::memcmp(got.pixels.data(), want.pixels.data(), got.pixels.size() * sizeof(got.pixels[0])) == 0) return;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (std::memcmp(&got.pixels[i], &want.pixels[i], sizeof(got.pixels[i])) != 0) {
            // Remembers the first differing pixel, which is reported as x and y through the canvas
            // width.
            if (differing++ == 0) first = i;
        }
    ADD_FAILURE() << differing << " pixels differ, first at x " << first % got.width << " y " << first / got.width;
}

// FNV-1a over the canvas's float bytes.
uint64_t canvas_hash(const FloatCanvas& canvas) {
    // The floats are hashed as they lie in memory, so the values hold only for machines with the
    // same byte order.
    uint64_t h = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(canvas.pixels.data());
    for (size_t i = 0; i < canvas.pixels.size() * sizeof(canvas.pixels[0]); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

TEST(RasterIdentity, EveryFloatMatchesThePlainAlgorithm) {
    const auto textures = pages();
    struct Case {
        CanvasView view;
        // Alpha of the background, so that opaque, half clear and fully clear canvases are all
        // drawn on.
        float bg_a;
    };
    const Case cases[] = {
        {{0, 0, 1, 180, 140, true}, 1},
        {{0, 0, 1, 180, 140, false}, 0},
        {{13.37f, -7.5f, 2.3f, 96, 80, true}, 0.5f},
        {{0.5f, 0.5f, 0.4f, 61, 33, true}, 1},
    };
    // The canvases as they were when they were looked at: a change to the rasteriser and the plain
    // algorithm together still shows here, and is made on purpose, with new pictures looked at.
    const uint64_t hashes[] = {0x9ba139387db791beull, 0xf29c07b06f964417ull, 0xc774de74782dc8b1ull, 0x0790c774d6208cc1ull,
                               0x8338b5b9c682cd38ull, 0xce9dde01d0c6c8cfull, 0x9f852b63ea113206ull, 0x9db771450fe49e2bull};
    // Walks the hashes in loop order, the four views of seed 1 and then those of seed 2. A new
    // seed or view needs its hash at the matching place.
    const uint64_t* expected = hashes;
    for (uint32_t seed : {1u, 2u}) {
        const auto batches = scene(seed);
        for (const Case& c : cases) {
            FloatCanvas want = *new_float_canvas(c.view.width, c.view.height, 0.16f, 0.17f, 0.2f, c.bg_a);
            // Both canvases start from the same pixels, so any difference comes from the drawing.
            FloatCanvas got = want;
            ref_rasterize(want, batches, textures, c.view);
            rasterize_batches(got, batches, textures, c.view);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " view " << c.view.width << "x" << c.view.height);
            expect_same_canvas(got, want);
            // The pointer moves on even when a comparison fails, so one bad canvas does not shift
            // the hashes of the next.
            EXPECT_EQ(canvas_hash(got), *expected++);
        }
    }
}

// Rows are drawn in bands on several threads; every thread count must give the one-thread canvas.
TEST(RasterIdentity, EveryThreadCountMatchesOneThread) {
    const auto textures = pages();
    const auto batches = scene(3);
    // The heights of 140, 301 and 7 rows divide unevenly among most of the thread counts, and the
    // smallest has no more rows than the largest count.
    for (const CanvasView& view : {CanvasView{0, 0, 1, 180, 140, true}, CanvasView{5, 3, 1.7f, 97, 301, false},
                                   CanvasView{0, 0, 0.5f, 40, 7, true}}) {
        FloatCanvas one = *new_float_canvas(view.width, view.height, 0.16f, 0.17f, 0.2f, 1);
        rasterize_batches(one, batches, textures, view, 1);
        FloatCanvas want = *new_float_canvas(view.width, view.height, 0.16f, 0.17f, 0.2f, 1);
        ref_rasterize(want, batches, textures, view);
        // The one-thread canvas is first checked against the plain algorithm, since all the runs
        // below are compared with it.
        expect_same_canvas(one, want);
        for (unsigned threads : {2u, 3u, 7u, 0u}) {
            FloatCanvas got = *new_float_canvas(view.width, view.height, 0.16f, 0.17f, 0.2f, 1);
            rasterize_batches(got, batches, textures, view, threads);
            SCOPED_TRACE(testing::Message() << threads << " threads, view " << view.width << "x" << view.height);
            expect_same_canvas(got, one);
        }
        // A large canvas is drawn in passes of the rows its samples hold; any pass height gives the
        // same canvas, also where a pass ends inside a band.
        for (const size_t rows : {1u, 13u}) {
            for (unsigned threads : {1u, 3u}) {
                FloatCanvas got = *new_float_canvas(view.width, view.height, 0.16f, 0.17f, 0.2f, 1);
                // The pass height is set through the buffer size, so this must come before
                // drawing. With 13 rows at width 97 it has 3783 entries, and 301 rows take 23 full
                // passes and a last one of 2 rows.
                got.samples.resize(rows * view.width * 3);
                rasterize_batches(got, batches, textures, view, threads);
                SCOPED_TRACE(testing::Message() << "passes of " << rows << " rows, " << threads << " threads, view "
                                                << view.width << "x" << view.height);
                expect_same_canvas(got, one);
            }
        }
    }
}

}  // namespace
}  // namespace rw
