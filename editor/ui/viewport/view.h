#pragma once
// The canvas's mapping between world units (y up) and screen points (y down), wheel zoom, panning
// and the grid. Plain arithmetic, so it is tested without a GUI.
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "render/debug.h"

namespace rw {

struct ViewTransform {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // the canvas rectangle in screen points
    float camera_x = 0, camera_y = 0;                  // the world point at the canvas centre
    float zoom = 1;                                    // screen points per world unit
    bool mirror = false;                               // world x runs right to left

    float centre_x() const { return (min_x + max_x) / 2; }
    float centre_y() const { return (min_y + max_y) / 2; }
};

Vec2 world_to_screen(const ViewTransform& view, Vec2 world);
Vec2 screen_to_world(const ViewTransform& view, Vec2 screen);

inline constexpr float kMinZoom = 0.02f, kMaxZoom = 50.0f;

// One wheel step of s points (positive scrolls up) with the pointer at p: the zoom changes by
// clamp(1 + 0.002 s, 0.5, 2) within kMinZoom..kMaxZoom and the world point under the pointer stays
// under it. Writes the new camera and zoom into the view.
void wheel_zoom(ViewTransform& view, Vec2 pointer, float scroll);

// Moves the camera so that the world follows a pointer movement of (dx, dy) points.
void pan_view(ViewTransform& view, float dx, float dy);

// The grid spacing in world units: from 100, doubled while it shows below 40 points, halved while
// above 160.
float grid_spacing(float zoom);

struct GridLine {
    Vec2 from, to;  // screen points
    uint32_t colour;  // 8-bit RGBA in ImGui's order, 0xAABBGGRR
};
// (55, 55, 55), the x = 0 line (90, 140, 90), the y = 0 line (150, 90, 90).
inline constexpr uint32_t kGridColour = 0xff373737, kGridAxisX = 0xff5a8c5a, kGridAxisY = 0xff5a5a96;

// Every grid line across the canvas, the vertical ones first; the line x = 0 green, y = 0 red.
std::vector<GridLine> grid_lines(const ViewTransform& view);

// A colour of 0..1 floats with an alpha factor as 8-bit straight RGBA (0xAABBGGRR, ImGui's order),
// each channel clamped and truncated.
uint32_t overlay_colour(const Color& colour, float alpha_factor);

// Multiplies a vertex colour by a tint channel by channel (both 0xAABBGGRR), rounding down.
uint32_t tint_colour(uint32_t colour, uint32_t tint);

}  // namespace rw
