#pragma once
// What a user cannot read in full in the last drawn frame: text cut by the edge of the area that
// shows it where that area cannot scroll, content that runs past an edge without a scroll bar, and
// windows that do not fit the screen.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rw::test {

// A text laid out in the frame being drawn: where the whole text goes and the rectangles it is
// clipped to (`view`: the window's or the pushed clip; `clip`: that and the widget's own).
struct DrawnText {
    std::string owner, text;
    ImRect laid, view, clip;
};
// The texts of the current frame (drawn_texts.cpp).
const std::vector<DrawnText>& drawn_texts();

namespace fit_detail {

inline std::string utf8(unsigned int c) {
    char out[5] = {};
    ImTextCharToUtf8(out, c);
    return out;
}

// Whether a window name starts with one of the prefixes (a child window's name starts with its parent's).
inline bool skipped(const std::string& name, const std::set<std::string>& skip) {
    for (const std::string& prefix : skip)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// Whether a..b lies inside the rectangle, give or take half a point.
inline bool inside(const ImRect& outer, ImVec2 a, ImVec2 b) {
    return a.x >= outer.Min.x - 0.5f && a.y >= outer.Min.y - 0.5f && b.x <= outer.Max.x + 0.5f &&
           b.y <= outer.Max.y + 0.5f;
}

}  // namespace fit_detail

// Each fault as "window: text" (the glyphs of one cut label are joined). Windows whose name starts
// with one of `skip` are not looked at (the canvas draws names wherever the bones are).
// `scroll_themselves`: windows that scroll their rows up and down without the toolkit's scroll bar.
inline std::vector<std::string> unreadable(const std::set<std::string>& skip = {"##canvas"},
                                           const std::set<std::string>& scroll_themselves = {"##timeline"}) {
    using fit_detail::utf8;
    std::vector<std::string> faults;
    const ImGuiIO& io = ImGui::GetIO();
    const ImRect screen(ImVec2(0, 0), io.DisplaySize);
    // Glyphs by the corners of their place in the atlas: a glyph cut by a widget's own clipping
    // keeps one corner and loses the other.
    std::map<std::pair<float, float>, const ImFontGlyph*> by_min, by_max;
    for (ImFont* font : io.Fonts->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) {
                by_min[{g.U0, g.V0}] = &g;
                by_max[{g.U1, g.V1}] = &g;
            }

    // Positions are rounded to whole pixels: a pixel's overhang is no cut.
    const float pixel = std::max(io.FontGlobalScale, 0.5f);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        const std::string owner = list->_OwnerName ? list->_OwnerName : "";
        if (fit_detail::skipped(owner, skip)) continue;
        const ImGuiWindow* window = ImGui::FindWindowByName(owner.c_str());
        if (window && (window->Flags & ImGuiWindowFlags_Tooltip)) continue;
        const bool scrolls_x = window && window->ScrollbarX;
        const bool scrolls_y = (window && window->ScrollbarY) || fit_detail::skipped(owner, scroll_themselves);
        // Glyphs are reported by the line they belong to.
        std::string line;
        bool line_cut = false;
        float line_y = 0, line_x = 0;
        auto flush = [&] {
            if (line_cut) faults.push_back(owner + ": " + line);
            line.clear();
            line_cut = false;
        };
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const ImRect clip(ImMax(ImVec2(cmd.ClipRect.x, cmd.ClipRect.y), screen.Min),
                              ImMin(ImVec2(cmd.ClipRect.z, cmd.ClipRect.w), screen.Max));
            // Walked a triangle at a time: other shapes in the same command (anti-aliased arrows,
            // circles) take index counts that are no multiple of a quad's six.
            for (unsigned int i = 0, step = 3; i + 6 <= cmd.ElemCount; i += step) {
                step = 3;
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
                const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset + idx[0];
                // Glyphs are axis-aligned quads: corners a, (c.x, a.y), c, (a.x, c.y).
                if (idx[1] != idx[0] + 1 || idx[2] != idx[0] + 2 || idx[3] != idx[0] || idx[4] != idx[0] + 2 ||
                    idx[5] != idx[0] + 3)
                    continue;
                step = 6;
                if (v[0].pos.y != v[1].pos.y || v[1].pos.x != v[2].pos.x || v[0].uv.x == v[2].uv.x) continue;
                const auto lo = by_min.find({v[0].uv.x, v[0].uv.y});
                const auto hi = by_max.find({v[2].uv.x, v[2].uv.y});
                if (lo == by_min.end() && hi == by_max.end()) continue;
                const ImFontGlyph* g = lo != by_min.end() ? lo->second : hi->second;
                const ImVec2 a = v[0].pos, b = v[2].pos;
                if (!line.empty() && (std::abs(a.y - line_y) > 8 || a.x < line_x)) flush();
                line_y = a.y;
                line_x = a.x;
                line += utf8(g->Codepoint);
                // A widget that clips its own text draws the visible part of a glyph only: the points
                // it lost on each axis.
                const float lost_x = (1 - (v[2].uv.x - v[0].uv.x) / (g->U1 - g->U0)) * (g->X1 - g->X0) * io.FontGlobalScale;
                const float lost_y = (1 - (v[2].uv.y - v[0].uv.y) / (g->V1 - g->V0)) * (g->Y1 - g->Y0) * io.FontGlobalScale;
                // A descender may lose a pixel or two to rounding at the smallest sizes.
                const float slack_x = pixel, slack_y = 2 * pixel;
                const bool out_x = a.x < clip.Min.x - slack_x || b.x > clip.Max.x + slack_x;
                const bool out_y = a.y < clip.Min.y - slack_y || b.y > clip.Max.y + slack_y;
                // Cut where the view ends is what scrolling is for.
                const bool edge_x = std::abs(a.x - clip.Min.x) <= slack_x || std::abs(b.x - clip.Max.x) <= slack_x;
                const bool edge_y = std::abs(a.y - clip.Min.y) <= slack_y || std::abs(b.y - clip.Max.y) <= slack_y;
                const bool cut_x = (lost_x > slack_x && !(scrolls_x && edge_x)) || (out_x && !scrolls_x);
                const bool cut_y = (lost_y > slack_y && !(scrolls_y && edge_y)) || (out_y && !scrolls_y);
                const bool off_screen = a.x < screen.Min.x - slack_x || b.x > screen.Max.x + slack_x ||
                                        a.y < screen.Min.y - slack_y || b.y > screen.Max.y + slack_y;
                if (cut_x || cut_y || off_screen) line_cut = true;
            }
        }
        flush();
    }

    // Whole texts against their clip: a label cut between two glyphs (at a space, say) leaves no
    // glyph cut in the draw list.
    const float slack = pixel;
    if (drawn_texts().empty() && data->TotalVtxCount > 0)
        faults.push_back("no text was recorded: the test binary must wrap ImDrawList::AddText");
    for (const DrawnText& t : drawn_texts()) {
        if (fit_detail::skipped(t.owner, skip)) continue;
        const ImGuiWindow* window = ImGui::FindWindowByName(t.owner.c_str());
        if (window && (window->Flags & ImGuiWindowFlags_Tooltip)) continue;
        const bool scrolls_x = window && window->ScrollbarX;
        const bool scrolls_y = (window && window->ScrollbarY) || fit_detail::skipped(t.owner, scroll_themselves);
        ImRect shown = t.clip;
        shown.ClipWithFull(screen);
        // Each edge the text crosses, unless it is where the view ends and the view scrolls that way.
        auto crosses = [&](float over, float edge, float view_edge, bool scrolls) {
            return over > slack && !(scrolls && std::abs(edge - view_edge) <= slack);
        };
        const bool cut_x = crosses(shown.Min.x - t.laid.Min.x, shown.Min.x, t.view.Min.x, scrolls_x) ||
                           crosses(t.laid.Max.x - shown.Max.x, shown.Max.x, t.view.Max.x, scrolls_x);
        const bool cut_y = crosses(shown.Min.y - t.laid.Min.y, shown.Min.y, t.view.Min.y, scrolls_y) ||
                           crosses(t.laid.Max.y - shown.Max.y, shown.Max.y, t.view.Max.y, scrolls_y);
        if (cut_x || cut_y) faults.push_back(t.owner + ": \"" + t.text + "\" is cut");
    }

    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_Tooltip)) continue;
        const std::string name = w->Name;
        if (fit_detail::skipped(name, skip)) continue;
        if (!fit_detail::inside(screen, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)))
            faults.push_back(name + ": the window does not fit the screen");
        // Items past the right edge are not drawn at all, so the glyphs alone cannot tell.
        if (w->ScrollMax.x > 0.5f && !w->ScrollbarX)
            faults.push_back(name + ": content runs past the right edge without a scroll bar (" +
                             std::to_string(w->ContentSize.x) + " in " + std::to_string(w->InnerRect.GetWidth()) + ")");
    }
    return faults;
}

}  // namespace rw::test
