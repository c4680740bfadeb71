#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

struct EditorApp;

// An empty (all clear) strip for `count` frames of width x height side by side; fails before
// allocating when its size, computed in 64 bits, passes the image budget.
Result<RgbaImage> new_sprite_strip(uint32_t width, uint32_t height, size_t count);
// Copies the frame (pixels replaced, not blended) with its left edge at index * frame width.
void place_in_strip(RgbaImage& strip, size_t index, const RgbaImage& frame);
// The export frames of the selected animation rendered side by side into one strip; `note` gets the
// export's note on unreadable pages (render_export_frames_to).
Result<RgbaImage> render_sprite_strip(EditorApp& app, uint32_t width, uint32_t height, size_t count, std::string& note);

}  // namespace rw
