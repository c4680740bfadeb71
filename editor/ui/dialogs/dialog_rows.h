#pragma once
// Rows shared by the dialog bodies.
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/app/document_names.h"
#include "editor/app/state.h"

namespace rw::dialog_rows {

// A single-line text field on a std::string, of the standard width, no length limit.
bool text_field(const char* id, std::string& text);
// "Name:" and the field on EditorApp.dialog_text.
void name_row(EditorApp& app);
// A combo box by id whose closed text is `label` + the name at the index (empty when out of range).
bool labelled_name_combo(const char* id, const char* label, const std::vector<std::string>& names, size_t& index);

// Link-style text: returns true when clicked; `tooltip` shown on hover when not null.
bool link_text(const char* text, const char* tooltip = nullptr);

}  // namespace rw::dialog_rows
