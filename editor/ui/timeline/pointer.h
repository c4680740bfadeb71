#pragma once
// The pointer facts of one panel region in one frame: hover, drag start, drag, drag stop, click and
// double click, built from ImGui's press and release of an invisible button over the region.
#include <imgui.h>

#include "editor/ui/timeline/timeline_state.h"

namespace rw {

struct PointerFacts {
    bool hovered = false;
    bool drag_started = false, dragged = false, drag_stopped = false;
    bool clicked = false, double_clicked = false;  // primary button
    int button = 0;      // of the press
    ImVec2 origin{};     // where the press began
    ImVec2 pos{};        // the pointer now
    ImVec2 delta{};      // this frame's movement
    ImVec2 wheel{};      // points: one notch of the wheel is 50
    bool additive = false;  // Ctrl, Shift or the command key
};

// Allocates the region (id, size at the cursor) and reads its pointer facts for this frame.
PointerFacts region_pointer(const char* id, ImVec2 size, PointerTrack& track);

// A panel that draws itself: all the room left at the cursor, its pointer facts, and its draw list
// clipped to it and filled. The caller pops the clip rectangle.
struct DrawnRegion {
    PointerFacts pointer;
    PanelRegion bounds;
    ImDrawList* draw;
};
DrawnRegion begin_drawn_region(const char* id, PointerTrack& track, ImU32 fill);

// An opaque colour for the regions' painting.
inline ImU32 col(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
// The font of the regions' texts: the proportional canvas font, else the toolkit's.
ImFont* canvas_font();

}  // namespace rw
