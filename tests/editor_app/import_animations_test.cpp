/*
 * Imports animations from one skeleton file into another open document and checks what survives.
 * Bones, slots, constraints and events are matched by name, since their indices differ between
 * files; keys without a counterpart are dropped, and an animation left with no keys is not added.
 * Missing events are created, clashing animation names get a number, and the whole import is one
 * undo step, unless it changed nothing. The tests call the import directly for its count, or
 * through the dialog for its status text.
 */
#include <gtest/gtest.h>

#include "editor/app/state.h"
#include "format/json.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// Bones root, arm; slot s; IK aim; event foo. walk keys arm, s's colour, aim and foo, plus a draw
// order key at 2 s that an import leaves out; tail only keys draw order.
const char* kRig = R"({"skeleton": {"name": "rig"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slots": [{"name": "s", "bone": "arm"}],
  "ik": [{"name": "aim", "bones": ["arm"], "target": "root"}],
  "events": {"foo": {"int": 3, "float": 1.5, "string": "hi", "audio": "a.wav", "volume": 0.5, "balance": -1}},
  "animations": {
    "walk": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}},
             "slots": {"s": {"rgba": [{"time": 0.25, "color": "ff0000ff"}]}},
             "ik": {"aim": [{"time": 0.5, "mix": 0.5}]},
             "events": [{"time": 1.5, "name": "foo"}],
             "drawOrder": [{"time": 2}]},
    "tail": {"drawOrder": [{"time": 1}]}}})";

// Each test gets its own folder with a target and a source file, and the target is already open.
// The app keeps a pointer to dialogs, so dialogs must stay declared before it.
struct Import {
    test::TempDir dir;
    test::FakeDialogs dialogs;
    EditorApp app{AppServices{.dialogs = &dialogs}};
    Import(const std::string& target, const std::string& source) {
        test::write_file(dir / "target.json", target);
        test::write_file(dir / "source.json", source);
        app.load_file(dir / "target.json");
    }
    // Names in document order, so the tests also check where imported animations land.
    std::vector<std::string> animation_names() const {
        std::vector<std::string> out;
        for (const auto& a : app.document.animations) out.push_back(a->name);
        return out;
    }
};

TEST(ImportAnimations, IntoItselfKeepsWhatNamesCanMatch) {
    Import im(kRig, kRig);
    // The target lists tail and walk, so index 1 is walk. Imported animations are appended, so
    // this index must still mean the same one afterwards.
    im.app.selected_animation = 1;
    im.app.time = 0.7f;
    auto count = im.app.import_animations(im.dir / "source.json");
    ASSERT_TRUE(count) << count.error();
    // One of two: walk comes in as walk2, while tail has nothing but draw order keys.
    EXPECT_EQ(*count, 1u);  // tail keeps nothing
    // The reader lists animations by name; an import keeps the source's order.
    EXPECT_EQ(im.animation_names(), (std::vector<std::string>{"tail", "walk", "walk2"}));
    const Animation& walk2 = *im.app.document.animations[2];
    std::vector<TimelineKind> kinds;
    for (const Timeline& t : walk2.timelines) kinds.push_back(t.kind());
    EXPECT_EQ(kinds, (std::vector<TimelineKind>{TimelineKind::Rgba, TimelineKind::Rotate, TimelineKind::IkConstraint,
                                                TimelineKind::Event}));
    EXPECT_EQ(walk2.duration, 1.5f);  // the last kept key, not the draw order key at 2
    // The copy needs its own property ids, matching the timelines that were kept.
    EXPECT_FALSE(walk2.propertyIds.empty());
    // The document already has foo, so it is not added twice.
    EXPECT_EQ(im.app.document.events.size(), 1u);
    EXPECT_TRUE(im.app.modified && im.app.needs_rebuild);
    EXPECT_EQ(im.app.selected_animation, 1u);
    EXPECT_EQ(im.app.time, 0.7f);
    // One step covers the whole import.
    EXPECT_EQ(im.app.undo_stack.size(), 1u);
    // Not shared with the document's own walk.
    EXPECT_NE(im.app.document.animations[2].get(), im.app.document.animations[1].get());
}

TEST(ImportAnimations, TargetsAreMatchedByNameAndMissingEventsAdded) {
    // The target has the bones in another order, no slot, no IK and another event.
    Import im(R"({"skeleton": {"name": "t"}, "bones": [{"name": "root"}, {"name": "x", "parent": "root"},
      {"name": "arm", "parent": "root"}], "events": {"bar": {}},
      "animations": {"walk": {"bones": {"x": {"rotate": [{"time": 0, "value": 5}]}}}}})", kRig);
    auto count = im.app.import_animations(im.dir / "source.json");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 1u);
    ASSERT_EQ(im.animation_names(), (std::vector<std::string>{"walk", "walk2"}));
    const Animation& walk2 = *im.app.document.animations[1];
    ASSERT_EQ(walk2.timelines.size(), 2u);  // rotate and event; the colour and IK keys have no target
    // arm is bone 1 in the source and bone 2 here, so the timeline must take the target's index.
    EXPECT_EQ(walk2.timelines[0].get<BoneTimeline>()->bone, 2u);
    const auto* events = walk2.timelines[1].get<EventTimeline>();
    ASSERT_TRUE(events);
    // foo is appended after bar and takes over every field of its definition, not just the name.
    ASSERT_EQ(im.app.document.events.size(), 2u);
    const EventData& foo = im.app.document.events[1];
    EXPECT_EQ(foo.name, "foo");
    EXPECT_EQ(foo.int_, 3);
    EXPECT_EQ(foo.float_, 1.5f);
    EXPECT_EQ(foo.string, "hi");
    EXPECT_EQ(foo.audio, "a.wav");
    EXPECT_EQ(foo.volume, 0.5f);
    EXPECT_EQ(foo.balance, -1);
    // The key refers to its event by index: foo is 0 in the source and 1 here. Keeping the 0 would
    // fire bar.
    EXPECT_EQ(events->events[0].data, 1u);

    // A single undo takes back both the animation and the event that came with it.
    im.app.undo();
    EXPECT_EQ(im.animation_names(), (std::vector<std::string>{"walk"}));
    EXPECT_EQ(im.app.document.events.size(), 1u);
}

TEST(ImportAnimations, NamesTakeTheFirstFreeNumber) {
    Import im(R"({"skeleton": {"name": "t"}, "bones": [{"name": "root"}],
      "animations": {"walk": {"bones": {"root": {"rotate": [{"time": 0, "value": 5}]}}}}})",
              R"({"skeleton": {"name": "s"}, "bones": [{"name": "root"}], "animations": {
      "walk": {"bones": {"root": {"rotate": [{"time": 0, "value": 1}]}}},
      "walk2": {"bones": {"root": {"rotate": [{"time": 0, "value": 2}]}}}}})");
    // The source's walk becomes walk2, which is free in the target. Its own walk2 then clashes
    // with the one just added. The number is put behind the full name and not counted up, so
    // "walk2" gives "walk22".
    ASSERT_TRUE(im.app.import_animations(im.dir / "source.json"));
    EXPECT_EQ(im.animation_names(), (std::vector<std::string>{"walk", "walk2", "walk22"}));
}

TEST(ImportAnimations, NothingMatchedStillCountsAsOneUndoStep) {
    Import im(R"({"skeleton": {"name": "t"}, "bones": [{"name": "root"}]})",
              R"({"skeleton": {"name": "s"}, "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
      "events": {"foo": {}}, "animations": {"wave": {"bones": {"arm": {"rotate": [{"time": 0, "value": 1}]}}}}})");
    im.dialogs.answers.push_back((im.dir / "source.json").string());
    im.app.import_animations_dialog();
    // wave keys only arm, which the target lacks, so no animation comes in.
    EXPECT_EQ(im.app.status, "0 Animationen importiert");
    ASSERT_EQ(im.dialogs.calls.size(), 1u);
    EXPECT_EQ(im.dialogs.calls[0].title, "Animationen importieren");
    EXPECT_EQ(im.dialogs.calls[0].filters[0].extensions, (std::vector<std::string>{"json", "rwt", "skel"}));
    EXPECT_TRUE(im.app.document.animations.empty());
    // Event foo is added even though no imported animation uses it. That is a change to the
    // document, hence the undo step and the modified mark.
    EXPECT_EQ(im.app.document.events.size(), 1u);
    EXPECT_EQ(im.app.undo_stack.size(), 1u);
    EXPECT_TRUE(im.app.modified);
}

TEST(ImportAnimations, AnImportThatBringsNothingLeavesNoStep) {
    // The source's only event exists in the target and its only animation keys a bone the target lacks.
    Import im(R"({"skeleton": {"name": "t"}, "bones": [{"name": "root"}], "events": {"foo": {}}})",
              R"({"skeleton": {"name": "s"}, "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
      "events": {"foo": {"int": 7}}, "animations": {"wave": {"bones": {"arm": {"rotate": [{"time": 0, "value": 1}]}}}}})");
    // The text form of the document covers all that a save would write, so comparing it finds any
    // change.
    const std::string before = to_json_text(im.app.document);
    im.dialogs.answers.push_back((im.dir / "source.json").string());
    im.app.import_animations_dialog();
    EXPECT_EQ(im.app.status, "0 Animationen importiert");
    // An existing event keeps the target's values: the source's int of 7 must not appear.
    EXPECT_EQ(to_json_text(im.app.document), before);
    // With nothing changed the step is taken back, or undo would have a step with no effect.
    EXPECT_TRUE(im.app.undo_stack.empty());
    EXPECT_FALSE(im.app.modified);
    EXPECT_FALSE(im.app.needs_rebuild);
}

TEST(ImportAnimations, AnUnreadableFileChangesNothing) {
    Import im(kRig, "{ not json");
    const std::string before = to_json_text(im.app.document);
    im.dialogs.answers.push_back((im.dir / "source.json").string());
    im.app.import_animations_dialog();
    // rfind with position 0 tests for a prefix; the rest is the parser's own wording.
    EXPECT_EQ(im.app.status.rfind("Import fehlgeschlagen: json: ", 0), 0u) << im.app.status;
    EXPECT_EQ(to_json_text(im.app.document), before);
    EXPECT_TRUE(im.app.undo_stack.empty());
    EXPECT_FALSE(im.app.modified);
    // The one queued answer is used up, so the next dialog counts as cancelled and must leave the
    // earlier message.
    const std::string status = im.app.status;
    im.app.import_animations_dialog();  // cancelled
    EXPECT_EQ(im.app.status, status);
}

}  // namespace
