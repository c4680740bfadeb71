#pragma once
// What every inspector row shares: the one rule by which a row's edit reaches the document (one undo
// snapshot per gesture, then the modified mark and, where the runtime depends on the value, the
// rebuild), and the small widgets the rows are made of.
#include <imgui.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/app/document_names.h"
#include "editor/app/state.h"

namespace rw {

// Whether the runtime instance depends on the value a row writes.
enum class Rebuild : bool { No = false, Yes = true };

// Called once per frame before the rows: a gesture (a drag, the typing in a field) ends when its
// widget stops being active.
void begin_inspector_frame();

// The document-edit rule. A row that changed (`changed`) takes one undo snapshot per gesture: the first
// change of a drag or of typing takes it, the later frames of the same gesture do not; a click takes
// one each time. Returns `changed`, so that the row writes only then and calls finish_edit after.
bool begin_edit(EditorApp& app, bool changed);
void finish_edit(EditorApp& app, Rebuild rebuild);
// begin_edit, write(), finish_edit.
template <class Write>
void edit_document(EditorApp& app, bool changed, Rebuild rebuild, Write&& write) {
    if (!begin_edit(app, changed)) return;
    write();
    finish_edit(app, rebuild);
}
// Whether a runtime change is keyed at once (auto-key with a selected animation); without it an
// animate-mode edit only poses.
bool auto_keys(const EditorApp& app);
// A key button or an auto-key: the key command writes the document's animation, so it takes the
// snapshot of the gesture first (one per click, one per drag with auto-key).
template <class Key>
void key_edit(EditorApp& app, Key&& key) {
    if (!begin_edit(app, true)) return;
    key();
}

// Where the rows drew their widgets in this frame: (section, label) → rectangle. Headless tests use
// it to aim their pointer and keyboard input at the real widgets.
struct RowProbe {
    std::string section, label;
    ImVec2 min, max;
};
const std::vector<RowProbe>& row_probes();
void set_probe_section(std::string section);
void probe_last_item(std::string_view label);

// Widgets. Each registers itself with the probes and reports a change.
bool number_field(const char* label, float& value, float speed);
bool int_field(const char* label, int32_t& value, float speed, int32_t min, int32_t max, const char* format = "%d");
bool slider_field(const char* label, float& value, float min, float max, bool logarithmic = false);
bool int_slider_field(const char* label, int32_t& value, int32_t min, int32_t max);
bool check_field(const char* label, bool& value);
bool button_field(const char* label);
bool small_button_field(const char* label);
bool color_field(const char* label, Color& color, bool alpha);
// A text field edited in place: reports every change.
bool text_field(const char* label, std::string& text, const char* hint = nullptr);
// A text field that keeps what the user types while it has focus and hands it over when the focus
// goes (Enter or a click elsewhere): true once, with the text in `committed`.
bool commit_text_field(const char* label, const std::string& current, std::string& committed);
// A combo box over choices; true when an entry other than the current one was chosen.
bool choice_combo(const char* id, const std::string& closed, std::span<const std::string> choices, size_t& chosen,
                  float width = 0);
bool optional_choice_combo(const char* id, const std::string& closed, const char* none_text,
                           std::span<const std::string> choices, std::optional<size_t>& chosen);
bool property_choice_combo(const char* id, const std::string& closed_prefix, TransformProperty& value);

// The field width that fits `count` labelled number fields side by side in what is left of the row.
float fields_width(std::initializer_list<const char*> labels);
// Labelled number fields that show their numbers whole: all on one line when they fit, else `per_line`
// to a line; the fields of a line share the room their labels and numbers leave. True when one changed.
struct NumberFieldSpec {
    const char* label;
    float& value;
    float speed;
};
bool number_fields(std::initializer_list<NumberFieldSpec> fields, size_t per_line);

std::string_view transform_property_name(TransformProperty p);
void strong_text(const std::string& text);
void weak_text(const std::string& text);

// Names: a rename to a name another element bears is refused with a status text, since the file
// keeps them by name. `taken` says whether another element bears the name.
template <class Taken>
bool accept_rename(EditorApp& app, const std::string& name, Taken&& taken) {
    if (name.empty()) return false;
    if (taken(name)) {
        app.status = "Name schon vergeben: " + name;
        return false;
    }
    return true;
}

// The text as typed when it is not blank after trimming, else none.
std::optional<std::string> unless_blank(const std::string& text);

}  // namespace rw
