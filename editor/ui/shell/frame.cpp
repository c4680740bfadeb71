// The per-frame layout: fixed panels around the canvas, laid out in a fixed order each frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"
#include "editor/ui/timeline/timeline.h"
#include "editor/ui/viewport/viewport.h"
#include "platform/open_url.h"

namespace rw {

namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kMinBar = 20, kMinTimeline = 20, kMinSide = 96;
// The width the side panels' rows are laid out for at least: what they have at the panels' default
// widths, beside a vertical scroll bar.
constexpr float kHierarchyRows = 230, kInspectorRows = 270;

// A panel size within its minimum and the room there is.
float fit(float size, float min, float room) { return std::clamp(size, min, std::max(min, room)); }

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// Text at the cursor in at most `width` points, ending in an ellipsis when it is longer; an item, so
// that it can be hovered and clicked. Returns whether it was cut.
bool fitted_text(std::string_view text, float width, bool weak) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImRect area(pos, ImVec2(pos.x + width, pos.y + size.y));
    ImGui::ItemSize(area);
    if (!ImGui::ItemAdd(area, 0)) return false;
    if (weak) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // Clipped at the bar's foot rather than the line's, which would trim the descenders.
    const float foot = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos, ImVec2(area.Max.x, foot), area.Max.x, area.Max.x,
                              text.data(), text.data() + text.size(), &size);
    if (weak) ImGui::PopStyleColor();
    return size.x > width;
}

// The rows of the side panel's scroll area that begins next take its width, and never less than
// `least`: a narrower panel scrolls them sideways. (Fields that fill their row would otherwise keep
// a sideways scroll range open for ever: they fill the width that their own scrolling made.)
void side_panel_rows(float least) {
    const float width = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
    ImGui::SetNextWindowContentSize(ImVec2(std::max(width, least), 0));
}

// A drag handle along one inner edge of the current panel; returns the movement along its axis.
float splitter(const char* id, ImVec2 min, ImVec2 max, bool vertical_edge) {
    const ImVec2 content_max = ImGui::GetCurrentWindow()->DC.CursorMaxPos;
    ImGui::PushClipRect(ImGui::GetWindowPos(),
                        ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                               ImGui::GetWindowPos().y + ImGui::GetWindowHeight()),
                        false);
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton(id, ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)));
    float moved = 0;
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(vertical_edge ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (ImGui::IsItemActive()) moved = vertical_edge ? ImGui::GetIO().MouseDelta.x : ImGui::GetIO().MouseDelta.y;
    ImGui::PopClipRect();
    // The handle is no content: it must not make the panel scroll.
    ImGui::GetCurrentWindow()->DC.CursorMaxPos = content_max;
    return moved;
}

}  // namespace

float frame_step(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now) {
    if (now <= previous) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous).count();
    const float seconds = float(ns / 1000000000) + float(ns % 1000000000) / 1e9f;
    return std::min(seconds, 0.1f);
}

void editor_update(EditorApp& app, UiFrame& ui) { update_frame(app, editor_thread_state(), ui); }

void update_frame(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    // Tab is the mode key: the toolkit's focus cycling would hand the keyboard to the next field.
    ImGui::GetIO().KeyMap[ImGuiKey_Tab] = -1;
    // Escape closes an open menu or popup; the toolkit does so only with keyboard navigation on,
    // which would also take Space and the arrows.
    if (ui.pressed(Key::Escape) && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ImGui::ClosePopupToLevel(0, true);
    const auto now = ui.now ? *ui.now : std::chrono::steady_clock::now();
    const float dt = frame_step(state.last_frame, now);
    state.last_frame = now;
    app.tick(dt);
    if (ui.close_requested) run_guarded(app, state, ui, {GuardedAction::Kind::Quit, {}});
    // A modal prompt owns the keyboard: no shortcut and no panel behind it may act on this frame's
    // keys (the toolkit already keeps the pointer from the windows below it).
    if (state.guarded || ImGui::GetTopMostPopupModal()) ui.keys.clear();
    handle_shortcuts(app, state, ui);
    if (state.quit_confirmed) ui.quit = true;

    const ImGuiViewport* screen = ImGui::GetMainViewport();
    const ImVec2 origin = screen->Pos;
    const float width = screen->Size.x, height = screen->Size.y;

    // 1. Menu bar.
    float top = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 4));
    if (ImGui::BeginMainMenuBar()) {
        top = std::max(ImGui::GetWindowHeight(), kMinBar);
        ImGui::PopStyleVar();
        menu_bar(app, state, ui);
        ImGui::EndMainMenuBar();
    } else {
        ImGui::PopStyleVar();
    }

    // 2. Tool bar: as high as its rows, which wrap when the window is narrow. Its two lines are the
    // least, so that the first frame, before the bar has measured itself, lays out as the next.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float two_lines = 2 * ImGui::GetFrameHeight() + style.ItemSpacing.y + 2 * style.WindowPadding.y;
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + top));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, std::max(kMinBar, two_lines)), ImVec2(width, FLT_MAX));
    ImGui::Begin("##tool_bar", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
    tool_bar(app);
    top += ImGui::GetWindowHeight();
    ImGui::End();

    // 3. Status bar, anchored to the bottom edge.
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + height), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, kMinBar), ImVec2(width, FLT_MAX));
    ImGui::Begin("##status_bar", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
    const float status_height = ImGui::GetWindowHeight();
    status_bar(app, app.status, app.document.credits, app.document.creditsUrl);
    ImGui::End();
    float bottom = height - status_height;

    // 4. Timeline, resizable at its top edge. The sizes the user chose are kept as chosen and only
    // shown smaller while the window has no room for them, so they come back when the room does.
    PanelSizes& sizes = state.panels;
    const float timeline_room = bottom - top - 40;
    const float timeline_height = fit(sizes.timeline_height, kMinTimeline, timeline_room);
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + bottom), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSize(ImVec2(width, timeline_height));
    ImGui::Begin("##timeline", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar);
    {
        const ImVec2 p = ImGui::GetWindowPos();
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        if (float moved = splitter("##timeline_edge", ImVec2(p.x, p.y), ImVec2(p.x + width, p.y + 4), false))
            sizes.timeline_height = fit(timeline_height - moved, kMinTimeline, timeline_room);
        ImGui::SetCursorScreenPos(cursor);
        timeline_panel(app, state, ui);
    }
    ImGui::End();
    bottom -= timeline_height;

    // 5. and 6. Hierarchy on the left, inspector on the right, resizable at their inner edges.
    const float middle = std::max(bottom - top, 0.0f);
    const float hierarchy_room = width - kMinSide - 40;
    const float hierarchy_width = fit(sizes.hierarchy_width, kMinSide, hierarchy_room);
    const float inspector_room = width - hierarchy_width - 40;
    const float inspector_width = fit(sizes.inspector_width, kMinSide, inspector_room);
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + top));
    ImGui::SetNextWindowSize(ImVec2(hierarchy_width, middle));
    ImGui::Begin("##hierarchy", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar);
    {
        const ImVec2 p = ImGui::GetWindowPos();
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const float edge = p.x + hierarchy_width;
        if (float moved = splitter("##hierarchy_edge", ImVec2(edge - 4, p.y), ImVec2(edge, p.y + middle), true))
            sizes.hierarchy_width = fit(hierarchy_width + moved, kMinSide, hierarchy_room);
        ImGui::SetCursorScreenPos(cursor);
        side_panel_rows(kHierarchyRows);
        ImGui::BeginChild("##hierarchy_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        hierarchy_area(app, state);
        ImGui::EndChild();
    }
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(origin.x + width - inspector_width, origin.y + top));
    ImGui::SetNextWindowSize(ImVec2(inspector_width, middle));
    ImGui::Begin("##inspector", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar);
    {
        const ImVec2 p = ImGui::GetWindowPos();
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        if (float moved = splitter("##inspector_edge", ImVec2(p.x, p.y), ImVec2(p.x + 4, p.y + middle), true))
            sizes.inspector_width = fit(inspector_width - moved, kMinSide, inspector_room);
        ImGui::SetCursorScreenPos(cursor);
        side_panel_rows(kInspectorRows);
        ImGui::BeginChild("##inspector_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        right_panel(app, state);
        ImGui::EndChild();
    }
    ImGui::End();

    // 7. The canvas takes what is left.
    const float canvas_left = hierarchy_width;
    const float canvas_width = std::max(width - hierarchy_width - inspector_width, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(origin.x + canvas_left, origin.y + top));
    ImGui::SetNextWindowSize(ImVec2(canvas_width, middle));
    ImGui::Begin("##canvas", nullptr,
                 kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    viewport_panel(app, state, ui);
    ImGui::End();

    // Windows above the panels: the open dialog and the question about unsaved changes.
    dialog_window(app);
    unsaved_changes_popup(app, state, ui);

    if (app.playing) ui.repaint = true;
}

void status_bar(EditorApp& app, std::string_view status, const std::optional<std::string>& credits,
                const std::optional<std::string>& credits_url) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string_view product = "Rigwright – Skelett-Animation, von den Rigwright-Autoren";
    const float left = ImGui::GetCursorPosX(), right = ImGui::GetWindowContentRegionMax().x;
    const float room = std::max(right - left, 0.0f);
    const bool has_credits = credits && !credits->empty();
    const float separator = has_credits ? 1 + 2 * style.ItemSpacing.x : 0;
    // The right-hand area takes what it needs and the status text what is left; in a bar too narrow
    // even for the right-hand area, the product's name gives way first, then the credits. The status
    // keeps room for its first letter and the ellipsis at least (its tooltip has the rest).
    float status_least = 0;
    if (!status.empty()) {
        const int first = ImTextCountUtf8BytesFromChar(status.data(), status.data() + status.size());
        const std::string start = std::string(status.substr(0, size_t(first))) + "…";
        status_least = std::min(text_width(status), text_width(start)) + style.ItemSpacing.x;
    }
    const float credits_full = has_credits ? ImGui::CalcTextSize(credits->c_str()).x : 0;
    const float product_w =
        std::min(text_width(product), std::max(room - status_least - credits_full - separator, 0.0f));
    const float credits_w = std::min(credits_full, std::max(room - status_least - separator - product_w, 0.0f));
    const float right_area = product_w + (has_credits ? credits_w + separator : 0);

    const float y = ImGui::GetCursorPosY();
    // The status text ends in an ellipsis when it does not fit; its tooltip holds all of it.
    if (fitted_text(status, std::max(room - right_area - style.ItemSpacing.x, 0.0f), false) && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", int(status.size()), status.data());

    float x = right - right_area;
    if (has_credits) {
        ImGui::SetCursorPos(ImVec2(x, y));
        const bool link = credits_url && is_web_url(*credits_url);
        fitted_text(*credits, credits_w, true);
        if (link) {
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(ImGuiCol_TextDisabled));
                ImGui::SetTooltip("%s", credits_url->c_str());
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && app.services.urls) {
                if (Status opened = app.services.urls->open_url(*credits_url); !opened)
                    app.status = "Link konnte nicht geöffnet werden: " + opened.error();
            }
        }
        x += credits_w + style.ItemSpacing.x;
        ImGui::SetCursorPos(ImVec2(x, y));
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        x += 1 + style.ItemSpacing.x;
    }
    ImGui::SetCursorPos(ImVec2(x, y));
    fitted_text(product, product_w, true);
}

void timeline_tabs(EditorThreadState& state, UiFrame& ui) {
    if (ImGui::Selectable("Dopesheet", !state.show_graph, 0, ImGui::CalcTextSize("Dopesheet"))) state.show_graph = false;
    ImGui::SameLine();
    if (ImGui::Selectable("Graph", state.show_graph, 0, ImGui::CalcTextSize("Graph"))) state.show_graph = true;
    if (ui.pressed(Key::G) && !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive())
        state.show_graph = !state.show_graph;
}

void timeline_panel(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    timeline_tabs(state, ui);
    ImGui::Separator();
    if (state.show_graph) show_graph(app, state.graph);
    else show_dopesheet(app, state.dopesheet);
}

void hierarchy_area(EditorApp& app, EditorThreadState&) { hierarchy_panel(app); }

void right_panel(EditorApp& app, EditorThreadState& state) {
    // A field takes what is left of its row: what its label leaves, when the label stands before it;
    // the rows' widgets with a label after the field leave that label its room themselves.
    ImGui::PushItemWidth(-FLT_MIN);
    properties_panel(app);
    ImGui::Separator();
    sliders_section(app);
    ImGui::Separator();
    onion_skin_section(app);
    if (state.show_events) {
        ImGui::Separator();
        ImGui::TextUnformatted("Events");
        for (const std::string& line : app.event_log) ImGui::TextUnformatted(line.c_str());
    }
    ImGui::PopItemWidth();
}

}  // namespace rw
