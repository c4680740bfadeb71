// The curve graph: value curves of the shown timelines over time, keys as dots, Bézier handles of the
// selected keys; key and handle drags, scrubbing, panning, zoom and the value fit.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/app/keys/key_insert.h"
#include "editor/app/keys/selected_keys.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/timeline/pointer.h"
#include "editor/ui/timeline/timeline.h"
#include "editor/ui/timeline/timeline_math.h"

namespace rw {

namespace {

// Seven colours, reused in turn through % 7. A timeline with one channel takes the colour of its
// place in the shown list, which is also the colour of its toolbar label; with several channels
// the channel number picks the colour instead.
constexpr ImU32 kCurveColours[7] = {IM_COL32(255, 120, 90, 255),  IM_COL32(120, 220, 120, 255),
                                    IM_COL32(110, 170, 255, 255), IM_COL32(240, 200, 90, 255),
                                    IM_COL32(220, 120, 240, 255), IM_COL32(120, 230, 230, 255),
                                    IM_COL32(200, 200, 200, 255)};

// Tells a key's dot from the first and second control point of the curve that starts at that key.
enum class Target : uint8_t { Key, First, Second };
// A square on screen and what it stands for. The indexes refer to the animation drawn in the same
// frame, so hits are rebuilt each frame and not kept.
struct Hit {
    HitRect rect;
    size_t timeline, key, channel;
    Target target;
};

// Gives an empty name when the index lies outside the document's list. The bone index is read
// without a check, which relies on bone kinds holding a bone timeline; a slot kind without a slot
// becomes SIZE_MAX and fails the bounds test.
std::string owner_name(const SkeletonData& doc, const Timeline& timeline) {
    const TimelineKind kind = timeline.kind();
    if (is_bone_kind(kind)) {
        const size_t b = *timeline_bone(timeline);
        return b < doc.bones.size() ? doc.bones[b].name : std::string();
    }
    if (is_slot_kind(kind)) {
        const size_t s = timeline_slot(timeline).value_or(SIZE_MAX);
        return s < doc.slots.size() ? doc.slots[s].name : std::string();
    }
    return {};
}

// Edits the graph state directly and runs before the layout is built, so a new zoom or fit already
// applies to the frame being drawn.
void toolbar(EditorApp& app, GraphEditor& state, const Animation& animation, const std::vector<size_t>& shown) {
    ImGui::TextColored(ImVec4(1, 1, 1, 1), "Graph");
    ImGui::SameLine();
    ImGui::Checkbox("Auto-Fit", &state.auto_fit);
    ImGui::SameLine();
    if (ImGui::Button("Einpassen")) state.auto_fit = true;
    ImGui::SameLine();
    ImGui::TextUnformatted("Zeit-Zoom");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    // AlwaysClamp holds typed numbers to the slider's limits too. They are the same 40 and 1200
    // that wheel() uses, and the scale has to stay above zero because times are found by dividing
    // by it.
    ImGui::SliderFloat("##time_zoom", &state.pixels_per_second, 40, 1200, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Timeline& timeline = animation.timelines[shown[i]];
        ImGui::SameLine();
        const std::string label = owner_name(app.document, timeline) + " " + std::string(timeline_kind_name(timeline.kind()));
        // The label goes in as an argument, so a percent sign in a bone or slot name is not read
        // as a format.
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kCurveColours[i % 7]), "%s", label.c_str());
    }
    if (shown.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("Bone/Slot auswählen oder Keys im Dopesheet markieren.");
    }
}

}  // namespace

namespace {

// Where the parts of the drawn region lie this frame.
struct GraphLayout {
    float left, top, right, bottom;
    TimeAxis axis;
    ValueAxis values;
};

void draw_grids(ImDrawList* draw, const GraphLayout& l, float fps) {
    ImFont* font = canvas_font();
    // A clip of -INFINITY drops no tick on the left, and 14 is the least spacing in pixels. At 30
    // fps and 200 pixels per second one frame is 6.7 pixels wide, too narrow, so ticks come every
    // 5 frames (33.3 pixels) and every 25th frame is major.
    for (const Tick& tick : frame_ticks(l.axis, fps, l.left, l.right, -INFINITY, 14)) {
        draw->AddLine(ImVec2(tick.x, l.top), ImVec2(tick.x, l.bottom), tick.major ? col(55, 55, 55) : col(40, 40, 40), 1);
        if (tick.major) {
            char text[24];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(tick.frame));
            draw->AddText(font, 10, ImVec2(tick.x + 2, l.bottom - 2 - 10), col(150, 150, 150), text);
        }
    }
    for (const ValueLine& line : value_lines(l.values, l.top, l.bottom)) {
        const float y = l.values.y(line.value);
        // The line at zero is brighter than the others. value_lines() turns values that are nearly
        // zero into exact zero, so the small tolerance finds it.
        draw->AddLine(ImVec2(l.left, y), ImVec2(l.right, y),
                      std::fabs(line.value) < 1e-6f ? col(90, 90, 90) : col(42, 42, 42), 1);
        draw->AddText(font, 10, ImVec2(l.left + 4, y - 1 - 10), col(140, 140, 140), line.label.c_str());
    }
}

// Curves, keys and the handles of the selected keys; returns their hit rectangles in drawing order.
std::vector<Hit> draw_curves(ImDrawList* draw, const GraphLayout& l, const EditorApp& app, const Animation& animation,
                             const std::vector<size_t>& shown) {
    std::vector<Hit> hits;
    const TimeAxis& axis = l.axis;
    const ValueAxis& values = l.values;
    const float pps = axis.pps;
    // The left time is held at 0 by axis.t(), while the right one is worked out plainly and may be
    // negative in a very narrow region. The test of to against from then skips the curve.
    const float t_left = axis.t(l.left), t_right = (l.right - axis.origin) / pps;
    std::vector<ImVec2> points;
    for (size_t i = 0; i < shown.size(); ++i) {
        const size_t index = shown[i];
        const CurveTimeline* curves = animation.timelines[index].curves();
        // A timeline without curves is passed over, but i still counts it, so the colours of the
        // later ones keep matching their labels.
        if (!curves) continue;
        const size_t ch = curves->channels, count = curves->frame_count();
        const std::span<const float> times(curves->times.data(), count);
        // Widened by 6 pixels on both sides, half the width of a hit square, so a key just outside
        // the edge still shows the part of its dot that reaches in.
        const auto [ka, kb] = visible_range(times, t_left - 6 / pps, t_right + 6 / pps);
        for (size_t c = 0; c < ch; ++c) {
            const ImU32 colour = ch == 1 ? kCurveColours[i % 7] : kCurveColours[c % 7];
            if (count >= 2) {
                // Sampled over the part of the curve that is in view.
                const float from = std::max(times.front(), t_left), to = std::min(times.back(), t_right);
                if (to > from) {
                    // About one segment for every 3 pixels, held between 8 and 600. Three seconds
                    // at 200 pixels per second give 600 / 3 = 200 segments and so 201 points.
                    const int n = int(std::clamp(pps * (to - from) / 3, 8.0f, 600.0f));
                    points.clear();
                    for (int j = 0; j <= n; ++j) {
                        const float t = from + float(j) * (to - from) / float(n);
                        points.push_back(ImVec2(axis.x(t), values.y(curves->value_at(t, c))));
                    }
                    draw->AddPolyline(points.data(), int(points.size()), colour, ImDrawFlags_None, 1.5f);
                }
            }
            for (size_t k = ka; k < kb; ++k) {
                // Values are stored key by key with one entry per channel: with 2 channels, key 3
                // has its values at indexes 6 and 7.
                const ImVec2 p(axis.x(times[k]), values.y(curves->values[k * ch + c]));
                // Selection goes by timeline and key, not by channel, so the dots of a selected
                // key turn white in all its channels together.
                const bool selected = contains_key(app.selection.keys, {index, k});
                draw->AddCircleFilled(p, selected ? 5 : 3.5f, selected ? IM_COL32_WHITE : colour);
                draw->AddCircle(p, selected ? 5 : 3.5f, IM_COL32(0, 0, 0, 255), 0, 1);
                // The square is 12 pixels wide, larger than the dot, which makes the key easier to
                // grab.
                hits.push_back({{p.x - 6, p.y - 6, p.x + 6, p.y + 6}, index, k, c, Target::Key});
            }
            for (const KeyRef& r : app.selection.keys) {
                // A curve runs from its key to the next one, so the last key has no handles. The
                // same test drops a selected key whose index is past the end of the timeline.
                if (r.timeline != index || r.key + 1 >= count) continue;
                const Curve& curve = curves->curves[r.key * ch + c];
                if (curve.kind != CurveKind::Bezier) continue;
                const ImVec2 a(axis.x(times[r.key]), values.y(curves->values[r.key * ch + c]));
                const ImVec2 b(axis.x(times[r.key + 1]), values.y(curves->values[(r.key + 1) * ch + c]));
                // Control points hold absolute times and values, not offsets from their keys, so
                // they go through the same axes as the keys.
                const ImVec2 h1(axis.x(curve.cx1), values.y(curve.cy1)), h2(axis.x(curve.cx2), values.y(curve.cy2));
                draw->AddLine(a, h1, col(170, 170, 170), 1);
                draw->AddLine(b, h2, col(170, 170, 170), 1);
                for (const ImVec2& h : {h1, h2})
                    draw->AddRectFilled(ImVec2(h.x - 3.5f, h.y - 3.5f), ImVec2(h.x + 3.5f, h.y + 3.5f), col(255, 220, 120), 1);
                // Handles are added after the dots of their own channel. As hit_at() takes the
                // first match, a key wins over a handle of the same channel lying on top of it.
                hits.push_back({{h1.x - 6, h1.y - 6, h1.x + 6, h1.y + 6}, index, r.key, c, Target::First});
                hits.push_back({{h2.x - 6, h2.y - 6, h2.x + 6, h2.y + 6}, index, r.key, c, Target::Second});
            }
        }
    }
    return hits;
}

// The first match in drawing order wins. The result points into the given list and is valid only
// while that list lives unchanged.
const Hit* hit_at(const std::vector<Hit>& hits, ImVec2 p, bool keys_only) {
    for (const Hit& h : hits)
        if ((!keys_only || h.target == Target::Key) && h.rect.contains(p.x, p.y)) return &h;
    return nullptr;
}

// 1. Wheel: Ctrl zooms time, Shift zooms values, otherwise it pans.
void wheel(GraphEditor& state, const PointerFacts& pointer) {
    if (!pointer.hovered) return;
    const ImGuiIO& io = ImGui::GetIO();
    const float dx = pointer.wheel.x, dy = pointer.wheel.y;
    if (io.KeyCtrl && dy != 0) {
        // One notch is 50 points, a factor of 1.1, so 200 becomes 220 pixels per second. The
        // scroll stays as it is, so the zoom spreads out from time 0 and not from the pointer.
        state.pixels_per_second = std::clamp(state.pixels_per_second * (1 + 0.002f * dy), 40.0f, 1200.0f);
    } else if (io.KeyShift && dy != 0) {
        // Auto-fit has to go off with any change to the value axis, or the next frame's fit would
        // overwrite it.
        state.auto_fit = false;
        // A fast wheel must not turn the axis over or flatten it for good.
        state.value_scale = std::max(state.value_scale * (1 - 0.002f * dy), 1e-6f);
    } else if (dx != 0) {
        // The scroll never falls below 0, which stops time 0 from moving further right than its
        // margin.
        state.time_scroll = std::max(state.time_scroll - dx, 0.0f);
    } else if (dy != 0) {
        state.auto_fit = false;
        // The scale is value per pixel, so it turns wheel points into values: one notch at a scale
        // of 0.1 moves the centre by 5.
        state.value_center += dy * state.value_scale;
    }
}

// 2. Drag start, where the press began: a key, a handle, else a pan or a scrub.
void start_drag(EditorApp& app, GraphEditor& state, const PointerFacts& pointer, const GraphLayout& l,
                const std::vector<Hit>& hits, const Animation& animation) {
    if (!pointer.drag_started) return;
    // By the time a drag is recognised the pointer has already moved on, so the hit test uses the
    // place of the press.
    const ImVec2 o = pointer.origin;
    // Keys and handles answer to the left button alone; a middle press finds no hit and goes on to
    // the pan below.
    const Hit* hit = pointer.button == 0 ? hit_at(hits, o, false) : nullptr;
    if (hit) {
        // Pushed once, before the selection or the animation changes. continue_drag() pushes
        // nothing itself, so the frames of one drag do not each add a step.
        app.push_undo();
        if (hit->target == Target::Key) {
            KeySelection& keys = app.selection.keys;
            const KeyRef ref{hit->timeline, hit->key};
            // Grabbing a key that is already selected leaves the selection as it is. The drag
            // itself moves just the grabbed key, even when more are selected.
            if (!contains_key(keys, ref)) {
                if (pointer.additive) keys.push_back(ref);
                else keys = {ref};
            }
            // The curves can be read without a check because draw_curves() makes hits only for
            // timelines that have them.
            const CurveTimeline& curves = *animation.timelines[hit->timeline].curves();
            state.drag = {GraphDrag::Kind::Key, curves.times[hit->key],
                          curves.values[hit->key * curves.channels + hit->channel], GraphHandle::First,
                          hit->timeline, hit->key, hit->channel};
        } else {
            // No start time or value is needed, since a handle is placed at the pointer itself and
            // not moved by a distance.
            state.drag = {GraphDrag::Kind::Handle, 0, 0,
                          hit->target == Target::First ? GraphHandle::First : GraphHandle::Second, hit->timeline,
                          hit->key, hit->channel};
        }
    } else if (app.tool == Tool::Pan || pointer.button == 2) {
        state.drag = {GraphDrag::Kind::Pan};
    } else {
        state.drag = {GraphDrag::Kind::Scrub};
        // Playback is stopped so that it does not move the playhead against the pointer.
        app.playing = false;
        app.set_time(l.axis.t(o.x));
    }
}

// 3. Dragged: every frame rewrites the key or handle from the drag's start and the pointer's total
// movement, so the edit does not drift.
void continue_drag(EditorApp& app, GraphEditor& state, const PointerFacts& pointer, const GraphLayout& l) {
    if (!pointer.dragged) return;
    const ImVec2 p = pointer.pos, o = pointer.origin;
    const GraphDrag& drag = state.drag;
    switch (drag.kind) {
        case GraphDrag::Kind::Key: {
            const float fps = timeline_fps(app.document.fps);
            // With 200 pixels per second, a drag of 50 pixels to the right adds 0.25 s. Times
            // before 0 are cut off here, ahead of the snap.
            float t = std::max(drag.start_time + (p.x - o.x) / state.pixels_per_second, 0.0f);
            if (app.snap_to_frames) t = std::round(t * fps) / fps;
            // A modifier key holds the value, so the key moves in time alone. Screen y grows
            // downwards, hence the start minus the present position.
            const float v = pointer.additive ? drag.start_value : drag.start_value + (o.y - p.y) * l.values.s();
            // graph_move_key() may refuse the time, for instance past a neighbouring key, and
            // still take the value. The key then keeps its last accepted time while its value
            // follows the pointer.
            edit_selected_animation(app, [&](Animation& a) { graph_move_key(a, drag.timeline, drag.key, drag.channel, t, v); });
            break;
        }
        case GraphDrag::Kind::Handle:
            edit_selected_animation(app, [&](Animation& a) {
                graph_move_handle(a, drag.timeline, drag.key, drag.channel, drag.handle, l.axis.t(p.x), l.values.v(p.y));
            });
            break;
        case GraphDrag::Kind::Scrub: app.set_time(l.axis.t(p.x)); break;
        case GraphDrag::Kind::Pan:
            // Panning adds up the movement of each frame, unlike the key drag, which starts afresh
            // from the press.
            state.time_scroll = std::max(state.time_scroll - pointer.delta.x, 0.0f);
            state.value_center += pointer.delta.y * state.value_scale;
            state.auto_fit = false;
            break;
        case GraphDrag::Kind::None: break;
    }
}

// 5. Click: select a key (control points are ignored) and go to its time, else move the playhead.
void click(EditorApp& app, const PointerFacts& pointer, const GraphLayout& l, const std::vector<Hit>& hits,
           const Animation& animation) {
    if (!pointer.clicked) return;
    const ImVec2 p = pointer.pos;
    // With handles left out, a click on one selects a key beneath it or, if there is none, moves
    // the playhead.
    if (const Hit* hit = hit_at(hits, p, true)) {
        KeySelection& keys = app.selection.keys;
        const KeyRef ref{hit->timeline, hit->key};
        const auto it = std::find(keys.begin(), keys.end(), ref);
        // With a modifier the click toggles the key and leaves the rest of the selection alone.
        // Without one the key becomes the whole selection, whether or not it was in it before.
        if (pointer.additive) {
            if (it != keys.end()) keys.erase(it);
            else keys.push_back(ref);
        } else {
            keys = {ref};
        }
        app.set_time(animation.timelines[hit->timeline].frames()[hit->key]);
    } else {
        app.playing = false;
        app.set_time(l.axis.t(p.x));
    }
}

}  // namespace

// Draws first and handles the pointer afterwards, so gestures are tested against the layout and
// hits of the picture just drawn. Their changes to scroll, zoom or keys show in the next frame.
void show_graph(EditorApp& app, GraphEditor& state) {
    // A zoom of 0 marks a state that has not been set up: the slider and the wheel both keep it at
    // 40 or more.
    if (state.pixels_per_second == 0) {
        state.pixels_per_second = 200;
        state.value_scale = 1;
        state.auto_fit = true;
    }
    const auto animation = app.current_animation();
    if (!animation) {
        ImGui::TextUnformatted("Keine Animation.");
        // A drag under way is dropped, because its timeline and key indexes no longer have an
        // animation to refer to.
        state.drag = {};
        return;
    }
    const std::vector<size_t> shown = graph_timelines(*animation, app.selection);
    toolbar(app, state, *animation, shown);

    // Comes after the toolbar because the region takes all the room left at the cursor.
    const DrawnRegion region = begin_drawn_region("##graph", state.pointer, col(28, 29, 34));
    const PointerFacts& pointer = region.pointer;
    const auto [left, top, right, bottom] = region.bounds;
    state.region = region.bounds;
    // While auto-fit is on, the fit runs again every frame and follows edits. With nothing shown,
    // the last centre and scale stay.
    if (state.auto_fit && !shown.empty())
        std::tie(state.value_center, state.value_scale) = fit_values(*animation, shown, bottom - top);
    // Unscrolled, time 0 lies 54 pixels from the left edge, leaving room for the value labels. The
    // centre value is drawn at half height.
    const GraphLayout layout{left, top, right, bottom, TimeAxis{left + 46 + 8 - state.time_scroll, state.pixels_per_second},
                             ValueAxis{state.value_center, state.value_scale, (top + bottom) / 2}};

    draw_grids(region.draw, layout, app.document.fps);
    const std::vector<Hit> hits = draw_curves(region.draw, layout, app, *animation, shown);
    // Drawn after the curves so that the playhead lies over them, and before the clip rectangle is
    // popped so that it stays inside the region.
    const float px = layout.axis.x(app.time);
    region.draw->AddLine(ImVec2(px, top), ImVec2(px, bottom), col(255, 80, 80), 2);
    region.draw->PopClipRect();

    wheel(state, pointer);
    // Has to run before continue_drag(): in a drag's first frame both flags are set, and the
    // second step reads the drag stored by the first.
    start_drag(app, state, pointer, layout, hits, *animation);
    continue_drag(app, state, pointer, layout);
    if (pointer.drag_stopped) state.drag = {};  // 4.
    click(app, pointer, layout, hits, *animation);
    // 6.
    if (pointer.double_clicked && !app.selection.keys.empty()) set_selected_curve(app, CurvePreset::EaseInOut);
}

}  // namespace rw
