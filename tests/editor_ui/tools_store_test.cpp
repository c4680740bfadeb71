// The vertex tool under another skin: the skin's copy keeps the deform animation it showed, the keyed
// positions of an unweighted mesh move with the dragged setup vertex, and the file reopens as shown.
// A linked mesh's vertices are its parent's: the tool says so and changes nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/app/commands/attachment_edits.h"
#include "editor/ui/viewport/picking.h"
#include "format/json.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {

// The rig's "tri" keyed at time 1, and an empty skin "b" that shows the default skin's mesh.
SkeletonData keyed_rig(bool weighted) {
    SkeletonData doc = test::tool_rig(weighted);
    DeformTimeline deform;
    deform.slot = 0;
    deform.attachment = doc.skins[0].get_attachment(0, "tri");
    const size_t length = weighted ? 8 : 6;
    std::vector<float> keyed(length, 3.0f);
    if (!weighted) {
        keyed = deform.attachment->vertex_data()->vertices;  // unweighted keys hold positions
        for (float& v : keyed) v += 3;
    }
    deform.times = {1};
    deform.vertices = {keyed};
    deform.curves = {Curve::linear()};
    doc.animations = {std::make_shared<const Animation>("a", std::vector<Timeline>{Timeline{deform}}, 1.0f)};
    Skin b;
    b.name = "b";
    doc.skins.push_back(b);
    return doc;
}

// Slot 0 under the skin at the time, as the animation poses it.
std::vector<float> world_at(EditorApp& app, size_t skin, float time) {
    app.rebuild_runtime();
    show_skin(app, skin);
    const bool animate = app.animate_mode;
    app.animate_mode = true;
    app.apply_pose_at(time);
    app.animate_mode = animate;
    std::vector<float> world = *slot_world_vertices(app.skeleton, 0);
    for (float& v : world) v = std::round(v * 1000) / 1000;
    return world;
}

TEST(VertexStore, UnderAnotherSkinTheCopyKeepsTheDeformItShowed) {
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted ? "weighted" : "unweighted");
        test::Canvas c(keyed_rig(weighted));
        c.app.selected_animation = 0;
        const std::string before = to_json_text(c.app.document);
        const auto defaultSkin = c.app.document.skins[0].attachments;
        const std::vector<float> keyed = world_at(c.app, 1, 1);
        const std::vector<float> original = world_at(c.app, 0, 1);
        show_skin(c.app, 1);
        c.next_frame();
        c.app.tool = Tool::Vertices;
        c.app.selection.slot = 0;
        // Vertex 1 of either mesh sits on root alone at world (60, 20).
        c.drag({60, 20}, {{62, 21}, {64, 22}});
        ASSERT_TRUE(c.app.document.skins[1].get_attachment(0, "tri"));

        std::vector<float> expected = keyed;
        expected[2] += 4;
        expected[3] += 2;
        EXPECT_EQ(world_at(c.app, 1, 1), expected);
        EXPECT_TRUE(c.app.document.skins[0].attachments == defaultSkin);
        EXPECT_EQ(world_at(c.app, 0, 1), original);
        test::TempDir dir;
        for (const char* name : {"s.json", "s.rwt"}) {
            SCOPED_TRACE(name);
            c.app.save_to_path(dir / name, {});
            EditorApp again;
            again.load_file(dir / name);
            again.selected_animation = 0;
            EXPECT_EQ(world_at(again, 1, 1), expected);
            EXPECT_EQ(world_at(again, 0, 1), original);
        }

        ASSERT_EQ(c.app.undo_stack.size(), 1u);
        c.app.undo();
        EXPECT_EQ(to_json_text(c.app.document), before);
    }
}

TEST(VertexStore, ALinkedMeshIsEditedThroughItsParent) {
    SkeletonData doc = keyed_rig(false);
    MeshAttachment linked;
    linked.name = linked.path = "lnk";
    MeshAttachment::copy_from_parent(linked, doc.skins[0].get_attachment(0, "tri"));
    MeshAttachment::update_uvs(linked);
    doc.skins[0].set_attachment(0, "lnk", Attachment{linked});
    doc.slots[0].attachment = "lnk";
    test::Canvas c(doc);
    const std::string before = to_json_text(c.app.document);
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = 0;
    c.drag({60, 20}, {{64, 22}});
    EXPECT_EQ(c.app.status, "Linked Mesh 'lnk': Vertices im Parent-Mesh 'tri' bearbeiten");
    EXPECT_TRUE(c.app.undo_stack.empty());
    EXPECT_EQ(to_json_text(c.app.document), before);
}

}  // namespace
}  // namespace rw
