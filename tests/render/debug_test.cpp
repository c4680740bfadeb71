/*
 * Checks what build_debug_overlay returns for small skeletons whose pose is written by hand,
 * without drawing anything. The tests put bones or attachments on a rig, start from the options of
 * all_on, and clear flags to isolate one kind of output. Results are compared as counts and as
 * coordinates at fixed indices, so the tests also pin the order in which lines and points are
 * added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/debug.h"
#include "rig.h"

namespace rw {
namespace {

using test::show;

// The bone shapes and the target radius expected below are worked out from size 10 and width 0.1,
// so changing either breaks those numbers.
DebugOptions all_on() {
    DebugOptions o;
    o.size = 10;
    o.width = 0.1f;
    o.bones = o.mesh_triangles = o.mesh_hull = o.bounding_boxes = o.paths = o.points = o.clipping =
        o.region_outlines = true;
    return o;
}

TEST(DebugOverlay, Bones) {
    struct Case {
        const char* name;
        float length, a, c;  // setup length and world x axis
        Vec2 tip, side_a;
    };
    // The side point lies 0.15 of the way to the tip, and its height is 0.1 of the length up to a
    // cap of 6: length 20 gives (3, 2), but length 200 gives (30, 6) and not (30, 20). With no
    // length the bone is 10 long, even though its axis here has length 2.
    const Case cases[] = {
        {"short bone: width times length", 20, 1, 0, {20, 0}, {3, 2}},
        {"long bone: half width capped", 200, 1, 0, {200, 0}, {30, 6}},
        {"no length: size long", 0, 2, 0, {10, 0}, {1.5f, 1}},
        {"zero axis: flat", 5, 0, 0, {0, 0}, {0, 0}},
    };
    for (const Case& k : cases) {
        BoneData extra;
        extra.parent = 0;
        extra.length = k.length;
        Skeleton s = test::slots_on_root(0, {extra});
        s.bones[1].a = k.a, s.bones[1].c = k.c, s.bones[1].b = 0, s.bones[1].d = 1;
        s.bones[1].worldX = s.bones[1].worldY = 0;
        // Bone 1 is selected and must take the yellow colour, while the root keeps the blue one.
        const size_t selected[] = {1};
        const DebugOverlay o = build_debug_overlay(s, all_on(), selected);
        ASSERT_EQ(o.bones.size(), 2u) << k.name;
        const DebugBone& b = o.bones[1];
        EXPECT_EQ(b.bone, 1u);
        EXPECT_FLOAT_EQ(b.tip.x, k.tip.x) << k.name;
        EXPECT_FLOAT_EQ(b.tip.y, k.tip.y) << k.name;
        EXPECT_FLOAT_EQ(b.side_a.x, k.side_a.x) << k.name;
        EXPECT_FLOAT_EQ(b.side_a.y, k.side_a.y) << k.name;
        EXPECT_FLOAT_EQ(b.side_b.y, -k.side_a.y) << k.name;
        EXPECT_EQ(b.colour, (Color{1.0f, 0.85f, 0.1f, 1.0f})) << k.name;
        EXPECT_EQ(o.bones[0].colour, (Color{0.0f, 0.8f, 1.0f, 0.9f})) << k.name;
    }
}

TEST(DebugOverlay, IkTargetsAndBonesFlag) {
    BoneData target;
    target.parent = 0;
    target.x = 5;
    BoneData child = target;
    child.length = 2;
    Skeleton s = test::slots_on_root(0, {target, child});
    s.bones[1].worldX = 5, s.bones[1].worldY = 0;
    // This bone starts at (1, 1), points along x and is 2 long, so its tip, where the line to the
    // target begins, is (3, 1).
    s.bones[2].worldX = 1, s.bones[2].worldY = 1, s.bones[2].a = 1, s.bones[2].c = 0;
    IkConstraintData withBones, without;
    withBones.bones = {2};
    withBones.target = 1;
    // A constraint without bones still marks its target with a point, but it has no tip to draw a
    // line from: two points, one line.
    without.target = 1;
    s.ik.emplace_back(withBones);
    s.ik.emplace_back(without);
    DebugOverlay o = build_debug_overlay(s, all_on(), {});
    ASSERT_EQ(o.points.size(), 2u);
    EXPECT_EQ(o.points[1].position, (Vec2{5, 0}));
    EXPECT_EQ(o.points[0].radius, 5);
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_EQ(o.lines[0].from, (Vec2{3, 1}));
    EXPECT_EQ(o.lines[0].to, (Vec2{5, 0}));

    DebugOptions off = all_on();
    // The bones flag governs the IK points and lines as well.
    off.bones = false;
    o = build_debug_overlay(s, off, {});
    EXPECT_TRUE(o.bones.empty() && o.points.empty() && o.lines.empty());
}

TEST(DebugOverlay, AttachmentsByFlag) {
    BoneData off;
    off.parent = 0;
    Skeleton s = test::slots_on_root(5, {off});
    show(s, 0, Attachment{test::region(0, 0, 2, 2)});
    // The last triangle names vertex 9 of a mesh with four and is dropped. The other two give
    // three lines each, so their shared diagonal counts twice.
    MeshAttachment m = test::mesh({0, 0, 0, 1, 1, 1, 1, 0}, {0, 1, 2, 2, 3, 0, 0, 1, 9}, {0, 0, 0, 1, 1, 1, 1, 0});
    // The hull counts coordinates, not vertices: 8 stands for four vertices.
    m.hull = 8;
    show(s, 1, Attachment{m});
    show(s, 2, Attachment{test::clipping({0, 0, 0, 3, 3, 0})});
    PointAttachment p;
    p.x = 1;
    p.rotation = 90;
    show(s, 3, Attachment{p});
    // The bone of slot 4 is inactive: its outline still appears.
    s.slots[4].data.bone = 1;
    s.bones[1].active = false;
    BoundingBoxAttachment box;
    box.vertices = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 2};
    box.worldVerticesLength = 10;
    show(s, 4, Attachment{box});

    DebugOptions o = all_on();
    o.bones = false;
    DebugOverlay d = build_debug_overlay(s, o, {});
    // 4 region + 6 wireframe (bad triangle skipped) + 3 clipping + 1 direction + 5 box lines.
    EXPECT_EQ(d.lines.size(), 4u + 6 + 3 + 1 + 5);
    EXPECT_EQ(d.points.size(), 4u + 1);  // mesh vertices and the point attachment
    // Lines follow slot order, so the direction line of slot 3 comes right after the 13 lines of
    // slots 0 to 2.
    const DebugLine& dir = d.lines[4 + 6 + 3];
    EXPECT_NEAR(dir.to.x, 1, 1e-4);
    EXPECT_NEAR(dir.to.y, 20, 1e-4);

    o.mesh_triangles = false;  // hull alone: its 4 hull vertices
    d = build_debug_overlay(s, o, {});
    EXPECT_EQ(d.lines.size(), 4u + 4 + 3 + 1 + 5);
    m.hull = 2;  // one hull vertex draws nothing
    show(s, 1, Attachment{m});
    d = build_debug_overlay(s, o, {});
    EXPECT_EQ(d.lines.size(), 4u + 3 + 1 + 5);
}

TEST(DebugOverlay, Paths) {
    Skeleton s = test::slots_on_root(1);
    PathAttachment path;
    // Each path vertex is stored as handle, vertex, handle, so these six numbers are one vertex at
    // (1, 0).
    path.vertices = {0, 0, 1, 0, 2, 0};
    path.worldVerticesLength = 6;
    show(s, 0, Attachment{path});
    DebugOptions o = all_on();
    o.bones = false;
    DebugOverlay d = build_debug_overlay(s, o, {});
    EXPECT_EQ(d.lines.size(), 2u);  // open, one vertex: only the handle lines
    EXPECT_EQ(d.points.size(), 1u);

    path.closed = true;
    path.vertices = {-1, 0, 0, 0, 1, 0, 9, 10, 10, 10, 11, 10};
    path.worldVerticesLength = 12;
    show(s, 0, Attachment{path});
    d = build_debug_overlay(s, o, {});
    // Two vertices on a closed path make two curves of 16 lines each, there and back, followed by
    // two handle lines per vertex.
    EXPECT_EQ(d.lines.size(), 2u * 16 + 4);
    EXPECT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.lines[0].from, (Vec2{0, 0}));
    EXPECT_NEAR(d.lines[15].to.x, 10, 1e-5);
    EXPECT_NEAR(d.lines[15].to.y, 10, 1e-5);
    EXPECT_NEAR(d.lines[31].to.x, 0, 1e-5);
}

}  // namespace
}  // namespace rw
