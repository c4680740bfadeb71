// The dopesheet: one row of key diamonds per timeline under a header per owner, a summary row and a
// frame ruler; scrubbing, key selection, key drags, folding, zoom and scroll.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/app/commands/animations.h"
#include "editor/app/keys/key_insert.h"
#include "editor/app/keys/key_selected_bones.h"
#include "editor/app/keys/selected_keys.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/timeline/pointer.h"
#include "editor/ui/timeline/timeline.h"
#include "editor/ui/timeline/timeline_math.h"

namespace rw {

namespace {

// All in points. The text offsets and the diamond centre at y + 9 in draw_rows assume a row of 18,
// so a new kRow needs those changed with it.
constexpr float kLabelWidth = 230, kRuler = 22, kRow = 18;

// `h` is half the diagonal, so the shape spans 2h each way. The corners run clockwise on screen,
// which ImGui needs for a correct antialiased edge on a filled polygon.
void diamond(ImDrawList* draw, float x, float cy, float h, ImU32 fill) {
    const ImVec2 p[4] = {{x, cy - h}, {x + h, cy}, {x, cy + h}, {x - h, cy}};
    draw->AddConvexPolyFilled(p, 4, fill);
    draw->AddPolyline(p, 4, IM_COL32(0, 0, 0, 255), ImDrawFlags_Closed, 1.0f);
}

// The button's own symbol when the font draws every character of it, else a stand-in the font has:
// a missing glyph would show as "?".
bool drawable(const char* text) {
    ImFont* font = ImGui::GetFont();
    // The whole label is walked, including the "###" ID suffix.
    for (const char* c = text; *c;) {
        unsigned int code = 0;
        c += ImTextCharFromUtf8(&code, c, nullptr);
        if (code > 0xFFFF || !font->FindGlyphNoFallback(ImWchar(code))) return false;
    }
    return true;
}
// All three candidates must carry the same "###" suffix, so that the button keeps its ImGui ID
// whichever one is drawn. `plain` is returned without a test and has to be plain ASCII.
const char* symbol(const char* wanted, const char* stand_in, const char* plain) {
    return drawable(wanted) ? wanted : drawable(stand_in) ? stand_in : plain;
}

// The document's animation the drag wrote last; a drag whose animation changed under it ends.
bool drag_still_owns(const EditorApp& app, const Dopesheet& state) {
    // This compares the pointers, not the contents: as soon as another object sits in the
    // animation's place, even an equal one, the drag no longer owns it.
    return app.selected_animation && *app.selected_animation < app.document.animations.size() &&
           app.document.animations[*app.selected_animation] == state.drag_written;
}

// Does no harm when no drag is running. drag_start_x and drag_applied keep their old values,
// because start_drag sets both before they are read again.
void end_key_drag(Dopesheet& state) {
    state.drag_keys.reset();
    state.drag_origin.reset();
    state.drag_written.reset();
}

void drag_keys_to(EditorApp& app, Dopesheet& state, float d) {
    if (!state.drag_origin || !drag_still_owns(app, state)) {
        end_key_drag(state);
        return;
    }
    // Each step starts again from the untouched origin. A key at 1.0 s dragged to +0.3 and back to
    // +0.1 ends at 1.1 s, where adding up the steps would give 1.4 s.
    const Animation& origin = *state.drag_origin;
    Animation copy;
    copy.name = origin.name;
    copy.timelines = origin.timelines;
    copy.duration = origin.duration;
    // The keys move by the drag's total offset from where they were when it began, so the selection
    // follows them to their new places and one drag stays one edit.
    KeySelection moved = move_keys(copy, *state.drag_keys, d, app.snap_to_frames, app.document.fps);
    finish_animation_edit(copy, &origin);
    // Only the application's selection takes the new places. drag_keys goes on naming keys of the
    // origin, which the next step starts from.
    app.selection.keys = std::move(moved);
    auto written = std::make_shared<const Animation>(std::move(copy));
    // The document and drag_written must share this one object, otherwise drag_still_owns fails at
    // the next step and the drag ends.
    app.document.animations[*app.selected_animation] = written;
    state.drag_written = std::move(written);
    app.mark_document_edited();
}

}  // namespace

void animation_options(const std::vector<std::string>& names, std::optional<size_t>& chosen) {
    for (size_t i = 0; i < names.size(); ++i) {
        // The index as ID keeps animations of the same name apart. `chosen` changes only on a
        // click, and an empty one marks no entry.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(names[i].c_str(), chosen == i)) chosen = i;
        ImGui::PopID();
    }
}

// An index past the end, or the animation already selected, changes nothing, so picking the same
// entry again keeps the time and the selected keys.
void pick_animation(EditorApp& app, size_t index) {
    if (index >= app.document.animations.size()) return;
    const bool valid = app.selected_animation && *app.selected_animation < app.document.animations.size();
    if (valid && *app.selected_animation == index) return;
    app.selected_animation = index;
    // Selected keys are pairs of timeline and key index. Kept across the switch, they would point
    // at unrelated keys of the new animation.
    app.selection.keys.clear();
    app.clear_pose_overrides();
    // When stopped, the new animation starts at 0. During playback it goes onto track 0 instead,
    // and the time is not reset here.
    if (!app.playing) app.time = 0;
    else app.anim_state.set_animation(0, app.document.animations[index], app.looping);
    app.animate_mode = true;
}

void animation_bar(EditorApp& app, float& pixels_per_second) {
    const float fps = timeline_fps(app.document.fps);
    const auto animation = app.current_animation();
    const float duration = animation ? animation->duration : 0;
    const bool has_selection = app.selected_animation.has_value();
    // Tighter than the panels' spacing: with keys selected the whole row fits the default window.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5, ImGui::GetStyle().ItemSpacing.y));

    // 1. The animation being edited.
    ImGui::SetNextItemWidth(160);
    if (ImGui::BeginCombo("##anim_sel", animation ? animation->name.c_str() : "– Animation –")) {
        std::vector<std::string> names;
        names.reserve(app.document.animations.size());
        // An empty entry keeps its place in the list with a blank name, because the position in
        // `names` is used as the index into the document's animations.
        for (const auto& a : app.document.animations) names.push_back(a ? a->name : std::string());
        std::optional<size_t> chosen = animation ? app.selected_animation : std::nullopt;
        const std::optional<size_t> before = chosen;
        animation_options(names, chosen);
        if (chosen && chosen != before) pick_animation(app, *chosen);
        ImGui::EndCombo();
    }
    // 2. to 5. New, duplicate, rename, delete.
    ImGui::SameLine();
    if (ImGui::Button("+")) open_new_animation_dialog(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Neue Animation");
    // Duplicate, rename and delete need a selected animation. Their tooltips ask for
    // AllowWhenDisabled, since ImGui otherwise reports a disabled button as not hovered.
    ImGui::BeginDisabled(!has_selection);
    ImGui::SameLine();
    if (ImGui::Button(symbol("🗐###dup", "❐###dup", "D###dup"))) duplicate_animation(app);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Duplizieren");
    ImGui::SameLine();
    if (ImGui::Button("✏")) open_rename_animation_dialog(app);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Umbenennen");
    ImGui::SameLine();
    if (ImGui::Button(symbol("🗑###del", "✖###del", "X###del"))) delete_animation(app);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Löschen");
    ImGui::EndDisabled();

    // 6. to 11. Transport.
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    if (ImGui::Button(symbol("⏮###start", "|◀◀###start", "|<<###start"))) app.set_time(0);
    ImGui::SameLine();
    // One frame back, stopping at 0: at 25 frames per second a time of 0.02 s would become -0.02 s
    // and is raised to 0.
    if (ImGui::Button("◀")) app.set_time(std::max(app.time - 1 / fps, 0.0f));
    ImGui::SameLine();
    // The shared ID "play" makes this one button to ImGui although its symbol changes with the
    // playback state.
    if (ImGui::Button(app.playing ? symbol("⏸###play", "❚❚###play", "||###play") : "▶###play")) app.toggle_play();
    ImGui::SameLine();
    if (ImGui::Button("▶|")) app.set_time(app.time + 1 / fps);
    ImGui::SameLine();
    if (ImGui::Button(symbol("⏭###end", "▶▶|###end", ">>|###end"))) app.set_time(animation ? animation->duration : 0);
    // 12. Loop and snapping.
    ImGui::SameLine();
    ImGui::Checkbox("Loop", &app.looping);
    ImGui::SameLine();
    ImGui::Checkbox("Snap", &app.snap_to_frames);
    // 13. The frame number.
    ImGui::SameLine();
    ImGui::TextUnformatted("Frame");
    ImGui::SameLine();
    // A local copy, computed anew from the time in each frame. The time is written only when the
    // field changes, so a time between two frames is not rounded just by being shown.
    int frame = frame_of_time(app.time, app.document.fps);
    ImGui::SetNextItemWidth(60);
    // A drag speed of 0.25 needs four pixels of mouse travel per frame number. Frame 45 at 30
    // frames per second sets 1.5 s.
    if (ImGui::DragInt("##frame", &frame, 0.25f, 0, 100000, "%d", ImGuiSliderFlags_AlwaysClamp)) app.set_time(float(double(frame) / fps));
    // 14. Time and duration.
    ImGui::SameLine();
    ImGui::Text("%.3fs / %.3fs", double(app.time), double(duration));
    // 15. Zoom.
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::TextUnformatted("Zoom");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100);
    // The limits match those of the Ctrl+wheel zoom in `wheel`, which changes the same value;
    // AlwaysClamp holds typed numbers to them as well.
    ImGui::SliderFloat("##zoom", &pixels_per_second, 40, 1200, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    // 16. What the selected keys can do.
    if (!app.selection.keys.empty()) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        ImGui::Text("%zu Keys", app.selection.keys.size());
        ImGui::SameLine();
        if (ImGui::Button("Linear")) set_selected_curve(app, CurvePreset::Linear);
        ImGui::SameLine();
        if (ImGui::Button("Stepped")) set_selected_curve(app, CurvePreset::Stepped);
        ImGui::SameLine();
        if (ImGui::Button("Ease")) set_selected_curve(app, CurvePreset::EaseInOut);
        ImGui::SameLine();
        if (ImGui::Button("Löschen##keys")) delete_selected_keys(app);
    }
    ImGui::PopStyleVar();
}

namespace {

// Where the parts of the drawn region lie this frame.
struct DopeLayout {
    // Screen coordinates, like the pointer positions they are compared with.
    float left, top, right, bottom;
    float TL, R;  // the label column's right edge, the ruler's bottom edge
    TimeAxis axis;
};

// The key is an index pair into the animation drawn this frame, so a hit must not be kept for a
// later frame.
struct KeyHit {
    HitRect rect;
    KeyRef key;
};
struct FoldHit {
    HitRect rect;
    std::string group;
};
// The hit rectangles of this frame's rows, in drawing order: the first that holds a point wins.
struct DopeHits {
    std::vector<KeyHit> keys;
    std::vector<FoldHit> folds;
    // Keys closer than 12 points have overlapping rectangles. At 100 points per second, keys 0.1 s
    // apart overlap by 2 points, and the one drawn first gets the pointer there. The result points
    // into `keys` and is null when nothing is hit.
    const KeyHit* key_at(ImVec2 p) const {
        for (const KeyHit& hit : keys)
            if (hit.rect.contains(p.x, p.y)) return &hit;
        return nullptr;
    }
    const FoldHit* fold_at(ImVec2 p) const {
        for (const FoldHit& hit : folds)
            if (hit.rect.contains(p.x, p.y)) return &hit;
        return nullptr;
    }
};

void draw_ruler(ImDrawList* draw, const DopeLayout& l, const EditorApp& app, const Animation& animation) {
    ImFont* font = canvas_font();
    draw->AddRectFilled(ImVec2(l.TL, l.top), ImVec2(l.right, l.R), col(45, 46, 52));
    for (const Tick& tick : frame_ticks(l.axis, app.document.fps, l.TL, l.right, l.TL, 12)) {
        const float L = tick.major ? 10.0f : 5.0f;
        draw->AddLine(ImVec2(tick.x, l.R - L), ImVec2(tick.x, l.R), col(150, 150, 150), 1);
        if (tick.major) {
            // Enough for any 64-bit number: at most 20 characters with the sign, plus the
            // terminator.
            char text[24];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(tick.frame));
            draw->AddText(font, 10, ImVec2(tick.x + 2, l.top + 1), col(190, 190, 190), text);
        }
        draw->AddLine(ImVec2(tick.x, l.R), ImVec2(tick.x, l.bottom), tick.major ? col(50, 50, 50) : col(40, 40, 40), 1);
    }
    // The end line stands at least one frame after time 0, so an animation of zero length still
    // shows it apart from the start.
    const float end_x = l.axis.x(std::max(animation.duration, 1 / timeline_fps(app.document.fps)));
    draw->AddLine(ImVec2(end_x, l.R), ImVec2(end_x, l.bottom), col(120, 70, 70), 1);
}

// The summary row, the group headers and the timeline rows, down to the region's bottom edge.
DopeHits draw_rows(ImDrawList* draw, const DopeLayout& l, const EditorApp& app, const Animation& animation,
                   const Dopesheet& state) {
    ImFont* font = canvas_font();
    const float pps = l.axis.pps;
    // The axis solved for time at 4 points beyond both edges, so that diamonds cut by an edge are
    // still drawn. Unscrolled at 200 points per second, time 0 lies 8 points right of TL, so
    // t_from is -12 / 200 = -0.06 s.
    const float t_from = (l.TL - 4 - l.axis.origin) / pps, t_to = (l.right + 4 - l.axis.origin) / pps;
    // The extra row is the one cut off at the bottom: 100 points hold 5 whole rows, so 6 are
    // requested. A region lower than the ruler gives a negative height, which must become 0 before
    // the conversion to an unsigned type.
    const size_t max_rows = size_t(std::max((l.bottom - l.R) / kRow, 0.0f)) + 1;
    DopeHits hits;
    float y = l.R;
    for (const DopeRow& row : dopesheet_rows(app.document, animation, state.folded, max_rows)) {
        if (y > l.bottom) break;
        const float cy = y + 9;
        if (row.header) {
            draw->AddRectFilled(ImVec2(l.left, y), ImVec2(l.right, y + kRow), col(42, 44, 50));
            const std::string text = std::string(state.folded.contains(row.fold_key) ? "▸ " : "▾ ") + row.label;
            draw->AddText(font, 12, ImVec2(l.left + 6, y + 2), col(220, 220, 220), text.c_str());
            // The bar is drawn across the full width, but only its label part folds. A click
            // further right on the same row moves the playhead.
            hits.folds.push_back({{l.left, y, l.TL, y + kRow}, row.fold_key});
        } else if (!row.timeline) {
            draw->AddText(font, 11, ImVec2(l.left + 6, y + 2), col(170, 170, 170), row.label.c_str());
            // Summary diamonds get no hit rectangle: pressing one scrubs or moves the playhead
            // like empty time area. The small time margin guards against rounding at the edges;
            // the test in points below decides.
            for (float t : summary_times(animation, t_from - 1e-3f, t_to + 1e-3f)) {
                const float x = l.axis.x(t);
                if (x >= l.TL - 4 && x <= l.right + 4) diamond(draw, x, cy, 4, col(210, 210, 210));
            }
        } else {
            draw->AddText(font, 11, ImVec2(l.left + 22, y + 2), col(170, 170, 170), row.label.c_str());
            const Timeline& timeline = animation.timelines[*row.timeline];
            const auto frames = timeline.frames();
            // `a` to `b`, without `b`, are the keys near the visible time span, so a long timeline
            // costs only what is on screen.
            const auto [a, b] = visible_range(frames, t_from - 1e-3f, t_to + 1e-3f);
            const ImU32 colour = kind_colour(timeline.kind());
            for (size_t k = a; k < b; ++k) {
                const float x = l.axis.x(frames[k]);
                if (!(x >= l.TL - 4 && x <= l.right + 4)) continue;
                // `k` counts from the start of the timeline, not from the first visible key, so it
                // matches the stored selection.
                const KeyRef ref{*row.timeline, k};
                if (contains_key(app.selection.keys, ref)) diamond(draw, x, cy, 6, IM_COL32_WHITE);
                else diamond(draw, x, cy, 4.5f, colour);
                // The target is 12 points wide and a full row high, larger than the diamond, to
                // make keys easier to hit.
                hits.keys.push_back({{x - 6, y, x + 6, y + kRow}, ref});
            }
        }
        draw->AddLine(ImVec2(l.left, y + kRow), ImVec2(l.right, y + kRow), col(38, 38, 38), 1);
        y += kRow;
    }
    return hits;
}

// The column separator and the playhead.
void draw_overlays(ImDrawList* draw, const DopeLayout& l, float time) {
    draw->AddLine(ImVec2(l.TL, l.top), ImVec2(l.TL, l.bottom), col(70, 70, 70), 1);
    const float px = l.axis.x(time);
    // A playhead scrolled out to the left is left out, as it would otherwise cross the labels.
    if (px >= l.TL) {
        draw->AddLine(ImVec2(px, l.top), ImVec2(px, l.bottom), col(255, 80, 80), 2);
        draw->AddRectFilled(ImVec2(px - 5, l.top), ImVec2(px + 5, l.top + 12), col(255, 80, 80), 2);
    }
}

// 1. Wheel: Ctrl zooms about the time origin, otherwise it scrolls.
void wheel(Dopesheet& state, const PointerFacts& pointer) {
    if (!pointer.hovered) return;
    const float dx = pointer.wheel.x, dy = pointer.wheel.y;
    float& pps = state.pixels_per_second;
    // The step is proportional to the current zoom: a `dy` of 50 turns 200 into 220. Without Ctrl,
    // or with sideways movement alone, the wheel scrolls, never to before 0 but with no limit to
    // the right.
    if (ImGui::GetIO().KeyCtrl && dy != 0) pps = std::clamp(pps * (1 + 0.002f * dy), 40.0f, 1200.0f);
    else if (dx != 0 || dy != 0) state.scroll = std::max(state.scroll - dx - dy, 0.0f);
}

// 2. Drag start: on a key it moves the selection, elsewhere in the time area it scrubs.
void start_drag(EditorApp& app, Dopesheet& state, const PointerFacts& pointer, const DopeLayout& l,
                const DopeHits& hits, const std::shared_ptr<const Animation>& animation) {
    if (!pointer.drag_started || pointer.button != 0) return;
    // The key is looked up where the drag began, not under the present position, which may already
    // have left it.
    const ImVec2 p = pointer.origin;
    if (const KeyHit* hit = hits.key_at(p)) {
        KeySelection& keys = app.selection.keys;
        // Dragging a key that is already selected keeps the selection, so all its keys move
        // together. An unselected key joins it when additive, and replaces it otherwise.
        if (!contains_key(keys, hit->key)) {
            if (pointer.additive) keys.push_back(hit->key);
            else keys = {hit->key};
        }
        // The undo step is taken once, before the first change; the later steps of the drag add
        // none.
        app.push_undo();
        state.drag_keys = keys;
        state.drag_start_x = p.x;
        state.drag_applied = 0;
        // Origin and last written state start as the same object, which lets the first
        // drag_still_owns check pass.
        state.drag_origin = animation;
        state.drag_written = animation;
    } else if (p.x > l.TL) {
        // Playback stops first, as it would move the playhead away from the pointer. A drag from
        // the label column starts nothing.
        state.scrubbing = true;
        app.playing = false;
        app.set_time(l.axis.t(p.x));
    }
}

// 3. Dragged: the playhead follows the pointer, or the keys move by the drag's snapped offset.
void continue_drag(EditorApp& app, Dopesheet& state, const PointerFacts& pointer, const DopeLayout& l) {
    if (!pointer.dragged) return;
    if (state.scrubbing) {
        app.set_time(l.axis.t(pointer.pos.x));
    } else if (state.drag_keys) {
        // Measured from the start of the drag, as drag_keys_to expects.
        const float d = drag_offset(pointer.pos.x - state.drag_start_x, state.pixels_per_second,
                                    app.snap_to_frames, app.document.fps);
        // The animation is rebuilt only when the offset changes. With snapping on, pointer
        // movement within the same frame step costs nothing.
        if (std::fabs(d - state.drag_applied) > 1e-6f) {
            drag_keys_to(app, state, d);
            state.drag_applied = d;
        }
    }
}

// 5. Click: fold a group, select a key, or move the playhead.
void click(EditorApp& app, Dopesheet& state, const PointerFacts& pointer, const DopeLayout& l, const DopeHits& hits,
           const Animation& animation) {
    if (!pointer.clicked) return;
    const ImVec2 p = pointer.pos;
    if (const FoldHit* fold = hits.fold_at(p)) {
        // `erase` returns how many entries it removed; 0 means the group was open, and it is
        // folded now.
        if (!state.folded.erase(fold->group)) state.folded.insert(fold->group);
    } else if (const KeyHit* hit = hits.key_at(p)) {
        KeySelection& keys = app.selection.keys;
        const auto it = std::find(keys.begin(), keys.end(), hit->key);
        // Additive clicks toggle the key. The lines below run in either case, so even a key just
        // taken out of the selection moves the playhead and selects its bone or slot.
        if (pointer.additive) {
            if (it != keys.end()) keys.erase(it);
            else keys.push_back(hit->key);
        } else {
            keys = {hit->key};
        }
        // The hit's indices belong to the animation that was drawn, so they are looked up in that
        // one and not in the document, where a drag may have put a new object.
        const Timeline& timeline = animation.timelines[hit->key.timeline];
        app.set_time(timeline.frames()[hit->key.key]);
        // The clicked key's bone replaces the whole bone selection. Only a bone kind may be
        // dereferenced here, hence the test first.
        if (is_bone_kind(timeline.kind())) app.selection.bones = {*timeline_bone(timeline)};
        else if (is_slot_kind(timeline.kind())) app.selection.slot = timeline_slot(timeline);
    } else if (p.x > l.TL) {
        // A click on empty time area also drops the key selection, whether or not the click is
        // additive.
        app.selection.keys.clear();
        app.playing = false;
        app.set_time(l.axis.t(p.x));
    }
}

// 6. A double click on the ruler or the summary row keys the selected bones.
void double_click(EditorApp& app, const PointerFacts& pointer, const DopeLayout& l) {
    // The ruler and the first row together reach 22 + 18 = 40 points below the top; the label
    // column is excluded.
    if (!pointer.double_clicked || pointer.pos.x <= l.TL || pointer.pos.y >= l.R + kRow) return;
    key_selected_bones(app, false);
}

// 7. The view follows the playhead while playing.
void follow_playhead(const EditorApp& app, Dopesheet& state, const DopeLayout& l) {
    if (!app.playing) return;
    const float x = l.axis.x(app.time);
    // Within 20 points of the right edge, or left of the time area, the view jumps so that the
    // playhead stands 48 points right of TL: at 5 s and 200 points per second the scroll becomes
    // 960, and 8 - 960 + 1000 = 48. Near time 0 the scroll stays at 0. The jump shows in the next
    // frame, as this one is already drawn.
    if (x > l.right - 20 || x < l.TL) state.scroll = std::max(app.time * state.pixels_per_second - 40, 0.0f);
}

}  // namespace

// The bar comes first, then the rows are drawn, and input is handled last against the rectangles
// just drawn, so the pointer acts on what is on screen.
void show_dopesheet(EditorApp& app, Dopesheet& state) {
    // Zero stands for a zoom not yet set; the axis divides by this value.
    if (state.pixels_per_second == 0) state.pixels_per_second = 200;
    // The bar scrolls sideways in a window too narrow for it; the scroll bar takes room below it
    // only then.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The bar's width is known only after its contents are laid out, so the result is stored and
    // the height follows one frame later. Storage and ID are taken before BeginChild and belong to
    // the enclosing window.
    const ImGuiID too_wide = ImGui::GetID("##animation_bar_too_wide");
    const float bar_height =
        ImGui::GetFrameHeight() + (storage->GetBool(too_wide) ? ImGui::GetStyle().ScrollbarSize : 0);
    ImGui::BeginChild("##animation_bar", ImVec2(0, bar_height), false, ImGuiWindowFlags_HorizontalScrollbar);
    animation_bar(app, state.pixels_per_second);
    const ImGuiWindow* bar = ImGui::GetCurrentWindow();
    // The half point of tolerance keeps rounding from switching the scroll bar on and off.
    const bool wider = bar->DC.CursorMaxPos.x - bar->DC.CursorStartPos.x > bar->Size.x + 0.5f;
    ImGui::EndChild();
    storage->SetBool(too_wide, wider);
    // Read after the bar, so that an animation picked or deleted there counts in this same frame.
    const auto animation = app.current_animation();
    if (!animation) {
        ImGui::TextDisabled("Keine Animation ausgewählt. Mit + eine neue anlegen.");
        // With no animation left, a running drag or scrub must not carry on in the next one
        // selected.
        end_key_drag(state);
        state.scrubbing = false;
        return;
    }
    // Hold the animation for the frame: a button above may already have replaced it in the document.
    const DrawnRegion region = begin_drawn_region("##dopesheet", state.pointer, col(30, 31, 36));
    const PointerFacts& pointer = region.pointer;
    const auto [left, top, right, bottom] = region.bounds;
    state.region = region.bounds;
    // The 8 points between the label column and time 0 leave room for the left half of a diamond
    // on the first frame.
    const DopeLayout layout{left,           top, right, bottom, left + kLabelWidth, top + kRuler,
                            TimeAxis{left + kLabelWidth + 8 - state.scroll, state.pixels_per_second}};

    // Back to front: the header bars cover the grid lines, and the playhead lies over the keys.
    draw_ruler(region.draw, layout, app, *animation);
    const DopeHits hits = draw_rows(region.draw, layout, app, *animation, state);
    draw_overlays(region.draw, layout, app.time);
    region.draw->PopClipRect();

    wheel(state, pointer);
    start_drag(app, state, pointer, layout, hits, animation);
    continue_drag(app, state, pointer, layout);
    // Placed after continue_drag, so that movement in the frame of the release is still applied
    // before the drag's state is dropped.
    if (pointer.drag_stopped) {  // 4.
        state.scrubbing = false;
        end_key_drag(state);
    }
    click(app, state, pointer, layout, hits, *animation);
    double_click(app, pointer, layout);
    follow_playhead(app, state, layout);
}

}  // namespace rw
