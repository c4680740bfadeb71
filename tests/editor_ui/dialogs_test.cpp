/*
 * Drives the editor's dialogs the way a user does and checks what they leave behind. A typical
 * test puts a document into the harness, opens a dialog through its menu item or opener function,
 * runs frames until it is laid out, then clicks or types at the texts it finds. Results are read
 * from the app's shared dialog fields, the document, the undo stack and the status line. Frames
 * have to run between opening and clicking, because clicks are aimed at text that has already been
 * drawn.
 */
#include <gtest/gtest.h>

#include <limits>

#include "editor/app/commands/create.h"
#include "editor/ui/dialogs/dialogs.h"
#include "tests/editor_ui/dialogs_fixture.h"

namespace rw {
namespace {

using test::UiHarness;

// ImGui keeps its record of a window after the window stops being drawn, so finding it by title is
// not enough. Active tells whether it was submitted in the latest frame.
bool window_shown(UiHarness& ui, const char* title) {
    ImGuiWindow* w = ui.window(title);
    return w && w->Active;
}

TEST(DialogWindow, NothingWithoutADialogAndTheTitleOfEachKind) {
    UiHarness ui;
    ui.frame();
    EXPECT_TRUE(ui.seen_in("Über Rigwright").text.empty());
    // The list is written out by hand, so a new kind is covered here once it is added. None is
    // left out because it means that no dialog is open.
    const DialogKind kinds[] = {DialogKind::About,           DialogKind::CreateSlider,     DialogKind::CreateIk,
                                DialogKind::CreateTransform, DialogKind::CreatePath,       DialogKind::CreateEvent,
                                DialogKind::CreateSkin,      DialogKind::CreateAnimation,  DialogKind::RenameAnimation,
                                DialogKind::CreateAttachment, DialogKind::CreatePhysics,   DialogKind::MergeSkins,
                                DialogKind::Problems};
    for (DialogKind kind : kinds) {
        const std::string title(dialog_title(kind));
        SCOPED_TRACE(title);
        // Setting the kind directly skips the opener and its presets, so the dialogs have to draw
        // from whatever the fields hold at that moment.
        ui.app->dialog = kind;
        // A window that sizes itself to its contents measures them in its first frame and has its
        // real size from the next one on, hence the pairs of frames throughout these tests.
        ui.frame();
        ui.frame();
        EXPECT_TRUE(window_shown(ui, title.c_str()));
        EXPECT_TRUE(ui.seen_in(title).contains(title));
    }
    // A centred window of the size of its contents.
    ui.app->dialog = DialogKind::CreateIk;
    ui.frame();
    ui.frame();
    ImGuiWindow* w = ui.window("IK-Constraint anlegen");
    // Position plus half the size gives the centre, so the check holds for whatever size the
    // contents need. The tolerance of 1 absorbs rounding to whole pixels.
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 600, 1);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 368, 1);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoMove);
}

TEST(DialogWindow, AbbrechenClosesInTheSameFrameAndChangesNothing) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    ui.app->selection.bones = {1};
    open_ik_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ui.click_text("Abbrechen", "IK-Constraint anlegen"));
    // Checked before the test runs another frame, so the click itself must have reset the kind.
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    // The window may already have been submitted in the frame that took the click, so it takes one
    // more frame to become inactive.
    ui.frame();
    EXPECT_FALSE(window_shown(ui, "IK-Constraint anlegen"));
    EXPECT_TRUE(ui.app->document.ik.empty());
    EXPECT_TRUE(ui.app->undo_stack.empty());
    // Since the old text survives closing, an opener has to write the fields its dialog relies on,
    // or the previous dialog's values would show up in it.
    EXPECT_EQ(ui.app->dialog_text, "ik") << "closing clears no field";
}

TEST(DialogWindow, AnotherOpenerReplacesTheOpenDialog) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    // Animation 1 of the rig is "run", which the rename opener must put in place of the "ik" left
    // by the first dialog.
    ui.app->selected_animation = 1;
    open_ik_dialog(*ui.app);
    ui.frame();
    ui.frame();
    open_rename_animation_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.app->dialog, DialogKind::RenameAnimation);
    EXPECT_EQ(ui.app->dialog_text, "run");
    EXPECT_FALSE(window_shown(ui, "IK-Constraint anlegen"));
    // The rig has two animations, so index 9 is past the end. The opener must fall back to an
    // empty name instead of reading out of range.
    ui.app->selected_animation = 9;
    open_rename_animation_dialog(*ui.app);
    EXPECT_EQ(ui.app->dialog_text, "");
}

TEST(AboutDialog, LogoHeadingCreditsLinksAndOk) {
    UiHarness ui;
    // The size comparison at the end needs a first measurement with the logo present, so a missing
    // logo ends the test here.
    ASSERT_TRUE(ui.app->logo);
    ASSERT_TRUE(test::open_menu_item(ui, "Hilfe", "Über Rigwright"));
    EXPECT_EQ(ui.app->dialog, DialogKind::About);
    ui.frame();
    const test::SeenText about = ui.seen_in("Über Rigwright");
    for (const char* text : {"Rigwright", "Von den Rigwright-Autoren", kMakerUrl, "Demo-Grafiken", "Rigwright-Website",
                             "Version", "OK"})
        EXPECT_TRUE(about.contains(text)) << text;
    // The logo is drawn with its texture, 180 points square.
    bool logo = false;
    // Looks through the commands of all draw lists for one that binds the logo's texture. The
    // integer id is widened through intptr_t to become an ImTextureID that can be compared.
    for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : ImGui::GetDrawData()->CmdLists[l]->CmdBuffer)
            logo = logo || cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<intptr_t>(ui.app->logo->id));
    EXPECT_TRUE(logo);
    EXPECT_GE(ui.window("Über Rigwright")->Size.x, 180);
    // Kept for the comparison with the dialog's height once the logo is gone.
    const float with_logo = ui.window("Über Rigwright")->Size.y;

    ASSERT_TRUE(ui.click_text("Rigwright-Website", "Über Rigwright"));
    ASSERT_TRUE(ui.click_text(kMakerUrl, "Über Rigwright"));
    // Comparing the whole vector checks the order of the two clicks and also that nothing else was
    // opened.
    EXPECT_EQ(ui.urls.opened, (std::vector<std::string>{kArtworkUrl, kMakerUrl}));
    // Taken before OK is clicked, so the check compares sizes and does not depend on the stack
    // being empty.
    const auto undo = ui.app->undo_stack.size();
    ASSERT_TRUE(ui.click_text("OK", "Über Rigwright"));
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    EXPECT_EQ(ui.app->undo_stack.size(), undo);
    EXPECT_FALSE(ui.app->modified);

    // Without a logo it starts with the heading.
    ui.app->logo = nullptr;
    open_about_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ui.frame();
    // Dropping the logo removes its 180 points and the one gap ImGui leaves between it and the
    // next item. With a spacing of 4, for example, the window would be 184 lower.
    EXPECT_NEAR(with_logo - ui.window("Über Rigwright")->Size.y, 180 + ImGui::GetStyle().ItemSpacing.y, 1);
}

TEST(NameChoiceCombo, PicksByPositionAndTheMorphMarkerSelectsNothing) {
    UiHarness ui;
    std::vector<std::string> names = {"a", "b", "c"};
    // The largest size_t lies past every position in the list, so it stands for no selection and
    // the first pick has to replace it.
    size_t index = std::numeric_limits<size_t>::max();
    bool changed = false;
    // The harness runs this while building a frame. It captures by reference, so names, index and
    // changed must outlive the frames, and the test can alter them between picks.
    ui.extra = [&] {
        ImGui::SetNextWindowPos(ImVec2(400, 400));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("combo_host");
        if (ImGui::BeginCombo("##c", "pick")) {
            // The call stands before the "or" on purpose. With changed first, a true value would
            // short-circuit and the entries would no longer be drawn.
            changed = name_choice_combo(names, index) || changed;
            ImGui::EndCombo();
        }
        // ImGui wants End after every Begin whatever Begin returned, while EndCombo belongs only
        // to a BeginCombo that returned true.
        ImGui::End();
    };
    ui.frame();
    ui.frame();
    // The first click opens the list, two frames lay it out, and the second click goes to the
    // popup, which is a window of its own whose name starts with "##Combo_". False means that one
    // of the texts could not be clicked.
    const auto pick = [&](const char* entry) {
        if (!ui.click_text("pick", "combo_host")) return false;
        ui.frame();
        ui.frame();
        return ui.click_text(entry, "##Combo_");
    };
    ASSERT_TRUE(pick("b"));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(changed);
    changed = false;
    ASSERT_TRUE(pick("b"));
    EXPECT_FALSE(changed) << "the selected entry changes nothing";
    // With no names the popup has no "b" to click, so the pick fails. The index must stay 1 even
    // though it no longer refers to an entry.
    names.clear();
    EXPECT_FALSE(pick("b"));
    EXPECT_EQ(index, 1u);
}

// Every creation dialog from its menu item: typed name, confirmation, the record, one undo snapshot.
TEST(CreationDialogs, FromTheMenuWithATypedNameToOneUndoableRecord) {
    // One row per menu item: the entry to click, the window it opens, the name filled in
    // beforehand and the label of the confirming button.
    struct Case {
        const char* item;
        const char* title;
        const char* preset;
        const char* confirm;
        std::function<std::string(const SkeletonData&)> created;  // the new record's name
    };
    // Each reader returns an empty string while its record is missing, so the same function proves
    // the creation and, after undo, the removal. The skin reader looks at index 2 because the rig
    // already brings two skins.
    const Case cases[] = {
        {"IK-Constraint…", "IK-Constraint anlegen", "ik", "Anlegen",
         [](const SkeletonData& d) { return d.ik.empty() ? "" : d.ik[0].name; }},
        {"Transform-Constraint…", "Transform-Constraint anlegen", "transform", "Anlegen",
         [](const SkeletonData& d) { return d.transform.empty() ? "" : d.transform[0].name; }},
        {"Path-Constraint…", "Path-Constraint anlegen", "path", "Anlegen",
         [](const SkeletonData& d) { return d.path.empty() ? "" : d.path[0].name; }},
        {"Physik-Constraint…", "Physik-Constraint anlegen", "arm_physics", "Anlegen",
         [](const SkeletonData& d) { return d.physics.empty() ? "" : d.physics[0].name; }},
        {"Event anlegen…", "Event anlegen", "event", "OK",
         [](const SkeletonData& d) { return d.events.empty() ? "" : d.events[0].name; }},
        {"Skin anlegen…", "Skin anlegen", "skin", "OK",
         [](const SkeletonData& d) { return d.skins.size() < 3 ? "" : d.skins[2].name; }},
        {"Slider anlegen…", "Slider / Morph anlegen", "slider", "Anlegen",
         [](const SkeletonData& d) { return d.sliders.empty() ? "" : d.sliders[0].name; }},
        {"Attachment hinzufügen…", "Attachment anlegen", "attachment", "Anlegen",
         [](const SkeletonData& d) {
             // Slot 1 matches the slot selected in the loop below, which is where the dialog
             // attaches the new item.
             const auto a = d.skins[0].get_attachment(1, "neu");
             return a ? a->name() : "";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh harness per row keeps records and snapshots of earlier rows out, so a stack size
        // of exactly 1 belongs to this row.
        UiHarness ui;
        test::use_document(ui, test::dialog_rig());
        // Two bones and a slot give every dialog in the table what it needs. Bone 1 is "arm",
        // which is where the preset "arm_physics" comes from.
        ui.app->selection.bones = {1, 2};
        ui.app->selection.slot = 1;
        ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", c.item));
        ui.frame();
        // Checked before typing, since typing replaces the preset.
        EXPECT_EQ(ui.app->dialog_text, c.preset);
        ASSERT_TRUE(window_shown(ui, c.title));
        ASSERT_TRUE(test::type_name(ui, c.title, "neu"));
        EXPECT_EQ(ui.app->dialog_text, "neu");
        ASSERT_TRUE(ui.click_text(c.confirm, c.title));
        EXPECT_EQ(ui.app->dialog, DialogKind::None);
        EXPECT_EQ(c.created(ui.app->document), "neu");
        EXPECT_EQ(ui.app->undo_stack.size(), 1u);
        EXPECT_TRUE(ui.app->modified);
        // A single undo must be enough to take the whole record away again.
        ui.app->undo();
        EXPECT_EQ(c.created(ui.app->document), "");
    }
}

TEST(CreationDialogs, AnimationDialogsCreateAndRename) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    open_new_animation_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(test::type_name(ui, "Animation anlegen", "walk"));
    ASSERT_TRUE(ui.click_text("OK", "Animation anlegen"));
    ASSERT_EQ(ui.app->document.animations.size(), 3u);
    // "walk" is taken, so creating adds a number to make the name unique. Renaming, further down,
    // refuses a taken name instead.
    EXPECT_EQ(ui.app->document.animations[2]->name, "walk2");
    // The new animation becomes the selected one, and the rename opener below depends on that.
    EXPECT_EQ(ui.app->selected_animation, std::optional<size_t>(2));

    open_rename_animation_dialog(*ui.app);
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.app->dialog_text, "walk2");
    ASSERT_TRUE(test::type_name(ui, "Animation umbenennen", "run"));
    ASSERT_TRUE(ui.click_text("OK", "Animation umbenennen"));
    EXPECT_EQ(ui.app->status, "Es gibt schon eine Animation namens 'run'");
    EXPECT_EQ(ui.app->document.animations[2]->name, "walk2");
    open_rename_animation_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(test::type_name(ui, "Animation umbenennen", "jump"));
    ASSERT_TRUE(ui.click_text("OK", "Animation umbenennen"));
    EXPECT_EQ(ui.app->document.animations[2]->name, "jump");
    // One snapshot comes from the creation and one from the accepted rename. The refused rename
    // must not leave any.
    EXPECT_EQ(ui.app->undo_stack.size(), 2u);
}

TEST(CreationDialogs, TargetsComeFromTheirComboBoxes) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    // Deliberately not in ascending order: hand, arm, leg. The dialog text and the created records
    // have to keep the order of selection.
    ui.app->selection.bones = {2, 1, 3};
    open_ik_dialog(*ui.app);
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.seen_in("IK-Constraint anlegen").contains("Bones (Auswahl): hand, arm, leg"));
    EXPECT_TRUE(ui.seen_in("IK-Constraint anlegen").contains("Ziel: root"));
    ASSERT_TRUE(test::pick(ui, "IK-Constraint anlegen", "Ziel:", "leg"));
    // The choice is the bone's index in the document, and "leg" is bone 3.
    EXPECT_EQ(ui.app->dialog_choice, 3u);
    ASSERT_TRUE(ui.click_text("Anlegen", "IK-Constraint anlegen"));
    ASSERT_EQ(ui.app->document.ik.size(), 1u);
    EXPECT_EQ(ui.app->document.ik[0].target, 3u);
    // Of the three selected bones, 2 and 1 are constrained, in selection order. Bone 3 is the
    // target and is not among them.
    EXPECT_EQ(ui.app->document.ik[0].bones, (std::vector<size_t>{2, 1}));

    open_path_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(test::pick(ui, "Path-Constraint anlegen", "Pfad-Slot:", "empty"));
    ASSERT_TRUE(ui.click_text("Anlegen", "Path-Constraint anlegen"));
    ASSERT_EQ(ui.app->document.path.size(), 1u);
    // For a path the target is a slot index, not a bone index: "empty" is slot 1. All three
    // selected bones are kept here.
    EXPECT_EQ(ui.app->document.path[0].target, 1u);
    EXPECT_EQ(ui.app->document.path[0].bones, (std::vector<size_t>{2, 1, 3}));
    // The IK constraint made above already exists, so the order counts on across constraint kinds.
    EXPECT_EQ(ui.app->document.path[0].order, 1);

    open_slider_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(test::pick(ui, "Slider / Morph anlegen", "Animation:", "run"));
    // The box starts out checked, so one click turns additive off.
    ASSERT_TRUE(ui.click_text("Additiv", "Slider / Morph anlegen"));
    EXPECT_FALSE(ui.app->dialog_flag);
    ASSERT_TRUE(ui.click_text("Anlegen", "Slider / Morph anlegen"));
    ASSERT_EQ(ui.app->document.sliders.size(), 1u);
    // The slider refers to its animation by name, not by index.
    EXPECT_EQ(ui.app->document.sliders[0].animation, "run");
    EXPECT_FALSE(ui.app->document.sliders[0].additive);
}

TEST(CreationDialogs, SliderRangeFieldsTakeAnyValue) {
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    open_slider_dialog(*ui.app);
    ui.frame();
    ui.frame();
    const test::SeenText seen = ui.seen_in("Slider / Morph anlegen");
    for (const char* label : {"Min", "Max", "Default"}) ASSERT_TRUE(seen.find(label)) << label;
    const float gap = 30;  // the field right of its label
    // The click points are worked out from one snapshot of label positions, so the rows must not
    // move while the fields are being filled. "Default" is a wider label and needs a larger offset
    // to land in its field.
    test::type_into(ui, ImVec2(seen.find("Min")->x + gap + 20, seen.find("Min")->y), "5", true);
    test::type_into(ui, ImVec2(seen.find("Max")->x + gap + 20, seen.find("Max")->y), "1", true);
    test::type_into(ui, ImVec2(seen.find("Default")->x + gap + 40, seen.find("Default")->y), "-1e6", true);
    EXPECT_EQ(ui.app->dialog_numbers[0], 5);
    EXPECT_EQ(ui.app->dialog_numbers[1], 1);
    // One million is below 2 to the power of 24, so a float holds it exactly and plain equality is
    // enough.
    EXPECT_EQ(ui.app->dialog_numbers[2], -1e6f);
    ASSERT_TRUE(ui.click_text("Anlegen", "Slider / Morph anlegen"));
    ASSERT_EQ(ui.app->document.sliders.size(), 1u);
    // Min 5 above max 1, with a default far outside both, must reach the record as typed, neither
    // swapped nor clamped.
    EXPECT_EQ(ui.app->document.sliders[0].min, 5);
    EXPECT_EQ(ui.app->document.sliders[0].max, 1);
    EXPECT_EQ(ui.app->document.sliders[0].default_, -1e6f);
}

// Confirmations that create nothing: the status line says why, the dialog closes, no snapshot.
TEST(CreationDialogs, RefusalsAndSilentNoOps) {
    struct Case {
        const char* what;
        DialogKind kind;
        std::function<void(EditorApp&)> setup;  // after the opener's presets
        const char* status;                     // null: unchanged
    };
    // Each setup takes something away while the dialog is already open with valid presets, so
    // confirming has to check the selection, the indices and the document again.
    const Case cases[] = {
        {"ik without bones", DialogKind::CreateIk, [](EditorApp& a) { a.selection.bones.clear(); }, kNeedBones},
        {"transform without bones", DialogKind::CreateTransform, [](EditorApp& a) { a.selection.bones.clear(); },
         kNeedBones},
        {"ik whose target went away", DialogKind::CreateIk, [](EditorApp& a) { a.dialog_choice = 9; }, kBadTargetBone},
        {"ik with bones deleted meanwhile", DialogKind::CreateIk, [](EditorApp& a) { a.selection.bones = {8}; },
         kNeedBones},
        {"path without bones", DialogKind::CreatePath, [](EditorApp& a) { a.selection.bones.clear(); },
         kNeedPathBonesAndSlot},
        {"path without slots", DialogKind::CreatePath,
         [](EditorApp& a) {
             // Skins store attachments by slot index, so they are emptied too. Otherwise they
             // would refer to slots that no longer exist.
             a.document.slots.clear();
             for (Skin& s : a.document.skins) s.attachments.clear();
         },
         kNeedPathBonesAndSlot},
        {"path whose slot went away", DialogKind::CreatePath, [](EditorApp& a) { a.dialog_choice = 2; },
         kNeedPathBonesAndSlot},
        {"slider without animations", DialogKind::CreateSlider, [](EditorApp& a) { a.document.animations.clear(); },
         kBadAnimation},
        {"morph without a slot", DialogKind::CreateSlider,
         [](EditorApp& a) {
             // This opener switches the same dialog to morph mode while a slot is still selected.
             // The slot is dropped only afterwards.
             open_morph_dialog(a);
             a.selection.slot.reset();
         },
         nullptr},
        {"attachment without a slot", DialogKind::CreateAttachment, [](EditorApp& a) { a.selection.slot.reset(); },
         nullptr},
        {"attachment without a skin", DialogKind::CreateAttachment,
         [](EditorApp& a) {
             a.document.skins.clear();
             // The default skin is an index into the list just emptied, so it has to go as well.
             a.document.defaultSkin.reset();
             // The runtime skeleton carries a skin index of its own, so it is rebuilt to match the
             // document without skins.
             a.rebuild_runtime();
         },
         kNeedSkin},
        {"physics without a bone", DialogKind::CreatePhysics, [](EditorApp& a) { a.selection.bones.clear(); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiHarness ui;
        test::use_document(ui, test::dialog_rig());
        EditorApp& app = *ui.app;
        app.selection.bones = {1};
        app.selection.slot = 1;
        // Physics is the one kind in the table without its own case. A row with a further kind
        // would open the physics dialog until a case is added for it.
        switch (c.kind) {
        case DialogKind::CreateIk: open_ik_dialog(app); break;
        case DialogKind::CreateTransform: open_transform_dialog(app); break;
        case DialogKind::CreatePath: open_path_dialog(app); break;
        case DialogKind::CreateSlider: open_slider_dialog(app); break;
        case DialogKind::CreateAttachment: open_attachment_dialog(app); break;
        default: open_physics_dialog(app); break;
        }
        c.setup(app);
        // Copied after the setup, so that what the setup removed does not count as a change made
        // by the dialog.
        const SkeletonData before = app.document;
        // A known text makes the rows with a null status meaningful: it must still be there after
        // the click.
        app.status = "vorher";
        const std::string title(dialog_title(c.kind));
        ui.frame();
        ui.frame();
        ASSERT_TRUE(ui.click_text("Anlegen", title));
        EXPECT_EQ(app.dialog, DialogKind::None);
        EXPECT_EQ(app.status, c.status ? c.status : "vorher");
        EXPECT_TRUE(app.undo_stack.empty());
        EXPECT_FALSE(app.modified);
        // The rig starts without constraints and sliders, so a sum of zero shows that none of the
        // five lists has grown.
        EXPECT_EQ(app.document.ik.size() + app.document.transform.size() + app.document.path.size() +
                      app.document.physics.size() + app.document.sliders.size(),
                  0u);
        EXPECT_EQ(app.document.slots.size(), before.slots.size());
    }
}

TEST(CreationDialogs, MorphModeMakesAMorphOnTheSelectedSlot) {
    UiHarness ui;
    SkeletonData d = test::dialog_rig();
    // The slot names its attachment and the skin maps slot and name to the mesh, so both must say
    // "quad" for the morph to find a mesh to deform.
    d.slots[1].attachment = "quad";
    d.skins[0].set_attachment(1, "quad", test::make_mesh("quad"));
    test::use_document(ui, std::move(d));
    ui.app->selection.slot = 1;
    open_morph_dialog(*ui.app);
    ui.frame();
    ui.frame();
    const test::SeenText seen = ui.seen_in("Slider / Morph anlegen");
    EXPECT_TRUE(seen.contains("Legt eine Morph-Animation (Deform-Key bei 1.0) und einen additiven Slider an."));
    // In this mode the dialog makes the animation itself, so there is no choice of an existing
    // one.
    EXPECT_FALSE(seen.contains("Animation:"));
    ASSERT_TRUE(ui.click_text("Anlegen", "Slider / Morph anlegen"));
    ASSERT_EQ(ui.app->document.sliders.size(), 1u);
    EXPECT_EQ(ui.app->document.sliders[0].name, "morph");
    // The new animation is appended, so it is the last in the list.
    EXPECT_EQ(ui.app->document.animations.back()->name, "morph_morph");
    // Animation and slider share one snapshot, so a single undo covers both.
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
}

TEST(CreationDialogs, AttachmentKindsAndImages) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    ASSERT_TRUE(ui.app->atlas);
    // Taken from the loaded atlas, so the test does not depend on a particular image name in the
    // demo.
    const std::string image = ui.app->atlas->regions.at(0).name;
    ui.app->selection.slot = 0;
    open_attachment_dialog(*ui.app);
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.seen_in("Attachment anlegen").contains("Region (Bild)"));
    ASSERT_TRUE(test::pick(ui, "Attachment anlegen", "Bild:", image));
    EXPECT_EQ(ui.app->dialog_text2, image);
    // A combo box is found by the text it shows, here its current value. The mesh entry has index
    // 1.
    ASSERT_TRUE(test::pick(ui, "Attachment anlegen", "Region (Bild)", "Mesh (Bild, 3×3)"));
    EXPECT_EQ(ui.app->dialog_choice, 1u);
    ASSERT_TRUE(ui.click_text("Anlegen", "Attachment anlegen"));
    // The attachment goes into the skin that is active in the runtime skeleton, or into the
    // default skin when none is active.
    const size_t skin = ui.app->skeleton.skin ? *ui.app->skeleton.skin : *ui.app->document.defaultSkin;
    const auto made = ui.app->document.skins[skin].get_attachment(0, "attachment");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->kind(), AttachmentKind::Mesh);
    // The width comes from the region's originalWidth, and the mesh must also be linked to the
    // region.
    EXPECT_EQ(made->get<MeshAttachment>()->width, ui.app->atlas->regions[0].originalWidth);
    EXPECT_TRUE(made->get<MeshAttachment>()->region);

    // The image row only for regions and meshes; a hint without an atlas.
    open_attachment_dialog(*ui.app);
    // Set after the opener, which would otherwise overwrite it with its preset. Entry 7 is the
    // point attachment, which has no image.
    ui.app->dialog_choice = 7;
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.seen_in("Attachment anlegen").contains("Point"));
    EXPECT_FALSE(ui.seen_in("Attachment anlegen").contains("Bild:"));
    ui.app->dialog_choice = 0;
    // Back on the region kind the image row would be shown, but without an atlas there is nothing
    // to list and the hint takes its place.
    ui.app->atlas.reset();
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.seen_in("Attachment anlegen").contains("Kein Atlas – erst Bilder importieren"));
}

TEST(MergeSkinsDialog, ClampsItsIndicesAndMergesSourceIntoTarget) {
    // Raw field values going in and the indices the dialog must show after one frame. The target
    // is a float because it is kept in dialog_numbers.
    struct Case {
        size_t choice;
        float target;
        size_t source_shown, target_shown;
    };
    // With three skins the valid indices are 0 to 2. A target of 2.7 is cut to 2, -1 becomes 0,
    // NaN becomes 0 and 1e30 becomes 2, while a source of 5 becomes 2. The float has to be limited
    // before it is converted, since converting an out-of-range float to an integer is undefined in
    // C++.
    for (const Case& c : {Case{0, 2.7f, 0, 2}, Case{5, -1, 2, 0}, Case{1, std::numeric_limits<float>::quiet_NaN(), 1, 0},
                          Case{1, 1e30f, 1, 2}}) {
        SCOPED_TRACE(c.target);
        UiHarness ui;
        SkeletonData d = test::dialog_rig();
        d.skins.emplace_back("third");
        test::use_document(ui, std::move(d));
        open_merge_skins_dialog(*ui.app);
        ui.app->dialog_choice = c.choice;
        ui.app->dialog_numbers[0] = c.target;
        // One frame is enough, because drawing the dialog writes the corrected values back into
        // the fields.
        ui.frame();
        EXPECT_EQ(ui.app->dialog_choice, c.source_shown);
        EXPECT_EQ(ui.app->dialog_numbers[0], float(c.target_shown));
    }
    UiHarness ui;
    test::use_document(ui, test::dialog_rig());
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Skins zusammenführen…"));
    ASSERT_TRUE(test::pick(ui, "Skins zusammenführen", "Quelle:", "default"));
    ASSERT_TRUE(test::pick(ui, "Skins zusammenführen", "Ziel:", "alt"));
    EXPECT_EQ(ui.app->dialog_numbers[0], 1);
    ASSERT_TRUE(ui.click_text("Zusammenführen", "Skins zusammenführen"));
    // "body" on slot 0 comes from the source skin and must now be found in the target, skin 1.
    EXPECT_TRUE(ui.app->document.skins[1].get_attachment(0, "body"));
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);

    // One skin: both boxes show it and the button does nothing.
    SkeletonData one = test::dialog_rig();
    one.skins.resize(1);
    test::use_document(ui, std::move(one));
    open_merge_skins_dialog(*ui.app);
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.seen_in("Skins zusammenführen").contains("Quelle: default"));
    EXPECT_TRUE(ui.seen_in("Skins zusammenführen").contains("Ziel: default"));
    ASSERT_TRUE(ui.click_text("Zusammenführen", "Skins zusammenführen"));
    EXPECT_EQ(ui.app->dialog, DialogKind::MergeSkins);
    // The one snapshot is still that of the merge above. Loading a document adds none, and neither
    // may this click.
    EXPECT_EQ(ui.app->undo_stack.size(), 1u);
}

}  // namespace
}  // namespace rw
