/*
 * Builds small documents, runs the project checks on them and compares the findings, then applies
 * fixes and inspects the edited document. A test wraps its document in an EditorApp, and
 * run_checks fills app.problems with rows that carry a message, optional selection targets and an
 * optional fix. fix_problem edits the document and renews that list in the same call, so a test
 * that applies several fixes keeps reading the next one from the front. Checking alone must leave
 * the undo stack and the modified flag untouched, whereas each fix that changes something takes
 * one undo step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/app/checks.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

using test::make_bone;
using test::make_slot;

// Sets the document directly instead of through a command, so the undo stack starts empty and
// modified starts false. EachFinding relies on that when it tests both after the checks have run.
EditorApp app_with(SkeletonData document) {
    EditorApp app;
    app.document = std::move(document);
    app.rebuild_runtime();
    return app;
}

SkeletonData base() {
    SkeletonData d;
    d.bones = {make_bone("root", std::nullopt)};
    d.skins = {Skin("default")};
    d.defaultSkin = 0;
    return d;
}

std::vector<std::string> messages(const EditorApp& app) {
    std::vector<std::string> out;
    for (const Problem& p : app.problems) out.push_back(p.message);
    return out;
}

// The duration is fixed at 1 instead of being taken from the keys, so even an animation without
// timelines has one, and a fix that rebuilds the animation can be tested for carrying it over.
std::shared_ptr<const Animation> animation(const char* name, std::vector<Timeline> timelines) {
    return std::make_shared<const Animation>(name, std::move(timelines), 1.0f);
}

// Whole message lists are compared, so an unexpected extra finding fails a case just as a missing
// one does.
TEST(ProjectChecks, EachFinding) {
    struct Case {
        const char* name;
        SkeletonData document;
        bool atlas;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"default document", default_document(), false, {}});
    {
        SkeletonData d = base();
        // The zeros are spelled out because a bone from the short make_bone call raises no
        // finding: "lower" in the IK case below has no children and no slots either, yet is not
        // reported.
        d.bones.push_back(make_bone("stub", 0, 0, 0, 0, 0));
        cases.push_back({"useless bone", d, false, {"Bone 'stub' hat keine Länge, keine Kinder und keine Slots"}});
        // The case pushed before holds its own copy of d, so d can be changed further and pushed
        // again.
        d.slots = {make_slot("s", 1)};
        cases.push_back({"a slot makes it useful", d, false, {}});
    }
    {
        SkeletonData d = base();
        d.slots = {make_slot("s", 0)};
        cases.push_back({"no setup attachment and none available", d, false, {}});
        // An empty slot is accepted as long as no skin offers it anything; this region is what
        // turns the same slot into a finding.
        d.skins[0].set_attachment(0, "img", test::make_region("img"));
        cases.push_back({"no setup attachment", d, false, {"Slot 's' hat kein Setup-Attachment (verfügbar: img)"}});
        // A name that is set but found in no skin gets its own message in place of the one about a
        // missing setup attachment.
        d.slots[0].attachment = "gone";
        cases.push_back({"missing setup attachment", d, false, {"Slot 's': Setup-Attachment 'gone' existiert in keinem Skin"}});
    }
    {
        SkeletonData d = base();
        d.slots = {make_slot("s", 0, "r")};
        d.skins[0].set_attachment(0, "r", test::make_region("r"));
        // The slot shows "r", so this mesh is only found if the check walks the skin's entries and
        // not just the setup pose.
        MeshAttachment bare = *test::make_mesh("m").get<MeshAttachment>();
        bare.triangles.clear();
        d.skins[0].set_attachment(0, "m", Attachment{bare});
        cases.push_back({"no atlas: only the triangles", d, false, {"Mesh 'm' hat keine Triangles"}});
        // With an atlas loaded, "m" is reported for its image alone, although its triangles are
        // still missing.
        std::vector<std::string> withAtlas = {"Region 'r' (Slot 's'): Bild 'r' fehlt im Atlas",
                                              "Mesh 'm' (Slot 's'): Bild 'm' fehlt im Atlas"};
        cases.push_back({"atlas without the images", d, true, withAtlas});
    }
    {
        SkeletonData d = base();
        d.sliders = {SliderData::make("sl", "nowhere")};
        d.animations = {animation("empty", {})};
        // One timeline without keys makes "holes" differ from "empty", which has no timelines at
        // all; the two get different messages.
        std::vector<Timeline> list{Timeline{BoneTimeline(TimelineKind::Rotate, 0)}};
        d.animations.push_back(animation("holes", std::move(list)));
        EventData e;
        e.name = "boom";
        d.events = {e};
        cases.push_back({"slider, animations, event", d, false,
                         {"Slider 'sl' zeigt auf fehlende Animation 'nowhere'", "Animation 'empty' ist leer",
                          "Animation 'holes' enthält leere Timelines", "Event 'boom' wird in keiner Animation benutzt"}});
    }
    {
        SkeletonData d = base();
        d.bones = {make_bone("root", std::nullopt), make_bone("upper", 0), make_bone("lower", 1)};
        IkConstraintData ik;
        ik.name = "reversed";
        // Bone 2 is the child of bone 1, so with {2, 1} the second bone is the parent of the first
        // and is reported. The order {1, 2} below passes.
        ik.bones = {2, 1};
        d.ik = {ik};
        ik.name = "fine";
        ik.bones = {1, 2};
        d.ik.push_back(ik);
        d.skins.clear();
        // The default skin is an index into skins, so it has to go together with the list it
        // points into.
        d.defaultSkin.reset();
        cases.push_back({"ik order and no skin", d, false,
                         {"IK 'reversed': zweiter Bone ist kein Kind des ersten", "Kein Skin vorhanden"}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = app_with(std::move(c.document));
        // An atlas without regions makes every image lookup fail.
        if (c.atlas) app.atlas = Atlas{};
        run_checks(app);
        // Entries of one skin come in the skin map's own order.
        auto got = messages(app);
        if (c.atlas) {
            std::sort(got.begin(), got.end());
            std::sort(c.expected.begin(), c.expected.end());
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(app.undo_stack.empty());
        EXPECT_FALSE(app.modified);
    }
}

// The findings come as slot a, slot b, slider, animation, IK. The fixable ones lead, so each
// applied fix brings the next fixable row to index 0.
TEST(ProjectChecks, WhatARowSelectsAndFixes) {
    SkeletonData d = base();
    d.bones = {make_bone("root", std::nullopt), make_bone("upper", 0), make_bone("lower", 1)};
    IkConstraintData ik;
    ik.name = "ik";
    ik.bones = {2, 1};
    d.ik = {ik};
    d.slots = {make_slot("a", 1), make_slot("b", 2, "gone")};
    d.skins[0].set_attachment(0, "img", test::make_region("img"));
    d.animations = {animation("empty", {})};
    d.sliders = {SliderData::make("sl", "nowhere")};
    EditorApp app = app_with(std::move(d));
    run_checks(app);
    ASSERT_EQ(app.problems.size(), 5u);
    // This refers to an element of app.problems, so it is read before the first fix changes that
    // list.
    const Problem& set = app.problems[0];
    EXPECT_EQ(set.slot, std::optional<size_t>(0));
    EXPECT_EQ(set.fix, ProblemFix::set_slot_attachment("img", 0));
    EXPECT_EQ(app.problems[1].fix, ProblemFix::clear_slot_attachment(1));
    EXPECT_EQ(app.problems[2].fix, ProblemFix::remove_slider(0));
    EXPECT_FALSE(app.problems[2].slot || app.problems[2].bone || app.problems[2].animation);
    EXPECT_EQ(app.problems[3].animation, std::optional<size_t>(0));
    EXPECT_FALSE(app.problems[3].fix);
    EXPECT_EQ(app.problems[4].bone, std::optional<size_t>(1)) << "the second bone";

    fix_problem(app, *app.problems[0].fix);
    EXPECT_EQ(app.document.slots[0].attachment, std::optional<std::string>("img"));
    EXPECT_EQ(app.problems.size(), 4u);
    // The fix has already brought the runtime up to date, so nothing is left for a later rebuild.
    EXPECT_FALSE(app.needs_rebuild);
    EXPECT_TRUE(app.modified);
    // This row now belongs to slot b. Clearing its attachment raises no new finding because no
    // skin offers slot 1 anything, so the count goes 4, 3 and, with the slider gone, 2.
    fix_problem(app, *app.problems[0].fix);
    EXPECT_FALSE(app.document.slots[1].attachment);
    fix_problem(app, *app.problems[0].fix);
    EXPECT_TRUE(app.document.sliders.empty());
    EXPECT_EQ(app.problems.size(), 2u);
    EXPECT_EQ(app.undo_stack.size(), 3u);
    // A fix for a slot that is gone does nothing.
    fix_problem(app, ProblemFix::clear_slot_attachment(7));
    EXPECT_EQ(app.problems.size(), 2u);
}

TEST(ProjectChecks, RemoveEmptyTimelinesEverywhereInOneStep) {
    SkeletonData d = base();
    std::vector<Timeline> a{Timeline{BoneTimeline(TimelineKind::Rotate, 0)},
                            test::curve_timeline(BoneTimeline(TimelineKind::Scale, 0))};
    std::vector<Timeline> b{Timeline{ColorTimeline(TimelineKind::Rgba, 0)},
                            test::curve_timeline(BoneTimeline(TimelineKind::ShearX, 0))};
    // The Rgba timeline above targets slot 0, so that slot has to exist. It raises no finding, as
    // no skin holds anything for it.
    d.slots = {make_slot("s", 0)};
    d.animations = {animation("a", a), animation("b", b)};
    EditorApp app = app_with(std::move(d));
    // Copies the list of shared pointers, not the animations. A fix that changed an animation in
    // place instead of replacing it would therefore show up here as well.
    const auto original = app.document.animations;
    run_checks(app);
    ASSERT_EQ(app.problems.size(), 2u);
    fix_problem(app, ProblemFix::remove_empty_timelines());
    EXPECT_EQ(app.document.animations[0]->timelines.size(), 1u);
    EXPECT_EQ(app.document.animations[1]->timelines.size(), 1u);
    EXPECT_EQ(app.document.animations[0]->duration, 1.0f);
    EXPECT_TRUE(app.problems.empty());
    EXPECT_EQ(original[0]->timelines.size(), 2u) << "the snapshot's animations are untouched";
    // A single undo has to bring back both animations, so the fix may take only one snapshot for
    // the whole document.
    app.undo();
    EXPECT_EQ(app.document.animations[0]->timelines.size(), 2u);
    EXPECT_EQ(app.document.animations[1]->timelines.size(), 2u);
}

TEST(ProjectChecks, RemoveEventRenumbersLaterKeys) {
    SkeletonData d = test::rich_document();  // events step, clap (unused), shout
    EditorApp app = app_with(std::move(d));
    run_checks(app);
    std::optional<ProblemFix> fix;
    for (const Problem& p : app.problems)
        if (p.message == "Event 'clap' wird in keiner Animation benutzt") fix = p.fix;
    // Searched by message, since the rich document may raise other findings too, and copied, since
    // fix_problem changes the list.
    ASSERT_TRUE(fix);
    EXPECT_EQ(*fix, ProblemFix::remove_event(1));
    fix_problem(app, *fix);
    ASSERT_EQ(app.document.events.size(), 2u);
    for (const Timeline& t : app.document.animations[0]->timelines)
        if (const auto* e = t.get<EventTimeline>()) {
            ASSERT_EQ(e->events.size(), 3u);
            // Event keys hold an index into the event list. Removing clap at 1 moves shout from 2
            // to 1, so a key still holding 2 would point past the two events left.
            EXPECT_EQ(app.document.events[e->events[1].data].name, "shout");
        }
    EXPECT_EQ(test::validate_indices(app.document), "");
}

TEST(ProjectChecks, RemoveSliderKeepsLaterSliderKeysOnTheirSlider) {
    SkeletonData d = test::rich_document();
    d.sliders[0].animation = "nowhere";  // slider 0 now points at a missing animation
    EditorApp app = app_with(std::move(d));
    run_checks(app);
    fix_problem(app, ProblemFix::remove_slider(0));
    ASSERT_EQ(app.document.sliders.size(), 1u);
    for (const Timeline& t : app.document.animations[0]->timelines) {
        const auto* s = t.get<SliderTimeline>();
        if (!s) continue;
        EXPECT_EQ(s->kind, TimelineKind::Slider) << "the removed slider's mix keys are gone";
        // The slider that stays had index 1 and moves to 0 when the first is removed, so its keys
        // have to be renumbered with it.
        EXPECT_EQ(s->slider, 0u);
    }
    EXPECT_EQ(test::validate_indices(app.document), "");
}

}  // namespace
}  // namespace rw
