/*
 * Checks the order in which a skeleton places its bones and runs its constraints, by comparing its
 * whole list of entries with an expected one. Each test builds the data by hand and can compare
 * right after construction, which already fills the list. In the expected lists a constraint comes
 * after the bones it reads, and a bone below one that was moved is placed after that move.
 */
#include <gtest/gtest.h>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

using K = ConstraintKind;
std::vector<UpdateCacheEntry> B(std::initializer_list<size_t> bones) {
    std::vector<UpdateCacheEntry> out;
    for (size_t b : bones) out.push_back({K::Bone, b});
    return out;
}
std::vector<UpdateCacheEntry> cat(std::initializer_list<std::vector<UpdateCacheEntry>> parts) {
    std::vector<UpdateCacheEntry> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(UpdateCache, BonesAloneComeParentFirst) {
    SkeletonData d;
    d.bones = {bone("root", {}), bone("b", 2), bone("a", 0)};  // b's parent comes later in the list
    Skeleton s(share(d));
    EXPECT_EQ(s.updateCache, B({0, 2, 1}));
}

// Bone 3 is both the IK target and a child of the chain. It is placed once for the solver to read
// and again because moving bones 1 and 2 makes that placement stale.
TEST(UpdateCache, TwoBoneIkPlacesDescendantsAgain) {
    SkeletonData d;
    d.bones = {bone("0", {}), bone("1", 0), bone("2", 1), bone("3", 2)};
    IkConstraintData ik;
    ik.bones = {1, 2};
    ik.target = 3;
    d.ik = {ik};
    Skeleton s(share(d));
    EXPECT_EQ(s.updateCache, cat({B({0, 1, 2, 3}), {{K::Ik, 0}}, B({3})}));
}

// Bones: 0 root; 1, 2 a chain; 3 skin-required with child 4; 5 with child 6; slot 0 on bone 0.
SkeletonData mixed_rig() {
    SkeletonData d;
    d.bones = {bone("0", {}), bone("1", 0), bone("2", 1), bone("3", 0), bone("4", 3), bone("5", 0), bone("6", 5)};
    d.bones[3].skinRequired = true;
    d.slots = {slot("path", 0)};
    TransformConstraintData t;
    t.bones = {5};
    t.target = 2;
    t.order = 0;
    d.transform = {t};
    IkConstraintData ik;
    ik.bones = {1};
    ik.target = 6;
    ik.order = 2;
    IkConstraintData gated = ik;
    gated.bones = {6};
    gated.target = 0;
    gated.order = 3;
    gated.skinRequired = true;
    d.ik = {ik, gated};
    PhysicsConstraintData p;
    p.bone = 4;
    p.order = 1;
    d.physics = {p};
    d.path = {PathConstraintData::make("path", {2}, 0)};
    // This puts the path ahead of the transform at 0, physics at 1 and the IKs at 2 and 3.
    d.path[0].order = -1;
    Skin skin("extra");
    skin.bones = {3};
    // Index 1 is the gated IK, so this skin switches on both it and bone 3.
    skin.constraints = {{K::Ik, 1}};
    d.skins = {Skin("default"), skin};
    d.defaultSkin = 0;
    return d;
}

TEST(UpdateCache, MixedOrdersAndSkinRequirements) {
    Skeleton s(share(mixed_rig()));
    // Bone 3 is inactive without its skin, so bone 4 is placed without it; the gated IK is left out.
    EXPECT_FALSE(s.bones[3].active);
    EXPECT_FALSE(s.ik[1].active);
    // Bone 6 is placed just before IK 0, which reads it as its target. Bone 2 comes last because
    // IK 0 moves its parent, bone 1, and no later constraint needs it sooner.
    EXPECT_EQ(s.updateCache, cat({B({0, 1, 2}), {{K::Path, 0}}, B({5}), {{K::Transform, 0}}, B({4}),
                                  {{K::Physics, 0}}, B({6}), {{K::Ik, 0}}, B({2})}));

    // Changing the skin is enough to rebuild the list; no other call is needed before reading it.
    s.set_skin(1);
    EXPECT_TRUE(s.bones[3].active);
    EXPECT_TRUE(s.ik[1].active);
    EXPECT_EQ(s.updateCache, cat({B({0, 1, 2}), {{K::Path, 0}}, B({5}), {{K::Transform, 0}}, B({3, 4}),
                                  {{K::Physics, 0}}, B({6}), {{K::Ik, 0}, {K::Ik, 1}}, B({2})}));
}

TEST(UpdateCache, EqualOrdersKeepKindThenIndexOrder) {
    SkeletonData d;
    d.bones = {bone("0", {})};
    PhysicsConstraintData p;
    d.physics = {p};
    TransformConstraintData t;
    // These have no bones and still get entries, unlike an IK without bones.
    d.transform = {t, t};
    IkConstraintData ik;
    ik.bones = {0};
    d.ik = {ik};
    Skeleton s(share(d));
    EXPECT_EQ(s.updateCache,
              cat({B({0}), {{K::Ik, 0}, {K::Transform, 0}, {K::Transform, 1}, {K::Physics, 0}}}));
}

TEST(UpdateCache, WeightedPathBonesOfEverySkinComeFirst) {
    SkeletonData d;
    d.bones = {bone("0", {}), bone("1", {}), bone("2", {}), bone("3", {})};
    d.slots = {slot("path", 0)};
    d.path = {PathConstraintData::make("p", {3}, 0)};
    // The array holds a bone count for each vertex, then that many indices, so {1, 0} is one
    // vertex on bone 0. Taking the count in {2, 1, 2} for an index would place bone 2 before bone
    // 1.
    auto weighted = [](std::vector<uint32_t> bones) {
        PathAttachment a;
        a.name = "curve";
        a.bones = std::move(bones);
        return Attachment{a};
    };
    d.skins = {Skin("default"), Skin("other")};
    d.skins[0].set_attachment(0, "curve", weighted({2, 1, 2}));  // one vertex on bones 1 and 2
    d.skins[1].set_attachment(0, "curve", weighted({1, 0}));
    d.defaultSkin = 0;
    Skeleton s(share(d));
    // Bones 1 and 2 (active skin), then bone 0 (other skin), then the constrained bone 3.
    EXPECT_EQ(s.updateCache, cat({B({1, 2, 0, 3}), {{K::Path, 0}}}));
}

TEST(UpdateCache, IkWithoutOneOrTwoBonesStaysInactive) {
    SkeletonData d;
    d.bones = {bone("0", {}), bone("1", 0), bone("2", 1)};
    IkConstraintData none, three;
    three.bones = {0, 1, 2};
    d.ik = {none, three};
    Skeleton s(share(d));
    EXPECT_FALSE(s.ik[0].active);
    EXPECT_FALSE(s.ik[1].active);
    EXPECT_EQ(s.updateCache, B({0, 1, 2}));
    // No expectation follows: the update just has to finish with both constraints left out.
    s.update_world_transform(PhysicsMode::Update);
}

}  // namespace
