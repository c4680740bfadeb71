/*
 * Checks how the editor state changes over time: undo and redo, starting a new document, and
 * rebuilding the runtime skeleton from the document. An edit first stores a snapshot of the
 * document, then changes it, then marks it as edited. Undo and redo swap the current document with
 * a stored one. The runtime skeleton is separate state that follows only when rebuild_runtime
 * runs, which carries over the chosen skin, slider values and playback time where they still fit.
 */
#include <gtest/gtest.h>

#include "editor/app/state.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;

namespace {

// Stands for any edit. push_undo has to come before the change, because the snapshot must hold the
// state to go back to.
void rename(EditorApp& app, const std::string& name) {
    app.push_undo();
    app.document.name = name;
    app.mark_document_edited();
}

TEST(History, UndoKeepsTheNewest100Snapshots) {
    EditorApp app;
    app.document.name = "d0";
    // The 101 edits push d0 to d100 and leave d101 as the current document. The limit of 100 drops
    // the oldest, so the stack runs from d1 to d100.
    for (int i = 1; i <= 101; ++i) rename(app, "d" + std::to_string(i));
    ASSERT_EQ(app.undo_stack.size(), 100u);
    EXPECT_EQ(app.undo_stack.front().name, "d1");  // d0 is gone
    // The first 100 calls empty the stack and reach d1; the other 50 find nothing and must do no
    // harm. Redo then holds d2 to d101.
    for (int i = 0; i < 150; ++i) app.undo();
    EXPECT_EQ(app.document.name, "d1");
    EXPECT_EQ(app.redo_stack.size(), 100u);
}

TEST(History, UndoRedoExchangeAndANewEditEmptiesRedo) {
    EditorApp app;
    app.document.name = "a";
    rename(app, "b");
    // Cleared so that the check below sees what undo and redo set, not what the edit left.
    app.modified = false;

    app.undo();
    EXPECT_EQ(app.document.name, "a");
    app.redo();
    EXPECT_EQ(app.document.name, "b");
    EXPECT_TRUE(app.modified);  // even though nothing else changed
    EXPECT_TRUE(app.redo_stack.empty());

    // Undo puts b on the redo stack, and the edit to c must drop it. Otherwise the redo that
    // follows would bring b back over c.
    app.undo();
    rename(app, "c");
    EXPECT_TRUE(app.redo_stack.empty());
    app.redo();
    EXPECT_EQ(app.document.name, "c");

    // Undo and redo with empty stacks must not mark the document as changed.
    EditorApp empty;
    empty.undo();
    empty.redo();
    EXPECT_FALSE(empty.modified || empty.needs_rebuild);
}

TEST(History, SnapshotSharesAnimationsAndAttachments) {
    EditorApp app;
    SlotData slot;
    slot.name = "s";
    app.document.slots.push_back(slot);
    app.document.skins[0].set_attachment(0, "head", test::region("head", 10, 10));
    app.document.animations.push_back(std::make_shared<const Animation>("walk", std::vector<Timeline>{}, 1));
    // The snapshot copies the document, but its animations and attachments are shared pointers to
    // the same objects. That keeps snapshots small, and it means an edit must put a changed copy
    // in place: altering the object itself would change the snapshots too.
    app.push_undo();
    const SkeletonData& snapshot = app.undo_stack.back();
    EXPECT_EQ(snapshot.animations[0].get(), app.document.animations[0].get());
    EXPECT_EQ(snapshot.skins[0].get_attachment(0, "head").get(), app.document.skins[0].get_attachment(0, "head").get());
}

TEST(History, NewDocumentResetsTheProjectButKeepsTheViewState) {
    test::FakeTextures textures;
    EditorApp app(AppServices{.textures = &textures});
    app.document = default_document();
    // A second bone, so that the count of 1 after the reset shows that the document was replaced.
    app.document.bones.push_back(BoneData{.parent = 0, .name = "arm"});
    app.atlas = Atlas{};
    app.file_path = "/tmp/x.json";
    app.project_dir = "/tmp";
    app.modified = true;
    app.textures.textures.push_back(textures.upload("page0", RgbaImage{1, 1, {0, 0, 0, 0}}, true));
    app.textures.nearest = true;
    app.selection.bones = {1};
    app.selected_animation = 0;
    app.pose_overrides.push_back(PoseOverride{1});
    app.hidden_slots = {0};
    app.time = 2;
    app.status = "kept";
    rename(app, "old");
    // Added after rename, since a new edit empties the redo stack.
    app.redo_stack.push_back(app.document);
    app.needs_rebuild = true;

    app.new_document();
    EXPECT_EQ(app.document.bones.size(), 1u);
    EXPECT_FALSE(app.atlas || app.file_path || app.modified || app.needs_rebuild);
    EXPECT_TRUE(app.textures.textures.empty());
    EXPECT_FALSE(app.textures.nearest);
    EXPECT_TRUE(app.selection.bones.empty());
    EXPECT_FALSE(app.selected_animation);
    EXPECT_TRUE(app.undo_stack.empty() && app.redo_stack.empty());
    // The old document's bone and slot indices mean nothing in the new one.
    EXPECT_TRUE(app.pose_overrides.empty());
    EXPECT_TRUE(app.hidden_slots.empty());
    // Folder, time and status are not part of the document and stay as they were.
    EXPECT_EQ(app.project_dir, "/tmp");
    EXPECT_EQ(app.time, 2);
    EXPECT_EQ(app.status, "kept");
    // new_document rebuilds the runtime skeleton itself, which is why needs_rebuild is off without
    // a call here.
    EXPECT_EQ(app.skeleton.bones.size(), 1u);
}

SkeletonData three_skins() {
    // The default document brings skin 0, so "a" is skin 1 and "b" is skin 2.
    SkeletonData d = default_document();
    d.skins.emplace_back("a");
    d.skins.emplace_back("b");
    return d;
}

TEST(History, RebuildKeepsAValidSkinAndFallsBackToTheDefault) {
    EditorApp app;
    SkeletonData noDefault = default_document();
    // This document is stored first and so comes back with the last undo, as the case with nothing
    // to fall back to.
    noDefault.defaultSkin.reset();
    app.document = noDefault;
    app.push_undo();
    app.document = three_skins();
    app.push_undo();
    // The undo stack now holds the document without a default skin and the one with three skins;
    // the current one has four.
    app.document.skins.emplace_back("c");
    app.rebuild_runtime();
    app.skeleton.set_skin(2);
    app.rebuild_runtime();
    EXPECT_EQ(app.skeleton.skin, 2u);

    app.undo();  // still three skins
    app.rebuild_runtime();
    // The skin is kept by index: 2 is still in range after the undo.
    EXPECT_EQ(app.skeleton.skin, 2u);
    app.document.skins.pop_back();  // skin 2 gone: the default skin
    app.rebuild_runtime();
    EXPECT_EQ(app.skeleton.skin, 0u);
    app.skeleton.set_skin(1);
    // Skin 1 was valid among two skins but is out of range for one.
    app.undo();  // one skin, no default skin: none
    app.rebuild_runtime();
    EXPECT_FALSE(app.skeleton.skin);
}

TEST(History, RebuildShowsTheChosenSkinsSetupAttachments) {
    EditorApp app;
    app.document = three_skins();
    SlotData slot;
    slot.name = "s";
    slot.attachment = "head";
    app.document.slots.push_back(slot);
    app.document.skins[2].set_attachment(0, "head", test::region("head", 10, 10));
    // Set directly, because the runtime skeleton still reflects the old document, which has no
    // skin 2. The index takes effect with the rebuild.
    app.skeleton.skin = 2;
    app.rebuild_runtime();
    // "head" exists in skin 2 alone, so an attachment here shows that the setup pose was resolved
    // with the chosen skin.
    ASSERT_TRUE(app.skeleton.slots[0].attachment);
    EXPECT_EQ(app.skeleton.slots[0].attachment->name(), "head");
}

TEST(History, RebuildKeepsSliderValuesByIndex) {
    EditorApp app;
    app.document.sliders.push_back(SliderData::make("s0", "a"));
    app.document.sliders.push_back(SliderData::make("s1", "a"));
    app.rebuild_runtime();
    app.skeleton.set_slider_value(0, 0.75f);
    app.skeleton.set_slider_value(1, 0.25f);
    SliderData added = SliderData::make("s2", "a");
    // The new slider has no earlier value to keep and must start at this default, while the other
    // two keep 0.75 and 0.25.
    added.default_ = 0.5f;
    app.document.sliders.push_back(added);
    app.rebuild_runtime();
    ASSERT_EQ(app.skeleton.sliders.size(), 3u);
    EXPECT_EQ(app.skeleton.sliders[0].value, 0.75f);
    EXPECT_EQ(app.skeleton.sliders[1].value, 0.25f);
    EXPECT_EQ(app.skeleton.sliders[2].value, 0.5f);
}

TEST(History, RebuildDuringPlaybackContinuesAtTheCurrentTime) {
    EditorApp app;
    app.document.animations.push_back(std::make_shared<const Animation>("walk", std::vector<Timeline>{}, 2));
    app.selected_animation = 0;
    app.preview_mix = 0.5f;
    app.toggle_play();
    app.tick(0.1f);
    app.tick(0.1f);
    const float time = app.time;
    // 0.1 is not exact in binary, so the sum of two ticks is compared with a tolerance.
    EXPECT_NEAR(time, 0.2f, 1e-6);
    app.mark_document_edited();
    app.rebuild_runtime();
    EXPECT_FALSE(app.needs_rebuild);
    EXPECT_EQ(app.anim_state.data.defaultMix, 0.5f);
    const TrackEntry* entry = app.anim_state.current(0);
    ASSERT_NE(entry, nullptr);
    // Compared exactly: the rebuild hands the time over instead of playing up to it again.
    EXPECT_EQ(entry->trackTime, time);
    EXPECT_TRUE(entry->loop);
}

}  // namespace
