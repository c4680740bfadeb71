// The editor's keyboard shortcuts, once per frame after the playback step: at most one action per
// key and frame, nothing while a text field has the keyboard.
#include <imgui.h>

#include <algorithm>

#include "editor/app/actions/import.h"
#include "editor/app/commands/structure.h"
#include "editor/app/keys/selected_keys.h"
#include "editor/app/keys/key_selected_bones.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"

namespace rw {

void handle_shortcuts(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    // 0. Typing into a field is never a shortcut.
    if (ImGui::GetIO().WantTextInput) return;
    if (ui.keys.empty()) return;

    // The modifiers held during the frame: ImGui's state, or what any key event of it carried (a
    // quick Ctrl+Z can be over before the frame reads the keyboard).
    bool ctrl = ImGui::GetIO().KeyCtrl, shift = ImGui::GetIO().KeyShift;
    for (const KeyPress& k : ui.keys) {
        ctrl = ctrl || k.ctrl;
        shift = shift || k.shift;
    }
    auto pressed = [&](Key key) { return ui.pressed(key); };

    // The GUI size: the host rebuilds the fonts for it before the next frame.
    if (ctrl && (pressed(Key::Plus) || pressed(Key::Minus))) {
        const float scale = stepped_ui_scale(state.ui_scale, pressed(Key::Plus) ? 1 : -1);
        if (scale != state.ui_scale) ui.ui_scale = state.ui_scale = scale;
        return;
    }

    // 1. and 2.
    if (ctrl && pressed(Key::O)) {
        run_guarded(app, state, ui, {GuardedAction::Kind::Open, {}});
        return;
    }
    if (ctrl && pressed(Key::D)) {
        if (app.selection.slot && *app.selection.slot < app.document.slots.size() && !app.animate_mode)
            duplicate_slot(app, *app.selection.slot);
        return;
    }
    // 3. Isolation.
    if (pressed(Key::I) && !ctrl) {
        if (shift) {
            app.hidden_slots.clear();
            app.isolate = false;
        } else {
            app.isolate = !app.isolate;
        }
        return;
    }
    // 4. File dialogs behind Ctrl.
    if (ctrl) {
        if (pressed(Key::I)) {
            ui.after_frame.push_back([&app] { import_psd_dialog(app); });
            return;
        }
        if (shift && pressed(Key::S)) {
            ui.after_frame.push_back([&app] { app.save_as_dialog(); });
            return;
        }
    }
    // 5. Mode keys.
    if (pressed(Key::W)) {
        app.tool = Tool::Weights;
        app.view.show_weights = true;
    }
    if (ctrl && pressed(Key::M)) app.view.mirror = !app.view.mirror;
    if (shift && pressed(Key::K) && app.animate_mode) {
        key_selected_bones(app, true);
        return;
    }

    // 6. The rest, read at once and acted on in a fixed order.
    if (pressed(Key::Space)) app.toggle_play();
    const std::pair<Key, Tool> tools[] = {{Key::V, Tool::Select},     {Key::T, Tool::Move},
                                          {Key::R, Tool::Rotate},     {Key::S, Tool::Scale},
                                          {Key::B, Tool::CreateBone}, {Key::M, Tool::Vertices},
                                          {Key::H, Tool::Pan}};
    for (const auto& [key, tool] : tools)
        if (pressed(key) && !(key == Key::S && ctrl)) app.tool = tool;
    if (pressed(Key::F)) app.fit_view(state.canvas_height);
    if (pressed(Key::Tab)) {
        app.animate_mode = !app.animate_mode;
        app.clear_pose_overrides();
    }
    if (pressed(Key::K) && !shift && app.animate_mode) key_selected_bones(app, false);
    if (pressed(Key::Delete) || pressed(Key::Backspace)) {
        if (!app.selection.keys.empty()) {
            delete_selected_keys(app);
        } else if (!app.selection.vertex && !app.selection.bones.empty() &&
                   app.selection.bones.front() < app.document.bones.size()) {
            delete_bones(app, app.selection.bones.front());
        }
    }
    if (ctrl && !shift && pressed(Key::Z)) app.undo();
    if (ctrl && (pressed(Key::Y) || (shift && pressed(Key::Z)))) app.redo();
    if (ctrl && !shift && pressed(Key::S)) ui.after_frame.push_back([&app] { app.save_project(); });
    const float fps = app.document.fps;
    const float step = fps > 0 ? 1.0f / fps : 1.0f / 30.0f;
    if (pressed(Key::Left)) app.set_time(std::max(app.time - step, 0.0f));
    if (pressed(Key::Right)) app.set_time(app.time + step);
    if (pressed(Key::Home)) app.set_time(0);
    if (pressed(Key::End)) app.set_time(app.current_duration());
}

}  // namespace rw
