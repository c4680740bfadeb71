// The selected slot: name, bone, colours, draw-order folder, blend mode and attachment, with its keys
// in animate mode; hosts the sections of the attachment the slot shows.
#include <imgui.h>

#include "editor/app/commands/structure.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// Indexed by the numeric value of BlendMode, and slot_section casts the chosen index back to the
// enum, so the order must follow the enumerators.
const std::vector<std::string> kBlendNames = {"Normal", "Additive", "Multiply", "Screen"};

// A value beyond the table is shown as the first name instead of reading past the end.
std::string blend_mode_name(BlendMode mode) {
    const size_t i = static_cast<size_t>(mode);
    return i < kBlendNames.size() ? kBlendNames[i] : kBlendNames[0];
}

void slot_title_row(EditorApp& app, size_t s) {
    strong_text("Slot: " + app.document.slots[s].name);
    if (!app.animate_mode) {
        ImGui::SameLine();
        // The click is kept until the tooltip is done, because IsItemHovered refers to the last
        // item drawn; the slot is duplicated after that.
        const bool clicked = small_button_field("Duplizieren");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Slot mit allen Bildern kopieren (Strg+D)");
        if (clicked) duplicate_slot(app, s);
    }
}

void slot_bone_row(EditorApp& app, size_t s) {
    ImGui::TextUnformatted("Bone");
    ImGui::SameLine();
    const std::vector<std::string> names = bone_names(app.document);
    size_t chosen = app.document.slots[s].bone;
    const std::string closed = chosen < names.size() ? names[chosen] : std::string("-");
    // The slot index goes into the ID so that the combo of one slot doesn't share ImGui state with
    // that of another.
    ImGui::PushID(static_cast<int>(s));
    const bool changed = choice_combo("##slot_bone", closed, names, chosen, 160);
    ImGui::PopID();
    probe_last_item("slot_bone");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Bild an einen anderen Bone hängen – es bleibt an seiner Stelle");
    // Goes through reattach_slot instead of writing the bone index, since the image is meant to
    // stay where it is when its bone changes.
    if (changed && chosen != app.document.slots[s].bone) reattach_slot(app, s, chosen);
}

// The name is handed over when the field loses focus, so a rename is one edit however many
// characters were typed. An unchanged name ends here without a snapshot; accept_rename then drops
// an empty one silently and a duplicate with a status text.
void slot_name_row(EditorApp& app, size_t s) {
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    std::string name;
    const std::string current = app.document.slots[s].name;
    if (!commit_text_field("##slot_name", current, name) || name == current) return;
    // The slot itself is skipped, so only the names of other slots count as taken.
    if (!accept_rename(app, name, [&](const std::string& t) {
            for (size_t i = 0; i < app.document.slots.size(); ++i)
                if (i != s && app.document.slots[i].name == t) return true;
            return false;
        }))
        return;
    edit_document(app, true, Rebuild::Yes, [&] { app.document.slots[s].name = name; });
}

// `color` is the row's own copy. In setup mode a change goes to the document; in animate mode it
// goes to the pose and reaches the animation only through a key.
void slot_color_row(EditorApp& app, size_t s, Color color, bool setup) {
    ImGui::TextUnformatted("Farbe");
    ImGui::SameLine();
    const bool changed = color_field("##slot_color", color, true);
    probe_last_item("Farbe");
    if (changed) {
        if (setup) {
            edit_document(app, true, Rebuild::Yes, [&] { app.document.slots[s].color = color; });
        } else {
            // Relies on the four colour entries of PoseValue following SlotColorR in the order r,
            // g, b, a: i = 2 addresses blue.
            const float channels[] = {color.r, color.g, color.b, color.a};
            for (size_t i = 0; i < 4; ++i)
                app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::SlotColorR) + i), s, channels[i]);
            // key_slot_color is given no colour, so the pose has to be set before it runs.
            if (auto_keys(app)) key_edit(app, [&] { key_slot_color(app, s); });
        }
    }
    if (!setup) {
        ImGui::SameLine();
        if (small_button_field("key")) key_edit(app, [&] { key_slot_color(app, s); });
    }
}

void slot_folder_row(EditorApp& app, size_t s) {
    ImGui::TextUnformatted("Draw-Order-Ordner");
    ImGui::SameLine();
    std::string text;
    const auto& folder = app.document.slots[s].folder;
    if (commit_text_field("##slot_folder", folder.value_or(""), text)) {
        // Outer blanks are cut and inner ones kept: "  Arm links " becomes "Arm links". Text of
        // blanks alone leaves `value` unset, which takes the slot out of its folder.
        const size_t a = text.find_first_not_of(" \t\r\n");
        std::optional<std::string> value;
        if (a != std::string::npos) value = text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
        // Compares the optionals, so leaving an empty field of a slot without a folder is no edit.
        if (value != folder) edit_document(app, true, Rebuild::Yes, [&] { app.document.slots[s].folder = value; });
    }
    probe_last_item("Draw-Order-Ordner");
    if (app.animate_mode && app.document.slots[s].folder) {
        ImGui::SameLine();
        if (small_button_field("Ordner keyen")) {
            const std::string name = *app.document.slots[s].folder;
            key_edit(app, [&] { key_draw_order_folder(app, name); });
        }
    }
}

// Lists and compares what the runtime slot shows, not what the document stores, so in animate mode
// the row follows the posed attachment.
void attachment_choice_row(EditorApp& app, size_t s) {
    Slot& runtime = app.skeleton.slots[s];
    const std::vector<std::string> names = app.skeleton.attachment_names(s);
    const std::optional<std::string> current =
        runtime.attachment ? std::optional<std::string>(runtime.attachment->name()) : std::nullopt;
    std::optional<size_t> chosen;
    for (size_t i = 0; i < names.size(); ++i)
        if (current && names[i] == *current) chosen = i;
    const bool changed =
        optional_choice_combo("##att", "Attachment: " + current.value_or("-"), "-", names, chosen);
    probe_last_item("att");
    if (!changed) return;
    // An empty `chosen` means the "-" entry: the slot shows nothing.
    const std::optional<std::string> name = chosen ? std::optional<std::string>(names[*chosen]) : std::nullopt;
    if (name == current) return;
    if (!app.animate_mode) {
        edit_document(app, true, Rebuild::Yes, [&] { app.document.slots[s].attachment = name; });
    } else {
        // The pose takes the attachment itself, so the name is looked up first; null hides the
        // attachment. The key below stores the name.
        app.set_pose_attachment(s, name ? app.skeleton.get_attachment(s, *name) : nullptr);
        if (auto_keys(app)) key_edit(app, [&] { key_slot_attachment(app, s, name); });
    }
    // The selection follows the choice in both modes and is cleared along with the attachment.
    app.selection.attachment = name;
}

}  // namespace

void slot_section(EditorApp& app, size_t s) {
    set_probe_section("slot");
    ImGui::PushID("slot_section");
    const bool setup = !app.animate_mode;
    slot_title_row(app, s);
    if (setup) slot_bone_row(app, s);
    slot_name_row(app, s);
    // Setup mode shows the stored colour, animate mode the posed one. Name, dark colour, folder
    // and blend mode are written to the document in either mode.
    slot_color_row(app, s, setup ? app.document.slots[s].color : app.skeleton.slots[s].color, setup);

    bool two_color = app.document.slots[s].dark.has_value();
    const bool toggled = check_field("Two-Color (dark)", two_color);
    // Switching on starts with opaque black; switching off discards the dark colour, so switching
    // on again begins at black.
    edit_document(app, toggled, Rebuild::Yes, [&] {
        app.document.slots[s].dark = two_color ? std::optional<Color>(Color{0, 0, 0, 1}) : std::nullopt;
    });
    // Tests the document again instead of `two_color`, after the toggle has been written, so the
    // colour field appears or goes in the same frame.
    if (app.document.slots[s].dark) {
        Color dark = *app.document.slots[s].dark;
        const bool dark_changed = color_field("##dark", dark, false);
        probe_last_item("dark");
        edit_document(app, dark_changed, Rebuild::Yes, [&] {
            // The field offers no alpha, so the stored alpha is fixed at 1.
            app.document.slots[s].dark = Color{dark.r, dark.g, dark.b, 1};
        });
    }

    slot_folder_row(app, s);

    size_t blend = static_cast<size_t>(app.document.slots[s].blend);
    const bool blend_changed =
        choice_combo("##blend", "Blend: " + blend_mode_name(app.document.slots[s].blend), kBlendNames, blend);
    probe_last_item("blend");
    edit_document(app, blend_changed, Rebuild::Yes, [&] { app.document.slots[s].blend = static_cast<BlendMode>(blend); });

    attachment_choice_row(app, s);
    if (app.animate_mode && button_field("Attachment keyen")) {
        const auto name = shown_attachment_name(app, s);
        key_edit(app, [&] { key_slot_attachment(app, s, name); });
    }

    // Read again: a choice made above shows at once.
    if (const std::shared_ptr<const Attachment> shown = app.skeleton.slots[s].attachment)
        attachment_sections(app, s, shown);

    // Set again because the attachment sections may have switched the probe section, and the
    // delete button belongs to "slot".
    set_probe_section("slot");
    // The index is checked again because commands run above may have changed the slot list.
    // Deletion comes last, since afterwards `s` no longer stands for this slot.
    if (s < app.document.slots.size() && button_field("Slot löschen")) delete_slot(app, s);
    ImGui::PopID();
}

}  // namespace rw
