/*
 * Turns ImGui's state for an invisible button into the hover, drag and click facts of one region,
 * and prepares the region for drawing. What must outlast a frame, namely the press, its button and
 * whether it became a drag, lives in the caller's PointerTrack, so each region needs its own.
 * begin_drawn_region() calls region_pointer() first and leaves a clip rectangle pushed for the
 * caller to pop.
 */
#include "editor/ui/timeline/pointer.h"

#include <algorithm>

#include "editor/ui/shell/appearance.h"

namespace rw {

PointerFacts region_pointer(const char* id, ImVec2 size, PointerTrack& track) {
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui does not accept a button of zero size, hence at least 1 by 1.
    ImGui::InvisibleButton(id, ImVec2(size.x > 1 ? size.x : 1, size.y > 1 ? size.y : 1),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    PointerFacts f;
    f.hovered = ImGui::IsItemHovered();
    f.pos = io.MousePos;
    f.delta = io.MouseDelta;
    f.additive = io.KeyCtrl || io.KeyShift || io.KeySuper;
    const bool active = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) {
        track.pressed = true;
        track.dragging = false;
        track.button = io.MouseDown[ImGuiMouseButton_Middle] && !io.MouseDown[ImGuiMouseButton_Left] ? 2 : 0;
    }
    f.button = track.button;
    f.origin = io.MouseClickedPos[track.button];
    // IsMouseDragging() waits for ImGui's drag threshold, so a slightly shaky press still counts
    // as a click.
    if (track.pressed && active && !track.dragging && ImGui::IsMouseDragging(track.button)) {
        track.dragging = true;
        f.drag_started = true;
    }
    if (track.dragging && active) f.dragged = true;
    if (track.pressed && !active) {
        if (track.dragging) f.drag_stopped = true;
        else if (track.button == 0) f.clicked = true;
        // Cleared after the release has been reported, so it is reported once.
        track = PointerTrack{};
    }
    f.double_clicked = f.hovered && io.MouseDoubleClicked[ImGuiMouseButton_Left];
    if (f.hovered) f.wheel = ImVec2(io.MouseWheelH * 50.0f, io.MouseWheel * 50.0f);
    return f;
}

DrawnRegion begin_drawn_region(const char* id, PointerTrack& track, ImU32 fill) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
    DrawnRegion r{region_pointer(id, size, track), {pos.x, pos.y, pos.x + size.x, pos.y + size.y},
                  ImGui::GetWindowDrawList()};
    r.draw->PushClipRect(ImVec2(r.bounds.left, r.bounds.top), ImVec2(r.bounds.right, r.bounds.bottom), true);
    r.draw->AddRectFilled(ImVec2(r.bounds.left, r.bounds.top), ImVec2(r.bounds.right, r.bounds.bottom), fill);
    return r;
}

ImFont* canvas_font() {
    ImFont* f = ui_fonts().proportional;
    return f ? f : ImGui::GetFont();
}

}  // namespace rw
