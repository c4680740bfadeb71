/*
 * Checks the mapping between world and screen, zooming, panning, the grid and colour packing by
 * calling the view functions directly, with no app and no GUI frame. Tests that need a view start
 * from canvas() and change a value or two. The first test pins known points; the zoom and pan
 * tests then use the two mapping functions to follow one world point through a change of view.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/ui/viewport/view.h"

// Alpha is the top byte and red the lowest: (255, 127, 0, 255) gives 0xFF007FFF. The casts come
// before the shifts because 255 << 24 does not fit a signed int.
#define IM_COL32_TEST(r, g, b, a) ((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r))

namespace rw {
namespace {

// An 800 × 600 canvas with its centre at (500, 350) and the camera at world (0, 300).
ViewTransform canvas(float zoom = 0.5f, bool mirror = false) {
    return ViewTransform{100, 50, 900, 650, 0, 300, zoom, mirror};
}

TEST(ViewMapping, DefaultViewPutsTheOriginBelowTheCentre) {
    const ViewTransform v = canvas();
    const Vec2 origin = world_to_screen(v, {0, 0});
    EXPECT_FLOAT_EQ(origin.x, 500);
    EXPECT_FLOAT_EQ(origin.y, 350 + 150);  // camera y 300 at zoom 0.5
    // y runs up in the world and down on screen; mirroring flips x only.
    EXPECT_LT(world_to_screen(v, {0, 10}).y, origin.y);
    // 10 world units at zoom 0.5 are 5 points, to the left of 500 when mirrored and to the right
    // otherwise.
    EXPECT_FLOAT_EQ(world_to_screen(canvas(0.5f, true), {10, 0}).x, 495);
    EXPECT_FLOAT_EQ(world_to_screen(v, {10, 0}).x, 505);
}

TEST(ViewMapping, ScreenToWorldIsTheInverse) {
    for (bool mirror : {false, true}) {
        ViewTransform v = canvas(1.7f, mirror);
        v.camera_x = -33;
        for (Vec2 w : {Vec2{0, 0}, Vec2{123.5f, -80}, Vec2{-4000, 2500}}) {
            const Vec2 back = screen_to_world(v, world_to_screen(v, w));
            // The tolerance grows with the value, as float error does: 4 units at -4000, but 0.001
            // near zero.
            EXPECT_NEAR(back.x, w.x, 1e-3f * std::max(1.0f, std::fabs(w.x)));
            EXPECT_NEAR(back.y, w.y, 1e-3f * std::max(1.0f, std::fabs(w.y)));
        }
    }
}

TEST(ViewMapping, WheelZoomKeepsThePointUnderThePointer) {
    struct Case {
        float zoom, scroll, expected;
        bool mirror;
    };
    // The factor is clamped before the zoom is: scroll 1000 would give 3 and counts as 2, so zoom
    // 40 would reach 80 and stops at 50. Likewise 0.03 × 0.5 = 0.015 is raised to 0.02.
    const Case cases[] = {
        {0.5f, 1000, 1.0f, false},     // one big notch is clamped to factor 2
        {0.5f, -1000, 0.25f, false},   // and to factor 0.5
        {0.5f, 50, 0.55f, true},       // 1 + 0.002 × 50, mirrored
        {40, 1000, 50, false},         // never above 50
        {0.03f, -1000, 0.02f, true},   // never below 0.02
    };
    for (const Case& c : cases) {
        ViewTransform v = canvas(c.zoom, c.mirror);
        // Away from the centre, where the camera has to move to hold the point; at the centre a
        // zoom without that correction would pass too.
        const Vec2 pointer{730, 120};
        const Vec2 before = screen_to_world(v, pointer);
        wheel_zoom(v, pointer, c.scroll);
        EXPECT_NEAR(v.zoom, c.expected, 1e-5f) << c.scroll;
        const Vec2 after = screen_to_world(v, pointer);
        EXPECT_NEAR(after.x, before.x, 0.01f);
        EXPECT_NEAR(after.y, before.y, 0.01f);
    }
}

TEST(ViewMapping, PanningMakesTheWorldFollowThePointer) {
    for (bool mirror : {false, true}) {
        ViewTransform v = canvas(2, mirror);
        const Vec2 grabbed = screen_to_world(v, {400, 400});
        pan_view(v, 30, -12);
        // The grabbed point must land at (400 + 30, 400 - 12).
        const Vec2 now = world_to_screen(v, grabbed);
        EXPECT_NEAR(now.x, 430, 1e-3f);
        EXPECT_NEAR(now.y, 388, 1e-3f);
    }
}

TEST(Grid, SpacingStaysBetween40And160Points) {
    // Spacings are 100 doubled or halved until they fit: at zoom 0.3, 100 units are 30 points, so
    // 200 are taken, which are 60. At zoom 50, 3.125 units are 156.25 points.
    const std::pair<float, float> cases[] = {{0.5f, 100}, {0.3f, 200}, {2, 50}, {5, 25}, {0.02f, 3200}, {50, 3.125f}};
    for (auto [zoom, spacing] : cases) EXPECT_FLOAT_EQ(grid_spacing(zoom), spacing) << zoom;
}

TEST(Grid, LinesCoverTheCanvasWithTheAxesColoured) {
    for (bool mirror : {false, true}) {
        ViewTransform v = canvas(0.5f, mirror);
        v.camera_x = 150;  // world x = 0 away from the centre, so mirroring moves it
        const auto lines = grid_lines(v);
        int axis_x = 0, axis_y = 0, vertical = 0;
        for (const GridLine& l : lines) {
            if (l.from.x == l.to.x) {
                ++vertical;
                EXPECT_EQ(l.from.y, 50);
                EXPECT_EQ(l.to.y, 650);
            }
            // This colour marks the vertical line at world x = 0, which is at 425 on screen and at
            // 575 when mirrored.
            if (l.colour == kGridAxisX) {
                ++axis_x;
                EXPECT_FLOAT_EQ(l.from.x, world_to_screen(v, {0, 0}).x);
            }
            if (l.colour == kGridAxisY) {
                ++axis_y;
                EXPECT_FLOAT_EQ(l.from.y, world_to_screen(v, {0, 0}).y);
            }
        }
        EXPECT_EQ(axis_x, 1);
        EXPECT_EQ(axis_y, 1);
        // 800 points wide at 50 points a line: every line inside plus one beyond each edge.
        EXPECT_GE(vertical, 17);
        EXPECT_LE(vertical, 19);
    }
}

TEST(Grid, BrokenViewGivesNoEndlessLines) {
    ViewTransform v = canvas(0.5f);
    v.camera_x = std::nanf("");
    EXPECT_LE(grid_lines(v).size(), 200u);
    v = canvas(0.5f);
    // At this size adding a grid step leaves a float unchanged, so a loop that counts up by the
    // spacing would not advance.
    v.camera_x = 3e38f;
    EXPECT_LE(grid_lines(v).size(), 200u);
}

TEST(Colours, OverlayColourClampsAndTruncates) {
    // 0.5 × 255 = 127.5 becomes 127, and below 0.75 × 255 = 191.25 becomes 191.
    EXPECT_EQ(overlay_colour({1, 0.5f, 0, 1}, 1), IM_COL32_TEST(255, 127, 0, 255));
    EXPECT_EQ(overlay_colour({1, 1, 1, 1}, 0.75f), IM_COL32_TEST(255, 255, 255, 191));
    EXPECT_EQ(overlay_colour({2, -1, 1, 1}, 0), 0u);  // alpha 0 is fully transparent
    // Channels are multiplied as fractions of 255: 128 × 128 / 255 is 64, and 10 × 255 / 255 stays
    // 10.
    EXPECT_EQ(tint_colour(IM_COL32_TEST(255, 128, 10, 255), IM_COL32_TEST(255, 128, 255, 128)),
              IM_COL32_TEST(255, 64, 10, 128));
}

}  // namespace
}  // namespace rw
