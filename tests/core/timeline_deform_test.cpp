/*
 * Checks how a deform timeline rewrites a slot's deform list under each blend, curve and
 * attachment. A fresh rig supplies the skeleton and its shared attachments, deform() builds a
 * two-key timeline for one slot, and apply() from the helpers runs it at one time and alpha. The
 * expected lists depend on the mesh: unweighted lists hold vertex positions and start from the
 * setup vertices, while weighted lists hold offsets and start from zero. A timeline takes effect
 * when the slot shows a mesh with the deform key of the timeline's own attachment.
 */
#include <gtest/gtest.h>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// Slot 0 shows an unweighted mesh with setup vertices (0, 0), (10, 0); slot 1 a weighted mesh; slot 2 a
// region. Keys: time 1 → (2, 2, 12, 2), time 2 → (4, 4, 14, 4).
struct DeformRig {
    Skeleton skeleton;
    std::shared_ptr<const Attachment> plain, weighted;
};

DeformRig deform_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.slots.push_back(slot("plain", 0, "plain"));
    d.slots.push_back(slot("weighted", 0, "weighted"));
    d.slots.push_back(slot("region", 0, "region"));
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    MeshAttachment plain;
    plain.name = "plain";
    plain.deformKey = 11;
    plain.vertices = {0, 0, 10, 0};
    plain.worldVerticesLength = 4;
    MeshAttachment weighted;
    weighted.name = "weighted";
    weighted.deformKey = 22;
    // A bone count and a bone index for each vertex: both vertices hang on bone 0 alone. The
    // vertices below are then x, y, weight per binding, and the deform list needs four values, x
    // and y for each.
    weighted.bones = std::vector<uint32_t>{1, 0, 1, 0};
    weighted.vertices = {0, 0, 1, 10, 0, 1};
    weighted.worldVerticesLength = 4;
    RegionAttachment region;
    region.name = "region";
    d.skins[0].set_attachment(0, "plain", Attachment{plain});
    d.skins[0].set_attachment(1, "weighted", Attachment{weighted});
    d.skins[0].set_attachment(2, "region", Attachment{region});
    Skeleton s(share(d));
    // The pointers are copied out before s is moved into the result, since s must not be read
    // after that.
    auto p = s.slots[0].attachment, w = s.slots[1].attachment;
    return {std::move(s), p, w};
}

DeformTimeline deform(size_t slot, std::shared_ptr<const Attachment> attachment, Curve curve = {}) {
    DeformTimeline t;
    t.slot = slot;
    t.attachment = std::move(attachment);
    t.times = {1, 2};
    t.vertices = {{2, 2, 12, 2}, {4, 4, 14, 4}};
    t.curves = {curve, curve};
    return t;
}

TEST(DeformTimeline, WritesTheDeformListByBlend) {
    // current is the deform list before the call; weighted picks slot 1 and its mesh instead of
    // slot 0.
    struct Case {
        const char* name;
        bool weighted;
        std::vector<float> current;
        PoseBlend blend;
        float alpha, time;
        std::vector<float> expected;
    };
    const std::vector<float> eights{8, 8, 8, 8}, ones{1, 1, 1, 1};
    // At the first key with alpha 0.5, Replace moves the current value halfway to the key: 8
    // towards 12 gives 10. Setup starts from the mesh instead: unweighted 10 + (12 - 10) * 0.5 =
    // 11, weighted 0 + 12 * 0.5 = 6. Add puts the key's change on top of the current value: with
    // alpha 1, unweighted 1 + (12 - 10) = 3, weighted 1 + 12 = 13. Before the first key, First
    // fades towards setup, so 8 becomes 9 against a setup of 10 and 4 against 0.
    const Case cases[] = {
        {"before setup empties", false, eights, kSetup, 0.5f, 0, {}},
        {"before first alpha 1 empties", false, eights, kFirst, 1, 0, {}},
        {"before first unweighted", false, eights, kFirst, 0.5f, 0, {4, 4, 9, 4}},
        {"before first weighted", true, eights, kFirst, 0.5f, 0, {4, 4, 4, 4}},
        {"before replace", false, eights, kReplace, 0.5f, 0, eights},
        {"before add", true, eights, kAdd, 0.5f, 0, eights},
        // An empty list mixes from the setup vertices, whatever the blend.
        {"empty replace is setup", false, {}, kReplace, 0.5f, 1, {1, 1, 11, 1}},
        {"empty first is setup", false, {}, kFirst, 0.5f, 1, {1, 1, 11, 1}},
        {"empty before first", false, {}, kFirst, 0.5f, 0, {}},
        {"replace half", false, eights, kReplace, 0.5f, 1, {5, 5, 10, 5}},
        {"first half weighted", true, eights, kFirst, 0.5f, 1, {5, 5, 10, 5}},
        {"setup half unweighted", false, eights, kSetup, 0.5f, 1, {1, 1, 11, 1}},
        {"setup half weighted", true, eights, kSetup, 0.5f, 1, {1, 1, 6, 1}},
        {"add alpha 1 unweighted", false, ones, kAdd, 1, 1, {3, 3, 3, 3}},
        {"add alpha 1 weighted", true, ones, kAdd, 1, 1, {3, 3, 13, 3}},
        {"add half unweighted", false, ones, kAdd, 0.5f, 1, {2, 2, 2, 2}},
        {"add half weighted", true, ones, kAdd, 0.5f, 1, {2, 2, 7, 2}},
        {"alpha 1 between keys", false, eights, kSetup, 1, 1.5f, {3, 3, 13, 3}},
        {"alpha 1 after the last key", true, eights, kReplace, 1, 3, {4, 4, 14, 4}},
        {"longer list is cut", false, {8, 8, 8, 8, 8, 8}, kReplace, 0.5f, 1, {5, 5, 10, 5}},
        {"shorter list is padded with zeros", true, {8, 8}, kReplace, 0.5f, 1, {5, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        DeformRig rig = deform_rig();
        const size_t slot = c.weighted ? 1 : 0;
        rig.skeleton.slots[slot].deform = c.current;
        const Timeline t{deform(slot, c.weighted ? rig.weighted : rig.plain)};
        for (MixDirection direction : {kIn, kOut}) {
            // Both directions must give the same list, and a copy for each keeps the first result
            // from feeding the second.
            Skeleton s = rig.skeleton;
            apply(t, s, c.time, c.alpha, c.blend, direction);
            EXPECT_EQ(s.slots[slot].deform, c.expected) << c.name;
        }
    }
}

TEST(DeformTimeline, CurvesShapeTheChangeBetweenKeys) {
    DeformRig rig = deform_rig();
    const Timeline stepped{deform(0, rig.plain, Curve::stepped())};
    // 1.99 is just short of the second key, so a stepped curve must still give the first key
    // unchanged.
    apply(stepped, rig.skeleton, 1.99f, 1, kSetup);
    EXPECT_EQ(rig.skeleton.slots[0].deform, (std::vector<float>{2, 2, 12, 2}));
    // Fractions at thirds keep the time; cy 0 and 1 ease it: fraction 0.5 at the middle.
    const Timeline eased{deform(0, rig.plain, Curve::bezier(4.0f / 3, 0, 5.0f / 3, 1))};
    apply(eased, rig.skeleton, 1.5f, 1, kSetup);
    // Halfway from 2 to 4 is 3; the thirds are rounded in float, hence the tolerance.
    EXPECT_NEAR(rig.skeleton.slots[0].deform[0], 3, 0.0001f);
}

TEST(DeformTimeline, OnlyTheAttachmentWithItsDeformKeyIsAnimated) {
    DeformRig rig = deform_rig();
    Skeleton& s = rig.skeleton;
    // A region shown on the slot is never touched.
    apply(Timeline{deform(2, rig.plain)}, s, 1, 1, kSetup);
    EXPECT_TRUE(s.slots[2].deform.empty());
    // Another mesh on the slot makes the timeline inert.
    apply(Timeline{deform(1, rig.plain)}, s, 1, 1, kSetup);
    EXPECT_TRUE(s.slots[1].deform.empty());
    // A linked mesh sharing the deform key is animated by its parent's timelines.
    MeshAttachment linked = *rig.plain->get<MeshAttachment>();
    // The copy keeps deformKey 11. That key, not the name or the pointer, ties it to the timeline
    // made for plain.
    linked.name = "linked";
    Slot::set_attachment(s.slots[1], std::make_shared<const Attachment>(Attachment{linked}));
    apply(Timeline{deform(1, rig.plain)}, s, 1, 1, kSetup);
    EXPECT_EQ(s.slots[1].deform, (std::vector<float>{2, 2, 12, 2}));
    // No attachment, a missing slot, or lists that disagree with the times: nothing read outside them.
    Slot::set_attachment(s.slots[0], nullptr);
    apply(Timeline{deform(0, rig.plain)}, s, 1, 1, kSetup);
    // The rig has slots 0 to 2, so 7 is out of range. This call and the one before it have nothing
    // to compare; they pass by returning.
    apply(Timeline{deform(7, rig.plain)}, s, 1, 1, kSetup);
    // Slot 1 still shows the linked mesh, so this timeline applies. The short list {3} counts as
    // 3, 0, 0, 0: halfway between the keys, 1 to 3 gives 2 and 1 to 0 gives 0.5. Time 9 is past
    // the key at 3, which has no list, and the result is the last list there is.
    DeformTimeline ragged = deform(1, rig.plain);
    ragged.vertices = {{1, 1, 1, 1}, {3}};
    ragged.curves.clear();
    ragged.times = {1, 2, 3};
    apply(Timeline{ragged}, s, 1.5f, 1, kSetup);
    EXPECT_EQ(s.slots[1].deform, (std::vector<float>{2, 0.5f, 0.5f, 0.5f}));
    apply(Timeline{ragged}, s, 9, 1, kSetup);
    EXPECT_EQ(s.slots[1].deform, (std::vector<float>{3, 0, 0, 0}));
}

}  // namespace
