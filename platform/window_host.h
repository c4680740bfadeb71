#pragma once
// The program's window: an SDL window with an OpenGL context and Dear ImGui on its SDL and OpenGL
// backends. The host owns the event loop and calls the editor once per frame between ImGui's
// NewFrame and Render. No SDL, OpenGL or GTK type leaves this header.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

// Keys the editor's shortcuts name; letters and digits by their meaning (so QWERTZ letters are right).
enum class Key : uint16_t {
    None = 0,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0 = '0', Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Escape = 256, Enter, Tab, Backspace, Delete, Insert, Space, Left, Right, Up, Down, Home, End, PageUp,
    PageDown, Plus, Minus, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// One key press of this frame, taken from the window system's key-down events (repeats included).
struct KeyPress {
    Key key = Key::None;
    bool ctrl = false, shift = false, alt = false;
    bool repeat = false;
};

// What the window system told the host since the previous frame.
struct HostFrame {
    std::vector<KeyPress> keys;
    bool close_requested = false;  // the window's close button (or the session ending)
};

// What the editor asks of the host after a frame.
struct HostReply {
    bool repaint = false;  // draw the next frame at once (playback, animations of the GUI)
    bool quit = false;     // close the window and end the loop
    std::optional<float> ui_scale;  // a new GUI scale, taken before the next frame
    // Run after the frame is on screen: native dialogs block, so they open between frames.
    std::vector<std::function<void()>> after_frame;
};

struct WindowOptions {
    std::string title = "Rigwright";
    int width = 1500, height = 920;  // inner size in the window system's logical units
    std::optional<RgbaImage> icon;   // none: the window system's default
    float ui_scale = 1.25f;          // every GUI point drawn this many pixels large
};

struct WindowHooks {
    // Once, with the ImGui context and the OpenGL context current, before the first frame.
    std::function<void()> create;
    // Once per frame, inside an ImGui frame.
    std::function<HostReply(const HostFrame&)> frame;
    // With the new pixels per GUI point after the GUI scale changed, between frames: the fonts are
    // rasterised anew here (the host then uploads the font atlas).
    std::function<void(float pixels_per_point)> rebuild_fonts;
    // Once after the last frame, with the contexts still alive (drop GUI textures here).
    std::function<void()> destroy;
};

// Opens the window and runs the loop until a frame replies `quit`. Fails with the window system's
// error when no window or OpenGL context can be had.
Status run_window_host(const WindowOptions& options, const WindowHooks& hooks);

// Pixels of the OpenGL drawable per GUI point (the window's UI scale times the display's density).
float window_pixels_per_point();

}  // namespace rw
