// One JSON round trip over every document the key tests kept: written, read and written again, the
// text must not change, and every animation must be well formed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "keys_fixture.h"

namespace rw::test {
namespace {

// The first line where two texts part, with a little context, or empty when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
    if (a == b) return {};
    std::vector<std::string> la, lb;
    for (auto [text, lines] : {std::pair{&a, &la}, std::pair{&b, &lb}}) {
        size_t start = 0;
        for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
            lines->push_back(text->substr(start, end - start));
        lines->push_back(text->substr(start));
    }
    size_t i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
    std::string out = "texts part at line " + std::to_string(i + 1) + "\n";
    for (size_t k = i >= 4 ? i - 4 : 0; k < i; ++k) out += "   " + la[k] + "\n";
    for (size_t k = i; k < i + 3 && k < la.size(); ++k) out += " - " + la[k] + "\n";
    for (size_t k = i; k < i + 3 && k < lb.size(); ++k) out += " + " + lb[k] + "\n";
    return out;
}

void check_round_trip(const EditedDocument& kept) {
    SCOPED_TRACE(kept.name);
    for (const auto& animation : kept.document.animations) expect_well_formed(*animation, animation->name);
    const std::string first = to_json_text(kept.document);
    auto read = read_skeleton_json_text(first, nullptr, 1);
    ASSERT_TRUE(read.ok()) << read.error().message << "\n" << first;
    const std::string second = to_json_text(*read);
    EXPECT_EQ(first_difference(first, second), "");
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
