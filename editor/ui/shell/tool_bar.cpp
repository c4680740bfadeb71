// The tool bar: mode, tool, keying preferences, onion skin, isolation and the shown skin on its first
// line, the weight brush and the keying buttons on its second; lines wrap when the window is narrow.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/weights.h"
#include "editor/app/keys/key_selected_bones.h"
#include "editor/ui/shell/shell.h"

namespace rw {

namespace {

// Places the next control after the previous one, or at the start of a new line when it would not
// fit.
struct Row {
    bool first = true;
    void next(float width) {
        if (first) {
            first = false;
            return;
        }
        const ImGuiStyle& style = ImGui::GetStyle();
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
    }
    float text(const char* label) const { return ImGui::CalcTextSize(label, nullptr, true).x; }
    float button(const char* label) const { return text(label) + 2 * ImGui::GetStyle().FramePadding.x; }

    bool selectable(const char* label, bool selected) {
        const ImVec2 size(text(label), 0);
        next(size.x);
        return ImGui::Selectable(label, selected, 0, size);
    }
    bool button_(const char* label) {
        next(button(label));
        return ImGui::Button(label);
    }
    bool checkbox(const char* label, bool* value) {
        next(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text(label));
        return ImGui::Checkbox(label, value);
    }
    void separator() {
        next(1);
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    }
    void label(const char* text_) {
        next(text(text_));
        // On the baseline of the framed controls beside it.
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text_);
    }
};

void hint(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

void interpolation_preset_combo(CurvePreset& preset) {
    for (CurvePreset p : kCurvePresets) {
        const std::string label(curve_preset_label(p));
        if (ImGui::Selectable(label.c_str(), p == preset)) preset = p;
    }
}

void tool_bar(EditorApp& app) {
    // Two lines: the controls every mode shows, then those of the Weights tool and of animate mode.
    // The bar keeps its height whatever they show, so that switching modes or tools moves no panel.
    Row row;
    // The labels sit on the baseline of the check boxes and combo boxes of the line.
    ImGui::AlignTextToFramePadding();
    // 1. Mode: both labels are drawn before either click acts.
    const bool setup_clicked = row.selectable("SETUP", !app.animate_mode);
    const bool animate_clicked = row.selectable("ANIMATE", app.animate_mode);
    if (setup_clicked) {
        app.animate_mode = false;
        app.playing = false;
        app.clear_pose_overrides();
    }
    if (animate_clicked) app.animate_mode = true;
    row.separator();

    // 3. Tools.
    for (Tool tool : kTools) {
        const std::string label(tool_label(tool)), tip(tool_hint(tool));
        ImGui::PushID(int(tool));
        if (row.selectable(label.c_str(), app.tool == tool)) app.tool = tool;
        hint(tip.c_str());
        ImGui::PopID();
    }
    row.separator();

    // 6. and 7. How edits become keys.
    row.checkbox("Auto-Key", &app.auto_key);
    hint("Änderungen im Animate-Modus sofort als Keyframe speichern");
    {
        const std::string current(curve_preset_label(app.curve_preset));
        const float width = row.button(current.c_str()) + ImGui::GetFrameHeight() + 8;
        row.next(width);
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginCombo("##curve_preset", current.c_str())) {
            interpolation_preset_combo(app.curve_preset);
            ImGui::EndCombo();
        }
        hint("Kurve für neue Keys");
    }
    row.separator();

    // 10. and 11. View switches.
    row.checkbox("Onion Skin", &app.onion_skin.enabled);
    row.checkbox("Nur Auswahl", &app.isolate);
    hint("Blendet alles außer dem gewählten Slot bzw. den Slots der gewählten Bones aus (I)");
    row.separator();

    // 13. The runtime instance's skin; the document keeps its own.
    const auto& skins = app.document.skins;
    const size_t current = edited_skin(app).value_or(0);
    const std::string shown = "Skin: " + (current < skins.size() ? skins[current].name : std::string());
    const float width = row.button(shown.c_str()) + ImGui::GetFrameHeight() + 8;
    row.next(width);
    ImGui::SetNextItemWidth(width);
    std::optional<size_t> chosen;
    if (ImGui::BeginCombo("##skin", shown.c_str())) {
        for (size_t i = 0; i < skins.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(skins[i].name.c_str(), i == current)) chosen = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (chosen && *chosen != current) show_skin(app, *chosen);

    // The second line, from its start: the brush while painting weights, then the keying buttons of
    // animate mode. Its height is kept when it has nothing to show.
    row.first = true;
    ImGui::Dummy(ImVec2(0, ImGui::GetFrameHeight()));
    ImGui::SameLine(0, 0);
    // 4. The brush.
    if (app.tool == Tool::Weights) {
        row.label("Pinsel");
        row.next(120);
        ImGui::SetNextItemWidth(120);
        ImGui::SliderFloat("##brush_radius", &app.brush.radius, 5, 400, "%.0f");
        hint("Radius");
        row.next(120);
        ImGui::SetNextItemWidth(120);
        ImGui::SliderFloat("##brush_strength", &app.brush.strength, 0.01f, 1, "%.2f");
        hint("Stärke");
        for (WeightPaintOp op : kWeightPaintOpsShown) {
            const std::string label(weight_paint_op_label(op));
            ImGui::PushID(int(op));
            if (row.selectable(label.c_str(), app.brush.op == op)) app.brush.op = op;
            ImGui::PopID();
        }
        if (row.button_("Bones binden") && app.selection.slot)
            auto_weights(app, *app.selection.slot, valid_selected_bones(app));
        hint("Auswahl-Bones an das Mesh des gewählten Slots binden (Auto-Weights)");
        if (app.animate_mode) row.separator();
    }
    // 8. Keying.
    if (app.animate_mode) {
        if (row.button_("Key (K)")) key_selected_bones(app, false);
        hint("Alle Eigenschaften der ausgewählten Bones keyen");
        if (row.button_("Key constrained (Shift+K)")) key_selected_bones(app, true);
        hint("Werte nach IK/Physik/Constraints als Keys einfrieren");
        if (app.has_pose_overrides() && row.button_("Verwerfen")) app.clear_pose_overrides();
    }
}

}  // namespace rw
