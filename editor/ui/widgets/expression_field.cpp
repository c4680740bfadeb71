#include "editor/ui/widgets/expression_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/expr/expr.h"

namespace rw {

namespace {

constexpr const char* kShownFormat = "%.3f";

// Only one field takes typing at a time: its id, the value when typing began and the text.
struct TypingField {
    ImGuiID id = 0;
    float start = 0;
    int frames = 0;  // frames shown as text
    char text[256] = {};
};
thread_local TypingField typing;

void start_typing(ImGuiID id, float value) {
    typing.id = id;
    typing.start = value;
    typing.frames = 0;
    std::memset(typing.text, 0, sizeof typing.text);
    // The shortest text that reads back as the same float.
    if (std::isfinite(value)) {
        auto [end, ec] = std::to_chars(typing.text, typing.text + sizeof typing.text - 1, value);
        if (ec != std::errc()) typing.text[0] = 0;
        else *end = 0;
    }
}

}  // namespace

bool expression_field(const char* label, float& target, float speed) {
    // On the baseline of the field's number.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::PushID(label);
    const ImGuiID id = ImGui::GetID("##expr");
    bool changed = false;

    if (typing.id == id) {
        if (typing.frames == 0) ImGui::SetKeyboardFocusHere();
        ++typing.frames;
        const bool edited =
            ImGui::InputText("##expr_text", typing.text, sizeof typing.text, ImGuiInputTextFlags_AutoSelectAll);
        const bool active = ImGui::IsItemActive();
        if (edited) {
            if (auto r = evaluate_expression_f32(typing.text, typing.start, EXPR_VARS); r && *r != target) {
                target = *r;
                changed = true;
            }
        }
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && (active || ImGui::IsItemDeactivated())) {
            if (target != typing.start) {
                target = typing.start;
                changed = true;
            }
            if (active) ImGui::ClearActiveID();
            typing.id = 0;
        } else if (!active && typing.frames > 2) {
            // Enter, a click elsewhere or Tab ended the typing (the focus takes a frame to arrive).
            typing.id = 0;
        }
    } else {
        changed = ImGui::DragFloat("##expr", &target, speed, 0, 0, kShownFormat, ImGuiSliderFlags_NoInput);
        const bool hovered = ImGui::IsItemHovered();
        if (hovered && (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ||
                        (ImGui::GetIO().KeyCtrl && ImGui::IsMouseClicked(ImGuiMouseButton_Left)))) {
            if (ImGui::IsItemActive()) ImGui::ClearActiveID();
            start_typing(id, target);
        }
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kExpressionHint);
    ImGui::PopID();
    return changed;
}

float expression_field_width(float value) {
    char shown[64];
    std::snprintf(shown, sizeof shown, kShownFormat, value);
    return ImGui::CalcTextSize(shown).x + 2 * ImGui::GetStyle().FramePadding.x;
}

}  // namespace rw
