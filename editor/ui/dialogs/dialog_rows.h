#pragma once
// Rows shared by the dialog bodies.
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/app/document_names.h"
#include "editor/app/state.h"

namespace rw::dialog_rows {

// The width of a dialog's text field or combo box: a common width, or more when its text needs it
// (an auto-sized window would otherwise give the field a share of a width the field decides).
float field_width(const std::string& text);

// A single-line text field on a std::string, of the standard width, no length limit.
bool text_field(const char* id, std::string& text);
// "Name:" and the field on EditorApp.dialog_text.
void name_row(EditorApp& app);
// A combo box by id whose closed text is `label` + the name at the index (empty when out of range).
bool labelled_name_combo(const char* id, const char* label, const std::vector<std::string>& names, size_t& index);

// The dialog's rows scroll in a body of their own, so that the button row below it stays in view
// however small the window is. dialog_window opens the body; the button row ends it first.
void begin_body(ImVec2 room);
void end_body();

// Link-style text: returns true when clicked; `tooltip` shown on hover when not null.
bool link_text(const char* text, const char* tooltip = nullptr);

}  // namespace rw::dialog_rows
