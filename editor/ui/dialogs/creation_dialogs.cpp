// The bodies of the dialogs that create something, rename an animation or merge skins. The buttons
// hand over to the commands of the editor state, which check their inputs against the document as it
// is now: the dialog is not modal, so bones, slots and animations may have changed since it opened.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/app/commands/animations.h"
#include "editor/app/commands/create.h"
#include "editor/app/commands/structure.h"
#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"

namespace rw {

using namespace dialog_rows;

namespace {

// Draws the input rows of the creation, rename and merge dialogs and passes the inputs to a
// command on confirmation. Between frames the inputs live in the shared dialog_* fields of
// EditorApp, so dialog_choice means an animation, bone, slot, attachment kind or source skin
// depending on the open dialog. Each body draws its rows, calls buttons() and returns unless it
// was confirmed; otherwise it runs the command and sets close. This marker in dialog_choice turns
// the slider dialog into the morph dialog, so it must equal the value open_morph_dialog stores.
constexpr size_t kMorphMarker = std::numeric_limits<size_t>::max();

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    // The separator goes before every name but the first: "a" and "b" give "a, b", and an empty
    // list gives an empty string.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// The confirming button and "Abbrechen" side by side; true when the first was clicked.
bool buttons(const char* confirm, bool& close, bool enabled = true) {
    // The body has to end here, before the buttons are drawn, or they would scroll away with the
    // rows.
    end_body();
    if (!enabled) ImGui::BeginDisabled();
    const bool confirmed = ImGui::Button(confirm);
    if (!enabled) ImGui::EndDisabled();
    ImGui::SameLine();
    // Cancelling sets close but leaves the result false, so the caller returns before its command
    // and the window still closes.
    if (ImGui::Button("Abbrechen")) close = true;
    return confirmed;
}

void selected_bones_label(const EditorApp& app) {
    ImGui::Text("Bones (Auswahl): %s", joined(bone_names_at(app.document.bones, app.selection.bones)).c_str());
}

// A dialog index kept in a float: the fraction truncated, 0 for negatives and NaN, the largest index
// for values beyond it.
size_t index_from_float(float value) {
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    if (!(value > 0)) return 0;
    // The literal rounds to 2^64 as a float. Converting a float that large to a 64-bit integer is
    // undefined, so it is caught before the cast. Below it the cast truncates: 2.9 gives 2.
    if (value >= 18446744073709551615.0f) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(value);
}

}  // namespace

void slider_dialog(EditorApp& app, bool& close) {
    // Both variants share DialogKind::CreateSlider. The morph variant draws no animation combo, so
    // nothing here overwrites the marker while the dialog is open.
    const bool morph = app.dialog_choice == kMorphMarker;
    name_row(app);
    if (morph) {
        ImGui::TextUnformatted("Legt eine Morph-Animation (Deform-Key bei 1.0) und einen additiven Slider an.");
    } else {
        labelled_name_combo("slider_anim", "Animation: ", animation_names(app.document), app.dialog_choice);
        ImGui::PushID("slider_range");
        const char* labels[3] = {"Min", "Max", "Default"};
        for (int i = 0; i < 3; ++i) {
            if (i) ImGui::SameLine();
            ImGui::TextUnformatted(labels[i]);
            ImGui::SameLine();
            // The three fields share the id "##v"; the loop index keeps them apart for ImGui.
            ImGui::PushID(i);
            ImGui::SetNextItemWidth(70);
            // Equal lower and upper limits of 0 mean no limits in ImGui, so any range can be
            // entered.
            ImGui::DragFloat("##v", &app.dialog_numbers[static_cast<size_t>(i)], 0.1f, 0, 0, "%.3f");
            ImGui::PopID();
        }
        ImGui::PopID();
        ImGui::Checkbox("Additiv (über die Pose mischen)", &app.dialog_flag);
    }
    if (!buttons("Anlegen", close)) return;
    if (morph) {
        // The selected slot is optional and may have been cleared since the dialog opened, so it
        // is tested at the moment of the click.
        if (app.selection.slot) create_morph(app, *app.selection.slot, app.dialog_text);
    } else {
        // The numbers go in the order of the labels above: minimum, maximum, default.
        create_slider(app, app.dialog_text, app.dialog_choice, app.dialog_numbers[0], app.dialog_numbers[1],
                      app.dialog_numbers[2], app.dialog_flag);
    }
    close = true;
}

void constraint_dialog(EditorApp& app, DialogKind kind, bool& close) {
    name_row(app);
    selected_bones_label(app);
    labelled_name_combo("target", "Ziel: ", bone_names(app.document), app.dialog_choice);
    if (!buttons("Anlegen", close)) return;
    if (kind == DialogKind::CreateIk)
        create_ik_constraint(app, app.dialog_text, app.dialog_choice);
    else
        create_transform_constraint(app, app.dialog_text, app.dialog_choice);
    close = true;
}

void path_constraint_dialog(EditorApp& app, bool& close) {
    name_row(app);
    selected_bones_label(app);
    labelled_name_combo("ptarget", "Pfad-Slot: ", slot_names(app.document), app.dialog_choice);
    if (!buttons("Anlegen", close)) return;
    create_path_constraint(app, app.dialog_text, app.dialog_choice);
    close = true;
}

void name_dialog(EditorApp& app, DialogKind kind, bool& close) {
    name_row(app);
    if (!buttons("OK", close)) return;
    const std::string name = app.dialog_text;
    switch (kind) {
    case DialogKind::CreateEvent: create_event(app, name); break;
    case DialogKind::CreateSkin: create_skin(app, name); break;
    case DialogKind::CreateAnimation: new_animation(app, name); break;
    case DialogKind::RenameAnimation: rename_animation(app, name); break;
    // dialog_body passes only the four kinds above; any other kind would close the dialog without
    // running a command.
    default: break;
    }
    close = true;
}

void attachment_dialog(EditorApp& app, bool& close) {
    name_row(app);
    // The clamp keeps the label lookup inside the six entries: a choice of 9 shows label 5.
    const size_t kind = std::min<size_t>(app.dialog_choice, 5);
    const std::string shown = kAttachmentKindLabels[kind];
    ImGui::PushID("attkind");
    ImGui::SetNextItemWidth(field_width(shown));
    if (ImGui::BeginCombo("##combo", shown.c_str())) {
        for (size_t i = 0; i < 6; ++i)
            if (ImGui::Selectable(kAttachmentKindLabels[i], i == app.dialog_choice) && i != app.dialog_choice)
                app.dialog_choice = i;
        ImGui::EndCombo();
    }
    ImGui::PopID();
    // Only kinds 0 and 1 have an image row. The kind was read before the combo was drawn, so a new
    // choice changes the rows from the next frame on.
    if (kind <= 1) {
        if (!app.atlas) {
            ImGui::TextColored(ImVec4(1.0f, 128 / 255.0f, 128 / 255.0f, 1), "Kein Atlas – erst Bilder importieren");
        } else {
            const std::string image = "Bild: " + app.dialog_text2;
            ImGui::PushID("attimg");
            ImGui::SetNextItemWidth(field_width(image));
            if (ImGui::BeginCombo("##combo", image.c_str())) {
                for (size_t i = 0; i < app.atlas->regions.size(); ++i) {
                    const std::string& name = app.atlas->regions[i].name;
                    ImGui::PushID(static_cast<int>(i));
                    // The image is kept by region name rather than by index, and the same text is
                    // passed to create_attachment.
                    if (ImGui::Selectable(name.c_str(), name == app.dialog_text2)) app.dialog_text2 = name;
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::PopID();
        }
    }
    if (!buttons("Anlegen", close)) return;
    create_attachment(app, app.dialog_text, app.dialog_choice, app.dialog_text2);
    close = true;
}

void physics_dialog(EditorApp& app, bool& close) {
    name_row(app);
    const std::vector<std::string> names = bone_names_at(app.document.bones, app.selection.bones);
    ImGui::Text("Bone: %s", names.empty() ? "" : names.front().c_str());
    ImGui::TextDisabled("%s", "Standard: nur Rotation reagiert (Haare, Schweif, Stoff). Weitere Eigenschaften "
                              "danach in den Eigenschaften einstellen.");
    if (!buttons("Anlegen", close)) return;
    // The first selected bone that still exists.
    for (size_t b : app.selection.bones)
        if (b < app.document.bones.size()) {
            // Stops after one bone, so one click adds at most one constraint. With 5 bones and the
            // selection 7, 2, 3, index 7 is skipped and bone 2 gets it.
            add_physics_constraint(app, b, app.dialog_text);
            break;
        }
    close = true;
}

void merge_skins_dialog(EditorApp& app, bool& close) {
    const std::vector<std::string> names = skin_names(app.document);
    // Guards the empty list, where size() - 1 would wrap round to the largest index.
    const size_t last = names.empty() ? 0 : names.size() - 1;
    // Both indices are clamped every frame, as skins may have disappeared while the dialog was
    // open: with 3 skins a stored 5 becomes 2.
    size_t source = std::min(app.dialog_choice, last);
    // The source occupies dialog_choice, so the target index is kept in the first dialog number,
    // as a float.
    size_t target = std::min(index_from_float(app.dialog_numbers[0]), last);
    labelled_name_combo("mergefrom", "Quelle: ", names, source);
    labelled_name_combo("mergeinto", "Ziel: ", names, target);
    // The combos edit local copies; without writing them back the choice would be lost on the next
    // frame.
    app.dialog_choice = source;
    app.dialog_numbers[0] = static_cast<float>(target);
    ImGui::TextDisabled("%s", "Fuegt fehlende Attachments, Bones und Constraints der Quelle zum Ziel hinzu.");
    // Merging a skin into itself is blocked by disabling the button. The opener presets both
    // indices to 0, so it starts disabled until two different skins are chosen.
    if (!buttons("Zusammenführen", close, source != target)) return;
    merge_skin(app, source, target);
    close = true;
}

}  // namespace rw
