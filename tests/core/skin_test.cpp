/*
 * Checks how a skin stores attachments under a slot index and a name, and how a skeleton uses
 * skins to fill its slots. The first tests work on Skin alone: replacing, looking up, merging and
 * sorting entries. The later ones build a Skeleton from shared data and compare attachment
 * pointers, since identity shows which skin an attachment came from. The last two cover the slot
 * state around an attachment: its deform and its setup values.
 */
#include <gtest/gtest.h>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

Attachment region(std::string name) {
    RegionAttachment r;
    r.name = r.path = std::move(name);
    return Attachment{r};
}

// The deform key is passed in so that a test can give two different meshes equal keys.
Attachment mesh(std::string name, uint64_t deformKey) {
    MeshAttachment m;
    m.name = m.path = std::move(name);
    m.deformKey = deformKey;
    return Attachment{m};
}

TEST(Skin, SetGetRemoveAndMerge) {
    Skin skin("a");
    skin.set_attachment(0, "x", region("first"));
    skin.set_attachment(0, "x", region("second"));
    EXPECT_EQ(skin.attachments.size(), 1u);
    EXPECT_EQ(skin.get_attachment(0, "x")->name(), "second");
    EXPECT_EQ(skin.get_attachment(1, "x"), nullptr);
    // Names are matched by exact case.
    EXPECT_EQ(skin.get_attachment(0, "X"), nullptr);

    Skin other("b");
    other.bones = {3, 1};
    other.constraints = {{ConstraintKind::Ik, 0}, {ConstraintKind::Path, 0}};
    other.set_attachment(0, "x", region("theirs"));
    other.set_attachment(2, "y", region("new"));
    skin.bones = {1};
    skin.constraints = {{ConstraintKind::Ik, 0}};
    // Merging keeps what the target has and appends what it lacks. Bone 1 is in both, so {1} plus
    // {3, 1} gives {1, 3}. Constraints count as equal when both kind and index match: Ik 0 is a
    // duplicate, while Path 0 is new despite its index.
    skin.add_skin(other);
    EXPECT_EQ(skin.bones, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(skin.constraints.size(), 2u);
    EXPECT_EQ(skin.get_attachment(0, "x")->name(), "second");
    EXPECT_EQ(skin.get_attachment(2, "y"), other.get_attachment(2, "y"));  // shared, not copied

    EXPECT_EQ(skin.remove_attachment(2, "y")->name(), "new");
    EXPECT_EQ(skin.remove_attachment(2, "y"), nullptr);
}

TEST(Skin, SortedEntriesBySlotThenBytes) {
    Skin skin;
    for (auto [slot, name] : {std::pair<size_t, const char*>{2, "b"}, {0, "z"}, {2, "a"}, {2, "ab"}})
        skin.set_attachment(slot, name, region(name));
    std::vector<std::pair<size_t, std::string>> keys;
    for (const auto& [key, a] : skin.sorted_entries()) keys.emplace_back(key.slot, key.name);
    // The slot decides first, so "z" of slot 0 precedes the entries of slot 2. Within a slot a
    // prefix sorts before the longer name, hence "a", "ab", "b".
    EXPECT_EQ(keys, (std::vector<std::pair<size_t, std::string>>{{0, "z"}, {2, "a"}, {2, "ab"}, {2, "b"}}));
}

// Slot 0 shows "head", slot 1 shows "arm"; skin "red" replaces only the head.
SkeletonData two_skins() {
    SkeletonData d;
    d.bones = {bone("root", {})};
    d.slots = {slot("head", 0, "head"), slot("arm", 0, "arm")};
    d.skins = {Skin("default"), Skin("red")};
    d.skins[0].set_attachment(0, "head", region("head"));
    d.skins[0].set_attachment(1, "arm", region("arm"));
    d.skins[1].set_attachment(0, "head", region("head"));
    // With a default skin set, a new skeleton starts on it and its slots are filled from it.
    d.defaultSkin = 0;
    return d;
}

TEST(Skin, SwitchingSkinsAndDefaultFallback) {
    auto data = share(two_skins());
    Skeleton s(data);
    EXPECT_EQ(s.skin, std::optional<size_t>(0));
    // Both skins hold a region named "head", so comparing names would not tell them apart; the
    // pointers do.
    EXPECT_EQ(s.slots[0].attachment, data->skins[0].get_attachment(0, "head"));

    s.set_skin(1);
    EXPECT_EQ(s.slots[0].attachment, data->skins[1].get_attachment(0, "head"));
    EXPECT_EQ(s.slots[1].attachment, data->skins[0].get_attachment(1, "arm"));  // red has no arm: kept
    EXPECT_EQ(s.get_attachment(1, "arm"), data->skins[0].get_attachment(1, "arm"));  // default fallback

    s.set_skin(std::nullopt);
    EXPECT_EQ(s.slots[0].attachment, data->skins[1].get_attachment(0, "head"));  // nothing changes
    EXPECT_EQ(s.get_attachment(0, "head"), data->skins[0].get_attachment(0, "head"));

    s.set_skin(0);
    EXPECT_EQ(s.get_attachment(0, "missing"), nullptr);
    auto names = s.attachment_names(0);
    EXPECT_EQ(names, std::vector<std::string>{"head"});

    // From no skin, slots take the new skin's entry for their setup attachment.
    Skeleton fresh(data);
    // Clearing the skin leaves the slots as they are, so slot 0 still shows the default head when
    // skin 1 comes in and replaces it.
    fresh.set_skin(std::nullopt);
    fresh.set_skin(1);
    EXPECT_EQ(fresh.slots[0].attachment, data->skins[1].get_attachment(0, "head"));
}

TEST(Skin, AttachmentNamesListEachNameOnce) {
    SkeletonData d = two_skins();
    d.skins[1].set_attachment(0, "hat", region("hat"));
    Skeleton s(share(d));
    s.set_skin(1);
    // "head" is in both the red and the default skin, yet it is listed once.
    EXPECT_EQ(s.attachment_names(0), (std::vector<std::string>{"hat", "head"}));
}

TEST(Slot, DeformSurvivesOnlyAnEqualDeformKey) {
    SkeletonData d;
    d.bones = {bone("root", {})};
    d.slots = {slot("s", 0)};
    Skeleton s(share(d));
    Slot& slot = s.slots[0];
    auto m1 = std::make_shared<const Attachment>(mesh("a", 7));
    auto m2 = std::make_shared<const Attachment>(mesh("b", 7));
    auto m3 = std::make_shared<const Attachment>(mesh("c", 9));
    struct Step {
        std::shared_ptr<const Attachment> next;
        bool kept;
    };
    // The deform goes when the slot was empty before, stays for the same mesh and for another mesh
    // with key 7, and goes again when the key changes to 9 or the attachment becomes null.
    const Step steps[] = {{m1, false}, {m1, true}, {m2, true}, {m3, false}, {nullptr, false}};
    for (const auto& step : steps) {
        // Refilled on each round, so that an earlier clearing cannot pass for this step's result.
        slot.deform = {1, 2};
        Slot::set_attachment(slot, step.next);
        EXPECT_EQ(slot.deform.empty(), !step.kept);
        EXPECT_EQ(slot.attachment, step.next);
    }
    // Regions have the hash of their name as their deform key.
    EXPECT_EQ(Attachment::deform_key(region("head")), name_hash("head"));
    EXPECT_EQ(name_hash(""), 0x14650fb0739d0383ull);
}

TEST(SetupPose, SlotsReturnToSetupState) {
    SkeletonData d = two_skins();
    d.slots[0].color = {1, 0, 0, 1};
    auto data = share(d);
    Skeleton s(data);
    s.drawOrder = {1, 0};
    s.slots[0].deform = {1, 2};
    s.slots[0].color = {0, 0, 0, 0};
    s.slots[0].sequenceIndex = 3;
    s.slots[1].attachment = nullptr;
    s.set_slots_to_setup_pose();
    EXPECT_EQ(s.drawOrder, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(s.slots[0].deform.empty());  // cleared even though the attachment stays
    EXPECT_EQ(s.slots[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(s.slots[0].sequenceIndex, -1);
    // The emptied slot finds its setup attachment again by the name "arm" in the current skin,
    // which is the default one.
    EXPECT_EQ(s.slots[1].attachment, data->skins[0].get_attachment(1, "arm"));
}

}  // namespace
