// The selected physics constraint: amounts, rate, limit, the seven simulation values (runtime in animate
// mode, keyed only by their buttons), global flags, order, simulation reset and deletion.
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

constexpr int kValues = 7;

// Sliders side by side sharing the panel's width, each under its label: beside them the labels
// would leave the sliders too narrow for their values in a panel of the default width.
bool amounts_row(std::initializer_list<std::pair<const char*, float*>> sliders) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float n = float(sliders.size());
    const float width = std::max((ImGui::GetContentRegionAvail().x - (n - 1) * spacing) / n, 24.0f);
    const float start = ImGui::GetCursorPosX();
    auto column = [&](size_t i) {
        if (i > 0) ImGui::SameLine(start + float(i) * (width + spacing));
    };
    size_t i = 0;
    for (const auto& slider : sliders) {
        column(i++);
        ImGui::TextUnformatted(slider.first);
    }
    bool dirty = false;
    i = 0;
    for (const auto& [label, value] : sliders) {
        column(i++);
        ImGui::SetNextItemWidth(width);
        const std::string id = std::string("##") + label;
        dirty |= slider_field(id.c_str(), *value, 0, 1);
    }
    return dirty;
}

// Rows 1 to 6: the constrained bone, the five amounts, the simulation rate and the limit.
bool amounts_and_rate(const EditorApp& app, PhysicsConstraintData& w) {
    strong_text("Physik: " + w.name);
    ImGui::Text("Bone: %s", w.bone < app.document.bones.size() ? app.document.bones[w.bone].name.c_str() : "-");
    weak_text("Betroffene Eigenschaften");
    bool dirty = amounts_row({{"X", &w.x}, {"Y", &w.y}});
    dirty |= amounts_row({{"Rotation", &w.rotate}, {"Scale X", &w.scaleX}, {"Shear X", &w.shearX}});

    float rate = w.step > 0 ? std::round(1 / w.step) : 0;
    if (number_field("Simulations-FPS", rate, 1.0f)) {
        // A rate of 0, a negative one or NaN would make the step infinite or negative.
        const float r = std::isnan(rate) ? 1.0f : std::clamp(rate, 1.0f, 240.0f);
        w.step = 1 / r;
        dirty = true;
    }
    dirty |= number_field("Limit", w.limit, 10.0f);
    return dirty;
}

// The seven value rows: the runtime pose in animate mode (held as pose values, keyed by their
// buttons), the document in setup mode.
bool value_rows(EditorApp& app, size_t index, PhysicsConstraintData& w) {
    const bool animate = app.animate_mode && index < app.skeleton.physics.size();
    float values[kValues] = {w.inertia, w.strength, w.damping, 1 / std::max(w.massInverse, 0.000001f), w.wind,
                             w.gravity, w.mix};
    if (animate) {
        const PhysicsConstraint& p = app.skeleton.physics[index];
        const float posed[kValues] = {p.inertia, p.strength, p.damping, 1 / std::max(p.massInverse, 0.000001f),
                                      p.wind, p.gravity, p.mix};
        std::copy(posed, posed + kValues, values);
    }
    struct Row {
        const char* label;
        float min, max;
        bool log;
    };
    static constexpr Row rows[kValues] = {{"Trägheit", 0, 1, false},   {"Stärke", 0, 200, false},
                                          {"Dämpfung", 0, 1, false},   {"Masse", 0.1f, 10, true},
                                          {"Wind", -100, 100, false},  {"Gravitation", -100, 100, false},
                                          {"Mix", 0, 1, false}};
    // The sliders leave room for the widest label and the key button, in both modes alike.
    const ImGuiStyle& style = ImGui::GetStyle();
    float label = 0;
    for (const Row& row : rows) label = std::max(label, ImGui::CalcTextSize(row.label).x);
    const float key = ImGui::CalcTextSize("key").x + 2 * style.FramePadding.x;
    ImGui::PushItemWidth(std::max(ImGui::GetContentRegionAvail().x - label - style.ItemInnerSpacing.x - key -
                                      style.ItemSpacing.x, 40.0f));
    bool row_changed = false, changed[kValues] = {};
    for (int i = 0; i < kValues; ++i) {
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
    ImGui::PopItemWidth();
    if (!row_changed) return false;
    const float mass_inverse = 1 / std::max(values[3], 0.000001f);
    if (animate) {
        // Only the rows changed are held: the others keep following the animation.
        for (size_t i = 0; i < kValues; ++i)
            if (changed[i])
                app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::PhysicsInertia) + i), index,
                                   i == 3 ? mass_inverse : values[i]);
        return false;
    }
    w.inertia = values[0], w.strength = values[1], w.damping = values[2], w.massInverse = mass_inverse;
    w.wind = values[4], w.gravity = values[5], w.mix = values[6];
    return true;
}

// The global flags, wrapped when the next box would not fit, and the order.
bool flags_and_order(PhysicsConstraintData& w) {
    weak_text("Global (Timelines ohne Namen wirken mit):");
    bool* flags[kValues] = {&w.inertiaGlobal, &w.strengthGlobal, &w.dampingGlobal, &w.massGlobal,
                            &w.windGlobal,    &w.gravityGlobal,  &w.mixGlobal};
    static constexpr const char* kFlagLabels[kValues] = {"Trägheit##g", "Stärke##g", "Dämpfung##g", "Masse##g",
                                                         "Wind##g",     "Gravitation##g", "Mix##g"};
    bool dirty = false;
    for (int i = 0; i < kValues; ++i) {
        if (i > 0) {
            const ImGuiStyle& style = ImGui::GetStyle();
            const float next = ImGui::CalcTextSize(kFlagLabels[i], nullptr, true).x + ImGui::GetFrameHeight() +
                               style.ItemInnerSpacing.x + style.ItemSpacing.x;
            if (ImGui::GetItemRectMax().x + next < ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
                ImGui::SameLine();
        }
        dirty |= check_field(kFlagLabels[i], *flags[i]);
    }
    dirty |= int_field("##phys_order", w.order, 0.25f, INT32_MIN, INT32_MAX, "Reihenfolge %d");
    probe_last_item("Reihenfolge");
    return dirty;
}

// The simulation state is the runtime's own: resetting it leaves the document as it is.
void simulation_buttons(EditorApp& app, size_t index) {
    if (button_field("Simulation zurücksetzen") && index < app.skeleton.physics.size())
        app.skeleton.physics[index].reset_simulation(app.skeleton.time);
    if (app.animate_mode) {
        ImGui::SameLine();
        const bool clicked = button_field("Reset-Key");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reset-Keyframe an aktueller Zeit");
        if (clicked) key_edit(app, [&] { key_physics_reset(app, index); });
    }
}

}  // namespace

void physics_section(EditorApp& app, size_t index) {
    set_probe_section("physics");
    PhysicsConstraintData w = app.document.physics[index];
    bool dirty = amounts_and_rate(app, w);
    ImGui::Separator();
    dirty |= value_rows(app, index, w);
    dirty |= flags_and_order(w);
    edit_document(app, dirty, Rebuild::Yes, [&] { app.document.physics[index] = std::move(w); });
    simulation_buttons(app, index);
    delete_constraint_button(app, ConstraintKind::Physics, index);
}

}  // namespace rw
