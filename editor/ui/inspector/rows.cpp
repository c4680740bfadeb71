/*
 * Provides the inspector's rows: fields that draw one widget, report whether it changed and record
 * its screen rectangle, plus the undo bracket around document edits. An edit runs `begin_edit`,
 * then the change, then `finish_edit`; `begin_inspector_frame` has to run before the frame's rows
 * so that a finished gesture is forgotten. Gesture, probes, section name and unfinished texts are
 * kept per thread between calls.
 */
#include "editor/ui/inspector/rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "editor/ui/widgets/expression_field.h"

namespace rw {

namespace {

// The active widget whose gesture already took its undo snapshot; 0 when none.
thread_local ImGuiID t_gesture = 0;
thread_local std::vector<RowProbe> t_probes;
// Starts at a number no frame has, so the first probe begins a fresh list.
thread_local int t_probe_frame = -1;
thread_local std::string t_section;
// The text of a commit field while it has focus, by widget id.
thread_local std::unordered_map<ImGuiID, std::string> t_editing;

// ImGui calls this when the text outgrows its buffer. Resizing may move the string's storage, so
// `Buf` must be pointed at the new address. `UserData` has to be the `std::string` being edited.
int text_resize(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

bool input_string(const char* label, std::string& text, const char* hint) {
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    // ImGui writes into the capacity; give it room for the terminator.
    if (text.capacity() < text.size() + 1) text.reserve(text.size() + 1);
    // The size passed is the capacity plus one, because a string's storage also has room for its
    // terminator.
    if (hint)
        return ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1, flags, text_resize, &text);
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags, text_resize, &text);
}

// A field with its label at its right keeps the toolkit's width while the label fits beside it, and
// gives up width for a long label, down to a width that still shows a number (the row then scrolls).
void leave_room_for_label(const char* label) {
    constexpr float kNarrowest = 60;
    // A width the caller set for the next item wins.
    if (GImGui->NextItemData.Flags & ImGuiNextItemDataFlags_HasWidth) return;
    const float text = ImGui::CalcTextSize(label, nullptr, true).x;
    if (text <= 0) return;
    const float room = ImGui::GetContentRegionAvail().x - text - ImGui::GetStyle().ItemInnerSpacing.x;
    // With 200 available, a label of 90 and a gap of 4, 106 remain: a field of 130 shrinks to 106,
    // one of 100 stays. If only 40 remained, it would get 60.
    if (room < ImGui::CalcItemWidth()) ImGui::SetNextItemWidth(std::max(room, kNarrowest));
}

}  // namespace

// Ends the remembered gesture once its widget is no longer the active one, so that a later drag of
// the same widget gets its own undo snapshot.
void begin_inspector_frame() {
    const ImGuiID active = ImGui::GetActiveID();
    if (active == 0 || active != t_gesture) t_gesture = 0;
}

// Call this before changing the document, as the snapshot must hold the old state. A drag that
// reports changes over 30 frames takes one snapshot, on the first. A change made with no active
// widget stores 0 as the gesture, so the next change takes a snapshot again.
bool begin_edit(EditorApp& app, bool changed) {
    if (!changed) return false;
    const ImGuiID active = ImGui::GetActiveID();
    // A field that commits as it loses focus (Enter) reports once more in that frame: still its gesture.
    const bool continuing = t_gesture != 0 && (active == t_gesture || GImGui->ActiveIdPreviousFrame == t_gesture);
    if (!continuing) {
        app.push_undo();
        t_gesture = active;
    }
    return true;
}

void finish_edit(EditorApp& app, Rebuild rebuild) { app.mark_document_edited(rebuild == Rebuild::Yes); }

bool auto_keys(const EditorApp& app) { return app.auto_key && app.current_animation() != nullptr; }

const std::vector<RowProbe>& row_probes() { return t_probes; }
// The name stays in force until the next call, so a section sets it before its first row.
void set_probe_section(std::string section) { t_section = std::move(section); }

// Reads the rectangle of ImGui's last item, so it must directly follow the widget it records. The
// first call in a frame drops the previous frame's probes. "Wind##g" is recorded as "Wind",
// "##ik_order" as "ik_order".
void probe_last_item(std::string_view label) {
    if (t_probe_frame != ImGui::GetFrameCount()) {
        t_probe_frame = ImGui::GetFrameCount();
        t_probes.clear();
    }
    // The visible label ends at "##"; a field without one is known by its id.
    const size_t cut = label.find("##");
    std::string_view name = label.substr(0, cut);
    if (name.empty() && cut != std::string_view::npos) name = label.substr(cut + 2);
    t_probes.push_back({t_section, std::string(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

bool number_field(const char* label, float& value, float speed) {
    // The id part of the label keeps fields of equal text apart; only the text is shown.
    const std::string_view full(label);
    const std::string shown(full.substr(0, full.find("##")));
    ImGui::PushID(label);
    const bool changed = expression_field(shown.c_str(), value, speed);
    probe_last_item(label);
    ImGui::PopID();
    return changed;
}

// Works on a copy, so a stored value outside the range is left alone until the user changes it.
bool int_field(const char* label, int32_t& value, float speed, int32_t min, int32_t max, const char* format) {
    int v = value;
    leave_room_for_label(label);
    const bool changed = ImGui::DragInt(label, &v, speed, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    probe_last_item(label);
    if (changed) value = std::clamp<int32_t>(v, min, max);
    return changed;
}

bool slider_field(const char* label, float& value, float min, float max, bool logarithmic) {
    leave_room_for_label(label);
    // `AlwaysClamp` also limits numbers typed into the slider, which ImGui would otherwise accept
    // beyond its ends.
    const bool changed = ImGui::SliderFloat(label, &value, min, max, "%.3f",
                                            ImGuiSliderFlags_AlwaysClamp |
                                                (logarithmic ? ImGuiSliderFlags_Logarithmic : 0));
    probe_last_item(label);
    if (changed) value = std::clamp(value, min, max);
    return changed;
}

bool int_slider_field(const char* label, int32_t& value, int32_t min, int32_t max) {
    int v = value;
    leave_room_for_label(label);
    const bool changed = ImGui::SliderInt(label, &v, min, max, "%d", ImGuiSliderFlags_AlwaysClamp);
    probe_last_item(label);
    if (changed) value = std::clamp<int32_t>(v, min, max);
    return changed;
}

bool check_field(const char* label, bool& value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x;
    // Box, gap and visible label must fit in the remaining width for the plain checkbox to be
    // used.
    if (box + ImGui::CalcTextSize(label, nullptr, true).x <= ImGui::GetContentRegionAvail().x) {
        const bool changed = ImGui::Checkbox(label, &value);
        probe_last_item(label);
        return changed;
    }
    // A label too long for the row wraps beside the box, and a click on it ticks the box as well.
    const std::string_view full(label);
    const std::string shown(full.substr(0, full.find("##")));
    ImGui::PushID(label);
    bool changed = ImGui::Checkbox("##check", &value);
    // Recorded before the text is drawn, so the probe covers the box alone.
    probe_last_item(label);
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    ImGui::TextWrapped("%s", shown.c_str());
    // The text is an item separate from the box, so its click has to flip the value here.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        value = !value;
        changed = true;
    }
    ImGui::PopID();
    return changed;
}

bool button_field(const char* label) {
    const bool clicked = ImGui::Button(label);
    probe_last_item(label);
    return clicked;
}

bool small_button_field(const char* label) {
    const bool clicked = ImGui::SmallButton(label);
    probe_last_item(label);
    return clicked;
}

bool color_field(const char* label, Color& color, bool alpha) {
    float c[4] = {color.r, color.g, color.b, color.a};
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                      (alpha ? ImGuiColorEditFlags_AlphaBar : ImGuiColorEditFlags_NoAlpha);
    const bool changed = alpha ? ImGui::ColorEdit4(label, c, flags) : ImGui::ColorEdit3(label, c, flags);
    probe_last_item(label);
    // Without alpha the stored alpha is kept, since the three-channel editor doesn't edit it.
    if (changed) color = {c[0], c[1], c[2], alpha ? c[3] : color.a};
    return changed;
}

bool text_field(const char* label, std::string& text, const char* hint) {
    const bool changed = input_string(label, text, hint);
    probe_last_item(label);
    return changed;
}

// Reports once, when the field loses focus, instead of on each keystroke. While the field is
// active its text is kept in `t_editing`; the first inactive frame hands over the text from the
// last active one and drops the entry. It returns true even if that text equals `current`, so a
// caller that cares must compare.
bool commit_text_field(const char* label, const std::string& current, std::string& committed) {
    const ImGuiID id = ImGui::GetID(label);
    auto it = t_editing.find(id);
    std::string text = it != t_editing.end() ? it->second : current;
    input_string(label, text, nullptr);
    probe_last_item(label);
    if (ImGui::IsItemActive()) {
        t_editing[id] = text;
        return false;
    }
    // No entry means the field was not being edited, so there is nothing to commit.
    if (it == t_editing.end()) return false;
    committed = std::move(it->second);
    t_editing.erase(it);
    return true;
}

bool choice_combo(const char* id, const std::string& closed, std::span<const std::string> choices, size_t& chosen,
                  float width) {
    bool changed = false;
    if (width > 0) ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(id, closed.c_str());
    // Recorded before the choices are drawn, as they would become the last item.
    probe_last_item(id);
    if (open) {
        for (size_t i = 0; i < choices.size(); ++i) {
            // The index as id keeps choices of equal name apart.
            ImGui::PushID(static_cast<int>(i));
            // Picking the current choice again reports no change, which spares the caller an empty
            // edit. A `chosen` beyond the list simply marks nothing.
            if (ImGui::Selectable(choices[i].c_str(), i == chosen) && i != chosen) {
                chosen = i;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool optional_choice_combo(const char* id, const std::string& closed, const char* none_text,
                           std::span<const std::string> choices, std::optional<size_t>& chosen) {
    bool changed = false;
    const bool open = ImGui::BeginCombo(id, closed.c_str());
    probe_last_item(id);
    if (open) {
        // Choosing the empty entry counts as a change only if something was chosen before.
        if (ImGui::Selectable(none_text, !chosen) && chosen) {
            chosen.reset();
            changed = true;
        }
        for (size_t i = 0; i < choices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(choices[i].c_str(), chosen == i) && chosen != i) {
                chosen = i;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

std::string_view transform_property_name(TransformProperty p) {
    static constexpr std::string_view names[] = {"rotate", "x", "y", "scaleX", "scaleY", "shearY"};
    const size_t i = static_cast<size_t>(p);
    // A value outside the six names falls back to "rotate".
    return i < 6 ? names[i] : names[0];
}

bool property_choice_combo(const char* id, const std::string& closed_prefix, TransformProperty& value) {
    // Must keep the order of `TransformProperty` and of the names above, as the index is cast to
    // the enum.
    static const std::vector<std::string> names = {"rotate", "x", "y", "scaleX", "scaleY", "shearY"};
    size_t chosen = static_cast<size_t>(value);
    if (!choice_combo(id, closed_prefix + std::string(transform_property_name(value)), names, chosen)) return false;
    value = static_cast<TransformProperty>(chosen);
    return true;
}

// Gives the equal width left for each field after the labels and two gaps per label. With 300
// available, two labels of 20 and a spacing of 8, 300 - 2 * 36 = 228 leaves 114 each; the result
// is at least 30.
float fields_width(std::initializer_list<const char*> labels) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float room = ImGui::GetContentRegionAvail().x;
    for (const char* label : labels)
        room -= ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.ItemSpacing.x;
    return std::max(room / float(labels.size()), 30.0f);
}

// Puts the fields on one line if they fit or if `per_line` is 0, and otherwise breaks after
// `per_line` fields: five fields at two per line give rows of 2, 2 and 1.
bool number_fields(std::initializer_list<NumberFieldSpec> fields, size_t per_line) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x, avail = ImGui::GetContentRegionAvail().x;
    const std::vector<NumberFieldSpec> all(fields);
    // A field is its label, a gap and the field itself; fields on a line have a gap between them.
    auto fixed = [&](size_t field) {
        return ImGui::CalcTextSize(all[field].label, nullptr, true).x + spacing +
               expression_field_width(all[field].value);
    };
    auto room_left = [&](size_t begin, size_t end) {
        float used = float(end - begin - 1) * spacing;
        for (size_t i = begin; i < end; ++i) used += fixed(i);
        return avail - used;
    };
    if (per_line == 0 || room_left(0, all.size()) >= 0) per_line = all.size();
    bool changed = false;
    for (size_t begin = 0; begin < all.size(); begin += per_line) {
        const size_t end = std::min(begin + per_line, all.size());
        // Spare width is shared equally within the line: 40 left over for two fields adds 20 to
        // each. A line that is too wide adds nothing and keeps the base widths.
        const float extra = std::max(room_left(begin, end), 0.0f) / float(end - begin);
        for (size_t i = begin; i < end; ++i) {
            if (i > begin) ImGui::SameLine();
            // Pushed, not set for the next item: the label is an item of its own.
            ImGui::PushItemWidth(expression_field_width(all[i].value) + extra);
            changed |= number_field(all[i].label, all[i].value, all[i].speed);
            ImGui::PopItemWidth();
        }
    }
    return changed;
}

void strong_text(const std::string& text) {
    // The theme has one font; the strong style is the bright text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

void weak_text(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // Passing the text through "%s" keeps percent signs in it from being read as formats.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// Text with any visible character comes back untrimmed: " a " keeps its blanks, while "" and " \t"
// give none.
std::optional<std::string> unless_blank(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    return text;
}

}  // namespace rw
