#pragma once
// The arithmetic of the dopesheet and the curve graph, free of the GUI toolkit: frame rate, ticks,
// time and value mapping, the row model, hit tests and the key and handle edits of a drag.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton_data.h"
#include "editor/app/state.h"
#include "editor/ui/timeline/timeline_state.h"

namespace rw {

// The document's frame rate for drawing: 30 when it is not a positive finite number.
float timeline_fps(float fps);

// The time axis of one panel: x(t) = origin + t * pps.
struct TimeAxis {
    float origin = 0;
    float pps = 200;
    float x(float t) const { return origin + t * pps; }
    // The time under a pointer x, never below 0 (a NaN gives 0).
    float t(float x) const;
};

// Frames per tick: 1, 5, 10, 20, 40 ... the first whose spacing reaches min_spacing points. Bounded
// however small the spacing of one frame is.
int64_t tick_step(float fps, float pps, float min_spacing);

struct Tick {
    int64_t frame = 0;
    float x = 0;
    bool major = false;  // every fifth tick: it carries the frame number
};
// The ticks from the left edge (or time 0) to the right edge; at most one per point of width, so an
// absurd frame rate or zoom cannot make the loop run long. Ticks left of `clip_left` are dropped.
std::vector<Tick> frame_ticks(const TimeAxis& axis, float fps, float left, float right, float clip_left,
                              float min_spacing);

// A float to a 32-bit integer, saturating, NaN giving 0.
int32_t saturate_i32(double v);
// Rounded to the nearest whole number, halves away from zero, then saturated.
int32_t round_i32(double v);

// The frame field's number for a time, and the time for a typed frame number.
int32_t frame_of_time(float time, float fps);

// ---- Dopesheet rows

struct RowLabel {
    std::string group, channel;
};
std::string_view timeline_kind_name(TimelineKind kind);
inline constexpr const char* kPhysicsGlobalLabel = "Physik (global)";
RowLabel row_label(const SkeletonData& document, const Timeline& timeline);

struct DopeRow {
    std::optional<size_t> timeline;  // none: the summary row or a header
    std::string label;               // group label of a header, channel label of a timeline row
    std::string fold_key;
    bool header = false;
};
// The summary row, then per group (in order of its first timeline) a header and, unless folded, its
// timeline rows. At most `max_rows` rows are built: rows past the region's bottom are never drawn.
std::vector<DopeRow> dopesheet_rows(const SkeletonData& document, const Animation& animation,
                                    const std::set<std::string>& folded, size_t max_rows = SIZE_MAX);

// Ascending key times of every timeline within [from, to], each within 1e-5 of the previously kept one
// dropped.
std::vector<float> summary_times(const Animation& animation, float from, float to);

// The frame indices of `times` (ascending) whose time lies within [from, to].
std::pair<size_t, size_t> visible_range(std::span<const float> times, float from, float to);

uint32_t kind_colour(TimelineKind kind);  // IM_COL32 layout: 0xAABBGGRR

bool contains_key(const KeySelection& keys, KeyRef key);

struct HitRect {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

bool is_bone_kind(TimelineKind kind);
bool is_slot_kind(TimelineKind kind);   // the slot's colour, attachment, deform and sequence keys
bool is_colour_kind(TimelineKind kind);
bool is_curve_kind(TimelineKind kind);  // the kinds the graph plots
std::optional<size_t> timeline_bone(const Timeline& timeline);
std::optional<size_t> timeline_slot(const Timeline& timeline);

// A dopesheet drag's offset in seconds for a pointer movement, snapped to frames when asked.
float drag_offset(float dx, float pps, bool snap, float fps);

// ---- Curve graph

// The timelines the graph plots: the curve timelines of the selected keys, else the bone timelines of
// the selected bones and the colour timelines of the selected slot.
std::vector<size_t> graph_timelines(const Animation& animation, const Selection& selection);

struct ValueAxis {
    float center = 0, scale = 1, mid = 0;  // scale: value units per point
    float s() const { return scale > 1e-6f ? scale : 1e-6f; }
    float y(float v) const { return mid - (v - center) / s(); }
    float v(float y) const { return center - (y - mid) * s(); }
};

// The value range the auto-fit shows: centre and units per point for a region of the given height.
std::pair<float, float> fit_values(const Animation& animation, std::span<const size_t> shown, float height);

// The horizontal grid lines of the value axis between the region's edges: value and label.
struct ValueLine {
    float value;
    std::string label;
};
std::vector<ValueLine> value_lines(const ValueAxis& axis, float top, float bottom);
std::string value_label(float v);  // three decimals, trailing zeros and point stripped

void shift_key_handles(CurveTimeline& curves, size_t key, size_t channel, float dy);
bool key_time_matches(std::span<const float> times, size_t skipped, float time);

// A graph key drag's frame: value v for channel c of key k, and time t when no neighbour is in the way.
void graph_move_key(Animation& animation, size_t timeline, size_t key, size_t channel, float t, float v);
// A graph handle drag's frame: the control point at (t, v), its time kept inside the segment.
void graph_move_handle(Animation& animation, size_t timeline, size_t key, size_t channel, GraphHandle handle,
                       float t, float v);

}  // namespace rw
