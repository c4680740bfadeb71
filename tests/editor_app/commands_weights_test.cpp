/*
 * Checks how a mesh is bound to bones and how a brush changes its weights. Most tests set up a
 * small app with one quad in slot 0, measure its world vertices, run auto_weights or paint_weights
 * and then read the stored mesh back from the document. Two rules run through them: the weights of
 * a vertex add up to one, and the mesh does not move in the setup pose however its influences
 * change. The later tests pose the rig or show a second skin, where an edit must go into that
 * skin's own copy, and follow the deform keys along with it. The numbers are chosen so that
 * results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/app/commands/weights.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

using test::make_bone;
using test::make_slot;

// Four x, y pairs, 20 apart along the sides, so a brush of radius 5 on one corner reaches no
// other.
const float corners[8] = {-10, -10, 10, -10, 10, 10, -10, 10};

// A quad on bones that all sit at the origin unturned, so local positions are world positions.
MeshAttachment weighted_quad(const std::vector<std::vector<std::pair<uint32_t, float>>>& perVertex) {
    // Copied from the shared test mesh for its UVs and triangles; the vertices and bones are
    // rebuilt below.
    MeshAttachment m = *test::make_mesh("quad").get<MeshAttachment>();
    std::vector<uint32_t> bones;
    m.vertices.clear();
    for (size_t v = 0; v < 4; ++v) {
        // The lists repeat when there are fewer than four, so a single list weights all corners
        // alike.
        const auto& list = perVertex[v % perVertex.size()];
        // A weighted mesh keeps two parallel lists: bones holds a count and then that many bone
        // indices per vertex, and vertices holds x, y, weight for each influence. {{1, 0.2}, {2,
        // 0.8}} gives bones 2, 1, 2 and six floats.
        bones.push_back(static_cast<uint32_t>(list.size()));
        for (auto [bone, weight] : list) {
            bones.push_back(bone);
            m.vertices.insert(m.vertices.end(), {corners[2 * v], corners[2 * v + 1], weight});
        }
    }
    m.bones = bones;
    return m;
}

// The root and two more bones of length 0 lie at the origin, and the slot hangs on the root. Bones
// passed in are appended, so their indices start at 3.
EditorApp app_with(Attachment mesh, std::vector<BoneData> bones = {}) {
    SkeletonData d;
    d.bones = {make_bone("root", std::nullopt, 0, 0, 0, 0), make_bone("b1", 0, 0, 0, 0, 0),
               make_bone("b2", 0, 0, 0, 0, 0)};
    for (auto& b : bones) d.bones.push_back(std::move(b));
    d.slots = {make_slot("s", 0, "quad")};
    d.skins = {Skin("default")};
    d.defaultSkin = 0;
    d.skins[0].set_attachment(0, "quad", std::move(mesh));
    EditorApp app;
    app.document = std::move(d);
    // The runtime skeleton is built from the document, so it has to follow the document's
    // assignment and come before the pose.
    app.rebuild_runtime();
    app.apply_pose_at(0);
    return app;
}

// World vertices as the app would show them now. The indices are checked first, then the runtime
// is rebuilt from the document, so a change made to the document alone is included. The result
// holds an x, y pair per vertex whether the mesh is weighted or not, which makes states before and
// after a binding comparable.
std::vector<float> shown_world(EditorApp& app) {
    EXPECT_EQ(test::validate_indices(app.document), "");
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
    const auto& a = app.skeleton.slots[0].attachment;
    std::vector<float> out(a->vertex_data()->world_length());
    compute_world_vertices(*a->vertex_data(), app.skeleton, 0, 0, out.size(), out, 0, 2);
    return out;
}

// Reads the default skin. The reference points into the stored attachment, so take it again after
// a command that may replace the mesh.
const MeshAttachment& stored(const EditorApp& app) {
    return *app.document.skins[0].get_attachment(0, "quad")->get<MeshAttachment>();
}

// Per vertex the (bone, weight) influences of a weighted mesh.
std::vector<std::vector<std::pair<size_t, float>>> weights_of(const MeshAttachment& m) {
    std::vector<std::vector<std::pair<size_t, float>>> out;
    const auto& g = *m.bones;
    size_t v = 0;
    // Two cursors move at different speeds: i passes over one count and then one entry per
    // influence, while v moves three floats per influence, with the weight at v + 2. The mesh must
    // be weighted.
    for (size_t i = 0; i < g.size();) {
        const size_t n = g[i++];
        auto& list = out.emplace_back();
        for (size_t k = 0; k < n; ++k, ++i, v += 3) list.emplace_back(g[i], m.vertices[v + 2]);
    }
    return out;
}

void expect_sums_to_one(const MeshAttachment& m) {
    for (const auto& list : weights_of(m)) {
        float sum = 0;
        for (auto [bone, w] : list) sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-5);
    }
}

void expect_same_place(const std::vector<float>& before, const std::vector<float>& after) {
    // Stops here on different sizes, as the loop below indexes both lists by the first one's
    // length.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-3) << i;
}

TEST(BoneSegmentWeights, DistanceToTheSegmentAtLeastOne) {
    SkeletonData d;
    d.bones = {make_bone("root", std::nullopt, 0, 0, 0, 10), make_bone("point", 0, 0, 0, 0, 0)};
    Skeleton s(std::make_shared<const SkeletonData>(d));
    // The distances are measured in world space, so the bones need their world transforms before
    // the call.
    s.update_world_transform(PhysicsMode::None);
    struct Case {
        const char* name;
        size_t bone;
        float x, y, expected;
    };
    // The weight is one over the squared distance to the bone's segment, with the distance held to
    // at least 1. Beside the middle the distance is 3, giving 1/9. Past the tip it runs from (10,
    // 0) to (13, 4), which is 5 and gives 1/25. The zero-length bone counts as reaching (1, 0), so
    // (3, 3) gives 1/(4 + 9).
    const Case cases[] = {
        {"beside the middle", 0, 5, 3, 1.0f / 9},
        {"closer than 1", 0, 5, 0.5f, 1},
        {"behind the origin", 0, -4, 0, 1.0f / 16},
        {"past the tip", 0, 13, 4, 1.0f / 25},
        {"length below 1 counts as 1", 1, 3, 3, 1.0f / (2 * 2 + 3 * 3)},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<size_t, float>> out;
        bone_segment_weights({c.bone}, s.bones, c.x, c.y, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].first, c.bone);
        // A single bone yields 1/9 and not 1, so the function returns raw weights and leaves
        // scaling to the caller.
        EXPECT_NEAR(out[0].second, c.expected, 1e-6) << c.name;
    }
}

TEST(AutoWeights, MessagesAndNoSnapshot) {
    EditorApp region = app_with(test::make_region("quad"));
    auto_weights(region, 0, {1});
    EXPECT_EQ(region.status, "Auto-Weights: Slot hat kein Mesh");
    EditorApp mesh = app_with(test::make_mesh("quad"));
    auto_weights(mesh, 0, {});
    EXPECT_EQ(mesh.status, "Auto-Weights: Bones auswählen (Strg+Klick)");
    // A refused call explains itself in the status and must not leave an undo step that would undo
    // nothing.
    EXPECT_TRUE(region.undo_stack.empty() && mesh.undo_stack.empty());
    // An unweighted mesh gives no weights at all, which differs from a weighted mesh in which the
    // bone has weight 0.
    EXPECT_FALSE(bone_vertex_weights(mesh, 0, 0)) << "unweighted";
}

TEST(AutoWeights, OneBoneSixBonesAndTwoNearBones) {
    {
        // The bone is moved and turned, so a binding that kept the old coordinates without
        // converting them into the bone's space would shift the quad.
        EditorApp app = app_with(test::make_mesh("quad"), {make_bone("far", 0, 100, 40, 30, 10)});
        const auto before = shown_world(app);
        auto_weights(app, 0, {3});
        EXPECT_EQ(app.status, "Mesh 'quad' an 1 Bones gebunden");
        EXPECT_EQ(app.undo_stack.size(), 1u);
        for (const auto& list : weights_of(stored(app))) {
            ASSERT_EQ(list.size(), 1u);
            // Compared exactly: with one bone, scaling divides the raw weight by itself.
            EXPECT_EQ(list[0], (std::pair<size_t, float>{3, 1.0f}));
        }
        expect_same_place(before, shown_world(app));
    }
    {
        std::vector<BoneData> six;
        for (int i = 0; i < 6; ++i) six.push_back(make_bone("b" + std::to_string(i + 3), 0, 15.0f * i - 30, 20, 90.0f * i, 5));
        EditorApp app = app_with(test::make_mesh("quad"), six);
        const auto before = shown_world(app);
        auto_weights(app, 0, {3, 4, 5, 6, 7, 8});
        EXPECT_EQ(app.status, "Mesh 'quad' an 6 Bones gebunden");
        // Six bones are bound, but a vertex keeps at most four influences. The weights have to be
        // scaled after the cut, or their sum would fall short of one.
        for (const auto& list : weights_of(stored(app))) EXPECT_EQ(list.size(), 4u);
        expect_sums_to_one(stored(app));
        expect_same_place(before, shown_world(app));
    }
    {
        // Two bones crossing every vertex within distance 1: half each.
        MeshAttachment tiny = *test::make_mesh("quad").get<MeshAttachment>();
        // Shrinks the quad so far that both raw weights hit their upper limit of 1; scaled, that
        // is 1 / (1 + 1) = 0.5 for either bone.
        for (float& v : tiny.vertices) v *= 0.02f;
        EditorApp app = app_with(Attachment{tiny});
        auto_weights(app, 0, {1, 2});
        for (const auto& list : weights_of(stored(app))) {
            ASSERT_EQ(list.size(), 2u);
            EXPECT_FLOAT_EQ(list[0].second, 0.5f);
            EXPECT_FLOAT_EQ(list[1].second, 0.5f);
        }
    }
}

TEST(AutoWeights, DropsTheMeshDeformKeysAndKeepsAWeightedMeshInPlace) {
    std::vector<BoneData> extra{make_bone("turned", 0, 5, 5, 40, 20)};
    EditorApp app = app_with(Attachment{weighted_quad({{{1, 0.5f}, {2, 0.5f}}})}, extra);
    // Both bones lay at the origin, and turning one splits the two influences. A vertex now lies
    // at their weighted mean, so the new binding has to start from the computed world position and
    // not from one influence's coordinates.
    app.document.bones[1].rotation = 30;  // the influences no longer agree on where a vertex is
    app.rebuild_runtime();
    app.apply_pose_at(0);
    DeformTimeline deform;
    deform.slot = 0;
    deform.attachment = app.document.skins[0].get_attachment(0, "quad");
    deform.times = {0};
    deform.vertices = {std::vector<float>(8, 1.0f)};
    deform.curves = {Curve::linear()};
    std::vector<Timeline> list{Timeline{deform}, test::curve_timeline(BoneTimeline(TimelineKind::Rotate, 0))};
    app.document.animations = {std::make_shared<const Animation>("a", std::move(list), 1.0f)};
    const auto before = shown_world(app);
    auto_weights(app, 0, {3, 0});
    // Deform keys are laid out for the old influences and would not fit the new ones, so the
    // mesh's deform timeline goes. The rotate timeline does not concern the mesh and stays.
    ASSERT_EQ(app.document.animations[0]->timelines.size(), 1u);
    EXPECT_EQ(app.document.animations[0]->timelines[0].kind(), TimelineKind::Rotate);
    expect_sums_to_one(stored(app));
    expect_same_place(before, shown_world(app));
}

// The expected influences are in stored order: an influence the dab adds comes last, and one whose
// weight reaches zero is gone from the list.
struct DabCase {
    const char* name;
    WeightPaintOp op;
    float strength;
    std::vector<std::pair<uint32_t, float>> vertex0;         // influences of vertex 0
    std::vector<std::pair<size_t, float>> expected;          // vertex 0 afterwards
};

TEST(PaintWeights, OneDabAtTheCentre) {
    // At the brush centre the full strength applies, and the other influences share what is left.
    // Adding 0.5 to 0.2 gives 0.7, so bone 2 shrinks from 0.8 to 0.3. Subtracting 1 takes bone 1
    // to nothing and bone 2 to 1. A lone influence has no other bone to pass its weight to, so it
    // stays at 1.
    const DabCase cases[] = {
        {"add", WeightPaintOp::Add, 0.5f, {{1, 0.2f}, {2, 0.8f}}, {{1, 0.7f}, {2, 0.3f}}},
        {"subtract to nothing", WeightPaintOp::Subtract, 1, {{1, 0.2f}, {2, 0.8f}}, {{2, 1}}},
        {"subtract the only influence", WeightPaintOp::Subtract, 1, {{1, 1}}, {{1, 1}}},
        {"add a new influence", WeightPaintOp::Add, 0.25f, {{2, 1}}, {{2, 0.75f}, {1, 0.25f}}},
        {"set full", WeightPaintOp::Set, 1, {{1, 0.2f}, {2, 0.8f}}, {{1, 1}}},
    };
    for (const DabCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The other three corners hang on bone 2 alone, so a dab that strayed to them would show
        // up as a new influence.
        EditorApp app = app_with(Attachment{weighted_quad({c.vertex0, {{2, 1}}, {{2, 1}}, {{2, 1}}})});
        // Radius, strength and operation, in that order.
        app.brush = {5, c.strength, c.op};
        const auto before = shown_world(app);
        // Paints bone 1 into slot 0 with the centre on vertex 0 at (-10, -10).
        paint_weights(app, 0, 1, -10, -10);
        const auto w = weights_of(stored(app));
        ASSERT_EQ(w[0].size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(w[0][i].first, c.expected[i].first);
            EXPECT_NEAR(w[0][i].second, c.expected[i].second, 1e-5);
        }
        EXPECT_EQ(w[1], (std::vector<std::pair<size_t, float>>{{2, 1}})) << "outside the radius";
        expect_sums_to_one(stored(app));
        // The bones of this quad coincide, so whatever the weights are, the place must stay the
        // same.
        expect_same_place(before, shown_world(app));
        EXPECT_TRUE(app.undo_stack.empty()) << "the stroke's caller takes the snapshot";
        EXPECT_TRUE(app.modified);
    }
}

TEST(PaintWeights, RimSmoothAndDeformLayout) {
    {
        // Vertex 1 sits exactly on the rim: q = 0.
        EditorApp app = app_with(Attachment{weighted_quad({{{1, 0.2f}, {2, 0.8f}}})});
        app.brush = {20, 1, WeightPaintOp::Add};
        paint_weights(app, 0, 1, -10, -10);
        // The distance is 20, equal to the radius, so the brush has faded to nothing and bone 1
        // keeps its 0.2 even at full strength.
        EXPECT_NEAR(weights_of(stored(app))[1][0].second, 0.2f, 1e-6);
    }
    {
        // Smoothing reads the weights from before the dab: vertex 0's neighbours 1, 2 and 3 hold 0, 0.6, 0.
        EditorApp app = app_with(Attachment{weighted_quad({{{1, 0.9f}, {2, 0.1f}}, {{2, 1}}, {{1, 0.6f}, {2, 0.4f}}, {{2, 1}}})});
        app.brush = {1, 1, WeightPaintOp::Smooth};
        paint_weights(app, 0, 1, -10, -10);
        // The mean of the neighbours is (0 + 0.6 + 0) / 3 = 0.2, and full strength at the centre
        // replaces the old 0.9 with it.
        EXPECT_NEAR(weights_of(stored(app))[0][0].second, 0.2f, 1e-5);
    }
    {
        EditorApp app = app_with(Attachment{weighted_quad({{{2, 1}}})});
        DeformTimeline deform;
        deform.slot = 0;
        deform.attachment = app.document.skins[0].get_attachment(0, "quad");
        deform.times = {0};
        deform.vertices = {{1, 2, 3, 4, 5, 6, 7, 8}};
        deform.curves = {Curve::linear()};
        app.document.animations = {std::make_shared<const Animation>("a", std::vector<Timeline>{Timeline{deform}}, 1.0f)};
        // Radius 1 touches vertex 0 alone, so the rest of the deform frame must come through
        // unchanged.
        app.brush = {1, 0.5f, WeightPaintOp::Add};
        paint_weights(app, 0, 2, -10, -10);  // weights only: nothing to carry over
        // Bone 2 already has the full weight, so no influence is added and the frame keeps its
        // eight floats.
        EXPECT_EQ(app.document.animations[0]->timelines[0].get<DeformTimeline>()->vertices[0].size(), 8u);
        paint_weights(app, 0, 1, -10, -10);  // vertex 0 gains an influence
        // A deform frame holds one x, y offset per influence. Vertex 0 now has two, so its offset
        // (1, 2) is written twice and the other vertices' values move back by two floats. Without
        // that, later vertices would read their neighbours' offsets.
        EXPECT_EQ(app.document.animations[0]->timelines[0].get<DeformTimeline>()->vertices[0],
                  (std::vector<float>{1, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST(PaintWeights, AnUnweightedMeshIsBoundFirst) {
    EditorApp app = app_with(test::make_mesh("quad"));
    const auto before = shown_world(app);
    app.brush = {100, 0.5f, WeightPaintOp::Add};
    paint_weights(app, 0, 1, 0, 0);
    // Binding takes its own undo step, unlike a dab on a mesh that is already weighted.
    EXPECT_EQ(app.undo_stack.size(), 1u) << "the binding's snapshot";
    const auto weights = bone_vertex_weights(app, 0, 1);
    ASSERT_TRUE(weights);
    ASSERT_EQ(weights->size(), 4u);
    // The brush of radius 100 around the middle covers all four corners, so bone 1 gains weight at
    // each.
    for (float w : *weights) EXPECT_GT(w, 0.0f);
    const auto root = bone_vertex_weights(app, 0, 0);
    ASSERT_TRUE(root);
    // The mesh was first bound to the slot's bone, the root, so what bone 1 gained is exactly what
    // the root gave up.
    for (size_t v = 0; v < 4; ++v) EXPECT_NEAR((*root)[v] + (*weights)[v], 1.0f, 1e-5);
    expect_sums_to_one(stored(app));
    expect_same_place(before, shown_world(app));
    // A bone without influence in a weighted mesh reads as 0 for a vertex, not as a missing list.
    EXPECT_EQ((*bone_vertex_weights(app, 0, 2))[0], 0.0f);
}

// Bone 3 "arm" sits at (100, 0) under the root; in animate mode a held pose turns it by 90°, so a
// vertex at arm-local (50, 0) is at (150, 0) in the setup pose and at (100, 50) in the posed rig.
struct PosedCase {
    const char* name;
    Attachment mesh;
    size_t slotBone, painted;
    float strength;
    std::vector<float> posed;  // vertex 0 after the dab, in the posed rig
};

TEST(PaintWeights, APosedRigKeepsTheSetupMesh) {
    // Builds a mesh of one vertex that lies at (150, 0) in the setup pose. Without weights the
    // coordinates are in the arm's space, which fits a slot on the arm; with weights each
    // influence gets its own bone's coordinates.
    const auto one_vertex = [](std::optional<std::vector<std::pair<uint32_t, float>>> weights) {
        MeshAttachment m = *test::make_mesh("quad").get<MeshAttachment>();
        m.regionUVs = m.uvs = {0, 0};
        m.worldVerticesLength = 2;
        // Triangles refer to vertices by index, and with a single vertex left the old ones would
        // point past the end.
        m.triangles.clear();
        if (!weights) {
            m.vertices = {50, 0};  // in the arm's space
        } else {
            m.bones = std::vector<uint32_t>{static_cast<uint32_t>(weights->size())};
            m.vertices.clear();
            for (auto [bone, w] : *weights) {
                m.bones->push_back(bone);
                // The same point seen from two bones: 50 along the arm, which itself stands at
                // 100, or 150 from the root.
                m.vertices.insert(m.vertices.end(), {bone == 3 ? 50.0f : 150.0f, 0, w});
            }
        }
        return Attachment{m};
    };
    const PosedCase cases[] = {
        // Weights only: 0.25·(150, 0) + 0.75·(100, 50).
        {"existing influences", one_vertex({{{0, 0.5f}, {3, 0.5f}}}), 0, 3, 0.25f, {112.5f, 37.5f}},
        // The new arm influence is placed from the setup pose, (50, 0), not from the turned arm.
        {"new influence", one_vertex({{{0, 1}}}), 0, 3, 0.5f, {125, 25}},
        // Bound to its own bone on the first dab, then the root gains (150, 0) in its frame.
        {"unweighted", one_vertex(std::nullopt), 3, 0, 0.5f, {125, 25}},
    };
    for (const PosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = app_with(c.mesh, {make_bone("arm", 0, 100, 0, 0, 100)});
        // The slot's bone decides in whose space an unweighted mesh lies, so it is set before the
        // runtime is rebuilt and the first measurement taken.
        app.document.slots[0].bone = c.slotBone;
        app.rebuild_runtime();
        app.time = 0;
        // Measured before animate mode is switched on, so this is the setup pose, which the dab
        // must not change.
        const auto setupBefore = shown_world(app);
        ASSERT_NEAR(setupBefore[0], 150, 1e-3);
        app.animate_mode = true;
        // The pose holds the arm at its place, x = 100, and turns it by 90 degrees, so its local
        // (50, 0) lands on (100, 50).
        PoseOverride turned;
        turned.bone = 3;
        turned.x = 100;
        turned.rotation = 90;
        app.pose_overrides = {turned};
        app.apply_pose_at(0);
        app.brush = {5, c.strength, WeightPaintOp::Add};
        const auto posedBefore = shown_world(app);
        // The dab goes where the vertex is seen in the posed rig. In the first case that is
        // halfway between (150, 0) and (100, 50), at (125, 25); the setup position would lie
        // outside the radius of 5.
        paint_weights(app, 0, c.painted, posedBefore[0], posedBefore[1]);
        // In the posed rig the vertex may move, because its weight shifts between a turned bone
        // and one at rest.
        expect_same_place(c.posed, shown_world(app));
        app.animate_mode = false;
        // Back in the setup pose both influences must meet at (150, 0) again. An influence placed
        // from the posed rig would pass the check above and fail here.
        expect_same_place(setupBefore, shown_world(app));
    }
}

// One key at time 0 for the mesh in slot 0; the frame has to match the layout of the mesh's
// influences.
DeformTimeline deform_of(std::shared_ptr<const Attachment> mesh, std::vector<float> frame) {
    DeformTimeline deform;
    deform.slot = 0;
    deform.attachment = std::move(mesh);
    deform.times = {0};
    deform.vertices = {std::move(frame)};
    deform.curves = {Curve::linear()};
    return deform;
}

// The default skin holds the mesh, a deform key for it, and skin "alt" (empty) is shown.
EditorApp shown_under_alt(Attachment mesh) {
    EditorApp app = app_with(std::move(mesh));
    const auto original = app.document.skins[0].get_attachment(0, "quad");
    std::vector<Timeline> list{Timeline{deform_of(original, std::vector<float>(8, 1.0f))}};
    app.document.animations = {std::make_shared<const Animation>("a", std::move(list), 1.0f)};
    app.document.skins.push_back(Skin("alt"));
    // The runtime must know the new skin before it can be selected, and the slots must be reset
    // after the selection so that they look up their attachments under it. The empty skin has no
    // quad, so the default skin's mesh is shown.
    app.rebuild_runtime();
    app.skeleton.set_skin(1);
    app.skeleton.set_slots_to_setup_pose();
    app.apply_pose_at(0);
    return app;
}

// A plain function pointer suffices for edit because the lambdas capture nothing.
struct SkinCase {
    const char* name;
    Attachment mesh;
    void (*edit)(EditorApp&);
};

// The index of the deform timeline keyed on this very attachment (the list stands in the order a
// reload gives, which puts a skin's copy where its skin's name sorts).
size_t deform_of(const SharedList<Timeline>& timelines, const std::shared_ptr<const Attachment>& attachment) {
    for (size_t i = 0; i < timelines.size(); ++i)
        if (const auto* d = timelines[i].get<DeformTimeline>(); d && d->attachment == attachment) return i;
    return timelines.size();
}

TEST(MeshWeights, UnderAnotherSkinTheEditIsThatSkinsOwnCopy) {
    const SkinCase cases[] = {
        {"auto weights", test::make_mesh("quad"), [](EditorApp& app) { auto_weights(app, 0, {1, 2}); }},
        {"a dab that adds an influence", Attachment{weighted_quad({{{2, 1}}})},
         [](EditorApp& app) {
             // A dab on a weighted mesh takes no snapshot of its own. Without this call the undo
             // at the end would have nothing to go back to; the other two cases bind the mesh,
             // which takes one itself.
             app.push_undo();  // the stroke's, as the viewport takes it
             app.brush = {5, 0.5f, WeightPaintOp::Add};
             paint_weights(app, 0, 1, -10, -10);
         }},
        {"a dab on an unweighted mesh", test::make_mesh("quad"),
         [](EditorApp& app) {
             app.brush = {100, 0.5f, WeightPaintOp::Add};
             paint_weights(app, 0, 1, 0, 0);
         }},
    };
    for (const SkinCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = shown_under_alt(c.mesh);
        // Held from before the edit, together with the animation, to show afterwards that the
        // default skin still has the very same values.
        const auto original = app.document.skins[0].get_attachment(0, "quad");
        const auto animation = app.document.animations[0];
        const std::string before = to_json_text(app.document);
        const auto world = shown_world(app);
        c.edit(app);

        // The default skin's mesh and its deform key are the very same values; a dab's copy takes a
        // timeline of its own, a binding's none.
        EXPECT_EQ(app.document.skins[0].get_attachment(0, "quad"), original);
        const auto& timelines = app.document.animations[0]->timelines;
        ASSERT_GE(timelines.size(), 1u);
        const size_t kept = deform_of(timelines, original);
        ASSERT_LT(kept, timelines.size());
        // The default mesh's timeline must be shared with the animation from before the edit, not
        // merely equal to it.
        EXPECT_TRUE(timelines.shares(kept, animation->timelines, 0));
        // A dab keeps the influences' layout or adapts the keys to it, so the copy gets its own
        // timeline. Binding discards the layout, so just the original's timeline remains.
        EXPECT_EQ(timelines.size(), c.mesh.get<MeshAttachment>()->bones ? 2u : 1u);
        const auto copy = app.document.skins[1].get_attachment(0, "quad");
        ASSERT_TRUE(copy);
        ASSERT_TRUE(copy->get<MeshAttachment>()->bones);
        // With equal keys, the deform timelines of the copy and of the original could not be told
        // apart.
        EXPECT_NE(Attachment::deform_key(*copy), Attachment::deform_key(*original));
        // The runtime has to show the new copy straight after the edit, before the next rebuild.
        EXPECT_EQ(app.skeleton.slots[0].attachment, copy);
        expect_same_place(world, shown_world(app));
        const test::JsonRoundTrip saved = test::json_round_trip(app.document);
        EXPECT_EQ(saved.error, "");
        EXPECT_EQ(saved.second, saved.third);
        EXPECT_EQ(saved.summary, saved.summaryRead);

        // One undo gives back both skins as they were.
        ASSERT_EQ(app.undo_stack.size(), 1u);
        app.undo();
        EXPECT_EQ(to_json_text(app.document), before);
        EXPECT_EQ(app.document.skins[0].get_attachment(0, "quad"), original);
        EXPECT_TRUE(app.document.skins[1].attachments.empty());
    }
}

TEST(MeshWeights, TheCopysOwnDeformKeysFollowItsLayout) {
    EditorApp app = shown_under_alt(Attachment{weighted_quad({{{2, 1}}})});
    app.brush = {1, 0.5f, WeightPaintOp::Add};
    // Bone 2 already holds all the weight, so the values stay as they are, yet the edit still
    // gives the second skin its own mesh.
    paint_weights(app, 0, 2, -10, -10);  // weights only: alt gets its copy, with the keys as they are
    const auto copy = app.document.skins[1].get_attachment(0, "quad");
    ASSERT_TRUE(copy);
    ASSERT_EQ(app.document.animations[0]->timelines.size(), 2u);
    const size_t copied = deform_of(app.document.animations[0]->timelines, copy);
    ASSERT_LT(copied, 2u);
    // Animations are stored as const shared values, so the key is changed on a copy, which then
    // takes the animation's place in the document.
    auto animation = std::make_shared<Animation>(*app.document.animations[0]);
    // Eight different numbers, so that the copy's frame cannot be mistaken for the original's,
    // which is all ones.
    animation->timelines.edit(copied).get<DeformTimeline>()->vertices[0] = {1, 2, 3, 4, 5, 6, 7, 8};
    app.document.animations[0] = animation;
    const std::string saved = to_json_text(app.document);
    // Written under its own skin, the copy's key reads back as the copy's.
    EXPECT_EQ(test::json_round_trip(app.document).second, saved);

    paint_weights(app, 0, 1, -10, -10);  // vertex 0 gains an influence
    const auto& timelines = app.document.animations[0]->timelines;
    ASSERT_EQ(timelines.size(), 2u);
    // Both timelines are looked up anew, because the dab may have replaced the mesh that the
    // second skin's timeline is keyed on.
    const size_t own = deform_of(timelines, app.document.skins[0].get_attachment(0, "quad"));
    const size_t alt = deform_of(timelines, app.document.skins[1].get_attachment(0, "quad"));
    ASSERT_LT(own, 2u);
    ASSERT_LT(alt, 2u);
    EXPECT_EQ(timelines[own].get<DeformTimeline>()->vertices[0], std::vector<float>(8, 1.0f));
    // Vertex 0 of the copy has two influences now, so its offset (1, 2) stands twice, while the
    // original's frame above keeps eight floats.
    EXPECT_EQ(timelines[alt].get<DeformTimeline>()->vertices[0], (std::vector<float>{1, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The new influence went into the second skin's copy; the default mesh still has one for
    // vertex 0.
    EXPECT_EQ(weights_of(*app.document.skins[0].get_attachment(0, "quad")->get<MeshAttachment>())[0].size(), 1u);
}

}  // namespace
}  // namespace rw
