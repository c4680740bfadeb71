/*
 * Converts region attachments to meshes and checks the resulting grid, UVs and copied fields by
 * hand-worked numbers, then by drawing. Each case starts from the same small region and changes
 * one aspect: placement, rotation, mirroring, or an atlas region with a sequence. The last case
 * goes through the whole chain of trimming, packing, conversion and software rendering, and
 * compares the picture of the region with that of its mesh.
 */
#include "editor/app/mesh_from_region.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/skeleton.h"
#include "pipeline/atlas_packer.h"
#include "render/batches.h"
#include "render/software.h"

namespace rw {
namespace {

// Name, path and colour are fixed so that the tests can look for them in the mesh; only the
// geometry varies.
RegionAttachment region(float x, float y, float rotation, float w, float h, float sx = 1, float sy = 1) {
    RegionAttachment r;
    r.name = "face";
    r.path = "img/face";
    r.x = x, r.y = y, r.rotation = rotation, r.width = w, r.height = h, r.scaleX = sx, r.scaleY = sy;
    r.color = {0.5f, 0.25f, 1, 0.75f};
    return r;
}

// A size mismatch leaves this helper before the loop indexes past the shorter vector, but the
// calling test carries on.
void expect_floats(const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-4f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

// Nine u,v pairs: clockwise round the border from the top-left corner, with the edge midpoints in
// between, then the centre. v grows downwards, so the top row has v = 0.
const std::vector<float> kRegionUVs = {0, 0, 0.5f, 0, 1, 0, 1, 0.5f, 1, 1, 0.5f, 1, 0, 1, 0, 0.5f, 0.5f, 0.5f};

TEST(MeshFromRegion, GridBorderFirstThenCentre) {
    const MeshAttachment m = mesh_from_region(region(10, 20, 0, 100, 50));
    // Half of 100 x 50 is 50 and 25, so about (10, 20) the top-left corner is (10 - 50, 20 + 25) =
    // (-40, 45). y points up here, unlike v.
    expect_floats(m.vertices, {-40, 45, 10, 45, 60, 45, 60, 20, 60, -5, 10, -5, -40, -5, -40, 20, 10, 20});
    expect_floats(m.regionUVs, kRegionUVs);
    // Without an atlas region the page UVs are the region UVs.
    expect_floats(m.uvs, kRegionUVs);
    // Two triangles for each of the four grid cells, 24 indices in all; the first cell is 0, 7, 8,
    // 1, split along the line from 7 to 1. Vertex 8 is the centre.
    EXPECT_EQ(m.triangles, (std::vector<uint16_t>{0, 7, 1, 1, 7, 8, 1, 8, 2, 2, 8, 3, 7, 6, 8, 8, 6, 5, 8, 5, 3, 3,
                                                   5, 4}));
    EXPECT_EQ(m.hull, 16u);  // 8 border vertices, as floats
    // Nine vertices of two floats each; the mesh has no bone weights, so positions are plain x,y
    // pairs.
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
    // The key hashes name and path joined by a slash, so both take part in it.
    EXPECT_EQ(m.deformKey, name_hash(std::string_view("face/img/face")));
}

TEST(MeshFromRegion, RotatedAndMirroredRegions) {
    // 90 degrees turns the grid counter-clockwise about the region's position.
    const MeshAttachment turned = mesh_from_region(region(0, 0, 90, 100, 50));
    // A quarter turn maps (x, y) to (-y, x): the top-left corner (-50, 25) lands on (-25, -50).
    // The vertex order stays, so the UVs still match.
    expect_floats(turned.vertices,
                  {-25, -50, -25, 0, -25, 50, 0, 50, 25, 50, 25, 0, 25, -50, 0, -50, 0, 0}, 1e-3f);
    expect_floats(turned.regionUVs, kRegionUVs);
    // 30 degrees about (5, 5): the top-right corner (50, 25) → (50c - 25s, 50s + 25c) + (5, 5).
    const MeshAttachment tilted = mesh_from_region(region(5, 5, 30, 100, 50));
    const float c = 0.8660254f, s = 0.5f;
    // Floats 4 and 5 are vertex 2, the top-right corner. The sums come to about 35.80 and 51.65.
    EXPECT_NEAR(tilted.vertices[4], 5 + 50 * c - 25 * s, 1e-3f);
    EXPECT_NEAR(tilted.vertices[5], 5 + 50 * s + 25 * c, 1e-3f);
    // A negative scale mirrors the positions; the UVs stay.
    const MeshAttachment mirrored = mesh_from_region(region(0, 0, 0, 100, 50, -1, 2));
    // The top-left corner (-50, 25) times the scale (-1, 2) gives (50, 50).
    EXPECT_NEAR(mirrored.vertices[0], 50, 1e-4f);
    EXPECT_NEAR(mirrored.vertices[1], 50, 1e-4f);
    expect_floats(mirrored.regionUVs, kRegionUVs);
}

TEST(MeshFromRegion, AtlasRegionGivesPageUVsAndSequenceIsKept) {
    RegionAttachment r = region(0, 0, 0, 10, 10);
    AtlasRegion a;
    a.name = "img/face";
    a.u = 0.25f, a.v = 0.5f, a.u2 = 0.75f, a.v2 = 1.0f;
    // Original size equals packed size, so nothing is trimmed and the mesh corners meet the
    // corners of the atlas rectangle.
    a.width = a.originalWidth = 10, a.height = a.originalHeight = 10;
    r.region = a;
    Sequence frames;
    // The empty entries on both sides of the filled one show that gaps in the frame list survive
    // the conversion.
    frames.regions = {std::nullopt, a, std::nullopt};
    frames.start = 3, frames.digits = 2, frames.setupIndex = 1;
    r.sequence = frames;
    const MeshAttachment m = mesh_from_region(r);
    ASSERT_TRUE(m.region);
    ASSERT_TRUE(m.sequence);
    EXPECT_EQ(m.sequence->regions.size(), 3u);
    EXPECT_TRUE(m.sequence->regions[1] && !m.sequence->regions[0]);
    EXPECT_EQ(m.sequence->start, 3);
    EXPECT_EQ(m.sequence->digits, 2);
    EXPECT_EQ(m.sequence->setupIndex, 1);
    // The top-right corner at the region's right edge and top; the centre in its middle.
    EXPECT_NEAR(m.uvs[4], 0.75f, 1e-5f);
    EXPECT_NEAR(m.uvs[5], 0.5f, 1e-5f);
    EXPECT_NEAR(m.uvs[16], 0.5f, 1e-5f);
    EXPECT_NEAR(m.uvs[17], 0.75f, 1e-5f);
    // Same name and path, same deform key.
    EXPECT_EQ(m.deformKey, mesh_from_region(region(3, 3, 45, 1, 1)).deformKey);
}

// A trimmed image packed two pixels from an opaque neighbour: the converted mesh must draw exactly
// the pixels the region drew, with no ghost of the neighbour in the trimmed margin.
TEST(MeshFromRegion, TrimmedRegionRendersAsTheRegionDid) {
    RgbaImage art{40, 30, std::vector<uint8_t>(40 * 30 * 4, 0)};
    // The visible block is 25 x 12 pixels inside a 40 x 30 picture, with unequal margins, so a
    // wrong trim offset shifts the drawing. Colour varies with x and y, which exposes wrong UVs
    // too.
    for (uint32_t y = 8; y < 20; ++y)
        for (uint32_t x = 5; x < 30; ++x) {
            uint8_t* p = &art.pixels[(y * 40 + x) * 4];
            p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 90, p[3] = 200;
        }
    const RgbaImage neighbour{40, 40, std::vector<uint8_t>(40 * 40 * 4, 255)};
    std::vector<PackedImage> images;
    images.push_back(trim_image("art", art, true));
    images.push_back(trim_image("wall", neighbour, true));
    auto packed = pack_images(std::move(images), "page", 128, 2);
    ASSERT_TRUE(packed);
    // Both g and page refer into packed, which has to outlive them.
    const AtlasRegion* g = packed->atlas.find_region("art");
    ASSERT_TRUE(g);
    // Without trimming the rest of the test would prove nothing.
    ASSERT_EQ(g->width, 25);  // trimmed
    const RgbaImage& page = packed->images[0];

    for (const float rotation : {0.0f, 90.0f, 33.0f}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
        RegionAttachment r;
        r.name = r.path = "art";
        r.width = 80, r.height = 60, r.x = 3, r.y = -2, r.rotation = rotation;
        r.region = *g;
        // This test also draws the region itself, not only its mesh; the tests above convert
        // without this call.
        RegionAttachment::update_region(r);
        const MeshAttachment m = mesh_from_region(r);
        // A vertex in the trimmed margin must not get a UV outside the packed rectangle, where the
        // neighbour's pixels are close by.
        for (size_t i = 0; i + 1 < m.uvs.size(); i += 2) {
            EXPECT_TRUE(m.uvs[i] >= g->u && m.uvs[i] <= g->u2) << "u " << i;
            EXPECT_TRUE(m.uvs[i + 1] >= g->v && m.uvs[i + 1] <= g->v2) << "v " << i;
        }
        // Both attachments pass through the same one-bone skeleton, batches and canvas, so a
        // difference in the pixels comes from the attachment alone.
        auto render = [&](Attachment attachment) {
            SkeletonData d;
            d.bones.emplace_back().name = "root";
            d.slots.emplace_back().name = "slot";
            Skeleton s(std::make_shared<const SkeletonData>(std::move(d)));
            s.update_world_transform(PhysicsMode::None);
            // The attachment is put into the slot directly, so no skin or setup pose is needed.
            s.slots[0].attachment = std::make_shared<const Attachment>(std::move(attachment));
            Renderer renderer;
            const auto batches = build_render_batches(renderer, s);
            FloatCanvas canvas = *new_float_canvas(128, 128, 0, 0, 0, 0);
            rasterize_batches(canvas, batches, std::span(&page, 1), {0, 0, 1, 128, 128, true});
            return canvas_to_rgba8(canvas);
        };
        const RgbaImage before = render(Attachment{r}), after = render(Attachment{m});
        // The largest difference in any channel of any pixel; one step of 255 is allowed for
        // rounding.
        int worst = 0;
        for (size_t i = 0; i < before.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(before.pixels[i]) - int(after.pixels[i])));
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
}  // namespace rw
