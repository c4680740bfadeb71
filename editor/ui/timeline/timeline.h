#pragma once
// The bottom timeline's two views: the dopesheet with its animation bar, and the curve graph.
#include <optional>
#include <string>
#include <vector>

#include "editor/app/state.h"
#include "editor/ui/timeline/timeline_state.h"

namespace rw {

// The row of animation controls at the top of the dopesheet; its zoom slider edits `pixels_per_second`.
void animation_bar(EditorApp& app, float& pixels_per_second);
// The body of the animation combo box: one entry per name; `chosen` becomes the picked index.
void animation_options(const std::vector<std::string>& names, std::optional<size_t>& chosen);
// Makes animation `index` the edited one, as picking it in the combo box does.
void pick_animation(EditorApp& app, size_t index);

// The whole dopesheet, one frame: animation bar, ruler, rows and their pointer gestures.
void show_dopesheet(EditorApp& app, Dopesheet& state);
// The whole curve graph, one frame.
void show_graph(EditorApp& app, GraphEditor& state);

}  // namespace rw
