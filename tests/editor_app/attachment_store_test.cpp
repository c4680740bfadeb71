// Storing an edited attachment: a skin's own copy keeps that skin's deform animation, linked meshes
// follow a replaced parent at once, unweighted keyed positions move with their setup, and what the
// runtime shows after the edit is what a JSON and a .rwt file reopen; one undo gives everything back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/state.h"
#include "format/json.h"
#include "tests/editor_app/app_fakes.h"

namespace rw {
namespace {

// Slots: 0 ms (weighted mesh m), 1 us (unweighted mesh u), 2 lk (lnk, linked to u). Skin B holds its
// own u; animation "anim" keys m, u and lnk in the default skin and B's u.
const char* const kRig = R"({
  "skeleton": {"spine": "4.1.00"},
  "bones": [{"name": "root"}, {"name": "b1", "parent": "root", "x": 20, "length": 10}],
  "slots": [{"name": "ms", "bone": "root", "attachment": "m"}, {"name": "us", "bone": "root", "attachment": "u"},
            {"name": "lk", "bone": "b1", "attachment": "lnk"}],
  "skins": [
    {"name": "default", "attachments": {
      "ms": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3], "hull": 4,
                   "vertices": [1, 0, -10, -10, 1, 2, 0, 10, -10, 0.5, 1, -10, -10, 0.5, 1, 1, -10, 10, 1,
                                1, 0, -10, 10, 1]}},
      "us": {"u": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3], "hull": 4,
                   "vertices": [-30, -10, -10, -10, -10, 10, -30, 10]}},
      "lk": {"lnk": {"type": "linkedmesh", "parent": "u", "slot": "us"}}}},
    {"name": "B", "attachments": {
      "us": {"u": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3], "hull": 4,
                   "vertices": [-40, -10, -20, -10, -20, 10, -40, 10]}}}}
  ],
  "animations": {"anim": {"attachments": {
    "default": {
      "ms": {"m": {"deform": [{"time": 0}, {"time": 1, "vertices": [3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}]}},
      "us": {"u": {"deform": [{"time": 0}, {"time": 1, "vertices": [2, 1, 2, 1, 2, 1, 2, 1]}]}},
      "lk": {"lnk": {"deform": [{"time": 0}, {"time": 1, "vertices": [1, 1, 1, 1, 1, 1]}]}}},
    "B": {"us": {"u": {"deform": [{"time": 0}, {"time": 1, "vertices": [4, 0, 4, 0, 4, 0, 4, 0]}]}}}}}}
})";

constexpr size_t kMs = 0, kUs = 1, kLk = 2, kDefault = 0, kB = 1;

EditorApp open(const std::filesystem::path& path) {
    EditorApp app;
    app.load_file(path);
    EXPECT_EQ(app.document.skins.size(), 2u) << app.status;
    app.selected_animation = 0;
    return app;
}

EditorApp open_rig(const test::TempDir& dir) {
    test::write_file(dir / "rig.json", kRig);
    return open(dir / "rig.json");
}

// What the runtime shows of the slot under the skin at the time: its deform values and world vertices.
struct Seen {
    std::vector<float> deform, world;
    bool operator==(const Seen&) const = default;
};

Seen seen(EditorApp& app, size_t skin, size_t slot, float time) {
    app.rebuild_runtime();
    show_skin(app, skin);
    const bool setupMode = !app.animate_mode;
    app.animate_mode = true;
    app.apply_pose_at(time);
    if (setupMode) app.animate_mode = false;
    Seen out;
    const auto& shown = app.skeleton.slots[slot].attachment;
    if (!shown || !shown->vertex_data()) return out;
    out.deform = app.skeleton.slots[slot].deform;
    out.world.resize(shown->vertex_data()->world_length());
    compute_world_vertices(*shown->vertex_data(), app.skeleton, slot, 0, out.world.size(), out.world, 0, 2);
    for (float& v : out.world) v = std::round(v * 1000) / 1000;  // a file keeps four decimals
    return out;
}

// Saved through the editor's own save as JSON and as .rwt, each opened again.
std::vector<EditorApp> reopened(EditorApp& app, const test::TempDir& dir) {
    std::vector<EditorApp> out;
    for (const char* name : {"saved.json", "saved.rwt"}) {
        app.save_to_path(dir / name, {});
        EXPECT_EQ(app.status.rfind("Gespeichert", 0), 0u) << app.status;
        out.push_back(open(dir / name));
    }
    return out;
}

// Every slot under every skin at the keyed times, as the runtime shows it.
std::vector<Seen> everything(EditorApp& app) {
    std::vector<Seen> out;
    for (size_t skin : {kDefault, kB})
        for (size_t slot : {kMs, kUs, kLk})
            for (float t : {0.5f, 1.0f}) out.push_back(seen(app, skin, slot, t));
    return out;
}

void expect_reopens_as_shown(EditorApp& app, const test::TempDir& dir) {
    const auto shown = everything(app);
    for (EditorApp& again : reopened(app, dir)) {
        SCOPED_TRACE(again.file_path->string());
        EXPECT_TRUE(everything(again) == shown);
    }
}

// Then one undo gives back the document as it was before the edit.
void expect_reopens_and_undoes(EditorApp& app, const test::TempDir& dir, const std::string& before) {
    expect_reopens_as_shown(app, dir);
    app.undo();
    EXPECT_EQ(to_json_text(app.document), before);
}

struct DabCase {
    const char* name;
    void (*edit)(EditorApp&);
    std::vector<float> deformAfter;  // B's m at time 1 after the edit
};

TEST(AttachmentStore, SkinCopyOfAMeshKeepsThatSkinsDeformAnimation) {
    const DabCase cases[] = {
        {"weights only",
         [](EditorApp& app) {
             app.brush = {3, 0.3f, WeightPaintOp::Add};
             paint_weights(app, kMs, 0, 10, -10);
         },
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"new influence",
         [](EditorApp& app) {
             app.brush = {3, 0.3f, WeightPaintOp::Add};
             paint_weights(app, kMs, 1, -10, -10);
         },
         {3, 4, 3, 4, 6, 7, 6, 7, 9, 10, 11, 12}},
        {"auto-weights", [](EditorApp& app) { auto_weights(app, kMs, {0, 1}); }, {}},
    };
    for (const DabCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        EditorApp app = open_rig(dir);
        const std::string before = to_json_text(app.document);
        const auto defaultSkin = app.document.skins[kDefault].attachments;
        const Seen defaultSeen = seen(app, kDefault, kMs, 1);
        ASSERT_EQ(seen(app, kB, kMs, 1).deform, (std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

        show_skin(app, kB);
        app.apply_pose_at(1);
        app.push_undo();  // the stroke's, as the viewport takes it
        c.edit(app);
        ASSERT_TRUE(app.document.skins[kB].get_attachment(kMs, "m"));
        EXPECT_EQ(seen(app, kB, kMs, 1).deform, c.deformAfter);
        EXPECT_TRUE(app.document.skins[kDefault].attachments == defaultSkin);  // the very same values
        EXPECT_TRUE(seen(app, kDefault, kMs, 1) == defaultSeen);
        for (EditorApp& again : reopened(app, dir)) {
            EXPECT_EQ(seen(again, kB, kMs, 1).deform, c.deformAfter);
            EXPECT_TRUE(seen(again, kDefault, kMs, 1) == defaultSeen);
        }

        while (!app.undo_stack.empty()) app.undo();
        EXPECT_EQ(to_json_text(app.document), before);
    }
}

// A copy of the setup vertices of u with vertex 0 moved.
Attachment moved_first_vertex(const Attachment& shown, float dx, float dy) {
    Attachment copy = shown;
    auto& vertices = copy.get<MeshAttachment>()->vertices;
    vertices[0] += dx;
    vertices[1] += dy;
    return copy;
}

TEST(AttachmentStore, ReplacedParentTakesItsLinkedMeshesAlongAtOnce) {
    test::TempDir dir;
    EditorApp app = open_rig(dir);
    const std::string before = to_json_text(app.document);
    const Seen linked = seen(app, kDefault, kLk, 1);
    const auto u = app.document.skins[kDefault].get_attachment(kUs, "u");

    app.push_undo();
    set_skin_attachment(app, kDefault, kUs, "u", moved_first_vertex(*u, 3, 0));
    const auto lnk = app.document.skins[kDefault].get_attachment(kLk, "lnk");
    EXPECT_EQ(lnk->get<MeshAttachment>()->parent, app.document.skins[kDefault].get_attachment(kUs, "u"));
    // The linked mesh moved with its parent, in the setup and at the key alike.
    const Seen now = seen(app, kDefault, kLk, 1);
    ASSERT_EQ(now.world.size(), linked.world.size());
    EXPECT_FLOAT_EQ(now.world[0], linked.world[0] + 3);
    EXPECT_FLOAT_EQ(seen(app, kDefault, kLk, 0).world[0], seen(app, kDefault, kUs, 0).world[0] + 20);
    expect_reopens_and_undoes(app, dir, before);
}

TEST(AttachmentStore, SetupEditOfAnUnweightedMeshMovesItsKeyedPositions) {
    struct Case {
        const char* name;
        size_t skin;
    };
    // B's own u (the default skin's stays); the default skin's u (its linked mesh's keys move with it).
    for (const Case c : {Case{"skin B's own mesh", kB}, Case{"the default skin's mesh", kDefault}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        EditorApp app = open_rig(dir);
        const std::string before = to_json_text(app.document);
        const Seen keyed = seen(app, c.skin, kUs, 1);
        const Seen linked = seen(app, kDefault, kLk, 1);
        const auto u = app.document.skins[c.skin].get_attachment(kUs, "u");

        app.push_undo();
        set_skin_attachment(app, c.skin, kUs, "u", moved_first_vertex(*u, 2, -1));
        const Seen after = seen(app, c.skin, kUs, 1);
        EXPECT_FLOAT_EQ(after.world[0], keyed.world[0] + 2);
        EXPECT_FLOAT_EQ(after.world[1], keyed.world[1] - 1);
        EXPECT_EQ(std::vector<float>(after.world.begin() + 2, after.world.end()),
                  std::vector<float>(keyed.world.begin() + 2, keyed.world.end()));
        if (c.skin == kDefault) EXPECT_FLOAT_EQ(seen(app, kDefault, kLk, 1).world[0], linked.world[0] + 2);
        else EXPECT_TRUE(seen(app, kDefault, kLk, 1) == linked);
        expect_reopens_and_undoes(app, dir, before);
    }
}

TEST(AttachmentStore, ACopyOfAnUnweightedMeshTakesTheKeysAtItsOwnSetup) {
    test::TempDir dir;
    EditorApp app = open_rig(dir);
    // Skin B shows the default skin's m; make it show the default skin's u too.
    app.document.skins[kB].remove_attachment(kUs, "u");
    const std::string before = to_json_text(app.document);
    const Seen keyed = seen(app, kB, kUs, 1);
    const Seen original = seen(app, kDefault, kUs, 1);

    show_skin(app, kB);
    app.apply_pose_at(1);
    const auto shown = app.skeleton.slots[kUs].attachment;
    const auto place = attachment_edit_place(app, kUs, *shown);
    ASSERT_TRUE(place && place->copyDeformKey);
    app.push_undo();
    store_attachment_edit(app, kUs, *shown, *place, moved_first_vertex(*shown, 2, 0));
    const Seen after = seen(app, kB, kUs, 1);
    EXPECT_FLOAT_EQ(after.world[0], keyed.world[0] + 2);
    EXPECT_EQ(after.deform.size(), 8u);
    EXPECT_TRUE(seen(app, kDefault, kUs, 1) == original);
    expect_reopens_and_undoes(app, dir, before);
}

TEST(AttachmentStore, RemovedParentLeavesItsLinkedMeshesTheirShape) {
    test::TempDir dir;
    EditorApp app = open_rig(dir);
    const Seen linked = seen(app, kDefault, kLk, 0);
    show_skin(app, kDefault);
    app.apply_pose_at(0);
    delete_shown_attachment(app, kUs, *app.skeleton.slots[kUs].attachment);
    EXPECT_FALSE(app.document.skins[kDefault].get_attachment(kUs, "u"));
    EXPECT_EQ(seen(app, kDefault, kLk, 0).world, linked.world);
    expect_reopens_as_shown(app, dir);
}

TEST(AttachmentStore, AMeshReplacedByALinkToItselfEndsWithAClearSaveError) {
    test::TempDir dir;
    EditorApp app = open_rig(dir);
    const auto u = app.document.skins[kDefault].get_attachment(kUs, "u");
    MeshAttachment linked;
    linked.name = linked.path = "u";
    MeshAttachment::copy_from_parent(linked, u);
    app.push_undo();
    set_skin_attachment(app, kDefault, kUs, "u", Attachment{linked});
    const auto stored = app.document.skins[kDefault].get_attachment(kUs, "u");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get<MeshAttachment>()->parent, u) << "not its own parent";
    app.save_to_path(dir / "self.json", {});
    EXPECT_EQ(app.status.rfind("Fehler beim Speichern: ", 0), 0u) << app.status;
}

TEST(AttachmentStore, AParentNoSkinHoldsFailsTheSaveAndWritesNothing) {
    test::TempDir dir;
    EditorApp app = open_rig(dir);
    // A replacement that bypasses every command: the linked mesh keeps pointing at the old object.
    const auto u = app.document.skins[kDefault].get_attachment(kUs, "u");
    app.document.skins[kDefault].set_attachment(kUs, "u", moved_first_vertex(*u, 1, 0));
    ASSERT_TRUE(unwritable_linked_mesh(app.document));
    for (const char* name : {"broken.json", "broken.rwt"}) {
        app.save_to_path(dir / name, {});
        EXPECT_EQ(app.status.rfind("Fehler beim Speichern: ", 0), 0u) << app.status;
        EXPECT_NE(app.status.find("linked mesh default/lk/lnk: its parent mesh u is in no skin"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / name));
    }
    EXPECT_EQ(to_json_text(app.document), "");
}

}  // namespace
}  // namespace rw
