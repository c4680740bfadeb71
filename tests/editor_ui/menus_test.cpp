/*
 * Clicks through the menu bar and checks what the items do to the running editor: which change the
 * document and the undo stack, which open a dialog and with what presets, and which switch the
 * view alone. Items are found by their visible text in the menu's window, so a step draws a frame,
 * looks up the label, clicks it and reads the application's state. Tests with independent cases
 * build a new harness per case. The others keep one menu open or one document growing, so the
 * order of their steps matters.
 */
#include <gtest/gtest.h>

#include "editor/ui/dialogs/dialogs.h"
#include "tests/editor_ui/dialogs_fixture.h"

namespace rw {
namespace {

using test::UiHarness;

// Draws a frame first, so that a new harness already has a menu bar in which to find the label.
// The result of the click is passed on for the caller to assert.
bool open_menu(UiHarness& ui, const char* menu) {
    ui.frame();
    return ui.click_text(menu, "##MainMenuBar");
}

// ImGui names the window of a menu "##Menu_" plus a number, so text in such a window means that a
// menu is open. The frame comes first so that the last click has taken effect.
bool menu_open(UiHarness& ui) {
    ui.frame();
    return !ui.seen_in("##Menu_").text.empty();
}

// An item drawn disabled: its text is in the disabled text colour.
bool item_disabled(UiHarness& ui, const std::string& label) {
    // The state is read by hovering: the pointer goes onto the label, and ImGui then tells whether
    // the item under it is disabled. Nothing is clicked, so many labels can be asked while the
    // menu stays open.
    auto at = ui.seen_in("##Menu_").find(label);
    // A label that is not found gives false, just as an enabled item does; ItemsInOrder is the
    // test for the presence of the items.
    if (!at) return false;
    ui.move_to(*at);
    ui.frame();
    ui.frame();
    return GImGui->HoveredIdDisabled;
}

TEST(EditMenu, ItemsInOrder) {
    UiHarness ui;
    ASSERT_TRUE(open_menu(ui, "Bearbeiten"));
    const char* items[] = {"Rückgängig   Strg+Z", "Wiederholen   Strg+Y", "Slot duplizieren   Strg+D", "Bone hinzufügen",
                           "Slot hinzufügen", "Attachment hinzufügen…", "IK-Constraint… (Bones auswählen, Ziel wählen)",
                           "Transform-Constraint…", "Path-Constraint… (Slot mit Pfad wählen)",
                           "Physik-Constraint… (Bone auswählen)", "Skins zusammenführen…", "Probleme anzeigen…",
                           "Event anlegen…", "Skin anlegen…", "Slider anlegen…"};
    const test::SeenText menu = ui.seen_in("##Menu_");
    // Each item has to lie lower than the one before it; -1 lets the first one pass at any height
    // on the screen.
    float last_y = -1;
    for (const char* item : items) {
        auto at = menu.find(item);
        ASSERT_TRUE(at) << item;
        EXPECT_GT(at->y, last_y) << item;
        last_y = at->y;
    }
}

TEST(EditMenu, WhenItemsAreDisabled) {
    struct Case {
        const char* what;
        std::function<void(EditorApp&)> setup;
        // The labels are the start of an item's text, without its shortcut or hint. An item in
        // neither list is not tested in that case.
        std::vector<std::string> disabled, enabled;
    };
    const Case cases[] = {
        {"fresh: no history, nothing selected", [](EditorApp&) {},
         {"Rückgängig", "Wiederholen", "Slot duplizieren", "Slot hinzufügen", "Attachment hinzufügen…",
          "Physik-Constraint…"},
         {"Bone hinzufügen", "IK-Constraint…", "Transform-Constraint…", "Path-Constraint…", "Skins zusammenführen…",
          "Probleme anzeigen…", "Event anlegen…", "Skin anlegen…", "Slider anlegen…"}},
        {"history both ways, slot and bone selected",
         [](EditorApp& a) {
             a.push_undo();
             // Fills the redo stack directly, so that "Wiederholen" has something to repeat
             // without an undo having been run.
             a.redo_stack.push_back(a.document);
             a.selection.slot = 0;
             a.selection.bones = {1};
         },
         {},
         {"Rückgängig", "Wiederholen", "Slot duplizieren", "Slot hinzufügen", "Attachment hinzufügen…",
          "Physik-Constraint…"}},
        {"slot selected in animate mode",
         [](EditorApp& a) {
             a.selection.slot = 0;
             a.animate_mode = true;
         },
         {"Slot duplizieren"},
         {"Attachment hinzufügen…"}},
        {"selection past the end",
         [](EditorApp& a) {
             // The rig has 2 slots and 4 bones, so 7 and 9 name nothing. The items have to compare
             // the index with the document, not just ask whether something is selected.
             a.selection.slot = 7;
             a.selection.bones = {9};
         },
         {"Slot duplizieren", "Slot hinzufügen", "Attachment hinzufügen…", "Physik-Constraint…"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiHarness ui;
        // The rig goes in before the setup, which selects its slots and bones and in one case
        // copies the document.
        test::use_document(ui, test::dialog_rig());
        c.setup(*ui.app);
        ASSERT_TRUE(open_menu(ui, "Bearbeiten"));
        for (const std::string& label : c.disabled) EXPECT_TRUE(item_disabled(ui, label)) << label;
        for (const std::string& label : c.enabled) EXPECT_FALSE(item_disabled(ui, label)) << label;
    }
}

TEST(EditMenu, CommandsRunAndTheMenuCloses) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    EditorApp& app = *ui.app;

    // Bone hinzufügen: under the first root bone without a selection, 50 along its x axis, selected.
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Bone hinzufügen"));
    EXPECT_FALSE(menu_open(ui));
    ASSERT_EQ(app.document.bones.size(), 5u);
    EXPECT_EQ(app.document.bones[4].parent, std::optional<size_t>(0));
    EXPECT_EQ(app.document.bones[4].x, 50);
    EXPECT_EQ(app.document.bones[4].y, 0);
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{4}));
    // ... under the selected bone when there is one.
    app.selection.bones = {2};
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Bone hinzufügen"));
    EXPECT_EQ(app.document.bones[5].parent, std::optional<size_t>(2));
    EXPECT_EQ(app.undo_stack.size(), 2u);

    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Slot hinzufügen"));
    ASSERT_EQ(app.document.slots.size(), 3u);
    // A new bone becomes the selection, so the slot lands on bone 5, added one step earlier.
    EXPECT_EQ(app.document.slots[2].bone, 5u);
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(2));

    app.selection.slot = 0;
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Slot duplizieren"));
    EXPECT_EQ(app.document.slots.size(), 4u);
    // The copy of slot 0 goes right behind its original, at 1 and not at the end, so the slots
    // after it move up by one.
    EXPECT_EQ(app.document.slots[1].name, "body 2");
    // Two bones, a slot and the copy make four snapshots. Undo and redo below then take the slots
    // from 4 to 3 and back.
    EXPECT_EQ(app.undo_stack.size(), 4u);

    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Rückgängig"));
    EXPECT_EQ(app.document.slots.size(), 3u);
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Wiederholen"));
    EXPECT_EQ(app.document.slots.size(), 4u);

    // In a skeleton without bones, a root bone.
    SkeletonData empty;
    empty.skins = {Skin("default")};
    test::use_document(ui, std::move(empty));
    // Drops the bone selection left from the previous document, which has no counterpart in one
    // without bones.
    app.selection = {};
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Bone hinzufügen"));
    ASSERT_EQ(app.document.bones.size(), 1u);
    EXPECT_FALSE(app.document.bones[0].parent);
}

TEST(EditMenu, DialogItemsPresetTheirDialogs) {
    // A null text or an empty choice means that the dialog leaves that field alone; the expected
    // value is then the old one, set before the click.
    struct Case {
        const char* item;
        DialogKind kind;
        const char* text;
        std::optional<size_t> choice;
    };
    const Case cases[] = {
        {"Attachment hinzufügen…", DialogKind::CreateAttachment, "attachment", 0},
        {"IK-Constraint…", DialogKind::CreateIk, "ik", 0},
        {"Transform-Constraint…", DialogKind::CreateTransform, "transform", 0},
        {"Path-Constraint…", DialogKind::CreatePath, "path", 0},
        {"Physik-Constraint…", DialogKind::CreatePhysics, "leg_physics", std::nullopt},
        {"Skins zusammenführen…", DialogKind::MergeSkins, nullptr, 0},
        {"Event anlegen…", DialogKind::CreateEvent, "event", std::nullopt},
        {"Skin anlegen…", DialogKind::CreateSkin, "skin", std::nullopt},
        {"Slider anlegen…", DialogKind::CreateSlider, "slider", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        UiHarness ui;
        test::use_document(ui, test::dialog_rig());
        EditorApp& app = *ui.app;
        app.selection.bones = {3, 1};
        app.selection.slot = 1;
        // Marker values that differ from the presets in the table: a field that still has its
        // marker after the click was not written.
        app.dialog_text = "old";
        app.dialog_choice = 5;
        app.dialog_numbers = {7, 7, 7, 7};
        app.dialog_flag = false;
        ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", c.item));
        EXPECT_FALSE(menu_open(ui));
        EXPECT_EQ(app.dialog, c.kind);
        EXPECT_EQ(app.dialog_text, c.text ? c.text : "old");
        EXPECT_EQ(app.dialog_choice, c.choice.value_or(5));
        // The slider dialog sets all four numbers and the flag. Merging skins sets the first
        // number and leaves the 7s, and the other dialogs in the table leave all four.
        if (c.kind == DialogKind::CreateSlider) {
            EXPECT_EQ(app.dialog_numbers, (std::array<float, 4>{0, 1, 0, 0}));
            EXPECT_TRUE(app.dialog_flag);
        } else if (c.kind == DialogKind::MergeSkins) {
            EXPECT_EQ(app.dialog_numbers, (std::array<float, 4>{0, 7, 7, 7}));
        } else {
            EXPECT_EQ(app.dialog_numbers, (std::array<float, 4>{7, 7, 7, 7}));
        }
        EXPECT_TRUE(app.undo_stack.empty());
    }
}

TEST(ViewMenu, EveryOptionFlipsAndTheMenuStaysOpen) {
    UiHarness ui;
    EditorApp& app = *ui.app;
    struct Case {
        const char* label;
        bool* setting;
    };
    const Case cases[] = {
        {"Bilder", &app.view.show_images},
        {"Bones", &app.view.show_bones},
        {"Bone-Namen", &app.view.bone_names},
        {"Mesh-Triangles", &app.view.mesh_triangles},
        {"Mesh-Hülle", &app.view.mesh_hull},
        {"Region-Umrisse", &app.view.region_outlines},
        {"Bounding Boxes", &app.view.bounding_boxes},
        {"Pfade", &app.view.paths},
        {"Clipping", &app.view.clipping},
        {"Points", &app.view.points},
        {"Raster", &app.view.grid},
        {"Viewport spiegeln   Strg+M", &app.view.mirror},
        {"Weights anzeigen (gewählter Bone)", &app.view.show_weights},
        {"Physik live simulieren (auch ohne Play)", &app.simulate_physics},
        {"Event-Audio abspielen", &app.audio.enabled},
    };
    ASSERT_TRUE(open_menu(ui, "Ansicht"));
    float last_y = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto at = ui.seen_in("##Menu_").find(c.label);
        ASSERT_TRUE(at);
        EXPECT_GT(at->y, last_y);
        last_y = at->y;
        // The old value is remembered, so the check does not depend on the defaults. menu_open
        // then draws the frame in which the next label is looked up.
        const bool before = *c.setting;
        ASSERT_TRUE(ui.click_text(c.label, "##Menu_"));
        EXPECT_EQ(*c.setting, !before);
        EXPECT_TRUE(menu_open(ui));
    }
    for (const char* label : {"Bone-Größe", "Physik zurücksetzen", "Pixel-Art-Filter (nearest)", "Alles einpassen   F"})
        EXPECT_TRUE(ui.seen_in("##Menu_").contains(label)) << label;
    EXPECT_FALSE(app.modified);
    EXPECT_TRUE(app.undo_stack.empty());
}

TEST(ViewMenu, BoneSizeSliderStaysInItsRange) {
    UiHarness ui;
    ASSERT_TRUE(open_menu(ui, "Ansicht"));
    auto label = ui.seen_in("##Menu_").find("Bone-Größe");
    ASSERT_TRUE(label);
    // Drag the slider, left of its label, far to the right and far to the left.
    const ImVec2 grip(label->x - 40, label->y);
    ui.move_to(grip);
    ui.frame();
    // The button stays down until its release below, which makes the moves one drag. 2000 pixels
    // lead far past the track on both sides, so the value has to stop at 3.0 and at 0.3.
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ui.move_to(ImVec2(grip.x + 2000, grip.y));
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app->view.bone_scale, 3.0f);
    ui.move_to(ImVec2(grip.x - 2000, grip.y));
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app->view.bone_scale, 0.3f);
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame();
    EXPECT_TRUE(menu_open(ui));
}

TEST(ViewMenu, PhysicsResetFitViewAndPixelArtFilter) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    EditorApp& app = *ui.app;
    // Physics reset: the runtime constraints restart at the skeleton's clock; the document stays.
    PhysicsConstraintData p;
    p.name = "tail";
    p.bone = 1;
    p.rotate = 1;
    app.document.physics.push_back(p);
    // Builds the runtime constraint from the document's. The clock and the motion values below are
    // set on that runtime copy, so they have to come after it.
    app.rebuild_runtime();
    app.skeleton.time = 2.5f;
    app.skeleton.physics[0].xOffset = 3;
    app.skeleton.physics[0].rotateVelocity = 4;
    ASSERT_TRUE(open_menu(ui, "Ansicht"));
    ASSERT_TRUE(ui.click_text("Physik zurücksetzen", "##Menu_"));
    EXPECT_EQ(app.skeleton.physics[0].xOffset, 0);
    EXPECT_EQ(app.skeleton.physics[0].rotateVelocity, 0);
    // The constraint's own clock restarts at the skeleton's 2.5, not at 0.
    EXPECT_EQ(app.skeleton.physics[0].lastTime, 2.5f);
    EXPECT_TRUE(menu_open(ui));

    // Fit view.
    app.view_pan = {1000, 1000};
    app.zoom = 0.01f;
    ASSERT_TRUE(ui.click_text("Alles einpassen", "##Menu_"));
    EXPECT_NE(app.view_pan[0], 1000);
    EXPECT_GT(app.zoom, 0.01f);

    // The filter reloads the page textures with nearest sampling.
    const size_t uploads = ui.textures.names.size();
    ASSERT_TRUE(ui.click_text("Pixel-Art-Filter", "##Menu_"));
    EXPECT_TRUE(app.textures.nearest);
    EXPECT_EQ(ui.textures.names.size(), uploads + app.atlas->pages.size());
    EXPECT_EQ(app.textures.textures.size(), app.atlas->pages.size());
    EXPECT_FALSE(app.modified);

    // Without an atlas: an empty cache and no message.
    app.new_document();
    app.status = "still";
    ASSERT_TRUE(ui.click_text("Pixel-Art-Filter", "##Menu_"));
    EXPECT_TRUE(app.textures.nearest);
    EXPECT_TRUE(app.textures.textures.empty());
    EXPECT_EQ(app.status, "still");
}

TEST(ViewMenu, FitViewWithoutAttachmentsLeavesTheView) {
    UiHarness ui;
    ui.app->view_pan = {12, 34};
    ui.app->zoom = 0.7f;
    ASSERT_TRUE(open_menu(ui, "Ansicht"));
    ASSERT_TRUE(ui.click_text("Alles einpassen", "##Menu_"));
    // With no attachments there is nothing to fit, so pan and zoom are compared exactly with the
    // values set above.
    EXPECT_EQ(ui.app->view_pan, (std::array<float, 2>{12, 34}));
    EXPECT_EQ(ui.app->zoom, 0.7f);
}

TEST(HelpMenu, AboutAndTheMakersPage) {
    UiHarness ui;
    ASSERT_TRUE(open_menu(ui, "Hilfe"));
    EXPECT_TRUE(ui.seen_in("##Menu_").contains(kMakerUrl));
    ASSERT_TRUE(ui.click_text(kMakerUrl, "##Menu_"));
    EXPECT_EQ(ui.urls.opened, (std::vector<std::string>{kMakerUrl}));
    // The link leaves the menu open, which the next click needs; the item for the about dialog
    // closes it.
    ASSERT_TRUE(menu_open(ui));
    ASSERT_TRUE(ui.click_text("Über Rigwright", "##Menu_"));
    EXPECT_EQ(ui.app->dialog, DialogKind::About);
    EXPECT_FALSE(menu_open(ui));
}

}  // namespace
}  // namespace rw
