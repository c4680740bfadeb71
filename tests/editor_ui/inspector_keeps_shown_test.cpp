// Slot and attachment rows that change structure keep what the runtime shows where they were not asked
// to change it, in every skin and animation, in memory and after the file is read again; one undo
// restores the start.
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

std::vector<ShownItem> without_slot(const std::vector<ShownItem>& items, const std::string& slot) {
    std::vector<ShownItem> out;
    for (const auto& i : items)
        if (i.label.find(" " + slot + "/") == std::string::npos) out.push_back(i);
    return out;
}

// The rich rig without its bone-driven slider, which would pose "walk" at its own time, and with keys a
// file can hold.
SkeletonData rig() {
    SkeletonData d = test::rich_document();
    d.sliders[0].animation = "morph";
    test::keys_in_file_range(d);
    return d;
}

TEST(InspectorKeepsShown, BoneChoiceKeepsOtherSlotsLinkedMeshesInPlace) {
    // Slot leg (3) holds the mesh leg and legLinked; footLinked in slot foot links to legLinked.
    const std::vector<float> times = {0, 0.5f, 1};
    InspectorHarness h(rig());
    EditorApp& app = *h.app;
    app.selection.slot = 3;
    h.frame();
    h.frame();
    const auto before = test::shown(app.document, times);
    const std::string startText = to_json_text(app.document);
    h.reset_effect();
    ASSERT_TRUE(h.click_row("slot", "slot_bone"));
    h.frame();
    ASSERT_TRUE(h.click_text("tail", "##Combo"));
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_EQ(app.document.slots[3].bone, 7u);
    EXPECT_NE(app.status.find("„footLinked“ in „foot“"), std::string::npos) << app.status;
    EXPECT_EQ(test::shown_difference(without_slot(test::shown(app.document, times), "leg"), without_slot(before, "leg")),
              "");
    test::expect_reopens_as_shown(app.document, times);
    app.undo();
    EXPECT_EQ(to_json_text(app.document), startText);
}

TEST(InspectorKeepsShown, RegionToMeshKeepsTheSequenceAndItsKeys) {
    // Slot body (0) shows the default skin's region "body", 3 frames, keyed in "walk" from frame 0 looping
    // every 0.1 s, then frame 2 held from 0.5 s; skin alt shows the default skin's body.
    const std::vector<float> times = {0, 0.15f, 0.25f, 0.5f, 0.75f};
    for (size_t active : {0u, 1u}) {
        SCOPED_TRACE(active ? "alt skin shown" : "default skin shown");
        InspectorHarness h(rig());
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
        EXPECT_EQ(test::shown_difference(without_slot(after, "body"), without_slot(before, "body"), 0), "");
        test::expect_reopens_as_shown(app.document, times);

        app.undo();
        EXPECT_NE(app.document.skins[0].get_attachment(0, "body")->get<RegionAttachment>(), nullptr);
        EXPECT_EQ(test::shown_difference(test::shown(app.document, times), before, 0), "");
    }
}

}  // namespace
}  // namespace rw
