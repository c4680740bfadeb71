// The selected transform constraint: mixes (runtime in animate mode), offsets, flags and the property
// mappings (always the document), key and deletion.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// Edits one mapping in the caller's working copy. Changes are reported through `dirty` and a
// removal through `remove`; nothing here reaches the document.
void mapping_rows(TransformMapping& m, size_t i, bool& dirty, std::optional<size_t>& remove) {
    ImGui::PushID(static_cast<int>(i));
    // Both combos and the remove button share a line. With 320 px available, a 20 px button and 8
    // px spacing, each combo gets 300 / 2 - 16 = 134 px, and never less than 60.
    const float combo = std::max((ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight()) / 2 -
                                     2 * ImGui::GetStyle().ItemSpacing.x,
                                 60.0f);
    ImGui::SetNextItemWidth(combo);
    dirty |= property_choice_combo("##mapfrom", "von ", m.from);
    probe_last_item("mapfrom");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(combo);
    dirty |= property_choice_combo("##mapto", "nach ", m.to);
    probe_last_item("mapto");
    ImGui::SameLine();
    if (small_button_field("✖")) remove = i;
    // Too narrow for all four, the source range and the target range take a line each.
    dirty |= number_fields({{"von", m.fromMin, 0.5f},
                            {"bis##from", m.fromMax, 0.5f},
                            {"nach von", m.toMin, 0.5f},
                            {"bis##to", m.toMax, 0.5f}},
                           2);
    dirty |= check_field("Begrenzen (clamp)", m.clamp);
    ImGui::PopID();
}

// Works on the copy `w` held by transform_section, which stores it when `dirty` is set. Any new
// edit here must set that flag, or it's dropped at the end of the frame.
void property_mappings_section(TransformConstraintData& w, bool& dirty) {
    weak_text("Bildet eine Eigenschaft des Ziels auf eine Eigenschaft der Bones ab (z. B. X auf Rotation). Ersetzt "
              "bei Verwendung das klassische Kopieren.");
    dirty |= check_field("Quelle im lokalen Raum lesen", w.sourceLocal);
    // Erasing waits until the loop is over, because it shifts the later mappings down and would
    // make the loop skip one.
    std::optional<size_t> remove;
    for (size_t i = 0; i < w.mappings.size(); ++i) {
        ImGui::BeginGroup();
        mapping_rows(w.mappings[i], i, dirty, remove);
        ImGui::EndGroup();
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2),
                                            ImGui::GetColorU32(ImGuiCol_Border));
    }
    if (remove) {
        w.mappings.erase(w.mappings.begin() + static_cast<std::ptrdiff_t>(*remove));
        dirty = true;
    }
    // Added after the rows are drawn, so the new mapping gets its own rows in the next frame. It
    // starts as Rotate to Rotate with equal ranges of 0 to 1, clamped.
    if (button_field("Mapping hinzufügen")) {
        TransformMapping m;
        m.from = m.to = TransformProperty::Rotate;
        m.fromMin = 0, m.fromMax = 1, m.toMin = 0, m.toMax = 1;
        m.clamp = true;
        w.mappings.push_back(m);
        dirty = true;
    }
}

}  // namespace

void transform_section(EditorApp& app, size_t index) {
    set_probe_section("transform");
    TransformConstraintData w = app.document.transform[index];
    strong_text("Transform: " + w.name);
    // Posing needs a runtime constraint at this index. Without one, the mix sliders edit the
    // document even in animate mode.
    const bool animate = app.animate_mode && index < app.skeleton.transform.size();
    // The order rotate, x, y, scale x, scale y, shear y is shared by the posed values, the labels,
    // the PoseValue offsets and the write-back below; a change to one has to be made in all of
    // them.
    float mixes[6] = {w.mixRotate, w.mixX, w.mixY, w.mixScaleX, w.mixScaleY, w.mixShearY};
    if (animate) {
        const TransformConstraint& p = app.skeleton.transform[index];
        const float posed[6] = {p.mixRotate, p.mixX, p.mixY, p.mixScaleX, p.mixScaleY, p.mixShearY};
        std::copy(posed, posed + 6, mixes);
    }
    static constexpr const char* kMixLabels[6] = {"Mix Rotate", "Mix X", "Mix Y", "Mix Scale X", "Mix Scale Y",
                                                  "Mix Shear Y"};
    bool mix_group = false, dirty = false;
    // The |= evaluates its right side every time, so all six sliders are drawn even after one has
    // reported a change; || would skip the rest.
    for (int i = 0; i < 6; ++i) mix_group |= slider_field(kMixLabels[i], mixes[i], 0, 1);
    dirty |= number_field("Offset Rotation", w.rotation, 0.5f);
    ImGui::PushItemWidth(fields_width({"Offset Scale X", "Y"}));
    dirty |= number_field("Offset X", w.x, 0.5f);
    ImGui::SameLine();
    // ImGui hides what follows ## but uses it for the ID, which keeps the two fields labelled "Y"
    // apart.
    dirty |= number_field("Y##offset", w.y, 0.5f);
    dirty |= number_field("Offset Scale X", w.scaleX, 0.01f);
    ImGui::SameLine();
    dirty |= number_field("Y##offset_scale", w.scaleY, 0.01f);
    ImGui::PopItemWidth();
    dirty |= number_field("Offset Shear Y", w.shearY, 0.5f);
    dirty |= check_field("Local", w.local);
    dirty |= check_field("Relative", w.relative);

    bool key_now = false;
    if (mix_group) {
        if (animate) {
            // Counts on from TransformMixRotate, so i = 3 addresses the x scale mix. All six are
            // posed even if one slider moved. `dirty` stays unset, as the document doesn't change.
            for (size_t i = 0; i < 6; ++i)
                app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::TransformMixRotate) + i), index, mixes[i]);
            key_now = auto_keys(app);
        } else {
            // The setup mixes are part of the document, so they go into `w` and are stored with
            // the other fields.
            w.mixRotate = mixes[0], w.mixX = mixes[1], w.mixY = mixes[2];
            w.mixScaleX = mixes[3], w.mixScaleY = mixes[4], w.mixShearY = mixes[5];
            dirty = true;
        }
    }
    const std::string heading = "Property-Mappings (" + std::to_string(w.mappings.size()) + ")";
    // The count is part of the label and so of the ImGui ID. When it changes, the header starts
    // from its default state: closed with no mappings, open otherwise.
    const bool open = ImGui::CollapsingHeader(heading.c_str(), w.mappings.empty() ? 0 : ImGuiTreeNodeFlags_DefaultOpen);
    probe_last_item("Property-Mappings");
    if (open) property_mappings_section(w, dirty);
    // One snapshot for the gesture covers both the document write and the auto-key.
    if (dirty || key_now) begin_edit(app, true);
    // In animate mode the posed mixes live only in `mixes`, so `w` still carries the setup mixes
    // and storing an offset doesn't overwrite them with the pose.
    if (dirty) {
        app.document.transform[index] = std::move(w);
        finish_edit(app, Rebuild::Yes);
    }
    // Called without key_edit because the snapshot for this gesture has been taken already.
    if (key_now) key_transform_constraint(app, index);

    // Keys the mixes on demand, without a slider having moved; key_edit takes the snapshot here.
    if (app.animate_mode && button_field("Mixes keyen")) key_edit(app, [&] { key_transform_constraint(app, index); });
    // Stays last, since after a deletion `index` may stand for another constraint or none.
    delete_constraint_button(app, ConstraintKind::Transform, index);
}

}  // namespace rw
