/*
 * Drives an animation state through sets, updates and applies, and checks the notifications it
 * queues and the links it keeps between entries. Entries live in an arena of cells addressed by
 * index: a track holds the index of its current entry, and mixingFrom, mixingTo and next chain the
 * others to it. A frame is an update, which moves times and ends finished mixes, and an apply,
 * which poses the skeleton and records the time it used. Many expectations depend on that order,
 * because an entry that was never applied is dropped at once when it is replaced, while an applied
 * one stays to be mixed out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "state_fixture.h"

namespace rw::test {
namespace {

// Each of a, b and c has one key at time 0 and a length of 1, so the length alone decides when
// they complete. a and b key the same property of bone 1, and c keys a different one.
struct Anims {
    std::shared_ptr<const Animation> a = animation("a", {bone_timeline(TimelineKind::TranslateX, 1, {{0, 1}})}, 1);
    std::shared_ptr<const Animation> b = animation("b", {bone_timeline(TimelineKind::TranslateX, 1, {{0, 2}})}, 1);
    std::shared_ptr<const Animation> c = animation("c", {bone_timeline(TimelineKind::TranslateY, 1, {{0, 3}})}, 1);
    // No timelines and no length: a looping entry of it completes on every apply.
    std::shared_ptr<const Animation> none = animation("none", {}, 0);
};

// The default mix applies to every pair of animations that has no entry of its own in the mixes of
// the data.
AnimationState make_state(float defaultMix) {
    AnimationStateData data;
    data.defaultMix = defaultMix;
    return AnimationState(data);
}

// Compares the whole list of notifications from one step, so a missing, extra or reordered one
// fails the case.
TEST(AnimationState, NotificationSequences) {
    struct Case {
        const char* name;
        float defaultMix;
        // Runs the steps before the checked one, whose notifications are compared.
        std::function<void(AnimationState&, Skeleton&, const Anims&)> before, step;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"first set", 0.2f, {}, [](auto& st, auto&, auto& an) { st.set_animation(0, an.a, true); }, {"Start a"}},
        {"set over an applied entry",
         0.2f,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, true);
             st.apply(sk);
         },
         [](auto& st, auto&, auto& an) { st.set_animation(0, an.b, true); },
         {"Interrupt a", "Start b"}},
        {"set twice without apply",
         0.2f,
         [](auto& st, auto& sk, auto& an) {
             // Applying a makes it an entry worth mixing from. b is then set but not applied, so
             // the checked step ends and disposes b right after interrupting it, and a is not
             // mentioned in the list.
             st.set_animation(0, an.a, true);
             st.apply(sk);
             st.set_animation(0, an.b, true);
         },
         [](auto& st, auto&, auto& an) { st.set_animation(0, an.c, true); },
         {"Interrupt b", "End b", "Dispose b", "Start c"}},
        {"set twice on an empty track",
         0.2f,
         [](auto& st, auto&, auto& an) { st.set_animation(0, an.a, true); },
         [](auto& st, auto&, auto& an) { st.set_animation(0, an.b, true); },
         {"Interrupt a", "End a", "Dispose a", "Start b"}},
        {"zero-length mix: first update keeps the old entry",
         0,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, true);
             st.apply(sk);
             st.set_animation(0, an.b, true);
             // The new entry has been applied once, at time 0. The update that follows emits
             // nothing, so even a mix of length 0 does not release a straight away.
             st.apply(sk);
         },
         [](auto& st, auto&, auto&) { st.update(0.1f); },
         {}},
        {"zero-length mix: second update ends it",
         0,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, true);
             st.apply(sk);
             st.set_animation(0, an.b, true);
             st.apply(sk);
             st.update(0.1f);
             // This second apply is what the next update needs before it can end and dispose a.
             st.apply(sk);
         },
         [](auto& st, auto&, auto&) { st.update(0.1f); },
         {"End a", "Dispose a"}},
        {"mix ends after an apply at fraction 1",
         0.2f,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, true);
             st.apply(sk);
             st.set_animation(0, an.c, true);
             // Two steps of 0.1 bring the mix time to the full 0.2, and the second apply still
             // poses with a in the chain. The entry is released by the update after that, which is
             // the checked step.
             for (int i = 0; i < 2; ++i) {
                 st.update(0.1f);
                 st.apply(sk);
             }
         },
         [](auto& st, auto&, auto&) { st.update(0.1f); },
         {"End a", "Dispose a"}},
        {"looping empty animation completes every apply",
         0,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.none, true);
             st.apply(sk);
         },
         [](auto& st, auto& sk, auto&) {
             st.update(0.1f);
             st.apply(sk);
         },
         {"Complete none"}},
        {"non-looping entry completes once at its end",
         0,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, false);
             st.apply(sk);
         },
         [](auto& st, auto& sk, auto&) {
             // The track times are 0.4, 0.8, 1.2 and 1.6. The end at 1 is crossed in the third
             // round, and the fourth, already past it, must not complete again.
             for (int i = 0; i < 4; ++i) {
                 st.update(0.4f);
                 st.apply(sk);
             }
         },
         {"Complete a"}},
        {"looping entry completes at each wrap",
         0,
         [](auto& st, auto& sk, auto& an) {
             st.set_animation(0, an.a, true);
             st.apply(sk);
         },
         [](auto& st, auto& sk, auto&) {
             // The track times are 0.45, 0.9, 1.35, 1.8 and 2.25. The third and fifth rounds pass
             // 1 and 2, which gives the two completions.
             for (int i = 0; i < 5; ++i) {
                 st.update(0.45f);
                 st.apply(sk);
             }
         },
         {"Complete a", "Complete a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Anims an;
        Skeleton sk(share(state_rig()));
        AnimationState st = make_state(c.defaultMix);
        // The first case has no preparation. Calling an empty std::function would throw, hence the
        // test.
        if (c.before) c.before(st, sk, an);
        // Drops what the preparation queued, so that the comparison sees the checked step alone.
        st.notifications.clear();
        c.step(st, sk, an);
        EXPECT_EQ(drained(st), c.expected);
    }
}

// Follows three sets on one track: onto an empty track, over an applied entry, and over an entry
// that was never applied.
TEST(AnimationState, SetAnimationGrowsTracksAndLinksTheMix) {
    Anims an;
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0.25f);
    // Using track 3 first must create tracks 0 to 2 as well, and leave them without an entry.
    const size_t first = st.set_animation(3, an.a, true);
    ASSERT_EQ(st.tracks.size(), 4u);
    for (size_t t = 0; t < 3; ++t) EXPECT_FALSE(st.tracks[t]);
    EXPECT_EQ(st.tracks[3], first);
    EXPECT_EQ(st.entry(first).trackIndex, 3u);
    // There is nothing to mix from on an empty track, so the default of 0.25 is not used here.
    EXPECT_EQ(st.entry(first).mixDuration, 0);
    EXPECT_EQ(st.entry(first).animationEnd, 1);

    st.apply(sk);
    const size_t second = st.set_animation(3, an.b, false);
    const TrackEntry& e = st.entry(second);
    EXPECT_EQ(e.mixingFrom, first);
    EXPECT_EQ(st.entry(first).mixingTo, second);
    EXPECT_EQ(e.mixDuration, 0.25f);
    EXPECT_FALSE(e.loop);

    // A pair of its own overrides the default.
    st.data.mixes[MixKey{"b", "c"}] = 0.5f;
    // The pair is ordered: b to c has its own mix, while c to b still falls back to the default.
    EXPECT_EQ(st.data.get_mix("b", "c"), 0.5f);
    EXPECT_EQ(st.data.get_mix("c", "b"), 0.25f);
    // Never applied: replaced at once, its cell freed and the newest mixing from the first.
    const size_t third = st.set_animation(3, an.c, true);
    EXPECT_FALSE(st.entries[second].live);
    EXPECT_EQ(st.freeEntries, std::vector<size_t>{second});
    EXPECT_EQ(st.entry(third).mixingFrom, first);
    EXPECT_EQ(st.entry(first).mixingTo, third);
    EXPECT_EQ(st.entry(third).mixDuration, 0.25f);  // from a, not from b
}

// Separates the time an apply has used from the time that counts as last. Apply stores the used
// time in the next fields, and the following update moves it into animationLast and trackLast.
TEST(AnimationState, UpdateMovesTimesAndCallerTrackTimeHolds) {
    Anims an;
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0);
    const size_t e = st.set_animation(0, an.a, false);
    // The caller may place an entry by writing its track time. Neither the apply nor an update of
    // 0 may overwrite it.
    st.entry(e).trackTime = 0.5f;
    st.apply(sk);
    EXPECT_EQ(st.entry(e).nextAnimationLast, 0.5f);
    EXPECT_EQ(st.entry(e).nextTrackLast, 0.5f);
    // Still the value of an entry whose first apply has not yet been followed by an update.
    EXPECT_EQ(st.entry(e).animationLast, -1);

    // A step of 0 moves no time, yet it carries the recorded times over.
    st.update(0);
    EXPECT_EQ(st.entry(e).trackTime, 0.5f);
    EXPECT_EQ(st.entry(e).animationLast, 0.5f);
    EXPECT_EQ(st.entry(e).trackLast, 0.5f);

    st.timeScale = 2;
    st.update(0.1f);
    // The step is scaled by the state: 0.5 + 0.1 * 2 = 0.7.
    EXPECT_FLOAT_EQ(st.entry(e).trackTime, 0.7f);
}

TEST(AnimationState, FreedCellIsReusedFirst) {
    Anims an;
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0.2f);
    const size_t a = st.set_animation(0, an.a, true);
    st.apply(sk);
    st.set_animation(0, an.c, true);
    // Two rounds complete the mix of 0.2, and the update of the third frees the cell of a.
    for (int i = 0; i < 3; ++i) {
        st.update(0.1f);
        st.apply(sk);
    }
    EXPECT_FALSE(st.entries[a].live);
    // The new entry gets the index of the freed one, so an index kept from before now names a
    // different entry.
    EXPECT_EQ(st.set_animation(0, an.b, true), a);
    EXPECT_EQ(st.entries.size(), 2u);
}

// Runs about 2000 sets over 10000 frames. Cells must be recycled as mixes finish, or the arena
// would grow with the number of sets.
TEST(AnimationState, SteadySetAndMixCyclesKeepTheArenaBounded) {
    Anims an;
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0.1f);
    for (int cycle = 0; cycle < 10000; ++cycle) {
        // Every 6th frame a new animation; some frames set twice before an apply.
        if (cycle % 6 == 0) st.set_animation(0, cycle % 12 ? an.a : an.b, true);
        // Each multiple of 30 is also a multiple of 6, so this set replaces an entry made a line
        // earlier and not yet applied.
        if (cycle % 30 == 0) st.set_animation(0, an.c, true);
        sk.set_to_setup_pose();
        st.apply(sk);
        st.update(1.0f / 60);
        st.notifications.clear();
    }
    EXPECT_LE(st.entries.size(), 8u);
    // Everything that is not on the track or its mix chain is free.
    size_t chain = 0;
    for (std::optional<size_t> e = st.tracks[0]; e; e = st.entry(*e).mixingFrom) ++chain;
    // A cell that was neither reachable from the track nor on the free list would make this sum
    // too small.
    EXPECT_EQ(chain + st.freeEntries.size(), st.entries.size());
}

// No operation queues a successor; the links are set by hand to follow it through update.
TEST(AnimationState, QueuedEntryTakesOverAfterItsDelay) {
    Anims an;
    Skeleton sk(share(state_rig()));
    AnimationState st = make_state(0.2f);
    const size_t first = st.set_animation(0, an.a, false);
    st.apply(sk);
    // Builds the entry on the spare track 1, detaches it from there and hangs it behind the first
    // one. Its own Start notification is cleared, so that a later Start can come only from the
    // takeover.
    const auto queue_next = [&] {
        const size_t n = st.set_animation(1, an.b, false);
        st.tracks[1].reset();
        st.entry(n).trackIndex = 0;
        st.entry(n).delay = 0.5f;
        st.entry(first).next = n;
        st.notifications.clear();
        return n;
    };
    const size_t next = queue_next();
    // The second update moves the first entry to 0.6, past the delay of 0.5, but the takeover
    // waits until that time has been applied.
    for (int i = 0; i < 2; ++i) {
        st.update(0.3f);
        st.apply(sk);
    }
    EXPECT_TRUE(drained(st).empty());
    st.update(0.3f);
    EXPECT_EQ(drained(st), (std::vector<std::string>{"Interrupt a", "Start b"}));
    EXPECT_EQ(st.tracks[0], next);
    EXPECT_EQ(st.entry(next).mixingFrom, first);
    EXPECT_FALSE(st.entry(first).next);
    EXPECT_EQ(st.entry(next).delay, 0);
    EXPECT_NEAR(st.entry(next).trackTime, 0.1f + 0.3f, 1e-6f);  // the part of the step past its delay
    // The mix starts with this update and counts its whole step, whereas the track time also holds
    // the 0.1 by which 0.6 had passed the delay.
    EXPECT_NEAR(st.entry(next).mixTime, 0.3f, 1e-6f);

    // Setting a new animation disposes what was queued after the current entry.
    st.apply(sk);
    const size_t queued = st.set_animation(1, an.c, false);
    st.tracks[1].reset();
    st.entry(queued).trackIndex = 0;
    st.entry(next).next = queued;
    st.notifications.clear();
    st.set_animation(0, an.a, false);
    // The queued entry never started, so it is disposed without an Interrupt or End, and before
    // the current entry is interrupted.
    EXPECT_EQ(drained(st), (std::vector<std::string>{"Dispose c", "Interrupt b", "Start a"}));
    EXPECT_FALSE(st.entries[queued].live);
}

TEST(AnimationState, TakeNotificationsLeavesAnEmptyList) {
    Anims an;
    AnimationState st = make_state(0);
    const size_t e = st.set_animation(0, an.a, true);
    // Taking hands over the queued list and leaves the state with an empty one, so each
    // notification is delivered once.
    const auto taken = st.take_notifications();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, StateEventKind::Start);
    EXPECT_EQ(taken[0].entry, e);
    EXPECT_EQ(taken[0].track, 0u);
    EXPECT_FALSE(taken[0].event);
    EXPECT_TRUE(st.notifications.empty());
}

}  // namespace
}  // namespace rw::test
