// The one open dialog: its window, the dispatch to its body, and the openers with their presets.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/app/checks.h"

namespace rw {

namespace dialog_rows {

namespace {

// Runs the one open dialog, whose kind is held in app.dialog. The openers only fill in EditorApp
// fields; each frame dialog_window then opens a centred window, starts the body, lets dialog_body
// pick the function that draws the rows, and closes the dialog if that function asked for it.
// begin_body and end_body share g_body and store the measured content size in the window's state
// storage, so one frame's measurement decides whether the next one scrolls. The button row
// normally ends the body first, which makes the later end_body call in dialog_window do nothing.
int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        // Resizing may move the string's storage, so ImGui has to be given the new address before
        // it writes on.
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

bool text_field(const char* id, std::string& text) {
    // The extra 1 is the terminating null, which capacity() does not count. Text that outgrows the
    // buffer makes ImGui call resize_string, which finds the string through the last argument.
    return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, resize_string,
                            &text);
}

float field_width(const std::string& text) {
    constexpr float kCommon = 220;
    // The frame height leaves room for a combo's arrow button. With a frame height of 20 and
    // padding of 4, text 300 wide gives 328, while text 100 wide gives 128 and is raised to 220.
    return std::max(kCommon, ImGui::CalcTextSize(text.c_str()).x + ImGui::GetFrameHeight() +
                                 2 * ImGui::GetStyle().FramePadding.x);
}

void name_row(EditorApp& app) {
    ImGui::TextUnformatted("Name:");
    ImGui::SetNextItemWidth(field_width(app.dialog_text));
    text_field("##dialog_name", app.dialog_text);
}

bool labelled_name_combo(const char* id, const char* label, const std::vector<std::string>& names, size_t& index) {
    const std::string shown = std::string(label) + (index < names.size() ? names[index] : std::string());
    ImGui::PushID(id);
    bool changed = false;
    ImGui::SetNextItemWidth(field_width(shown));
    if (ImGui::BeginCombo("##combo", shown.c_str())) {
        changed = name_choice_combo(names, index);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return changed;
}

namespace {

// State passed from begin_body to end_body. There is a single instance, so bodies cannot be
// nested.
struct Body {
    // open makes a second end_body harmless; scrolls records whether a child window was begun and
    // therefore must be ended.
    bool open = false, scrolls = false;
    ImVec2 start;
};
Body g_body;

}  // namespace

void begin_body(ImVec2 room) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Missing entries read as 0, so a dialog's first frame never scrolls and serves to measure the
    // rows.
    const ImVec2 content(storage->GetFloat(ImGui::GetID("##body_w")), storage->GetFloat(ImGui::GetID("##body_h")));
    // The button row below the body.
    room.y -= ImGui::GetFrameHeightWithSpacing();
    // Rows that fit are laid out as they are; only rows that did not fit last frame scroll.
    g_body = {true, content.x > room.x || content.y > room.y, ImGui::GetCursorScreenPos()};
    // Without scrolling no child is begun, and the rows go straight into the dialog window.
    if (!g_body.scrolls) return;
    // A scroll bar takes room of its own, and the last row's descenders a little.
    ImVec2 size(std::min(content.x, room.x), std::min(content.y + style.ItemSpacing.y, room.y));
    // A vertical bar takes width and a horizontal one takes height, so each overflow widens the
    // other dimension, up to the available room.
    if (content.y > room.y) size.x = std::min(size.x + style.ScrollbarSize, room.x);
    if (content.x > room.x) size.y = std::min(size.y + style.ScrollbarSize, room.y);
    // The lower limit of 1 matters because ImGui reads a child size of 0 or less as relative to
    // the remaining space.
    ImGui::BeginChild("##dialog_body", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
}

void end_body() {
    if (!g_body.open) return;
    g_body.open = false;
    // Fetched before EndChild, so while scrolling this is the child window and its extents are the
    // ones measured.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The child's start position moves with its scroll offset just as its content does, so the
    // difference below is the full content size at any scroll position.
    const ImVec2 start = g_body.scrolls ? window->DC.CursorStartPos : g_body.start;
    const ImVec2 content(window->DC.CursorMaxPos.x - start.x, window->DC.CursorMaxPos.y - start.y);
    // The child must end before the size is stored: IDs and storage belong to the current window,
    // and begin_body reads them from the dialog window.
    if (g_body.scrolls) ImGui::EndChild();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    storage->SetFloat(ImGui::GetID("##body_w"), content.x);
    storage->SetFloat(ImGui::GetID("##body_h"), content.y);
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
    // Plain text is not a clickable item in ImGui, so the click is put together from hovering and
    // the mouse press.
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

}  // namespace dialog_rows

bool name_choice_combo(const std::vector<std::string>& names, size_t& index) {
    bool changed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        // IDs by position keep entries with equal names apart.
        ImGui::PushID(static_cast<int>(i));
        // Clicking the entry that is already chosen does not count as a change.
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
    // dialog_window returns before the dispatch for both of these kinds.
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
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The margin is taken off on both sides: an 800 by 600 viewport allows 784 by 584. The floor
    // of 1 keeps the size positive in a tiny window.
    const ImVec2 largest(std::max(screen->Size.x - 2 * kDialogMargin, 1.0f),
                         std::max(screen->Size.y - 2 * kDialogMargin, 1.0f));
    // Set on every frame with the pivot in the middle, so the window stays centred as its
    // automatic size changes.
    ImGui::SetNextWindowPos(screen->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // As wide as its title at least: the toolkit sizes the window by its contents alone.
    const float title_width = ImGui::CalcTextSize(title.c_str()).x + 2 * style.FramePadding.x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(title_width, largest.x), 0), largest);
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
        const float title_bar = ImGui::GetFontSize() + 2 * style.FramePadding.y;
        // The room is what title bar and padding leave. For a height of 584, font size 13, frame
        // padding 3 and window padding 8, that is 584 - 19 - 16 = 549.
        dialog_rows::begin_body(ImVec2(largest.x - 2 * style.WindowPadding.x,
                                       largest.y - title_bar - 2 * style.WindowPadding.y));
        dialog_body(kind, app, close);
        dialog_rows::end_body();
    }
    // ImGui requires End after every Begin, even one that returned false.
    ImGui::End();
    if (close) app.dialog = DialogKind::None;
}

// --- openers

namespace {

// The dialog with its name preset and, where it has one, its choice.
void open_with_preset(EditorApp& app, DialogKind kind, const char* name, std::optional<size_t> choice = std::nullopt) {
    app.dialog = kind;
    app.dialog_text = name;
    // Without a preset, dialog_choice keeps its old value; the name dialogs opened that way do not
    // read it.
    if (choice) app.dialog_choice = *choice;
}

}  // namespace

void open_about_dialog(EditorApp& app) { app.dialog = DialogKind::About; }

void open_slider_dialog(EditorApp& app) {
    app.dialog = DialogKind::CreateSlider;
    app.dialog_text = "slider";
    // Minimum 0, maximum 1 and default 0; the slider dialog does not read the fourth number.
    app.dialog_numbers = {0, 1, 0, 0};
    app.dialog_flag = true;
    app.dialog_choice = 0;
}

void open_morph_dialog(EditorApp& app) {
    // Must stay equal to kMorphMarker in creation_dialogs.cpp, which slider_dialog compares with.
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
    // Only the first selected bone is considered. "arm" gives "arm_physics"; with no selection or
    // an outdated index the name is just "_physics".
    const std::string bone =
        !bones.empty() && bones.front() < app.document.bones.size() ? app.document.bones[bones.front()].name : "";
    app.dialog_text = bone + "_physics";
}

void open_merge_skins_dialog(EditorApp& app) {
    app.dialog = DialogKind::MergeSkins;
    app.dialog_choice = 0;
    // For this dialog the first number is the index of the target skin.
    app.dialog_numbers[0] = 0;
}

void open_problems_window(EditorApp& app) {
    run_checks(app);
    app.dialog = DialogKind::Problems;
}

}  // namespace rw
