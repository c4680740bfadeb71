#pragma once
// Keying the selected bones from the tool bar and the shortcuts: one undo snapshot for the whole
// command, so one undo takes back exactly the keys it wrote.
#include "editor/app/state.h"

namespace rw {

// key_bone (or key_constrained_bone) for each selected bone in selection order; bones the document
// no longer has are passed over. The snapshot is taken only when keys will be written (an animation
// is selected and a bone is left).
void key_selected_bones(EditorApp& app, bool constrained);

}  // namespace rw
