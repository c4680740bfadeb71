#pragma once
// The canvas's hover, clicks and drags: selection, the transform tools, Bone+, vertex editing and
// weight painting. Driven by the pointer facts of a frame, so tests run them without a window.
#include "editor/app/state.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/viewport/drag.h"

namespace rw {

inline constexpr float kPickRadius = 10;    // points
inline constexpr float kVertexRadius = 8;   // points

// The bone under the hover point, for drawing it highlighted.
void canvas_hover(EditorApp& app, EditorThreadState& state, const CanvasPointer& pointer, float zoom);

// Drag start, drag frame, release and click of the frame, in that order.
void canvas_interaction(EditorApp& app, EditorThreadState& state, const CanvasPointer& pointer, float zoom);

}  // namespace rw
