// The selected physics constraint: amounts, rate, limit, the seven simulation values (runtime in animate
// mode, keyed only by their buttons), global flags, order, simulation reset and deletion.
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

void physics_section(EditorApp& app, size_t index) {
    set_probe_section("physics");
    PhysicsConstraintData w = app.document.physics[index];
    strong_text("Physik: " + w.name);
    ImGui::Text("Bone: %s", w.bone < app.document.bones.size() ? app.document.bones[w.bone].name.c_str() : "-");
    weak_text("Betroffene Eigenschaften");
    bool dirty = false;
    const float third = std::max(ImGui::GetContentRegionAvail().x / 3 - 40, 30.0f);
    ImGui::PushItemWidth(third);
    dirty |= slider_field("X", w.x, 0, 1);
    ImGui::SameLine();
    dirty |= slider_field("Y", w.y, 0, 1);
    dirty |= slider_field("Rotation", w.rotate, 0, 1);
    ImGui::SameLine();
    dirty |= slider_field("Scale X", w.scaleX, 0, 1);
    ImGui::SameLine();
    dirty |= slider_field("Shear X", w.shearX, 0, 1);
    ImGui::PopItemWidth();

    float rate = w.step > 0 ? std::round(1 / w.step) : 0;
    if (number_field("Simulations-FPS", rate, 1.0f)) {
        // A rate of 0, a negative one or NaN would make the step infinite or negative.
        const float r = std::isnan(rate) ? 1.0f : std::clamp(rate, 1.0f, 240.0f);
        w.step = 1 / r;
        dirty = true;
    }
    dirty |= number_field("Limit", w.limit, 10.0f);
    ImGui::Separator();

    const bool animate = app.animate_mode && index < app.skeleton.physics.size();
    float values[7] = {w.inertia, w.strength, w.damping, 1 / std::max(w.massInverse, 0.000001f), w.wind, w.gravity,
                       w.mix};
    if (animate) {
        const PhysicsConstraint& p = app.skeleton.physics[index];
        const float posed[7] = {p.inertia, p.strength, p.damping, 1 / std::max(p.massInverse, 0.000001f),
                                p.wind, p.gravity, p.mix};
        std::copy(posed, posed + 7, values);
    }
    struct Row {
        const char* label;
        float min, max;
        bool log;
    };
    static constexpr Row rows[7] = {{"Trägheit", 0, 1, false},   {"Stärke", 0, 200, false}, {"Dämpfung", 0, 1, false},
                                    {"Masse", 0.1f, 10, true},   {"Wind", -100, 100, false}, {"Gravitation", -100, 100, false},
                                    {"Mix", 0, 1, false}};
    bool row_changed = false, changed[7] = {};
    for (int i = 0; i < 7; ++i) {
        ImGui::PushID(i);
        changed[i] = slider_field(rows[i].label, values[i], rows[i].min, rows[i].max, rows[i].log);
        row_changed |= changed[i];
        if (app.animate_mode) {
            ImGui::SameLine();
            if (small_button_field("key"))
                key_edit(app, [&] { key_physics_property(app, index, static_cast<PhysicsProperty>(i)); });
        }
        ImGui::PopID();
    }
    if (row_changed) {
        const float mass_inverse = 1 / std::max(values[3], 0.000001f);
        if (animate) {
            // Only the rows changed are held: the others keep following the animation.
            for (size_t i = 0; i < 7; ++i)
                if (changed[i])
                    app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::PhysicsInertia) + i), index,
                                       i == 3 ? mass_inverse : values[i]);
        } else {
            w.inertia = values[0], w.strength = values[1], w.damping = values[2], w.massInverse = mass_inverse;
            w.wind = values[4], w.gravity = values[5], w.mix = values[6];
            dirty = true;
        }
    }

    weak_text("Global (Timelines ohne Namen wirken mit):");
    bool* flags[7] = {&w.inertiaGlobal, &w.strengthGlobal, &w.dampingGlobal, &w.massGlobal,
                      &w.windGlobal,    &w.gravityGlobal,  &w.mixGlobal};
    static constexpr const char* kFlagLabels[7] = {"Trägheit##g", "Stärke##g", "Dämpfung##g", "Masse##g",
                                                   "Wind##g", "Gravitation##g", "Mix##g"};
    for (int i = 0; i < 7; ++i) {
        if (i > 0) {
            // Wraps when the next box would not fit.
            const float next = ImGui::CalcTextSize(kFlagLabels[i], nullptr, true).x + ImGui::GetFrameHeight() + 8;
            if (ImGui::GetItemRectMax().x + next < ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
                ImGui::SameLine();
        }
        std::string label = kFlagLabels[i];
        dirty |= check_field(label.c_str(), *flags[i]);
    }
    dirty |= int_field("##phys_order", w.order, 0.25f, INT32_MIN, INT32_MAX, "Reihenfolge %d");
    probe_last_item("Reihenfolge");

    edit_document(app, dirty, Rebuild::Yes, [&] { app.document.physics[index] = std::move(w); });

    // The simulation state is the runtime's own: the document stays as it is.
    if (button_field("Simulation zurücksetzen") && index < app.skeleton.physics.size())
        app.skeleton.physics[index].reset_simulation(app.skeleton.time);
    if (app.animate_mode) {
        ImGui::SameLine();
        const bool clicked = button_field("Reset-Key");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reset-Keyframe an aktueller Zeit");
        if (clicked) key_edit(app, [&] { key_physics_reset(app, index); });
    }
    delete_constraint_button(app, ConstraintKind::Physics, index);
}

}  // namespace rw
