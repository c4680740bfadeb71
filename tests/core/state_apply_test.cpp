/*
 * Checks what AnimationState writes to a skeleton when its tracks are applied. Most tests queue
 * entries with set_animation, move the clock with update, and then apply them over a fresh setup
 * pose. Others call apply alone, so that a value planted on a bone or slot shows whether a
 * timeline itself resets it. Together they cover mixing between entries of one track, layering of
 * tracks, rotation direction, attachments and the order of event notifications. Bone keys are
 * offsets from the setup pose, in which bone 1 has x 1, y 0 and rotation 10.
 */
#include <gtest/gtest.h>

#include "state_fixture.h"

namespace rw::test {
namespace {

constexpr auto kX = TimelineKind::TranslateX, kY = TimelineKind::TranslateY, kRot = TimelineKind::Rotate;

// The default mix is the time a new entry takes to replace the one before it on its track; 0
// switches at once.
AnimationState make_state(float defaultMix) {
    AnimationStateData data;
    data.defaultMix = defaultMix;
    return AnimationState(data);
}

// Poses a frame as the editor does: setup pose, then the tracks.
void pose(AnimationState& st, Skeleton& sk) {
    sk.set_to_setup_pose();
    st.apply(sk);
}

TEST(AnimationStateApply, SingleEntryPosesWithFirstAndSetsAttachments) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    const auto a = animation("a",
                             {bone_timeline(kX, 1, {{0, 5}}), bone_timeline(kRot, 1, {{0, 30}}),
                              attachment_timeline(0, {{0.5f, "b"}}), attachment_timeline(1, {{0, "a"}})},
                             1);
    // With no entry on any track there is nothing to apply, and the result says so.
    EXPECT_FALSE(st.apply(sk));
    st.set_animation(0, a, true);
    // Before its first key the attachment timeline puts the setup attachment back, and that holds.
    Slot::set_attachment(sk.slots[0], sk.get_attachment(0, "c"));
    EXPECT_TRUE(st.apply(sk));
    // Keys add to the setup values: 1 + 5 for x and 10 + 30 for the rotation below.
    EXPECT_EQ(sk.bones[1].x, 6);
    EXPECT_EQ(sk.bones[1].rotation, 40);
    EXPECT_EQ(attachment_name(sk, 0), "a");
    EXPECT_EQ(attachment_name(sk, 1), "-");  // slot 1's skin has no "a"

    // Moves past the key at 0.5, so slot 0 changes from its setup attachment "a" to "b".
    st.update(0.6f);
    pose(st, sk);
    EXPECT_EQ(attachment_name(sk, 0), "b");
}

// x keyed 10 by a and 20 by b; y keyed only by a, y of b2 only by b.
struct Crossfade {
    Skeleton sk{share(state_rig())};
    AnimationState st = make_state(1);
    size_t a = 0, b = 0;
    Crossfade() {
        a = st.set_animation(
            0, animation("a", {bone_timeline(kX, 1, {{0, 10}}), bone_timeline(kY, 1, {{0, 8}})}, 1), true);
        // Entry a is applied once before b replaces it, so the mix starts from an entry that has
        // already posed the skeleton.
        pose(st, sk);
        b = st.set_animation(
            0, animation("b", {bone_timeline(kX, 1, {{0, 20}}), bone_timeline(kY, 2, {{0, 4}})}, 1), true);
    }
};

TEST(AnimationStateApply, CrossfadeWeightsFollowTheMixFraction) {
    struct Case {
        float elapsed, x, y1, y2;
    };
    // x: a holds its value under b's mix; y1 fades out with a; y2 fades in with b.
    const Case cases[] = {
        {0, 11, 8, 0},
        {0.25f, 1 + 10 + 10 * 0.25f, 8 * 0.75f, 4 * 0.25f},
        {0.5f, 16, 4, 2},
        {1, 21, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        Crossfade f;
        if (c.elapsed > 0) f.st.update(c.elapsed);
        pose(f.st, f.sk);
        EXPECT_FLOAT_EQ(f.sk.bones[1].x, c.x);
        EXPECT_FLOAT_EQ(f.sk.bones[1].y, c.y1);
        EXPECT_FLOAT_EQ(f.sk.bones[2].y, c.y2);
    }
}

TEST(AnimationStateApply, ModesOfAMixedOutEntry) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0.5f);
    const size_t a = st.set_animation(0,
                                      animation("a",
                                                {bone_timeline(kX, 1, {{0, 1}}), bone_timeline(kY, 1, {{0, 1}}),
                                                 attachment_timeline(0, {{0, "b"}}), event_timeline({0.5f}),
                                                 bone_timeline(kX, 1, {{0, 2}})},
                                                1),
                                      true);
    pose(st, sk);
    const size_t b = st.set_animation(
        0, animation("b", {bone_timeline(kX, 1, {{0, 3}}), bone_timeline(kX, 2, {{0, 3}}), attachment_timeline(0, {{0, "c"}})}, 1),
        true);
    pose(st, sk);
    using M = TimelineMode;
    // The first x timeline of a is held because b keys the same property; y is not, as b lacks it.
    // The attachment timeline stays First although b keys slot 0 too. The last timeline is
    // Subsequent because an earlier one in a already keys x of bone 1.
    EXPECT_EQ(st.entry(a).timelineModes, (std::vector<M>{M::HoldFirst, M::First, M::First, M::First, M::Subsequent}));
    // For b, x of bone 1 and slot 0 were already keyed by a, which is applied before it; x of bone
    // 2 is new.
    EXPECT_EQ(st.entry(b).timelineModes, (std::vector<M>{M::Subsequent, M::First, M::Subsequent}));

    // A successor that holds the previous entry turns every mode into a hold.
    st.entry(b).holdPrevious = true;
    // The flag is set by hand because holdPrevious was changed directly on the entry, and the
    // modes have to be worked out again on the next apply.
    st.animationsChanged = true;
    pose(st, sk);
    EXPECT_EQ(st.entry(a).timelineModes,
              (std::vector<M>{M::HoldFirst, M::HoldFirst, M::HoldFirst, M::HoldFirst, M::HoldSubsequent}));
}

TEST(AnimationStateApply, MixFractionOneReturnsOldOnlyPropertiesToSetup) {
    Crossfade f;
    f.st.update(0.5f);
    pose(f.st, f.sk);
    f.st.update(0.5f);  // mixTime reaches the mix duration
    // From here apply runs without a setup pose, so the planted 99 can only disappear if the
    // outgoing timeline writes y back.
    f.sk.bones[1].y = 99;
    f.st.apply(f.sk);
    EXPECT_EQ(f.sk.bones[1].y, 0);  // a's First timeline at alpha 0 with Setup
    EXPECT_EQ(f.st.entry(f.a).totalAlpha, 1);  // the held x still counts
    EXPECT_EQ(f.sk.bones[1].x, 21);
}

TEST(AnimationStateApply, ZeroLengthMixSwitchesAtOnce) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    st.set_animation(0, animation("a", {bone_timeline(kY, 1, {{0, 8}})}, 1), true);
    pose(st, sk);
    st.set_animation(0, animation("b", {bone_timeline(kX, 1, {{0, 20}})}, 1), true);
    // With a mix of length 0, a still gets one last pass that returns y to setup. Without it the
    // planted 99 would stay, because b does not key y.
    sk.bones[1].y = 99;
    st.apply(sk);
    EXPECT_EQ(sk.bones[1].y, 0);
    EXPECT_EQ(sk.bones[1].x, 21);
}

// g and a key x; b does not. As b mixes a out, g's hold must fade with b so x lands on its setup value
// instead of jumping there when g and a end.
TEST(AnimationStateApply, HoldUnderAMixedOutSuccessorFadesWithTheNewestMix) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(1);
    const size_t g = st.set_animation(0, animation("g", {bone_timeline(kX, 1, {{0, 10}})}, 1), true);
    pose(st, sk);
    st.set_animation(0, animation("a", {bone_timeline(kX, 1, {{0, 10}})}, 1), true);
    st.update(0.5f);
    pose(st, sk);
    const size_t b = st.set_animation(0, animation("b", {bone_timeline(kY, 1, {{0, 1}})}, 1), true);
    pose(st, sk);
    // The hold of g is tied to b, the entry under which x is no longer keyed. Its weight follows
    // b's mix, which is still 0 here, so x stays at 11.
    EXPECT_EQ(st.entry(g).timelineModes, std::vector<TimelineMode>{TimelineMode::HoldMix});
    EXPECT_EQ(st.entry(g).holdMixEntries, std::vector<std::optional<size_t>>{b});
    EXPECT_FLOAT_EQ(sk.bones[1].x, 11);

    // g at half its hold, then a's own fading mix over it.
    st.update(0.5f);
    pose(st, sk);
    // Halfway through b's mix, g gives 1 + 10 × 0.5 = 6. The weight of a is 0.5 × 0.5: it was half
    // mixed in when b interrupted it, and b has taken away half of that. The result is 7.25, on
    // the way from 11 to 1.
    EXPECT_FLOAT_EQ(sk.bones[1].x, 6 + (11 - 6) * 0.25f);
    st.update(0.5f);
    pose(st, sk);
    EXPECT_FLOAT_EQ(sk.bones[1].x, 1);
}

TEST(AnimationStateApply, HigherTrackReplacesLowerTrack) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    st.set_animation(0, animation("a", {bone_timeline(kX, 1, {{0, 10}}), bone_timeline(kY, 1, {{0, 10}})}, 1), true);
    st.set_animation(1, animation("b", {bone_timeline(kX, 1, {{0, 20}}), bone_timeline(kY, 2, {{0, 5}})}, 1), true);
    pose(st, sk);
    // Track 1 is applied after track 0 and at full weight, so x is 1 + 20 and not 1 + 10 + 20. The
    // y of bone 1 is keyed on track 0 alone and keeps its 10.
    EXPECT_EQ(sk.bones[1].x, 21);
    EXPECT_EQ(sk.bones[1].y, 10);
    EXPECT_EQ(sk.bones[2].y, 5);
}

TEST(AnimationStateApply, RotateTimelineKeepsItsDirectionThroughHalfTurns) {
    struct Case {
        const char* name;
        float boneRotation, keyed;  // r1 (blend First) and r2 (setup rotation 10 + key)
        bool firstFrame;
        float total, lastDiff;      // memory in (ignored on a first frame)
        float rotation, totalOut;
    };
    // All cases mix at 0.5. From 170 to -170 the short way is +20, so the bone gets 170 + 10 =
    // 180. In the second case the plain difference is -179, but the remembered +179 keeps the
    // direction, so the total becomes -179 + 360 = 181 and the rotation 90.5. In the last one the
    // total 400 stays, giving 40 + 200 = 240.
    const Case cases[] = {
        {"first frame takes the short way", 170, -170, true, 0, 0, 180, 20},
        {"past 180 without a zero crossing keeps going", 0, -179, false, 179, 179, 90.5f, 181},
        {"a zero crossing follows the difference", 0, -10, false, 10, 10, -5, -10},
        {"no difference keeps the total", 40, 40, false, 400, 5, 240, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton sk(share(state_rig()));
        // The key is relative to the setup rotation 10, so subtracting 10 makes the target
        // rotation exactly the keyed number.
        const Timeline t = bone_timeline(kRot, 1, {{0, c.keyed - 10}});
        sk.bones[1].rotation = c.boneRotation;
        // A timeline keeps two floats, the running total and the last difference. The call below
        // passes offset 2, which selects the second pair.
        std::vector<float> memory = {0, 0, c.total, c.lastDiff};
        AnimationState::apply_rotate_timeline(t, sk, 0, 0.5f, PoseBlend::First, memory, 2, c.firstFrame);
        EXPECT_FLOAT_EQ(sk.bones[1].rotation, c.rotation);
        EXPECT_FLOAT_EQ(memory[2], c.totalOut);
    }
}

TEST(AnimationStateApply, CrossfadedRotationPassesThroughHalfTurn) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(1);
    st.set_animation(0, animation("a", {bone_timeline(kRot, 1, {{0, 160}})}, 1), true);
    pose(st, sk);
    st.set_animation(0, animation("b", {bone_timeline(kRot, 1, {{0, -180}})}, 1), true);
    // The short way from 170 to -170 runs through 180; at the end b holds its own value.
    for (float expected : {170.0f, 175.0f, 180.0f, 185.0f, -170.0f}) {
        // The pose is checked before the clock moves, so the five rounds see the mix at 0, 0.25,
        // 0.5, 0.75 and 1.
        pose(st, sk);
        EXPECT_FLOAT_EQ(sk.bones[1].rotation, expected);
        st.update(0.25f);
    }
}

TEST(AnimationStateApply, AttachmentsOfTheMixedOutEntryAreNotKept) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(1);
    st.set_animation(0, animation("a", {attachment_timeline(0, {{0, "b"}}), attachment_timeline(1, {{0, nullptr}})}, 1),
                     true);
    pose(st, sk);
    EXPECT_EQ(attachment_name(sk, 0), "b");
    st.set_animation(0, animation("b", {bone_timeline(kX, 1, {{0, 1}})}, 1), true);
    st.update(0.5f);
    pose(st, sk);
    // Halfway through the mix a is still being applied, yet its "b" is not kept: slot 0 is back on
    // its setup attachment "a", as the new entry does not key it.
    EXPECT_EQ(attachment_name(sk, 0), "a");

    // The new entry's own key is kept for good.
    st.set_animation(0, animation("c", {attachment_timeline(0, {{0, "c"}})}, 1), true);
    pose(st, sk);
    EXPECT_EQ(attachment_name(sk, 0), "c");
}

TEST(AnimationStateApply, AttachmentMarksSurviveTheEndOfThePassCounter) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    st.set_animation(0, animation("a", {attachment_timeline(0, {{0, "b"}})}, 1), true);
    // Starts the counter just below its upper bound. Even at one step per pass, four passes would
    // go beyond the limit checked below, so the counter has to start over within the loop, and the
    // attachment must be right on both sides of that point.
    st.attachmentPass = 2147483644;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        pose(st, sk);
        EXPECT_EQ(attachment_name(sk, 0), "b");
        EXPECT_LE(st.attachmentPass, 2147483646u);
    }
}

TEST(AnimationStateApply, EventsFireInTheirWindowsAroundTheLoop) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    const size_t e = st.set_animation(0, animation("a", {event_timeline({0.05f, 1.0f, 1.95f})}, 2), true);
    st.entry(e).trackTime = 1.9f;
    pose(st, sk);
    // Drops what the pose at 1.9 has reported, so that only the window from 1.9 onwards is left to
    // check.
    st.notifications.clear();
    st.update(0.2f);
    pose(st, sk);
    // The clock goes to 2.1, which is 0.1 into the next loop. The events before the loop end come
    // first, then the completion, then those after the wrap. The event at 1.0 lies outside both
    // parts.
    EXPECT_EQ(drained(st), (std::vector<std::string>{"Event a 1.95", "Complete a", "Event a 0.05"}));
    ASSERT_TRUE(st.entry(e).nextAnimationLast < 0.11f);
}

TEST(AnimationStateApply, EventsOfOldAndNewEntries) {
    const auto a = animation("a", {event_timeline({0.4f})}, 0.5f);
    const auto b = animation("b", {event_timeline({0.1f})}, 1);
    for (float eventMixLimit : {0.0f, 1.0f}) {
        SCOPED_TRACE(eventMixLimit);
        Skeleton sk(share(state_rig()));
        AnimationState st = make_state(1);
        const size_t old = st.set_animation(0, a, false);
        pose(st, sk);
        st.update(0.3f);
        pose(st, sk);
        st.set_animation(0, b, true);
        // The old entry runs from 0.3 to 0.6 while b's mix reaches 0.3. That is below a limit of
        // 1, so the event at 0.4 fires, but not below 0. The limit mutes events only: the
        // completion at 0.5 is reported in both cases.
        st.entry(old).eventMixLimit = eventMixLimit;
        st.notifications.clear();
        st.update(0.3f);
        pose(st, sk);
        // The old entry is applied first: its key at 0.4 only when its events may fire, then its end.
        std::vector<std::string> expected;
        if (eventMixLimit > 0) expected.push_back("Event a 0.40");
        expected.insert(expected.end(), {"Complete a", "Event b 0.10"});
        EXPECT_EQ(drained(st), expected);
    }
}

TEST(AnimationStateApply, DelayedEntryIsNotApplied) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    const size_t e = st.set_animation(0, animation("a", {bone_timeline(kX, 1, {{0, 5}})}, 1), true);
    st.entry(e).delay = 0.5f;
    EXPECT_FALSE(st.apply(sk));
    st.update(0.3f);
    EXPECT_FALSE(st.apply(sk));
    // The second 0.3 uses up the remaining delay of 0.2, and the surplus of 0.1 becomes track time
    // instead of being lost.
    st.update(0.3f);
    EXPECT_NEAR(st.entry(e).trackTime, 0.1f, 1e-6f);
    EXPECT_TRUE(st.apply(sk));
    EXPECT_EQ(sk.bones[1].x, 6);
}

TEST(AnimationStateApply, ReverseEntryPlaysBackwardsWithoutEvents) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    const size_t e = st.set_animation(
        0, animation("a", {bone_timeline(kX, 1, {{0, 0}, {1, 10}}), event_timeline({0.75f})}, 1), false);
    st.entry(e).reverse = true;
    // Played in reverse, 0.25 into a duration of 1 is animation time 0.75, where x is keyed at
    // 7.5. The event key lies at exactly that time and still does not fire.
    st.entry(e).trackTime = 0.25f;
    st.apply(sk);
    EXPECT_FLOAT_EQ(sk.bones[1].x, 1 + 7.5f);
    EXPECT_EQ(drained(st), std::vector<std::string>{"Start a"});
}

// Timelines made for a larger rig name bones and slots this one lacks: they write nothing.
TEST(AnimationStateApply, TargetsOutsideTheSkeletonAreSkipped) {
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(1);
    const auto foreign = [](const char* name) {
        return animation(name, {bone_timeline(kRot, 9, {{0, 10}}), attachment_timeline(7, {{0, "a"}})}, 1);
    };
    st.set_animation(0, foreign("a"), true);
    pose(st, sk);
    st.set_animation(0, foreign("b"), true);
    st.update(0.5f);
    // Entries that write nothing still count as applied. The bone and the slot keep the setup
    // values that the last pose gave them.
    EXPECT_TRUE(st.apply(sk));
    EXPECT_EQ(sk.bones[1].rotation, 10);
    EXPECT_EQ(attachment_name(sk, 0), "a");
}

TEST(AnimationStateApply, MixCurveEasesTheFraction) {
    struct Case {
        Curve curve;
        float x, eased;
    };
    // The bezier with control points at thirds is a straight line, so it must return its input.
    // The one with x 0.5 and y 0 and 1 is a symmetric S-curve: it meets the line at 0.5 and runs
    // below it at 0.25, as the last check shows.
    const Case cases[] = {
        {Curve::linear(), 0.3f, 0.3f},
        {Curve::stepped(), 0.7f, 0},
        {Curve::bezier(1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3), 0.4f, 0.4f},
        {Curve::bezier(0.5f, 0, 0.5f, 1), 0.5f, 0.5f},
        {Curve::bezier(0.5f, 0, 0.5f, 1), 0, 0},
        {Curve::bezier(0.5f, 0, 0.5f, 1), 1, 1},
        {Curve::bezier(0.5f, 2, 0.5f, 2), 0.5f, 1},  // overshoot clamped
    };
    for (const Case& c : cases) EXPECT_NEAR(ease_mix(c.curve, c.x), c.eased, 0.0001f) << c.x;
    EXPECT_LT(ease_mix(Curve::bezier(0.5f, 0, 0.5f, 1), 0.25f), 0.25f);
}

}  // namespace
}  // namespace rw::test
