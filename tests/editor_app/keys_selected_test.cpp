// Moving, deleting and shaping selected keys.
#include <gtest/gtest.h>

#include "editor/app/keys/bone_keys.h"
#include "editor/app/keys/constraint_keys.h"
#include "editor/app/keys/key_insert.h"
#include "editor/app/keys/selected_keys.h"
#include "editor/app/keys/slot_keys.h"
#include "keys_fixture.h"

namespace rw::test {
namespace {

// These tests run move_selected_keys, delete_selected_keys and set_selected_curve on a fresh rig
// from rig_app. A test adds timelines, puts pairs of timeline index and key index into
// app.selection.keys, makes the call, and then compares times, values, curves, selection or
// duration. The indices are positions in the selected animation, so adding a timeline can shift
// them; add_rotate and key_every_kind therefore find the new timelines by address once they are in
// place. Documents passed to keep_for_round_trip are written to JSON and read back when the whole
// test run ends, so the names given there appear in that check's failures.
constexpr size_t kHip = 1;

// Appends a Rotate timeline of the hip with linear keys; returns its index.
size_t add_rotate(EditorApp& app, std::initializer_list<std::pair<float, float>> keys, Curve curve = {}) {
    // Set inside the edit and read after it. An index taken inside would be the place at the end
    // of the list, which the timeline may not keep.
    const Timeline* added = nullptr;
    edit_selected_animation(app, [&](Animation& a) {
        BoneTimeline t(TimelineKind::Rotate, kHip);
        for (auto [time, value] : keys) {
            // set_frame takes one value and one curve per channel, and a Rotate timeline has a
            // single channel, hence the arrays of one.
            const float v[] = {value};
            const Curve c[] = {curve};
            t.curves.set_frame(time, v, c);
        }
        // The address must come from the element stored in the list, not from the local t, because
        // index_of compares addresses and would not find the local.
        added = &a.timelines.push_back(Timeline{t});
    });
    // A new timeline takes its place in the reader's order: find it there.
    return index_of(selected(app), added);
}

// The timeline must be of a kind that has curves: the pointer from curves() is dereferenced
// unchecked, and it is null for kinds without them. The index must be current too, as nothing here
// checks its range.
const CurveTimeline& curves_at(const EditorApp& app, size_t timeline) {
    return *selected(app).timelines[timeline].curves();
}

// Moves the middle of three keys. The target time is the key's time plus delta, raised to 0 if
// negative. A free target is taken, even beyond a neighbour, and an occupied one leaves the key
// where it was.
TEST(MoveKeys, OneKeyAgainstItsNeighbours) {
    struct Case {
        const char* name;
        float delta;
        std::vector<float> times, values;
        size_t key;
    };
    // In "past the next key" the key at 1 goes to 1 + 1.5 = 2.5, beyond the one at 2, so its value
    // 10 becomes the last and its index 2. In "below 0" the sum is -1, raised to 0, where the
    // first key already sits, so nothing changes.
    const Case cases[] = {
        {"later", 0.5f, {0, 1.5f, 2}, {0, 10, 20}, 1},
        {"onto the next key: stays", 1.0f, {0, 1, 2}, {0, 10, 20}, 1},
        {"below 0, raised onto the first key: stays", -2.0f, {0, 1, 2}, {0, 10, 20}, 1},
        {"past the next key", 1.5f, {0, 2, 2.5f}, {0, 20, 10}, 2},
        {"towards the previous key", -0.9f, {0, 0.1f, 2}, {0, 10, 20}, 1},
        {"past the last key, lengthening", 1.5f + 1.0f, {0, 2, 3.5f}, {0, 20, 10}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = rig_app();
        const size_t t = add_rotate(app, {{0, 0}, {1, 10}, {2, 20}});
        app.selection.keys = {{t, 1}};
        move_selected_keys(app, c.delta);
        EXPECT_EQ(curves_at(app, t).times, c.times);
        EXPECT_EQ(curves_at(app, t).values, c.values);
        // The selection follows the key rather than the index: after a jump the pair must name the
        // key's new place, or the next step of a drag would move its neighbour.
        EXPECT_EQ(app.selection.keys, (KeySelection{{t, c.key}}));
        EXPECT_EQ(selected(app).duration, c.times.back());
        keep_for_round_trip(c.name, app.document);
    }
}

// Uses a timeline with a single key, so no neighbour can block the move and the resulting time
// shows the clamping and rounding alone.
TEST(MoveKeys, NewTimesAreClampedAndSnapped) {
    struct Case {
        float fps, from, delta, expected;
        bool snap;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The new time is rounded to a whole frame: 0.1 + 0.02 = 0.12, times 30 is 3.6, so frame 4 at
    // 4/30. At 24 fps the same move gives frame 3, at 0.125. A rate that is zero, negative or not
    // a number counts as 30, and with snapping off the sum is kept as it is.
    const Case cases[] = {
        {30, 0, -0.2f, 0, true},
        {30, 0.1f, 0.02f, 4.0f / 30, true},  // round(3.6) = 4
        {0, 0.1f, 0.02f, 4.0f / 30, true},   // fps 0 snaps as 30
        {nan, 0.1f, 0.02f, 4.0f / 30, true},
        {-24, 0.1f, 0.02f, 4.0f / 30, true},
        {24, 0.1f, 0.02f, 3.0f / 24, true},  // round(2.88) = 3
        {30, 0.1f, 0.02f, 0.1f + 0.02f, false},
        {30, 0.5f, nan, 0, true},            // not a number: 0
    };
    for (const Case& c : cases) {
        EditorApp app = rig_app();
        app.document.fps = c.fps;
        app.snap_to_frames = c.snap;
        const size_t t = add_rotate(app, {{c.from, 1}});
        app.selection.keys = {{t, 0}};
        move_selected_keys(app, c.delta);
        EXPECT_EQ(curves_at(app, t).times, (std::vector<float>{c.expected})) << c.fps << " " << c.from << "+" << c.delta;
    }
}

// Selected keys move one after another in selection order, so the order decides whether one of
// them still finds its target occupied by another.
TEST(MoveKeys, SelectedNeighboursInBothOrders) {
    struct Case {
        const char* name;
        KeySelection selection;
        float delta;
        std::vector<float> times, values;
        KeySelection after;
    };
    // Keys 0, 1, 2 with values 0, 10, 20 in timeline t, which goes before the animation's own root timeline.
    const size_t t = 0;
    // By 1 with key 1 first, its target 2 is still held by key 2 and it stays, while key 2 goes on
    // to 3. With key 2 first, 2 is free when key 1 arrives. In the jumping case, key 0 lands on
    // 1.5 and pushes the other selected key down to index 0; that pair must be adjusted before its
    // own move from 1 to 2.5, or the wrong key would go.
    const Case cases[] = {
        {"first processed is blocked by the second", {{t, 1}, {t, 2}}, 1, {0, 1, 3}, {0, 10, 20}, {{t, 1}, {t, 2}}},
        {"second moved first makes room", {{t, 2}, {t, 1}}, 1, {0, 2, 3}, {0, 10, 20}, {{t, 2}, {t, 1}}},
        {"both by two", {{t, 1}, {t, 2}}, 2, {0, 3, 4}, {0, 10, 20}, {{t, 1}, {t, 2}}},
        {"leading key jumps its selected neighbour", {{t, 0}, {t, 1}}, 1.5f, {1.5f, 2, 2.5f}, {0, 20, 10},
         {{t, 0}, {t, 2}}},
        {"the same, other order", {{t, 1}, {t, 0}}, 1.5f, {1.5f, 2, 2.5f}, {0, 20, 10}, {{t, 2}, {t, 0}}},
        {"back across an unselected key", {{t, 2}, {t, 0}}, -1.5f, {0, 0.5f, 1}, {0, 20, 10}, {{t, 1}, {t, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = rig_app();
        // The table above is built before any app exists and names timeline 0 in its selections,
        // so a different place has to stop the test here.
        ASSERT_EQ(add_rotate(app, {{0, 0}, {1, 10}, {2, 20}}), t);
        app.selection.keys = c.selection;
        move_selected_keys(app, c.delta);
        EXPECT_EQ(curves_at(app, t).times, c.times);
        EXPECT_EQ(curves_at(app, t).values, c.values);
        EXPECT_EQ(app.selection.keys, c.after);
        keep_for_round_trip(c.name, app.document);
    }
}

TEST(MoveKeys, StalePairsAreDroppedAndDuplicatesMoveOnce) {
    EditorApp app = rig_app();
    const size_t t = add_rotate(app, {{0, 0}, {1, 10}});
    // Key 5 and timeline 9 do not exist, and their pairs are removed. The pair {t, 0} stands
    // twice: its key moves from 0 to 0.5, and both copies remain in the selection.
    app.selection.keys = {{t, 0}, {t, 5}, {9, 0}, {t, 0}};
    move_selected_keys(app, 0.5f);
    EXPECT_EQ(curves_at(app, t).times, (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(app.selection.keys, (KeySelection{{t, 0}, {t, 0}}));
}

// An empty selection and a delta of 0 must leave the document and its modified flag alone, and a
// delta of 0 also keeps the selection. Without a selected animation the pairs refer to nothing, so
// the selection is cleared.
TEST(MoveKeys, NothingToDo) {
    EditorApp app = rig_app();
    const size_t t = add_rotate(app, {{0, 0}, {1, 10}});
    // Building the timeline was itself an edit, so the flag is reset to report on the moves alone.
    app.modified = false;
    const auto held = app.document.animations;
    move_selected_keys(app, 0.5f);  // empty selection
    app.selection.keys = {{t, 0}};
    move_selected_keys(app, 0);
    EXPECT_FALSE(app.modified);
    EXPECT_EQ(app.document.animations, held);
    EXPECT_EQ(app.selection.keys, (KeySelection{{t, 0}}));
    app.selected_animation.reset();
    move_selected_keys(app, 0.5f);
    EXPECT_TRUE(app.selection.keys.empty());
    EXPECT_EQ(app.document.animations, held);
}

// Keys out of order and missing records must be put right before the move, since finding a key's
// new place needs sorted times and full arrays.
TEST(MoveKeys, HandBuiltTimelinesAreRepairedFirst) {
    EditorApp app = rig_app();
    size_t t = 0;
    edit_selected_animation(app, [&](Animation& a) {
        IkConstraintTimeline ik;
        // Two values per key, so the key at 2 owns 20 and 2, the key at 0 owns 0 and 0, and the
        // key at 1 owns 10 and 1. The six curves are three keys times two channels.
        ik.curves.times = {2, 0, 1};
        ik.curves.values = {20, 2, 0, 0, 10, 1};
        ik.curves.curves.assign(6, Curve::linear());
        ik.flags = {{-1, true, false}};  // records of the later frames missing
        a.timelines.push_back(Timeline{ik});
        t = a.timelines.size() - 1;
    });
    app.selection.keys = {{t, 0}};  // the key at 2
    move_selected_keys(app, -0.5f);
    const auto& ik = *selected(app).timelines[t].get<IkConstraintTimeline>();
    EXPECT_EQ(ik.curves.times, (std::vector<float>{0, 1, 1.5f}));
    EXPECT_EQ(ik.curves.values, (std::vector<float>{0, 0, 10, 1, 20, 2}));
    // The single flags record belonged to the key at 2 and travels with it, first to the end by
    // sorting and then to 1.5. The keys at 0 and 1 get default records. The selection likewise
    // goes from index 0 to 2.
    EXPECT_EQ(ik.flags, (std::vector<IkFrame>{{}, {}, {-1, true, false}}));
    EXPECT_EQ(app.selection.keys, (KeySelection{{t, 2}}));
    keep_for_round_trip("repaired before a move", app.document);
}

// One timeline of every kind keyed at 0 and 1; returns the indices of the new timelines, ascending.
std::vector<size_t> key_every_kind(EditorApp& app) {
    const Animation start = selected(app);  // holds the old timelines, so their addresses stay unique
    app.curve_preset = CurvePreset::EaseOut;
    for (float time : {0.0f, 1.0f}) {
        app.time = time;
        const float v = time * 10;
        app.pose_overrides.push_back({kHip, 5 + v, 10, 10 + v, 2, 2, 1, 0});
        key_bone_channel(app, kHip, BoneChannel::Translate);
        app.skeleton.slots[0].color = {1, v / 20, 0, 1};
        key_slot_color(app, 0);
        key_slot_attachment(app, 1, time == 0 ? std::optional<std::string>("arm-other") : std::nullopt);
        key_deform(app, 1, {0, 0, 10 + v, 0, 10, 10, 0, 10});
        key_sequence(app, 4, SequenceMode::Loop, static_cast<int32_t>(v), 0.1f);
        app.skeleton.drawOrder = time == 0 ? std::vector<size_t>{1, 0, 2, 3, 4, 5} : std::vector<size_t>{0, 1, 2, 4, 3, 5};
        key_draw_order(app);
        key_draw_order_folder(app, "limbs");
        app.skeleton.ik[0].bendDirection = time == 0 ? -1 : 1;
        app.skeleton.ik[0].mix = v / 10;
        key_ik_constraint(app, 0);
        key_physics_reset(app, 0);
        key_event(app, time == 0 ? 0 : 1);
        app.skeleton.sliders[0].value = v / 20;
        key_slider(app, 0, false);
        key_physics_property(app, 0, PhysicsProperty::Wind);
    }
    std::vector<size_t> added;
    // SIZE_MAX from index_of means the address is not among the old timelines, so the timeline is
    // new.
    for (size_t i = 0; i < selected(app).timelines.size(); ++i)
        if (index_of(start, &selected(app).timelines[i]) == SIZE_MAX) added.push_back(i);
    // key_deform writes linear segments whatever the preset is, so a curve is set here by hand;
    // otherwise a lost deform curve would go unnoticed when keys are compared.
    edit_selected_animation(app, [&](Animation& a) {
        for (size_t i : added)
            if (auto* d = a.timelines[i].get<DeformTimeline>()) d->curves[0] = Curve::bezier(0.2f, 0.1f, 0.8f, 0.9f);
    });
    return added;
}

// Key k of a timeline as a comparable text: its time and its data.
std::string describe_key(const Timeline& timeline, size_t k) {
    // The time comes first and is followed by a space if there is any data. The move test relies
    // on this to swap the time in the text, so keep the order when adding fields.
    std::string out = std::to_string(timeline.frames()[k]);
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            const auto num = [&](float f) { out += " " + std::to_string(f); };
            // Chosen by whether the timeline's curves member has channels, which a plain list of
            // curves, as in DeformTimeline, does not. Values and curves lie key by key: with 4
            // channels, channel 2 of key 1 is at 1 * 4 + 2 = 6. A kind that matches no branch is
            // described by its time alone.
            if constexpr (requires { t.curves.channels; }) {
                for (size_t c = 0; c < t.curves.channels; ++c) {
                    const Curve& cv = t.curves.curves[k * t.curves.channels + c];
                    num(t.curves.values[k * t.curves.channels + c]);
                    out += " c" + std::to_string(static_cast<int>(cv.kind));
                    num(cv.cx1), num(cv.cy1), num(cv.cx2), num(cv.cy2);
                }
                if constexpr (std::is_same_v<T, IkConstraintTimeline>) num(static_cast<float>(t.flags[k].bendDirection));
            } else if constexpr (std::is_same_v<T, AttachmentTimeline>) {
                out += " " + t.names[k].value_or("<none>");
            } else if constexpr (std::is_same_v<T, DeformTimeline>) {
                for (float f : t.vertices[k]) num(f);
                num(t.curves[k].cx1);
            } else if constexpr (std::is_same_v<T, EventTimeline>) {
                out += " " + t.events[k].name;
                num(t.events[k].time);
            } else if constexpr (std::is_same_v<T, DrawOrderTimeline> || std::is_same_v<T, DrawOrderFolderTimeline>) {
                // The order is dereferenced unchecked, so a described key must hold one.
                for (size_t s : *t.orders[k]) out += " " + std::to_string(s);
            } else if constexpr (std::is_same_v<T, SequenceTimeline>) {
                num(static_cast<float>(t.frames[k].index));
            }
        },
        timeline.value);
    return out;
}

// Key 0 of every new timeline jumps over key 1, from 0 to 1.5. Each parallel array of a kind has
// to be reordered in the same way, or a value, name, flag or curve would end up with the other
// key.
TEST(MoveKeys, EveryKindCarriesItsDataAndNothingIsLostOrDoubled) {
    EditorApp app = rig_app();
    const std::vector<size_t> added = key_every_kind(app);
    const Animation before = selected(app);
    ASSERT_EQ(added.size(), 12u);
    app.selection.keys.clear();
    for (size_t i : added) app.selection.keys.push_back({i, 0});
    app.snap_to_frames = false;
    move_selected_keys(app, 1.5f);

    const Animation& a = selected(app);
    ASSERT_EQ(a.timelines.size(), before.timelines.size());
    for (size_t n = 0; n < added.size(); ++n) {
        const size_t i = added[n];
        SCOPED_TRACE(i);
        const Timeline& now = a.timelines[i];
        const Timeline& old = before.timelines[i];
        ASSERT_EQ(now.kind(), old.kind());
        ASSERT_EQ(key_count(now), 2u);
        EXPECT_EQ(now.frames()[0], 1);
        EXPECT_EQ(now.frames()[1], 1.5f);
        // Old key 1 is now first, old key 0 second at its new time with all of its data.
        EXPECT_EQ(describe_key(now, 0), describe_key(old, 1));
        // Builds the expected text from the old one by replacing the leading time; when there is
        // no space, the time is the whole text.
        std::string moved = describe_key(old, 0);
        moved.replace(0, moved.find(' ') == std::string::npos ? moved.size() : moved.find(' '), std::to_string(1.5f));
        // An event stores its own time as well, printed last, and it must follow the key. The text
        // "0.000000 name 0.000000" has its first number replaced above and its last one here.
        if (now.kind() == TimelineKind::Event) moved = moved.substr(0, moved.rfind(' ')) + " " + std::to_string(1.5f);
        EXPECT_EQ(describe_key(now, 1), moved);
        EXPECT_EQ(app.selection.keys[n], (KeyRef{i, 1}));
    }
    EXPECT_EQ(a.duration, 1.5f);
    keep_for_round_trip("every kind moved", app.document);
}

// Moving adds no undo step of its own, so the caller saves one before the drag and the many small
// moves that follow are undone together. The moves must not write into timeline data that the
// saved document can still see.
TEST(MoveKeys, UndoSnapshotStaysAsItWasSaved) {
    EditorApp app = rig_app();
    key_every_kind(app);
    app.push_undo();  // the dopesheet at the start of a drag
    const std::string saved = to_json_text(app.undo_stack.back());
    app.selection.keys = {{1, 0}, {3, 1}, {6, 0}};
    move_selected_keys(app, 0.5f);
    move_selected_keys(app, 0.2f);
    EXPECT_NE(to_json_text(app.document), saved);
    EXPECT_EQ(to_json_text(app.undo_stack.back()), saved);
    app.undo();
    EXPECT_EQ(to_json_text(app.document), saved);
    EXPECT_TRUE(app.selection.keys.empty());
}

// Key indices count from before the deletion, so removing one key must not change what the
// remaining pairs mean.
TEST(DeleteKeys, RemovesKeysEachOnceAndEmptyTimelines) {
    EditorApp app = rig_app();
    const size_t two = add_rotate(app, {{0, 0}, {1, 10}});
    const size_t three = add_rotate(app, {{0, 0}, {1, 10}, {2, 20}}, Curve::bezier(0.3f, 1, 0.6f, 9));
    edit_selected_animation(app, [](Animation& a) { a.timelines.push_back(Timeline{EventTimeline{}}); });
    // {three, 1} stands twice: once the key at 1 is gone, index 1 is the key at 2, so applying the
    // pair again would delete that one too. Both keys of the first timeline are listed, later one
    // first, and the pairs with key 7 and timeline 40 match nothing.
    app.selection.keys = {{two, 1}, {three, 1}, {two, 0}, {three, 1}, {three, 7}, {40, 0}};
    const size_t undo = app.undo_stack.size();
    delete_selected_keys(app);
    EXPECT_EQ(app.undo_stack.size(), undo + 1);
    EXPECT_TRUE(app.selection.keys.empty());
    const Animation& a = selected(app);
    ASSERT_EQ(a.timelines.size(), 2u);  // the two-key timeline and the empty one are gone
    const CurveTimeline& left = *a.timelines[0].curves();  // the hip's, before the root's
    EXPECT_EQ(left.times, (std::vector<float>{0, 2}));
    EXPECT_EQ(left.values, (std::vector<float>{0, 20}));
    EXPECT_EQ(left.curves[0], Curve::bezier(0.3f, 1, 0.6f, 9));  // now shapes 0 to 2
    EXPECT_EQ(a.duration, 2);
    keep_for_round_trip("delete", app.document);

    app.undo();
    EXPECT_EQ(selected(app).timelines.size(), 4u);
    EXPECT_EQ(curves_at(app, three).times, (std::vector<float>{0, 1, 2}));
}

TEST(DeleteKeys, EveryKindStaysAligned) {
    EditorApp app = rig_app();
    const size_t first = selected(app).timelines.size();
    app.selection.keys.clear();
    // At an odd timeline index key 1 goes and the key at 0 is left, at an even one key 0 goes and
    // the key at 1 is left. No timeline is emptied, so their number stays the same.
    for (size_t i : key_every_kind(app)) app.selection.keys.push_back({i, i % 2});
    delete_selected_keys(app);
    const Animation& a = selected(app);
    ASSERT_EQ(a.timelines.size(), first + 12);
    for (size_t i = first; i < a.timelines.size(); ++i) EXPECT_EQ(a.timelines[i].frames()[0], (i % 2) ? 0 : 1) << i;
    keep_for_round_trip("delete every kind", app.document);
}

// An empty selection returns before an undo step is saved. With pairs but no selected animation
// the step is saved and the selection cleared, though the animations stay as they are.
TEST(DeleteKeys, EmptySelectionOrNoAnimation) {
    EditorApp app = rig_app();
    delete_selected_keys(app);
    EXPECT_TRUE(app.undo_stack.empty());
    app.selection.keys = {{0, 0}};
    app.selected_animation.reset();
    const auto held = app.document.animations;
    delete_selected_keys(app);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_TRUE(app.selection.keys.empty());
    EXPECT_EQ(app.document.animations, held);
}

TEST(SelectedCurve, ShapesTheSegmentToTheNextKey) {
    EditorApp app = rig_app();
    const size_t added = add_rotate(app, {{0, 0}, {1, 10}}, Curve::stepped());
    const Timeline* rotate = &selected(app).timelines[added];
    size_t deform = 0, attachment = 0;
    for (size_t i : key_every_kind(app)) {
        if (selected(app).timelines[i].kind() == TimelineKind::Deform) deform = i;
        if (selected(app).timelines[i].kind() == TimelineKind::Attachment) attachment = i;
    }
    // The index in added is out of date by now, so the timeline is found again by its address.
    const size_t t = index_of(selected(app), rotate);  // the new timelines went before it
    ASSERT_NE(t, SIZE_MAX);
    const Animation before = selected(app);
    app.curve_preset = CurvePreset::EaseOut;
    // Stale pairs: no such timeline, and no such key in a curve and in a deform timeline.
    app.selection.keys = {{t, 0}, {t, 1}, {deform, 0}, {attachment, 0}, {99, 0}, {t, 7}, {deform, 7}};
    // The preset argument applies to this call alone and must not replace the app's own preset for
    // new keys. The selection is kept whole, stale pairs included.
    set_selected_curve(app, CurvePreset::EaseIn);
    EXPECT_EQ(app.curve_preset, CurvePreset::EaseOut);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.selection.keys.size(), 7u);
    const Animation& a = selected(app);
    // The Stepped segment is replaced; the last key has no segment and stays as it was.
    EXPECT_EQ(a.timelines[t].curves()->curves[0], Curve::bezier(1.0f / 3, 0, 2.0f / 3, 6.6666665f));
    EXPECT_EQ(a.timelines[t].curves()->curves[1], Curve::stepped());
    // The deform segment runs from 0 to 1, so EaseIn puts the first control point at the start
    // value 0 and the second on the straight line, at 2/3. The rotation from 0 to 10 gets 10 * 2/3
    // = 6.67 in the same way.
    EXPECT_EQ(a.timelines[deform].get<DeformTimeline>()->curves[0], Curve::bezier(1.0f / 3, 0, 2.0f / 3, 0.6666667f));
    EXPECT_EQ(describe_key(a.timelines[attachment], 0), describe_key(before.timelines[attachment], 0));

    app.selection.keys = {{t, 1}};
    set_selected_curve(app, CurvePreset::Stepped);  // the last key: nothing to shape
    EXPECT_EQ(selected(app).timelines[t].curves()->curves, a.timelines[t].curves()->curves);
    keep_for_round_trip("curves", app.document);

    app.selection.keys.clear();
    set_selected_curve(app, CurvePreset::Linear);
    EXPECT_EQ(app.undo_stack.size(), 2u);
}

// The keys were made with EaseOut, so a channel that was passed over would still hold a bezier
// here.
TEST(SelectedCurve, EveryChannelOfCurveKinds) {
    EditorApp app = rig_app();
    app.selection.keys.clear();
    for (size_t i : key_every_kind(app)) app.selection.keys.push_back({i, 0});
    set_selected_curve(app, CurvePreset::Linear);
    for (const Timeline& t : selected(app).timelines) {
        if (const CurveTimeline* c = t.curves(); c && c->frame_count() == 2) {
            // The first entries, one per channel, belong to key 0, which shapes the only segment
            // between two keys.
            for (size_t ch = 0; ch < c->channels; ++ch) EXPECT_EQ(c->curves[ch], Curve::linear());
        }
    }
    keep_for_round_trip("linear everywhere", app.document);
}

}  // namespace
}  // namespace rw::test
