/*
 * Checks how atlas regions are matched by name to the attachments in a skeleton's skins, and how a
 * sequence picks the region for each frame. Binding puts new attachment objects into the skins
 * instead of changing the shared ones, so pointers fetched earlier still show the old state and
 * the tests fetch again after each bind. Duplicate names are settled differently on the two paths:
 * a plain attachment takes the last match, a sequence frame the first.
 */
#include <gtest/gtest.h>

#include "core/atlas_binding.h"
#include "rig.h"

using namespace rw;
using namespace rw::test;

namespace {

AtlasRegion named(std::string name, float u) {
    AtlasRegion r;
    r.name = std::move(name);
    // The left edge u serves as the region's identity in the tests: in an unrotated region it is
    // also uvs[0], so one number tells which region was bound.
    r.u = u, r.v = 0, r.u2 = u + 0.1f, r.v2 = 0.1f;
    r.width = r.height = r.originalWidth = r.originalHeight = 10;
    return r;
}

SkeletonData with_attachment(Attachment a) {
    SkeletonData d;
    d.bones = {bone("root", {})};
    d.slots = {slot("s", 0)};
    d.skins = {Skin("default")};
    d.skins[0].set_attachment(0, "a", std::move(a));
    return d;
}

// The result refers into the object the skin holds now. Binding swaps that object, so call this
// again afterwards; slot 0 must hold a region attachment under "a".
const RegionAttachment& bound_region(const SkeletonData& d) {
    return *d.skins[0].get_attachment(0, "a")->get<RegionAttachment>();
}

TEST(Binding, LastRegionOfANameWinsAndOldHoldersKeepTheirValue) {
    RegionAttachment r;
    r.name = r.path = "head";
    r.width = r.height = 10;
    SkeletonData d = with_attachment(Attachment{r});
    const auto before = d.skins[0].get_attachment(0, "a");
    const std::vector<AtlasRegion> regions = {named("head", 0.1f), named("head", 0.5f)};
    bind_atlas_regions(d, regions);
    ASSERT_TRUE(bound_region(d).region);
    EXPECT_EQ(bound_region(d).region->u, 0.5f);
    EXPECT_EQ(bound_region(d).uvs[0], 0.5f);
    EXPECT_FALSE(before->get<RegionAttachment>()->region);  // the earlier shared value is untouched

    // A second bind without a match clears the earlier region and resets the uvs to the full
    // square, so nothing of the old atlas lingers.
    bind_atlas_regions(d, std::vector<AtlasRegion>{named("other", 0)});
    EXPECT_FALSE(bound_region(d).region);
    EXPECT_EQ(bound_region(d).uvs, (std::array<float, 8>{0, 1, 0, 0, 1, 0, 1, 1}));
}

TEST(Binding, MissingMeshRegionKeepsRegionUvsAndOtherKindsStayShared) {
    MeshAttachment m;
    m.name = m.path = "gone";
    m.regionUVs = {0, 0, 1, 1};
    SkeletonData d = with_attachment(Attachment{m});
    PointAttachment p;
    p.name = "p";
    d.skins[0].set_attachment(0, "p", Attachment{p});
    const auto point = d.skins[0].get_attachment(0, "p");
    bind_atlas_regions(d, std::vector<AtlasRegion>{named("head", 0)});
    // With no region the mesh gets its regionUVs unchanged. The point attachment has nothing to
    // bind, so even its pointer stays the same.
    EXPECT_EQ(d.skins[0].get_attachment(0, "a")->get<MeshAttachment>()->uvs, m.regionUVs);
    EXPECT_EQ(d.skins[0].get_attachment(0, "p"), point);
}

// Linked meshes name their parent by pointer: after binding they must point at the bound parent, in any
// skin and along a chain, and an attachment shared by two skins stays one object.
TEST(Binding, LinkedMeshesFollowTheirReboundParent) {
    MeshAttachment base;
    base.name = base.path = "base";
    base.regionUVs = {0, 0, 1, 0, 0, 1};
    SkeletonData d = with_attachment(Attachment{base});
    const auto parent = d.skins[0].get_attachment(0, "a");
    MeshAttachment linked = base;
    linked.name = linked.path = "link";
    linked.parent = parent;
    d.skins.push_back(Skin("other"));
    d.skins[1].set_attachment(0, "link", Attachment{linked});
    MeshAttachment chained = linked;
    chained.name = "chained";
    // The parent must be the pointer the skin itself holds, since binding has to recognise it to
    // swap in the new object. The chain is chained, then link, then base.
    chained.parent = d.skins[1].get_attachment(0, "link");
    d.skins[1].set_attachment(0, "chained", Attachment{chained});
    d.skins[1].set_attachment(0, "shared", parent);

    const std::vector<AtlasRegion> regions = {named("base", 0.5f), named("link", 0.2f)};
    bind_atlas_regions(d, regions);
    const auto boundBase = d.skins[0].get_attachment(0, "a");
    const auto boundLink = d.skins[1].get_attachment(0, "link");
    // A new base object is what gives the checks below their force: a link still pointing at the
    // old one would lead to a mesh without a region.
    EXPECT_NE(boundBase, parent);
    ASSERT_TRUE(boundBase->get<MeshAttachment>()->region);
    EXPECT_EQ(boundLink->get<MeshAttachment>()->parent, boundBase);
    EXPECT_EQ(d.skins[1].get_attachment(0, "chained")->get<MeshAttachment>()->parent, boundLink);
    EXPECT_EQ(d.skins[1].get_attachment(0, "shared"), boundBase);
}

TEST(Sequence, FrameNames) {
    struct Case {
        int32_t start, digits;
        size_t frame;
        const char* name;
    };
    // The number is start + frame, padded with zeros to the given digits: 1 + 7 gives 08. A minus
    // sign counts towards the width, longer numbers aren't cut, digits of 0 or less add no
    // padding, and INT32_MAX + 1 wraps to the lowest value.
    const Case cases[] = {{1, 2, 0, "fire01"}, {1, 2, 7, "fire08"}, {-1, 3, 0, "fire-01"}, {1, 0, 1, "fire2"},
                          {5, -2, 0, "fire5"},  {1, 1, 9, "fire10"}, {INT32_MAX, 0, 1, "fire-2147483648"}};
    for (const auto& c : cases) {
        Sequence s;
        s.start = c.start;
        s.digits = c.digits;
        EXPECT_EQ(s.frame_name("fire", c.frame), c.name);
    }
}

TEST(Sequence, SetupFrameBindsAndResolveTakesFirstRegion) {
    std::vector<AtlasRegion> regions;
    for (int i = 1; i <= 8; ++i) regions.push_back(named("fire" + std::string(i < 10 ? "0" : "") + std::to_string(i), i * 0.1f));
    regions.push_back(named("fire01", 0.95f));  // a duplicate: resolving takes the first

    struct Case {
        int32_t setupIndex;
        float u;
    };
    // The setup index is clamped to the 8 frames: -3 gives frame 0 (fire01), 99 gives frame 7
    // (fire08), and 2 gives fire03.
    for (const Case c : {Case{-3, 0.1f}, Case{99, 0.8f}, Case{2, 0.3f}}) {
        RegionAttachment r;
        r.name = r.path = "fire";
        Sequence seq;
        // The list's size is the frame count, so it is set before binding, which fills the empty
        // entries.
        seq.regions.resize(8);
        seq.digits = 2;
        seq.setupIndex = c.setupIndex;
        r.sequence = seq;
        SkeletonData d = with_attachment(Attachment{r});
        bind_atlas_regions(d, regions);
        ASSERT_TRUE(bound_region(d).region);
        EXPECT_FLOAT_EQ(bound_region(d).region->u, c.u);
        EXPECT_EQ(bound_region(d).sequence->regions.size(), 8u);
    }

    Sequence seq;
    seq.regions.resize(3, named("stale", 0));
    seq.digits = 2;
    Sequence::resolve_regions(seq, "fire", regions);
    EXPECT_FLOAT_EQ(seq.regions[0]->u, 0.1f);
    // An atlas without matches empties the entries but keeps their number, so the frame count
    // survives.
    Sequence::resolve_regions(seq, "fire", {});
    EXPECT_EQ(seq.regions.size(), 3u);
    EXPECT_FALSE(seq.regions[0]);
}

TEST(Sequence, RefreshKeepsOwnRegionAndNeedsAnAtlas) {
    RegionAttachment r;
    r.name = r.path = "fire";
    r.region = named("own", 0.7f);
    Sequence seq;
    seq.regions.resize(2);
    seq.digits = 2;
    r.sequence = seq;
    Attachment a{r};
    refresh_sequence_regions(a, nullptr);
    EXPECT_FALSE(a.get<RegionAttachment>()->sequence->regions[0]);

    const std::vector<AtlasRegion> regions = {named("fire01", 0.1f), named("fire01", 0.2f)};
    refresh_sequence_regions(a, &regions);
    EXPECT_FLOAT_EQ(a.get<RegionAttachment>()->sequence->regions[0]->u, 0.1f);
    EXPECT_FALSE(a.get<RegionAttachment>()->sequence->regions[1]);
    // Frame 0 resolved to 0.1, yet the attachment's own region stays, and uvs[0] shows that the
    // texture coordinates come from it.
    EXPECT_FLOAT_EQ(a.get<RegionAttachment>()->region->u, 0.7f);
    EXPECT_FLOAT_EQ(a.get<RegionAttachment>()->uvs[0], 0.7f);
}

TEST(Sequence, ShownFrame) {
    Sequence s;
    EXPECT_FALSE(s.setup_frame());
    s.regions.resize(4);
    s.setupIndex = 9;
    EXPECT_EQ(s.setup_frame(), 3u);
    // A frame of -1 asks for the setup frame, here 9 clamped to 3; other frames are clamped to the
    // last one.
    EXPECT_EQ(s.frame_for(-1), 3u);
    EXPECT_EQ(s.frame_for(1), 1u);
    EXPECT_EQ(s.frame_for(40), 3u);
}

}  // namespace
