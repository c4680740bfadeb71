#pragma once
// The GUI thread's user-interface state outside EditorApp: never saved, not part of the undo history.
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "editor/ui/shell/appearance.h"
#include "editor/ui/timeline/timeline_state.h"
#include "editor/ui/viewport/drag.h"
#include "render/batches.h"

namespace rw {

// A command that would throw away unsaved changes, held while the user is asked about them.
struct GuardedAction {
    enum class Kind : uint8_t { New, Open, LoadFile, Quit };
    Kind kind = Kind::New;
    std::filesystem::path path;  // LoadFile
};

// Sizes of the resizable panels in points; what the user drags lasts until the program ends.
struct PanelSizes {
    float timeline_height = 250;
    float hierarchy_width = 260;
    float inspector_width = 300;
};

struct EditorThreadState {
    Renderer renderer;
    std::optional<size_t> hovered_bone;
    std::vector<RenderBatch> last_batches;  // the batches drawn last, for picking slots by triangle
    ViewportDrag drag;
    bool canvas_dragging = false;  // the primary button is dragging the canvas
    float canvas_height = 0;       // points, as last drawn; 0 before the first frame
    std::chrono::steady_clock::time_point last_frame = std::chrono::steady_clock::now();
    bool show_graph = false;   // the timeline shows the curve graph instead of the dopesheet
    bool show_events = false;  // the event log at the foot of the inspector
    Dopesheet dopesheet;
    GraphEditor graph;

    PanelSizes panels;
    float ui_scale = kUiScale;  // pixels per GUI point on a display of normal density (Ctrl+Plus / Ctrl+Minus)
    // The command waiting for the answer to "unsaved changes?"; none when nobody asks.
    std::optional<GuardedAction> guarded;
    bool guard_popup_requested = false;
    bool quit_confirmed = false;  // the window closes at the next frame
};

// The calling thread's state, created on first use.
EditorThreadState& editor_thread_state();

}  // namespace rw
