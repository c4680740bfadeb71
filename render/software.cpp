#include "render/software.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rw {

namespace {

// Coverage samples per pixel: (0.3, 0.3), (0.7, 0.3), (0.3, 0.7), (0.7, 0.7).
constexpr uint32_t kSamples = 4;

// Rows whose other samples fit the sample budget, at least one, at most the canvas.
uint64_t sample_rows(uint32_t width, uint32_t height) {
    const uint64_t perRow = uint64_t(width) * (kSamples - 1) * sizeof(std::array<float, 4>);
    if (perRow == 0) return height;
    return std::clamp<uint64_t>(kMaxSampleBytes / perRow, 1, std::max<uint32_t>(height, 1));
}

bool has_texels(const RgbaImage& t) {
    return t.width > 0 && t.height > 0 && t.pixels.size() == uint64_t(t.width) * t.height * 4;
}

// The value a texel channel stands for, the same float wherever a texel is read: a product rather
// than a quotient, which would cost the sampler a division per channel (255 still gives exactly 1).
constexpr float kByteScale = 1.0f / 255.0f;
inline float channel(uint8_t byte) { return float(byte) * kByteScale; }

// Keeps a texel coordinate in a range where clamp-to-edge gives the same texels, and NaN out of floor().
float tame(float x, uint32_t size) {
    if (!(x >= -1)) return -1;
    if (!(x <= float(size))) return float(size);
    return x;
}

// floor() of a value already tamed into [-1, size]; std::floor is a library call on baseline x86-64.
inline int64_t floor_tamed(float x) {
    const int64_t i = int64_t(x);
    return float(i) > x ? i - 1 : i;
}

// Bilinear, clamp-to-edge, filtered in premultiplied alpha; the texture must hold its texels.
[[gnu::always_inline]] inline std::array<float, 4> sample_texels(const RgbaImage& t, float u, float v) {
    const float x = tame(u * float(t.width) - 0.5f, t.width), y = tame(v * float(t.height) - 0.5f, t.height);
    const int64_t x0 = floor_tamed(x), y0 = floor_tamed(y);
    const float fx = x - float(x0), fy = y - float(y0);
    // x0 and y0 lie in [-1, size], so one bound per side is enough.
    const int64_t lastX = int64_t(t.width) - 1, lastY = int64_t(t.height) - 1;
    const size_t c0 = size_t(std::min(std::max<int64_t>(x0, 0), lastX)), c1 = size_t(std::min(x0 + 1, lastX));
    const size_t r0 = size_t(std::min(std::max<int64_t>(y0, 0), lastY)) * t.width;
    const size_t r1 = size_t(std::min(y0 + 1, lastY)) * t.width;
    const uint8_t* q00 = t.pixels.data() + (r0 + c0) * 4;
    const uint8_t* q10 = t.pixels.data() + (r0 + c1) * 4;
    const uint8_t* q01 = t.pixels.data() + (r1 + c0) * 4;
    const uint8_t* q11 = t.pixels.data() + (r1 + c1) * 4;
    const float a00 = channel(q00[3]), a10 = channel(q10[3]), a01 = channel(q01[3]), a11 = channel(q11[3]);
    std::array<float, 4> out;
    for (int k = 0; k < 3; ++k) {
        const float p00 = channel(q00[k]) * a00, p10 = channel(q10[k]) * a10, p01 = channel(q01[k]) * a01,
                    p11 = channel(q11[k]) * a11;
        const float top = p00 + (p10 - p00) * fx;
        const float bottom = p01 + (p11 - p01) * fx;
        out[k] = top + (bottom - top) * fy;
    }
    const float top = a00 + (a10 - a00) * fx, bottom = a01 + (a11 - a01) * fx;
    out[3] = top + (bottom - top) * fy;
    if (out[3] > 1e-6f)
        for (int k = 0; k < 3; ++k) out[k] /= out[3];
    return out;
}

}  // namespace

Result<FloatCanvas> new_float_canvas(uint32_t width, uint32_t height, float r, float g, float b, float a) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Both factors fit 32 bits, so the pixel count cannot overflow; the floats could.
    if (uint64_t(width) * height > kMaxCanvasFloats / 4)
        return Result<FloatCanvas>::failure("canvas too large: " + size);
    FloatCanvas canvas;
    canvas.width = width;
    canvas.height = height;
    try {
        canvas.pixels.assign(size_t(width) * height, {r * a, g * a, b * a, a});
        canvas.samples.resize(size_t(sample_rows(width, height)) * width * (kSamples - 1));
    } catch (const std::bad_alloc&) {
        return Result<FloatCanvas>::failure("out of memory for a canvas of " + size);
    }
    return canvas;
}

std::array<float, 4> sample_texture(const RgbaImage& t, float u, float v) {
    if (!has_texels(t)) return {1, 1, 1, 1};
    return sample_texels(t, u, v);
}

namespace {

// Columns [from, to] of one canvas row that may hold a covered sample of a triangle.
struct Span {
    uint32_t from, to;
    bool empty;
};

// Bounds the pixels of each row that can hold a covered sample, so the exact per-sample test
// only runs near the triangle. Worked in double on the exact edge functions with a margin far
// above the float error of the per-sample test (a few ulps of the largest edge product), then
// widened by a pixel on each side: a pixel it leaves out has no sample the exact test covers.
struct RowSpans {
    bool active = false;
    double p0x = 0, p0y = 0, p1x = 0, p1y = 0, p2x = 0, p2y = 0, area = 0, sign = 1, margin = 0;

    RowSpans(float ax, float ay, float bx, float by, float cx, float cy, float floatArea, uint32_t canvasW,
             uint32_t canvasH)
        : p0x(ax), p0y(ay), p1x(bx), p1y(by), p2x(cx), p2y(cy) {
        // Sample positions float(px) + 0.3f stay within 1/16 pixel of px + 0.3 on such canvases.
        if (canvasW > (1u << 20) || canvasH > (1u << 20)) return;
        const double dx = std::max({p0x, p1x, p2x}) - std::min({p0x, p1x, p2x}) + 3;
        const double dy = std::max({p0y, p1y, p2y}) - std::min({p0y, p1y, p2y}) + 3;
        const double k = dx * dy;
        // Far from overflow of the float products, so their error bound holds.
        if (!(k <= 1e30)) return;
        area = (p1x - p0x) * (p2y - p0y) - (p1y - p0y) * (p2x - p0x);
        sign = floatArea > 0 ? 1 : -1;
        margin = 1e-4 * k + double(std::fabs(floatArea)) * 1e-30 + 1e-30;
        active = true;
    }

    // Keeps x with sign * (e + slope * (x - p0x)) >= -margin inside [lo, hi].
    void clip(double e, double slope, double& lo, double& hi) const {
        const double c = sign * slope, v = sign * e;
        if (c > 0) {
            lo = std::max(lo, p0x + (-margin - v) / c);
        } else if (c < 0) {
            hi = std::min(hi, p0x + (-margin - v) / c);
        } else if (v < -margin) {
            lo = 1, hi = 0;
        }
    }

    // Range of x at sample row y where all three weights may be non-negative; lo > hi when none.
    void at(double y, double& lo, double& hi) const {
        const double n0 = (p1x - p0x) * (p2y - y) - (p2x - p0x) * (p1y - y);
        const double n1 = (p0y - y) * (p2x - p0x);
        const double n2 = area - n0 - n1;
        lo = -1e300, hi = 1e300;
        clip(n0, p1y - p2y, lo, hi);
        clip(n1, p2y - p0y, lo, hi);
        clip(n2, p0y - p1y, lo, hi);
    }

    Span row(uint32_t py, uint32_t x0, uint32_t x1) const {
        if (!active) return {x0, x1, false};
        double loA, hiA, loB, hiB;
        at(double(float(py) + 0.3f), loA, hiA);
        at(double(float(py) + 0.7f), loB, hiB);
        const bool a = loA <= hiA, b = loB <= hiB;
        if (!a && !b) return {x0, x1, true};
        const double lo = a && b ? std::min(loA, loB) : a ? loA : loB;
        const double hi = a && b ? std::max(hiA, hiB) : a ? hiA : hiB;
        const double from = std::max(std::floor(lo) - 1, double(x0)), to = std::min(std::ceil(hi) + 1, double(x1));
        if (!(from <= to)) return {x0, x1, true};
        return {uint32_t(from), uint32_t(to), false};
    }
};

// Four lanes of the same float operations the scalar code does, one lane per sample or per channel:
// each lane rounds exactly as the scalar operation would.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

inline F4 load4(const std::array<float, 4>& p) {
    F4 v;
    std::memcpy(&v, p.data(), sizeof v);
    return v;
}

// One edge of a triangle for the coverage test. The edge is measured from its lower endpoint (by x,
// then y), so two triangles that share it compute the same value at every sample and only the sign
// they want differs: a sample off the edge belongs to exactly one of them, and one exactly on it to the
// triangle whose left or top edge it is (the tie), never to both, so translucent art is not blended
// twice along inner edges.
struct CoverEdge {
    // The edge's direction times the side the triangle wants (±1, so every product stays exact), and
    // the least value that covers: 0 with the tie, else the smallest positive float (so "> 0").
    float q0x, q0y, dx, dy, least;

    // (ax, ay) to (bx, by) in the triangle's order; `area` carries the triangle's winding.
    CoverEdge(float ax, float ay, float bx, float by, float area) {
        const bool swap = bx < ax || (bx == ax && by < ay);
        q0x = swap ? bx : ax, q0y = swap ? by : ay;
        const float sign = (area > 0) != swap ? 1.0f : -1.0f;
        dx = sign * ((swap ? ax : bx) - q0x), dy = sign * ((swap ? ay : by) - q0y);
        // Inside lies towards (-dy, dx): to the right of the edge, or below a level one.
        const bool tie = -dy > 0 || (dy == 0 && dx > 0);
        least = tie ? 0.0f : std::numeric_limits<float>::denorm_min();
    }
    F4 row(F4 ys) const { return (ys - q0y) * dx; }
    // Twice the area of the triangle the samples make with the edge, positive inside.
    F4 at(F4 row, F4 xs) const { return row - (xs - q0x) * dy; }
    I4 covers(F4 value) const { return value >= least; }
};

// One texel's four channels, each as channel() gives it: lanes round as the scalar product does.
// Spelled out for SSE2, where the compiler would widen the bytes one by one.
inline F4 load_texel(const uint8_t* p) {
#if defined(__SSE2__)
    int32_t word;
    std::memcpy(&word, p, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return F4(_mm_cvtepi32_ps(wide)) * kByteScale;
#else
    return F4{float(p[0]), float(p[1]), float(p[2]), float(p[3])} * kByteScale;
#endif
}

// sample_texels on a texture below 2^24 texels a side (so texel coordinates fit int32 exactly),
// straight RGBA in lanes 0..3.
[[gnu::always_inline]] inline F4 sample_small(const RgbaImage& t, float u, float v) {
    const float x = tame(u * float(t.width) - 0.5f, t.width), y = tame(v * float(t.height) - 0.5f, t.height);
    const int32_t xi = int32_t(x), yi = int32_t(y);
    const int32_t x0 = float(xi) > x ? xi - 1 : xi, y0 = float(yi) > y ? yi - 1 : yi;
    const float fx = x - float(x0), fy = y - float(y0);
    const int32_t lastX = int32_t(t.width) - 1, lastY = int32_t(t.height) - 1;
    const size_t c0 = size_t(std::min(std::max(x0, 0), lastX)), c1 = size_t(std::min(x0 + 1, lastX));
    const size_t r0 = size_t(std::min(std::max(y0, 0), lastY)) * t.width;
    const size_t r1 = size_t(std::min(y0 + 1, lastY)) * t.width;
    const uint8_t* px = t.pixels.data();
    const F4 q00 = load_texel(px + (r0 + c0) * 4), q10 = load_texel(px + (r0 + c1) * 4);
    const F4 q01 = load_texel(px + (r1 + c0) * 4), q11 = load_texel(px + (r1 + c1) * 4);
    // rgb times alpha; alpha times 1 stays alpha, so lane 3 interpolates alpha itself.
    const F4 p00 = q00 * F4{q00[3], q00[3], q00[3], 1}, p10 = q10 * F4{q10[3], q10[3], q10[3], 1};
    const F4 p01 = q01 * F4{q01[3], q01[3], q01[3], 1}, p11 = q11 * F4{q11[3], q11[3], q11[3], 1};
    const F4 top = p00 + (p10 - p00) * fx;
    const F4 bottom = p01 + (p11 - p01) * fx;
    const F4 out = top + (bottom - top) * fy;
    if (out[3] > 1e-6f) return out / F4{out[3], out[3], out[3], 1};
    return out;
}

}  // namespace

namespace {

// Rows are dealt to threads in bands of this many, interleaved, so a figure in the middle of the
// frame still spreads over every thread.
constexpr uint32_t kBandRows = 8;

// Calls f(row) for every row in [begin, end) of the bands `band`, `band + bands`, `band + 2 * bands`, …
template <class F>
void for_band_rows(uint32_t begin, uint32_t end, uint32_t band, uint32_t bands, F f) {
    for (uint64_t top = uint64_t(band) * kBandRows; top < end; top += uint64_t(bands) * kBandRows)
        for (uint64_t y = std::max<uint64_t>(top, begin); y < std::min<uint64_t>(top + kBandRows, end); ++y)
            f(uint32_t(y));
}

// The columns of one row whose samples are in use in the current draw; from > to when none.
struct SampledRun {
    uint32_t from = 1, to = 0;
};

// Blends one premultiplied sample colour c into the sample.
template <BlendMode blend>
[[gnu::always_inline]] inline void blend_sample(std::array<float, 4>& out, F4 c) {
    const F4 d = load4(out);
    const float keep = 1 - c[3];
    F4 r;
    if constexpr (blend == BlendMode::Normal) r = d * keep + c;
    else if constexpr (blend == BlendMode::Additive) r = d + c;
    else if constexpr (blend == BlendMode::Multiply) r = d * keep + d * c;
    else r = d * (1 - c) + c;
    r[3] = d[3] * keep + c[3];
    std::memcpy(out.data(), &r, sizeof r);
}

// Draws the rows [rowBegin, rowEnd) of the bands `band`, `band + bands`, `band + 2 * bands`, …: every
// sample sees the same operations in the same triangle order as when one thread draws all rows in
// one pass. The first sample of a pixel is the pixel itself; the other three, held for these rows
// only, start as copies of it and are averaged back into it once every batch is drawn.
void rasterize_band(FloatCanvas& canvas, std::span<SampledRun> runs, std::span<const RenderBatch> batches,
                    std::span<const RgbaImage> textures, const CanvasView& view, uint32_t band, uint32_t bands,
                    uint32_t rowBegin, uint32_t rowEnd) {
    static const RgbaImage white{1, 1, {255, 255, 255, 255}};
    const float halfW = float(view.width) / 2, halfH = float(view.height) / 2;
    // Row numbers stay below 2^24 (the canvas limit), so they are exact as floats.
    const float maxX = float(canvas.width) - 1, lastRow = float(rowEnd) - 1;
    std::array<float, 4>* const pixels = canvas.pixels.data();
    std::array<float, 4>* const others = canvas.samples.data();
    const size_t canvasW = canvas.width;

    // Samples are set up only where a triangle may reach, as one growing run of columns per row.
    auto start_samples = [&](uint32_t y, uint32_t from, uint32_t to) {
        const std::array<float, 4>* row = pixels + size_t(y) * canvasW;
        std::array<float, 4>* rest = others + (size_t(y - rowBegin) * canvasW + from) * (kSamples - 1);
        for (size_t x = from; x <= to; ++x, rest += kSamples - 1) rest[0] = rest[1] = rest[2] = row[x];
    };
    auto reach = [&](uint32_t y, uint32_t from, uint32_t to) {
        SampledRun& run = runs[y - rowBegin];
        if (run.from > run.to) {
            start_samples(y, from, to);
            run = {from, to};
            return;
        }
        if (from < run.from) start_samples(y, from, run.from - 1), run.from = from;
        if (to > run.to) start_samples(y, run.to + 1, to), run.to = to;
    };

    // One copy of the triangle loop per blend mode, so the blend is no branch inside the sample loop.
    const auto draw_batch = [&]<BlendMode blend>(const RenderBatch& batch) {
        const RgbaImage& texture =
            batch.page < textures.size() && has_texels(textures[batch.page]) ? textures[batch.page] : white;
        const bool small = texture.width < (1u << 24) && texture.height < (1u << 24);
        const size_t n = batch.vertices.size();
        for (size_t t = 0; t + 2 < batch.indices.size(); t += 3) {
            const uint32_t i0 = batch.indices[t], i1 = batch.indices[t + 1], i2 = batch.indices[t + 2];
            if (i0 >= n || i1 >= n || i2 >= n) continue;
            // Copies: canvas stores are floats too and would force reloads through references.
            const RenderVertex v0 = batch.vertices[i0];
            const RenderVertex v1 = batch.vertices[i1];
            const RenderVertex v2 = batch.vertices[i2];
            auto screen_x = [&](const RenderVertex& v) { return (v.x - view.center_x) * view.scale + halfW; };
            auto screen_y = [&](const RenderVertex& v) {
                const float y = (v.y - view.center_y) * view.scale;
                return (view.flip_y ? -y : y) + halfH;
            };
            const float p0x = screen_x(v0), p0y = screen_y(v0), p1x = screen_x(v1), p1y = screen_y(v1),
                        p2x = screen_x(v2), p2y = screen_y(v2);
            if (!std::isfinite(p0x) || !std::isfinite(p0y) || !std::isfinite(p1x) || !std::isfinite(p1y) ||
                !std::isfinite(p2x) || !std::isfinite(p2y))
                continue;
            const float loX = std::max(std::floor(std::min({p0x, p1x, p2x})), 0.0f);
            const float hiX = std::min(std::ceil(std::max({p0x, p1x, p2x})), maxX);
            const float loY = std::max(std::floor(std::min({p0y, p1y, p2y})), float(rowBegin));
            const float hiY = std::min(std::ceil(std::max({p0y, p1y, p2y})), lastRow);
            if (loX > hiX || loY > hiY) continue;
            // A triangle none of whose rows lies in this thread's bands costs it no setup.
            if (bands > 1) {
                const uint32_t top = uint32_t(loY), at = top / kBandRows, skip = (band + bands - at % bands) % bands;
                if (skip != 0 && (uint64_t(at) + skip) * kBandRows > uint64_t(hiY)) continue;
            }
            const float area = (p1x - p0x) * (p2y - p0y) - (p1y - p0y) * (p2x - p0x);
            if (std::fabs(area) < 1e-9f) continue;
            const RowSpans spans(p0x, p0y, p1x, p1y, p2x, p2y, area, canvas.width, canvas.height);
            const CoverEdge e01(p0x, p0y, p1x, p1y, area), e12(p1x, p1y, p2x, p2y, area),
                e20(p2x, p2y, p0x, p0y, area);
            const float invArea = 1 / std::fabs(area);

            const float la = v0.a;
            const F4 light{v0.r, v0.g, v0.b, 0}, dark{v0.dark_r, v0.dark_g, v0.dark_b, 0};
            const float u0 = v0.u, u1 = v1.u, u2 = v2.u, t0 = v0.v, t1 = v1.v, t2 = v2.v;
            const uint32_t x0 = uint32_t(loX), x1 = uint32_t(hiX), y0 = uint32_t(loY), y1 = uint32_t(hiY);
            for (uint32_t py = y0; py <= y1; ++py) {
                if (bands > 1) {
                    const uint32_t at = py / kBandRows, skip = (band + bands - at % bands) % bands;
                    if (skip != 0) {
                        const uint64_t next = (uint64_t(at) + skip) * kBandRows;
                        if (next > y1) break;
                        py = uint32_t(next);
                    }
                }
                const Span span = spans.row(py, x0, x1);
                if (span.empty) continue;
                reach(py, span.from, span.to);
                std::array<float, 4>* const row = pixels + size_t(py) * canvasW;
                std::array<float, 4>* const rowRest = others + size_t(py - rowBegin) * canvasW * (kSamples - 1);
                const float fy = float(py);
                const F4 ys = F4{fy, fy, fy, fy} + F4{0.3f, 0.3f, 0.7f, 0.7f};
                const F4 r01 = e01.row(ys), r12 = e12.row(ys), r20 = e20.row(ys);
                for (uint32_t px = span.from; px <= span.to; ++px) {
                    const float fx = float(px);
                    const F4 xs = F4{fx, fx, fx, fx} + F4{0.3f, 0.7f, 0.3f, 0.7f};
                    const F4 a12 = e12.at(r12, xs), a20 = e20.at(r20, xs);
                    const I4 in = e01.covers(e01.at(r01, xs)) & e12.covers(a12) & e20.covers(a20);
                    if (!(in[0] | in[1] | in[2] | in[3])) continue;
                    // Barycentric weights: each vertex's share is the area of the opposite edge's triangle.
                    const F4 w0 = a12 * invArea, w1 = a20 * invArea;
                    const F4 w2 = 1 - w0 - w1;
                    const F4 us = w0 * u0 + w1 * u1 + w2 * u2;
                    const F4 vs = w0 * t0 + w1 * t1 + w2 * t2;
                    std::array<float, 4>* const rest = rowRest + size_t(px) * (kSamples - 1);
                    for (int k = 0; k < 4; ++k) {
                        if (!in[k]) continue;
                        F4 tx;
                        if (small) {
                            tx = sample_small(texture, us[k], vs[k]);
                        } else {
                            const auto q = sample_texels(texture, us[k], vs[k]);
                            tx = F4{q[0], q[1], q[2], q[3]};
                        }
                        const float a = tx[3] * la;
                        F4 c = ((1 - tx) * dark + tx * light) * a;
                        c[3] = a;
                        blend_sample<blend>(k == 0 ? row[px] : rest[k - 1], c);
                    }
                }
            }
        }
    };
    for (const RenderBatch& batch : batches) {
        switch (batch.blend) {
        case BlendMode::Normal:
            draw_batch.template operator()<BlendMode::Normal>(batch);
            break;
        case BlendMode::Additive:
            draw_batch.template operator()<BlendMode::Additive>(batch);
            break;
        case BlendMode::Multiply:
            draw_batch.template operator()<BlendMode::Multiply>(batch);
            break;
        case BlendMode::Screen:
            draw_batch.template operator()<BlendMode::Screen>(batch);
            break;
        }
    }

    // Pairwise, so a pixel whose samples are all alike keeps its value exactly.
    for_band_rows(rowBegin, rowEnd, band, bands, [&](uint32_t y) {
        const SampledRun run = runs[y - rowBegin];
        if (run.from > run.to) return;
        std::array<float, 4>* row = pixels + size_t(y) * canvasW;
        const std::array<float, 4>* rest = others + (size_t(y - rowBegin) * canvasW + run.from) * (kSamples - 1);
        for (size_t x = run.from; x <= run.to; ++x, rest += kSamples - 1) {
            const F4 mean = ((load4(row[x]) + load4(rest[0])) + (load4(rest[1]) + load4(rest[2]))) * 0.25f;
            std::memcpy(row[x].data(), &mean, sizeof mean);
        }
    });
}

}  // namespace

void rasterize_batches(FloatCanvas& canvas, std::span<const RenderBatch> batches,
                       std::span<const RgbaImage> textures, const CanvasView& view, unsigned threads) {
    if (canvas.pixels.size() != uint64_t(canvas.width) * canvas.height || canvas.pixels.empty()) return;
    // Beyond the canvas limit row numbers would no longer be exact floats.
    if (canvas.pixels.size() > kMaxCanvasFloats / 4) return;
    const size_t rowSamples = size_t(canvas.width) * (kSamples - 1);
    uint64_t rows = canvas.samples.size() / rowSamples;
    if (rows == 0 || rows > canvas.height || canvas.samples.size() % rowSamples != 0) {
        // A canvas not made by new_float_canvas; without memory for its samples nothing is drawn.
        rows = sample_rows(canvas.width, canvas.height);
        try {
            canvas.samples.resize(size_t(rows) * rowSamples);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t bands = (uint64_t(canvas.height) + kBandRows - 1) / kBandRows;
    const uint32_t n = uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(threads, bands)));
    std::vector<SampledRun> runs(rows);
    for (uint32_t begin = 0; begin < canvas.height; begin = uint32_t(begin + rows)) {
        const uint32_t end = uint32_t(std::min<uint64_t>(canvas.height, begin + rows));
        std::fill(runs.begin(), runs.end(), SampledRun{});
        if (n == 1) {
            rasterize_band(canvas, runs, batches, textures, view, 0, 1, begin, end);
            continue;
        }
        // The bands are dealt only once it is known how many helpers started: a helper the system
        // refuses (no thread or no memory for one) leaves its rows to the threads that did start.
        std::atomic<uint32_t> dealt{0};
        std::vector<std::thread> helpers;
        try {
            helpers.reserve(n - 1);
            for (uint32_t k = 1; k < n; ++k)
                helpers.emplace_back([&, k] {
                    dealt.wait(0);
                    rasterize_band(canvas, runs, batches, textures, view, k, dealt.load(), begin, end);
                });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        const uint32_t started = uint32_t(helpers.size()) + 1;
        dealt.store(started);
        dealt.notify_all();
        rasterize_band(canvas, runs, batches, textures, view, 0, started, begin, end);
        for (std::thread& t : helpers) t.join();
    }
}

void rasterize_batches(FloatCanvas& canvas, std::span<const RenderBatch> batches,
                       std::span<const RgbaImage> textures, const CanvasView& view) {
    rasterize_batches(canvas, batches, textures, view, 0);
}

RgbaImage canvas_to_rgba8(const FloatCanvas& canvas) {
    RgbaImage image;
    if (canvas.pixels.size() != uint64_t(canvas.width) * canvas.height) return image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.pixels.resize(canvas.pixels.size() * 4);
    // Written so NaN lands on 0 instead of reaching the integer conversion.
    auto byte = [](float c) -> uint8_t {
        if (!(c > 0)) return 0;
        if (c >= 1) return 255;
        return uint8_t(std::round(c * 255));
    };
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const auto& p = canvas.pixels[i];
        uint8_t* out = &image.pixels[i * 4];
        if (p[3] > 1e-6f) {
            for (int k = 0; k < 3; ++k) out[k] = byte(p[k] / p[3]);
        } else {
            out[0] = out[1] = out[2] = 0;
        }
        out[3] = byte(p[3]);
    }
    return image;
}

}  // namespace rw
