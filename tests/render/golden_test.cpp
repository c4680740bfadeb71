/*
 * Renders one fixed rig in software and compares the picture, channel by channel, with a stored
 * PNG. The rig from golden_rig mixes regions, a mesh, clipping, tints and blend modes, and its
 * attachments take their texels from the two halves of page_image. The rig becomes batches, the
 * batches are drawn on a float canvas, and the canvas is turned into 8-bit RGBA before the
 * comparison. Setting RW_UPDATE_GOLDEN writes the picture first, so that run compares the new file
 * with itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/png.h"
#include "render/software.h"
#include "rig.h"

namespace rw {
namespace {

using test::show;

const std::string kGolden = std::string(RW_FIXTURES) + "/render/golden.png";
constexpr int kTolerance = 2;  // per channel, out of 255

// A 32 x 32 page: a warm gradient with a transparent corner on the left, a blue and white checker on the right.
RgbaImage page_image() {
    RgbaImage img{32, 32, std::vector<uint8_t>(32 * 32 * 4)};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = &img.pixels[(y * 32 + x) * 4];
            if (x < 16) {
                p[0] = 255, p[1] = uint8_t(y * 8), p[2] = uint8_t(x * 4);
                // The alpha peaks at 160 + 31 * 3 = 253, so it does not wrap in a byte.
                p[3] = x + y < 6 ? 0 : uint8_t(160 + y * 3);
            } else {
                const bool white = ((x / 4) + (y / 4)) % 2;
                p[0] = p[1] = white ? 240 : 30, p[2] = white ? 240 : 200, p[3] = 255;
            }
        }
    return img;
}

Skeleton golden_rig() {
    BoneData arm;
    arm.name = "arm";
    arm.parent = 0;
    arm.x = 4;
    arm.y = 2;
    arm.rotation = 30;
    arm.scaleX = 1.2f;
    // The tail starts as a copy of the arm, so what is not set again below, such as the parent,
    // stays the same.
    BoneData tail = arm;
    tail.name = "tail";
    tail.x = -8;
    tail.y = -6;
    tail.rotation = -50;
    tail.scaleX = 1;
    Skeleton s = test::slots_on_root(6, {arm, tail});
    // World transforms are computed once, here. The lines below change only slots, so moving a
    // bone after this point would need another update.
    s.update_world_transform(PhysicsMode::None);

    // The split at u = 0.5 matches column 16 of the page: left shows the gradient, right the
    // checker.
    const AtlasRegion left = test::atlas_region(0, 0, 0, 0.5f, 1), right = test::atlas_region(0, 0.5f, 0, 1, 1);
    show(s, 0, Attachment{test::region(0, 0, 36, 30, left)});

    // A concave clipping polygon (an arrow head) over the next three slots.
    show(s, 1, Attachment{test::clipping({-14, -12, -14, 14, 16, 4, 2, 0, 16, -8}, 4)});

    // Five outline vertices and a centre, vertex 5 at (8, 0), joined as a fan of five triangles.
    MeshAttachment mesh = test::mesh({0, -6, 0, 6, 14, 8, 18, 0, 14, -8, 8, 0}, {0, 1, 5, 1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 0, 5},
                                     {0, 1, 0, 0, 0.8f, 0, 1, 0.5f, 0.8f, 1, 0.5f, 0.5f});
    mesh.region = right;
    // The texture coordinates depend on the region, so it has to be assigned first.
    mesh.uvs = compute_mesh_uvs(mesh.regionUVs, mesh.region);
    mesh.color = {1, 0.9f, 0.8f, 0.9f};
    show(s, 2, Attachment{mesh});
    s.slots[2].data.bone = 1;

    RegionAttachment glow = test::region(0, 0, 14, 10, left);
    show(s, 3, Attachment{glow});
    s.slots[3].data.bone = 2;
    s.slots[3].data.blend = BlendMode::Additive;
    s.slots[3].color = {0.6f, 0.8f, 1, 0.7f};

    RegionAttachment tinted = test::region(6, -4, 12, 12, right);
    show(s, 4, Attachment{tinted});
    s.slots[4].dark = Color{0.4f, 0.1f, 0.1f, 1};
    s.slots[4].data.blend = BlendMode::Screen;

    RegionAttachment shade = test::region(-10, 10, 16, 8, left);
    show(s, 5, Attachment{shade});
    s.slots[5].data.blend = BlendMode::Multiply;
    return s;
}

TEST(Golden, RigRendersLikeTheReference) {
    Skeleton s = golden_rig();
    Renderer renderer;
    const auto batches = build_render_batches(renderer, s);
    const RgbaImage page = page_image();
    auto c = new_float_canvas(64, 64, 0.16f, 0.17f, 0.2f, 1);
    ASSERT_TRUE(c);
    // At scale 1.6 the 64 pixels span 40 units, so the view reaches from -20 to 20 on both axes.
    rasterize_batches(*c, batches, std::span(&page, 1), {0, 0, 1.6f, 64, 64, true});
    const RgbaImage got = canvas_to_rgba8(*c);

    if (std::getenv("RW_UPDATE_GOLDEN")) {
        ASSERT_TRUE(write_png_file(kGolden, got));
    }
    auto want = read_png_file(kGolden);
    ASSERT_TRUE(want) << want.error() << " (run with RW_UPDATE_GOLDEN=1 to write it)";
    // The loop below indexes both images with one counter, so equal sizes must be settled first.
    ASSERT_EQ(want->width, got.width);
    ASSERT_EQ(want->height, got.height);
    int worst = 0;
    size_t off = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const int d = std::abs(int(got.pixels[i]) - int(want->pixels[i]));
        worst = std::max(worst, d);
        off += d > kTolerance;
    }
    EXPECT_EQ(off, 0u) << "channels beyond tolerance; worst difference " << worst;
}

}  // namespace
}  // namespace rw
