/*
 * Checks how an animation is sampled on a fixed frame grid and turned into tracks of key times and
 * text values, found by node path and property. The tests build a rig from JSON, bake one
 * animation by index at a given rate, then compare key counts, times and printed values. Expected
 * rotations have the opposite sign of the JSON ones, because y points down in the result. Runs of
 * equal values are thinned while a track is filled, so some tests count keys and others ask for
 * the value at a time.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "godot_fixture.h"
#include "pipeline/godot/text.h"

namespace rw {
namespace {

using test::bake;
using test::find_track;
using test::godot_rig;
using test::values_of;

// One bone spinning by the given degrees over the duration, and one that stays put.
std::string spin_json(float duration, float degrees) {
    // The first rotate key has no time and so sits at 0; the second sits at the duration and
    // thereby sets the animation's length. The bone "still" has no timeline, only its setup offset
    // x = 3.
    return R"({"skeleton": {"spine": "4.2.0"}, "bones": [{"name": "root"}, {"name": "still", "parent": "root", "x": 3}],
  "animations": {"spin": {"bones": {"root": {"rotate": [{"value": 0}, {"time": )" +
           std::to_string(duration) + R"(, "value": )" + std::to_string(degrees) + "}]}}}}}";
}

// The count is round(duration * fps) + 1, because both ends are sampled: 1.02 * 30 = 30.6 rounds
// to 31 and gives 32, while 1.01 * 30 = 30.3 rounds to 30 and gives 31. Zero and negative
// durations still give one sample.
TEST(GodotBake, SampleCountsAndTimes) {
    EXPECT_EQ(godot_sample_count(1.02f, 30), 32u);
    EXPECT_EQ(godot_sample_count(1.01f, 30), 31u);
    EXPECT_EQ(godot_sample_count(0, 30), 1u);
    EXPECT_EQ(godot_sample_count(-2, 30), 1u);
    EXPECT_EQ(godot_sample_count(0.5f, 1), 2u);  // round(0.5) is 1: halves away from zero

    // The field last is the time expected for the final key. For 1.02 s sample 31 would fall at 31
    // / 30 = 1.033, past the end, so it is pulled back to 1.02. For 1.01 s sample 30 falls at 1.0,
    // before the end, and stays there.
    struct Case {
        float duration;
        size_t samples;
        float last;
    };
    for (const Case c : {Case{1.02f, 32, 1.02f}, Case{1.01f, 31, 1.0f}}) {
        const auto d = godot_rig(spin_json(c.duration, 90));
        const BakedAnimation b = bake(d, 0, 30);
        const GodotTrack* rotation = find_track(b, "Skeleton2D/root:rotation");
        ASSERT_TRUE(rotation);
        EXPECT_EQ(rotation->size(), c.samples) << c.duration;
        EXPECT_FLOAT_EQ(rotation->times.back(), c.last);
        EXPECT_FLOAT_EQ(rotation->times[1], 1.0f / 30);
        // The length is the animation's own duration, even where the final key comes earlier, as
        // with 1.0 against 1.01.
        EXPECT_FLOAT_EQ(b.length, c.duration);
        // The bone that never moves keeps its first and last key only.
        const GodotTrack* still = find_track(b, "Skeleton2D/root/still:position");
        ASSERT_TRUE(still);
        EXPECT_EQ(values_of(*still), (std::vector<std::string>{"Vector2(3, 0)", "Vector2(3, 0)"}));
        EXPECT_FLOAT_EQ(still->times.back(), c.last);
    }
}

// The state runs one whole cycle before the first sample; in float steps that cycle ends just short
// of the loop point, which must not leave the first key with the last pose.
TEST(GodotBake, EachKeyHoldsThePoseAtItsOwnTime) {
    // At 90 degrees over one second every sample has a value of its own, so thinning drops no key
    // and key k can be compared directly with time k / fps.
    const auto d = godot_rig(spin_json(1, 90));
    for (const float fps : {30.0f, 60.0f}) {
        const BakedAnimation b = bake(d, 0, fps);
        const GodotTrack* rotation = find_track(b, "Skeleton2D/root:rotation");
        ASSERT_TRUE(rotation);
        const size_t n = size_t(fps) + 1;
        ASSERT_EQ(rotation->size(), n) << fps;
        // A cycle that wrapped just short of the loop point would put -1.570796, the last pose,
        // here instead of 0.
        EXPECT_EQ(rotation->value(0), "0") << fps;
        EXPECT_EQ(rotation->value(n - 1), "-1.570796") << fps;  // y down: 90 degrees turn the other way
        for (size_t k = 0; k < n; ++k) {
            const float at = float(k) / fps;
            EXPECT_FLOAT_EQ(rotation->times[k], at) << fps << " fps, key " << k;
            // The tolerance leaves room for the text, which carries six decimals.
            EXPECT_NEAR(std::stof(std::string(rotation->value(k))), -1.5707964f * at, 2e-6f) << fps << " fps, key " << k;
        }
    }
}

// A stepped key on frame k of the 30 fps grid (k / 30 in float, as the editor snaps it) is baked on
// that frame: at 30 fps on sample k, at 60 fps on sample 2k, never a sample later.
TEST(GodotBake, SteppedKeysLandOnTheirOwnFrame) {
    // The frames mix neighbours (0 and 1, 7 and 8) with wider gaps, so a key that slips by one
    // sample shows up either as a skipped value or as one held too long.
    const size_t frames[] = {0, 1, 7, 8, 13, 22, 29};
    std::string keys;
    for (size_t i = 0; i < std::size(frames); ++i) {
        // to_chars writes the shortest text that reads back as the same float. std::to_string
        // would stop at six decimals and could move a key off its frame. The last byte of the
        // buffer is kept for the terminator.
        char time[32];
        *std::to_chars(time, time + sizeof time - 1, float(frames[i]) / 30.0f).ptr = 0;
        // Key i holds 10 * (i + 1) degrees, so each value tells which key it came from: 10 for
        // frame 0, up to 70 for frame 29.
        keys += std::string(i ? ", " : "") + "{\"time\": " + time + ", \"value\": " + std::to_string(10 * (i + 1)) +
                ", \"curve\": \"stepped\"}";
    }
    const auto d = godot_rig(R"({"bones": [{"name": "root"}, {"name": "neck", "parent": "root"}],
  "animations": {"nod": {"bones": {"neck": {"rotate": [)" + keys + R"(, {"time": 1, "value": 0}]}}}}})");
    // The closing key at 1 s fixes the duration; the sample counts below rest on it being exactly
    // 1.
    ASSERT_EQ(d->animations[0]->duration, 1.0f);
    for (const float fps : {30.0f, 60.0f}) {
        const BakedAnimation b = bake(d, 0, fps);
        const GodotTrack* rotation = find_track(b, "Skeleton2D/root/neck:rotation");
        ASSERT_TRUE(rotation);
        const size_t perFrame = size_t(fps) / 30;
        // The sample at 1 s is left out, because the closing key there has the value 0 and is not
        // in the frames list.
        for (size_t sample = 0; sample < size_t(fps); ++sample) {
            // At 60 fps a frame spans two samples. For sample 15, frame 7 starts at 14 and frame 8
            // at 16, so held is 2 and the bone must stand at 30 degrees, written as about -0.5236
            // radians.
            size_t held = 0;  // the last key at or before this sample's frame
            for (size_t i = 0; i < std::size(frames); ++i)
                if (frames[i] * perFrame <= sample) held = i;
            const float degrees = 10.0f * float(held + 1);
            EXPECT_NEAR(std::stof(test::value_at(*rotation, float(sample) / fps)), -degrees * 0.017453292f, 1e-5f)
                << fps << " fps, sample " << sample;
        }
    }
}

// With no duration there is one sample at time 0, yet the length must not be zero, so it becomes
// one frame: 1 / 25 = 0.04 s.
TEST(GodotBake, ZeroDurationHasOneSampleAndALengthOfOneFrame) {
    const auto d = godot_rig(R"({"bones": [{"name": "root", "rotation": 45}], "animations": {"pose": {}}})");
    const BakedAnimation b = bake(d, 0, 25);
    EXPECT_FLOAT_EQ(b.length, 1.0f / 25);
    // Without this check the loop below would pass on a bake that gave no tracks at all.
    ASSERT_FALSE(b.tracks.empty());
    for (const GodotTrack& t : b.tracks) {
        EXPECT_EQ(t.size(), 1u) << t.path;
        EXPECT_EQ(t.times[0], 0);
    }
    EXPECT_EQ(values_of(*find_track(b, "Skeleton2D/root:rotation")), (std::vector<std::string>{"-0.785398"}));
}

// 1080 degrees are three full turns, 36 degrees for each of the 30 steps. Angles folded back into
// one turn would jump by nearly a whole turn between two keys, and playback would then swing the
// bone backwards there.
TEST(GodotBake, SpinningBoneKeepsTurningPastPi) {
    const auto d = godot_rig(spin_json(1, 1080));
    const BakedAnimation b = bake(d, 0, 30);
    const GodotTrack* rotation = find_track(b, "Skeleton2D/root:rotation");
    ASSERT_TRUE(rotation);
    ASSERT_EQ(rotation->size(), 31u);
    // y down: the turn runs the other way, and each key goes on from the one before.
    for (size_t i = 1; i < rotation->size(); ++i)
        EXPECT_LT(std::stof(std::string(rotation->value(i))), std::stof(std::string(rotation->value(i - 1)))) << i;
    // Three turns the other way are -6 pi, so the sum over all keys must be kept, not just the
    // direction.
    EXPECT_NEAR(std::stof(std::string(rotation->value(30))), -6 * 3.1415927f, 1e-3f);
}

TEST(GodotBake, SkewTracksOnlyWhereABoneSkews) {
    // The three bones cover the three cases: root moves but has no shear, bent has a fixed shear
    // from the setup pose, and bending is sheared by the animation alone.
    const auto d = godot_rig(R"({"bones": [{"name": "root"}, {"name": "bent", "parent": "root", "shearY": 20},
  {"name": "bending", "parent": "root"}],
  "animations": {"a": {"bones": {"root": {"translate": [{"x": 0}, {"time": 1, "x": 10}]},
                                "bending": {"shear": [{"y": 0}, {"time": 1, "y": 30}]}}}}})");
    const BakedAnimation b = bake(d, 0, 10);
    EXPECT_FALSE(find_track(b, "Skeleton2D/root:skew"));
    const GodotTrack* bent = find_track(b, "Skeleton2D/root/bent:skew");
    ASSERT_TRUE(bent);
    EXPECT_EQ(bent->size(), 2u);  // constant, not zero: first and last key
    EXPECT_EQ(bent->value(0), godot_float_text(-20 * 0.017453292f));
    const GodotTrack* bending = find_track(b, "Skeleton2D/root/bending:skew");
    ASSERT_TRUE(bending);
    // One second at 10 fps gives 11 samples. The shear grows at each of them, so none is thinned
    // out.
    EXPECT_EQ(bending->size(), 11u);
}

// Compares two ways to the same result: track.add, which sees one key at a time, and reduce_keys,
// which sees the whole list. If one rule changes, the other has to change with it.
TEST(GodotBake, KeysAreReducedAsTheyArriveLikeTheWholeListRule) {
    // The fixed seed gives the same sequence on every run and platform, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> values;
        const size_t n = random() % 12;
        // Three letters make runs of equal values frequent, and n runs from 0 to 11, so empty
        // lists and single keys occur too.
        for (size_t i = 0; i < n; ++i) values.push_back(std::string(1, char('a' + random() % 3)));
        GodotTrack track("x", 1, 0);
        for (size_t i = 0; i < n; ++i) track.add(float(i), values[i]);
        std::vector<std::string> want;
        std::vector<float> wantTimes;
        for (size_t i : reduce_keys(values)) want.push_back(values[i]), wantTimes.push_back(float(i));
        EXPECT_EQ(values_of(track), want);
        EXPECT_EQ(track.times, wantTimes);
    }
    // A key goes only if both neighbours hold the same value. In a, b, b, b, a only index 2 is
    // dropped. Index 3 must stay, or a blended track would start its way back to a from index 1
    // already.
    EXPECT_EQ(reduce_keys({"a", "a", "a", "a"}), (std::vector<size_t>{0, 3}));
    EXPECT_EQ(reduce_keys({"a", "b", "b", "b", "a"}), (std::vector<size_t>{0, 1, 3, 4}));
    EXPECT_EQ(reduce_keys({"a"}), (std::vector<size_t>{0}));
}

TEST(GodotBake, EveryTrackKindOfTheSmallRig) {
    const auto d = godot_rig(test::small_rig_json());
    const BakedAnimation b = bake(d, 1, 10);  // walk: 0.3 s at 10 fps, 4 samples
    ASSERT_EQ(b.length, 0.3f);

    // Bones: position, rotation, scale; skew only for the sheared tail.
    EXPECT_TRUE(find_track(b, "Skeleton2D/root/hip:position"));
    EXPECT_TRUE(find_track(b, "Skeleton2D/root/hip/arm:rotation"));
    EXPECT_TRUE(find_track(b, "Skeleton2D/root/hip/arm:scale"));
    EXPECT_FALSE(find_track(b, "Skeleton2D/root/hip:skew"));
    EXPECT_TRUE(find_track(b, "Skeleton2D/root/tail:skew"));

    // Slots: the colour fades, the draw order moves the cape to the front at 0.1.
    // The first and last samples lie on the loop's seam, so the checks look between them.
    const GodotTrack* glow = find_track(b, "Slots/glow:modulate");
    ASSERT_TRUE(glow);
    // All four samples differ, so all four keys remain and value(1) is the sample at 0.1 s.
    ASSERT_EQ(glow->size(), 4u);
    EXPECT_EQ(glow->value(1), "Color(1, 0.666667, 0.666667, 0.666667)");
    EXPECT_EQ(glow->value(2), "Color(1, 0.333333, 0.333333, 0.333333)");
    const GodotTrack* capeZ = find_track(b, "Slots/cape:z_index");
    ASSERT_TRUE(capeZ);
    // In Godot interp 0 means nearest and update 1 means discrete, so the whole number steps from
    // key to key and is not blended.
    EXPECT_EQ(capeZ->interp, 0);
    EXPECT_EQ(capeZ->update, 1);
    EXPECT_EQ(test::value_at(*capeZ, 0.1f), "0");
    EXPECT_EQ(test::value_at(*capeZ, 0.2f), "0");
    EXPECT_EQ(test::value_at(*find_track(b, "Slots/body:z_index"), 0.1f), "1");

    // Attachments: the switch shows on both polygons of the body.
    const GodotTrack* torso = find_track(b, "Slots/body/torso:visible");
    const GodotTrack* alt = find_track(b, "Slots/body/torso-alt:visible");
    ASSERT_TRUE(torso && alt);
    EXPECT_EQ(test::value_at(*torso, 0.1f), "true");
    EXPECT_EQ(test::value_at(*torso, 0.2f), "false");
    EXPECT_EQ(test::value_at(*alt, 0.1f), "false");
    EXPECT_EQ(test::value_at(*alt, 0.2f), "true");
    // Only the deformed cape has a polygon track; nothing is sequenced.
    const GodotTrack* cape = find_track(b, "Slots/cape/cape:polygon");
    ASSERT_TRUE(cape);
    EXPECT_EQ(cape->value(0), "PackedVector2Array(0, 0, 10, 0, 10, -10)");
    // At 0.1 s only the second vertex has moved, by 1.666667 along negative y. The track still
    // writes the whole vertex list for each key.
    EXPECT_EQ(cape->value(1), "PackedVector2Array(0, 0, 10, -1.666667, 10, -10)");
    EXPECT_FALSE(find_track(b, "Slots/body/torso:polygon"));
    EXPECT_FALSE(find_track(b, "Slots/body/torso:uv"));

    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[1].int_, 7);
    // The event keeps its quotes unescaped; escaping belongs to the step that writes the text.
    EXPECT_EQ(b.events[0].string, "left \"foot\"");
}

TEST(GodotBake, SequencedAttachmentsGetUvAndTextureTracks) {
    Atlas atlas;
    atlas.pages.resize(2);
    atlas.pages[0].name = "a.png", atlas.pages[1].name = "b.png";
    atlas.pages[0].width = atlas.pages[0].height = 8;
    atlas.pages[1].width = atlas.pages[1].height = 8;
    // The two regions lie on different pages and at different x, 0 and 4, so a step of the
    // sequence has to change both the texture and the uvs.
    atlas.add_region("eye0", 0, 0, 0, 4, 4, 0, 0, 4, 4, 0);
    atlas.add_region("eye1", 1, 4, 0, 4, 4, 0, 0, 4, 4, 0);
    // The sequence switches from index 0 to 1 at 0.5 s. The rotate key at 1 s changes no pose but
    // stretches the animation to one second, so that 0.75 s is a sample at 4 fps.
    const auto d = godot_rig(R"({"bones": [{"name": "root"}], "slots": [{"name": "eye", "bone": "root", "attachment": "eye"}],
  "skins": [{"name": "default", "attachments": {"eye": {"eye": {"width": 4, "height": 4,
    "sequence": {"count": 2, "start": 0, "setup": 0}}}}}],
  "animations": {"blink": {"attachments": {"default": {"eye": {"eye": {"sequence": [{"mode": "hold", "index": 0},
    {"time": 0.5, "mode": "hold", "index": 1}]}}}}, "bones": {"root": {"rotate": [{"time": 1, "value": 0}]}}}}})",
                             &atlas);
    const BakedAnimation b = bake(d, 0, 4, std::nullopt, {{8, 8}, {8, 8}});
    const GodotTrack* texture = find_track(b, "Slots/eye/eye:texture");
    ASSERT_TRUE(texture);
    EXPECT_EQ(test::value_at(*texture, 0.25f), "ExtResource(\"tex_0\")");
    EXPECT_EQ(test::value_at(*texture, 0.75f), "ExtResource(\"tex_1\")");
    const GodotTrack* uv = find_track(b, "Slots/eye/eye:uv");
    ASSERT_TRUE(uv);
    EXPECT_EQ(test::value_at(*uv, 0.25f), "PackedVector2Array(0, 4, 0, 0, 4, 0, 4, 4)");
    // The uvs are in page pixels: eye1 starts at x = 4 and is 4 wide, so x runs from 4 to 8.
    EXPECT_EQ(test::value_at(*uv, 0.75f), "PackedVector2Array(4, 4, 4, 0, 8, 0, 8, 4)");

    // A page whose image the export could not write shows no texture, but keeps its size for the uvs.
    const GodotSceneTables t = godot_scene_tables(*d, std::nullopt);
    // In the last list true marks a page without an image. Page 0 therefore gives null at 0.25 s,
    // while page 1 keeps its texture id.
    const BakedAnimation lacking = bake_godot_animation(d, std::nullopt, 4, t.bonePaths, t.slotNames, t.polygons,
                                                        {{8, 8}, {8, 8}}, *d->animations[0], {true, false});
    const GodotTrack* held = find_track(lacking, "Slots/eye/eye:texture");
    ASSERT_TRUE(held);
    EXPECT_EQ(test::value_at(*held, 0.25f), "null");
    EXPECT_EQ(test::value_at(*held, 0.75f), "ExtResource(\"tex_1\")");
    EXPECT_EQ(test::value_at(*find_track(lacking, "Slots/eye/eye:uv"), 0.25f), "PackedVector2Array(0, 4, 0, 0, 4, 0, 4, 4)");
}

TEST(GodotBake, EventKeysFollowTheTimelinesUnsorted) {
    // Copying the skeleton copies the pointers to its animations, not the animations. So walk is
    // copied as well and swapped in before it gets another timeline.
    auto d = std::make_shared<SkeletonData>(*godot_rig(test::small_rig_json()));
    auto walk = std::make_shared<Animation>(*d->animations[1]);
    EventTimeline extra;
    Event early;
    early.name = "hit";
    early.float_ = 1.5f;
    extra.times = {0.05f};
    extra.events = {early};
    // The new timeline comes last but its event, at 0.05 s, is the earliest. It must end up third,
    // after those at 0.1 and 0.2.
    walk->timelines.push_back(Timeline{extra});
    d->animations[1] = walk;
    const BakedAnimation b = bake(d, 1, 10);
    ASSERT_EQ(b.events.size(), 3u);
    EXPECT_EQ(b.events[2].name, "hit");
    EXPECT_FLOAT_EQ(b.events[2].time, 0.05f);
    // The arguments are name, int, float and string in that order, and the quotes inside the
    // string are escaped here.
    EXPECT_EQ(godot_event_keys({b.events[0]})[0],
              "{\n\"args\": [\"step\", 2, 0.5, \"left \\\"foot\\\"\"],\n\"method\": &\"_on_rigwright_event\"\n}");

    std::string block;
    append_godot_animation_block(block, b, "anim_walk", 10, true);
    EXPECT_NE(block.find("\"times\": PackedFloat32Array(0.1, 0.2, 0.05),"), std::string::npos);
    EXPECT_NE(block.find("/type = \"method\"\n"), std::string::npos);
    std::string idle;
    append_godot_animation_block(idle, bake(d, 0, 10), "anim_idle", 10, false);
    EXPECT_EQ(idle.find("method"), std::string::npos);
    EXPECT_NE(idle.find("length = 0.1\nloop_mode = 0\nstep = 0.1\n"), std::string::npos);
}

// The check works from durations, rate and track count alone, so it can refuse an animation before
// memory is spent on its keys.
TEST(GodotBake, TooLongAnimationsFailBeforeBaking) {
    auto d = *godot_rig(spin_json(1, 90));
    EXPECT_TRUE(check_godot_bake_size(d, 30, 10));
    auto longer = std::make_shared<Animation>(*d.animations[0]);
    longer->duration = 1e9f;
    d.animations[0] = longer;
    const Status s = check_godot_bake_size(d, 30, 10);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "animation \"spin\" is too long to bake: 1000000000 s (at most 3600 s)");
    // The skeleton holds the same object as longer, so each change here reaches the next check.
    // NaN needs its own case, since a plain "greater than the limit" is false for it.
    longer->duration = std::nanf("");
    EXPECT_FALSE(check_godot_bake_size(d, 30, 10));
    // 3000 s is within the 3600 s limit, so the failures below come from the number of samples or
    // keys.
    longer->duration = 3000;
    EXPECT_FALSE(check_godot_bake_size(d, 1000, 10));   // 3 million samples
    EXPECT_FALSE(check_godot_bake_size(d, 30, 1000));   // 90 million keys
    EXPECT_FALSE(check_godot_bake_size(d, INFINITY, 10));
}

}  // namespace
}  // namespace rw
