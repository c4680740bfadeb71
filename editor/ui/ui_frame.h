#pragma once
// The facts of one frame that do not come through ImGui's own state, and what the frame asks of the
// window host. The host fills it from SDL events; headless tests fill it by hand.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/window_host.h"

namespace rw {

struct UiFrame {
    // In: key presses of this frame from the window system (ImGui 1.86 loses taps shorter than a frame).
    std::vector<KeyPress> keys;
    bool close_requested = false;  // the window's close button
    // In: the frame clock's reading; none reads the monotonic clock (tests pass their own).
    std::optional<std::chrono::steady_clock::time_point> now;

    // Out.
    bool repaint = false;
    bool quit = false;
    std::optional<float> ui_scale;  // the GUI scale from the next frame on, when it changed
    std::vector<std::function<void()>> after_frame;  // native dialogs, run between frames

    // True when a key was pressed this frame, whatever modifiers were held.
    bool pressed(Key key) const {
        for (const KeyPress& k : keys)
            if (k.key == key) return true;
        return false;
    }
};

}  // namespace rw
