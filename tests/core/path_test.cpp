/*
 * Checks that a path constraint moves, turns and stretches bones along curves simple enough to
 * work out by hand. make_path turns anchors into an attachment, path_constraint gives the basic
 * settings, and solve puts both on a small rig and returns it posed, so the tests mostly read
 * world transforms. Bone 0 has to carry the path and the constrained bones have to follow from
 * index 1, since path_constraint, solve and the tests share that numbering. The placement tests
 * run with constant speed on and off and expect the same result both ways. Others cover partial
 * mixes, a mirrored path, inputs that must change nothing, and degenerate curves that must stay
 * finite.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

// The handles are absolute positions in the path bone's space, not offsets from the anchor: the
// end of the straight path has x = 100 and its incoming handle at 66.67.
struct Anchor {
    float inX, inY, x, y, outX, outY;
};

// lengths holds running totals, one at the end of each curve. An open path has one curve fewer
// than anchors, a closed one as many, because the last anchor joins back to the first.
PathAttachment make_path(std::vector<Anchor> anchors, bool closed, bool constantSpeed, std::vector<float> lengths) {
    PathAttachment p;
    p.name = "path";
    // The order in handle, anchor, out handle lets neighbouring anchors share a curve: it runs
    // from one anchor through its out handle and the next one's in handle to the next anchor.
    for (const Anchor& a : anchors) p.vertices.insert(p.vertices.end(), {a.inX, a.inY, a.x, a.y, a.outX, a.outY});
    // Counts floats, not points: two anchors give 2 × 6 = 12.
    p.worldVerticesLength = p.vertices.size();
    p.closed = closed;
    p.constantSpeed = constantSpeed;
    p.lengths = std::move(lengths);
    return p;
}

// Straight from (0, 0) to (100, 0), handles a third of the way, so the curve runs at constant speed.
PathAttachment straight(bool constantSpeed) {
    // The outer handles at -33.33 and 133.33 do not shape the curve. They lie on the x axis too,
    // so positions before 0 or past 100 are expected to carry on along that axis.
    return make_path({{-100 / 3.0f, 0, 0, 0, 100 / 3.0f, 0}, {200 / 3.0f, 0, 100, 0, 400 / 3.0f, 0}}, false,
                     constantSpeed, {100});
}

// There and back along the same line: 200 long, closed.
PathAttachment there_and_back(bool constantSpeed) {
    // Each anchor's two handles coincide, so the path reverses there. The closing curve runs from
    // x = 100 back to 0, so distance 150 is x = 50 heading left.
    return make_path({{100 / 3.0f, 0, 0, 0, 100 / 3.0f, 0}, {200 / 3.0f, 0, 100, 0, 200 / 3.0f, 0}}, true,
                     constantSpeed, {100, 200});
}

// An L: along x from (0, 0) to (50, 0), then up to (50, 50).
PathAttachment ell(bool constantSpeed) {
    // The middle anchor's handles point along different axes, which makes a sharp corner at
    // distance 50, with straight constant-speed curves on both sides.
    return make_path({{-50 / 3.0f, 0, 0, 0, 50 / 3.0f, 0},
                      {100 / 3.0f, 0, 50, 0, 50, 50 / 3.0f},
                      {50, 100 / 3.0f, 50, 50, 50, 200 / 3.0f}},
                     false, constantSpeed, {50, 100});
}

PathConstraintData path_constraint(size_t boneCount) {
    std::vector<size_t> bones;
    // Index 0 is left out because that bone carries the path.
    for (size_t i = 0; i < boneCount; ++i) bones.push_back(i + 1);
    PathConstraintData c = PathConstraintData::make("pc", bones, 0);
    c.positionMode = PositionMode::Fixed;
    c.spacingMode = SpacingMode::Length;
    c.rotateMode = RotateMode::Tangent;
    return c;
}

// Bone 0 carries the path's slot; bones 1.. are the constrained roots at (5, 50), turned 45°, 10 long.
Skeleton solve(PathAttachment path, const PathConstraintData& c, BoneData pathBone = bone("pathBone", {})) {
    // Only the number of entries in c.bones is used here, so the constraint must name bones 1 to n
    // in order, as path_constraint does. The start pose lies off the test paths, so a constraint
    // that did nothing would fail the placement checks.
    SkeletonData d;
    d.bones = {pathBone};
    for (size_t i = 0; i < c.bones.size(); ++i) {
        BoneData b = bone("b" + std::to_string(i), {}, 5, 50, 45);
        // The length matters in the Length and Chain modes: with spacing 5, the next bone sits 10
        // + 5 = 15 further along.
        b.length = 10;
        d.bones.push_back(b);
    }
    d.slots = {slot("s", 0, "path")};
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    // Slot index 0 and the name "path" must match the slot above, or the slot would have no path
    // to show.
    d.skins[0].set_attachment(0, "path", Attachment{std::move(path)});
    d.path = {c};
    return posed(std::move(d));
}

// Expected world values of one constrained bone, with the rotation in degrees.
struct Placed {
    float x, y, rotation, scaleX;
};

struct Case {
    const char* name;
    // A builder rather than a finished path, so that each case can be made both with and without
    // constant speed.
    PathAttachment (*path)(bool constantSpeed);
    size_t bones;
    PositionMode positionMode;
    SpacingMode spacingMode;
    RotateMode rotateMode;
    // position and spacing are distances or fractions of the path, depending on their modes;
    // rotation is an offset in degrees.
    float position, spacing, rotation;
    // One entry per constrained bone, in chain order.
    std::vector<Placed> want;
};

// Distances map to places by hand. In "closed wraps forward", 190 lies on the way back at x = 200
// - 190 = 10, facing 180°, and 190 + 20 = 210 wraps to 10 on the way out, facing 0°. In "negative
// spacing across curves", the distances are 90, 70, 50 and 30; the third falls on the corner and
// takes the direction of the curve that ends there, 0°. In "chain scale stretches to the gaps", a
// gap of 20 over a length of 10 gives scale 2.
const Case cases[] = {
    {"fixed position", straight, 2, PositionMode::Fixed, SpacingMode::Length, RotateMode::Tangent, 20, 0, 0,
     {{20, 0, 0, 1}, {30, 0, 0, 1}}},
    {"percent position", straight, 2, PositionMode::Percent, SpacingMode::Length, RotateMode::Tangent, 0.5f, 0, 0,
     {{50, 0, 0, 1}, {60, 0, 0, 1}}},
    {"length spacing", straight, 2, PositionMode::Fixed, SpacingMode::Length, RotateMode::Tangent, 20, 5, 0,
     {{20, 0, 0, 1}, {35, 0, 0, 1}}},
    {"fixed spacing", straight, 3, PositionMode::Fixed, SpacingMode::Fixed, RotateMode::Tangent, 20, 5, 0,
     {{20, 0, 0, 1}, {25, 0, 0, 1}, {30, 0, 0, 1}}},
    {"percent spacing", straight, 2, PositionMode::Fixed, SpacingMode::Percent, RotateMode::Tangent, 0, 0.25f, 0,
     {{0, 0, 0, 1}, {25, 0, 0, 1}}},
    // Proportional: the one gap is 10 of a sum of 10, times n / sum × spacing × pathLength / n = 100.
    {"proportional spacing", straight, 2, PositionMode::Fixed, SpacingMode::Proportional, RotateMode::Tangent, 0, 1,
     0, {{0, 0, 0, 1}, {100, 0, 0, 1}}},
    {"chain", straight, 3, PositionMode::Fixed, SpacingMode::Length, RotateMode::Chain, 20, 0, 0,
     {{20, 0, 0, 1}, {30, 0, 0, 1}, {40, 0, 0, 1}}},
    {"chain scale stretches to the gaps", straight, 2, PositionMode::Fixed, SpacingMode::Fixed,
     RotateMode::ChainScale, 20, 20, 0, {{20, 0, 0, 2}, {40, 0, 0, 2}}},
    {"rotation offset", straight, 1, PositionMode::Fixed, SpacingMode::Length, RotateMode::Tangent, 20, 0, 30,
     {{20, 0, 30, 1}}},
    {"before the start extends the first handle", straight, 2, PositionMode::Fixed, SpacingMode::Length,
     RotateMode::Tangent, -15, 0, 0, {{-15, 0, 0, 1}, {-5, 0, 0, 1}}},
    {"beyond the end extends the last handle", straight, 2, PositionMode::Fixed, SpacingMode::Length,
     RotateMode::Tangent, 95, 0, 0, {{95, 0, 0, 1}, {105, 0, 0, 1}}},
    {"negative spacing", straight, 2, PositionMode::Fixed, SpacingMode::Fixed, RotateMode::Tangent, 50, -10, 0,
     {{50, 0, 0, 1}, {40, 0, 0, 1}}},
    {"closed wraps forward", there_and_back, 2, PositionMode::Fixed, SpacingMode::Fixed, RotateMode::Tangent, 190, 20,
     0, {{10, 0, 180, 1}, {10, 0, 0, 1}}},
    {"closed wraps backward", there_and_back, 1, PositionMode::Fixed, SpacingMode::Length, RotateMode::Tangent, -10,
     0, 0, {{10, 0, 180, 1}}},
    {"closed percent", there_and_back, 2, PositionMode::Percent, SpacingMode::Percent, RotateMode::Tangent, 0.25f,
     0.5f, 0, {{50, 0, 0, 1}, {50, 0, 180, 1}}},
    // Points 0, 30 and 60; chain moves the second bone to the tip of the first, at 10.
    {"closed proportional chain", there_and_back, 2, PositionMode::Fixed, SpacingMode::Proportional, RotateMode::Chain,
     0, 0.3f, 0, {{0, 0, 0, 1}, {10, 0, 0, 1}}},
    // Points behind their predecessor on an earlier curve still find that curve.
    {"negative spacing across curves", ell, 4, PositionMode::Fixed, SpacingMode::Fixed, RotateMode::Tangent, 90, -20,
     0, {{50, 40, 90, 1}, {50, 20, 90, 1}, {50, 0, 0, 1}, {30, 0, 0, 1}}},
    {"chain around the corner", ell, 2, PositionMode::Fixed, SpacingMode::Length, RotateMode::Chain, 40, 0, 0,
     {{40, 0, 0, 1}, {50, 0, 90, 1}}},
};

TEST(PathConstraint, PlacesBonesAlongThePath) {
    for (const Case& tc : cases) {
        for (const bool constantSpeed : {true, false}) {
            SCOPED_TRACE(std::string(tc.name) + (constantSpeed ? ", constant speed" : ", length table"));
            PathConstraintData c = path_constraint(tc.bones);
            c.positionMode = tc.positionMode;
            c.spacingMode = tc.spacingMode;
            c.rotateMode = tc.rotateMode;
            c.position = tc.position;
            c.spacing = tc.spacing;
            c.rotation = tc.rotation;
            const Skeleton s = solve(tc.path(constantSpeed), c);
            for (size_t i = 0; i < tc.want.size(); ++i) {
                SCOPED_TRACE(i);
                const Bone& b = s.bones[i + 1];
                EXPECT_NEAR(b.worldX, tc.want[i].x, 2e-3f);
                EXPECT_NEAR(b.worldY, tc.want[i].y, 2e-3f);
                // The remainder makes angles a full turn apart equal: a result of -179.999 against
                // a wanted 180 differs by -359.999, which becomes 0.001.
                EXPECT_NEAR(std::remainder(std::atan2(b.c, b.a) * radDeg - tc.want[i].rotation, 360.0f), 0, 1e-2f);
                // The length of the bone's x axis is its world scale, whichever way the bone
                // points.
                EXPECT_NEAR(std::sqrt(b.a * b.a + b.c * b.c), tc.want[i].scaleX, 1e-4f);
                // The applied pose follows the new world transform.
                EXPECT_NEAR(b.ax, b.worldX, 2e-3f);
            }
        }
    }
}

// Halfway from the start pose (5, 50) at 45° to the path point (20, 0) at 0° is (12.5, 25) at
// 22.5°.
TEST(PathConstraint, MixesMoveHalfWay) {
    PathConstraintData c = path_constraint(1);
    c.position = 20;
    c.mixX = c.mixY = c.mixRotate = 0.5f;
    const Skeleton s = solve(straight(true), c);
    const Bone& b = s.bones[1];
    EXPECT_NEAR(b.worldX, 12.5f, 1e-3f);
    EXPECT_NEAR(b.worldY, 25, 1e-3f);
    EXPECT_NEAR(std::atan2(b.c, b.a) * radDeg, 22.5f, 1e-3f);
}

// The path itself is unchanged by the mirroring, so the sign of the result comes from the offset
// alone: +30 must become -30.
TEST(PathConstraint, ReflectedPathBoneTurnsTheOffsetTheOtherWay) {
    PathConstraintData c = path_constraint(1);
    c.position = 20;
    c.rotation = 30;
    // Mirrored in y: the line on the x axis stays where it is.
    const Skeleton s = solve(straight(true), c, bone("pathBone", {}, 0, 0, 0, 1, -1));
    EXPECT_NEAR(std::atan2(s.bones[1].c, s.bones[1].a) * radDeg, -30, 1e-3f);
}

TEST(PathConstraint, NothingHappensWithoutAPathOrMixes) {
    SkeletonData plain;
    plain.bones = {bone("pathBone", {}), bone("b0", {}, 5, 50, 45)};
    // The same start pose as in solve, posed without a constraint, is the baseline. It is copied
    // because the skeleton that posed returns is a temporary.
    const Bone untouched = posed(plain).bones[1];

    PathConstraintData noMix = path_constraint(1);
    noMix.mixX = noMix.mixY = noMix.mixRotate = 0;
    // Its mixes stay as make set them, so with this constraint it is the path that must prevent
    // any effect.
    PathConstraintData onePoint = path_constraint(1);
    const Skeleton skeletons[] = {
        solve(straight(true), noMix),
        solve(make_path({{0, 0, 0, 0, 0, 0}}, false, true, {}), onePoint),   // too few anchors
        solve(make_path({}, true, true, {}), onePoint),                       // no anchors, closed
        solve(make_path({{0, 0, 0, 0, 1, 0}, {2, 0, 3, 0, 4, 0}}, false, false, {}), onePoint),  // no length table
    };
    for (const Skeleton& s : skeletons) {
        // Compared exactly, because the constraint has to leave the bone alone rather than move it
        // by a tiny amount.
        EXPECT_EQ(s.bones[1].worldX, untouched.worldX);
        EXPECT_EQ(s.bones[1].a, untouched.a);
    }
}

// Degenerate paths must neither read outside the lists (the sanitizers watch) nor give NaN poses.
TEST(PathConstraint, DegeneratePathsStayFinite) {
    // The first five paths have no length at all, so scaling by the path length or dividing by it
    // meets zero. The later ones have length but contain an empty curve or a table whose totals go
    // down.
    const PathAttachment paths[] = {
        make_path({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false, true, {0}),
        make_path({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false, false, {0}),
        make_path({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, true, true, {0, 0}),
        make_path({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, true, false, {0, 0}),
        make_path({{0, 0, 0, 0, 0, 0}}, true, true, {0}),
        // A zero-length curve in the middle.
        make_path({{0, 0, 0, 0, 10, 0}, {40, 0, 50, 0, 50, 0}, {50, 0, 50, 0, 60, 0}, {90, 0, 100, 0, 110, 0}}, false,
                  true, {}),
        make_path({{0, 0, 0, 0, 10, 0}, {40, 0, 50, 0, 50, 0}, {50, 0, 50, 0, 60, 0}, {90, 0, 100, 0, 110, 0}}, false,
                  false, {50, 50, 100}),
        // A length table that is not increasing.
        make_path({{0, 0, 0, 0, 10, 0}, {40, 0, 50, 0, 60, 0}, {90, 0, 100, 0, 110, 0}}, false, false, {60, 20}),
    };
    const SpacingMode spacings[] = {SpacingMode::Length, SpacingMode::Fixed, SpacingMode::Percent,
                                    SpacingMode::Proportional};
    const RotateMode rotates[] = {RotateMode::Tangent, RotateMode::Chain, RotateMode::ChainScale};
    for (const PathAttachment& path : paths) {
        for (const SpacingMode spacing : spacings) {
            for (const RotateMode rotate : rotates) {
                // With five bones these stay in place, walk backwards or walk forwards. In Percent
                // spacing the same numbers are multiples of the path length, so -7 goes far past
                // the start.
                for (const float spacingValue : {0.0f, -7.0f, 13.0f}) {
                    for (const PositionMode positionMode : {PositionMode::Fixed, PositionMode::Percent}) {
                        PathConstraintData c = path_constraint(5);
                        c.spacingMode = spacing;
                        c.rotateMode = rotate;
                        c.spacing = spacingValue;
                        c.positionMode = positionMode;
                        // On the 100-long paths, 45 lies just before the join at 50, so a fixed
                        // spacing of 13 steps over the empty curve to 58.
                        c.position = positionMode == PositionMode::Percent ? 0.4f : 45;
                        const Skeleton s = solve(path, c);
                        for (const Bone& b : s.bones)
                            for (float v : {b.a, b.b, b.c, b.d, b.worldX, b.worldY, b.arotation, b.ascaleX})
                                ASSERT_TRUE(std::isfinite(v));
                    }
                }
            }
        }
    }
}

// The bones land at 40, 50 and 60: before the empty curve, exactly on it, and on the curve after
// it.
TEST(PathConstraint, ZeroLengthCurveIsSkipped) {
    for (const bool constantSpeed : {true, false}) {
        PathConstraintData c = path_constraint(3);
        c.position = 40;
        c.spacingMode = SpacingMode::Fixed;
        c.spacing = 10;
        // The second and third anchors coincide, so the table repeats 50 and the middle curve
        // spans 50 - 50 = 0. Elsewhere the handles sit at thirds, so x equals the distance
        // travelled.
        const Skeleton s = solve(make_path({{0, 0, 0, 0, 50 / 3.0f, 0},
                                            {100 / 3.0f, 0, 50, 0, 50, 0},
                                            {50, 0, 50, 0, 200 / 3.0f, 0},
                                            {250 / 3.0f, 0, 100, 0, 110, 0}},
                                           false, constantSpeed, {50, 50, 100}),
                                 c);
        EXPECT_NEAR(s.bones[1].worldX, 40, 2e-3f);
        EXPECT_NEAR(s.bones[2].worldX, 50, 2e-3f);
        EXPECT_NEAR(s.bones[3].worldX, 60, 2e-3f);
    }
}

}  // namespace
