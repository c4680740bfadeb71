#pragma once
// The view state of the dopesheet and the curve graph: per GUI thread, never saved, no undo.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/animation/animation.h"
#include "editor/app/state.h"

namespace rw {

// What a panel remembers of the primary-button press between frames, so that a press becomes either
// a click (released without moving) or a drag (moved past the toolkit's threshold).
struct PointerTrack {
    bool pressed = false;  // the press began on the panel's region
    bool dragging = false;
    int button = 0;        // the button of the press
};

// A panel's drawing region as last laid out, in points.
struct PanelRegion {
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct Dopesheet {
    float drag_start_x = 0;
    std::optional<KeySelection> drag_keys;  // the selection at the start of a key drag
    std::set<std::string> folded;           // group labels whose rows are hidden
    float scroll = 0;                       // points, never below 0
    float pixels_per_second = 0;            // 0: not set yet, 200 at the next show
    float drag_applied = 0;                 // seconds the dragged keys have moved so far
    bool scrubbing = false;

    PointerTrack pointer;
    // The animation as it was when the key drag started: every dragged frame rewrites the keys from it,
    // so keys held back by a neighbour do not fall behind the pointer.
    std::shared_ptr<const Animation> drag_origin;
    std::shared_ptr<const Animation> drag_written;  // what the drag put into the document last
    PanelRegion region;
};

enum class GraphHandle : uint8_t { First, Second };

struct GraphDrag {
    enum class Kind : uint8_t { None, Key, Handle, Scrub, Pan };
    Kind kind = Kind::None;
    float start_time = 0, start_value = 0;  // Key
    GraphHandle handle = GraphHandle::First;  // Handle
    size_t timeline = 0, key = 0, channel = 0;
};

struct GraphEditor {
    GraphDrag drag;
    float pixels_per_second = 0;  // 0: not shown yet
    float value_scale = 0;        // value units per point
    float value_center = 0;
    float time_scroll = 0;
    bool auto_fit = false;

    PointerTrack pointer;
    PanelRegion region;
};

}  // namespace rw
