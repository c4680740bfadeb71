/*
 * Loads the binary fixture into a SkeletonData and checks what became of each section: indices
 * resolved, 3.8 mixes and curves converted, deforms made absolute. The expected numbers come from
 * the fixture, so a change there has to be followed here. Two helpers look up attachments and
 * timelines by name or kind and give null when the lookup fails. The remaining checks cover
 * scaling and the error for empty input.
 */
#include <gtest/gtest.h>

#include "format/json.h"
#include "format/skel_binary.h"
#include "tests/format/skel_fixture.h"

using namespace rw;

namespace {

// The pointer is borrowed from d and must not be used after d is gone. An unknown skin or slot
// name gives null.
const Attachment* entry(const SkeletonData& d, const char* skin, const char* slot, const char* key) {
    auto s = d.find_skin(skin);
    auto i = d.find_slot(slot);
    if (!s || !i) return nullptr;
    return d.skins[*s].get_attachment(*i, key).get();
}

// Returns the first timeline of the kind, which is enough here because the walk animation has no
// kind twice.
template <class T>
const T* timeline(const Animation& a, TimelineKind kind) {
    for (const Timeline& t : a.timelines)
        if (t.kind() == kind) return t.get<T>();
    return nullptr;
}

TEST(LoadSkel, FullFixtureReadsToTheSkeleton) {
    auto loaded = load_skel(test::full_skel_fixture(), nullptr, 1);
    ASSERT_TRUE(loaded) << loaded.error().display();
    const SkeletonData& d = *loaded;
    EXPECT_TRUE(LEGACY_JSON);
    EXPECT_EQ(d.version, "3.8.99");
    EXPECT_EQ(std::tie(d.x, d.y, d.width, d.height, d.fps), std::make_tuple(-1.5f, 2.5f, 100.0f, 200.0f, 24.0f));
    EXPECT_EQ(d.images, "./img/");

    // ASSERT leaves the test on failure, so the indexing below is not reached with too few bones.
    ASSERT_EQ(d.bones.size(), 3u);
    EXPECT_EQ(d.bones[2].name, "arm");
    EXPECT_EQ(d.bones[2].parent, 1u);
    EXPECT_EQ(d.bones[2].inherit, Inherit::NoScaleOrReflection);
    EXPECT_EQ(std::tie(d.bones[0].rotation, d.bones[0].x, d.bones[0].length), std::make_tuple(10.5f, 1.25f, 20.0f));
    EXPECT_TRUE(d.bones[1].skinRequired);

    ASSERT_EQ(d.slots.size(), 4u);
    EXPECT_EQ(d.slots[0].attachment, "head");
    EXPECT_EQ(d.slots[1].blend, BlendMode::Additive);
    ASSERT_TRUE(d.slots[1].dark.has_value());
    // The dark colour was written as 0x00336699; blue is its lowest byte.
    EXPECT_FLOAT_EQ(d.slots[1].dark->b, 0x99 / 255.0f);

    ASSERT_EQ(d.ik.size(), 1u);
    EXPECT_EQ(d.ik[0].bones, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(std::tie(d.ik[0].mix, d.ik[0].softness, d.ik[0].compress), std::make_tuple(0.5f, 2.5f, true));
    ASSERT_EQ(d.transform.size(), 1u);
    // The 3.8 mixes: translateMix for x and y, scaleMix for both scales.
    EXPECT_EQ(std::tie(d.transform[0].mixX, d.transform[0].mixY, d.transform[0].mixScaleY, d.transform[0].mixShearY),
              std::make_tuple(0.5f, 0.5f, 0.25f, 0.125f));
    ASSERT_EQ(d.path.size(), 1u);
    // This indexes the slots, where 1 is s-body.
    EXPECT_EQ(d.path[0].target, 1u);
    EXPECT_EQ(d.path[0].spacingMode, SpacingMode::Fixed);

    ASSERT_EQ(d.skins.size(), 2u);
    EXPECT_EQ(d.defaultSkin, 0u);
    // The skin keeps its ik, transform and path constraints in one list, one of each here.
    EXPECT_EQ(d.skins[1].constraints.size(), 3u);
    // A missing attachment gives -1, which fails the comparison below instead of dereferencing
    // null.
    const auto kind = [&](const char* skin, const char* slot, const char* key) {
        const Attachment* a = entry(d, skin, slot, key);
        return a ? static_cast<int>(a->kind()) : -1;
    };
    EXPECT_EQ(kind("default", "s-head", "head"), static_cast<int>(AttachmentKind::Region));
    EXPECT_EQ(kind("default", "s-head", "mesh"), static_cast<int>(AttachmentKind::Mesh));
    EXPECT_EQ(kind("default", "s-body", "box"), static_cast<int>(AttachmentKind::BoundingBox));
    EXPECT_EQ(kind("default", "s-body", "curve"), static_cast<int>(AttachmentKind::Path));
    EXPECT_EQ(kind("default", "s-body", "tip"), static_cast<int>(AttachmentKind::Point));
    EXPECT_EQ(kind("default", "s-clip", "clip"), static_cast<int>(AttachmentKind::Clipping));
    EXPECT_EQ(entry(d, "default", "s-clip", "clip")->get<ClippingAttachment>()->end, 3u);
    const auto* box = entry(d, "default", "s-body", "box")->get<BoundingBoxAttachment>();
    // Runs of a count and its bone indices: one bone, 0, for the first vertex, then two bones, 1
    // and 2, for the second. Positions and weights are not in this list.
    EXPECT_EQ(box->bones, (std::vector<uint32_t>{1, 0, 2, 1, 2}));
    const auto* link = entry(d, "alt", "s-head", "link")->get<MeshAttachment>();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->parent, nullptr);
    EXPECT_EQ(link->parent->name(), "mesh");
    // The link has no vertices in the file; these are those of its parent mesh.
    EXPECT_EQ(link->vertices, (std::vector<float>{0, 0, 10, 0, 0, 10}));

    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(std::tie(d.events[0].name, d.events[0].int_, d.events[0].audio), std::make_tuple("hit", -2, "hit.wav"));

    ASSERT_EQ(d.animations.size(), 2u);
    // The fixture writes walk first, yet idle comes out at index 0.
    EXPECT_EQ(d.animations[0]->name, "idle");
    EXPECT_TRUE(d.animations[0]->timelines.empty());
    const Animation& walk = *d.animations[1];
    // 3 slot, 4 bone, 1 ik, 1 transform, 3 path and 1 deform timeline, plus draw order and events.
    EXPECT_EQ(walk.timelines.size(), 15u);
    EXPECT_EQ(walk.duration, 1);
    using K = TimelineKind;
    const auto* rotate = timeline<BoneTimeline>(walk, K::Rotate);
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->curves.values, (std::vector<float>{0, 90}));
    const auto* color = timeline<ColorTimeline>(walk, K::Rgba);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->curves.curves[0], Curve::stepped());
    // The 3.8 relative curve of the two-colour frame, now in absolute time and value units.
    const auto* twoColor = timeline<ColorTimeline>(walk, K::Rgba2);
    ASSERT_NE(twoColor, nullptr);
    // The frames lie at 0 and 0.5, so the times 0.25 and 0.75 become 0.125 and 0.375. Red falls
    // from 1 to 0, so the relative values 0 and 1 become 1 and 0.
    EXPECT_EQ(twoColor->curves.curves[0], Curve::bezier(0.125f, 1, 0.375f, 0));
    const auto* ik = timeline<IkConstraintTimeline>(walk, K::IkConstraint);
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->flags, (std::vector<IkFrame>{{-1, true, false}, {1, false, true}}));
    // Mix and softness alternate, one pair per frame.
    EXPECT_EQ(ik->curves.values, (std::vector<float>{1, 0, 0.5f, 3}));
    const auto* transform = timeline<ConstraintTimeline>(walk, K::TransformConstraint);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->curves.values, (std::vector<float>{1, 0.5f, 0.5f, 0.25f, 0.25f, 0.125f}));
    const auto* deform = timeline<DeformTimeline>(walk, K::Deform);
    ASSERT_NE(deform, nullptr);
    // Frames hold whole shapes, not offsets: the second vertex (10, 0) plus (1.5, -1.5) gives
    // (11.5, -1.5).
    EXPECT_EQ(deform->vertices[0], (std::vector<float>{0, 0, 11.5f, -1.5f, 0, 10}));
    EXPECT_EQ(deform->curves[0], Curve::bezier(0.5f, 0.25f, 0.75f, 0.5f));
    const auto* drawOrder = timeline<DrawOrderTimeline>(walk, K::DrawOrder);
    ASSERT_NE(drawOrder, nullptr);
    // s-head moves from 0 to 2 and s-extra from 3 to 0; s-body and s-clip fill the free places 1
    // and 3 in their old order.
    EXPECT_EQ(drawOrder->orders[0], (std::vector<size_t>{3, 1, 0, 2}));
    const auto* events = timeline<EventTimeline>(walk, K::Event);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->events.size(), 2u);
    EXPECT_EQ(std::tie(events->events[0].name, events->events[0].int_, events->events[0].string),
              std::make_tuple("hit", -5, "boom"));
    EXPECT_EQ(events->events[1].string, "");  // "step" has no string of its own

    // Scaling happens once, in the JSON reader.
    auto scaled = load_skel(test::full_skel_fixture(), nullptr, 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->bones[0].x, 2.5f);
    // (10 + 1.5) * 2 = 23: the setup vertex and its offset are both scaled, once.
    EXPECT_EQ(timeline<DeformTimeline>(*scaled->animations[1], K::Deform)->vertices[0][2], 23);
}

// An empty buffer fails at the first read, and the message must arrive word for word.
TEST(LoadSkel, ReaderErrorsComeThroughUnchanged) {
    auto empty = load_skel({}, nullptr, 1);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().display(), "skeleton: unexpected end of .skel");
}

}  // namespace
