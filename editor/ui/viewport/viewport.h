#pragma once
// The central canvas: view input, grid, the posed skeleton from its render batches, the debug
// overlay, the start screen of an empty project and the status badge.
#include <optional>
#include <string>
#include <vector>

#include "editor/app/state.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/ui_frame.h"
#include "editor/ui/viewport/view.h"
#include "render/batches.h"

struct ImDrawList;

namespace rw {

void viewport_panel(EditorApp& app, EditorThreadState& state, UiFrame& ui);

// Draws render batches as textured meshes on their page textures (grey triangle outlines where a
// page has none), leaving out the triangles of slots hidden in the editor. Meshes above the 16-bit
// index range of a draw list are split.
void draw_meshes(ImDrawList* draw, const EditorApp& app, const std::vector<RenderBatch>& batches,
                 const ViewTransform& view, std::optional<uint32_t> tint);

// Vertex markers of the Vertices tool and the weight circles of the weights display, in points.
inline constexpr float kMarkerRadius = 3.5f, kSelectedMarkerRadius = 5.0f, kWeightRadius = 4.0f;
inline constexpr uint32_t kMarkerFill = 0xff8ce65a;          // (90, 230, 140)
inline constexpr uint32_t kSelectedMarkerFill = 0xff00ffff;  // (255, 255, 0)

// A weight's circle colour: blue (0, 40, 255) at 0 through grey (127, 130, 127) at 0.5 to red
// (255, 40, 0) at 1; 0xAABBGGRR.
uint32_t weight_colour(float weight);

// The status badge's text: mode, tool, zoom and the world point under the pointer.
std::string badge_text(const EditorApp& app, std::optional<Vec2> hover);

// True when the canvas shows the start screen: at most one bone, no slot and no atlas.
bool shows_start_screen(const EditorApp& app);

inline constexpr const char* kStartTitle = "Leeres Projekt";

}  // namespace rw
