/*
 * Narrows the selection to bones that still exist before the snapshot, so a stale selection leaves
 * the undo history untouched.
 */
#include "editor/app/keys/key_selected_bones.h"

#include "editor/app/keys/bone_keys.h"

namespace rw {

void key_selected_bones(EditorApp& app, bool constrained) {
    const std::vector<size_t> bones = valid_selected_bones(app);
    if (bones.empty()) return;
    if (app.current_animation()) app.push_undo();
    for (size_t b : bones) {
        if (constrained) key_constrained_bone(app, b);
        else key_bone(app, b);
    }
}

}  // namespace rw
