#pragma once
// The canvas drag in progress, from its start to its release.
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "render/debug.h"

namespace rw {

// One selected bone as a transform drag found it.
struct BoneSnapshot {
    size_t bone = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float world_x = 0, world_y = 0;  // the bone's world origin
};

struct ViewportDrag {
    struct None {};
    // A transform drag that started on nothing with nothing selected.
    struct Inert {};
    struct TransformBones {
        std::vector<BoneSnapshot> snapshots;
        Vec2 start;
    };
    struct CreateBone {
        std::optional<size_t> slot;  // selected when the drag started
        size_t bone = 0;
    };
    struct EditVertex {
        std::vector<float> setup_vertices, deform;
        size_t slot = 0, vertex = 0;
        Vec2 start;
    };
    struct PaintWeights {
        size_t slot = 0, bone = 0;
    };
    std::variant<None, Inert, TransformBones, CreateBone, EditVertex, PaintWeights> state;

    template <class T> T* get() { return std::get_if<T>(&state); }
    template <class T> bool is() const { return std::holds_alternative<T>(state); }
};

// The pointer facts of one canvas frame, in world units.
struct CanvasPointer {
    std::optional<Vec2> hover;        // over the canvas
    std::optional<Vec2> interaction;  // the pointer clicking or dragging the canvas
    std::optional<Vec2> press;        // where the current press began
    bool shift = false, command = false;
    bool primary_down = false, pan_override = false;
    bool drag_started = false, dragged = false, drag_stopped = false, clicked = false;
};

}  // namespace rw
