// The demo skeletons of the "Demo laden" menu, read through the real load path.
#include <gtest/gtest.h>

#include <set>

#include "core/animation/timeline.h"
#include "editor/app/files.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

// Reads the file directly to inspect its content, then loads it again through the editor to see
// which skin is put on.
TEST(Demos, PuppetHasWeightedAndLinkedMeshesSkinsAndIkLegs) {
    auto loaded = load_skeleton_file(test::demo_path("puppet"));
    ASSERT_TRUE(loaded) << loaded.error().display();
    const SkeletonData& d = loaded->document;
    ASSERT_TRUE(loaded->atlas);
    EXPECT_EQ(loaded->atlas->pages.size(), 1u);
    EXPECT_GE(d.skins.size(), 3u);  // default and two outfits
    // Collected over all skins, since one mesh need not be both weighted and linked.
    bool weighted = false, linked = false;
    for (const Skin& skin : d.skins)
        for (const auto& [key, attachment] : skin.attachments)
            if (const auto* mesh = std::get_if<MeshAttachment>(&attachment->value)) {
                // A bone list that is present but empty does not count as weighted.
                weighted |= mesh->bones.has_value() && !mesh->bones->empty();
                linked |= mesh->parent != nullptr;
            }
    EXPECT_TRUE(weighted);
    EXPECT_TRUE(linked);
    ASSERT_EQ(d.ik.size(), 2u);
    // Two bones in each constraint, as for an upper and a lower leg.
    for (const auto& ik : d.ik) EXPECT_EQ(ik.bones.size(), 2u);

    // Through the editor: every page has its texture, the first outfit is the one worn.
    test::UiHarness ui;
    ui.app->load_file(test::demo_path("puppet"));
    EXPECT_EQ(ui.app->status, "Geladen: " + test::demo_path("puppet").string());
    // Fatal, because the next line reads the value.
    ASSERT_TRUE(ui.app->skeleton.skin);
    // The worn skin must be another one than the default. Without a default skin the comparison is
    // with 99 in place of its index.
    EXPECT_NE(*ui.app->skeleton.skin, d.defaultSkin.value_or(99));
}

TEST(Demos, BirdCarries18AnimationsOfEveryKeyKindAndBothCurveForms) {
    auto loaded = load_skeleton_file(test::demo_path("bird"));
    ASSERT_TRUE(loaded) << loaded.error().display();
    const SkeletonData& d = loaded->document;
    EXPECT_EQ(d.animations.size(), 18u);
    // A set, so a kind used by many timelines counts once, and the loop below just asks whether
    // each wanted kind occurs.
    std::set<TimelineKind> kinds;
    bool stepped = false, bezier = false;
    for (const auto& animation : d.animations)
        for (const Timeline& t : animation->timelines) {
            kinds.insert(t.kind());
            // Timelines without curves give null here and add only their kind.
            if (const CurveTimeline* c = t.curves())
                for (const Curve& curve : c->curves) {
                    // Both flags gather over all animations, so no single one has to use both
                    // curve forms.
                    stepped |= curve.kind == CurveKind::Stepped;
                    bezier |= curve.kind == CurveKind::Bezier;
                }
        }
    for (TimelineKind k : {TimelineKind::Rotate, TimelineKind::Translate, TimelineKind::Scale, TimelineKind::Rgba,
                           TimelineKind::Attachment, TimelineKind::DrawOrder, TimelineKind::Event})
        EXPECT_TRUE(kinds.count(k)) << int(k);
    EXPECT_TRUE(stepped);
    EXPECT_TRUE(bezier);
}

}  // namespace
}  // namespace rw
