/*
 * Disturbs the timeline order of documents that were just read and checks that the ordering
 * functions restore it. One test reverses every animation of several fixtures; the other moves a
 * single timeline and looks at the reported moves. Timelines are compared through a numeric
 * summary, not by their key values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "format/json.h"
#include "format/timeline_order.h"
#include "json_fixtures.h"

namespace rw::test {
namespace {

// Each timeline as its kind, the properties it writes and its key times.
std::vector<std::vector<double>> described(const Animation& a) {
    std::vector<std::vector<double>> out;
    for (const Timeline& t : a.timelines) {
        std::vector<double> d{static_cast<double>(t.kind())};
        for (PropertyId id : t.property_ids()) d.push_back(static_cast<double>(id));
        for (float time : t.frames()) d.push_back(time);
        out.push_back(std::move(d));
    }
    return out;
}

// A read document's timelines stand in the reader's order; turned around, ordering brings them back.
TEST(TimelineOrder, ReversedTimelinesReturnToTheReadersOrder) {
    size_t timelines = 0;
    for (const char* name : {"rich.json", "animations.json", "legacy_3x.json", "legacy_38_animations.json"}) {
        SCOPED_TRACE(name);
        const SkeletonData read = read_ok(fixture(name));
        SkeletonData shuffled = read;
        for (auto& animation : shuffled.animations) {
            // The copied document still shares its animations with read, so each is cloned before
            // its list changes; otherwise the reference would be reversed too.
            auto copy = std::make_shared<Animation>(*animation);
            std::vector<Timeline> reversed(animation->timelines.begin(), animation->timelines.end());
            std::reverse(reversed.begin(), reversed.end());
            copy->timelines = SharedList<Timeline>(std::move(reversed));
            timelines += copy->timelines.size();
            animation = std::move(copy);
        }
        order_document_timelines(shuffled);
        for (size_t i = 0; i < read.animations.size(); ++i) {
            SCOPED_TRACE(read.animations[i]->name);
            EXPECT_EQ(described(*shuffled.animations[i]), described(*read.animations[i]));
        }
        // Already in order: nothing is copied.
        SkeletonData again = read;
        order_document_timelines(again);
        // The elements are shared pointers, so equality means the very same Animation objects.
        EXPECT_EQ(again.animations, read.animations);
    }
    // Guards against fixtures with too few timelines to prove anything.
    EXPECT_GT(timelines, 20u);
}

TEST(TimelineOrder, TheMovesAreReportedPerOldIndex) {
    const SkeletonData read = read_ok(fixture("animations.json"));
    const Animation& first = **std::max_element(
        read.animations.begin(), read.animations.end(),
        [](const auto& x, const auto& y) { return x->timelines.size() < y->timelines.size(); });
    // Rotating a list of one would change nothing.
    ASSERT_GE(first.timelines.size(), 2u);
    Animation a = first;
    std::vector<Timeline> list(first.timelines.begin(), first.timelines.end());
    std::rotate(list.begin(), list.begin() + 1, list.end());  // the first read timeline now comes last
    a.timelines = SharedList<Timeline>(std::move(list));
    const std::vector<size_t> moved = order_timelines_as_read(a, read);
    ASSERT_EQ(moved.size(), first.timelines.size());
    // The result gives the new index for each old one. With three timelines, A B C was rotated to
    // B C A, so the last goes to 0 and the first to 1.
    EXPECT_EQ(moved.back(), 0u);
    EXPECT_EQ(moved.front(), 1u);
    EXPECT_TRUE(order_timelines_as_read(a, read).empty());
}

}  // namespace
}  // namespace rw::test
