// "In Mesh umwandeln (3×3)" on a region with an image sequence: the mesh shows the same frames at every
// key in every skin, in memory and after the file is read again, and one undo brings the region back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor_app/shown_fixture.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::InspectorHarness;
using test::ShownItem;

// The labels (slot, attachment shown, sequence frame) of the body slot's items: a region and a mesh
// have different world lists, the frames must be the same.
std::vector<std::string> body_frames(const std::vector<ShownItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        if (i.label.find(" body/") != std::string::npos) out.push_back(i.label);
    return out;
}

std::vector<ShownItem> without_body(const std::vector<ShownItem>& items) {
    std::vector<ShownItem> out;
    for (const auto& i : items)
        if (i.label.find(" body/") == std::string::npos) out.push_back(i);
    return out;
}

TEST(InspectorMeshFromRegion, TheMeshKeepsTheSequenceAndItsKeys) {
    // Slot body (0) shows the default skin's region "body", 3 frames, keyed in "walk" from frame 0 looping
    // every 0.1 s, then frame 2 held from 0.5 s; skin alt shows the default skin's body.
    const std::vector<float> times = {0, 0.15f, 0.25f, 0.5f, 0.75f};
    for (size_t active : {0u, 1u}) {
        SCOPED_TRACE(active ? "alt skin shown" : "default skin shown");
        SkeletonData rig = test::rich_document();
        rig.sliders[0].animation = "morph";  // driving "walk", it would pose the sequence keys at its own time
        rig.skins[1].remove_attachment(1, "arm");  // a shared mesh with deform keys is not what this shows
        InspectorHarness h(std::move(rig));
        EditorApp& app = *h.app;
        app.skeleton.set_skin(active);
        app.skeleton.set_slots_to_setup_pose();
        app.selection.slot = 0;
        h.frame();
        h.frame();
        const SkeletonData start = app.document;
        const auto before = test::shown(start, times);
        ASSERT_NE(body_frames(before).size(), 0u);

        h.reset_effect();
        ASSERT_TRUE(h.click_row("attachment", "In Mesh umwandeln (3×3)"));
        EXPECT_EQ(h.effect().undo, 1u);
        const auto mesh = app.document.skins[active].get_attachment(0, "body");
        ASSERT_TRUE(mesh && mesh->get<MeshAttachment>());
        ASSERT_TRUE(mesh->get<MeshAttachment>()->sequence);
        EXPECT_EQ(mesh->get<MeshAttachment>()->sequence->regions.size(), 3u);

        const auto after = test::shown(app.document, times);
        EXPECT_EQ(body_frames(after), body_frames(before)) << "the same frame at every time, in every skin";
        EXPECT_EQ(test::shown_difference(without_body(after), without_body(before), 0), "");
        test::expect_reopens_as_shown(app.document, times);

        app.undo();
        EXPECT_NE(app.document.skins[0].get_attachment(0, "body")->get<RegionAttachment>(), nullptr);
        EXPECT_EQ(test::shown_difference(test::shown(app.document, times), before, 0), "");
    }
}

}  // namespace
}  // namespace rw
