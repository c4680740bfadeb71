/*
 * Checks the geometry that carries a pose into Godot's space, where y points down. Poses are set
 * directly on bones, turned into world transforms, made local to a parent and split into rotation,
 * scale and skew. The later tests cover polygon points, region corners and the choice of UVs and
 * page for an attachment. Expected values are small enough to follow by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pipeline/godot/transform.h"

namespace rw {
namespace {

// Sets the world matrix directly, so no skeleton has to be updated: (a, c) is the x axis and (b,
// d) the y axis.
Bone posed(float a, float b, float c, float d, float x, float y) {
    Bone bone{BoneData{}};
    bone.a = a, bone.b = b, bone.c = c, bone.d = d, bone.worldX = x, bone.worldY = y;
    return bone;
}

// x axis = scale x (cos r, sin r), y axis = scale y (-sin(r + skew), cos(r + skew)).
GodotTransform rebuild(const GodotDecomposed& p) {
    return {p.scaleX * std::cos(p.rotation), p.scaleX * std::sin(p.rotation), -p.scaleY * std::sin(p.rotation + p.skew),
            p.scaleY * std::cos(p.rotation + p.skew), p.x, p.y};
}

// Compares matrices and not angles, because different mixes of rotation, scale and skew can give
// the same matrix.
void expect_near(const GodotTransform& a, const GodotTransform& b) {
    EXPECT_NEAR(a.xx, b.xx, 1e-5f);
    EXPECT_NEAR(a.xy, b.xy, 1e-5f);
    EXPECT_NEAR(a.yx, b.yx, 1e-5f);
    EXPECT_NEAR(a.yy, b.yy, 1e-5f);
    EXPECT_NEAR(a.ox, b.ox, 1e-4f);
    EXPECT_NEAR(a.oy, b.oy, 1e-4f);
}

// Six different inputs make swapped fields visible. Mirroring y on both sides flips the
// off-diagonal terms and the y origin, while a and d keep their signs.
TEST(GodotTransform, WorldTransformIsMirroredInY) {
    const GodotTransform t = godot_world_transform(posed(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(t.xx, 1);
    EXPECT_EQ(t.xy, -3);
    EXPECT_EQ(t.yx, -2);
    EXPECT_EQ(t.yy, 4);
    EXPECT_EQ(t.ox, 5);
    EXPECT_EQ(t.oy, -6);
}

TEST(GodotTransform, LocalTransformUndoesTheParent) {
    // Parent: rotated 90 degrees, scaled 2, at (10, 0). Child at parent-local (1, 0), unrotated locally.
    const GodotTransform parent{0, 2, -2, 0, 10, 0};
    const GodotTransform child{0, 2, -2, 0, 10, 2};
    // The child's origin is (0, 2) away from the parent's, which is once the parent's x axis (0,
    // 2), so the local origin is (1, 0). Both have the same axes, so the rest is the identity.
    const GodotTransform local = godot_local_transform(child, parent);
    expect_near(local, {1, 0, 0, 1, 1, 0});
}

TEST(GodotTransform, ParentScaledToNothingGivesFiniteChildren) {
    const GodotTransform parent{0, 0, 0, 1, 3, 4};
    const GodotTransform local = godot_local_transform({1, 0, 0, 1, 5, 5}, parent);
    for (float v : {local.xx, local.xy, local.yx, local.yy, local.ox, local.oy}) EXPECT_TRUE(std::isfinite(v));
    // The parent's x axis is zero, so its determinant is 0 and is raised to 1e-12; dividing 1 by
    // that gives 1e12.
    EXPECT_FLOAT_EQ(local.xx, 1e12f);  // the clamped determinant, not an infinity
    EXPECT_FLOAT_EQ(local.yy, 0);
}

TEST(GodotTransform, DecomposeRebuildsTheTransform) {
    const GodotTransform cases[] = {
        {1, 0, 0, 1, 0, 0},
        {0.8660254f, 0.5f, -0.5f, 0.8660254f, 3, -4},        // rotated 30 degrees
        {2, 0, 0.5f, 1, 0, 0},                               // skewed
        {-1, 0, 0, 1, 0, 0},                                 // mirrored on x
    };
    for (const GodotTransform& t : cases) expect_near(rebuild(decompose_godot_transform(t)), t);
    // A mirror decomposes into a negative scale y and a half turn.
    const GodotDecomposed mirrored = decompose_godot_transform({-1, 0, 0, 1, 0, 0});
    // The half turn may come out as pi or -pi, so only its size is checked. It points the x axis
    // to (-1, 0), and scale y -1 then brings the y axis back to (0, 1).
    EXPECT_FLOAT_EQ(std::fabs(mirrored.rotation), 3.1415927f);
    EXPECT_FLOAT_EQ(mirrored.scaleY, -1);
    EXPECT_FLOAT_EQ(mirrored.scaleX, 1);
}

TEST(GodotTransform, ZeroAxesDecomposeToATinyScale) {
    const GodotDecomposed p = decompose_godot_transform({2, 0, 0, 0, 0, 0});
    // An axis of length zero gets scale 1e-6 and not 0, so the scale stays non-zero.
    EXPECT_FLOAT_EQ(p.scaleY, 1e-6f);
    EXPECT_FLOAT_EQ(p.scaleX, 2);
    EXPECT_FLOAT_EQ(decompose_godot_transform({0, 0, 0, 1, 0, 0}).scaleX, 1e-6f);
}

TEST(GodotTransform, PolygonPointsAndRegionCorners) {
    std::vector<float> xy = {1, 2, -3, -4};
    // Works in place and flips the sign of each y only.
    godot_polygon_points(xy);
    EXPECT_EQ(xy, (std::vector<float>{1, -2, -3, 4}));

    RegionAttachment r;
    r.offsets = {-1, -1, -1, 1, 1, 1, 1, -1};
    const auto corners = region_corners(r, posed(2, 0, 0, 3, 10, 20));
    // The first corner is 2 * -1 + 10 = 8 and 3 * -1 + 20 = 17. Corners stay in the skeleton's
    // y-up space; godot_polygon_points does the mirroring.
    EXPECT_EQ(std::vector<float>(corners.begin(), corners.end()), (std::vector<float>{8, 17, 8, 23, 12, 23, 12, 17}));
}

AtlasRegion page_region(size_t page, float u, float v, float u2, float v2, int degrees = 0) {
    AtlasRegion r;
    r.page = page, r.u = u, r.v = v, r.u2 = u2, r.v2 = v2, r.degrees = degrees;
    r.width = r.originalWidth = 1, r.height = r.originalHeight = 1;
    return r;
}

TEST(GodotTransform, VertexSourcesOfRegions) {
    RegionAttachment r;
    r.uvs = {0, 1, 0, 0, 1, 0, 1, 1};
    r.region = page_region(2, 0, 0, 1, 1);
    // Without a sequence, the attachment's own UVs and its region's page are used.
    GodotVertexSource s = godot_vertex_source(Attachment{r}, -1);
    EXPECT_EQ(s.uvs, (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(s.page, 2u);

    Sequence seq;
    // The three frames cover a plain region, a missing one and one rotated by 90 degrees, each
    // present one on a page other than the attachment's own page 2, so the page shows which source
    // was used.
    seq.regions = {page_region(0, 0, 0, 0.5f, 0.5f), std::nullopt, page_region(1, 0.5f, 0.5f, 1, 1, 90)};
    seq.setupIndex = 0;
    r.sequence = seq;
    const Attachment a{r};
    // Negative index: the setup frame, not rotated: (u, v2), (u, v), (u2, v), (u2, v2).
    s = godot_vertex_source(a, -1);
    EXPECT_EQ(s.uvs, (std::vector<float>{0, 0.5f, 0, 0, 0.5f, 0, 0.5f, 0.5f}));
    EXPECT_EQ(s.page, 0u);
    // Beyond the last frame: the last frame, rotated: (u2, v2), (u, v2), (u, v), (u2, v).
    s = godot_vertex_source(a, 7);
    EXPECT_EQ(s.uvs, (std::vector<float>{1, 1, 0.5f, 1, 0.5f, 0.5f, 1, 0.5f}));
    EXPECT_EQ(s.page, 1u);
    // A frame whose region is missing falls back to the attachment's own UVs and region page.
    s = godot_vertex_source(a, 1);
    EXPECT_EQ(s.uvs, (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(s.page, 2u);
}

TEST(GodotTransform, VertexSourcesOfMeshesAndOthers) {
    MeshAttachment m;
    m.regionUVs = {0, 0, 1, 1};
    m.uvs = {0.25f, 0.25f, 0.75f, 0.75f};
    GodotVertexSource s = godot_vertex_source(Attachment{m}, -1);
    // With neither region nor sequence, the mesh's final UVs are taken, not its region UVs, and
    // the page is 0.
    EXPECT_EQ(s.uvs, m.uvs);
    EXPECT_EQ(s.page, 0u);
    Sequence seq;
    seq.regions = {page_region(3, 0.5f, 0, 1, 0.5f)};
    m.sequence = seq;
    s = godot_vertex_source(Attachment{m}, 0);
    // A sequence frame recomputes the UVs from the region UVs, as the stored ones belong to
    // another placement.
    EXPECT_EQ(s.uvs, compute_mesh_uvs(m.regionUVs, page_region(3, 0.5f, 0, 1, 0.5f)));
    EXPECT_EQ(s.page, 3u);
    s = godot_vertex_source(Attachment{PointAttachment{}}, 0);
    EXPECT_TRUE(s.uvs.empty());
    EXPECT_EQ(s.page, 0u);

    std::vector<float> uvs = {0.5f, 0.25f, 1, 1};
    // u is multiplied by the page width and v by its height: 0.5 * 64 = 32, and a height of 0
    // turns each v into 0.
    godot_pixel_uvs(uvs, 64, 0);
    EXPECT_EQ(uvs, (std::vector<float>{32, 0, 64, 0}));
}

}  // namespace
}  // namespace rw
