// The draw-order block of the left panel: slots as the runtime draws them, editor-only hiding and
// solo, selection of a slot with its bone, and moves one place up or down.
#include <imgui.h>

#include <cmath>
#include <utility>

#include "editor/app/commands/structure.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

constexpr ImU32 kEyeShown = IM_COL32(220, 220, 220, 255), kEyeHidden = IM_COL32(110, 110, 110, 255);
constexpr ImU32 kHiddenText = IM_COL32(120, 120, 120, 255);

// The eye is drawn rather than written: the UI font holds no glyph beyond the 16-bit range.
bool eye_button(bool hidden) {
    const float h = ImGui::GetTextLineHeight();
    // The invisible button provides the click area and the hover state, and the eye is painted
    // over it. Painting through the draw list adds no ImGui item, so the caller's IsItemHovered
    // after this function still refers to this button.
    const bool clicked = ImGui::InvisibleButton("##eye", ImVec2(h * 1.4f, h));
    probe_last_item(hidden ? "○" : "👁");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
    if (ImGui::IsItemHovered())
        draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_ButtonHovered), ImGui::GetStyle().FrameRounding);
    if (hidden) {
        // A hidden slot gets a small empty ring instead of the eye.
        draw->AddCircle(c, h * 0.28f, kEyeHidden, 16, 1.5f);
        return clicked;
    }
    // An almond of two arcs with the pupil in it.
    const float rx = h * 0.55f, ry = h * 0.3f;
    ImVec2 points[24];
    for (int i = 0; i < 24; ++i) {
        const float t = float(i) / 24 * 6.2831855f;
        const float y = std::sin(t);
        // Half of the height follows sin(t) and half follows its signed square, which flattens the
        // curve near the corners and makes them look pointed. At the top, y = 1 gives the full ry.
        // At 30 degrees, y = 0.5 gives 0.5 * (0.25 + 0.5) = 0.375 of ry, where an ellipse would
        // have 0.5.
        points[i] = ImVec2(c.x + rx * std::cos(t), c.y + ry * y * std::fabs(y) * 0.5f + ry * y * 0.5f);
    }
    draw->AddPolyline(points, 24, kEyeShown, ImDrawFlags_Closed, 1.3f);
    draw->AddCircleFilled(c, h * 0.17f, kEyeShown, 12);
    return clicked;
}

// Animate mode: the move changes the posed order and keys it in the selected animation.
void key_posed_move(EditorApp& app, size_t slot, size_t a, size_t b) {
    auto& order = app.skeleton.drawOrder;
    if (a >= order.size() || b >= order.size()) return;
    // The swap comes before the key call, so that the posed order already contains the move when
    // it is keyed.
    std::swap(order[a], order[b]);
    const auto& folder = app.document.slots[slot].folder;
    // A slot in a folder keys the order of that folder; other slots key the whole draw order.
    key_edit(app, [&] {
        if (folder)
            key_draw_order_folder(app, *folder);
        else
            key_draw_order(app);
    });
}

}  // namespace

// The reset button appears only while a slot is hidden or solo is on, and it ends both at once.
void draw_order_heading(EditorApp& app) {
    strong_text("Draw Order (Slots)");
    if (!app.hidden_slots.empty() || app.isolate) {
        ImGui::SameLine();
        if (small_button_field("Alle zeigen")) {
            app.hidden_slots.clear();
            app.isolate = false;
        }
    }
}

// position is the row's place in the posed draw order and count the length of that order; slot is
// the index in the document. The hidden and selected states are read once at the top, so a click
// changes the app state but not the look of the row until the next frame.
void draw_order_row(EditorApp& app, size_t slot, size_t position, size_t count, const std::string& name,
                    const std::string& folder_suffix, const std::string& attachment) {
    ImGui::PushID("draw_order");
    // The id comes from the slot and not from its position, so it stays with the slot when the
    // slot moves.
    ImGui::PushID(static_cast<int>(slot));
    const bool was_selected = app.selection.slot == slot;
    const bool hidden = app.hidden_slots.count(slot) != 0;

    const bool eye = eye_button(hidden);
    // Must directly follow eye_button, since the hover test looks at the last item drawn.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ein-/ausblenden (nur Editor)  ·  Alt+Klick: nur diesen Slot zeigen");
    if (eye) {
        if (ImGui::GetIO().KeyAlt)
            app.solo_slot(slot);
        else if (hidden)
            app.hidden_slots.erase(slot);
        else
            app.hidden_slots.insert(slot);
    }

    ImGui::SameLine();
    const std::string text = name + folder_suffix + "  [" + attachment + "]";
    if (hidden) ImGui::PushStyleColor(ImGuiCol_Text, kHiddenText);
    // A size of 0 lets the row fill the whole width. The selected row is cut to its text, because
    // the two arrow buttons need room on the same line.
    const ImVec2 size = was_selected ? ImGui::CalcTextSize(text.c_str()) : ImVec2(0, 0);
    if (ImGui::Selectable(text.c_str(), was_selected, 0, size)) {
        app.selection.slot = slot;
        // Selecting a slot replaces the whole bone selection with the slot's own bone.
        app.selection.bones = {app.document.slots[slot].bone};
        app.selection.attachment = shown_attachment_name(app, slot);
    }
    probe_last_item("draw:" + name);
    // Tests the value read before the click. The eye may have changed hidden_slots since then, and
    // asking the set again could unbalance the push and pop.
    if (hidden) ImGui::PopStyleColor();

    if (was_selected) {
        const bool folder = app.document.slots[slot].folder.has_value();
        ImGui::SameLine();
        const bool up = small_button_field("▲");
        if (app.animate_mode && ImGui::IsItemHovered()) ImGui::SetTooltip(folder ? "Ordner-Key" : "Draw-Order-Key");
        ImGui::SameLine();
        const bool down = small_button_field("▼");
        if (app.animate_mode) {
            // The ends of the list are checked here for posed moves: with five slots the last row
            // has position 4, and 4 + 1 < 5 fails, so it cannot go down.
            if (up && position > 0) key_posed_move(app, slot, position - 1, position);
            if (down && position + 1 < count) key_posed_move(app, slot, position, position + 1);
        } else {
            // In setup mode the command receives only a direction, and the move is made on the
            // document's slots rather than on the pose.
            if (up && position > 0) move_slot_in_draw_order(app, slot, -1);
            if (down) move_slot_in_draw_order(app, slot, +1);
        }
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace rw
