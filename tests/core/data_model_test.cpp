/*
 * Checks the skeleton's shared data and the instance built from it. Lookups return an index or
 * nothing, and a new Skeleton copies setup values into its own bones, slots and sliders before any
 * world transform is computed. The last test fills the data with indices outside its lists and
 * runs skin changes, posing, bounds and vertex computation over it.
 */
#include <gtest/gtest.h>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

TEST(SkeletonData, LookupsTakeTheFirstExactName) {
    SkeletonData d;
    d.bones = {bone("root", {}), bone("arm", 0), bone("arm", 0)};
    EXPECT_EQ(d.find_bone("arm"), 1u);
    EXPECT_FALSE(d.find_bone("Arm"));
    EXPECT_FALSE(d.find_bone("ar"));
    EXPECT_FALSE(SkeletonData{}.find_slot("x"));
    d.skins = {Skin("a"), Skin("default")};
    EXPECT_EQ(d.find_skin("default"), 1u);
    d.path = {PathConstraintData::make("p", {0}, 0)};
    EXPECT_EQ(d.find_path_constraint("p"), 0u);
    EXPECT_EQ(d.path[0].positionMode, PositionMode::Percent);
    EXPECT_EQ(d.path[0].mixRotate, 1);
}

TEST(SkeletonData, BoneChildrenAscending) {
    SkeletonData d;
    d.bones = {bone("a", {}), bone("b", {})};
    EXPECT_EQ(d.bone_children(), (std::vector<std::vector<size_t>>{{}, {}}));
    d.bones = {bone("root", {}), bone("x", 3), bone("y", 0), bone("z", 0), bone("w", 3)};
    // There is one list per bone, and a parent may come after its child: bone 1 names bone 3, so
    // list 3 holds 1 and 4.
    EXPECT_EQ(d.bone_children(), (std::vector<std::vector<size_t>>{{2, 3}, {}, {}, {1, 4}, {}}));
}

TEST(SkeletonData, SliderDefaults) {
    const SliderData s = SliderData::make("s", "anim");
    EXPECT_FALSE(s.bone);
    EXPECT_EQ(s.max, 1);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.mix, 1);
    EXPECT_EQ(s.property, TransformProperty::Rotate);
    Skeleton sk(share([&] {
        SkeletonData d;
        SliderData t = s;
        t.default_ = 0.25f;
        d.sliders = {t};
        return d;
    }()));
    // The setup value must reach both the sliderValues list and the slider's own state.
    EXPECT_EQ(sk.sliderValues, std::vector<float>{0.25f});
    EXPECT_EQ(sk.sliders[0].value, 0.25f);
}

TEST(Skeleton, NewInstanceStartsInSetupState) {
    SkeletonData d;
    d.bones = {bone("root", {}, 3, 4, 5)};
    d.slots = {slot("a", 0), slot("b", 0)};
    d.slots[1].dark = Color{0.1f, 0.2f, 0.3f, 1};
    Skeleton s(share(d));
    EXPECT_EQ(s.bones[0].x, 3);
    // The local x is already 3 while the applied ax is still 0, and a is 1 although the bone is
    // turned by 5°: both wait for the first world update.
    EXPECT_EQ(s.bones[0].ax, 0);
    EXPECT_EQ(s.bones[0].a, 1);
    EXPECT_EQ(s.drawOrder, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(s.slots[1].dark, d.slots[1].dark);
    // For -1, Sequence::frame_for gives the setup frame.
    EXPECT_EQ(s.slots[0].sequenceIndex, -1);
    EXPECT_EQ(s.color, Color{});
    EXPECT_EQ(s.time, 0);
}

// Indices that came from a bad document must never make the runtime read outside its lists.
TEST(Skeleton, BadIndicesNeverReadOutOfBounds) {
    SkeletonData d;
    d.bones = {bone("root", {}), bone("lost", 99), bone("a", 3), bone("b", 2)};  // 2 and 3 form a cycle
    d.slots = {slot("far", 99, "mesh"), slot("near", 0, "mesh")};
    MeshAttachment m;
    m.name = "mesh";
    m.vertices = {1, 2, 1, 3, 4, 1};
    // Vertex 0 has one influence, on bone 99. Vertex 1 claims five, but a single index is left in
    // the list.
    m.bones = std::vector<uint32_t>{1, 99, 5, 0};  // an unknown bone, then a count that runs past the end
    m.worldVerticesLength = 40;                    // more than the data holds
    RegionAttachment r;
    r.name = "region";
    d.skins = {Skin("default")};
    d.skins[0].set_attachment(0, "mesh", Attachment{m});
    d.skins[0].set_attachment(1, "mesh", Attachment{m});
    d.skins[0].set_attachment(7, "mesh", Attachment{r});  // a slot that does not exist
    d.skins[0].bones = {42};
    d.defaultSkin = 5;  // no such skin
    IkConstraintData ik;
    ik.bones = {0, 77};
    ik.target = 0;
    TransformConstraintData t;
    t.bones = {0};
    t.target = 55;
    PhysicsConstraintData p;
    p.bone = 66;
    d.ik = {ik};
    d.transform = {t};
    d.physics = {p};
    d.path = {PathConstraintData::make("p", {0}, 9)};
    Skeleton s(share(d));
    EXPECT_FALSE(s.skin);
    EXPECT_FALSE(s.ik[0].active || s.transform[0].active || s.physics[0].active || s.path[0].active);
    // The count equals the number of bones, so a missing parent or a cycle must neither drop a
    // bone nor list it twice.
    EXPECT_EQ(s.updateCache.size(), 4u);
    s.set_skin(0);
    s.set_skin(3);
    s.update_world_transform(PhysicsMode::Update);
    s.bounds();
    std::vector<float> out(4);
    // Slot 1 has a valid bone, slot 0 names bone 99 and slot 9 doesn't exist. Each call asks for
    // 40 floats while out holds 4, so writing has to stop at its end.
    compute_world_vertices(m, s, 1, 0, 40, out, 0, 2);
    compute_world_vertices(m, s, 0, 0, 40, out, 0, 2);
    compute_world_vertices(m, s, 9, 0, 40, out, 0, 2);
    EXPECT_EQ(out[0], 0);  // bone 99 contributes nothing
}

}  // namespace
