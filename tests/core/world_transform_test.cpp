#include <gtest/gtest.h>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

struct World {
    float a, b, c, d, worldX, worldY;
};

void expect_world(const Bone& bone, const World& w, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(bone.a, w.a, 1e-5f);
    EXPECT_NEAR(bone.b, w.b, 1e-5f);
    EXPECT_NEAR(bone.c, w.c, 1e-5f);
    EXPECT_NEAR(bone.d, w.d, 1e-5f);
    EXPECT_NEAR(bone.worldX, w.worldX, 1e-4f);
    EXPECT_NEAR(bone.worldY, w.worldY, 1e-4f);
}

struct InheritCase {
    const char* name;
    BoneData parent;     // a root
    float skeletonScaleX;
    Inherit inherit;     // of a child at (3, 0) with rotation 0
    World child;
};

// Expectations worked out by hand from the matrix rules of each inherit mode.
const InheritCase inheritCases[] = {
    // Parent turned 90° and stretched 2 along its x axis: (a, c) = (0, 2), (b, d) = (-1, 0).
    {"normal takes rotation and scale", bone("p", {}, 1, 2, 90, 2, 1), 1, Inherit::Normal, {0, -1, 2, 0, 1, 8}},
    {"only translation", bone("p", {}, 1, 2, 90, 2, 1), 1, Inherit::OnlyTranslation, {1, 0, 0, 1, 1, 8}},
    {"no rotation keeps the parent's stretch", bone("p", {}, 1, 2, 90, 2, 1), 1, Inherit::NoRotationOrReflection,
     {1, 0, 0, 2, 1, 8}},
    {"no scale keeps rotation only", bone("p", {}, 0, 0, 90, 2, 2), 1, Inherit::NoScale, {0, -1, 1, 0, 0, 6}},
    {"no scale or reflection", bone("p", {}, 0, 0, 90, 2, 2), 1, Inherit::NoScaleOrReflection, {0, -1, 1, 0, 0, 6}},
    // Mirrored parent (bone scaleX -1) under an unmirrored skeleton.
    {"no scale keeps the parent's reflection", bone("p", {}, 0, 0, 0, -1, 1), 1, Inherit::NoScale,
     {-1, 0, 0, 1, -3, 0}},
    {"no scale or reflection drops it", bone("p", {}, 0, 0, 0, -1, 1), 1, Inherit::NoScaleOrReflection,
     {-1, 0, 0, -1, -3, 0}},
    {"normal under a mirrored parent", bone("p", {}, 0, 0, 0, -1, 1), 1, Inherit::Normal, {-1, 0, 0, 1, -3, 0}},
    // A mirrored skeleton: roots and only-translation children take the mirror from the skeleton scale.
    {"mirrored skeleton, normal child", bone("p", {}, 2, 0), -1, Inherit::Normal, {-1, 0, 0, 1, -5, 0}},
    {"mirrored skeleton, only translation", bone("p", {}, 2, 0), -1, Inherit::OnlyTranslation,
     {-1, 0, 0, 1, -5, 0}},
    {"mirrored skeleton, no scale", bone("p", {}, 2, 0), -1, Inherit::NoScale, {-1, 0, 0, 1, -5, 0}},
};

TEST(WorldTransform, InheritModes) {
    for (const auto& tc : inheritCases) {
        SkeletonData d;
        d.bones = {tc.parent, bone("child", 0, 3, 0, 0, 1, 1, tc.inherit)};
        Skeleton s(share(d));
        s.scaleX = tc.skeletonScaleX;
        s.update_world_transform(PhysicsMode::None);
        expect_world(s.bones[1], tc.child, tc.name);
    }
}

TEST(WorldTransform, RootTakesSkeletonPositionAndScale) {
    SkeletonData d;
    d.bones = {bone("root", {}, 10, 5, 90, 2, 1)};
    Skeleton s(share(d));
    s.x = 1;
    s.y = 2;
    s.update_world_transform(PhysicsMode::None);
    expect_world(s.bones[0], {0, -1, 2, 0, 11, 7}, "rotated root");

    Skeleton plain = posed([] {
        SkeletonData d;
        d.bones = {bone("root", {}, 4, -3)};
        return d;
    }());
    expect_world(plain.bones[0], {1, 0, 0, 1, 4, -3}, "identity root");
}

TEST(WorldTransform, NoRotationTakesReferenceFromSecondColumnWhenFirstVanishes) {
    SkeletonData d;
    d.bones = {bone("p", {}, 0, 0, 0, 0, 1), bone("c", 0, 0, 0, 0, 1, 1, Inherit::NoRotationOrReflection)};
    Skeleton s = posed(d);
    // Parent (a, c) = (0, 0), (b, d) = (0, 1): prx = 90 − atan2(1, 0) = 0, so the child keeps rotation 0,
    // and with pa' = pc' = 0 only the second column survives.
    expect_world(s.bones[1], {0, 0, 0, 1, 0, 0}, "degenerate parent");
}

// world -> applied -> world gives back the local pose, for roots and for children in every inherit mode.
TEST(WorldTransform, AppliedTransformInvertsWorldTransform) {
    const Inherit modes[] = {Inherit::Normal, Inherit::OnlyTranslation, Inherit::NoRotationOrReflection,
                             Inherit::NoScale, Inherit::NoScaleOrReflection};
    for (Inherit mode : modes) {
        SkeletonData d;
        BoneData root = bone("root", {}, 4, -1, 30, 2, 0.5f);
        root.shearY = 15;
        // A child's shearY comes back as scaleY·cos(shearY) (det / scaleX), so the child has none here.
        BoneData child = bone("child", 0, 3, -2, 25, 1.5f, 0.8f, mode);
        d.bones = {root, child};
        Skeleton s = posed(d);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(::testing::Message() << "inherit " << int(mode) << " bone " << i);
            Bone::update_applied_transform(s, i);
            const Bone& b = s.bones[i];
            EXPECT_NEAR(b.ax, b.x, 1e-4f);
            EXPECT_NEAR(b.ay, b.y, 1e-4f);
            EXPECT_NEAR(b.arotation, b.rotation, 1e-3f);
            EXPECT_NEAR(b.ascaleX, b.scaleX, 1e-5f);
            EXPECT_NEAR(b.ascaleY, b.scaleY, 1e-5f);
            EXPECT_EQ(b.ashearX, 0);
            EXPECT_NEAR(b.ashearY, b.shearY, 1e-3f);
        }
    }
}

TEST(WorldTransform, AppliedTransformFoldsShearXIntoRotation) {
    SkeletonData d;
    BoneData b = bone("root", {}, 0, 0, 10);
    b.shearX = 20;
    d.bones = {b};
    Skeleton s = posed(d);
    Bone::update_applied_transform(s, 0);
    EXPECT_NEAR(s.bones[0].arotation, 30, 1e-4f);
    EXPECT_EQ(s.bones[0].ashearX, 0);
    EXPECT_NEAR(s.bones[0].ashearY, -20, 1e-3f);
}

TEST(SetupPose, BonesAndConstraintsReturnToSetupButSliderValuesStay) {
    SkeletonData d;
    d.bones = {bone("root", {}, 1, 2, 3)};
    IkConstraintData ik;
    ik.bones = {0};
    ik.mix = 0.5f;
    d.ik = {ik};
    d.sliders = {SliderData::make("s", "anim")};
    Skeleton s(share(d));
    s.bones[0].x = 50;
    s.bones[0].rotation = 90;
    s.ik[0].mix = 1;
    s.sliders[0].mix = 0;
    s.sliders[0].value = 0.7f;
    s.sliderValues[0] = 0.7f;
    s.set_bones_to_setup_pose();
    EXPECT_EQ(s.bones[0].x, 1);
    EXPECT_EQ(s.bones[0].rotation, 3);
    EXPECT_EQ(s.ik[0].mix, 0.5f);
    EXPECT_EQ(s.sliders[0].mix, 1);
    EXPECT_EQ(s.sliderValues[0], 0.7f);
}

}  // namespace
