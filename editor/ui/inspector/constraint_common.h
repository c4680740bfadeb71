#pragma once
// Shared by the constraint sections.
#include <cstddef>

#include "editor/app/state.h"

namespace rw {

// "Constraint löschen": the constraint leaves the document with its keys; the selection is cleared.
void delete_constraint_button(EditorApp& app, ConstraintKind kind, size_t index);
// Whether a runtime change is keyed at once (auto-key with a selected animation).
bool auto_keys(const EditorApp& app);

}  // namespace rw
