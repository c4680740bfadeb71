// The edit rule across frames and modes, and the faults the inspector mends: one snapshot per
// gesture, refused taken names, runtime-only edits in animate mode, attachments edited where they live.
#include <gtest/gtest.h>

#include "editor/ui/inspector/inspector.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::InspectorHarness;

bool rotation_keyed(const EditorApp& app, size_t bone) {
    for (const Timeline& t : app.current_animation()->timelines)
        if (const auto* b = std::get_if<BoneTimeline>(&t.value))
            if (t.kind() == TimelineKind::Rotate && b->bone == bone) return true;
    return false;
}

TEST(InspectorEdits, ADragIsOneSnapshotAndOneUndo) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.selection.bones = {3};
    h.frame();
    h.reset_effect();
    ASSERT_TRUE(h.drag("bone", "Rotation", 60, 6));
    EXPECT_NE(app.document.bones[3].rotation, -45);
    EXPECT_EQ(h.effect().undo, 1u);
    app.undo();
    EXPECT_EQ(app.document.bones[3].rotation, -45);
    // One Ctrl+Z undid exactly the drag: the redo stack holds it.
    EXPECT_EQ(app.redo_stack.size(), 1u);
}

TEST(InspectorEdits, TakenNamesAreRefused) {
    struct Case {
        const char* section;
        const char* field;
        std::function<void(EditorApp&)> select;
        const char* taken;
        std::function<std::string(const EditorApp&)> name;
    };
    const std::vector<Case> cases = {
        {"bone", "bone_name", [](EditorApp& a) { a.selection.bones = {3}; }, "hand",
         [](const EditorApp& a) { return a.document.bones[3].name; }},
        {"slot", "slot_name", [](EditorApp& a) { a.selection.slot = 1; }, "hand",
         [](const EditorApp& a) { return a.document.slots[1].name; }},
        {"event", "event_name", [](EditorApp& a) { a.selection.event = 1; }, "step",
         [](const EditorApp& a) { return a.document.events[1].name; }},
    };
    InspectorHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        h.restart();
        c.select(*h.app);
        h.frame();
        const std::string before = c.name(*h.app);
        h.reset_effect();
        ASSERT_TRUE(h.edit_text(c.section, c.field, c.taken));
        EXPECT_EQ(c.name(*h.app), before);
        EXPECT_EQ(h.effect().undo, 0u);
        EXPECT_FALSE(h.effect().modified);
        EXPECT_EQ(h.app->status, std::string("Name schon vergeben: ") + c.taken);
    }
}

TEST(InspectorEdits, AnimateModeWritesThePoseAndKeysOnlyWhenAsked) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.animate_mode = true;
    app.time = 0.5f;

    // Auto-key on: the pose override and a key, one snapshot.
    app.selection.bones = {4};
    h.frame();
    h.reset_effect();
    ASSERT_TRUE(h.type_number("bone", "Rotation", "25"));
    EXPECT_TRUE(rotation_keyed(app, 4));
    EXPECT_EQ(app.document.bones[4].rotation, 0);
    EXPECT_EQ(h.effect().undo, 1u);

    // Auto-key off: the pose only; nothing to undo.
    app.auto_key = false;
    h.reset_effect();
    ASSERT_TRUE(h.type_number("bone", "Rotation", "40"));
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);
    // A key button takes its snapshot.
    ASSERT_TRUE(h.click_row("bone", "Rot"));
    EXPECT_EQ(h.effect().undo, 1u);

    // IK group: runtime only without auto-key.
    app.selection.bones.clear();
    app.selection.constraint = ConstraintRef{ConstraintKind::Ik, 0};
    h.frame();
    EXPECT_FALSE(h.has("ik", "Uniform"));
    h.reset_effect();
    ASSERT_TRUE(h.click_row("ik", "Compress"));
    EXPECT_TRUE(app.skeleton.ik[0].compress);
    EXPECT_FALSE(app.document.ik[0].compress);
    EXPECT_EQ(h.effect().undo, 0u);

    // Physics value rows: runtime only, never keyed, even with auto-key.
    app.auto_key = true;
    app.selection.constraint = ConstraintRef{ConstraintKind::Physics, 0};
    h.frame();
    h.reset_effect();
    const size_t timelines = app.current_animation()->timelines.size();
    ASSERT_TRUE(h.type_number("physics", "Stärke", "50"));
    EXPECT_EQ(app.document.physics[0].strength, 100);
    EXPECT_EQ(app.current_animation()->timelines.size(), timelines);
    EXPECT_EQ(h.effect().undo, 0u);
}

// Every entry of every skin: slot, key and the attachment it holds (by identity and by value).
std::string skins_print(const SkeletonData& doc) {
    std::string out;
    for (const Skin& skin : doc.skins) {
        out += skin.name + ":";
        for (const auto& [key, value] : skin.attachments) {
            out += " " + std::to_string(key.slot) + "/" + key.name + "=" + value->name() + "@" +
                   std::to_string(reinterpret_cast<uintptr_t>(value.get()));
            if (const auto* r = value->get<RegionAttachment>()) out += "x" + std::to_string(r->x);
        }
        out += "\n";
    }
    return out;
}

// The alt skin is active; it holds nothing for slot 0, so slot 0 shows the default skin's "body".
void show_alt(InspectorHarness& h, size_t slot) {
    h.app->skeleton.set_skin(1);
    h.app->skeleton.set_slots_to_setup_pose();
    h.app->selection.slot = slot;
    h.frame();
}

TEST(InspectorEdits, AnotherSkinsEditsGoIntoTheActiveSkin) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    show_alt(h, 0);
    const std::string before = skins_print(app.document);
    const auto defaultBody = app.document.skins[0].get_attachment(0, "body");
    h.reset_effect();
    ASSERT_TRUE(h.type_number("attachment", "X", "77"));
    ASSERT_TRUE(app.document.skins[1].get_attachment(0, "body"));
    EXPECT_EQ(app.document.skins[1].get_attachment(0, "body")->get<RegionAttachment>()->x, 77);
    EXPECT_EQ(app.document.skins[0].get_attachment(0, "body"), defaultBody) << "the default keeps its entry";
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().rebuild);
    app.undo();
    EXPECT_EQ(skins_print(app.document), before);

    // An attachment stored under a key other than its own name ("hand" holds "handAlt") is edited in
    // place under that key, so the slot shows the edit.
    show_alt(h, 2);
    const size_t altEntries = app.document.skins[1].attachments.size();
    ASSERT_TRUE(h.type_number("attachment", "X", "12"));
    EXPECT_EQ(app.document.skins[1].get_attachment(2, "hand")->get<RegionAttachment>()->x, 12);
    EXPECT_EQ(app.document.skins[1].attachments.size(), altEntries);
    h.frame();
    EXPECT_EQ(app.skeleton.slots[2].attachment->get<RegionAttachment>()->x, 12);
}

TEST(InspectorEdits, AnotherSkinsDeleteRemovesOnlyItsOwnEntry) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    struct Case {
        const char* name;
        bool editFirst;  // the active skin holds a copy of its own
    };
    for (const Case c : {Case{"no entry in the active skin", false}, Case{"the active skin's copy", true}}) {
        SCOPED_TRACE(c.name);
        h.restart();
        show_alt(h, 0);
        if (c.editFirst) {
            ASSERT_TRUE(h.type_number("attachment", "X", "77"));
        }
        h.frame();
        const std::string before = skins_print(app.document);
        const auto defaultBody = app.document.skins[0].get_attachment(0, "body");
        const size_t undo = app.undo_stack.size();
        ASSERT_TRUE(h.click_row("attachment", "Attachment löschen"));
        EXPECT_EQ(app.document.skins[0].get_attachment(0, "body"), defaultBody);
        EXPECT_FALSE(app.document.skins[1].get_attachment(0, "body"));
        EXPECT_FALSE(app.document.slots[0].attachment) << "the matching setup name goes too";
        EXPECT_EQ(app.undo_stack.size(), undo + 1);
        EXPECT_TRUE(app.modified);
        EXPECT_EQ(test::validate_indices(app.document), "");
        app.undo();
        EXPECT_EQ(skins_print(app.document), before);
        EXPECT_EQ(app.document.slots[0].attachment, std::optional<std::string>("body"));
    }

    // With the default skin active the entry goes, as before.
    h.restart();
    app.selection.slot = 0;
    h.frame();
    ASSERT_TRUE(h.click_row("attachment", "Attachment löschen"));
    EXPECT_FALSE(app.document.skins[0].get_attachment(0, "body"));
    EXPECT_FALSE(app.document.slots[0].attachment);
}

TEST(InspectorEdits, DeletingWhatNothingHoldsChangesNothing) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    // In animate mode slot 2 holds the default skin's "pointer" while its setup name is "hand": the
    // active alt skin has no "pointer" and the setup name names another attachment.
    app.animate_mode = true;
    app.attachment_overrides = {{2, app.document.skins[0].get_attachment(2, "pointer")}};
    show_alt(h, 2);
    ASSERT_EQ(app.skeleton.slots[2].attachment->name(), "pointer");
    const std::string before = skins_print(app.document);
    const size_t undo = app.undo_stack.size();
    app.modified = false;
    ASSERT_TRUE(h.click_row("attachment", "Attachment löschen"));
    EXPECT_EQ(app.status, "Attachment nicht im Dokument: pointer");
    EXPECT_EQ(skins_print(app.document), before);
    EXPECT_EQ(app.document.slots[2].attachment, std::optional<std::string>("hand"));
    EXPECT_EQ(app.undo_stack.size(), undo);
    EXPECT_FALSE(app.modified);
}

TEST(InspectorEdits, PointsAreAppendedToUnweightedPathsOnly) {
    SkeletonData doc = test::rich_document();
    InspectorHarness h(doc);
    EditorApp& app = *h.app;
    app.selection.slot = 5;
    h.frame();
    ASSERT_TRUE(h.click_row("attachment", "Punkt anhängen"));
    const auto* path = app.document.skins[0].get_attachment(5, "path")->get<PathAttachment>();
    ASSERT_EQ(path->vertices.size(), 18u);
    EXPECT_EQ(std::vector<float>(path->vertices.end() - 6, path->vertices.end()),
              (std::vector<float>{90, 0, 120, 0, 150, 0}));
    EXPECT_EQ(path->worldVerticesLength, 18u);

    // Weighted: the button does nothing.
    PathAttachment weighted = *doc.skins[0].get_attachment(5, "path")->get<PathAttachment>();
    weighted = test::with_vertices(weighted, {0, 0, 1, 10, 0, 1, 20, 0, 1}, std::vector<uint32_t>{1, 0, 1, 0, 1, 0});
    doc.skins[0].set_attachment(5, "path", Attachment{weighted});
    h.restart(doc);
    app.selection.slot = 5;
    h.frame();
    h.reset_effect();
    ASSERT_TRUE(h.click_row("attachment", "Punkt anhängen"));
    EXPECT_EQ(app.document.skins[0].get_attachment(5, "path")->get<PathAttachment>()->vertices.size(), 9u);
    EXPECT_EQ(h.effect().undo, 0u);
}

TEST(InspectorEdits, OnionSkinIsEditorStateAndSlidersPoseLive) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    ASSERT_TRUE(h.click_row("onion", "Onion Skin"));
    h.reset_effect();
    ASSERT_TRUE(h.click_row("onion", "Aktiv"));
    EXPECT_TRUE(app.onion_skin.enabled);
    ASSERT_TRUE(h.type_number("onion", "Frames davor", "9"));
    EXPECT_EQ(app.onion_skin.frames_before, 8u);
    ASSERT_TRUE(h.type_number("onion", "Schrittweite (Frames)", "0"));
    EXPECT_EQ(app.onion_skin.step, 1u);
    ASSERT_TRUE(h.type_number("onion", "Deckkraft", "1"));
    EXPECT_FLOAT_EQ(app.onion_skin.opacity, 0.8f);
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);

    // A manual slider: animate mode, and with auto-key a key in the selected animation ("walk").
    const auto slider_keys = [&] {
        size_t n = 0;
        for (const Timeline& t : app.current_animation()->timelines)
            if (const auto* k = std::get_if<SliderTimeline>(&t.value))
                if (t.kind() == TimelineKind::Slider && k->slider == 1) n += k->curves.times.size();
        return n;
    };
    const size_t before = slider_keys();
    app.time = 0.5f;
    h.reset_effect();
    ASSERT_TRUE(h.type_number("sliders", "morphSlider", "0.5"));
    EXPECT_TRUE(app.animate_mode);
    EXPECT_EQ(slider_keys(), before + 1);
    EXPECT_EQ(h.effect().undo, 1u);

    // A slider driven by a bone cannot be set by hand.
    h.reset_effect();
    const SliderData driven = app.document.sliders[0];
    h.type_number("sliders", "footSlider", "0.7");
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_EQ(app.document.sliders[0].default_, driven.default_);

    // "Slider zurücksetzen" touches the runtime only.
    h.reset_effect();
    ASSERT_TRUE(h.click_row("sliders", "Slider zurücksetzen"));
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);
}

TEST(InspectorEdits, SlotRowsByModeAttachmentChoiceAndSequence) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.selection.slot = 2;
    h.frame();
    h.frame();
    EXPECT_TRUE(h.has("slot", "slot_bone"));
    EXPECT_TRUE(h.has("slot", "Duplizieren"));
    EXPECT_FALSE(h.has("slot", "Attachment keyen"));

    // Setup mode: choosing an attachment writes the setup name, with one snapshot.
    h.reset_effect();
    ASSERT_TRUE(h.click_row("slot", "att"));
    h.frame();
    ASSERT_TRUE(h.click_text("pointer", "##Combo"));
    EXPECT_EQ(app.document.slots[2].attachment, "pointer");
    EXPECT_EQ(app.selection.attachment, "pointer");
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().rebuild);

    // Animate mode: no bone row or duplicate, the key buttons instead; "key" keys the colour.
    app.animate_mode = true;
    app.time = 0.5f;
    h.frame();
    EXPECT_FALSE(h.has("slot", "slot_bone"));
    EXPECT_FALSE(h.has("slot", "Duplizieren"));
    EXPECT_TRUE(h.has("slot", "Attachment keyen"));
    EXPECT_FALSE(h.has("slot", "Ordner keyen"));
    h.reset_effect();
    ASSERT_TRUE(h.click_row("slot", "key"));
    EXPECT_EQ(h.effect().undo, 1u);
    bool keyed = false;
    for (const Timeline& t : app.current_animation()->timelines)
        if (const auto* c = std::get_if<ColorTimeline>(&t.value))
            if (c->slot == 2) keyed = true;
    EXPECT_TRUE(keyed);
    app.selection.slot = 3;  // in the folder "legs"
    h.frame();
    EXPECT_TRUE(h.has("slot", "Ordner keyen"));

    // The sequence of "body": more frames, stored where the attachment lives.
    app.animate_mode = false;
    app.selection.slot = 0;
    h.frame();
    h.reset_effect();
    ASSERT_TRUE(h.type_number("attachment", "frames", "5"));
    const auto* body = app.document.skins[0].get_attachment(0, "body")->get<RegionAttachment>();
    ASSERT_TRUE(body->sequence);
    EXPECT_EQ(body->sequence->regions.size(), 5u);
    EXPECT_EQ(h.effect().undo, 1u);
}

TEST(InspectorEdits, TransformMappingsAreAddedAndRemoved) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.selection.constraint = ConstraintRef{ConstraintKind::Transform, 0};
    h.frame();
    ASSERT_TRUE(h.click_row("transform", "Property-Mappings"));
    h.reset_effect();
    ASSERT_TRUE(h.click_row("transform", "Mapping hinzufügen"));
    ASSERT_EQ(app.document.transform[0].mappings.size(), 1u);
    const TransformMapping m = app.document.transform[0].mappings[0];
    EXPECT_EQ(m.from, TransformProperty::Rotate);
    EXPECT_EQ(m.to, TransformProperty::Rotate);
    EXPECT_TRUE(m.clamp);
    EXPECT_EQ(m.fromMax, 1);
    EXPECT_EQ(h.effect().undo, 1u);
    ASSERT_TRUE(h.click_row("transform", "Mapping hinzufügen"));
    ASSERT_TRUE(h.type_number("transform", "nach von", "5"));
    EXPECT_EQ(app.document.transform[0].mappings[0].toMin, 5);
    ASSERT_TRUE(h.click_row("transform", "✖", 1));
    ASSERT_EQ(app.document.transform[0].mappings.size(), 1u);
    EXPECT_EQ(app.document.transform[0].mappings[0].toMin, 5);
    EXPECT_EQ(h.effect().undo, 4u);
}

}  // namespace
}  // namespace rw
