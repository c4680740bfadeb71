/*
 * Checks the timelines that act on a single slot: its light and dark colours, its attachment, and
 * the frame of its image sequence. Each table row builds a new skeleton, forces the slot into a
 * state that differs from the setup pose, applies a one-key timeline at time 1 and compares the
 * slot. Starting away from setup is what lets a row tell "restored to setup" from "left alone".
 * Colours blend by alpha, while attachments and sequence frames switch as a whole, so there the
 * blend and direction decide only whether the key, the setup value or the current value wins.
 */
#include <gtest/gtest.h>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// Slot 0 has no setup dark colour, slot 1 has (0.2, 0.4, 0.6, 1); both have setup colour white.
Skeleton color_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.slots.push_back(slot("plain", 0));
    SlotData dark = slot("dark", 0);
    dark.dark = Color{0.2f, 0.4f, 0.6f, 1};
    d.slots.push_back(dark);
    return Skeleton(share(d));
}

// Compares with a tolerance because blends of values such as 0.2 and 0.6 are not exact in float.
void expect_color(const Color& c, const Color& e, const char* name) {
    EXPECT_NEAR(c.r, e.r, 1e-6f) << name;
    EXPECT_NEAR(c.g, e.g, 1e-6f) << name;
    EXPECT_NEAR(c.b, e.b, 1e-6f) << name;
    EXPECT_NEAR(c.a, e.a, 1e-6f) << name;
}

TEST(ColorTimeline, AppliesEveryKindUnderEachBlend) {
    struct Case {
        const char* name;
        TimelineKind kind;
        size_t slot;
        // The number of values must fit the kind: Alpha 1, Rgb 3, Rgba 4, Rgb2 6, Rgba2 7, with
        // the three dark channels last.
        std::initializer_list<float> key;
        PoseBlend blend;
        float alpha, time;
        // The dark colour the slot has before the call; empty means none, even on slot 1, whose
        // setup pose has one.
        std::optional<Color> currentDark;
        Color color;
        std::optional<Color> dark;
    };
    const Color none{0, 0, 0, 0};
    // The current colour is 0 in every channel and the setup colour is 1. Replace at half alpha
    // thus gives half the key, 0.8 to 0.4, and First before the key gives 0 + (1 - 0) * 0.5 = 0.5.
    // Dark under Setup starts from slot 1's setup value: 0.2 + (1 - 0.2) * 0.5 = 0.6. Add gives
    // the same results as Replace here. In "rgb2 alpha 1" the colour's alpha stays 0 even under
    // Setup, while the half-alpha Setup rows bring it to 1.
    const Case cases[] = {
        // The alpha returns to its setup value under Setup although Rgb does not drive it.
        {"rgb setup half", TimelineKind::Rgb, 0, {0, 0, 0}, kSetup, 0.5f, 1, {}, {0.5f, 0.5f, 0.5f, 1}, {}},
        {"rgb replace half", TimelineKind::Rgb, 0, {1, 0.5f, 0}, kReplace, 0.5f, 1, {}, {0.5f, 0.25f, 0, 0}, {}},
        {"alpha alpha 1 replace", TimelineKind::Alpha, 0, {0.3f}, kReplace, 1, 1, {}, {0, 0, 0, 0.3f}, {}},
        {"alpha alpha 1 add", TimelineKind::Alpha, 0, {0.3f}, kAdd, 1, 1, {}, {0, 0, 0, 0.3f}, {}},
        {"alpha setup half", TimelineKind::Alpha, 0, {0}, kSetup, 0.5f, 1, {}, {1, 1, 1, 0.5f}, {}},
        {"rgba replace half", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kReplace, 0.5f, 1, {}, {0.1f, 0.2f, 0.3f, 0.4f}, {}},
        {"rgba add is replace", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kAdd, 0.5f, 1, {}, {0.1f, 0.2f, 0.3f, 0.4f}, {}},
        {"rgba first half", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kFirst, 0.5f, 1, {}, {0.1f, 0.2f, 0.3f, 0.4f}, {}},
        {"rgba before setup", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kSetup, 0.5f, 0, {}, {1, 1, 1, 1}, {}},
        {"rgba before first", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kFirst, 0.5f, 0, {}, {0.5f, 0.5f, 0.5f, 0.5f}, {}},
        {"rgba before replace", TimelineKind::Rgba, 0, {0.2f, 0.4f, 0.6f, 0.8f}, kReplace, 0.5f, 0, {}, none, {}},
        {"alpha before first", TimelineKind::Alpha, 0, {0.2f}, kFirst, 0.5f, 0, {}, {0, 0, 0, 0.5f}, {}},
        // Two-colour kinds give the slot a dark colour, alpha 1 when it had none.
        {"rgba2 alpha 1 no dark", TimelineKind::Rgba2, 0, {1, 1, 1, 1, 0.5f, 0.5f, 0.5f}, kReplace, 1, 1, {}, {1, 1, 1, 1}, Color{0.5f, 0.5f, 0.5f, 1}},
        {"rgba2 setup half", TimelineKind::Rgba2, 1, {0, 0, 0, 0, 1, 1, 1}, kSetup, 0.5f, 1, {}, {0.5f, 0.5f, 0.5f, 0.5f}, Color{0.6f, 0.7f, 0.8f, 1}},
        {"rgba2 replace half", TimelineKind::Rgba2, 1, {1, 1, 1, 1, 1, 1, 1}, kReplace, 0.5f, 1, Color{0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, Color{0.5f, 0.5f, 0.5f, 0.5f}},
        {"rgb2 replace half", TimelineKind::Rgb2, 1, {1, 1, 1, 1, 1, 1}, kReplace, 0.5f, 1, Color{0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0}, Color{0.5f, 0.5f, 0.5f, 0.5f}},
        {"rgb2 add half no dark", TimelineKind::Rgb2, 0, {1, 1, 1, 1, 1, 1}, kAdd, 0.5f, 1, {}, {0.5f, 0.5f, 0.5f, 0}, Color{0.5f, 0.5f, 0.5f, 1}},
        {"rgb2 setup half", TimelineKind::Rgb2, 1, {0, 0, 0, 1, 1, 1}, kSetup, 0.5f, 1, {}, {0.5f, 0.5f, 0.5f, 1}, Color{0.6f, 0.7f, 0.8f, 1}},
        {"rgb2 alpha 1", TimelineKind::Rgb2, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, kSetup, 1, 1, Color{0, 0, 0, 0.5f}, {0.1f, 0.2f, 0.3f, 0}, Color{0.4f, 0.5f, 0.6f, 1}},
        {"rgb2 before first no dark", TimelineKind::Rgb2, 1, {0, 0, 0, 0, 0, 0}, kFirst, 0.5f, 0, {}, {0.5f, 0.5f, 0.5f, 0}, Color{0.1f, 0.2f, 0.3f, 1}},
        {"rgba2 before setup", TimelineKind::Rgba2, 0, {0, 0, 0, 0, 0, 0, 0}, kSetup, 0.5f, 0, Color{0.9f, 0.9f, 0.9f, 0.9f}, {1, 1, 1, 1}, Color{0, 0, 0, 1}},
        {"rgba2 before first keeps dark alpha", TimelineKind::Rgba2, 1, {0, 0, 0, 0, 0, 0, 0}, kFirst, 0.5f, 0, Color{0, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, Color{0.1f, 0.2f, 0.3f, 0.5f}},
        {"rgba2 before replace", TimelineKind::Rgba2, 1, {0, 0, 0, 0, 0, 0, 0}, kReplace, 0.5f, 0, {}, none, {}},
    };
    for (const Case& c : cases) {
        Skeleton s = color_rig();
        Slot& target = s.slots[c.slot];
        // Overrides the white of the setup pose, so that rows which must restore white differ from
        // rows which must change nothing.
        target.color = none;
        target.dark = c.currentDark;
        ColorTimeline t(c.kind, c.slot);
        key(t.curves, 1, c.key);
        apply(Timeline{t}, s, c.time, c.alpha, c.blend);
        expect_color(target.color, c.color, c.name);
        // An assertion rather than an expectation, because the next line reads the optional and
        // needs it to hold a value.
        ASSERT_EQ(target.dark.has_value(), c.dark.has_value()) << c.name;
        if (c.dark) expect_color(*target.dark, *c.dark, c.name);
    }
}

// Slot 0 shows "a" in the setup pose; the default skin also holds "b".
struct AttachmentRig {
    Skeleton skeleton;
    std::shared_ptr<const Attachment> a, b;
};

AttachmentRig attachment_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.slots.push_back(slot("s", 0, "a"));
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    MeshAttachment ma;
    ma.name = "a";
    // The two meshes have different deform keys, so changing from one to the other must drop the
    // slot's deform values.
    ma.deformKey = 1;
    MeshAttachment mb;
    mb.name = "b";
    mb.deformKey = 2;
    d.skins[0].set_attachment(0, "a", Attachment{ma});
    d.skins[0].set_attachment(0, "b", Attachment{mb});
    Skeleton s(share(d));
    // Both pointers come from the skin the skeleton itself uses, so tests can compare them with
    // the slot's attachment by identity. They are fetched before s is moved.
    auto a = s.data->skins[0].get_attachment(0, "a");
    auto b = s.data->skins[0].get_attachment(0, "b");
    return {std::move(s), a, b};
}

TEST(AttachmentTimeline, KeysSetOrClearTheAttachmentByBlendAndDirection) {
    struct Case {
        const char* name;
        std::optional<std::string> keyName;
        PoseBlend blend;
        MixDirection direction;
        float time;
        const char* expected;  // nullptr: no attachment
    };
    // The slot shows "b" with deform values before each apply.
    const Case cases[] = {
        {"key a", "a", kReplace, kIn, 1, "a"},
        {"key a add", "a", kAdd, kIn, 1, "a"},
        {"no name clears", std::nullopt, kSetup, kIn, 1, nullptr},
        {"unknown name clears", "missing", kFirst, kIn, 1, nullptr},
        {"before setup", "b", kSetup, kIn, 0, "a"},
        {"before first", "b", kFirst, kIn, 0, "a"},
        {"before replace", "a", kReplace, kIn, 0, "b"},
        {"before add", "a", kAdd, kIn, 0, "b"},
        {"out setup restores", std::nullopt, kSetup, kOut, 1, "a"},
        {"out replace keeps", std::nullopt, kReplace, kOut, 1, "b"},
        {"out first keeps", std::nullopt, kFirst, kOut, 1, "b"},
    };
    for (const Case& c : cases) {
        AttachmentRig rig = attachment_rig();
        Slot& slot = rig.skeleton.slots[0];
        Slot::set_attachment(slot, rig.b);
        // Set after the attachment: changing from "a" to "b" first would clear values written
        // earlier.
        slot.deform = {1, 2};
        AttachmentTimeline t;
        t.times = {1};
        t.names = {c.keyName};
        apply(Timeline{t}, rig.skeleton, c.time, 1, c.blend, c.direction);
        if (!c.expected) {
            EXPECT_EQ(slot.attachment, nullptr) << c.name;
            // A cleared slot must not keep values that belonged to the mesh it showed.
            EXPECT_TRUE(slot.deform.empty()) << c.name;
        } else {
            ASSERT_NE(slot.attachment, nullptr) << c.name;
            EXPECT_EQ(slot.attachment->name(), c.expected) << c.name;
            // The deform values belong to "b" and go when another deform key is shown.
            EXPECT_EQ(slot.deform.empty(), std::string(c.expected) != "b") << c.name;
        }
    }
}

TEST(AttachmentTimeline, MissingNamesListIsNotRead) {
    AttachmentRig rig = attachment_rig();
    AttachmentTimeline t;
    t.times = {0, 1, 2};
    t.names = {std::string("b")};
    // The key at 1 is in force but has no name. The slot must stay on "a"; showing "b" would mean
    // the last name had been used in its place. This runs before the call at 0.5, which does show
    // "b".
    apply(Timeline{t}, rig.skeleton, 1.5f, 1, kSetup);
    EXPECT_EQ(rig.skeleton.slots[0].attachment, rig.a);
    apply(Timeline{t}, rig.skeleton, 0.5f, 1, kSetup);
    EXPECT_EQ(rig.skeleton.slots[0].attachment, rig.b);
}

// A region with a sequence of `frames` images shown on slot 0.
Skeleton sequence_rig(size_t frames, std::shared_ptr<const Attachment>* shown) {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.slots.push_back(slot("s", 0, "seq"));
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    RegionAttachment region;
    region.name = "seq";
    region.sequence = Sequence{};
    // Only the number of regions matters to these tests, so they stay default-made.
    region.sequence->regions.resize(frames);
    d.skins[0].set_attachment(0, "seq", Attachment{region});
    Skeleton s(share(d));
    *shown = s.slots[0].attachment;
    return s;
}

TEST(SequenceTimeline, ModesPickTheFrame) {
    struct Case {
        const char* name;
        size_t frames;
        // The start index, the delay in seconds per frame, and the mode.
        SequenceFrame key;
        float after;  // seconds after the key at 1
        PoseBlend blend;
        MixDirection direction;
        int32_t expected;
    };
    // The position is the key's index plus the whole delays elapsed: 2 + 0.25 / 0.1 gives 4. Over
    // four frames Loop wraps that to 0, Once stops at 3, and Pingpong, with a cycle of 2 * 4 - 2 =
    // 6, comes back to 6 - 4 = 2. The cycle would be 0 for one frame, so the one-frame rows expect
    // plain 0. Reverse modes count from the far end: OnceReverse at 1 gives 3 - 1 = 2, and
    // LoopReverse wraps 5 to 1 and also gives 2.
    const Case cases[] = {
        {"loop wraps", 4, {2, 0.1f, SequenceMode::Loop}, 0.25f, kReplace, kIn, 0},
        {"once stops at the end", 4, {2, 0.1f, SequenceMode::Once}, 0.25f, kReplace, kIn, 3},
        {"hold ignores time", 4, {2, 0.1f, SequenceMode::Hold}, 0.25f, kSetup, kIn, 2},
        {"pingpong comes back", 4, {2, 0.1f, SequenceMode::Pingpong}, 0.25f, kSetup, kIn, 2},
        {"pingpong one frame", 1, {0, 0.1f, SequenceMode::Pingpong}, 0.75f, kSetup, kIn, 0},
        {"pingpong reverse", 4, {0, 0.1f, SequenceMode::PingpongReverse}, 0.05f, kSetup, kIn, 3},
        {"pingpong reverse one frame", 1, {3, 0.1f, SequenceMode::PingpongReverse}, 0.3f, kSetup, kIn, 0},
        {"once reverse", 4, {1, 0.1f, SequenceMode::OnceReverse}, 0, kSetup, kIn, 2},
        {"once reverse past start", 4, {1, 0.1f, SequenceMode::OnceReverse}, 0.5f, kSetup, kIn, 0},
        {"loop reverse", 4, {5, 0.1f, SequenceMode::LoopReverse}, 0, kSetup, kIn, 2},
        {"delay 0 keeps the index, clamped", 4, {7, 0, SequenceMode::Loop}, 0.5f, kSetup, kIn, 3},
        {"negative index clamps", 4, {-3, 0, SequenceMode::Hold}, 0, kSetup, kIn, 0},
        {"before setup", 4, {2, 0, SequenceMode::Hold}, -0.5f, kSetup, kIn, -1},
        {"before first", 4, {2, 0, SequenceMode::Hold}, -0.5f, kFirst, kIn, -1},
        {"before replace", 4, {2, 0, SequenceMode::Hold}, -0.5f, kReplace, kIn, 1},
        {"out setup", 4, {2, 0, SequenceMode::Hold}, 0, kSetup, kOut, -1},
        {"out replace", 4, {2, 0, SequenceMode::Hold}, 0, kAdd, kOut, 1},
    };
    for (const Case& c : cases) {
        std::shared_ptr<const Attachment> shown;
        Skeleton s = sequence_rig(c.frames, &shown);
        // 1 is neither the setup value, -1, nor the result of a key in the table, so a row
        // expecting 1 proves that nothing was written.
        s.slots[0].sequenceIndex = 1;
        SequenceTimeline t;
        t.attachment = shown;
        t.times = {1};
        t.frames = {c.key};
        // A negative after puts the time before the key at 1.
        apply(Timeline{t}, s, 1 + c.after, 1, c.blend, c.direction);
        EXPECT_EQ(s.slots[0].sequenceIndex, c.expected) << c.name;
    }
}

TEST(SequenceTimeline, OtherAttachmentsAndEmptySequencesAreLeftAlone) {
    std::shared_ptr<const Attachment> shown;
    Skeleton s = sequence_rig(4, &shown);
    RegionAttachment other;
    other.name = "other";
    other.sequence = Sequence{};
    other.sequence->regions.resize(4);
    SequenceTimeline t;
    // Another name and another object, but with the same number of frames, so the mismatch alone
    // must stop the key.
    t.attachment = std::make_shared<const Attachment>(Attachment{other});
    t.times = {0};
    t.frames = {{2, 0, SequenceMode::Hold}};
    apply(Timeline{t}, s, 1, 1, kSetup);
    // -1 is the index the skeleton started with; had the key applied, it would be 2.
    EXPECT_EQ(s.slots[0].sequenceIndex, -1);

    // Same name, so it applies; but a sequence without frames changes nothing.
    std::shared_ptr<const Attachment> empty;
    Skeleton e = sequence_rig(0, &empty);
    // The key still asks for frame 2, which an empty sequence cannot supply, so the index must
    // keep its starting value.
    t.attachment = empty;
    apply(Timeline{t}, e, 1, 1, kSetup);
    EXPECT_EQ(e.slots[0].sequenceIndex, -1);
    // A huge time after the key saturates instead of overflowing.
    t.attachment = shown;
    // 1e30 / 1e-30 is far beyond what float or int32_t can hold, so the test asks for an index
    // inside the four frames and not for a particular one.
    t.frames = {{2, 1e-30f, SequenceMode::Loop}};
    apply(Timeline{t}, s, 1e30f, 1, kSetup);
    EXPECT_GE(s.slots[0].sequenceIndex, 0);
    EXPECT_LT(s.slots[0].sequenceIndex, 4);
}

}  // namespace
