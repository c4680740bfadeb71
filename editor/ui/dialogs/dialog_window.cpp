// The one open dialog: its window, the dispatch to its body, and the openers with their presets.
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/app/checks.h"

namespace rw {

namespace dialog_rows {

namespace {

int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

bool text_field(const char* id, std::string& text) {
    return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, resize_string,
                            &text);
}

void name_row(EditorApp& app) {
    ImGui::TextUnformatted("Name:");
    text_field("##dialog_name", app.dialog_text);
}

bool labelled_name_combo(const char* id, const char* label, const std::vector<std::string>& names, size_t& index) {
    const std::string shown = std::string(label) + (index < names.size() ? names[index] : std::string());
    ImGui::PushID(id);
    bool changed = false;
    if (ImGui::BeginCombo("##combo", shown.c_str())) {
        changed = name_choice_combo(names, index);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return changed;
}

bool link_text(const char* text, const char* tooltip) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
        if (tooltip) ImGui::SetTooltip("%s", tooltip);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

}  // namespace dialog_rows

bool name_choice_combo(const std::vector<std::string>& names, size_t& index) {
    bool changed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(names[i].c_str(), i == index) && i != index) {
            index = i;
            changed = true;
        }
        ImGui::PopID();
    }
    return changed;
}

void dialog_body(DialogKind kind, EditorApp& app, bool& close) {
    switch (kind) {
    case DialogKind::About: about_dialog(app, close); break;
    case DialogKind::CreateSlider: slider_dialog(app, close); break;
    case DialogKind::CreateIk:
    case DialogKind::CreateTransform: constraint_dialog(app, kind, close); break;
    case DialogKind::CreatePath: path_constraint_dialog(app, close); break;
    case DialogKind::CreateEvent:
    case DialogKind::CreateSkin:
    case DialogKind::CreateAnimation:
    case DialogKind::RenameAnimation: name_dialog(app, kind, close); break;
    case DialogKind::CreateAttachment: attachment_dialog(app, close); break;
    case DialogKind::CreatePhysics: physics_dialog(app, close); break;
    case DialogKind::MergeSkins: merge_skins_dialog(app, close); break;
    case DialogKind::ExportPng:
    case DialogKind::ExportGif:
    case DialogKind::ExportImageSequence:
    case DialogKind::ExportHtmlPlayer: export_dialog(app, kind, close); break;
    case DialogKind::None:
    case DialogKind::Problems: break;
    }
}

void dialog_window(EditorApp& app) {
    const DialogKind kind = app.dialog;
    if (kind == DialogKind::None) return;
    if (kind == DialogKind::Problems) {
        problems_window(app);
        return;
    }
    bool close = false;
    const std::string title(dialog_title(kind));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings))
        dialog_body(kind, app, close);
    ImGui::End();
    if (close) app.dialog = DialogKind::None;
}

// --- openers

namespace {

// The dialog with its name preset and, where it has one, its choice.
void open_with_preset(EditorApp& app, DialogKind kind, const char* name, std::optional<size_t> choice = std::nullopt) {
    app.dialog = kind;
    app.dialog_text = name;
    if (choice) app.dialog_choice = *choice;
}

}  // namespace

void open_about_dialog(EditorApp& app) { app.dialog = DialogKind::About; }

void open_slider_dialog(EditorApp& app) {
    app.dialog = DialogKind::CreateSlider;
    app.dialog_text = "slider";
    app.dialog_numbers = {0, 1, 0, 0};
    app.dialog_flag = true;
    app.dialog_choice = 0;
}

void open_morph_dialog(EditorApp& app) {
    open_with_preset(app, DialogKind::CreateSlider, "morph", std::numeric_limits<size_t>::max());
}

void open_ik_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateIk, "ik", 0); }

void open_transform_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateTransform, "transform", 0); }

void open_path_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreatePath, "path", 0); }

void open_event_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateEvent, "event"); }

void open_skin_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateSkin, "skin"); }

void open_new_animation_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateAnimation, "animation"); }

void open_rename_animation_dialog(EditorApp& app) {
    app.dialog = DialogKind::RenameAnimation;
    const auto animation = app.current_animation();
    app.dialog_text = animation ? animation->name : std::string();
}

void open_attachment_dialog(EditorApp& app) { open_with_preset(app, DialogKind::CreateAttachment, "attachment", 0); }

void open_physics_dialog(EditorApp& app) {
    app.dialog = DialogKind::CreatePhysics;
    const auto& bones = app.selection.bones;
    const std::string bone =
        !bones.empty() && bones.front() < app.document.bones.size() ? app.document.bones[bones.front()].name : "";
    app.dialog_text = bone + "_physics";
}

void open_merge_skins_dialog(EditorApp& app) {
    app.dialog = DialogKind::MergeSkins;
    app.dialog_choice = 0;
    app.dialog_numbers[0] = 0;
}

void open_problems_window(EditorApp& app) {
    run_checks(app);
    app.dialog = DialogKind::Problems;
}

}  // namespace rw
