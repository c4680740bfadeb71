#include <gtest/gtest.h>

#include "editor/app/keys/key_frames.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

KeyPress key(Key k, bool ctrl = false, bool shift = false, bool repeat = false) {
    return KeyPress{k, ctrl, shift, false, repeat};
}

struct Rig : UiHarness {
    Rig() {
        app->load_file(test::demo_path("bird"));
        frame();
        app->selection.bones = {1};  // body
        // An empty animation, so every key a command writes is a new one.
        app->document.animations.push_back(std::make_shared<const Animation>());
        app->selected_animation = app->document.animations.size() - 1;
        app->rebuild_runtime();
    }
    size_t keys_in_animation() const {
        size_t n = 0;
        for (const Timeline& t : app->current_animation()->timelines) n += key_count(t);
        return n;
    }
};

TEST(Shortcuts, ToolKeysAndTheirOrder) {
    UiHarness ui;
    const std::pair<Key, Tool> table[] = {{Key::V, Tool::Select}, {Key::T, Tool::Move},     {Key::R, Tool::Rotate},
                                          {Key::S, Tool::Scale},  {Key::B, Tool::CreateBone}, {Key::M, Tool::Vertices},
                                          {Key::H, Tool::Pan},    {Key::W, Tool::Weights}};
    for (const auto& [k, tool] : table) {
        ui.app->tool = tool == Tool::Select ? Tool::Pan : Tool::Select;
        ui.frame(1.0f / 60, {key(k, false, true)});  // Shift does not matter
        EXPECT_EQ(ui.app->tool, tool) << int(k);
    }
    EXPECT_TRUE(ui.app->view.show_weights);
    // Of several tool keys in one frame the last in the fixed order wins; Ctrl+S is no tool key.
    ui.frame(1.0f / 60, {key(Key::H), key(Key::V)});
    EXPECT_EQ(ui.app->tool, Tool::Pan);
    ui.frame(1.0f / 60, {key(Key::V)});
    ui.frame(1.0f / 60, {key(Key::S, true)});
    EXPECT_EQ(ui.app->tool, Tool::Select);
    // Ctrl+M mirrors the canvas and, through M, takes the Vertices tool.
    ui.frame(1.0f / 60, {key(Key::M, true)});
    EXPECT_TRUE(ui.app->view.mirror);
    EXPECT_EQ(ui.app->tool, Tool::Vertices);
}

TEST(Shortcuts, KeyingTakesOneSnapshotAndOneUndoTakesItBack) {
    Rig ui;
    ui.app->animate_mode = true;
    const size_t before = ui.keys_in_animation();
    const size_t undo_depth = ui.app->undo_stack.size();
    ui.frame(1.0f / 60, {key(Key::K)});
    EXPECT_EQ(ui.keys_in_animation(), before + 4);  // rotate, translate, scale, shear
    EXPECT_EQ(ui.app->undo_stack.size(), undo_depth + 1);
    ui.frame(1.0f / 60, {key(Key::Z, true)});
    EXPECT_EQ(ui.keys_in_animation(), before);
    // A held K repeats at most once per frame.
    ui.frame(1.0f / 60, {key(Key::K), key(Key::K, false, false, true), key(Key::K, false, false, true)});
    EXPECT_EQ(ui.app->undo_stack.size(), undo_depth + 1);
    // Ctrl+Y and Ctrl+Shift+Z redo.
    ui.frame(1.0f / 60, {key(Key::Z, true)});
    ui.frame(1.0f / 60, {key(Key::Y, true)});
    EXPECT_EQ(ui.keys_in_animation(), before + 4);
    ui.frame(1.0f / 60, {key(Key::Z, true)});
    ui.frame(1.0f / 60, {key(Key::Z, true, true)});
    EXPECT_EQ(ui.keys_in_animation(), before + 4);
}

TEST(Shortcuts, ModeAndStopRules) {
    Rig ui;
    // Tab then K in one frame from setup mode: animate mode, and the bones are keyed.
    const size_t before = ui.keys_in_animation();
    ui.frame(1.0f / 60, {key(Key::Tab), key(Key::K)});
    EXPECT_TRUE(ui.app->animate_mode);
    EXPECT_EQ(ui.keys_in_animation(), before + 4);
    // Shift+K in setup mode does nothing but lets a tool key of the frame act.
    ui.frame(1.0f / 60, {key(Key::Tab)});
    ASSERT_FALSE(ui.app->animate_mode);
    const size_t depth = ui.app->undo_stack.size();
    ui.frame(1.0f / 60, {key(Key::K, false, true), key(Key::R, false, true)});
    EXPECT_EQ(ui.app->tool, Tool::Rotate);
    EXPECT_EQ(ui.app->undo_stack.size(), depth);
    // Ctrl+D in animate mode duplicates nothing and stops the frame.
    ui.app->animate_mode = true;
    ui.app->selection.slot = 0;
    const size_t slots = ui.app->document.slots.size();
    ui.frame(1.0f / 60, {key(Key::D, true), key(Key::V)});
    EXPECT_EQ(ui.app->document.slots.size(), slots);
    EXPECT_EQ(ui.app->tool, Tool::Rotate);
    ui.app->animate_mode = false;
    ui.frame(1.0f / 60, {key(Key::D, true)});
    EXPECT_EQ(ui.app->document.slots.size(), slots + 1);
    // I toggles isolation; Shift+I shows everything again.
    ui.app->hidden_slots = {1, 2};
    ui.frame(1.0f / 60, {key(Key::I)});
    EXPECT_TRUE(ui.app->isolate);
    ui.frame(1.0f / 60, {key(Key::I, false, true)});
    EXPECT_FALSE(ui.app->isolate);
    EXPECT_TRUE(ui.app->hidden_slots.empty());
}

TEST(Shortcuts, DeleteTakesKeysFirstThenTheBoneButNeverWithAVertexSelected) {
    Rig ui;
    const size_t bones = ui.app->document.bones.size();
    ui.app->selection.vertex = 0;
    ui.frame(1.0f / 60, {key(Key::Delete)});
    EXPECT_EQ(ui.app->document.bones.size(), bones);
    ui.app->selection.vertex.reset();
    ui.app->selection.bones = {3};  // eye, a leaf
    ui.frame(1.0f / 60, {key(Key::Backspace)});
    EXPECT_EQ(ui.app->document.bones.size(), bones - 1);
    // A selection left stale by another change deletes nothing.
    ui.app->selection.bones = {99};
    ui.frame(1.0f / 60, {key(Key::Delete)});
    EXPECT_EQ(ui.app->document.bones.size(), bones - 1);
}

TEST(Shortcuts, FrameStepsAndEnds) {
    Rig ui;
    ui.app->document.fps = 24;
    ui.app->time = 0;
    ui.frame(0, {key(Key::Left)});
    EXPECT_FLOAT_EQ(ui.app->time, 0);
    ui.frame(0, {key(Key::Right), key(Key::Right, false, false, true)});  // once per frame
    EXPECT_FLOAT_EQ(ui.app->time, 1.0f / 24);
    ui.app->document.fps = 0;
    ui.frame(0, {key(Key::Right)});
    EXPECT_FLOAT_EQ(ui.app->time, 1.0f / 24 + 0.033333335f);
    ui.frame(0, {key(Key::End)});
    EXPECT_FLOAT_EQ(ui.app->time, ui.app->current_duration());
    ui.frame(0, {key(Key::Home)});
    EXPECT_FLOAT_EQ(ui.app->time, 0);
}

TEST(Shortcuts, NothingActsWhileATextFieldHasTheKeyboard) {
    Rig ui;
    static char text[32] = "abc";
    bool focus = true;
    ui.extra = [&] {
        ImGui::SetNextWindowPos(ImVec2(400, 300));
        ImGui::Begin("typing");
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("##t", text, sizeof text);
        ImGui::End();
    };
    ui.frame();
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const size_t bones = ui.app->document.bones.size();
    ui.app->selection.bones = {3};
    ui.frame(1.0f / 60, {key(Key::Delete), key(Key::Z, true), key(Key::T)});
    EXPECT_EQ(ui.app->document.bones.size(), bones);
    EXPECT_EQ(ui.app->tool, Tool::Select);
}

TEST(Shortcuts, SaveKeysOpenTheirDialogsAfterTheFrame) {
    Rig ui;
    ui.app->file_path.reset();
    ui.frame(1.0f / 60, {key(Key::S, true)});  // no file yet: save asks where
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].kind, "save");
    ui.frame(1.0f / 60, {key(Key::S, true, true)});
    ASSERT_EQ(ui.dialogs.calls.size(), 2u);
    EXPECT_EQ(ui.dialogs.calls[1].kind, "save");
    EXPECT_EQ(ui.app->tool, Tool::Select);  // Ctrl+S is not the Scale tool
}

}  // namespace
}  // namespace rw
