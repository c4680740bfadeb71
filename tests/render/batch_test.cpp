/*
 * Checks how build_render_batches turns a skeleton's slots into batches of vertices, indices and
 * per-triangle slot numbers. Each case puts attachments on the slots of a small skeleton, builds
 * with a Renderer and compares the result with values worked out by hand. Because the slot numbers
 * follow the triangles, they show what was drawn, clipped away or skipped without looking at the
 * geometry. Several cases build again with the same Renderer, so state left over from an earlier
 * build would show.
 */
#include <gtest/gtest.h>

#include "render/batches.h"
#include "rig.h"

namespace rw {
namespace {

using test::atlas_region;
using test::region;
using test::show;

// Joins the slot numbers of all batches in batch order, one entry per triangle, so an unclipped
// region on slot 1 appears as 1, 1.
std::vector<size_t> all_triangle_slots(const std::vector<RenderBatch>& batches) {
    std::vector<size_t> out;
    for (const auto& b : batches) out.insert(out.end(), b.triangle_slots.begin(), b.triangle_slots.end());
    return out;
}

TEST(Batches, SplitByPageAndBlend) {
    struct Case {
        const char* name;
        // Only neighbours in draw order may share a batch: pages 0, 1, 0 need three batches, since
        // joining the two on page 0 would change what covers what.
        std::vector<std::pair<size_t, BlendMode>> slots;  // page and blend per slot
        std::vector<std::pair<size_t, BlendMode>> batches;
        std::vector<size_t> vertexCounts;
    };
    const auto N = BlendMode::Normal, A = BlendMode::Additive, M = BlendMode::Multiply;
    const Case cases[] = {
        {"one page", {{0, N}, {0, N}, {0, N}}, {{0, N}}, {12}},
        {"page 1 between page 0", {{0, N}, {1, N}, {0, N}}, {{0, N}, {1, N}, {0, N}}, {4, 4, 4}},
        {"blend alone", {{0, N}, {0, A}, {0, A}, {0, M}}, {{0, N}, {0, A}, {0, M}}, {4, 8, 4}},
    };
    for (const Case& k : cases) {
        Skeleton s = test::slots_on_root(k.slots.size());
        for (size_t i = 0; i < k.slots.size(); ++i) {
            show(s, i, Attachment{region(float(i) * 10, 0, 2, 2, atlas_region(k.slots[i].first, 0, 0, 1, 1))});
            s.slots[i].data.blend = k.slots[i].second;
        }
        Renderer r;
        const auto batches = build_render_batches(r, s);
        ASSERT_EQ(batches.size(), k.batches.size()) << k.name;
        for (size_t b = 0; b < batches.size(); ++b) {
            EXPECT_EQ(batches[b].page, k.batches[b].first) << k.name;
            EXPECT_EQ(batches[b].blend, k.batches[b].second) << k.name;
            ASSERT_EQ(batches[b].vertices.size(), k.vertexCounts[b]) << k.name;
            // Indices restart in each batch and are offset by the earlier attachments' vertices.
            std::vector<uint32_t> expected;
            // Each region adds four vertices and six indices, so a batch of 8 vertices expects 0,
            // 1, 2, 2, 3, 0 and then 4, 5, 6, 6, 7, 4.
            for (uint32_t base = 0; base < k.vertexCounts[b]; base += 4) {
                expected.insert(expected.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
            }
            EXPECT_EQ(batches[b].indices, expected) << k.name;
        }
        std::vector<size_t> slots;
        // A region is two triangles, hence each slot number twice.
        for (size_t i = 0; i < k.slots.size(); ++i) slots.insert(slots.end(), {i, i});
        EXPECT_EQ(all_triangle_slots(batches), slots) << k.name;
    }
}

TEST(Batches, RegionVerticesColoursAndDark) {
    Skeleton s = test::slots_on_root(2);
    RegionAttachment r = region(1, 2, 4, 2, atlas_region(0, 0.25f, 0.5f, 0.75f, 1));
    r.color = {0.5f, 1, 1, 0.5f};
    show(s, 0, Attachment{r});
    show(s, 1, Attachment{r});
    s.color = {1, 0.5f, 1, 1};
    s.slots[0].color = {1, 1, 0.5f, 0.5f};
    s.slots[1].dark = Color{0.1f, 0.2f, 0.3f, 0.9f};
    Renderer renderer;
    const auto batches = build_render_batches(renderer, s);
    // Slot 1 has a dark colour and slot 0 has none, yet both land in one batch: the dark colour
    // travels with the vertices and does not split batches.
    ASSERT_EQ(batches.size(), 1u);
    const auto& v = batches[0].vertices;
    ASSERT_EQ(v.size(), 8u);
    // The region is centred on (1, 2) and measures 4 by 2, so x runs from -1 to 3 and y from 1 to
    // 3. The corners go bottom left, top left, top right, bottom right; v is larger at the bottom
    // because it grows downwards while y grows upwards.
    const float corners[4][4] = {{-1, 1, 0.25f, 1}, {-1, 3, 0.25f, 0.5f}, {3, 3, 0.75f, 0.5f}, {3, 1, 0.75f, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, corners[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, corners[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, corners[i][3]);
    }
    // Skeleton, slot and attachment colours multiply per channel: red 1 * 1 * 0.5, green 0.5 * 1 *
    // 1, blue 1 * 0.5 * 1, alpha 1 * 0.5 * 0.5 = 0.25.
    EXPECT_EQ((std::array{v[0].r, v[0].g, v[0].b, v[0].a}), (std::array{0.5f, 0.5f, 0.5f, 0.25f}));
    EXPECT_EQ((std::array{v[0].dark_r, v[0].dark_g, v[0].dark_b, v[0].dark_a}), (std::array{0.f, 0.f, 0.f, 0.f}));
    // Vertex 4 is the first of slot 1, whose own light colour was left alone, so blue stays 1 and
    // alpha stays 0.5.
    EXPECT_EQ((std::array{v[4].r, v[4].g, v[4].b, v[4].a}), (std::array{0.5f, 0.5f, 1.f, 0.5f}));
    // The dark colour's alpha of 0.9 is not passed on; dark_a is 0 with or without a dark colour.
    EXPECT_EQ((std::array{v[4].dark_r, v[4].dark_g, v[4].dark_b, v[4].dark_a}), (std::array{0.1f, 0.2f, 0.3f, 0.f}));
}

TEST(Batches, SequenceFrames) {
    struct Case {
        const char* name;
        // -1 selects the sequence's setupIndex; an index past the end is held at the last frame,
        // so 9 picks the third of three.
        int32_t sequenceIndex;
        bool emptyLastFrame;
        size_t page;
        float u0;  // u of corner 0
    };
    const Case cases[] = {
        {"setup frame", -1, false, 2, 0.2f},
        {"first frame", 0, false, 1, 0.1f},
        {"beyond the last", 9, false, 3, 0.3f},
        {"frame without region", 9, true, 0, 0.0f},
    };
    for (const Case& k : cases) {
        Skeleton s = test::slots_on_root(1);
        RegionAttachment r = region(0, 0, 2, 2);
        Sequence seq;
        // Frame f has page f and a left u of 0.1 * f, so either value tells which frame was used:
        // setupIndex 1 is the second frame, with page 2 and u 0.2.
        for (size_t f = 1; f <= 3; ++f) seq.regions.push_back(atlas_region(f, 0.1f * float(f), 0, 0.9f, 1));
        // A frame without a region is still drawn, with page 0 and u 0, and does not make the
        // attachment vanish.
        if (k.emptyLastFrame) seq.regions.back().reset();
        seq.setupIndex = 1;
        r.sequence = seq;
        show(s, 0, Attachment{r});
        s.slots[0].sequenceIndex = k.sequenceIndex;
        Renderer renderer;
        const auto batches = build_render_batches(renderer, s);
        ASSERT_EQ(batches.size(), 1u) << k.name;
        EXPECT_EQ(batches[0].page, k.page) << k.name;
        EXPECT_FLOAT_EQ(batches[0].vertices[0].u, k.u0) << k.name;
        EXPECT_FLOAT_EQ(batches[0].vertices[0].x, -1) << k.name;  // corners stay the region's own
    }

    // A rotated frame maps the corners the other way round.
    Skeleton s = test::slots_on_root(1);
    RegionAttachment r = region(0, 0, 2, 2);
    r.sequence = Sequence{};
    r.sequence->regions.push_back(atlas_region(0, 0.1f, 0.2f, 0.3f, 0.4f, 90));
    show(s, 0, Attachment{r});
    Renderer renderer;
    const auto rotated = build_render_batches(renderer, s);
    const auto& v = rotated[0].vertices;
    // Turned by 90 degrees, each corner takes the UV that the corner before it has in an unrotated
    // region: corner 1 gets (0.1, 0.4), which would otherwise belong to corner 0.
    const float uv[8] = {0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, uv[2 * i]);
        EXPECT_FLOAT_EQ(v[i].v, uv[2 * i + 1]);
    }

    // A mesh takes its region UVs into the frame's region.
    MeshAttachment m = test::mesh({0, 0, 0, 1, 1, 0}, {0, 1, 2}, {0, 0, 0, 1, 1, 0});
    m.sequence = Sequence{};
    m.sequence->regions.push_back(atlas_region(4, 0.5f, 0.5f, 1, 1));
    show(s, 0, Attachment{m});
    const auto batches = build_render_batches(renderer, s);
    EXPECT_EQ(batches[0].page, 4u);
    // The frame's region spans 0.5 to 1 both ways, so a mesh u of 1 becomes 0.5 + 1 * 0.5 = 1 and
    // a mesh v of 0 becomes 0.5.
    EXPECT_FLOAT_EQ(batches[0].vertices[2].u, 1);
    EXPECT_FLOAT_EQ(batches[0].vertices[1].v, 1);
    EXPECT_FLOAT_EQ(batches[0].vertices[0].v, 0.5f);
}

TEST(Batches, ClippingEndSlot) {
    // Slot 0 clips to the square [-1, 1]²; slot 1 lies inside it, slots 2 and 3 outside.
    struct Case {
        const char* name;
        std::optional<size_t> end;
        bool endBoneInactive;
        bool secondClipOnEnd;
        // The end slot is itself still clipped: with end slot 2, slot 2 is cut away and slot 3 is
        // the first drawn freely. Without an end slot, or with the clip's own slot as the end,
        // clipping lasts to the end of the draw order.
        std::vector<size_t> triangleSlots;
    };
    const Case cases[] = {
        {"ends after its end slot", 2, false, false, {1, 1, 3, 3}},
        {"no end slot", std::nullopt, false, false, {1, 1}},
        {"own slot as end", 0, false, false, {1, 1}},
        {"inactive end slot still ends", 2, true, false, {1, 1, 3, 3}},
        {"clip while active is ignored and ends nothing", 2, false, true, {1, 1}},
    };
    for (const Case& k : cases) {
        BoneData extra;
        extra.name = "off";
        extra.parent = 0;
        Skeleton s = test::slots_on_root(4, {extra});
        show(s, 0, Attachment{test::clipping({-1, -1, -1, 1, 1, 1, 1, -1}, k.end)});
        show(s, 1, Attachment{region(0, 0, 1, 1)});
        show(s, 2, Attachment{region(20, 0, 1, 1)});
        show(s, 3, Attachment{region(40, 0, 1, 1)});
        if (k.endBoneInactive) {
            // Bone 1 is the extra one. Slot 2 is then not drawn, but the build must still notice
            // that it ends the clip, or slot 3 would disappear.
            s.slots[2].data.bone = 1;
            s.bones[1].active = false;
        }
        // This larger square contains slot 3 at x = 40, so slot 3 would show up if the second clip
        // replaced the first. It also takes the place of the end slot's drawing, and the first
        // clip then runs on past slot 2.
        if (k.secondClipOnEnd) show(s, 2, Attachment{test::clipping({-50, -50, -50, 50, 50, 50, 50, -50}, 3)});
        Renderer r;
        EXPECT_EQ(all_triangle_slots(build_render_batches(r, s)), k.triangleSlots) << k.name;
        // This must hold without an end slot too, so the build closes a clip that is still open
        // when the slots run out.
        EXPECT_FALSE(r.clipper.active) << k.name;
        // The next build starts unclipped.
        s.slots[0].attachment.reset();
        const auto again = all_triangle_slots(build_render_batches(r, s));
        // Only the first and last entries are compared because slot 2 draws nothing in the cases
        // with an inactive bone or a second clip.
        EXPECT_EQ(again.front(), 1u) << k.name;
        EXPECT_EQ(again.back(), 3u) << k.name;
    }
}

TEST(Batches, ClippedAwayAttachmentStillStartsItsBatch) {
    Skeleton s = test::slots_on_root(4);
    show(s, 0, Attachment{test::clipping({-1, -1, -1, 1, 1, 1, 1, -1})});
    show(s, 1, Attachment{region(0, 0, 1, 1)});
    show(s, 2, Attachment{region(20, 0, 1, 1, atlas_region(1, 0, 0, 1, 1))});
    show(s, 3, Attachment{region(0.2f, 0, 0.5f, 0.5f, atlas_region(1, 0, 0, 1, 1))});
    Renderer r;
    const auto batches = build_render_batches(r, s);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].page, 1u);
    // Slot 2 is wholly outside the clip and adds no triangles, so the page 1 batch holds slot 3
    // alone.
    EXPECT_EQ(batches[1].triangle_slots, (std::vector<size_t>{3, 3}));
    // While clipping is active each triangle that is kept whole brings its own three vertices, so
    // the indices run 0 to 5 and do not share corners as an unclipped region's do.
    EXPECT_EQ(batches[1].indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    // Clipped geometry: a region crossing the clip edge keeps only its inside part.
    show(s, 3, Attachment{region(1, 0, 2, 2, atlas_region(1, 0, 0, 1, 1))});
    const auto cut = build_render_batches(r, s);
    for (const auto& v : cut[1].vertices) {
        // The region spans x from 0 to 2 and the clip ends at 1, so 0 to 1 remains; the lower
        // bound is the region's own left edge with room for rounding.
        EXPECT_LE(v.x, 1.0f);
        EXPECT_GE(v.x, -1e-6f);
    }
    // Cutting can change the number of triangles, but each one still has exactly one slot entry
    // and three indices.
    EXPECT_EQ(cut[1].triangle_slots.size() * 3, cut[1].indices.size());
}

TEST(Batches, NonDrawingAttachmentsAndBadMeshData) {
    Skeleton s = test::slots_on_root(6);
    BoundingBoxAttachment box;
    box.vertices = {0, 0, 1, 0, 1, 1};
    box.worldVerticesLength = 6;
    show(s, 0, Attachment{box});
    show(s, 1, Attachment{PathAttachment{}});
    show(s, 2, Attachment{PointAttachment{}});
    Renderer r;
    EXPECT_TRUE(build_render_batches(r, s).empty());

    // A triangle with an index past the vertices is skipped, the rest of the mesh is drawn.
    show(s, 3, Attachment{test::mesh({0, 0, 0, 1, 1, 0}, {0, 1, 2, 0, 1, 3, 2, 1}, {0, 0, 0, 1, 1, 0})});
    // UVs of the wrong length: the mesh is not drawn.
    show(s, 4, Attachment{test::mesh({0, 0, 0, 1, 1, 0}, {0, 1, 2}, {0, 0, 0, 1})});
    // The same with clipping active.
    show(s, 5, Attachment{test::clipping({-9, -9, -9, 9, 9, 9, 9, -9})});
    // Slots 3 and 4 come once before the clip on slot 5 and once under it, so both drawing paths
    // meet the bad data. Slot number 99 does not exist and is passed over.
    s.drawOrder = {3, 4, 5, 3, 4, 99};
    const auto batches = build_render_batches(r, s);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].triangle_slots, (std::vector<size_t>{3, 3}));
    // Of slot 3's eight indices only 0, 1, 2 form a usable triangle: the second triangle names
    // vertex 3 of a three-vertex mesh, and the last two indices are no triangle. The clipped pass
    // adds the same triangle again, offset by 3.
    EXPECT_EQ(batches[0].indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(batches[0].vertices.size(), 6u);
}

TEST(Batches, WarmRendererReusesBatches) {
    Skeleton s = test::slots_on_root(3);
    show(s, 0, Attachment{region(0, 0, 1, 1)});
    show(s, 1, Attachment{test::clipping({-1, -1, -1, 1, 1, 1, 1, -1})});
    show(s, 2, Attachment{region(0.5f, 0, 1, 1)});
    Renderer r;
    std::vector<RenderBatch> batches;
    build_render_batches(r, s, batches);
    const auto first = all_triangle_slots(batches);
    // The caller's vector still holds the first result, which this build must replace; appended
    // data would make the slot list longer.
    build_render_batches(r, s, batches);
    EXPECT_EQ(all_triangle_slots(batches), first);
    EXPECT_EQ(batches[0].indices, build_render_batches(r, s)[0].indices);
}

}  // namespace
}  // namespace rw
