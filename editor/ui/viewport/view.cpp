/*
 * Converts between world units and screen points and builds on that the wheel zoom, panning and
 * the grid. The two mappings undo each other as long as the zoom is not 0, and zooming and panning
 * change only the camera and zoom they read. The colour helpers at the end pack and tint colours
 * for drawing.
 */
#include "editor/ui/viewport/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rw {

Vec2 world_to_screen(const ViewTransform& v, Vec2 w) {
    const float dx = (w.x - v.camera_x) * v.zoom;
    // World y grows upwards and screen y downwards, hence the minus. With camera_x = 10, zoom 2
    // and the centre at 400, world x 60 lands at 500, or at 300 when mirrored.
    return {v.mirror ? v.centre_x() - dx : v.centre_x() + dx, v.centre_y() - (w.y - v.camera_y) * v.zoom};
}

Vec2 screen_to_world(const ViewTransform& v, Vec2 s) {
    const float dx = (s.x - v.centre_x()) / v.zoom;
    return {v.mirror ? v.camera_x - dx : v.camera_x + dx, v.camera_y - (s.y - v.centre_y()) / v.zoom};
}

void wheel_zoom(ViewTransform& v, Vec2 p, float scroll) {
    if (scroll == 0) return;
    const float dx = p.x - v.centre_x(), dy = p.y - v.centre_y();
    // The world point under the pointer is taken with the old zoom; the camera is then solved so
    // that it stays there. With dx = 100, camera 0 and the zoom going from 1 to 2, wx is 100 and
    // the camera moves to 50.
    const float wx = v.mirror ? v.camera_x - dx / v.zoom : v.camera_x + dx / v.zoom;
    const float wy = v.camera_y - dy / v.zoom;
    const float factor = std::clamp(1 + 0.002f * scroll, 0.5f, 2.0f);
    const float zoom = std::clamp(v.zoom * factor, kMinZoom, kMaxZoom);
    v.zoom = zoom;
    v.camera_x = v.mirror ? wx + dx / zoom : wx - dx / zoom;
    v.camera_y = wy + dy / zoom;
}

void pan_view(ViewTransform& v, float dx, float dy) {
    if (v.mirror)
        v.camera_x += dx / v.zoom;
    else
        v.camera_x -= dx / v.zoom;
    v.camera_y += dy / v.zoom;
}

float grid_spacing(float zoom) {
    // Doubling or halving cannot bring such a zoom into range, so the base spacing is returned
    // before the loops. In the normal case a zoom of 0.25 gives 200 units and a zoom of 2 gives
    // 50.
    if (!(zoom > 0) || !std::isfinite(zoom)) return 100;
    float s = 100;
    while (zoom * s < 40) s *= 2;
    while (zoom * s > 160) s /= 2;
    return s;
}

namespace {

// Saturating float-to-int conversion; a value that is not a number counts as 0.
int32_t saturate(double v) {
    // Converting a double outside the integer's range is undefined in C++, so the limits are
    // tested before the cast.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

}  // namespace

std::vector<GridLine> grid_lines(const ViewTransform& v) {
    std::vector<GridLine> lines;
    const float s = grid_spacing(v.zoom);
    const Vec2 a = screen_to_world(v, {v.min_x, v.max_y});
    const Vec2 b = screen_to_world(v, {v.max_x, v.min_y});
    // Mirroring swaps left and right in the world, so x is sorted; y needs no sorting, as a is
    // taken from the bottom edge.
    const float xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
    const float ymin = a.y, ymax = b.y;
    const int32_t kx0 = saturate(std::floor(xmin / s)), kx1 = saturate(std::ceil(xmax / s));
    const int32_t ky0 = saturate(std::floor(ymin / s)), ky1 = saturate(std::ceil(ymax / s));
    // A canvas never spans more lines than points; anything more comes from a broken view.
    constexpr int64_t kMaxLines = 100000;
    // The difference is formed in 64 bits, because two saturated ends would overflow a 32-bit
    // subtraction.
    if (int64_t(kx1) - kx0 > kMaxLines || int64_t(ky1) - ky0 > kMaxLines) return lines;
    for (int64_t k = kx0; k <= kx1; ++k) {
        const float x = world_to_screen(v, {float(k) * s, 0}).x;
        lines.push_back({{x, v.min_y}, {x, v.max_y}, k == 0 ? kGridAxisX : kGridColour});
    }
    for (int64_t k = ky0; k <= ky1; ++k) {
        const float y = world_to_screen(v, {0, float(k) * s}).y;
        lines.push_back({{v.min_x, y}, {v.max_x, y}, k == 0 ? kGridAxisY : kGridColour});
    }
    return lines;
}

namespace {

uint32_t channel(float value) {
    const float c = std::clamp(value * 255.0f, 0.0f, 255.0f);
    // Clamping lets a value that is not a number through, and c != c is true only for that.
    return c != c ? 0u : uint32_t(c);
}

}  // namespace

uint32_t overlay_colour(const Color& c, float alpha_factor) {
    const uint32_t a = channel(alpha_factor * c.a);
    if (a == 0) return 0;
    return (a << 24) | (channel(c.b) << 16) | (channel(c.g) << 8) | channel(c.r);
}

uint32_t tint_colour(uint32_t colour, uint32_t tint) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((colour >> shift) & 0xff) * ((tint >> shift) & 0xff)) / 255) << shift;
    return (out >> 24) == 0 ? 0 : out;
}

}  // namespace rw
