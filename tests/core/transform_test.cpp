/*
 * Poses a three-bone skeleton under one transform constraint and compares the outcome with numbers
 * worked out by hand. One table covers local constraints and property mappings and is checked
 * against the applied pose; the other covers world constraints and is checked against rotation,
 * scale and shear taken from the world matrix. Small builders adjust a default rig or constraint
 * and return it by value, and solve() joins the two into a skeleton whose bone 2 is read back. The
 * single tests at the end cover zero mixes, a zero scale and a target that its own constraint
 * moves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

// Bone 0 is the target's parent (a root turned by `parentRotation`), bone 1 the target, bone 2 the
// constrained root bone at (1, 2), turned 10°.
struct Rig {
    float parentRotation = 0;
    // Position, rotation and both scales differ from the constrained bone's, so a channel that is
    // skipped or swapped shows in the result. Shear is 0 on both bones, which is why the shear
    // cases start from sheared_target().
    BoneData target = bone("t", 0, 10, 5, 30, 2, 1.5f);
    BoneData constrained = bone("b", {}, 1, 2, 10);
};

// Indices 2 and 1 refer to the order in which solve() lists the bones. The one mix goes to all six
// channels; cases that need them apart change some afterwards.
TransformConstraintData constraint(bool local, bool relative, float mix = 1) {
    TransformConstraintData c;
    c.name = "tc";
    c.bones = {2};
    c.target = 1;
    c.local = local;
    c.relative = relative;
    c.mixRotate = c.mixX = c.mixY = c.mixScaleX = c.mixScaleY = c.mixShearY = mix;
    return c;
}

// The list order is what the constraint's indices rely on: 1 is the target and 2 the constrained
// bone. Rig and constraint are copied, so a table row stays as it was.
Skeleton solve(const Rig& rig, const TransformConstraintData& c) {
    SkeletonData d;
    d.bones = {bone("g", {}, 0, 0, rig.parentRotation), rig.target, rig.constrained};
    d.transform = {c};
    return posed(std::move(d));
}

// The source range is mapped linearly onto the other: with 0..60 onto 0..100, a source of 30 gives
// 50. Without clamp the line goes on past its ends, so 90 gives 150; with clamp it stops at 100.
TransformMapping mapping(TransformProperty from, TransformProperty to, float fromMin, float fromMax, float toMin,
                         float toMax, bool clamp) {
    TransformMapping m;
    m.from = from;
    m.to = to;
    m.fromMin = fromMin;
    m.fromMax = fromMax;
    m.toMin = toMin;
    m.toMax = toMax;
    m.clamp = clamp;
    return m;
}

struct Applied {
    float x, y, rotation, scaleX, scaleY, shearY;
};

struct LocalCase {
    const char* name;
    Rig rig;
    TransformConstraintData c;
    Applied want;
};

// In an absolute local constraint the offsets add to the target's values: rotation 30 + 15 = 45, x
// 10 + 1 = 11 and shear 0 + 5 = 5. The y and scale offsets stay as they were.
TransformConstraintData with_offsets(TransformConstraintData c, float rotation, float x, float shearY) {
    c.rotation = rotation;
    c.x = x;
    c.shearY = shearY;
    return c;
}

// A mapping list takes the place of the channel-by-channel copy: with a single Rotate to X
// mapping, the bone keeps its own y, rotation and scale although their mixes are 1.
TransformConstraintData with_mappings(TransformConstraintData c, std::vector<TransformMapping> m) {
    c.mappings = std::move(m);
    return c;
}

Rig rig_with(float targetRotation, float boneRotation, float parentRotation = 0) {
    Rig r;
    r.parentRotation = parentRotation;
    r.target.rotation = targetRotation;
    r.constrained.rotation = boneRotation;
    return r;
}

Rig sheared_target() {
    Rig r;
    r.target.shearY = 20;
    return r;
}

// The zero mixes switch the other channels off, so position, rotation and scale stay the bone's
// own. The shear mix may be negative: in a local constraint −1 gives 0 + (20 − 0) × −1 = −20.
TransformConstraintData only_shear(TransformConstraintData c, float mix) {
    c.mixRotate = c.mixX = c.mixY = c.mixScaleX = c.mixScaleY = 0;
    c.mixShearY = mix;
    return c;
}

using P = TransformProperty;

// Absolute rows move a value towards the target's: x at half mix is 1 + (10 − 1) × 0.5 = 5.5.
// Relative rows add the target's share, 1 + 10 × 0.5 = 6, while scale counts from 1: 1 + (2 − 1) ×
// 0.5 = 1.5. In the wrapping row the short way from −170 to 170 is −20, and half of it ends at
// −180, the same angle as 180.
const LocalCase localCases[] = {
    {"local relative", Rig{}, constraint(true, true), {11, 7, 40, 2, 1.5f, 0}},
    {"local relative, half mix", Rig{}, constraint(true, true, 0.5f), {6, 4.5f, 25, 1.5f, 1.25f, 0}},
    {"local absolute", Rig{}, constraint(true, false), {10, 5, 30, 2, 1.5f, 0}},
    {"local absolute, half mix", Rig{}, constraint(true, false, 0.5f), {5.5f, 3.5f, 20, 1.5f, 1.25f, 0}},
    {"local absolute with offsets", Rig{}, with_offsets(constraint(true, false), 15, 1, 5), {11, 5, 45, 2, 1.5f, 5}},
    {"local absolute wraps the rotation", rig_with(170, -170), constraint(true, false, 0.5f),
     {5.5f, 3.5f, 180, 1.5f, 1.25f, 0}},
    {"negative shear mix shears locally", sheared_target(), only_shear(constraint(true, false), -1),
     {1, 2, 10, 1, 1, -20}},
    // Mappings: the target's rotation 30 of 0..60 is half way.
    {"map rotate to x", Rig{},
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::X, 0, 60, 0, 100, true)}), {50, 2, 10, 1, 1, 0}},
    {"map extrapolates without clamp", rig_with(90, 10),
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::X, 0, 60, 0, 100, false)}), {150, 2, 10, 1, 1, 0}},
    {"map clamps above", rig_with(90, 10),
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::X, 0, 60, 0, 100, true)}), {100, 2, 10, 1, 1, 0}},
    {"map clamps below", rig_with(-30, 10),
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::X, 0, 60, 0, 100, true)}), {0, 2, 10, 1, 1, 0}},
    {"map of an empty range gives toMin", Rig{},
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::X, 5, 5, 7, 100, false)}), {7, 2, 10, 1, 1, 0}},
    {"map relative adds", Rig{},
     with_mappings(constraint(false, true, 0.5f), {mapping(P::Rotate, P::X, 0, 60, 0, 100, true)}),
     {26, 2, 10, 1, 1, 0}},
    {"map rotate wraps 360 to 0", rig_with(350, -10),
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::Rotate, 0, 1, 0, 1, false)}),
     {1, 2, -10, 1, 1, 0}},
    {"two absolute maps: the second wins", Rig{},
     with_mappings(constraint(false, false),
                   {mapping(P::Rotate, P::X, 0, 60, 0, 100, true), mapping(P::X, P::X, 0, 10, 0, 1, true)}),
     {1, 2, 10, 1, 1, 0}},
    {"two relative maps add", Rig{},
     with_mappings(constraint(false, true),
                   {mapping(P::Rotate, P::X, 0, 60, 0, 100, true), mapping(P::X, P::X, 0, 10, 0, 1, true)}),
     {52, 2, 10, 1, 1, 0}},
    {"map scale and y", Rig{},
     with_mappings(constraint(false, false), {mapping(P::ScaleX, P::ScaleY, 1, 3, 0, 4, true),
                                              mapping(P::Y, P::ShearY, 0, 10, 0, 40, true)}),
     {1, 2, 10, 1, 2, 20}},
    {"maps ignore local and offsets", Rig{},
     with_mappings(with_offsets(constraint(true, false), 15, 1, 5), {mapping(P::Rotate, P::X, 0, 60, 0, 100, true)}),
     {50, 2, 10, 1, 1, 0}},
    // World source: the target's parent adds 20°, so the world rotation is 50.
    {"map from world values", rig_with(30, 10, 20),
     [] {
         // Mapping 0..1 onto 0..1 without clamp passes the value through, so the bone's rotation
         // shows which source was read.
         TransformConstraintData c = with_mappings(constraint(false, false),
                                                   {mapping(P::Rotate, P::Rotate, 0, 1, 0, 1, false)});
         // With the default, as in the next row, the source is the local 30.
         c.sourceLocal = false;
         return c;
     }(),
     {1, 2, 50, 1, 1, 0}},
    {"map from local values", rig_with(30, 10, 20),
     with_mappings(constraint(false, false), {mapping(P::Rotate, P::Rotate, 0, 1, 0, 1, false)}),
     {1, 2, 30, 1, 1, 0}},
};

TEST(TransformConstraint, LocalAndMappingModes) {
    for (const LocalCase& tc : localCases) {
        SCOPED_TRACE(tc.name);
        const Skeleton s = solve(tc.rig, tc.c);
        const Bone& b = s.bones[2];
        EXPECT_NEAR(b.ax, tc.want.x, 1e-4f);
        EXPECT_NEAR(b.ay, tc.want.y, 1e-4f);
        // Angles that differ by a full turn are equal, so the difference is reduced to within half
        // a turn first. A plain comparison of 180 with −180 would fail.
        EXPECT_NEAR(std::remainder(b.arotation - tc.want.rotation, 360.0f), 0, 1e-3f);
        EXPECT_NEAR(b.ascaleX, tc.want.scaleX, 1e-5f);
        EXPECT_NEAR(b.ascaleY, tc.want.scaleY, 1e-5f);
        EXPECT_NEAR(b.ashearY, tc.want.shearY, 1e-3f);
    }
}

struct WorldValues {
    float rotation, scaleX, scaleY, worldX, worldY, shear;  // shear: angle between the axes less 90
};

// The columns (a, c) and (b, d) are the bone's x and y axes: their angles give rotation and shear,
// their lengths the scales. A length has no sign, so a mirrored bone still shows positive scales,
// and its reflection appears as a shear of 180 either way.
WorldValues world_of(const Bone& b) {
    const float rx = std::atan2(b.c, b.a) * radDeg, ry = std::atan2(b.d, b.b) * radDeg;
    return {rx, std::sqrt(b.a * b.a + b.c * b.c), std::sqrt(b.b * b.b + b.d * b.d), b.worldX, b.worldY,
            std::remainder(ry - rx - 90, 360.0f)};
}

struct WorldCase {
    const char* name;
    Rig rig;
    TransformConstraintData c;
    WorldValues want;
};

Rig mirrored_target() {
    Rig r;
    r.target = bone("t", 0, 10, 5, 0, -1, 1);
    return r;
}

Rig zero_scale_bone() {
    Rig r;
    r.constrained.scaleX = 0;
    return r;
}

// The relative row with offsets adds the target's offset point to the bone's own position, 1 +
// 13.464 = 14.464 and 2 + 7 = 9, and its rotation is 10 + 30 + 20 = 60.
const WorldCase worldCases[] = {
    {"world absolute", Rig{}, constraint(false, false), {30, 2, 1.5f, 10, 5, 0}},
    {"world absolute, half mix", Rig{}, constraint(false, false, 0.5f), {20, 1.5f, 1.25f, 5.5f, 3.5f, 0}},
    // The offset point (2, 0) of the target lies at (10, 5) + 2 × (2 cos 30°, 2 sin 30°).
    {"world absolute with offsets", Rig{}, with_offsets(constraint(false, false), 20, 2, 0),
     {50, 2, 1.5f, 13.464102f, 7, 0}},
    {"world relative", Rig{}, constraint(false, true), {40, 2, 1.5f, 11, 7, 0}},
    {"world relative with offsets", Rig{}, with_offsets(constraint(false, true), 20, 2, 0),
     {60, 2, 1.5f, 14.464102f, 9, 0}},
    {"world absolute shear", sheared_target(), only_shear(constraint(false, false), 1), {10, 1, 1, 1, 2, 20}},
    {"world relative shear", sheared_target(), only_shear(constraint(false, true), 0.5f), {10, 1, 1, 1, 2, 10}},
    {"negative shear mix is ignored in world", sheared_target(), only_shear(constraint(false, false), -1),
     {10, 1, 1, 1, 2, 0}},
    // A mirrored target (180°) turns the rotation offset the other way: 180 − 20.
    {"mirrored target reflects the offset", mirrored_target(),
     [] {
         TransformConstraintData c = with_offsets(constraint(false, false), 20, 0, 0);
         c.mixShearY = 0;  // the shear would copy the target's reflection
         return c;
     }(),
     {160, 1, 1, 10, 5, 0}},
};

TEST(TransformConstraint, WorldModes) {
    for (const WorldCase& tc : worldCases) {
        SCOPED_TRACE(tc.name);
        const Skeleton s = solve(tc.rig, tc.c);
        const WorldValues got = world_of(s.bones[2]);
        EXPECT_NEAR(std::remainder(got.rotation - tc.want.rotation, 360.0f), 0, 1e-3f);
        EXPECT_NEAR(got.scaleX, tc.want.scaleX, 1e-5f);
        EXPECT_NEAR(got.scaleY, tc.want.scaleY, 1e-5f);
        EXPECT_NEAR(got.worldX, tc.want.worldX, 1e-4f);
        EXPECT_NEAR(got.worldY, tc.want.worldY, 1e-4f);
        EXPECT_NEAR(got.shear, tc.want.shear, 1e-3f);
        // The applied pose is recomputed from the new matrix.
        const Bone& b = s.bones[2];
        // Bone 2 is a root, so its applied values can be compared with world values directly.
        EXPECT_NEAR(b.ax, got.worldX, 1e-4f);
        EXPECT_NEAR(std::remainder(b.arotation - got.rotation, 360.0f), 0, 1e-3f);
    }
}

TEST(TransformConstraint, AllMixesZeroChangeNothing) {
    for (const bool local : {false, true}) {
        for (const bool relative : {false, true}) {
            TransformConstraintData c = constraint(local, relative, 0);
            SkeletonData plain;
            plain.bones = {bone("g", {}), Rig{}.target, Rig{}.constrained};
            const Skeleton without = posed(plain);
            const Skeleton with = solve(Rig{}, c);
            const Bone &a = without.bones[2], &b = with.bones[2];
            // Exact equality is meant here: even a matrix rebuilt with slightly different rounding
            // would fail.
            EXPECT_EQ(a.a, b.a);
            EXPECT_EQ(a.b, b.b);
            EXPECT_EQ(a.c, b.c);
            EXPECT_EQ(a.d, b.d);
            EXPECT_EQ(a.worldX, b.worldX);
            EXPECT_EQ(a.worldY, b.worldY);
        }
    }
}

// An x axis of length 0 has no direction to stretch, so mixing its scale towards the target's 2
// has to leave a and c at exactly 0. The finite checks catch a division by that length spreading
// into the other values.
TEST(TransformConstraint, ZeroScaleStaysZeroAndFinite) {
    const Skeleton s = solve(zero_scale_bone(), constraint(false, false));
    const Bone& b = s.bones[2];
    EXPECT_EQ(b.a, 0);
    EXPECT_EQ(b.c, 0);
    for (float v : {b.b, b.d, b.worldX, b.worldY, b.arotation, b.ascaleX, b.ascaleY, b.ashearY})
        EXPECT_TRUE(std::isfinite(v));
}

// A target that is also constrained contributes its values from before the update.
TEST(TransformConstraint, TargetReadBeforeTheBonesMove) {
    TransformConstraintData c = constraint(true, true);
    // Were the target read again for each bone, bone 2 would end at 1 + 20 = 21.
    c.bones = {1, 2};
    const Skeleton s = solve(Rig{}, c);
    EXPECT_NEAR(s.bones[1].ax, 20, 1e-4f);  // the target moved by its own 10
    EXPECT_NEAR(s.bones[2].ax, 11, 1e-4f);  // and the bone by the target's value before that
}

}  // namespace
