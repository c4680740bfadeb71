/*
 * Checks timelines whose keys take effect as steps: the draw order of a whole skeleton, the order
 * inside one folder of slots, and events. The order cases put a five-slot skeleton into a known
 * order, apply a timeline and compare the whole order afterwards, so a lost or doubled slot shows
 * up. The event cases go through fired(), which runs a timeline over a window between two times
 * and returns the event names in firing order. Order keys are picked by the current time alone,
 * while events need the last time as well.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/animation/draw_order.h"
#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

using Order = std::vector<size_t>;

// Slots 0, 2 and 4 are in folder "f", slot 3 in "g", slot 1 in none.
Skeleton order_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    const char* folders[] = {"f", nullptr, "f", "g", "f"};
    for (size_t i = 0; i < 5; ++i) {
        SlotData s = slot("s" + std::to_string(i), 0);
        if (folders[i]) s.folder = folders[i];
        d.slots.push_back(s);
    }
    return Skeleton(share(d));
}

TEST(DrawOrderTimeline, KeysReorderAndBlendsDecideOutsideTheKeys) {
    struct Case {
        const char* name;
        std::optional<Order> key;
        Order current;
        PoseBlend blend;
        MixDirection direction;
        float time;
        Order expected;
    };
    const Order setup{0, 1, 2, 3, 4}, shuffled{4, 3, 2, 1, 0};
    // The slots a key lists come first and the rest follow in their current relative order: {1, 0}
    // over {4, 3, 2, 1, 0} gives {1, 0, 4, 3, 2}. In {2, 2, 9, 0} the second 2 and the unknown 9
    // drop out, which leaves 2, 0 and then 4, 3, 1. An empty key lists nothing and keeps the
    // current order, unlike a missing one, which means the setup order. With kOut the key's order
    // is not used even at its own time: Setup restores the setup order and Replace changes
    // nothing.
    const Case cases[] = {
        {"full key", Order{3, 2, 4, 1, 0}, setup, kReplace, kIn, 1, {3, 2, 4, 1, 0}},
        {"full key add", Order{3, 2, 4, 1, 0}, setup, kAdd, kIn, 1, {3, 2, 4, 1, 0}},
        {"short key writes the lead", Order{1, 0}, setup, kSetup, kIn, 1, {1, 0, 2, 3, 4}},
        {"none is the setup order", std::nullopt, shuffled, kFirst, kIn, 1, setup},
        {"before setup", Order{1, 0}, shuffled, kSetup, kIn, 0, setup},
        {"before first", Order{1, 0}, shuffled, kFirst, kIn, 0, setup},
        {"before replace", Order{1, 0}, shuffled, kReplace, kIn, 0, shuffled},
        {"out setup", Order{1, 0}, shuffled, kSetup, kOut, 1, setup},
        {"out replace", Order{1, 0}, shuffled, kReplace, kOut, 1, shuffled},
        // Keys that do not match the slots: only valid entries are taken, no slot twice or lost.
        {"short key on another order", Order{1, 0}, shuffled, kSetup, kIn, 1, {1, 0, 4, 3, 2}},
        {"repeated and unknown slots", Order{2, 2, 9, 0}, shuffled, kSetup, kIn, 1, {2, 0, 4, 3, 1}},
        {"longer than the draw order", Order{4, 3, 2, 1, 0, 0, 1, 7}, setup, kSetup, kIn, 1, shuffled},
        {"empty key", Order{}, shuffled, kSetup, kIn, 1, shuffled},
    };
    for (const Case& c : cases) {
        Skeleton s = order_rig();
        s.drawOrder = c.current;
        DrawOrderTimeline t;
        t.times = {1};
        // One key at time 1, so the rows with time 0 test what happens before the first key.
        t.orders = {c.key};
        apply(Timeline{t}, s, c.time, 1, c.blend, c.direction);
        EXPECT_EQ(s.drawOrder, c.expected) << c.name;
    }
}

TEST(DrawOrderTimeline, KeyInForceAndShortOrdersList) {
    Skeleton s = order_rig();
    DrawOrderTimeline t;
    t.times = {0, 1, 2};
    t.orders = {Order{4, 3, 2, 1, 0}, Order{1, 0, 2, 3, 4}};  // no order for the key at 2
    apply(Timeline{t}, s, 0.5f, 1, kSetup);
    EXPECT_EQ(s.drawOrder, (Order{4, 3, 2, 1, 0}));
    // A key is in force from exactly its own time on, so at 1 the second order already replaces
    // the first.
    apply(Timeline{t}, s, 1, 1, kSetup);
    EXPECT_EQ(s.drawOrder, (Order{1, 0, 2, 3, 4}));
    // The skeleton is carried through all three calls. The order written at 1 is still there, and
    // the key at 2, which has no order, must not disturb it.
    apply(Timeline{t}, s, 5, 1, kSetup);
    EXPECT_EQ(s.drawOrder, (Order{1, 0, 2, 3, 4}));
}

TEST(DrawOrderFolderTimeline, ReordersOnlyItsFolder) {
    struct Case {
        const char* name;
        std::string folder;
        std::optional<Order> key;
        Order current;
        PoseBlend blend;
        MixDirection direction;
        float time;
        Order expected;
    };
    const Order setup{0, 1, 2, 3, 4};
    // The folder's slots trade places only among the positions they hold now. In {3, 4, 1, 0, 2}
    // folder "f" holds positions 1, 3 and 4, so key {2, 4, 0} gives {3, 2, 1, 4, 0} and slots 3
    // and 1 stay put. Folder slots the key leaves out follow the listed ones: {4} over the setup
    // order fills positions 0, 2 and 4 with 4, 0, 2. Before the key, First puts the folder's slots
    // back in setup order, but still in their current positions.
    const Case cases[] = {
        {"full folder key", "f", Order{4, 2, 0}, setup, kReplace, kIn, 1, {4, 1, 2, 3, 0}},
        {"partial key", "f", Order{4}, setup, kSetup, kIn, 1, {4, 1, 0, 3, 2}},
        {"slots outside the folder ignored", "f", Order{3, 4, 1}, setup, kSetup, kIn, 1, {4, 1, 0, 3, 2}},
        {"repeated and unknown slots", "f", Order{4, 4, 99, 2, 4}, setup, kSetup, kIn, 1, {4, 1, 2, 3, 0}},
        {"positions follow the current order", "f", Order{2, 4, 0}, {3, 4, 1, 0, 2}, kAdd, kIn, 1, {3, 2, 1, 4, 0}},
        {"none is the folder's setup order", "f", std::nullopt, {4, 1, 2, 3, 0}, kReplace, kIn, 1, setup},
        {"before setup", "f", Order{4, 2, 0}, {4, 1, 2, 3, 0}, kSetup, kIn, 0, setup},
        {"before first", "f", Order{4, 2, 0}, {3, 4, 1, 0, 2}, kFirst, kIn, 0, {3, 0, 1, 2, 4}},
        {"before replace", "f", Order{4, 2, 0}, {4, 1, 2, 3, 0}, kReplace, kIn, 0, {4, 1, 2, 3, 0}},
        {"out setup", "f", Order{4, 2, 0}, {4, 1, 2, 3, 0}, kSetup, kOut, 1, setup},
        {"out replace", "f", Order{4, 2, 0}, setup, kReplace, kOut, 1, setup},
        {"folder of one slot", "g", Order{3}, {4, 3, 2, 1, 0}, kSetup, kIn, 1, {4, 3, 2, 1, 0}},
        {"folder no slot carries", "nobody", Order{1, 0}, {4, 3, 2, 1, 0}, kSetup, kIn, 1, {4, 3, 2, 1, 0}},
        {"empty folder name matches nothing here", "", Order{1, 0}, setup, kSetup, kIn, 1, setup},
    };
    for (const Case& c : cases) {
        Skeleton s = order_rig();
        s.drawOrder = c.current;
        DrawOrderFolderTimeline t;
        t.folder = c.folder;
        t.times = {1};
        t.orders = {c.key};
        apply(Timeline{t}, s, c.time, 1, c.blend, c.direction);
        EXPECT_EQ(s.drawOrder, c.expected) << c.name;
    }
}

TEST(DrawOrderFolder, ListFunctions) {
    const Skeleton s = order_rig();
    EXPECT_EQ(slots_in_folder(s.data->slots, "f"), (Order{0, 2, 4}));
    EXPECT_EQ(slots_in_folder(s.data->slots, ""), Order{});
    // Both calls filter the first list by the second and keep repeats: slot 3 is dropped, the
    // values left are 4, 4, 0, and they sit at positions 0, 2 and 3.
    EXPECT_EQ(indices_in_list({4, 3, 4, 0}, {0, 2, 4}), (Order{4, 4, 0}));
    EXPECT_EQ(positions_in_list({4, 3, 4, 0}, {0, 2, 4}), (Order{0, 2, 3}));
}

std::vector<std::string> fired(const EventTimeline& t, float last, float time) {
    std::vector<Event> events;
    Skeleton s = order_rig();
    // Calls the member directly, because the apply() helper passes the same time as last and
    // current and so gives an empty window.
    Timeline{t}.apply(s, last, time, &events, 1, kSetup, kIn);
    std::vector<std::string> names;
    for (const Event& e : events) names.push_back(e.name);
    return names;
}

// Keys must be given in rising time order, since they are stored as they come. Each event also
// carries its key's time.
EventTimeline events_at(std::vector<std::pair<float, const char*>> keys) {
    EventTimeline t;
    for (auto [time, name] : keys) {
        t.times.push_back(time);
        Event e;
        e.name = name;
        e.time = time;
        t.events.push_back(e);
    }
    return t;
}

TEST(EventTimeline, FiresTheKeysInTheHalfOpenWindow) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        float last, time;
        Names expected;
    };
    const EventTimeline two = events_at({{0.5f, "a"}, {1.0f, "b"}});
    // The window excludes the last time and includes the current one, so playing on from 0.5 does
    // not fire "a" twice. When the last time is greater than the current one, the animation has
    // looped: from 0.9 to 0.5 first come the keys after 0.9, "b", and then those from the start up
    // to 0.5, "a".
    const Case cases[] = {
        {"key at last time does not fire", 0.5f, 1.0f, {"b"}},
        {"key at time fires", 0, 0.5f, {"a"}},
        {"from before the first key", -1, 2, {"a", "b"}},
        {"same time fires nothing", 0.5f, 0.5f, {}},
        {"before the first key", 0, 0.4f, {}},
        {"after the last key", 1.0f, 3, {}},
        {"wrap", 0.9f, 0.1f, {"b"}},
        {"wrap to a key", 0.9f, 0.5f, {"b", "a"}},
        {"wrap from the last key", 1.0f, 0.6f, {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fired(two, c.last, c.time), c.expected) << c.name;

    const EventTimeline withZero = events_at({{0, "zero"}, {0.5f, "a"}, {1.0f, "b"}});
    // After a wrap the start is included, so a key at 0 fires although no last time lies before
    // it.
    EXPECT_EQ(fired(withZero, 0.9f, 0.1f), (Names{"b", "zero"}));
    const EventTimeline same = events_at({{0.5f, "first"}, {0.5f, "second"}});
    // Events at the same time fire in the order of the list.
    EXPECT_EQ(fired(same, 0, 1), (Names{"first", "second"}));
    // Fewer events than times: only the keys that have one.
    EventTimeline ragged = events_at({{0.5f, "a"}});
    ragged.times = {0.5f, 0.7f, 0.9f};
    EXPECT_EQ(fired(ragged, 0, 1), (Names{"a"}));
}

TEST(EventTimeline, NothingFiresWithoutAList) {
    // The window holds a key: with a list it fires, without one the call does nothing at all.
    const Timeline timeline{events_at({{0.5f, "a"}})};
    // Shows that the window does hold a key; otherwise the call without a list would prove
    // nothing.
    ASSERT_EQ(fired(*timeline.get<EventTimeline>(), 0, 1), std::vector<std::string>{"a"});
    Skeleton s = order_rig();
    // An order other than setup, so that a reset to the setup order would be noticed under kSetup.
    s.drawOrder = {4, 3, 2, 1, 0};
    timeline.apply(s, 0, 1, nullptr, 1, kSetup, kIn);
    EXPECT_EQ(s.drawOrder, (Order{4, 3, 2, 1, 0}));
    EXPECT_EQ(s.time, 0.0f);
}

}  // namespace
