#pragma once
// Ghost poses of the selected animation around the playhead, drawn under the current pose.
#include <cstdint>
#include <vector>

#include "editor/app/state.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/viewport/view.h"

struct ImDrawList;

namespace rw {

struct OnionFrame {
    float time = 0;
    uint32_t colour = 0;  // straight 8-bit RGBA, 0xAABBGGRR
};

// Whether the onion skin runs this frame: on, animate mode, an animation selected, not playing.
bool onion_skin_runs(const EditorApp& app);
// The ghosts to draw, those before the playhead first (nearest first), then those after.
std::vector<OnionFrame> onion_frames(const EditorApp& app);
// A premultiplied colour (0xAABBGGRR) faded to 60 % in linear light, as ghost bones are filled.
uint32_t fade_premultiplied(uint32_t premultiplied, float factor);
// The straight colour as premultiplied and back, rounding each channel.
uint32_t premultiply(uint32_t straight);
uint32_t unpremultiply(uint32_t premultiplied);

// Draws the ghosts and restores the pose of the current time; does nothing unless it runs.
void draw_onion_skin(ImDrawList* draw, EditorApp& app, EditorThreadState& state, const ViewTransform& view);

}  // namespace rw
