#include "editor/app/keys/key_selected_bones.h"

#include "editor/app/keys/bone_keys.h"

namespace rw {

void key_selected_bones(EditorApp& app, bool constrained) {
    std::vector<size_t> bones;
    for (size_t b : app.selection.bones)
        if (b < app.document.bones.size()) bones.push_back(b);
    if (bones.empty()) return;
    if (app.current_animation()) app.push_undo();
    for (size_t b : bones) {
        if (constrained) key_constrained_bone(app, b);
        else key_bone(app, b);
    }
}

}  // namespace rw
