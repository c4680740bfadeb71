// One JSON round trip over every document the key tests kept: written, read and written again, the
// text must not change, and every animation must be well formed.
#include <gtest/gtest.h>

#include "keys_fixture.h"

namespace rw::test {
namespace {

void check_round_trip(const EditedDocument& kept) {
    SCOPED_TRACE(kept.name);
    for (const auto& animation : kept.document.animations) expect_well_formed(*animation, animation->name);
    const std::string first = to_json_text(kept.document);
    auto read = read_skeleton_json_text(first, nullptr, 1);
    ASSERT_TRUE(read.ok()) << read.error().message << "\n" << first;
    const std::string second = to_json_text(*read);
    EXPECT_EQ(first, second);
    EXPECT_EQ(read->animations.size(), kept.document.animations.size());
}

class KeysRoundTrip : public ::testing::Environment {
public:
    void TearDown() override {
        for (const EditedDocument& kept : edited_documents()) check_round_trip(kept);
    }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new KeysRoundTrip);

TEST(KeysRoundTrip, TheRigItselfSurvivesAndKeepsItsTargets) {
    const SkeletonData rig = keys_rig();
    ASSERT_EQ(rig.bones.size(), 7u);
    ASSERT_EQ(rig.slots.size(), 6u);
    ASSERT_EQ(rig.events.size(), 2u);
    ASSERT_EQ(rig.animations.size(), 2u);
    check_round_trip({"rig", rig});
}

}  // namespace
}  // namespace rw::test
