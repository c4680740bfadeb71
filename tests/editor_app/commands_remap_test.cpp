/*
 * Checks that structural edits of a skeleton document keep its index references in step. Bones,
 * slots, constraints, skins and animations point at one another by position, so taking out,
 * copying or swapping one element has to renumber what comes after it and drop what pointed at it.
 * Most tests build a document, either the shared rich one or a tiny one made by hand, run one
 * command and compare single references with numbers worked out by hand. They then usually finish
 * with expect_sound, which checks the indices as a whole and sends the document through JSON and
 * back. Shared pointers taken before a command show whether a value was replaced or left shared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/app/checks.h"
#include "editor/app/commands/animations.h"
#include "editor/app/commands/remap.h"
#include "editor/app/commands/structure.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

using test::rich_document;
using test::validate_indices;

// Two nets for what the hand-picked assertions of a test miss: validate_indices returns an empty
// text when it finds nothing to report, and the JSON round trip must read back without error to
// the same text. A failed ASSERT here leaves this helper, not the calling test.
void expect_sound(const SkeletonData& d) {
    EXPECT_EQ(validate_indices(d), "");
    const auto trip = test::json_round_trip(d);
    ASSERT_EQ(trip.error, "");
    EXPECT_EQ(trip.first, trip.second);
}

// Gives the first timeline of the kind in list order, or null when the animation has none. T has
// to be the type that belongs to the kind, as the kind alone is compared before get<T>.
template <class T>
const T* find_timeline(const Animation& a, TimelineKind kind) {
    for (const Timeline& t : a.timelines)
        if (t.kind() == kind) return t.get<T>();
    return nullptr;
}

// Used mostly to show that a timeline went away or stayed, where find_timeline would give just the
// first one.
size_t count_kind(const Animation& a, TimelineKind kind) {
    return static_cast<size_t>(std::count_if(a.timelines.begin(), a.timelines.end(),
                                             [&](const Timeline& t) { return t.kind() == kind; }));
}

// An index table has one entry for each old position, holding the new position or nothing if the
// element was removed. With {1, 2} taken out of four, 0 stays 0, 1 and 2 map to nothing and 3
// becomes 1.
TEST(IndexRemap, Tables) {
    using O = std::optional<size_t>;
    struct Case {
        const char* name;
        size_t count;
        std::vector<size_t> removed;
        IndexTable expected;
    };
    const Case cases[] = {
        {"empty", 0, {}, {}},
        {"arm and hand of four", 4, {1, 2}, {O(0), std::nullopt, std::nullopt, O(1)}},
        {"order and repeats do not matter", 4, {2, 1, 2}, {O(0), std::nullopt, std::nullopt, O(1)}},
        {"out of range ignored", 2, {5}, {O(0), O(1)}},
        {"all", 2, {0, 1}, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(index_remap(c.count, c.removed), c.expected) << c.name;
    // A gap opened at 1 among three elements: 0 stays, 1 and 2 move up to 2 and 3. Position 1
    // appears nowhere in the result because it belongs to the new element.
    EXPECT_EQ(index_insert(3, 1), (IndexTable{O(0), O(2), O(3)}));
    // A swap drops nothing: 0 and 2 trade places and 1 stays.
    EXPECT_EQ(index_swap(3, 0, 2), (IndexTable{O(2), O(1), O(0)}));
}

TEST(BoneQueries, DescendantsRootsAndSlots) {
    const SkeletonData d = rich_document();
    // The result contains the bone itself and its descendants at any depth, in ascending order.
    // Torso (2) gives itself, arm (3) and hand (4).
    EXPECT_EQ(bone_descendants(d.bones, 2), (std::vector<size_t>{2, 3, 4}));
    EXPECT_EQ(bone_descendants(d.bones, 1), (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bone_descendants(d.bones, 8), (std::vector<size_t>{8}));
    EXPECT_EQ(root_bone_indices(d.bones), (std::vector<size_t>{0}));
    // Slots 5 and 6, the path and the clip, hang directly on the root; slots on bones below it are
    // not counted.
    EXPECT_EQ(bone_slot_indices(d.slots, 0), (std::vector<size_t>{5, 6}));
}

TEST(RichDocument, IsSoundBeforeAnyCommand) { expect_sound(rich_document()); }

// Every subtree of the rich document: whatever is removed, what stays is consistent and saves whole.
TEST(RemoveBoneSubtree, EveryBoneLeavesASoundDocument) {
    // Starts at 1 because the subtree of bone 0 is the whole skeleton, and removing that is
    // refused.
    for (size_t bone = 1; bone < rich_document().bones.size(); ++bone) {
        SCOPED_TRACE(bone);
        // A fresh document for each bone, so that the indices of one removal do not carry over
        // into the next.
        SkeletonData d = rich_document();
        ASSERT_TRUE(remove_bone_subtree(d, bone));
        expect_sound(d);
    }
}

TEST(RemoveBoneSubtree, RefusesWhenNoBoneWouldRemain) {
    SkeletonData d = rich_document();
    // The refusal comes back as false and the bone count stays at nine, so a caller can tell it
    // apart from a removal.
    EXPECT_FALSE(remove_bone_subtree(d, 0));
    EXPECT_EQ(d.bones.size(), 9u);
    SkeletonData two;
    two.bones = {test::make_bone("root", std::nullopt), test::make_bone("child", 0)};
    // Bone 0 takes its child along and would leave nothing, so it is refused; bone 1 leaves the
    // root and is accepted. What counts is whether a bone remains, not how many are removed.
    EXPECT_FALSE(remove_bone_subtree(two, 0));
    EXPECT_TRUE(remove_bone_subtree(two, 1));
    EXPECT_EQ(two.bones.size(), 1u);
}

TEST(RemoveBoneSubtree, ArmRenumbersEveryReference) {
    SkeletonData d = rich_document();
    // Held from before the command, so that the test can later tell a replaced attachment from one
    // edited in place.
    const auto sharedBox = d.skins[0].get_attachment(7, "tailbox");
    ASSERT_TRUE(remove_bone_subtree(d, 3));  // arm and hand
    // Bones root hip torso leg foot tail target; slots body leg foot path clip tail.
    ASSERT_EQ(d.bones.size(), 7u);
    EXPECT_EQ(d.bones[3].name, "leg");
    // The hip lies before the removed bones and keeps index 1. The foot's parent, the leg, lies
    // behind them and goes from 5 to 3.
    EXPECT_EQ(d.bones[3].parent, std::optional<size_t>(1));
    EXPECT_EQ(d.bones[4].parent, std::optional<size_t>(3));
    ASSERT_EQ(d.slots.size(), 6u);
    EXPECT_EQ(d.slots[1].name, "leg");
    EXPECT_EQ(d.slots[5].bone, 5u);
    // The arm IK is gone, the leg IK names the renumbered bones.
    ASSERT_EQ(d.ik.size(), 1u);
    EXPECT_EQ(d.ik[0].name, "legIk");
    // Leg and foot were 5 and 6, and the target was 8; with two bones gone before them each index
    // drops by two.
    EXPECT_EQ(d.ik[0].bones, (std::vector<size_t>{3, 4}));
    EXPECT_EQ(d.ik[0].target, 6u);
    EXPECT_EQ(d.transform[0].bones, (std::vector<size_t>{5}));
    ASSERT_EQ(d.path.size(), 1u);  // armPath constrained the arm
    // A path constraint's target is a slot, not a bone: the path slot moves from 5 to 3 because
    // the arm and hand slots went with their bones.
    EXPECT_EQ(d.path[0].target, 3u);
    // The physics of the hand goes, the tail's follows its bone.
    ASSERT_EQ(d.physics.size(), 1u);
    EXPECT_EQ(d.physics[0].name, "tailPhysics");
    EXPECT_EQ(d.physics[0].bone, 5u);
    // The slider follows the foot, which moves from bone 6 to 4.
    EXPECT_EQ(d.sliders[0].bone, std::optional<size_t>(4));
    // Skin lists: survivors renumbered, removed constraints dropped.
    EXPECT_EQ(d.skins[1].bones, (std::vector<size_t>{5, 6}));
    // The leg IK was number 1 and becomes 0 once the arm IK in front of it is gone. Left at 1, the
    // reference would point past the end of the list.
    EXPECT_EQ(d.skins[1].constraints,
              (std::vector<ConstraintRef>{{ConstraintKind::Ik, 0}, {ConstraintKind::Physics, 0},
                                          {ConstraintKind::Transform, 0}}));
    // Attachments re-keyed; the clipping polygon ended at the removed hand slot.
    EXPECT_FALSE(d.skins[0].get_attachment(1, "arm") && d.skins[0].get_attachment(1, "arm")->name() == "arm");
    const auto clip = d.skins[0].get_attachment(4, "clip");
    ASSERT_TRUE(clip);
    // The end slot was the hand's. As that slot no longer exists the end becomes empty instead of
    // sliding on to the slot that took its number.
    EXPECT_FALSE(clip->get<ClippingAttachment>()->end);
    const auto box = d.skins[0].get_attachment(5, "tailbox");
    ASSERT_TRUE(box);
    // The list alternates influence count and bone index, here one influence for each of three
    // vertices. The 7s become 5s while the counts stay 1; a remap that treated all entries as
    // bones would damage the counts.
    EXPECT_EQ(*box->vertex_data()->bones, (std::vector<uint32_t>{1, 5, 1, 5, 1, 5}));
    EXPECT_NE(box, sharedBox) << "a changed attachment is a new value";
    EXPECT_EQ(*sharedBox->vertex_data()->bones, (std::vector<uint32_t>{1, 7, 1, 7, 1, 7})) << "the old one is untouched";
    // The second skin's entry belonged to the removed arm slot, so its attachment list ends up
    // empty.
    EXPECT_EQ(d.skins[1].attachments.size(), 0u);

    const Animation& walk = *d.animations[0];
    EXPECT_EQ(count_kind(walk, TimelineKind::Rotate), 0u);
    // Bone timelines are renumbered like the bones: foot from 6 to 4, tail from 7 to 5.
    EXPECT_EQ(find_timeline<BoneTimeline>(walk, TimelineKind::Translate)->bone, 4u);
    EXPECT_EQ(find_timeline<BoneTimeline>(walk, TimelineKind::Scale)->bone, 5u);
    EXPECT_EQ(count_kind(walk, TimelineKind::ShearY), 0u);
    EXPECT_EQ(count_kind(walk, TimelineKind::Rgba), 0u);
    // Slot timelines use the slot table instead, in which 3 to 7 become 1 to 5. Alpha goes from 6
    // to 4, the attachment keys from 4 to 2 and the deform from 3 to 1.
    EXPECT_EQ(find_timeline<ColorTimeline>(walk, TimelineKind::Alpha)->slot, 4u);
    EXPECT_EQ(find_timeline<AttachmentTimeline>(walk, TimelineKind::Attachment)->slot, 2u);
    EXPECT_EQ(find_timeline<DeformTimeline>(walk, TimelineKind::Deform)->slot, 1u);
    // The key listed all eight slots from 7 down to 0. Slots 1 and 2 are left out and the rest
    // renumbered, so the relative order survives and the list is again a permutation of the six
    // slots.
    EXPECT_EQ(*find_timeline<DrawOrderTimeline>(walk, TimelineKind::DrawOrder)->orders[0],
              (std::vector<size_t>{5, 4, 3, 2, 1, 0}));
    // A key without an order stays without one; it does not turn into a list.
    EXPECT_FALSE(find_timeline<DrawOrderTimeline>(walk, TimelineKind::DrawOrder)->orders[1]);
    // A folder key lists the slots of its folder alone, here foot and leg: {4, 3} becomes {2, 1}.
    EXPECT_EQ(*find_timeline<DrawOrderFolderTimeline>(walk, TimelineKind::DrawOrderFolder)->orders[0],
              (std::vector<size_t>{2, 1}));
    // Surviving constraints keep their keys under their new index.
    EXPECT_EQ(find_timeline<IkConstraintTimeline>(walk, TimelineKind::IkConstraint)->constraint, 0u);
    EXPECT_EQ(count_kind(walk, TimelineKind::TransformConstraint), 1u);
    EXPECT_EQ(count_kind(walk, TimelineKind::PathConstraintPosition), 1u);
    EXPECT_EQ(count_kind(walk, TimelineKind::PathConstraintSpacing), 0u);
    EXPECT_EQ(count_kind(walk, TimelineKind::PathConstraintMix), 0u);
    // Physics keys of the removed constraint go; the global ones and the tail's reset stay.
    ASSERT_EQ(count_kind(walk, TimelineKind::PhysicsConstraint), 1u);
    // Physics keys without a constraint index apply to no single constraint, so there is nothing
    // to renumber or to drop.
    EXPECT_FALSE(find_timeline<PhysicsConstraintTimeline>(walk, TimelineKind::PhysicsConstraint)->constraint);
    EXPECT_EQ(find_timeline<PhysicsResetTimeline>(walk, TimelineKind::PhysicsConstraintReset)->constraint,
              std::optional<size_t>(0));
    EXPECT_EQ(count_kind(walk, TimelineKind::Slider) + count_kind(walk, TimelineKind::SliderMix), 2u);
    EXPECT_EQ(count_kind(walk, TimelineKind::Event), 1u);
    EXPECT_TRUE(d.animations[1]->timelines.empty()) << "the arm's deform went with its slot";
    // Property ids are stored beside the timelines. Rebuilding them on a copy and comparing shows
    // that the command refreshed them after the indices changed; the copy is needed because the
    // stored animations are const.
    for (const auto& a : d.animations) {
        Animation fresh = *a;
        fresh.rebuild_property_ids();
        EXPECT_EQ(fresh.propertyIds, a->propertyIds);
    }
    expect_sound(d);
}

TEST(RemoveBoneSubtree, WeightedMeshKeepsWeightsUnderNewNumbers) {
    SkeletonData d = rich_document();
    // The tail (7) has no children; the arm mesh names bones 3 and 4, which keep their numbers, the
    // tail box names the tail and goes.
    ASSERT_TRUE(remove_bone_subtree(d, 7));
    // The tail's slot is the last one, so it goes with its bone while the other slots keep their
    // numbers. The lookups below can therefore use the old slot keys.
    EXPECT_FALSE(d.skins[0].get_attachment(7, "tailbox"));
    // The arm mesh needs no change, so both skins must still hold the same pointer.
    EXPECT_EQ(d.skins[0].get_attachment(1, "arm"), d.skins[1].get_attachment(1, "arm")) << "still shared";
    EXPECT_EQ(d.sliders[0].bone, std::optional<size_t>(6));
    EXPECT_EQ(d.physics.size(), 1u);
    EXPECT_EQ(d.physics[0].bone, 4u);
    // The target bone (8) is now 7 in the skin's bone list.
    EXPECT_EQ(d.skins[1].bones, (std::vector<size_t>{7}));
    expect_sound(d);
}

TEST(RemoveBoneSubtree, RemovedSliderBoneBecomesNone) {
    SkeletonData d = rich_document();
    ASSERT_TRUE(remove_bone_subtree(d, 5));  // leg and foot
    // A slider can exist without a bone, so losing the foot clears the reference and the slider
    // itself stays.
    EXPECT_FALSE(d.sliders[0].bone);
    const auto& folder = *find_timeline<DrawOrderFolderTimeline>(*d.animations[0], TimelineKind::DrawOrderFolder);
    // Leg and foot were the folder's only listed slots. The key stays with an empty list, which is
    // a different value from a key without an order.
    EXPECT_TRUE(folder.orders[0]->empty());
    expect_sound(d);
}

TEST(RemoveBoneSubtree, LinkedMeshFollowsItsCopiedParent) {
    SkeletonData d = rich_document();
    // The hand (4) goes: everything from slot 3 on moves down by one, so the leg mesh and its linked
    // mesh are re-keyed; the linked mesh must still name the stored parent.
    ASSERT_TRUE(remove_bone_subtree(d, 4));
    const auto leg = d.skins[0].get_attachment(2, "leg");
    const auto linked = d.skins[0].get_attachment(2, "legLinked");
    ASSERT_TRUE(leg && linked);
    // Compares pointers, not contents: a re-keyed leg that was also copied would leave the link on
    // the old value.
    EXPECT_EQ(linked->get<MeshAttachment>()->parent, leg);
    expect_sound(d);
}

TEST(RemoveBoneSubtree, LinkedMeshesOfLinkedMeshesFollowInTurn) {
    SkeletonData d;
    d.bones = {test::make_bone("root", std::nullopt), test::make_bone("x", 0), test::make_bone("y", 0)};
    d.slots = {test::make_slot("s", 0)};
    Skin skin("default");
    // The mesh is weighted to bone 2, so removing bone 1 forces a new mesh value and with it new
    // values along the chain l2 to l1 to m.
    skin.set_attachment(0, "m", test::make_mesh("m", {{2}}));
    skin.set_attachment(0, "l1", test::make_linked("l1", skin.get_attachment(0, "m")));
    skin.set_attachment(0, "l2", test::make_linked("l2", skin.get_attachment(0, "l1")));
    d.skins = {std::move(skin)};
    d.defaultSkin = 0;
    ASSERT_TRUE(remove_bone_subtree(d, 1));
    const Skin& s = d.skins[0];
    EXPECT_EQ(s.get_attachment(0, "l1")->get<MeshAttachment>()->parent, s.get_attachment(0, "m"));
    EXPECT_EQ(s.get_attachment(0, "l2")->get<MeshAttachment>()->parent, s.get_attachment(0, "l1"));
    // Four vertices, each with count 1 and bone 1, where the bone was 2 before. The outermost link
    // must show the new numbers too.
    EXPECT_EQ(*s.get_attachment(0, "l2")->vertex_data()->bones, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 1}));
    expect_sound(d);
}

TEST(RemoveSlot, DrawOrderKeysPathConstraintsAndClipping) {
    SkeletonData d = rich_document();
    remove_slot(d, 1);  // arm
    const Animation& walk = *d.animations[0];
    EXPECT_EQ(*find_timeline<DrawOrderTimeline>(walk, TimelineKind::DrawOrder)->orders[0],
              (std::vector<size_t>{6, 5, 4, 3, 2, 1, 0}));
    // The end slot moves from 2 to 1, and the clip itself from slot 6 to 5, which is why it is
    // looked up under 5.
    EXPECT_EQ(d.skins[0].get_attachment(5, "clip")->get<ClippingAttachment>()->end, std::optional<size_t>(1));
    EXPECT_EQ(d.path[0].target, 4u);
    EXPECT_EQ(d.path[1].target, 4u);
    // The second animation held just a deform on the arm. It stays in the list, empty, so that
    // animation indices do not shift.
    EXPECT_TRUE(d.animations[1]->timelines.empty());
    EXPECT_EQ(d.bones.size(), 9u);
    expect_sound(d);

    SkeletonData target = rich_document();
    remove_slot(target, 5);  // both path constraints follow this slot
    EXPECT_TRUE(target.path.empty());
    EXPECT_EQ(count_kind(*target.animations[0], TimelineKind::PathConstraintPosition), 0u);
    EXPECT_EQ(count_kind(*target.animations[0], TimelineKind::PathConstraintMix), 0u);
    // Removing path constraints leaves the numbers of the other kinds alone: the leg IK is still
    // 1, as indices count within one kind.
    EXPECT_EQ(target.skins[1].constraints,
              (std::vector<ConstraintRef>{{ConstraintKind::Ik, 1}, {ConstraintKind::Physics, 0},
                                          {ConstraintKind::Transform, 0}}));
    expect_sound(target);

    SkeletonData clipEnd = rich_document();
    remove_slot(clipEnd, 2);  // the clipping end
    EXPECT_FALSE(clipEnd.skins[0].get_attachment(5, "clip")->get<ClippingAttachment>()->end);
    expect_sound(clipEnd);
}

TEST(RemoveSlot, ThreeSlotDrawOrder) {
    SkeletonData d;
    d.bones = {test::make_bone("root", std::nullopt)};
    d.slots = {test::make_slot("A", 0), test::make_slot("B", 0), test::make_slot("C", 0)};
    DrawOrderTimeline order;
    order.times = {0, 1};
    // Drawn as C, A, B. Without A the list is C, B, and as B becomes 0 and C becomes 1 the key
    // must read {1, 0}.
    order.orders = {std::vector<size_t>{2, 0, 1}, std::nullopt};
    std::vector<Timeline> list{Timeline{order}};
    d.animations.push_back(std::make_shared<const Animation>("a", std::move(list), 1.0f));
    remove_slot(d, 0);
    const auto& orders = d.animations[0]->timelines[0].get<DrawOrderTimeline>()->orders;
    EXPECT_EQ(*orders[0], (std::vector<size_t>{1, 0}));
    EXPECT_FALSE(orders[1]);
}

TEST(InsertSlotCopy, RenumbersAndPlacesTheCopyBehindItsSource) {
    SkeletonData d;
    d.bones = {test::make_bone("root", std::nullopt)};
    d.slots = {test::make_slot("A", 0, "a"), test::make_slot("B", 0), test::make_slot("C", 0, "c")};
    d.path = {PathConstraintData::make("p", {0}, 2)};
    Skin skin("default");
    skin.set_attachment(0, "a", test::make_region("a"));
    skin.set_attachment(2, "c", test::make_region("c"));
    d.skins = {skin};
    DrawOrderTimeline order;
    order.times = {0};
    order.orders = {std::vector<size_t>{2, 0, 1}};
    std::vector<Timeline> list{Timeline{order}};
    d.animations.push_back(std::make_shared<const Animation>("a", std::move(list), 1.0f));
    const auto sourceA = d.skins[0].get_attachment(0, "a");
    // The copy goes directly after its source and its index is returned; the slots behind it move
    // up by one.
    EXPECT_EQ(insert_slot_copy(d, 0), 1u);
    EXPECT_EQ(d.slots[1].name, "A 2");
    EXPECT_EQ(d.slots[1].attachment, std::optional<std::string>("a"));
    // C moves from 2 to 3, A stays 0, the copy enters as 1 right after A and B becomes 2: {2, 0,
    // 1} turns into {3, 0, 1, 2}.
    EXPECT_EQ(*d.animations[0]->timelines[0].get<DrawOrderTimeline>()->orders[0], (std::vector<size_t>{3, 0, 1, 2}));
    EXPECT_EQ(d.path[0].target, 3u);
    EXPECT_EQ(d.skins[0].get_attachment(0, "a"), sourceA);
    ASSERT_TRUE(d.skins[0].get_attachment(1, "a"));
    EXPECT_NE(d.skins[0].get_attachment(1, "a"), sourceA) << "an independent copy";
    // C's attachment is keyed by slot index, so it has to move from 2 to 3 along with its slot.
    EXPECT_TRUE(d.skins[0].get_attachment(3, "c"));
    expect_sound(d);
}

TEST(InsertSlotCopy, NamesCountFromTwoOverAllSlots) {
    SkeletonData d;
    d.bones = {test::make_bone("root", std::nullopt)};
    d.slots = {test::make_slot("arm", 0), test::make_slot("arm 2", 0), test::make_slot("leg", 0)};
    EXPECT_EQ(insert_slot_copy(d, 0), 1u);
    // "arm 2" is taken by a slot further on, so counting goes to 3.
    EXPECT_EQ(d.slots[1].name, "arm 3");
    EXPECT_EQ(d.slots[2].name, "arm 2");
    EXPECT_EQ(insert_slot_copy(d, 2), 3u);
    // The source's whole name is the base. A number already at its end is not counted up, so "arm
    // 2" gives "arm 2 2".
    EXPECT_EQ(d.slots[3].name, "arm 2 2");
}

TEST(InsertSlotCopy, FolderKeysOnlyOfItsOwnFolder) {
    SkeletonData d = rich_document();
    insert_slot_copy(d, 3);  // leg, in folder legs: the copy is slot 4
    const Animation& walk = *d.animations[0];
    // The key was {4, 3}. The foot moves to 5, the leg stays 3 and the copy, in the same folder,
    // follows it as 4.
    EXPECT_EQ(*find_timeline<DrawOrderFolderTimeline>(walk, TimelineKind::DrawOrderFolder)->orders[0],
              (std::vector<size_t>{5, 3, 4}));
    EXPECT_EQ(*find_timeline<DrawOrderTimeline>(walk, TimelineKind::DrawOrder)->orders[0],
              (std::vector<size_t>{8, 7, 6, 5, 3, 4, 2, 1, 0}));
    expect_sound(d);

    SkeletonData other = rich_document();
    insert_slot_copy(other, 0);  // body has no folder
    // The copy takes slot 1 and is left out of the folder key, yet the folder's slots still move
    // from {4, 3} to {5, 4}.
    EXPECT_EQ(*find_timeline<DrawOrderFolderTimeline>(*other.animations[0], TimelineKind::DrawOrderFolder)->orders[0],
              (std::vector<size_t>{5, 4}));
    expect_sound(other);
}

TEST(SwapSlots, ExchangesEveryReference) {
    SkeletonData d;
    d.bones = {test::make_bone("root", std::nullopt)};
    for (const char* n : {"s0", "s1", "s2", "s3"}) d.slots.push_back(test::make_slot(n, 0));
    d.path = {PathConstraintData::make("p", {0}, 2)};
    Skin skin("default");
    skin.set_attachment(2, "a", test::make_region("a"));
    skin.set_attachment(3, "b", test::make_region("b"));
    ClippingAttachment clip;
    clip.name = "clip";
    clip = test::with_vertices(clip, {0, 0, 1, 0, 1, 1});
    clip.end = 3;
    skin.set_attachment(0, "clip", Attachment{clip});
    d.skins = {skin};
    std::vector<Timeline> list;
    list.push_back(test::curve_timeline(ColorTimeline(TimelineKind::Rgb, 2)));
    DrawOrderTimeline order;
    order.times = {0};
    // Slots 2 and 3 trade numbers within the list, giving {0, 3, 1, 2}. As the slots trade places
    // too, the drawn sequence of s0, s2, s1, s3 is unchanged.
    order.orders = {std::vector<size_t>{0, 2, 1, 3}};
    list.push_back(Timeline{order});
    d.animations.push_back(std::make_shared<const Animation>("a", std::move(list), 1.0f));
    swap_slots(d, 2, 3);
    EXPECT_EQ(d.slots[3].name, "s2");
    EXPECT_EQ(d.path[0].target, 3u);
    EXPECT_TRUE(d.skins[0].get_attachment(3, "a"));
    EXPECT_TRUE(d.skins[0].get_attachment(2, "b"));
    // The clip ended at s3, which now stands at index 2.
    EXPECT_EQ(d.skins[0].get_attachment(0, "clip")->get<ClippingAttachment>()->end, std::optional<size_t>(2));
    EXPECT_EQ(d.animations[0]->timelines[0].get<ColorTimeline>()->slot, 3u);
    EXPECT_EQ(*d.animations[0]->timelines[1].get<DrawOrderTimeline>()->orders[0], (std::vector<size_t>{0, 3, 1, 2}));
    expect_sound(d);
}

TEST(RemoveSlider, RenumbersSliderKeysAndDropsTheOrphans) {
    SkeletonData d = rich_document();
    remove_slider(d, 0);
    ASSERT_EQ(d.sliders.size(), 1u);
    const Animation& walk = *d.animations[0];
    // The mix keys belonged to the removed slider 0 and go with it; the other slider's keys move
    // from 1 to 0.
    EXPECT_EQ(count_kind(walk, TimelineKind::SliderMix), 0u);
    EXPECT_EQ(find_timeline<SliderTimeline>(walk, TimelineKind::Slider)->slider, 0u);
    expect_sound(d);
}

TEST(RemoveAnimation, TakesItsSlidersAndTheirKeys) {
    SkeletonData d = rich_document();
    // A slider plays an animation by index, so footSlider cannot outlive walk. The slider for the
    // other animation remains.
    remove_animation(d, 0);  // walk, driven by footSlider
    ASSERT_EQ(d.sliders.size(), 1u);
    EXPECT_EQ(d.sliders[0].name, "morphSlider");
    EXPECT_EQ(d.animations.size(), 1u);
    expect_sound(d);
}

TEST(RemoveEvent, LaterKeysKeepTheirDefinition) {
    SkeletonData d = rich_document();
    remove_event(d, 1);  // clap, unused
    const auto& keys = find_timeline<EventTimeline>(*d.animations[0], TimelineKind::Event)->events;
    ASSERT_EQ(keys.size(), 3u);
    // The shout key pointed at event 2 and now points at 1. The name check below makes sure that
    // it is still the same event.
    EXPECT_EQ(keys[1].data, 1u);
    EXPECT_EQ(d.events[keys[1].data].name, "shout");
    remove_event(d, 0);  // step: its keys go with it
    // Looked up again because keys refers to the animation as it was before the second removal.
    const auto& left = find_timeline<EventTimeline>(*d.animations[0], TimelineKind::Event)->events;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].data, 0u);
    expect_sound(d);
}

TEST(Remap, UnchangedAnimationsStayShared) {
    SkeletonData d = rich_document();
    const auto morph = d.animations[1];
    remove_slot(d, 7);  // the tail slot: nothing in morph refers to it or to a later slot
    // Pointer equality: an animation that the removal does not touch is not copied.
    EXPECT_EQ(d.animations[1], morph);
}

}  // namespace
}  // namespace rw
