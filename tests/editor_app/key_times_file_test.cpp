// Keys on every frame, saved as JSON and .rwt and opened again, show the same pose on every frame:
// a key time written with too few digits would move a key off its frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/state.h"
#include "format/json.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

constexpr size_t kFrames = 61;  // frames 0 to 60

float frame_time(size_t k, float fps) { return static_cast<float>(k) / fps; }

// One bone, two slots; per key kind an animation with a key on every frame: rotation with the given
// curve, the attachment of slot "s", the draw order, and an event.
SkeletonData keyed_rig(float fps, bool stepped) {
    SkeletonData d;
    d.name = "frames";
    d.fps = fps;
    d.bones = {test::make_bone("root", std::nullopt), test::make_bone("b", 0, 5, 0)};
    d.slots = {test::make_slot("s", 1, "a0"), test::make_slot("t", 0)};
    Skin skin("default");
    skin.set_attachment(0, "a0", test::make_region("a0"));
    skin.set_attachment(0, "a1", test::make_region("a1"));
    d.skins = {std::move(skin)};
    d.defaultSkin = 0;
    EventData e;
    e.name = "tick";
    d.events = {e};

    BoneTimeline rotate(TimelineKind::Rotate, 1);
    AttachmentTimeline attachments;
    attachments.slot = 0;
    DrawOrderTimeline order;
    EventTimeline events;
    for (size_t k = 0; k < kFrames; ++k) {
        const float t = frame_time(k, fps);
        const float value = static_cast<float>((k * 37) % 50);
        const Curve curve = stepped ? Curve::stepped() : Curve::linear();
        rotate.curves.set_frame(t, std::vector<float>{value}, std::span<const Curve>(&curve, 1));
        attachments.times.push_back(t);
        attachments.names.push_back(std::string(k % 2 ? "a1" : "a0"));
        order.times.push_back(t);
        order.orders.push_back(k % 2 ? std::vector<size_t>{1, 0} : std::vector<size_t>{0, 1});
        Event key;
        key.name = "tick";
        key.int_ = static_cast<int32_t>(k);
        key.time = t;
        events.times.push_back(t);
        events.events.push_back(key);
    }
    const float duration = frame_time(kFrames - 1, fps);
    d.animations.push_back(std::make_shared<const Animation>(
        "keys", std::vector<Timeline>{Timeline{rotate}, Timeline{attachments}, Timeline{order}, Timeline{events}},
        duration));
    return d;
}

// What frame k shows: the bone's rotation, the slot's attachment and the draw order.
std::vector<std::string> samples(EditorApp& app, float fps) {
    app.rebuild_runtime();
    app.animate_mode = true;
    app.selected_animation = 0;
    std::vector<std::string> out;
    for (size_t k = 0; k < kFrames; ++k) {
        app.apply_pose_at(frame_time(k, fps));
        const Slot& s = app.skeleton.slots[0];
        std::string text = std::to_string(k) + ": " + std::to_string(app.skeleton.bones[1].rotation) + " " +
                           (s.attachment ? s.attachment->name() : "-");
        for (size_t slot : app.skeleton.drawOrder) text += " " + std::to_string(slot);
        out.push_back(text);
    }
    return out;
}

std::vector<float> event_times(const SkeletonData& d) {
    for (const Timeline& t : d.animations.at(0)->timelines)
        if (const auto* events = t.get<EventTimeline>()) return events->times;
    return {};
}

TEST(KeyTimesInFiles, EveryKeyStaysOnItsFrame) {
    for (const float fps : {24.0f, 30.0f, 60.0f})
        for (const bool stepped : {true, false})
            for (const char* file : {"keys.json", "keys.rwt"}) {
                SCOPED_TRACE(std::to_string(fps) + " fps, " + (stepped ? "stepped, " : "linear, ") + file);
                test::TempDir dir;
                EditorApp app;
                app.document = keyed_rig(fps, stepped);
                const std::vector<std::string> before = samples(app, fps);
                app.save_to_path(dir / file, {});
                ASSERT_EQ(app.status.rfind("Gespeichert: ", 0), 0u) << app.status;
                EditorApp reopened;
                reopened.load_file(dir / file);
                ASSERT_EQ(reopened.status.rfind("Geladen: ", 0), 0u) << reopened.status;
                EXPECT_EQ(samples(reopened, fps), before);
                EXPECT_EQ(event_times(reopened.document), event_times(app.document));
            }
}

// Times that fit four decimals keep them; the others get the digits that read back to the same float.
TEST(KeyTimesInFiles, TimesAreAsShortAsTheyCanBe) {
    const std::string text = to_json_text(keyed_rig(30, true));
    EXPECT_NE(text.find("\"time\": 0.1,"), std::string::npos);         // frame 3
    EXPECT_NE(text.find("\"time\": 0.26666668,"), std::string::npos);  // frame 8
    EXPECT_EQ(text.find("\"time\": 0.2667,"), std::string::npos);
    EXPECT_NE(text.find("\"time\": 2.0,"), std::string::npos);  // frame 60
    // Other numbers keep their four decimals.
    SkeletonData d = keyed_rig(30, true);
    d.bones[1].x = 1.0f / 3;
    EXPECT_NE(to_json_text(d).find("\"x\": 0.3333\n"), std::string::npos);
}

}  // namespace
}  // namespace rw
