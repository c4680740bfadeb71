/*
 * Drives the editor's playback without a window, by calling tick with fixed frame times and
 * reading the time, pose, clock and event log afterwards. A small rig with one rotating bone, and
 * a variant with events, serve most tests. The tests set fields of the app directly, then use
 * toggle_play, set_time and tick, which share the current time, the animation track and the
 * runtime skeleton. Direct changes to the document need a rebuild before the skeleton shows them.
 */
#include <gtest/gtest.h>

#include "editor/app/state.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;

namespace {

// root -> arm; "walk" turns arm from 0 to 90 degrees over the duration.
EditorApp rig(float duration, bool looping) {
    EditorApp app;
    // A new document already holds a root bone at index 0, so the arm gets index 1, which the
    // tests use to read its pose.
    app.document.bones.push_back(BoneData{.parent = 0, .name = "arm", .length = 10});
    BoneTimeline rotate(TimelineKind::Rotate, 1);
    // Two keys without extra curve data: the angle at time t is 90 * t / duration, for example 9
    // degrees at 0.1 s of a 1 s walk.
    rotate.curves.set_frame(0, std::vector<float>{0}, {});
    rotate.curves.set_frame(duration, std::vector<float>{90}, {});
    app.document.animations.push_back(
        std::make_shared<const Animation>("walk", std::vector<Timeline>{Timeline{std::move(rotate)}}, duration));
    app.selected_animation = 0;
    app.looping = looping;
    // The lists were changed by hand, so the app has to be told before its runtime skeleton can
    // take in the arm.
    app.mark_document_edited();
    return app;
}

TEST(Playback, NonLoopingStopsAtTheEndAndRestartsFromThere) {
    EditorApp app = rig(1, false);
    app.toggle_play();
    // Starting playback switches out of setup mode by itself.
    EXPECT_TRUE(app.animate_mode);
    app.tick(0.1f);
    EXPECT_NEAR(app.time, 0.1f, 1e-6);
    EXPECT_NEAR(app.skeleton.bones[1].rotation, 9, 1e-4);
    // Together with the first tick this makes 1.2 s, past the end. The time must stop at exactly
    // 1, not at the overshoot.
    for (int i = 0; i < 11; ++i) app.tick(0.1f);
    EXPECT_EQ(app.time, 1.0f);
    EXPECT_FALSE(app.playing);
    EXPECT_NEAR(app.skeleton.bones[1].rotation, 90, 1e-4);

    app.toggle_play();  // the track starts at 1 s: over at the next frame
    app.tick(0.1f);
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.time, 1.0f);

    // Going back to the start is what makes the next play run on instead of ending at once.
    app.set_time(0);
    app.toggle_play();
    app.tick(0.1f);
    EXPECT_TRUE(app.playing);
    EXPECT_NEAR(app.time, 0.1f, 1e-6);
}

TEST(Playback, LoopingWrapsAndAnEmptyAnimationStaysAtZero) {
    EditorApp app = rig(1, true);
    app.toggle_play();
    // 4 * 0.3 = 1.2 s, which wraps to 0.2 s in a 1 s loop.
    for (int i = 0; i < 4; ++i) app.tick(0.3f);
    EXPECT_TRUE(app.playing);
    EXPECT_NEAR(app.time, 0.2f, 1e-5);

    EditorApp empty;
    // A duration of 0 is the edge case for wrapping: there is no length to take a remainder by,
    // yet playback must neither move on nor stop.
    empty.document.animations.push_back(std::make_shared<const Animation>("idle", std::vector<Timeline>{}, 0));
    empty.selected_animation = 0;
    empty.toggle_play();
    for (int i = 0; i < 5; ++i) {
        empty.tick(0.1f);
        EXPECT_LT(empty.time, 0.000001f);
    }
    EXPECT_TRUE(empty.playing);
}

TEST(Playback, SpeedScalesTheTrackAndClockWhilePlayingOnly) {
    EditorApp app = rig(4, false);
    // At double speed a frame of 0.1 s moves both the track and the skeleton's clock by 0.2 s.
    app.speed = 2;
    app.toggle_play();
    app.tick(0.1f);
    EXPECT_NEAR(app.time, 0.2f, 1e-6);
    EXPECT_NEAR(app.skeleton.time, 0.2f, 1e-6);

    app.toggle_play();  // stopped, animate mode, live physics: the clock takes the plain frame time
    const float clock = app.skeleton.time;
    app.tick(0.1f);
    EXPECT_NEAR(app.skeleton.time, clock + 0.1f, 1e-6);
    EXPECT_NEAR(app.time, 0.2f, 1e-6);  // stopping keeps the time
    // Either condition alone holds the clock: first physics is off in animate mode, then physics
    // is on but the mode is setup. The expected value therefore stays at clock + 0.1 through both
    // ticks.
    app.simulate_physics = false;
    app.tick(0.1f);
    EXPECT_NEAR(app.skeleton.time, clock + 0.1f, 1e-6);
    app.simulate_physics = true;
    app.animate_mode = false;
    app.tick(0.1f);
    EXPECT_NEAR(app.skeleton.time, clock + 0.1f, 1e-6);
    EXPECT_EQ(app.skeleton.bones[1].rotation, 0);  // SETUP shows the setup pose
}

// "walk" of 1 s with nine events e0..e8 at 0.05, 0.15, ... 0.85; events of definition 0 carry the sound.
EditorApp event_rig() {
    EditorApp app = rig(1, false);
    // Two definitions; the events below point to them by index through their data field.
    app.document.events.resize(2);
    app.document.events[0].name = "step";
    app.document.events[0].audio = "steps/left.wav";
    app.document.events[1].name = "mark";
    EventTimeline events;
    for (int i = 0; i < 9; ++i) {
        Event e;
        e.name = "e" + std::to_string(i);
        // The empty string of e0 shows how the log prints an event without text: as a pair of
        // empty brackets.
        e.string = i == 0 ? "" : "x";
        e.data = i == 0 ? 0 : 1;
        e.time = 0.05f + 0.1f * float(i);
        e.volume = 0.5f;
        events.times.push_back(e.time);
        events.events.push_back(e);
    }
    // Animations are shared as const, so the walk is copied, extended and put back in place of the
    // old one.
    auto walk = std::make_shared<Animation>(*app.document.animations[0]);
    walk->timelines.push_back(Timeline{std::move(events)});
    // The event timeline was added after construction, so the ids derived from the timelines have
    // to be built again.
    walk->rebuild_property_ids();
    app.document.animations[0] = walk;
    return app;
}

TEST(Playback, EventLogKeepsTheLastEightLines) {
    EditorApp app = event_rig();
    app.toggle_play();
    app.tick(0.1f);
    // The first tick covers 0 to 0.1 s and meets only e0 at 0.05 s. The line shows the event's own
    // name, not the name "step" of its definition.
    ASSERT_EQ(app.event_log, (std::vector<std::string>{"0.05s e0 ()"}));
    // By 1 s all nine events have fired; with room for eight lines, e0 falls out at the front.
    for (int i = 0; i < 9; ++i) app.tick(0.1f);
    ASSERT_EQ(app.event_log.size(), 8u);
    EXPECT_EQ(app.event_log.front(), "0.15s e1 (x)");
    EXPECT_EQ(app.event_log.back(), "0.85s e8 (x)");

    // Posing never logs.
    app.event_log.clear();
    // Ten float steps of 0.1 need not add up to exactly 1, so playback may or may not have ended
    // by now.
    if (app.playing) app.toggle_play();
    // The jump to 0.5 s leaves e0 to e4 behind it, and none of them may be logged.
    app.set_time(0.5f);
    app.tick(0.1f);
    EXPECT_TRUE(app.event_log.empty());
}

TEST(Playback, FiredEventsPlayTheirSounds) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "sfx/steps");
    // Four bytes are enough, since the sound goes to FakeAudio and only the file's presence
    // matters.
    test::write_file(dir / "sfx/steps/left.wav", "RIFF");
    struct Case {
        const char* name;
        bool enabled, fileThere;
        std::optional<std::string> deviceError;
        size_t plays;
        std::string status;
    };
    // The sound's path is made of the project folder, the document's audio folder and the event's
    // path: dir/sfx/steps/left.wav. A sound that cannot play puts a message in the status;
    // switched-off audio stays silent there too.
    const Case cases[] = {
        {"played at the event's volume", true, true, std::nullopt, 1, "Willkommen bei Rigwright"},
        {"switched off", false, true, std::nullopt, 0, "Willkommen bei Rigwright"},
        {"missing file", true, false, std::nullopt, 0, "Audio nicht gefunden: steps/left.wav"},
        {"no output", true, true, "no device", 0, "Kein Audio-Ausgang: no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before app, which keeps a pointer to it, so it is destroyed after app.
        test::FakeAudio audio;
        audio.open_error = c.deviceError;
        EditorApp app(AppServices{.audio = &audio});
        // Only the document is taken from the event rig, so selection, looping and the rebuild
        // flag have to be set again below.
        app.document = event_rig().document;
        app.document.audio = "sfx";
        app.project_dir = c.fileThere ? dir.path : dir.path / "elsewhere";
        app.selected_animation = 0;
        app.looping = false;
        app.audio.enabled = c.enabled;
        app.needs_rebuild = true;
        app.toggle_play();
        for (int i = 0; i < 3; ++i) app.tick(0.1f);  // e0 (sound), e1 and e2 (none)
        // Logging does not depend on the sound: all three events appear even when nothing plays.
        EXPECT_EQ(app.event_log.size(), 3u);
        ASSERT_EQ(audio.plays->size(), c.plays);
        if (c.plays) {
            EXPECT_EQ(audio.plays->front().volume, 0.5f);
        }
        EXPECT_EQ(app.status, c.status);
        if (!c.enabled) {
            // With audio off the output device is not even opened.
            EXPECT_EQ(audio.opens, 0);
        }
    }
}

TEST(Playback, SetTimeClampsAndDropsOverridesWithoutAutoKey) {
    // Without an animation there is no upper limit, only the lower one at 0.
    EditorApp none;
    none.set_time(-1);
    EXPECT_EQ(none.time, 0);
    none.set_time(5);
    EXPECT_EQ(none.time, 5);

    EditorApp app = rig(2, false);
    // The walk lasts 2 s, so 5 is cut to 2 and -3 is raised to 0.
    app.set_time(5);
    EXPECT_EQ(app.time, 2);
    app.set_time(-3);
    EXPECT_EQ(app.time, 0);
    EXPECT_EQ(app.current_duration(), 2);

    app.animate_mode = true;
    app.auto_key = false;
    // An override is an unsaved pose change. Moving to another time drops it unless auto key is
    // on, as the two halves below show.
    app.pose_overrides.push_back(PoseOverride{1});
    app.set_time(0.0000005f);  // within 0.000001: the same time
    EXPECT_EQ(app.pose_overrides.size(), 1u);
    app.set_time(1);
    EXPECT_TRUE(app.pose_overrides.empty());
    app.auto_key = true;
    app.pose_overrides.push_back(PoseOverride{1});
    app.set_time(1.5f);
    EXPECT_EQ(app.pose_overrides.size(), 1u);

    // While playing, the track follows.
    app.toggle_play();
    app.set_time(0.5f);
    // The track keeps its own time; changing app.time alone would leave it at 1.5.
    EXPECT_EQ(app.anim_state.current(0)->trackTime, 0.5f);
}

TEST(Playback, PoseOverridesLieOverTheAnimationInAnimateModeOnly) {
    EditorApp app = rig(1, false);
    app.pose_overrides.push_back(PoseOverride{.bone = 1, .rotation = 10});
    app.pose_overrides.push_back(PoseOverride{.bone = 7, .rotation = 20});  // no such bone: skipped
    app.pose_overrides.push_back(PoseOverride{.bone = 1, .x = 3, .rotation = 30});  // the later one wins
    // The time is set directly, and a tick of 0 s poses the skeleton again without advancing
    // anything.
    app.time = 0.5f;
    app.tick(0);
    EXPECT_EQ(app.skeleton.bones[1].rotation, 0);  // SETUP
    app.animate_mode = true;
    app.tick(0);
    // The override replaces the animated 45 degrees at 0.5 s; it is not added to them.
    EXPECT_EQ(app.skeleton.bones[1].rotation, 30);
    EXPECT_EQ(app.skeleton.bones[1].x, 3);
    app.pose_overrides.clear();
    // Poses at once, without a tick: half of 90 degrees.
    app.apply_pose_at(0.5f);
    EXPECT_NEAR(app.skeleton.bones[1].rotation, 45, 1e-4);
}

TEST(Playback, FitViewTakesTheBoundsHeight) {
    EditorApp app;
    app.fit_view();  // nothing drawable: the view stays
    EXPECT_EQ(app.zoom, 0.5f);
    EXPECT_EQ(app.view_pan, (std::array<float, 2>{0, 300}));

    SlotData slot;
    slot.name = "body";
    slot.attachment = "body";
    app.document.slots.push_back(slot);
    // The skin entry is found by slot index and attachment name, so both must match the slot set
    // up above.
    app.document.skins[0].set_attachment(0, "body", test::region("body", 100, 1200));
    // The region hangs on the root bone, so moving the root moves the centre that the view should
    // find.
    app.document.bones[0].x = 50;
    app.rebuild_runtime();
    app.fit_view();
    EXPECT_NEAR(app.view_pan[0], 50, 1e-3);
    EXPECT_NEAR(app.view_pan[1], 0, 1e-3);
    // 600 points for a height of 1200 give a zoom of 0.5.
    EXPECT_NEAR(app.zoom, 0.5f, 1e-6);

    // A canvas lower than 600 points fits the height into 90 % of it; a taller one keeps 600.
    const std::pair<float, float> canvases[] = {{400, 360.0f / 1200}, {1000, 0.5f}};
    for (const auto& [height, zoom] : canvases) {
        app.fit_view(height);
        EXPECT_NEAR(app.zoom, zoom, 1e-6) << height;
    }
}

TEST(Playback, IsolationAndSoloSlots) {
    EditorApp app;
    // root -> arm -> hand, leg on root; one slot on each.
    app.document.bones.push_back(BoneData{.parent = 0, .name = "arm"});
    app.document.bones.push_back(BoneData{.parent = 1, .name = "hand"});
    app.document.bones.push_back(BoneData{.parent = 0, .name = "leg"});
    app.document.slots.resize(4);
    // Slot and bone share an index: 0 root, 1 arm, 2 hand, 3 leg.
    for (size_t b = 0; b < 4; ++b) app.document.slots[b].bone = b;
    // One digit per slot, slot 0 first, so a single comparison covers all four.
    const auto shown = [&] {
        std::string s;
        for (size_t i = 0; i < 4; ++i) s += app.is_slot_shown(i) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(), "1111");
    app.isolate = true;
    EXPECT_EQ(shown(), "1111");  // nothing selected
    app.selection.bones = {1};
    EXPECT_EQ(shown(), "0110");  // arm and its descendant hand
    // The arm is still selected, yet only slot 3 shows: a selected slot takes precedence over
    // selected bones.
    app.selection.slot = 3;
    EXPECT_EQ(shown(), "0001");
    app.isolate = false;
    // Cleared so that solo_slot starts with nothing isolated and nothing selected.
    app.selection = {};

    app.solo_slot(2);
    EXPECT_EQ(shown(), "0010");
    app.solo_slot(1);  // another slot: isolation moves to it
    EXPECT_EQ(shown(), "0100");
    app.solo_slot(1);  // the same again: everything
    EXPECT_EQ(shown(), "1111");
}

TEST(Playback, StartingResetsPhysicsAndTheAnimationState) {
    EditorApp app = rig(1, true);
    app.document.physics.push_back(PhysicsConstraintData{});
    app.document.physics[0].bone = 1;
    app.rebuild_runtime();
    // Leftovers of an earlier run: a clock at 3 s and a constraint still in motion.
    app.skeleton.time = 3;
    app.skeleton.physics[0].xVelocity = 5;
    app.skeleton.physics[0].reset = false;
    app.preview_mix = 0.1f;
    app.time = 0.25f;
    app.toggle_play();
    const PhysicsConstraint& pc = app.skeleton.physics[0];
    EXPECT_EQ(pc.xVelocity, 0);
    EXPECT_TRUE(pc.reset);
    // The constraint takes over the skeleton's clock, so its first step does not see three seconds
    // pass at once.
    EXPECT_EQ(pc.lastTime, 3);
    // The mix time set in the editor reaches the animation state when playback starts.
    EXPECT_EQ(app.anim_state.data.defaultMix, 0.1f);
    ASSERT_NE(app.anim_state.current(0), nullptr);
    // Playback begins at the current time, not at 0; one tick later it stands at 0.35 s.
    EXPECT_EQ(app.anim_state.current(0)->trackTime, 0.25f);
    app.tick(0.1f);
    app.toggle_play();
    EXPECT_FALSE(app.playing);
    EXPECT_NEAR(app.time, 0.35f, 1e-6);
}

}  // namespace
