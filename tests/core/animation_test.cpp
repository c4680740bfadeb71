/*
 * Tests the timelines of an animation from three sides: the property ids they report, the
 * bookkeeping when keys are removed, and their effect on a skeleton's pose. every_kind supplies
 * one timeline per kind with a single key at 0.5, and small_rig builds a fresh skeleton for them
 * to act on. The same list is aimed at index 0, which the rig has, at 1000, which it lacks, and at
 * 3 and 5 for id checks that need no skeleton. The two helpers must agree on the attachment name
 * "m", deform key 7 and folder "f" for the pose tests to reach their targets.
 */
#include <gtest/gtest.h>

#include <set>

#include "timeline_helpers.h"

using namespace rw;
using namespace rw::test;

namespace {

// Puts the property number in the upper 32 bits and the target part in the lower 32, so id(1, 3)
// is 0x100000003. `low` is not masked: a value of 2^32 or more would spill into the property,
// which is why name hashes are cut to uint32_t before they get here.
constexpr PropertyId id(uint64_t property, uint64_t low) { return (property << 32) | low; }

// Each call makes a new attachment object, so two calls with one deformKey give different
// pointers. The shared-id test relies on this to show that the key counts, not the object or its
// name.
std::shared_ptr<const Attachment> mesh(const char* name, uint64_t deformKey) {
    MeshAttachment m;
    m.name = name;
    m.deformKey = deformKey;
    return std::make_shared<const Attachment>(Attachment{m});
}

// One timeline of each of the 30 kinds aimed at `target` (bone, slot, constraint or slider index), one key
// at time 0.5 each.
std::vector<Timeline> every_kind(size_t target) {
    std::vector<Timeline> list;
    // Relies on the ten bone kinds coming first in TimelineKind, from 0 to ShearY without a gap. A
    // kind of another sort inserted among them would be built as a BoneTimeline.
    for (int k = 0; k <= static_cast<int>(TimelineKind::ShearY); ++k) {
        BoneTimeline t(static_cast<TimelineKind>(k), target);
        key(t.curves, 0.5f, {2, 2});
        list.push_back({t});
    }
    for (auto kind : {TimelineKind::Rgba, TimelineKind::Rgb, TimelineKind::Alpha, TimelineKind::Rgba2, TimelineKind::Rgb2}) {
        ColorTimeline t(kind, target);
        key(t.curves, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        list.push_back({t});
    }
    list.push_back({AttachmentTimeline{target, {0.5f}, {std::string("m")}}});
    list.push_back({DeformTimeline{target, mesh("m", 7), {0.5f}, {{1, 1}}, {Curve{}}}});
    Event e;
    e.name = "e";
    list.push_back({EventTimeline{{0.5f}, {e}}});
    // The order has two entries, matching the two slots of small_rig. With target 0 it reads {0,
    // 0}, which differs from both possible orders of two slots.
    list.push_back({DrawOrderTimeline{{0.5f}, {std::vector<size_t>{target, 0}}}});
    IkConstraintTimeline ik;
    ik.constraint = target;
    key(ik.curves, 0.5f, {0, 1});
    // IK flags are kept beside the curves, so the one key needs one entry here as well.
    ik.flags = {{-1, true, true}};
    list.push_back({ik});
    for (auto kind : {TimelineKind::TransformConstraint, TimelineKind::PathConstraintPosition,
                      TimelineKind::PathConstraintSpacing, TimelineKind::PathConstraintMix}) {
        ConstraintTimeline t(kind, target);
        key(t.curves, 0.5f, {3, 3, 3, 3, 3, 3});
        list.push_back({t});
    }
    PhysicsConstraintTimeline physics;
    physics.constraint = target;
    physics.property = PhysicsProperty::Wind;
    key(physics.curves, 0.5f, {3});
    list.push_back({physics});
    list.push_back({PhysicsResetTimeline{target, {0.5f}}});
    for (auto kind : {TimelineKind::Slider, TimelineKind::SliderMix}) {
        SliderTimeline t(kind, target);
        key(t.curves, 0.5f, {0.3f});
        list.push_back({t});
    }
    RegionAttachment region;
    region.name = "r";
    list.push_back({SequenceTimeline{target, std::make_shared<const Attachment>(Attachment{region}), {0.5f}, {{1, 0, SequenceMode::Hold}}}});
    list.push_back({DrawOrderFolderTimeline{"f", {0.5f}, {std::vector<size_t>{target}}}});
    return list;
}

// Pins the exact ids for target 3. The table is matched to the list by position, so a reordering
// in every_kind must be repeated in `expected`.
TEST(Timeline, KindsAndPropertyIds) {
    const std::vector<Timeline> list = every_kind(3);
    ASSERT_EQ(list.size(), 30u);
    std::set<int> kinds;
    for (const Timeline& t : list) kinds.insert(static_cast<int>(t.kind()));
    EXPECT_EQ(kinds.size(), 30u);

    // The slot index sits above the low 16 bits and is XORed with the deform key: for slot 3 and
    // key 7 this gives 196608 ^ 7 = 196615. The sequence id mixes the slot with the hash of the
    // attachment name in the same way.
    const uint32_t deformLow = 7u ^ (3u * 65536u);
    const uint32_t sequenceLow = static_cast<uint32_t>(name_hash("r")) ^ (3u * 65536u);
    // Compound kinds list one id per part, so translate reports 1 and 2 while its single-axis
    // kinds report one of them. The physics entry has the property times 2^20 plus the constraint
    // index plus one, here 4 * 1048576 + 4 for constraint 3; the reset entry is likewise 3 + 1.
    const std::vector<std::vector<PropertyId>> expected = {
        {id(0, 3)}, {id(1, 3), id(2, 3)}, {id(1, 3)}, {id(2, 3)}, {id(3, 3), id(4, 3)}, {id(3, 3)}, {id(4, 3)},
        {id(5, 3), id(6, 3)}, {id(5, 3)}, {id(6, 3)},
        {id(7, 3), id(8, 3)}, {id(7, 3)}, {id(8, 3)}, {id(7, 3), id(8, 3), id(9, 3)}, {id(7, 3), id(9, 3)},
        {id(10, 3)}, {id(11, deformLow)}, {id(12, 0)}, {id(13, 0)}, {id(14, 3)},
        {id(15, 3)}, {id(16, 3)}, {id(17, 3)}, {id(18, 3)}, {id(20, 4 * 1048576 + 4)}, {id(21, 4)},
        {id(22, 3)}, {id(23, 3)}, {id(19, sequenceLow)},
        {id(24, static_cast<uint32_t>(name_hash("f")))},
    };
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].property_ids().list(), expected[k]) << k;

    // Distinct across kinds and targets: one animation over two targets holds every id once.
    std::vector<Timeline> both = every_kind(3);
    for (Timeline& t : every_kind(5)) both.push_back(std::move(t));
    size_t total = 0;
    std::set<PropertyId> unique;
    for (const Timeline& t : both)
        for (PropertyId p : t.property_ids()) {
            ++total;
            unique.insert(p);
        }
    // Per target 25 properties (7 bone, 3 colour and 15 of the other kinds; the one- and two-axis kinds of
    // an axis share theirs), and targets 3 and 5 share only the target-less event, draw-order and folder ids.
    EXPECT_EQ(total, 2u * 37u);
    EXPECT_EQ(unique.size(), 2u * 25u - 3u);
    // The ids were counted first because the timelines are moved away here. The 74 reported ids
    // must shrink to the 47 distinct ones in the animation.
    const Animation animation("a", std::move(both), 1);
    EXPECT_EQ(animation.propertyIds.size(), unique.size());
    for (PropertyId p : unique) EXPECT_TRUE(animation.has_property(p));
}

TEST(Timeline, GlobalAndSharedIds) {
    // The constraint index is left at its default, which stands for no single constraint. The low
    // 20 bits are then 0, which cannot clash with constraint 0 because real indices are stored
    // plus one.
    PhysicsConstraintTimeline global;
    global.property = PhysicsProperty::Gravity;
    EXPECT_EQ(Timeline{global}.property_ids().list(), (std::vector<PropertyId>{id(20, 5 * 1048576)}));
    EXPECT_EQ(Timeline{PhysicsResetTimeline{}}.property_ids().list(), (std::vector<PropertyId>{id(21, 0)}));
    EXPECT_EQ(Timeline{DrawOrderFolderTimeline{}}.property_ids().list(), (std::vector<PropertyId>{id(24, 0x739d0383)}));
    // The same attachment on two slots differs; two meshes of one deform key on one slot agree.
    const auto a = mesh("m", 0x12345678abcdull);
    DeformTimeline d0{0, a, {}, {}, {}}, d1{1, a, {}, {}, {}}, other{0, mesh("skin2/m", 0x12345678abcdull), {}, {}, {}};
    EXPECT_NE(Timeline{d0}.property_ids().list(), Timeline{d1}.property_ids().list());
    EXPECT_EQ(Timeline{d0}.property_ids().list(), Timeline{other}.property_ids().list());
}

// The animation keeps its ids apart from its timelines: erasing a timeline leaves has_property
// unchanged until rebuild_property_ids runs. Property 0 comes from the rotate timeline alone and
// disappears, while property 1 stays because the translate timelines still report it.
TEST(Animation, RebuildPropertyIdsDropsRemovedTimelines) {
    Animation animation("a", every_kind(0), 2);
    EXPECT_TRUE(animation.has_property(id(0, 0)));
    animation.timelines.erase(animation.timelines.begin());  // the rotate timeline
    EXPECT_TRUE(animation.has_property(id(0, 0)));
    animation.rebuild_property_ids();
    EXPECT_FALSE(animation.has_property(id(0, 0)));
    EXPECT_TRUE(animation.has_property(id(1, 0)));
}

TEST(Timeline, FramesLastTimeAndRemoveFrameOfEveryKind) {
    for (Timeline& t : every_kind(0)) {
        const auto kind = static_cast<int>(t.kind());
        EXPECT_EQ(t.last_time(), 0.5f) << kind;
        ASSERT_EQ(t.frames().size(), 1u) << kind;
        t.remove_frame(0);
        t.remove_frame(0);  // past the end: nothing
        EXPECT_TRUE(t.frames().empty()) << kind;
        EXPECT_EQ(t.last_time(), 0) << kind;
        // Data stored per key must shrink together with the key times, or later keys would pair
        // with the wrong values. The generic lambda is compiled once per timeline type, and each
        // `if constexpr` keeps only the checks whose members that type has.
        std::visit(
            [&](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                // Deform timelines fail this test because their curves are a plain list without
                // `values`; they have their own branch below.
                if constexpr (requires { p.curves.values; }) {
                    EXPECT_TRUE(p.curves.values.empty()) << kind;
                }
                if constexpr (std::is_same_v<P, DeformTimeline>) {
                    EXPECT_TRUE(p.vertices.empty());
                    EXPECT_TRUE(p.curves.empty());
                }
                if constexpr (std::is_same_v<P, IkConstraintTimeline>) {
                    EXPECT_TRUE(p.flags.empty());
                }
                if constexpr (std::is_same_v<P, AttachmentTimeline>) {
                    EXPECT_TRUE(p.names.empty());
                }
                if constexpr (std::is_same_v<P, EventTimeline>) {
                    EXPECT_TRUE(p.events.empty());
                }
                // Matches by member rather than by type, so it covers the draw-order timeline and
                // the folder one.
                if constexpr (requires { p.orders; }) {
                    EXPECT_TRUE(p.orders.empty());
                }
                if constexpr (std::is_same_v<P, SequenceTimeline>) {
                    EXPECT_TRUE(p.frames.empty());
                }
            },
            t.value);
    }
}

// A skeleton with one bone, slot, constraint of each kind and slider, fully posed so changes show.
Skeleton small_rig() {
    SkeletonData d;
    d.bones.push_back(bone("root", std::nullopt));
    d.bones.push_back(bone("b", 0, 3));
    SlotData s = slot("s", 0, "m");
    // Both slots are in folder "f", the one the folder timeline of every_kind names.
    s.folder = "f";
    d.slots.push_back(s);
    SlotData t = slot("t", 1);
    t.folder = "f";
    d.slots.push_back(t);
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    MeshAttachment m;
    m.name = "m";
    // Same key as the mesh in every_kind, though the attachment is a separate object.
    m.deformKey = 7;
    d.skins[0].set_attachment(0, "m", Attachment{m});
    IkConstraintData ik;
    ik.bones = {1};
    ik.target = 0;
    d.ik.push_back(ik);
    TransformConstraintData tc;
    tc.bones = {1};
    d.transform.push_back(tc);
    d.path.push_back(PathConstraintData::make("p", {1}, 0));
    PhysicsConstraintData pc;
    pc.bone = 1;
    d.physics.push_back(pc);
    d.sliders.push_back(SliderData::make("slider", "x"));
    return Skeleton(share(d));
}

TEST(Timeline, TargetsOutOfRangeDoNothing) {
    const Skeleton before = small_rig();
    for (const Timeline& t : every_kind(1000)) {
        for (PoseBlend blend : kBlends) {
            for (MixDirection direction : {kIn, kOut}) {
                Skeleton s = small_rig();
                std::vector<Event> events;
                t.apply(s, 0, 1, &events, 0.5f, blend, direction);
                const int kind = static_cast<int>(t.kind());
                // These two have no single target to miss: an event fires regardless, and a draw
                // order concerns the whole list. They are still applied above, so the bad index
                // 1000 in the order is exercised. The folder timeline is not skipped and must
                // leave the order alone.
                if (t.kind() == TimelineKind::Event || t.kind() == TimelineKind::DrawOrder) continue;
                EXPECT_EQ(s.bones[0].x, before.bones[0].x) << kind;
                EXPECT_EQ(s.bones[0].scaleX, before.bones[0].scaleX) << kind;
                EXPECT_EQ(s.slots[0].color, before.slots[0].color) << kind;
                ASSERT_NE(s.slots[0].attachment, nullptr) << kind;
                // Compared with this skeleton's own skin, not with `before`: each small_rig call
                // builds its own data, so the attachment pointers differ between the two.
                EXPECT_EQ(s.slots[0].attachment, s.data->skins[0].get_attachment(0, "m")) << kind;
                EXPECT_EQ(s.slots[0].deform, before.slots[0].deform) << kind;
                EXPECT_EQ(s.drawOrder, before.drawOrder) << kind;
                EXPECT_EQ(s.ik[0].mix, before.ik[0].mix) << kind;
                EXPECT_EQ(s.transform[0].mixX, before.transform[0].mixX) << kind;
                EXPECT_EQ(s.path[0].position, before.path[0].position) << kind;
                EXPECT_EQ(s.physics[0].wind, before.physics[0].wind) << kind;
                EXPECT_EQ(s.physics[0].reset, before.physics[0].reset) << kind;
                EXPECT_EQ(s.sliders[0].value, before.sliders[0].value) << kind;
                EXPECT_EQ(s.sliders[0].mix, before.sliders[0].mix) << kind;
                EXPECT_EQ(s.sliderValues, before.sliderValues) << kind;
            }
        }
    }
}

TEST(Timeline, EveryKindReachesItsTarget) {
    // The same timelines aimed at index 0 all change something (or fire), under Setup and In.
    for (const Timeline& t : every_kind(0)) {
        Skeleton s = small_rig();
        // `changed` below reads this flag directly instead of comparing it with `before`, so it
        // must start out false or every kind would seem to have an effect.
        s.physics[0].reset = false;
        s.drawOrder = {1, 0};
        // The rig already shows "m", the name this timeline sets, so the slot is emptied to make
        // the result visible.
        if (t.kind() == TimelineKind::Attachment) Slot::set_attachment(s.slots[0], nullptr);
        // Copied after the adjustments above, so that they do not count as changes themselves.
        const Skeleton before = s;
        std::vector<Event> events;
        // The interval from 0 to 1 contains the key at 0.5, so the event fires and the other kinds
        // are past their key.
        t.apply(s, 0, 1, &events, 1, kSetup, kIn);
        const bool changed = s.bones[0].x != before.bones[0].x || s.bones[0].y != before.bones[0].y ||
                             s.bones[0].rotation != before.bones[0].rotation ||
                             s.bones[0].scaleX != before.bones[0].scaleX || s.bones[0].scaleY != before.bones[0].scaleY ||
                             s.bones[0].shearX != before.bones[0].shearX || s.bones[0].shearY != before.bones[0].shearY ||
                             !(s.slots[0].color == before.slots[0].color) || s.slots[0].dark != before.slots[0].dark ||
                             s.slots[0].attachment != before.slots[0].attachment ||
                             s.slots[0].deform != before.slots[0].deform || s.drawOrder != before.drawOrder ||
                             s.ik[0].mix != before.ik[0].mix || s.transform[0].mixX != before.transform[0].mixX ||
                             s.path[0].position != before.path[0].position ||
                             s.path[0].spacing != before.path[0].spacing ||
                             s.path[0].mixRotate != before.path[0].mixRotate ||
                             s.physics[0].wind != before.physics[0].wind || s.physics[0].reset ||
                             s.sliders[0].value != before.sliders[0].value ||
                             s.sliders[0].mix != before.sliders[0].mix || !events.empty();
        // The sequence timeline's attachment is not shown on the slot, so it stays inert.
        EXPECT_EQ(changed, t.kind() != TimelineKind::Sequence) << static_cast<int>(t.kind());
    }
}

}  // namespace
