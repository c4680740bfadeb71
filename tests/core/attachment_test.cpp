/*
 * Checks how attachment data becomes positions: corner offsets and texture coordinates are worked
 * out first, then combined with bone transforms into world vertices, and those widen a skeleton's
 * bounding box. Small builders supply a turned region, a two-bone rig and a weighted mesh, so the
 * expected numbers can be worked by hand. Quad corners run bottom left, top left, top right,
 * bottom right. Offsets and uvs are stored results, so update_region runs again after each change
 * to a region or scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

void expect_floats(std::span<const float> actual, std::vector<float> expected, float tolerance = 1e-5f) {
    // A size mismatch leaves this helper at once, so the loop can't index past actual; the calling
    // test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "index " << i;
}

// A region stored turned on a 100 × 100 page: 30 × 40 pixels as an image, 40 × 30 on the page.
AtlasRegion rotated_region() {
    AtlasRegion r;
    r.name = "r";
    r.u = 0.1f, r.v = 0.2f, r.u2 = 0.5f, r.v2 = 0.5f;
    r.width = 30, r.height = 40, r.originalWidth = 30, r.originalHeight = 40;
    r.degrees = 90;
    return r;
}

TEST(RegionAttachment, CornersAndUvsOfRotatedRegion) {
    RegionAttachment a;
    a.width = 30, a.height = 40, a.rotation = 90, a.x = 5;
    a.region = rotated_region();
    RegionAttachment::update_region(a);
    // Unrotated corners (±15, ±20), turned by 90° and moved by (5, 0).
    expect_floats(a.offsets, {25, -15, -15, -15, -15, 15, 25, 15}, 1e-4f);
    // At 90° the bottom-left corner takes (u2, v2) instead of (u, v2), and the other corners shift
    // one step round with it.
    expect_floats(a.uvs, {0.5f, 0.5f, 0.1f, 0.5f, 0.1f, 0.2f, 0.5f, 0.2f});

    a.region->degrees = 270;  // only 90 counts as rotated
    RegionAttachment::update_region(a);
    expect_floats(a.uvs, {0.1f, 0.5f, 0.1f, 0.2f, 0.5f, 0.2f, 0.5f, 0.5f});
}

TEST(RegionAttachment, TrimmedAndUnboundRegions) {
    RegionAttachment a;
    a.width = 40, a.height = 50;
    AtlasRegion r = rotated_region();
    r.degrees = 0;
    r.originalWidth = 40, r.originalHeight = 50, r.offsetX = 4, r.offsetY = 6;
    a.region = r;
    RegionAttachment::update_region(a);
    // The scale is 40 / 40 = 1, so left is -20 + 4 = -16 and bottom is -25 + 6 = -19. Adding the
    // packed 30 × 40 pixels gives 14 and 21.
    expect_floats(a.offsets, {-16, -19, -16, 21, 14, 21, 14, -19});

    a.region.reset();
    a.scaleX = 2;
    RegionAttachment::update_region(a);
    expect_floats(a.offsets, {-40, -25, -40, 25, 40, 25, 40, -25});
    expect_floats(a.uvs, {0, 1, 0, 0, 1, 0, 1, 1});

    // An original width of 0 divides by max(width, 1) instead.
    a.scaleX = 1;
    r.originalWidth = 0;
    a.region = r;
    RegionAttachment::update_region(a);
    EXPECT_TRUE(std::isfinite(a.offsets[0]));
}

TEST(MeshAttachment, UvsFollowTheRegionTable) {
    const std::vector<float> quad = {0, 1, 0, 0, 1, 0, 1, 1};
    expect_floats(compute_mesh_uvs(quad, std::nullopt), quad);
    EXPECT_TRUE(compute_mesh_uvs({}, rotated_region()).empty());
    // In a turned region v runs along the page's u, and u runs backwards along its v: (0, 1) gives
    // 0.1 + 1 × 0.4 = 0.5 and 0.5 - 0 × 0.3 = 0.5.
    expect_floats(compute_mesh_uvs(quad, rotated_region()), {0.5f, 0.5f, 0.1f, 0.5f, 0.1f, 0.2f, 0.5f, 0.2f});
    AtlasRegion flat = rotated_region();
    flat.degrees = 0;
    expect_floats(compute_mesh_uvs(quad, flat), {0.1f, 0.5f, 0.1f, 0.2f, 0.5f, 0.2f, 0.5f, 0.5f});
}

TEST(MeshAttachment, LinkedMeshTakesParentGeometryAndKey) {
    MeshAttachment parent;
    parent.name = "parent";
    parent.vertices = {1, 2, 3, 4};
    parent.worldVerticesLength = 4;
    parent.triangles = {0, 1, 0};
    parent.regionUVs = {0, 0, 1, 1};
    parent.deformKey = 42;
    auto shared = std::make_shared<const Attachment>(Attachment{parent});
    MeshAttachment linked;
    linked.name = "child";
    linked.timelines = false;
    MeshAttachment::copy_from_parent(linked, shared);
    EXPECT_EQ(linked.vertices, parent.vertices);
    EXPECT_EQ(linked.triangles, parent.triangles);
    EXPECT_EQ(linked.deformKey, 42u);
    EXPECT_EQ(linked.name, "child");
    EXPECT_FALSE(linked.timelines);
    EXPECT_EQ(linked.parent, shared);
}

// Bone 0 at (10, 0); bone 1 at (0, 20) turned 90°: (a, b, c, d) = (0, -1, 1, 0).
SkeletonData weighted_rig() {
    SkeletonData d;
    d.bones = {bone("0", {}, 10, 0), bone("1", {}, 0, 20, 90)};
    d.slots = {slot("s", 0)};
    return d;
}

MeshAttachment weighted_mesh() {
    MeshAttachment m;
    // Vertex 0: bone 0 (1, 2) × 0.25 and bone 1 (3, 4) × 0.75; vertex 1: bone 1 (1, 0) × 1; vertex 2: no bones.
    m.vertices = {1, 2, 0.25f, 3, 4, 0.75f, 1, 0, 1};
    // Each vertex has its influence count, then that many bone indices. The vertices list holds x,
    // y and weight per influence in the same order.
    m.bones = std::vector<uint32_t>{2, 0, 1, 1, 1, 0};
    m.worldVerticesLength = 6;
    return m;
}

TEST(WorldVertices, WeightedWithDeformAndStart) {
    Skeleton s = posed(weighted_rig());
    const MeshAttachment m = weighted_mesh();
    std::vector<float> out(6, -1);
    compute_world_vertices(m, s, 0, 0, 6, out, 0, 2);
    expect_floats(out, {-0.25f, 17.75f, 0, 21, 0, 0}, 1e-4f);

    s.slots[0].deform = {1, 1, 0, 0, 2, 2};  // two floats per influence
    compute_world_vertices(m, s, 0, 0, 6, out, 0, 2);
    // Offsets are added in bone space, before the transform: vertex 1 becomes (3, 2), which bone 1
    // turns to (-2, 3) and moves to (-2, 23).
    expect_floats(out, {0, 18, -2, 23, 0, 0}, 1e-4f);

    std::vector<float> strided(6, -1);
    // Starting at float 2 has to skip both influences of vertex 0 in the bone, vertex and deform
    // lists alike.
    compute_world_vertices(m, s, 0, 2, 2, strided, 1, 3);  // vertex 1 only, into out[1], out[2]
    expect_floats(strided, {-1, -2, 23, -1, -1, -1}, 1e-4f);

    s.slots[0].deform = {1, 1};  // wrong length: ignored
    compute_world_vertices(m, s, 0, 0, 6, out, 0, 2);
    expect_floats(out, {-0.25f, 17.75f, 0, 21, 0, 0}, 1e-4f);
}

TEST(WorldVertices, UnweightedUsesSlotBoneAndDeform) {
    Skeleton s = posed(weighted_rig());
    MeshAttachment m;
    m.vertices = {1, 2, 3, 4};
    m.worldVerticesLength = 4;
    std::vector<float> out(4);
    compute_world_vertices(m, s, 0, 0, 4, out, 0, 2);
    expect_floats(out, {11, 2, 13, 4});
    s.slots[0].deform = {0, 0, 0, 0};
    compute_world_vertices(m, s, 0, 0, 4, out, 0, 2);
    // Without weights a deform replaces the vertices instead of adding to them, so zeros collapse
    // the mesh onto the bone at (10, 0).
    expect_floats(out, {10, 0, 10, 0});
}

TEST(Bounds, RegionsAndMeshesWidenTheBox) {
    SkeletonData d = weighted_rig();
    d.slots.push_back(slot("r", 0, "r"));
    d.slots[0].attachment = "m";
    RegionAttachment r;
    r.name = r.path = "r";
    r.width = 20, r.height = 10;
    RegionAttachment::update_region(r);
    d.skins = {Skin("default")};
    d.skins[0].set_attachment(1, "r", Attachment{r});
    MeshAttachment m = weighted_mesh();
    m.name = "m";
    d.skins[0].set_attachment(0, "m", Attachment{m});
    d.defaultSkin = 0;
    Skeleton s = posed(d);
    const Bounds b = s.bounds();
    // Region around (10, 0): x 0..20, y -5..5; mesh vertices (-0.25, 17.75), (0, 21), (0, 0).
    EXPECT_NEAR(b.minX, -0.25f, 1e-4f);
    // The region sets minY and maxX and the mesh sets minX and maxY, so leaving out either shape
    // fails the test.
    EXPECT_NEAR(b.minY, -5, 1e-4f);
    EXPECT_NEAR(b.maxX, 20, 1e-4f);
    EXPECT_NEAR(b.maxY, 21, 1e-4f);
}

TEST(Bounds, EmptyBoxHasMinAboveMax) {
    Skeleton s = posed(weighted_rig());
    const Bounds b = s.bounds();
    // With nothing to measure, the limits stay at the largest float and its negative, which a
    // first point would replace.
    EXPECT_EQ(b.minX, 3.4028235e38f);
    EXPECT_EQ(b.minY, 3.4028235e38f);
    EXPECT_EQ(b.maxX, -3.4028235e38f);
    EXPECT_EQ(b.maxY, -3.4028235e38f);
}

}  // namespace
