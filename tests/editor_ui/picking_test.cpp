#include <gtest/gtest.h>

#include <cmath>

#include "editor/ui/viewport/picking.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {

using test::Canvas;

TEST(Picking, BoneDistanceTiesAndBonesWithoutLength) {
    Canvas c;
    const Skeleton& sk = c.app.skeleton;
    struct Case {
        Vec2 p;
        std::optional<size_t> want;
    };
    const Case cases[] = {
        {{50, 3}, 0},                 // along root
        {{50, 12}, std::nullopt},     // beyond 10 units
        {{101, 2}, 1},                // off the joint: the child starting there counts twice as close
        {{100, 0}, 0},                // on the joint both are 0: the lower index
        {{100, 45}, 1},               // along the child
        {{310, 3}, 2},                // a bone without length is a 14-unit segment along its x axis
        {{329, 0}, std::nullopt},     // past that segment and more than 20 from its origin
        {{-9, 0}, 0},                 // behind the origin: half the distance counts
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.y);
        EXPECT_EQ(bone_under_point(sk, k.p, 10, 14), k.want);
    }
    // Inactive bones are never hit.
    Skeleton copy = sk;
    copy.bones[0].active = false;
    EXPECT_EQ(bone_under_point(copy, {50, 3}, 10, 14), std::nullopt);
}

TEST(Picking, ExactlyOverlappingBonesPickTheLowerIndex) {
    SkeletonData doc = test::tool_rig();
    BoneData twin = doc.bones[0];
    twin.name = "twin";
    doc.bones.push_back(twin);
    Canvas c(doc);
    EXPECT_EQ(bone_under_point(c.app.skeleton, {40, 1}, 10, 14), 0u);
}

TEST(Picking, SlotTrianglesTopmostShownEdgesInside) {
    auto tri = [](size_t slot, float x0) {
        RenderBatch b;
        b.vertices = {RenderVertex{}, RenderVertex{}, RenderVertex{}};
        b.vertices[0].x = x0, b.vertices[0].y = 0;
        b.vertices[1].x = x0 + 10, b.vertices[1].y = 0;
        b.vertices[2].x = x0, b.vertices[2].y = 10;
        b.indices = {0, 1, 2};
        b.triangle_slots = {slot};
        return b;
    };
    const std::vector<RenderBatch> batches = {tri(4, 0), tri(7, 0), tri(9, 100)};
    auto all = [](size_t) { return true; };
    EXPECT_EQ(slot_under_point(batches, {2, 2}, all), 7u);  // drawn later
    EXPECT_EQ(slot_under_point(batches, {5, 0}, all), 7u);  // on an edge
    EXPECT_EQ(slot_under_point(batches, {0, 0}, all), 7u);  // on a corner
    EXPECT_EQ(slot_under_point(batches, {9, 9}, all), std::nullopt);
    EXPECT_EQ(slot_under_point(batches, {2, 2}, [](size_t s) { return s != 7; }), 4u);
    EXPECT_EQ(slot_under_point(batches, {101, 1}, all), 9u);
    // Reversed winding is inside too; indices past the vertices are passed over.
    std::vector<RenderBatch> odd = {tri(3, 0)};
    odd[0].indices = {0, 2, 1, 0, 1, 5};
    odd[0].triangle_slots = {3, 8};
    EXPECT_EQ(slot_under_point(odd, {2, 2}, all), 3u);
}

TEST(Picking, SelectionToggles) {
    Canvas c;
    EditorApp& app = c.app;
    app.selection.vertex = 1;
    app.selection.constraint = ConstraintRef{};
    toggle_selection(app, 1, false, false);
    EXPECT_EQ(app.selection.bones, std::vector<size_t>({1}));
    EXPECT_FALSE(app.selection.vertex);
    EXPECT_FALSE(app.selection.constraint);
    toggle_selection(app, 0, true, false);
    toggle_selection(app, 2, false, true);
    EXPECT_EQ(app.selection.bones, std::vector<size_t>({1, 0, 2}));
    toggle_selection(app, 0, true, false);
    EXPECT_EQ(app.selection.bones, std::vector<size_t>({1, 2}));
}

TEST(Picking, BoneTipsWorldToLocalAndRotation) {
    Canvas c;
    const auto& bones = c.app.skeleton.bones;
    EXPECT_EQ(pick_bone_at(bones, {98, 1}, 10), 0u);
    EXPECT_EQ(pick_bone_at(bones, {100, 49}, 10), 1u);
    EXPECT_EQ(pick_bone_at(bones, {300, 0}, 10), std::nullopt);  // no length, no tip
    const Vec2 local = bone_world_to_local(bones[1], {90, 30});
    EXPECT_NEAR(local.x, 30, 1e-4);
    EXPECT_NEAR(local.y, 10, 1e-4);
    const Vec2 v = bone_world_vector_to_local(bones[1], {0, 5});
    EXPECT_NEAR(v.x, 5, 1e-5);
    EXPECT_NEAR(v.y, 0, 1e-5);
    Bone flat = bones[0];
    flat.a = flat.b = flat.c = flat.d = 0;
    EXPECT_EQ(bone_world_to_local(flat, {5, 5}), (Vec2{0, 0}));

    const Vec2 o{0, 0}, s{10, 0};
    auto at = [](float degrees) {
        const double r = degrees * 0.017453292519943295;
        return Vec2{float(10 * std::cos(r)), float(10 * std::sin(r))};
    };
    EXPECT_NEAR(rotate_delta(o, s, at(100), false), 100, 1e-3);
    EXPECT_NEAR(rotate_delta(o, s, at(100), true), 105, 1e-6);
    EXPECT_NEAR(rotate_delta(o, s, at(-7.5f), true), -15, 1e-6);
    EXPECT_NEAR(rotate_delta(o, s, at(-7.4f), true), 0, 1e-6);
    EXPECT_NEAR(rotate_delta(o, s, at(181), false), -179, 1e-3);
    EXPECT_NEAR(rotate_delta(o, at(170), at(-170), false), 20, 1e-3);
}

TEST(Picking, PathLengthsAreCumulative) {
    PathAttachment path;
    // Two points with their handles on the line from (0, 0) to (30, 0), plus a third at (30, 40).
    path.vertices = {-5, 0, 0, 0, 10, 0, /**/ 20, 0, 30, 0, 30, 10, /**/ 30, 30, 30, 40, 30, 50};
    path.update_lengths();
    ASSERT_EQ(path.lengths.size(), 2u);
    EXPECT_NEAR(path.lengths[0], 30, 1e-3);
    EXPECT_NEAR(path.lengths[1], 70, 1e-3);
    path.vertices.resize(12);
    path.closed = true;
    path.update_lengths();
    ASSERT_EQ(path.lengths.size(), 2u);  // closed: the way back is a segment too
    EXPECT_NEAR(path.lengths[0], 30, 1e-3);
    EXPECT_GT(path.lengths[1], 60);
    // A weighted path is left as it is.
    path.bones = std::vector<uint32_t>{1, 0};
    path.lengths = {7};
    path.update_lengths();
    EXPECT_EQ(path.lengths, std::vector<float>({7}));
}

}  // namespace
}  // namespace rw
