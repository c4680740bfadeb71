#pragma once
// The editor's look, fixed at start: GUI scale, fonts and the dark theme with the editor's colours.
struct ImFont;

namespace rw {

inline constexpr float kUiScale = 1.25f;  // every GUI point drawn 1.25 pixels large, at start
inline constexpr float kMinUiScale = 0.5f, kMaxUiScale = 3.0f, kUiScaleStep = 0.1f;

// The GUI scale one step up (steps > 0) or down, within kMinUiScale..kMaxUiScale.
float stepped_ui_scale(float scale, int steps);

struct UiFonts {
    ImFont* regular = nullptr;       // the panels' text (13 points, proportional)
    ImFont* mono = nullptr;          // the canvas badge (13 points, monospace)
    ImFont* proportional = nullptr;  // texts on the canvas (14 points)
    ImFont* large = nullptr;         // the canvas heading (22 points, proportional)
    bool system_fonts = false;  // false: ImGui's own font stands in for missing font files
};

// Adds the fonts to the current ImGui context's atlas, rasterised at `pixels_per_point` so that
// they are sharp on screen: DejaVu Sans with Hack merged in for the symbols DejaVu lacks, Hack
// (with DejaVu behind it) as the monospace face; ImGui's own font when the files are missing (a
// missing file would abort inside ImGui).
void setup_fonts(float pixels_per_point);
const UiFonts& ui_fonts();

// ImGui's dark theme with the panel (#202126), window (#26272d), sunken (#16171b) and selection
// (#2d5f8c) colours of the editor.
void apply_theme();

}  // namespace rw
