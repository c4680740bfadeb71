// The left panel through its rows: selection, context menu, skins, events, the draw-order list; and the
// deletions of the inspector, which must leave every index of the document valid.
#include <gtest/gtest.h>

#include "editor/app/keys/slot_keys.h"
#include "editor/ui/inspector/inspector.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::InspectorHarness;
using test::validate_indices;

// The clicks build on each other. A plain click replaces the selected bones, Ctrl toggles one:
// "arm" is bone 3 and "hand" bone 4, which gives {3}, then {3, 4}, then {4}.
TEST(HierarchyPanel, BoneSlotConstraintAndSkinClicks) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    ASSERT_TRUE(h.click_row("hierarchy", "arm"));
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{3}));
    ASSERT_TRUE(h.click_row("hierarchy", "hand", 0, true));  // Ctrl adds
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{3, 4}));
    ASSERT_TRUE(h.click_row("hierarchy", "arm", 0, true));  // Ctrl on a selected one removes it
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{4}));

    // A constraint row keeps the bones; a bone click clears the constraint.
    ASSERT_TRUE(h.click_row("hierarchy", "TF  tailFollow"));
    EXPECT_EQ(app.selection.constraint, (ConstraintRef{ConstraintKind::Transform, 0}));
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{4}));
    h.frame();
    EXPECT_TRUE(h.seen_in("##inspector").contains("Transform: tailFollow"));
    ASSERT_TRUE(h.click_row("hierarchy", "foot"));
    EXPECT_FALSE(app.selection.constraint);

    // A slot row in the tree keeps the bones and stores what the slot shows.
    ASSERT_TRUE(h.click_row("hierarchy", "◇ hand"));
    EXPECT_EQ(app.selection.slot, 2u);
    EXPECT_EQ(app.selection.attachment, "hand");
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{6}));

    // Skins switch the runtime only.
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "alt (2)"));
    EXPECT_EQ(app.selection.skin, 1u);
    // The skin's index goes to the running skeleton as well as to the selection. Slot 2 is then
    // resolved through the new skin and shows "handAlt". The document is untouched, hence no undo
    // entry and no modified mark.
    EXPECT_EQ(app.skeleton.skin, 1u);
    EXPECT_EQ(app.skeleton.slots[2].attachment->name(), "handAlt");
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);
}

TEST(HierarchyPanel, ContextMenuAddsAChildAndEventKeysOnlyInAnimateMode) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    h.frame();
    // Button 1 is ImGui's right button. The row's position comes from the frame just drawn, and
    // the counters are reset once the menu is open, so that they cover the command alone.
    h.click_at(*h.probe("hierarchy", "target"), false, false, false, 1);
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "Child-Bone hinzufügen"));
    // The fixture has 9 bones and "target" is number 8, so the child is appended as 9 and the
    // older indices stay as they are.
    ASSERT_EQ(app.document.bones.size(), 10u);
    EXPECT_EQ(app.document.bones[9].parent, 8u);
    EXPECT_EQ(app.document.bones[9].x, 50);
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{9}));
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_EQ(validate_indices(app.document), "");

    EXPECT_FALSE(h.has("hierarchy", "key"));
    app.animate_mode = true;
    app.time = 0.25f;
    h.frame();
    h.reset_effect();
    // Rows with the same label are told apart by a count from 0, so 1 takes the second "key"
    // button, that of event 1.
    ASSERT_TRUE(h.click_row("hierarchy", "key", 1));  // "clap"
    EXPECT_EQ(h.effect().undo, 1u);
    const auto& events = app.current_animation()->timelines;
    // The keys of all event timelines are searched, since they can hold keys of other events too.
    // A total of exactly 1 also rules out a key written twice.
    size_t claps = 0;
    for (const Timeline& t : events)
        if (const auto* e = std::get_if<EventTimeline>(&t.value))
            for (const Event& k : e->events) claps += k.data == 1;
    EXPECT_EQ(claps, 1u);
}

TEST(DrawOrderList, SelectHideSoloAndMoves) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    ASSERT_TRUE(h.click_row("hierarchy", "draw:leg"));
    EXPECT_EQ(app.selection.slot, 3u);
    // A row of the draw-order list also selects the slot's bone, here 5, unlike the slot rows of
    // the tree, which keep the bones.
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{5}));
    h.frame();
    EXPECT_TRUE(h.seen_in("##hierarchy").contains("leg (legs)  [leg]"));

    // Setup mode: the document's slot order changes, with the command's snapshot.
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "▲"));
    // ▲ lowers the index: "leg" goes from 3 to 2. The selection moves along, and whatever names a
    // slot by its index has to be renumbered, which the index check covers.
    EXPECT_EQ(app.document.slots[2].name, "leg");
    EXPECT_EQ(app.selection.slot, 2u);
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_EQ(validate_indices(app.document), "");

    // Eye: hide one, Alt shows one alone, "Alle zeigen" clears both.
    ASSERT_TRUE(h.click_row("hierarchy", "👁", 0));
    EXPECT_EQ(app.hidden_slots.count(app.skeleton.drawOrder[0]), 1u);
    h.frame();
    ASSERT_TRUE(h.click_row("hierarchy", "👁", 1, false, true));
    // Alt on the second row hides the other 7 of the 8 slots, so the slot hidden before stays in
    // the set.
    EXPECT_EQ(app.hidden_slots.size(), app.document.slots.size() - 1);
    ASSERT_TRUE(h.click_row("hierarchy", "Alle zeigen"));
    EXPECT_TRUE(app.hidden_slots.empty());
    EXPECT_FALSE(app.isolate);

    // Animate mode: the posed order changes and is keyed; the document stays.
    app.animate_mode = true;
    app.time = 0.5f;
    const std::vector<SlotData> slots = app.document.slots;
    h.frame();
    const std::vector<size_t> before = app.skeleton.drawOrder;
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "▼"));
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_EQ(app.document.slots.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(app.document.slots[i].name, slots[i].name);
    // Becomes true for a folder timeline with a key at the current time. 0.5 is exact as a float,
    // so == is enough.
    bool keyed = false;
    for (const Timeline& t : app.current_animation()->timelines)
        if (const auto* f = std::get_if<DrawOrderFolderTimeline>(&t.value))
            for (float time : f->times) keyed |= time == 0.5f;
    EXPECT_TRUE(keyed);  // "leg" sits in the folder "legs"
    EXPECT_EQ(validate_indices(app.document), "");
}

// Every deletion of the inspector, each followed by the index check.
TEST(InspectorDeletes, EveryIndexStaysValid) {
    struct Case {
        const char* name;
        std::function<void(EditorApp&)> select;
        const char* section;
        const char* button;
        // Returns nothing because the ASSERT_ macros need a void function. A failed one leaves the
        // check but not the loop, so the remaining cases still run.
        std::function<void(const SkeletonData&)> check;
    };
    const std::vector<Case> cases = {
        {"ik 0", [](EditorApp& a) { a.selection.constraint = ConstraintRef{ConstraintKind::Ik, 0}; }, "ik",
         "Constraint löschen",
         [](const SkeletonData& d) {
             ASSERT_EQ(d.ik.size(), 1u);
             EXPECT_EQ(d.ik[0].name, "legIk");
             // The alt skin's entry of the former IK 1 follows it to index 0.
             EXPECT_EQ(d.skins[1].constraints[0], (ConstraintRef{ConstraintKind::Ik, 0}));
             // The IK timelines belong to IK 1, as the next case shows, so they have to name 0
             // now. Left at 1 they would point past a list of one.
             bool follows = false;
             for (const Timeline& t : d.animations[0]->timelines)
                 if (const auto* k = std::get_if<IkConstraintTimeline>(&t.value)) follows = k->constraint == 0;
             EXPECT_TRUE(follows);
         }},
        {"ik 1 leaves the skin list", [](EditorApp& a) { a.selection.constraint = ConstraintRef{ConstraintKind::Ik, 1}; },
         "ik", "Constraint löschen",
         [](const SkeletonData& d) {
             // Here the skin's entry names the deleted constraint itself, so it is removed instead
             // of renumbered, and the constraint's timeline goes with it.
             for (const ConstraintRef& r : d.skins[1].constraints) EXPECT_NE(r.kind, ConstraintKind::Ik);
             for (const Timeline& t : d.animations[0]->timelines)
                 EXPECT_FALSE(std::holds_alternative<IkConstraintTimeline>(t.value));
         }},
        {"transform", [](EditorApp& a) { a.selection.constraint = ConstraintRef{ConstraintKind::Transform, 0}; },
         "transform", "Constraint löschen", [](const SkeletonData& d) { EXPECT_TRUE(d.transform.empty()); }},
        {"path 0", [](EditorApp& a) { a.selection.constraint = ConstraintRef{ConstraintKind::Path, 0}; }, "path",
         "Constraint löschen",
         [](const SkeletonData& d) {
             ASSERT_EQ(d.path.size(), 1u);
             EXPECT_EQ(d.skins[1].constraints[2], (ConstraintRef{ConstraintKind::Path, 0}));
         }},
        {"physics 0", [](EditorApp& a) { a.selection.constraint = ConstraintRef{ConstraintKind::Physics, 0}; },
         "physics", "Constraint löschen",
         [](const SkeletonData& d) {
             ASSERT_EQ(d.physics.size(), 1u);
             // The timeline without a constraint (every constraint) stays.
             size_t global = 0;
             // Counts the timelines that name no constraint. Renumbering has to pass them over,
             // since they hold no index to lower.
             for (const Timeline& t : d.animations[0]->timelines)
                 if (const auto* k = std::get_if<PhysicsConstraintTimeline>(&t.value)) global += !k->constraint;
             EXPECT_EQ(global, 1u);
         }},
        {"event 0", [](EditorApp& a) { a.selection.event = 0; }, "event", "Event löschen",
         [](const SkeletonData& d) {
             ASSERT_EQ(d.events.size(), 2u);
             // The keys of "step" go with it; the key of "shout" names it at its new index.
             for (const Timeline& t : d.animations[0]->timelines)
                 if (const auto* e = std::get_if<EventTimeline>(&t.value)) {
                     // The events were "step" 0, "clap" 1 and "shout" 2. With "step" gone "shout"
                     // is 1, and a key left at 2 would be past the end.
                     ASSERT_EQ(e->events.size(), 1u);
                     EXPECT_EQ(e->events[0].data, 1u);
                     EXPECT_EQ(d.events[1].name, "shout");
                 }
         }},
        {"slider 0", [](EditorApp&) {}, "sliders", "✖",
         [](const SkeletonData& d) {
             // This case selects nothing, since the first ✖ in the slider list already belongs to
             // slider 0. A timeline of the former slider 1 has to name 0 afterwards.
             ASSERT_EQ(d.sliders.size(), 1u);
             for (const Timeline& t : d.animations[0]->timelines)
                 if (const auto* s = std::get_if<SliderTimeline>(&t.value)) {
                     EXPECT_EQ(s->slider, 0u);
                     EXPECT_EQ(t.kind(), TimelineKind::Slider);
                 }
         }},
        {"slot", [](EditorApp& a) { a.selection.slot = 3; }, "slot", "Slot löschen",
         [](const SkeletonData& d) { EXPECT_EQ(d.slots.size(), 7u); }},
        {"attachment", [](EditorApp& a) { a.selection.slot = 2; }, "attachment", "Attachment löschen",
         [](const SkeletonData& d) {
             // The case selects just the slot, and the attachment it shows is the one removed. The
             // slot's own attachment name is cleared too, since it would name something that is
             // gone.
             EXPECT_FALSE(d.skins[0].get_attachment(2, "hand"));
             EXPECT_TRUE(d.skins[0].get_attachment(2, "pointer"));
             EXPECT_FALSE(d.slots[2].attachment);
         }},
    };
    InspectorHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.restart();
        c.select(*h.app);
        // The section and its button can be found only after a frame drawn with the new selection.
        // The reset follows that frame, so the undo count below is the click's alone.
        h.frame();
        h.reset_effect();
        ASSERT_TRUE(h.click_row(c.section, c.button));
        EXPECT_EQ(h.effect().undo, 1u);
        EXPECT_TRUE(h.effect().modified);
        EXPECT_EQ(validate_indices(h.app->document), "");
        c.check(h.app->document);
        h.frame();  // the panel draws the renumbered document
        EXPECT_EQ(validate_indices(h.app->document), "");
    }
}

TEST(HierarchyPanel, ContextMenuAddsASlotAndDeletesABoneWithItsSubtree) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    h.frame();
    h.click_at(*h.probe("hierarchy", "target"), false, false, false, 1);
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "Slot hinzufügen"));
    ASSERT_EQ(app.document.slots.size(), 9u);
    EXPECT_EQ(app.document.slots[8].bone, 8u);
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(8));
    EXPECT_EQ(h.effect().undo, 1u);

    // "leg" takes "foot", their slots, the IK of both and the slider driven by the foot with it.
    h.frame();
    h.click_at(*h.probe("hierarchy", "leg"), false, false, false, 1);
    h.reset_effect();
    ASSERT_TRUE(h.click_row("hierarchy", "Bone löschen"));
    // 9 less "leg" and "foot". "target" cannot stay at 8 among 7 bones, so the slot hung on it
    // above has to be renumbered too, which the index check at the end covers.
    EXPECT_EQ(app.document.bones.size(), 7u);
    for (const BoneData& b : app.document.bones) EXPECT_NE(b.name, "foot");
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().modified);
    EXPECT_EQ(validate_indices(app.document), "");
}

}  // namespace
}  // namespace rw
