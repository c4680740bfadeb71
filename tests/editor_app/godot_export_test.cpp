/*
 * Drives the editor's Godot export and its per-skin atlas export on a small rig, using a fake
 * folder dialog and a temporary project folder. Both actions read the editor state, write files
 * and report success or failure through app.status, which is why the tests compare whole German
 * messages. The dialog variants ask for a folder first, and the direct variants take it as an
 * argument. Beside the message, the tests check what is left on disk, above all after a cancel or
 * a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/app/actions/godot_export.h"
#include "editor/app/actions/skin_atlases.h"
#include "editor/app/files.h"
#include "editor/app/state.h"
#include "format/json.h"
#include "platform/png.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/pipeline/tscn_check.h"

namespace rw {
namespace {

namespace fs = std::filesystem;
using test::FakeDialogs;
using test::TempDir;

// A rig built in code: two bones, two skins, a region and a mesh, and two animations.
SkeletonData rig() {
    // The counts expected below come from here. Two skins make two scenes of two bones, so 4
    // bones. The default scene draws r and m, and the red one draws r2 plus the default skin's
    // two, so 2 + 3 = 5 polygons.
    auto d = read_skeleton_json_text(R"({"skeleton": {"name": "imp"}, "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slots": [{"name": "a", "bone": "arm", "attachment": "r"}, {"name": "b", "bone": "root", "attachment": "m"}],
  "skins": [{"name": "default", "attachments": {"a": {"r": {"width": 4, "height": 4}},
             "b": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 4, 0, 4, 4], "hull": 3}}}},
            {"name": "red", "attachments": {"a": {"r2": {"width": 4, "height": 4}}}}],
  "animations": {"wave": {"bones": {"arm": {"rotate": [{"value": 0}, {"time": 0.5, "value": 45}]}}}, "idle": {}}})",
                                    nullptr, 1);
    // ASSERT_TRUE returns without a value and would not compile in a function that returns one.
    // After a failed parse the caller gets an empty skeleton instead of a dereferenced error.
    EXPECT_TRUE(d);
    return d ? *d : SkeletonData{};
}

// The app holds a pointer to dialogs, so dialogs must be declared before it: members are built in
// this order and destroyed in reverse. The document is assigned directly instead of loaded, so
// rebuild_runtime has to bring the runtime skeleton in line with it.
struct GodotActionTest : ::testing::Test {
    TempDir tmp;
    FakeDialogs dialogs;
    EditorApp app{AppServices{nullptr, nullptr, &dialogs, nullptr}};
    void SetUp() override {
        app.document = rig();
        app.project_dir = tmp.path;
        app.rebuild_runtime();
    }
};

TEST_F(GodotActionTest, DialogExportsIntoTheChosenFolder) {
    const fs::path out = tmp / "godot";
    // Answers are queued before the call; with none queued the fake dialog acts as cancelled, as
    // the next test uses it.
    dialogs.answers.push_back(out.string());
    export_godot_dialog(app);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Zielordner f\u00fcr den Godot-Export");
    EXPECT_EQ(dialogs.calls[0].start_dir, tmp.path.string());
    EXPECT_EQ(app.status, "Godot-Export: 2 Szene(n), 4 Bones, 5 Polygone, 2 Animationen nach " + out.string());
    for (const char* scene : {"imp.tscn", "imp_red.tscn"}) {
        const std::string text = test::read_file(out / scene);
        EXPECT_TRUE(test::tscn_well_formed(text)) << scene;
        // Godot's loop_mode 1 is linear looping, and both scenes must hold it.
        EXPECT_TRUE(text.find("loop_mode = 1\n") != std::string::npos);
    }
    // An export reads the document without editing it, so it leaves neither a modified mark nor an
    // undo step.
    EXPECT_FALSE(app.modified);
    EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(GodotActionTest, CancelDoesNothing) {
    // A known text shows that a cancel does not even touch the status line.
    app.status = "vorher";
    export_godot_dialog(app);
    export_skin_atlases_dialog(app);
    EXPECT_EQ(app.status, "vorher");
    EXPECT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].title, "Zielordner f\u00fcr die Skin-Atlanten");
    // A default-constructed iterator marks the end, so the distance is the number of entries:
    // neither dialog left a file or folder behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 0);
}

TEST_F(GodotActionTest, FailureGoesToTheStatusLine) {
    // Animations are held through shared pointers that snapshots may hold as well, so a copy is
    // changed and swapped in. Index 0 is "idle" although the json lists "wave" first, because the
    // reader sorts animations by name.
    auto forever = std::make_shared<Animation>(*app.document.animations[0]);
    // A float holds 1e9 exactly, so the message can be compared with the full number.
    forever->duration = 1e9f;
    app.document.animations[0] = forever;
    export_godot_action(app, tmp / "godot");
    EXPECT_EQ(app.status, "Godot-Export fehlgeschlagen: animation \"idle\" is too long to bake: 1000000000 s (at most 3600 s)");
    // The length is refused before the target folder is created.
    EXPECT_FALSE(fs::exists(tmp / "godot"));
}

// The pages left out are named as save-as names them, and the scene points at none of them.
TEST_F(GodotActionTest, PagesLeftOutAreNamed) {
    // Resolves to a file beside the project folder, not inside it. It does exist, so being outside
    // the project is the one reason to leave it out.
    const std::string leak = "../" + tmp.path.filename().string() + "-leak.png";
    test::write_file(tmp / leak, "secret");
    test::write_file(tmp / "ok.png", "image");
    app.atlas.emplace();
    for (const std::string& name : {std::string("ok.png"), std::string("gone.png"), leak}) {
        app.atlas->pages.push_back({});
        app.atlas->pages.back().name = name;
    }
    const fs::path out = tmp / "godot";
    export_godot_action(app, out);
    // The file lies outside tmp, so the test removes it itself.
    fs::remove(tmp / leak);
    // One page for each outcome: ok.png is copied, gone.png has no file, and the third is refused
    // for its place. The export still succeeds and appends the two notes to its usual message.
    EXPECT_EQ(app.status, "Godot-Export: 2 Szene(n), 4 Bones, 5 Polygone, 2 Animationen nach " + out.string() +
                              "; Seitenbild fehlt: gone.png; Seitenbild au\u00dferhalb des Projekts nicht kopiert: " + leak);
    const std::string scene = test::read_file(out / "imp.tscn");
    EXPECT_TRUE(test::tscn_well_formed(scene));
    // The copied page is the first of the atlas and becomes tex_0. The search starts at the slash,
    // so the folder in front of the file name does not matter.
    EXPECT_NE(scene.find("/ok.png\" id=\"tex_0\""), std::string::npos);
    EXPECT_EQ(scene.find("leak.png"), std::string::npos);
    EXPECT_EQ(scene.find("gone.png"), std::string::npos);
}

TEST_F(GodotActionTest, InputIsACopyOfTheEditorState) {
    app.document.name = "";
    app.atlas.emplace();
    app.atlas->pages.push_back({});
    const LoadedProject p = godot_export_input(app);
    // The path is the project folder plus the document name plus ".json", so an empty name leaves
    // just the extension.
    EXPECT_EQ(p.file_path, tmp.path / ".json");
    EXPECT_EQ(p.project_dir, tmp.path);
    ASSERT_TRUE(p.atlas);
    EXPECT_EQ(p.atlas->pages.size(), 1u);
    // The atlas was set in memory and has no file of its own, so the path stays unset while the
    // pages are there.
    EXPECT_FALSE(p.atlas_path);
}

TEST_F(GodotActionTest, SkinAtlasesFromTheImagesFolder) {
    app.document.images = "art";
    // The folder is resolved in three ways: a relative images path is joined to the project
    // folder, an absolute one is taken as it is, and an unset one falls back to "images" in the
    // project folder.
    EXPECT_EQ(skin_atlas_images_folder(app), tmp.path / "art");
    app.document.images = "/abs/art";
    EXPECT_EQ(skin_atlas_images_folder(app), fs::path("/abs/art"));
    app.document.images.reset();
    EXPECT_EQ(skin_atlas_images_folder(app), tmp.path / "images");
    app.project_dir = ".";
    EXPECT_EQ(skin_atlas_images_folder(app), fs::path("./images"));
    app.project_dir = tmp.path;

    app.document.images = "art";
    fs::create_directories(tmp / "art");
    // 4 x 4 pixels of 4 bytes make the 64 bytes, all 255. Every attachment of the rig gets an
    // image of its declared size: r and m for the default skin, r2 for red.
    RgbaImage image{4, 4, std::vector<uint8_t>(64, 255)};
    for (const char* name : {"r", "m", "r2"}) ASSERT_TRUE(write_png_file((tmp / "art" / (std::string(name) + ".png")).string(), image));
    // Neither "new" nor "atlases" exists yet; a successful export creates both.
    const fs::path out = tmp / "new/atlases";
    dialogs.answers.push_back(out.string());
    export_skin_atlases_dialog(app);
    EXPECT_EQ(app.status, "2 Skin-Atlanten nach " + out.string() + " gepackt");
    // Files are named after document and skin, joined by a hyphen.
    EXPECT_TRUE(fs::exists(out / "imp-default.atlas"));
    EXPECT_TRUE(fs::exists(out / "imp-red.atlas"));

    // Without images the message names the images folder, never the packer's temporary one.
    for (const char* name : {"r", "m", "r2"}) fs::remove(tmp / "art" / (std::string(name) + ".png"));
    export_skin_atlases(app, out);
    EXPECT_EQ(app.status, "Atlas pro Skin fehlgeschlagen: no png image of skin default in " + (tmp / "art").string());
    // With the folder itself gone the message differs from that of an empty folder, which was
    // tested just above.
    fs::remove_all(tmp / "art");
    export_skin_atlases(app, out);
    EXPECT_EQ(app.status, "Atlas pro Skin fehlgeschlagen: Bilderordner fehlt: " + (tmp / "art").string());
    // The packer's working folder must be gone after failures too.
    EXPECT_FALSE(fs::exists(out / ".pack_0"));
    // A failure creates no target folder, nor takes one that was there.
    export_skin_atlases(app, tmp / "never/made");
    // Checking the parent shows that no part of the nested path was left behind.
    EXPECT_FALSE(fs::exists(tmp / "never"));
    // An empty images folder fails with another message than a missing one, so the promise about
    // the target is checked for both.
    fs::create_directories(tmp / "art");
    export_skin_atlases(app, tmp / "never/made");
    EXPECT_EQ(app.status, "Atlas pro Skin fehlgeschlagen: no png image of skin default in " + (tmp / "art").string());
    EXPECT_FALSE(fs::exists(tmp / "never"));
    // This folder was there before the failed exports and must outlive them.
    EXPECT_TRUE(fs::is_directory(out));
    // A regular file stands where a parent folder would be needed, so "file/sub" cannot be
    // created. Just the prefix of the message is compared.
    test::write_file(tmp / "file", "x");
    export_skin_atlases(app, tmp / "file/sub");
    EXPECT_TRUE(app.status.starts_with("Atlas pro Skin fehlgeschlagen: ")) << app.status;
}

}  // namespace
}  // namespace rw
