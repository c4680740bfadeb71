#pragma once
// Shared by the constraint sections.
#include <cstddef>

#include "editor/app/state.h"

namespace rw {

// "Constraint löschen": the constraint leaves the document with its keys; the selection is cleared.
void delete_constraint_button(EditorApp& app, ConstraintKind kind, size_t index);

}  // namespace rw
