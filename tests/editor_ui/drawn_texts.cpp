// Every text the toolkit lays out this frame, with the rectangle it is clipped to: the test binary is
// linked with --wrap for both ImDrawList::AddText overloads, so each call passes through here first.
// A glyph that lies wholly past the clip never reaches the draw list, so only this sees a label cut
// between two glyphs.
#include "tests/editor_ui/fit_check.h"

#include <cfloat>
#include <cstring>

namespace rw::test {

namespace {

thread_local std::vector<DrawnText> t_texts;
thread_local int t_frame = -1;

void record(ImDrawList* list, const ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin,
            const char* end, float wrap, const ImVec4* fine_clip) {
    if (!begin || !ImGui::GetCurrentContext()) return;
    if (!end) end = begin + std::strlen(begin);
    if ((col & IM_COL32_A_MASK) == 0) return;
    // Blank ends take room but show nothing.
    while (end > begin && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\t')) --end;
    const char* first = begin;
    while (first < end && (*first == ' ' || *first == '\t')) ++first;
    if (first == end) return;
    if (!font) font = list->_Data->Font;
    if (size == 0) size = list->_Data->FontSize;
    if (!font) return;
    if (t_frame != ImGui::GetFrameCount()) {
        t_frame = ImGui::GetFrameCount();
        t_texts.clear();
    }
    const float lead = first > begin ? font->CalcTextSizeA(size, FLT_MAX, 0, begin, first).x : 0;
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, begin, end);
    DrawnText t;
    t.owner = list->_OwnerName ? list->_OwnerName : "";
    t.text.assign(first, end);
    t.laid = ImRect(ImVec2(pos.x + lead, pos.y), ImVec2(pos.x + extent.x, pos.y + extent.y));
    const ImVec4 view = list->_CmdHeader.ClipRect;
    t.view = ImRect(view.x, view.y, view.z, view.w);
    t.clip = t.view;
    if (fine_clip) t.clip.ClipWithFull(ImRect(fine_clip->x, fine_clip->y, fine_clip->z, fine_clip->w));
    t_texts.push_back(std::move(t));
}

}  // namespace

const std::vector<DrawnText>& drawn_texts() {
    static const std::vector<DrawnText> none;
    return t_frame == ImGui::GetFrameCount() ? t_texts : none;
}

}  // namespace rw::test

// The mangled names of ImDrawList::AddText(const ImFont*, float, const ImVec2&, ImU32, const char*,
// const char*, float, const ImVec4*) and ImDrawList::AddText(const ImVec2&, ImU32, const char*, const char*).
extern "C" {
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList*, const ImFont*, float,
                                                                         const ImVec2&, ImU32, const char*,
                                                                         const char*, float, const ImVec4*);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList*, const ImVec2&, ImU32, const char*, const char*);

void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap, const ImVec4* fine_clip) {
    rw::test::record(list, font, size, pos, col, begin, end, wrap, fine_clip);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(list, font, size, pos, col, begin, end, wrap,
                                                                        fine_clip);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& pos, ImU32 col,
                                                     const char* begin, const char* end) {
    rw::test::record(list, nullptr, 0, pos, col, begin, end, 0, nullptr);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, col, begin, end);
}
}
