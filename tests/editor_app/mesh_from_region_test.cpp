#include "editor/app/mesh_from_region.h"

#include <gtest/gtest.h>

#include <vector>

namespace rw {
namespace {

RegionAttachment region(float x, float y, float rotation, float w, float h, float sx = 1, float sy = 1) {
    RegionAttachment r;
    r.name = "face";
    r.path = "img/face";
    r.x = x, r.y = y, r.rotation = rotation, r.width = w, r.height = h, r.scaleX = sx, r.scaleY = sy;
    r.color = {0.5f, 0.25f, 1, 0.75f};
    return r;
}

void expect_floats(const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-4f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

const std::vector<float> kRegionUVs = {0, 0, 0.5f, 0, 1, 0, 1, 0.5f, 1, 1, 0.5f, 1, 0, 1, 0, 0.5f, 0.5f, 0.5f};

TEST(MeshFromRegion, GridBorderFirstThenCentre) {
    const MeshAttachment m = mesh_from_region(region(10, 20, 0, 100, 50));
    expect_floats(m.vertices, {-40, 45, 10, 45, 60, 45, 60, 20, 60, -5, 10, -5, -40, -5, -40, 20, 10, 20});
    expect_floats(m.regionUVs, kRegionUVs);
    // Without an atlas region the page UVs are the region UVs.
    expect_floats(m.uvs, kRegionUVs);
    EXPECT_EQ(m.triangles, (std::vector<uint16_t>{0, 7, 1, 1, 7, 8, 1, 8, 2, 2, 8, 3, 7, 6, 8, 8, 6, 5, 8, 5, 3, 3,
                                                   5, 4}));
    EXPECT_EQ(m.hull, 16u);  // 8 border vertices, as floats
    EXPECT_EQ(m.worldVerticesLength, 18u);
    EXPECT_FALSE(m.bones);
    EXPECT_TRUE(m.edges.empty());
    EXPECT_FALSE(m.parent);
    EXPECT_FALSE(m.sequence);
    EXPECT_EQ(m.name, "face");
    EXPECT_EQ(m.path, "img/face");
    EXPECT_EQ(m.color, (Color{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(m.width, 100);
    EXPECT_EQ(m.height, 50);
    EXPECT_EQ(m.deformKey, name_hash(std::string_view("face/img/face")));
}

TEST(MeshFromRegion, RotatedAndMirroredRegions) {
    // 90 degrees turns the grid counter-clockwise about the region's position.
    const MeshAttachment turned = mesh_from_region(region(0, 0, 90, 100, 50));
    expect_floats(turned.vertices,
                  {-25, -50, -25, 0, -25, 50, 0, 50, 25, 50, 25, 0, 25, -50, 0, -50, 0, 0}, 1e-3f);
    expect_floats(turned.regionUVs, kRegionUVs);
    // 30 degrees about (5, 5): the top-right corner (50, 25) → (50c - 25s, 50s + 25c) + (5, 5).
    const MeshAttachment tilted = mesh_from_region(region(5, 5, 30, 100, 50));
    const float c = 0.8660254f, s = 0.5f;
    EXPECT_NEAR(tilted.vertices[4], 5 + 50 * c - 25 * s, 1e-3f);
    EXPECT_NEAR(tilted.vertices[5], 5 + 50 * s + 25 * c, 1e-3f);
    // A negative scale mirrors the positions; the UVs stay.
    const MeshAttachment mirrored = mesh_from_region(region(0, 0, 0, 100, 50, -1, 2));
    EXPECT_NEAR(mirrored.vertices[0], 50, 1e-4f);
    EXPECT_NEAR(mirrored.vertices[1], 50, 1e-4f);
    expect_floats(mirrored.regionUVs, kRegionUVs);
}

TEST(MeshFromRegion, AtlasRegionGivesPageUVsAndSequenceIsDropped) {
    RegionAttachment r = region(0, 0, 0, 10, 10);
    AtlasRegion a;
    a.name = "img/face";
    a.u = 0.25f, a.v = 0.5f, a.u2 = 0.75f, a.v2 = 1.0f;
    a.width = a.originalWidth = 10, a.height = a.originalHeight = 10;
    r.region = a;
    r.sequence = Sequence{};
    const MeshAttachment m = mesh_from_region(r);
    ASSERT_TRUE(m.region);
    EXPECT_FALSE(m.sequence);
    // The top-right corner at the region's right edge and top; the centre in its middle.
    EXPECT_NEAR(m.uvs[4], 0.75f, 1e-5f);
    EXPECT_NEAR(m.uvs[5], 0.5f, 1e-5f);
    EXPECT_NEAR(m.uvs[16], 0.5f, 1e-5f);
    EXPECT_NEAR(m.uvs[17], 0.75f, 1e-5f);
    // Same name and path, same deform key.
    EXPECT_EQ(m.deformKey, mesh_from_region(region(3, 3, 45, 1, 1)).deformKey);
}

}  // namespace
}  // namespace rw
