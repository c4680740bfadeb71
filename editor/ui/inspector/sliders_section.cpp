// The document's sliders: a live value per slider, its animation, its settings and its removal.
#include <imgui.h>

#include <algorithm>

#include "editor/app/commands/animations.h"
#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// Falls back to the document's default_ when the runtime holds no value for this index, so a row
// can still be drawn for a slider the runtime instance doesn't have.
float stored_value(const EditorApp& app, size_t i, const SliderData& d) {
    return i < app.skeleton.sliderValues.size() ? app.skeleton.sliderValues[i] : d.default_;
}

// Draws the value control and its three buttons. A click on the remove button is only noted in
// `remove`; sliders_section does the removal after its loop, so the indices stay valid while rows
// are being drawn.
void slider_row(EditorApp& app, size_t i, std::optional<size_t>& remove) {
    // A copy, so the label, range and animation name stay the same for the whole row, even after a
    // key command has run.
    const SliderData d = app.document.sliders[i];
    ImGui::PushID(static_cast<int>(i));
    const bool runtime_has = i < app.skeleton.sliders.size();
    // A bone-driven slider shows the value the runtime computes for it; a manual one, or one the
    // runtime lacks, shows the stored value.
    float v = d.bone && runtime_has ? app.skeleton.slider_value(i) : stored_value(app, i, d);
    // Min and max can be typed in either order, so the control gets them sorted: min 1 and max 0
    // give a range from 0 to 1.
    const float lo = std::min(d.min, d.max), hi = std::max(d.min, d.max);
    ImGui::BeginDisabled(d.bone.has_value());
    // Room for the name beside the control and the three buttons after it.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With 300 px available, an 80 px name, 20 px buttons and spacings of 8 and 4, the buttons
    // take 3 * 28 + 4 = 88 and the control gets 300 - 80 - 88 = 132 px. Below 60 px it stops
    // shrinking.
    const float buttons = 3 * (ImGui::GetFrameHeight() + style.ItemSpacing.x) + style.ItemInnerSpacing.x;
    const float label = ImGui::CalcTextSize(d.name.c_str(), nullptr, true).x;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - label - buttons, 60.0f));
    const bool changed = ImGui::SliderFloat(d.name.c_str(), &v, lo, hi, "%.3f");
    probe_last_item(d.name);
    ImGui::EndDisabled();
    // ImGui reports no hover on a disabled item without this flag, and the disabled control is the
    // very one that needs the explanation.
    if (d.bone && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const std::string bone = *d.bone < app.document.bones.size() ? app.document.bones[*d.bone].name : "?";
        ImGui::SetTooltip("gesteuert von Bone '%s' (%s)", bone.c_str(),
                          std::string(transform_property_name(d.property)).c_str());
    }
    if (changed) {
        // The value goes to the runtime alone and default_ stays as it is, so a drag without
        // auto-key takes no undo snapshot.
        if (runtime_has) app.skeleton.set_slider_value(i, v);
        app.animate_mode = true;
        const auto anim = app.current_animation();
        // The slider's own animation is left out, since a key there would have that animation set
        // the slider it belongs to. The last argument of key_slider picks the value (false) or the
        // mix (true).
        if (app.auto_key && anim && anim->name != d.animation) key_edit(app, [&] { key_slider(app, i, false); });
    }
    ImGui::SameLine();
    const bool edit_anim = small_button_field("✏");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Animation des Sliders bearbeiten");
    if (edit_anim) {
        const auto& anims = app.document.animations;
        for (size_t j = 0; j < anims.size(); ++j) {
            // Empty entries are skipped and the first animation with the slider's name wins; if
            // none matches, the click changes nothing.
            if (!anims[j] || anims[j]->name != d.animation) continue;
            app.selected_animation = j;
            // Selected keys and pose overrides stem from the animation shown before, so both go
            // when another one is opened.
            app.selection.keys.clear();
            app.clear_pose_overrides();
            if (app.playing)
                app.anim_state.set_animation(0, anims[j], app.looping);
            else
                app.time = 0;
            app.animate_mode = true;
            break;
        }
    }
    ImGui::SameLine();
    const bool settings = small_button_field("⚙");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Slider-Einstellungen");
    if (settings) {
        // A second click on the same slider closes its editor. The selection is set before
        // sliders_section tests it, so the editor opens in the same frame.
        if (app.selection.slider == i)
            app.selection.slider.reset();
        else
            app.selection.slider = i;
    }
    ImGui::SameLine();
    if (small_button_field("✖")) remove = i;
    ImGui::PopID();
}

// The widgets edit the copy `w` and collect their reports in `changed`; one edit_document at the
// end stores the whole slider. A new field has to feed `changed`, or its edit is lost with the
// copy.
void slider_editor(EditorApp& app, size_t i) {
    ImGui::PushID("slider_editor");
    SliderData w = app.document.sliders[i];
    bool changed = false;
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    changed |= text_field("##slname", w.name);
    probe_last_item("Name");

    const std::vector<std::string> anims = animation_names(app.document);
    // SIZE_MAX stands for "no current entry", which remains when the slider names an animation the
    // document doesn't have. The loop's own `i` hides the slider index only inside the loop, and
    // it relies on the names being in the order of document.animations.
    size_t chosen = SIZE_MAX;
    for (size_t i = 0; i < anims.size() && chosen == SIZE_MAX; ++i)
        if (app.document.animations[i] && anims[i] == w.animation) chosen = i;
    if (choice_combo("##slanim", "Animation: " + w.animation, anims, chosen)) {
        w.animation = anims[chosen];
        changed = true;
    }
    probe_last_item("slanim");

    // Each field gives up 40 px of its third to the label: 300 px leave 60 per field, while 180 px
    // would leave 20 and are raised to 30.
    const float third = std::max(ImGui::GetContentRegionAvail().x / 3 - 40, 30.0f);
    ImGui::PushItemWidth(third);
    changed |= number_field("Min", w.min, 0.1f);
    ImGui::SameLine();
    changed |= number_field("Max", w.max, 0.1f);
    ImGui::SameLine();
    changed |= number_field("Default", w.default_, 0.1f);
    ImGui::PopItemWidth();
    changed |= check_field("Additiv", w.additive);
    changed |= check_field("Wert umbrechen (Loop)", w.loop);
    changed |= number_field("Mix", w.mix, 0.01f);

    const std::vector<std::string> bones = bone_names(app.document);
    std::optional<size_t> bone = w.bone;
    // A bone index beyond the list reads as manual here, just like an unset one.
    const std::string closed =
        "Steuer-Bone: " + (bone && *bone < bones.size() ? bones[*bone] : std::string("– manuell –"));
    if (optional_choice_combo("##slbone", closed, "– manuell –", bones, bone)) {
        w.bone = bone;
        changed = true;
    }
    probe_last_item("slbone");
    // Without a bone these fields are hidden but keep their values in `w`, so choosing a bone
    // again brings them back.
    if (w.bone) {
        changed |= property_choice_combo("##slprop", "Eigenschaft: ", w.property);
        probe_last_item("slprop");
        const float half = std::max(ImGui::GetContentRegionAvail().x / 2 - 60, 30.0f);
        ImGui::PushItemWidth(half);
        changed |= number_field("Offset", w.offset, 0.1f);
        ImGui::SameLine();
        changed |= number_field("Skalierung", w.scale, 0.01f);
        ImGui::PopItemWidth();
        weak_text("Wert = Bone-Eigenschaft * Skalierung + Offset");
    }
    if (app.animate_mode) {
        if (button_field("Wert keyen")) key_edit(app, [&] { key_slider(app, i, false); });
        ImGui::SameLine();
        if (button_field("Mix keyen")) key_edit(app, [&] { key_slider(app, i, true); });
    }
    // begin_edit keeps this to one undo snapshot per gesture, although a drag stores the slider
    // again on every frame that changes it.
    edit_document(app, changed, Rebuild::Yes, [&] { app.document.sliders[i] = std::move(w); });
    ImGui::PopID();
}

}  // namespace

void sliders_section(EditorApp& app) {
    begin_inspector_frame();
    set_probe_section("sliders");
    strong_text("Slider & Morphs");
    if (app.document.sliders.empty())
        weak_text("Keine Slider. Bearbeiten > Slider anlegen, oder Mesh > Morph-Target.");
    std::optional<size_t> remove;
    for (size_t i = 0; i < app.document.sliders.size(); ++i) {
        slider_row(app, i, remove);
        if (app.selection.slider == i && i < app.document.sliders.size()) {
            ImGui::BeginGroup();
            ImGui::Indent(6);
            ImGui::Dummy(ImVec2(0, 2));
            slider_editor(app, i);
            ImGui::Dummy(ImVec2(0, 2));
            ImGui::Unindent(6);
            ImGui::EndGroup();
            // The group counts as one item, so its rectangle encloses the whole editor and can be
            // framed after the fact.
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRect(a, ImVec2(b.x + 6, b.y), ImGui::GetColorU32(ImGuiCol_Border));
        }
    }
    if (remove && *remove < app.document.sliders.size()) {
        // The snapshot has to come before the removal, or undo would restore a document already
        // without the slider.
        app.push_undo();
        // The renumbering drops the slider's timelines and moves the later sliders' keys with them.
        remove_slider(app.document, *remove);
        app.mark_document_edited();
    }
    // Resets the live values alone; the document isn't touched, so there is no snapshot and no
    // edited mark.
    if (button_field("Slider zurücksetzen"))
        for (size_t i = 0; i < app.document.sliders.size(); ++i)
            app.skeleton.set_slider_value(i, app.document.sliders[i].default_);
}

}  // namespace rw
