// The left panel: the bone tree with each bone's slots, the draw order, constraints, events and skins.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/structure.h"
#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
constexpr ImU32 kBoneSelected = rgb(255, 215, 90), kBone = rgb(130, 210, 255), kSlotRow = rgb(200, 200, 200);

// The selection is a plain list in the order of clicking, so membership is a linear search.
bool bone_selected(const EditorApp& app, size_t bone) {
    return std::find(app.selection.bones.begin(), app.selection.bones.end(), bone) != app.selection.bones.end();
}

// Selects the slot and its shown attachment but leaves the bone selection alone, unlike a row of
// the draw order.
void slot_tree_row(EditorApp& app, size_t slot) {
    ImGui::PushID(static_cast<int>(slot));
    ImGui::PushStyleColor(ImGuiCol_Text, kSlotRow);
    const std::string text = "◇ " + app.document.slots[slot].name;
    if (ImGui::Selectable(text.c_str(), app.selection.slot == slot)) {
        app.selection.slot = slot;
        app.selection.attachment = shown_attachment_name(app, slot);
    }
    probe_last_item(text);
    ImGui::PopStyleColor();
    ImGui::PopID();
}

}  // namespace

// Reads the skeleton and not the document, so the name is that of the attachment in the current
// pose. The result is empty when the slot is unknown to the skeleton or shows nothing.
std::optional<std::string> shown_attachment_name(const EditorApp& app, size_t slot) {
    if (slot >= app.skeleton.slots.size() || !app.skeleton.slots[slot].attachment) return std::nullopt;
    return app.skeleton.slots[slot].attachment->name();
}

// Draws the blocks from top to bottom. begin_inspector_frame has to run before the first row.
void hierarchy_panel(EditorApp& app) {
    begin_inspector_frame();
    set_probe_section("hierarchy");
    const SkeletonData& doc = app.document;
    strong_text("Hierarchie");

    const std::vector<std::vector<size_t>> children = doc.bone_children();
    std::vector<std::vector<size_t>> slots(doc.bones.size());
    // Groups the slots by bone in one pass, so the tree need not search all slots for each bone.
    // If slots 0 and 2 hang on bone 1, slots[1] is {0, 2}. A slot whose bone index is out of range
    // gets no row in the tree.
    for (size_t s = 0; s < doc.slots.size(); ++s)
        if (doc.slots[s].bone < slots.size()) slots[doc.slots[s].bone].push_back(s);
    for (size_t root : root_bone_indices(doc.bones)) bone_tree_node(app, root, children, slots);

    ImGui::Separator();
    draw_order_heading(app);
    // Rows come from a copy: a move made by one row leaves the rest of this frame's list alone.
    const std::vector<size_t> order = app.skeleton.drawOrder;
    // One line per row: only the rows in view are built.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(order.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const size_t k = static_cast<size_t>(row), s = order[k];
            // The skeleton's order can name a slot that the document does not have. An empty line
            // takes its place, because the clipper expects every row to have the same height.
            if (s >= app.document.slots.size()) {
                ImGui::NewLine();
                continue;
            }
            const SlotData& slot = app.document.slots[s];
            const std::string suffix = slot.folder ? " (" + *slot.folder + ")" : std::string();
            draw_order_row(app, s, k, order.size(), slot.name, suffix, shown_attachment_name(app, s).value_or("-"));
        }
    }
    clipper.End();

    ImGui::Separator();
    strong_text("Constraints");
    const auto constraint_rows = [&](ConstraintKind kind, const char* prefix, const auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            // The four lists share one id space, so the kind is mixed into the id. Index 2 gives
            // 1000005 for a kind of value 1 and 2000008 for a kind of value 2, where the bare
            // index would be the same for both.
            ImGui::PushID(static_cast<int>(kind) * 1000003 + static_cast<int>(i));
            const ConstraintRef ref{kind, i};
            const std::string text = std::string(prefix) + "  " + list[i].name;
            if (ImGui::Selectable(text.c_str(), app.selection.constraint == ref)) app.selection.constraint = ref;
            probe_last_item(text);
            ImGui::PopID();
        }
    };
    constraint_rows(ConstraintKind::Ik, "IK", app.document.ik);
    constraint_rows(ConstraintKind::Transform, "TF", app.document.transform);
    constraint_rows(ConstraintKind::Path, "PATH", app.document.path);
    constraint_rows(ConstraintKind::Physics, "PHYS", app.document.physics);

    ImGui::Separator();
    strong_text("Events");
    for (size_t e = 0; e < app.document.events.size(); ++e) event_row(app, e);

    ImGui::Separator();
    strong_text("Skins");
    for (size_t i = 0; i < app.document.skins.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const Skin& skin = app.document.skins[i];
        const std::string text = skin.name + " (" + std::to_string(skin.attachments.size()) + ")";
        if (ImGui::Selectable(text.c_str(), app.selection.skin == i)) show_skin(app, i);
        probe_last_item(text);
        ImGui::PopID();
    }
}

// Draws a bone's row, then its slots, then its children by calling itself, so slots stand above
// child bones at each level.
void bone_tree_node(EditorApp& app, size_t bone, const std::vector<std::vector<size_t>>& children,
                    const std::vector<std::vector<size_t>>& slots_by_bone) {
    // The lists were made at the start of the frame: a delete from a row's menu renumbers the document
    // under them, and the rest of the tree waits for the next frame.
    if (children.size() != app.document.bones.size() || bone >= app.document.bones.size()) return;
    // An empty list that outlives the call, so that slots can be a reference in both cases.
    static const std::vector<size_t> kNone;
    const std::vector<size_t>& slots = bone < slots_by_bone.size() ? slots_by_bone[bone] : kNone;
    const bool has_children = bone < children.size() && !children[bone].empty();
    // With nothing below it, the bone gets a plain row without an arrow.
    if (!has_children && slots.empty()) {
        bone_row(app, bone);
        return;
    }
    // The open state lives with the bone, not under the toolkit's id of its row, so that it follows the
    // bone when a command renumbers the bones.
    const bool was_open = !app.collapsed_bones.contains(bone);
    ImGui::SetNextItemOpen(was_open, ImGuiCond_Always);
    const std::string key = "##bone" + std::to_string(bone);
    // The node has no visible label. Overlap is allowed because bone_row draws the selectable name
    // on the same line and must receive its own clicks.
    const bool open = ImGui::TreeNodeEx(key.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap);
    // The state was forced just before, so a different result can only come from a click on the
    // arrow. Only closed bones are recorded, which makes new bones start open.
    if (open != was_open) {
        if (open) app.collapsed_bones.erase(bone);
        else app.collapsed_bones.insert(bone);
    }
    ImGui::SameLine();
    bone_row(app, bone);
    // TreeNodeEx pushes a level only when it returns true, so a closed node must leave without the
    // TreePop below.
    if (!open) return;
    // The menu opened from bone_row may have removed slots since the lists were made, so each
    // index is checked again.
    for (size_t s : slots)
        if (s < app.document.slots.size()) slot_tree_row(app, s);
    if (has_children)
        for (size_t child : children[bone]) bone_tree_node(app, child, children, slots_by_bone);
    ImGui::TreePop();
}

void bone_row(EditorApp& app, size_t bone) {
    ImGui::PushID(static_cast<int>(bone));
    const bool selected = bone_selected(app, bone);
    ImGui::PushStyleColor(ImGuiCol_Text, selected ? kBoneSelected : kBone);
    const std::string& name = app.document.bones[bone].name;
    if (ImGui::Selectable(name.c_str(), selected)) {
        const ImGuiIO& io = ImGui::GetIO();
        auto& bones = app.selection.bones;
        // With a modifier held, a click toggles this bone in the selection; a plain click makes it
        // the only one.
        if (io.KeyCtrl || io.KeyShift || io.KeySuper) {
            if (selected)
                bones.erase(std::remove(bones.begin(), bones.end(), bone), bones.end());
            else
                bones.push_back(bone);
        } else {
            bones = {bone};
        }
        app.selection.constraint.reset();
    }
    probe_last_item(name);
    ImGui::PopStyleColor();
    // Comes after the last use of name, which refers into the document's bone list, since the
    // menu's commands can add or delete bones. The text colour is already popped, so it does not
    // tint the menu.
    if (ImGui::BeginPopupContextItem("bone_menu")) {
        bone_context_menu(app, bone);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// Each command closes the popup itself, because an ordinary ImGui button leaves it open. A newly
// added bone or slot becomes the selection, so its fields can be edited straight away.
void bone_context_menu(EditorApp& app, size_t bone) {
    if (button_field("Child-Bone hinzufügen")) {
        const size_t added = add_bone(app, bone, 50, 0);
        app.selection.bones = {added};
        ImGui::CloseCurrentPopup();
    }
    if (button_field("Slot hinzufügen")) {
        app.selection.slot = add_slot(app, bone);
        ImGui::CloseCurrentPopup();
    }
    if (button_field("Bone löschen")) {
        delete_bones(app, bone);
        ImGui::CloseCurrentPopup();
    }
}

void event_row(EditorApp& app, size_t event) {
    ImGui::PushID(static_cast<int>(event));
    const std::string& name = app.document.events[event].name;
    // Cut to the width of the text, which leaves the space beside it free for the key button.
    if (ImGui::Selectable(name.c_str(), app.selection.event == event, 0, ImGui::CalcTextSize(name.c_str())))
        app.selection.event = event;
    probe_last_item(name);
    if (app.animate_mode) {
        ImGui::SameLine();
        const bool clicked = small_button_field("key");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Event an aktueller Zeit setzen");
        if (clicked) {
            // The undo state must be taken before the key is set, so that undoing removes the key
            // again.
            app.push_undo();
            key_event(app, event);
        }
    }
    ImGui::PopID();
}

}  // namespace rw
