/*
 * Runs loading and saving of projects against real files in temporary folders, with fake textures
 * and dialogs in place of the window system. A load has to replace the document, atlas, textures
 * and view together, or on failure leave all of them as they were. A save has to write the
 * skeleton with its atlas and page images, or leave the existing files and the editor's state
 * alone. Results are read from the status text, the app's fields and the files on disk, and write
 * errors are provoked through a global fault hook.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "editor/app/actions/export_frames.h"
#include "editor/app/files.h"
#include "format/json.h"
#include "platform/file_write.h"
#include "platform/png.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/editor_app/hero_fixture.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// Every byte is 200, alpha included. Widening w to size_t keeps the product from overflowing 32
// bits.
void write_png(const fs::path& path, uint32_t w, uint32_t h) {
    RgbaImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)};
    ASSERT_TRUE(write_png_file(path.string(), image));
}

// Everything a load may replace, as one text.
std::string fingerprint(const EditorApp& a) {
    // An empty optional is written as 99 or "-", values the tests do not otherwise use, so a lost
    // selection or atlas changes the text. Textures enter only by their number, so a replaced
    // texture needs its own check.
    std::ostringstream o;
    o << to_json_text(a.document) << '|' << (a.atlas ? a.atlas->pages.size() : 99) << '|' << a.project_dir << '|'
      << (a.file_path ? a.file_path->string() : "-") << '|' << a.modified << a.isolate << '|' << a.undo_stack.size()
      << a.redo_stack.size() << '|' << a.selection.bones.size() << a.selection.slot.value_or(99)
      << a.selection.keys.size() << '|' << a.hidden_slots.size() << '|' << a.selected_animation.value_or(99) << '|'
      << a.time << '|' << a.pose_overrides.size() << '|' << a.textures.textures.size() << '|'
      << a.skeleton.skin.value_or(99) << a.skeleton.bones.size() << '|' << a.view_pan[0] << ',' << a.view_pan[1]
      << ',' << a.zoom;
    return o.str();
}

// What every save command does: the pages that go along, then the save with them.
void save_with_pages(EditorApp& app, const fs::path& path) {
    // An empty result means the pages cannot go along; the skeleton is then not saved either.
    if (auto pages = app.pages_to_take_along(path)) app.save_to_path(path, std::move(*pages));
}

// The app keeps pointers to the two fakes, so they are declared before it and destroyed after it.
struct Project {
    test::TempDir dir;
    test::FakeTextures textures;
    test::FakeDialogs dialogs;
    EditorApp app{AppServices{.textures = &textures, .dialogs = &dialogs}};
    // The three files share one stem and one folder, which is how loading hero.json comes to pick
    // up the atlas and its page.
    Project() {
        test::write_file(dir / "hero.json", test::hero_json());
        test::write_file(dir / "hero.atlas", test::hero_atlas());
        write_png(dir / "hero.png", 64, 32);
    }
};

TEST(LoadFile, ReplacesTheProjectAndFitsTheView) {
    Project p;
    EditorApp& app = p.app;
    // Fills the state with leftovers of another project, so that the checks after the load can
    // tell a reset from a default.
    app.push_undo();
    app.selection.bones = {0};
    app.selection.keys = {{0, 0}};
    app.hidden_slots = {3};
    app.isolate = true;
    app.time = 4;
    app.pose_overrides.push_back(PoseOverride{});
    app.modified = true;

    app.load_file(p.dir / "hero.json");
    EXPECT_EQ(app.status, "Geladen: " + (p.dir / "hero.json").string());
    EXPECT_EQ(app.document.name, "hero");
    EXPECT_EQ(app.file_path, p.dir / "hero.json");
    EXPECT_EQ(app.project_dir, p.dir.path);
    ASSERT_TRUE(app.atlas);
    // The load has already rebuilt the skeleton, so no later frame has to do it.
    EXPECT_FALSE(app.modified || app.isolate || app.needs_rebuild);
    EXPECT_TRUE(app.undo_stack.empty() && app.selection.bones.empty() && app.selection.keys.empty());
    EXPECT_TRUE(app.hidden_slots.empty() && app.pose_overrides.empty());
    EXPECT_EQ(app.time, 0);
    ASSERT_EQ(app.textures.textures.size(), 1u);
    ASSERT_TRUE(app.textures.textures[0]);
    EXPECT_EQ(app.textures.textures[0]->name, "page0");
    EXPECT_EQ(app.textures.sizes[0], (std::array<uint32_t, 2>{64, 32}));
    EXPECT_EQ(app.skeleton.bones.size(), 1u);
    ASSERT_TRUE(app.skeleton.slots[0].attachment);  // posed
    // The region is 32 high: the zoom caps at 2, the centre is the bone's origin.
    EXPECT_EQ(app.zoom, 2.0f);
    EXPECT_NEAR(app.view_pan[0], 0, 1e-4);
    EXPECT_NEAR(app.view_pan[1], 0, 1e-4);
}

TEST(LoadFile, ZoomFollowsTheBoundsHeight) {
    struct Case {
        float height;
        float zoom;
    };
    // 600 / 1200 = 0.5, while 600 / 100 = 6 and the tiny height both end at the cap of 2.
    for (const Case c : {Case{1200, 0.5f}, Case{100, 2}, Case{0.5f, 2}}) {
        SCOPED_TRACE(c.height);
        test::TempDir dir;
        SkeletonData d = default_document();
        d.name = "tall";
        d.slots.push_back(SlotData{});
        d.slots[0].name = "s";
        d.slots[0].attachment = "r";
        d.skins[0].set_attachment(0, "r", test::region("r", 10, c.height));
        // Saved without an atlas, so the load below has no pages to look for.
        ASSERT_TRUE(save_skeleton_file(dir / "tall.json", d, nullptr));
        // No services are given: a project without pages loads without a texture service.
        EditorApp app;
        app.load_file(dir / "tall.json");
        EXPECT_NEAR(app.zoom, c.zoom, 1e-6);
    }
    test::TempDir dir;
    ASSERT_TRUE(save_skeleton_file(dir / "empty.json", default_document(), nullptr));
    EditorApp app;
    // Nothing can be drawn, so there are no bounds to fit; the odd zoom shows that the load leaves
    // the view alone.
    app.zoom = 0.7f;
    app.load_file(dir / "empty.json");
    EXPECT_EQ(app.zoom, 0.7f);
    EXPECT_EQ(app.view_pan, (std::array<float, 2>{0, 300}));
}

TEST(LoadFile, RuntimeSkinChosenOnLoad) {
    struct Case {
        std::vector<std::string> skins;  // "default" is the default skin
        std::optional<size_t> skin;
    };
    // The first skin that is not the default is chosen. With a, default, b that is index 0; with a
    // and b alone, index 0 counts as the default and index 1 is chosen.
    const Case cases[] = {
        {{"default", "a", "b"}, 1},
        {{"a", "default", "b"}, 0},
        {{"default"}, 0},  // no choice: the rebuild takes the default skin
        {{"a", "b"}, 1},  // without a skin named "default" the reader takes skin 0 as the default
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string skins;
        for (const std::string& name : c.skins) skins += (skins.empty() ? "" : ", ") + ("{\"name\": \"" + name + "\"}");
        test::write_file(dir / "s.json", R"({"bones": [{"name": "root"}], "skins": [)" + skins + "]}");
        EditorApp app;
        app.load_file(dir / "s.json");
        // A failed load would leave the built-in document in place, so the count is checked before
        // the skin.
        ASSERT_EQ(app.document.skins.size(), c.skins.size()) << app.status;
        EXPECT_EQ(app.skeleton.skin, c.skin);
    }
}

TEST(LoadFile, MissingPageImagesAreListed) {
    Project p;
    // Three pages with three outcomes: p1 is absent, p2 is a good image and p3 exists but cannot
    // be decoded. Page errors only add warnings; the project still loads.
    test::write_file(p.dir / "hero.atlas", test::hero_atlas("p1.png") + "\n" + test::hero_atlas("p2.png") + "\n" +
                                                test::hero_atlas("p3.png"));
    write_png(p.dir / "p2.png", 4, 2);
    test::write_file(p.dir / "p3.png", "not a png");
    p.app.load_file(p.dir / "hero.json");
    // Each warning names its page once.
    const std::string p1 = (p.dir / "p1.png").string(), p3 = (p.dir / "p3.png").string();
    EXPECT_TRUE(p.app.status.starts_with("Geladen mit Fehlern: cannot open " + p1 + "; " + p3 + ": png: ")) << p.app.status;
    // The first and last place of the path are the same, so it occurs once.
    EXPECT_EQ(p.app.status.find(p3), p.app.status.rfind(p3)) << p.app.status;
    // A page that fails keeps an empty entry with size 1 x 1, so the later pages keep their index
    // and p2 is still page1. Its size, 4 x 2, is that of the image.
    ASSERT_EQ(p.app.textures.textures.size(), 3u);
    EXPECT_FALSE(p.app.textures.textures[0]);
    ASSERT_TRUE(p.app.textures.textures[1]);
    EXPECT_EQ(p.app.textures.textures[1]->name, "page1");
    EXPECT_FALSE(p.app.textures.textures[2]);
    EXPECT_EQ(p.app.textures.sizes, (std::vector<std::array<uint32_t, 2>>{{1, 1}, {4, 2}, {1, 1}}));

    // An empty list of paths clears the old textures and sizes and gives no warning.
    EXPECT_TRUE(load_page_textures(p.app.textures, &p.textures, {}).empty());
    EXPECT_TRUE(p.app.textures.textures.empty() && p.app.textures.sizes.empty());
    p.app.textures.nearest = true;
    load_page_textures(p.app.textures, &p.textures, p.app.atlas_page_paths());
    // The filter setting is handed over with the upload. Only p2 gets that far, so the last upload
    // is its own.
    EXPECT_TRUE(p.textures.uploads.back().nearest);
}

TEST(LoadFile, AJpegPageLoadsAndDraws) {
    Project p;
    // An 8x6 JPEG: the left half (200, 40, 10), the right half green.
    test::write_file(p.dir / "hero.jpg", test::read_file(fs::path(RW_FIXTURES) / "images/page.jpg"));
    // The head covers the left 4 of 8 columns, which is the red half.
    test::write_file(p.dir / "hero.atlas", "hero.jpg\n\tsize: 8,6\nhead\n\tbounds: 0,0,4,6\n");
    p.app.load_file(p.dir / "hero.json");
    EXPECT_EQ(p.app.status, "Geladen: " + (p.dir / "hero.json").string());
    ASSERT_EQ(p.app.textures.textures.size(), 1u);
    ASSERT_TRUE(p.app.textures.textures[0]);
    EXPECT_EQ(p.app.textures.sizes, (std::vector<std::array<uint32_t, 2>>{{8, 6}}));
    // The head shows the red half of the page in a rendered frame.
    const auto frames = render_export_frames(p.app, 64, 32, 1, true);
    ASSERT_EQ(frames.size(), 1u);
    // Row 16, column 32 of a 64-pixel-wide frame: byte (16 * 64 + 32) * 4 = 4224, the middle of
    // the picture.
    const uint8_t* centre = &frames[0].pixels[(16 * 64 + 32) * 4];
    // JPEG is lossy and the page is scaled, so the limits are loose round the expected 200 and 40.
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[1], 90);
    EXPECT_GT(centre[3], 200);
}

TEST(LoadFile, EveryFailureLeavesTheEditorAsItWas) {
    Project p;
    // A good project is loaded first and then changed, so that a failed load which resets even one
    // of these fields shows in the fingerprint.
    p.app.load_file(p.dir / "hero.json");
    p.app.push_undo();
    p.app.selection.bones = {0};
    p.app.hidden_slots = {0};
    p.app.time = 0.5f;
    p.app.zoom = 1.5f;
    const std::string before = fingerprint(p.app);
    ASSERT_EQ(p.app.textures.textures.size(), 1u);
    // Kept for comparison, since the fingerprint holds only the number of textures.
    const GuiTextureHandle page = p.app.textures.textures[0];

    struct Case {
        const char* name;
        const char* file;
        std::string bytes, atlas;
        const char* display;  // the error's display starts so
    };
    // Each case fails at another stage: reading, decoding the text, parsing, or building the
    // skeleton or atlas. A broken atlas rejects the whole load even though its skeleton is good,
    // unlike a missing page image. For the .rwt case any error text will do.
    const Case cases[] = {
        {"missing file", nullptr, "", "", "io: "},
        {"bad JSON", "x.json", "{", "", "json: "},
        {"bad skeleton", "x.json", R"({"slots": [{"name": "s", "bone": "nobody"}]})", "", "skeleton: "},
        {"bad atlas", "x.json", test::hero_json(), "p.png\nr\n\tbounds: 0,0,1,1\n", "atlas: "},
        {"not UTF-8", "x.json", "\"\xff\"", "", "io: "},
        {"bad .rwt", "x.rwt", "RWT\x01\x01garbage", "", ""},
        {"bad .skel", "x.skel", test::hero_skel("4.1"), "", "skeleton: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir d;
        if (c.file) test::write_file(d / c.file, c.bytes);
        if (!c.atlas.empty()) test::write_file(d / "x.atlas", c.atlas);
        p.app.load_file(d / (c.file ? c.file : "gone.json"));
        // rfind with position 0 tests whether the status starts with the text.
        EXPECT_EQ(p.app.status.rfind(std::string("Fehler beim Laden: ") + c.display, 0), 0u) << p.app.status;
        EXPECT_EQ(fingerprint(p.app), before);
        EXPECT_EQ(p.app.textures.textures[0], page);
    }
}

TEST(SaveActions, DialogsNamesAndFormats) {
    Project p;
    EditorApp& app = p.app;
    // With an empty name the dialogs propose "skeleton" as the file name.
    app.document.name = "";
    app.project_dir = p.dir.path;
    app.modified = true;

    app.save_project();  // no file yet: the save-as dialog, cancelled
    ASSERT_EQ(p.dialogs.calls.size(), 1u);
    EXPECT_EQ(p.dialogs.calls[0].title, "Speichern unter");
    EXPECT_EQ(p.dialogs.calls[0].file_name, "skeleton.json");
    EXPECT_EQ(p.dialogs.calls[0].start_dir, p.dir.path.string());
    ASSERT_EQ(p.dialogs.calls[0].filters.size(), 2u);
    EXPECT_EQ(p.dialogs.calls[0].filters[1].name, "Rigwright Bin\u00e4r (*.rwt)");
    // Cancelling counts as neither success nor error: the status stays and the document is still
    // modified.
    EXPECT_EQ(app.status, "Willkommen bei Rigwright");
    EXPECT_TRUE(app.modified);

    // The answer has no extension, so .json is added. The save moves the project to the new file
    // and folder.
    p.dialogs.answers = {(p.dir / "out" / "hero").string()};
    fs::create_directory(p.dir / "out");
    app.save_as_dialog();
    EXPECT_EQ(app.status, "Gespeichert: " + (p.dir / "out/hero.json").string());
    EXPECT_EQ(app.file_path, p.dir / "out/hero.json");
    EXPECT_EQ(app.project_dir, p.dir / "out");
    EXPECT_FALSE(app.modified);

    // The chosen extension decides the format: .rwt gives the binary one.
    p.dialogs.answers = {(p.dir / "hero.rwt").string()};
    app.save_as_dialog();
    EXPECT_EQ(test::read_file(p.dir / "hero.rwt").substr(0, 3), "RWT");

    // The binary command insists on its format, so an answer ending in .json is written as
    // bin.rwt.
    p.dialogs.answers = {(p.dir / "bin.json").string()};
    app.save_binary_dialog();
    EXPECT_EQ(p.dialogs.calls.back().title, "Als Bin\u00e4rformat speichern");
    EXPECT_EQ(p.dialogs.calls.back().file_name, "skeleton.rwt");
    EXPECT_EQ(app.file_path, p.dir / "bin.rwt");
    EXPECT_FALSE(fs::exists(p.dir / "bin.json"));
    // Removed so that the file found afterwards must come from the next save.
    fs::remove(p.dir / "bin.rwt");
    app.save_project();  // Strg+S writes the .rwt again, without a dialog
    EXPECT_EQ(test::read_file(p.dir / "bin.rwt").substr(0, 3), "RWT");
    // Four dialogs so far: one cancelled and three answered. The plain save added none.
    EXPECT_EQ(p.dialogs.calls.size(), 4u);

    // A .skel current file (opened from a binary) is saved as JSON beside it.
    app.file_path = p.dir / "legacy.skel";
    app.save_project();
    EXPECT_EQ(app.status, "Gespeichert: " + (p.dir / "legacy.json").string());
    EXPECT_EQ(app.file_path, p.dir / "legacy.json");
    EXPECT_TRUE(load_skeleton_file(p.dir / "legacy.json"));
}

TEST(SaveActions, FailedSaveChangesNothingButTheStatus) {
    Project p;
    p.app.load_file(p.dir / "hero.json");
    p.app.modified = true;
    const std::string skeleton = test::read_file(p.dir / "hero.json"), atlas = test::read_file(p.dir / "hero.atlas");
    // The hook makes every write step fail. It is global, so it is taken out again before anything
    // else writes.
    set_file_write_fault([](FileWriteStep step, const std::string&) { return step == FileWriteStep::Write; });
    p.app.save_project();
    set_file_write_fault(nullptr);
    EXPECT_EQ(p.app.status.rfind("Fehler beim Speichern: io: ", 0), 0u) << p.app.status;
    EXPECT_TRUE(p.app.modified);
    EXPECT_EQ(p.app.file_path, p.dir / "hero.json");
    // The old content survives a failed write, so the target is not emptied before the new data is
    // complete.
    EXPECT_EQ(test::read_file(p.dir / "hero.json"), skeleton);
    EXPECT_EQ(test::read_file(p.dir / "hero.atlas"), atlas);

    // No fault is set here: the target is the atlas file's own path, and the save is refused
    // instead of replacing the atlas with a skeleton.
    save_with_pages(p.app, p.dir / "hero.atlas");
    EXPECT_EQ(p.app.status.rfind("Fehler beim Speichern: io: ", 0), 0u);
    EXPECT_EQ(test::read_file(p.dir / "hero.atlas"), atlas);
}

TEST(SaveActions, AFailedSaveAsLeavesNoPageFolderBehind) {
    Project p;
    // The page lies two folders deep, so a save elsewhere has to create both folders, and a failed
    // one has to remove both again.
    fs::create_directories(p.dir / "pages/deep");
    write_png(p.dir / "pages/deep/p.png", 64, 32);
    test::write_file(p.dir / "hero.atlas", test::hero_atlas("pages/deep/p.png"));
    p.app.load_file(p.dir / "hero.json");
    ASSERT_EQ(p.app.status, "Geladen: " + (p.dir / "hero.json").string());
    fs::create_directories(p.dir / "copy");
    const auto fail_writes = [](FileWriteStep step, const std::string&) { return step == FileWriteStep::Write; };
    struct Case {
        const char* name;
        std::function<bool(FileWriteStep, const std::string&)> fault;
        bool targetIsFolder;
    };
    // The first case fails through the hook; the second has no hook and fails because a folder
    // occupies the target's name.
    for (const Case& c : {Case{"a write fails", fail_writes, false}, Case{"the target is a folder", nullptr, true}}) {
        if (c.targetIsFolder) fs::create_directories(p.dir / "copy/hero.json");
        set_file_write_fault(c.fault);
        save_with_pages(p.app, p.dir / "copy/hero.json");
        set_file_write_fault(nullptr);
        EXPECT_EQ(p.app.status.rfind("Fehler beim Speichern: io: ", 0), 0u) << c.name << ": " << p.app.status;
        EXPECT_FALSE(fs::exists(p.dir / "copy/pages")) << c.name;
    }
    // Removes the empty folder left by the second case, so that the same save can now succeed.
    fs::remove(p.dir / "copy/hero.json");
    save_with_pages(p.app, p.dir / "copy/hero.json");
    EXPECT_EQ(p.app.status, "Gespeichert: " + (p.dir / "copy/hero.json").string());
    EXPECT_TRUE(fs::is_regular_file(p.dir / "copy/pages/deep/p.png"));
}

TEST(SaveActions, SavingIntoAnotherFolderTakesThePagesAlong) {
    Project p;
    p.app.load_file(p.dir / "hero.json");
    const std::string page = test::read_file(p.dir / "hero.png");
    std::filesystem::create_directories(p.dir / "copy");
    save_with_pages(p.app, p.dir / "copy/hero.json");
    EXPECT_EQ(p.app.status, "Gespeichert: " + (p.dir / "copy/hero.json").string());
    // The page is copied byte for byte, not encoded again.
    EXPECT_EQ(test::read_file(p.dir / "copy/hero.png"), page);

    EditorApp reopened;
    reopened.load_file(p.dir / "copy/hero.json");
    EXPECT_EQ(reopened.status, "Geladen: " + (p.dir / "copy/hero.json").string());  // no missing page

    // Another picture of that name is never overwritten: the save fails and writes nothing.
    std::filesystem::create_directories(p.dir / "taken");
    // An 8 x 8 picture under the name of the 64 x 32 page, so the two files differ.
    write_png(p.dir / "taken/hero.png", 8, 8);
    const std::string other = test::read_file(p.dir / "taken/hero.png");
    save_with_pages(p.app, p.dir / "taken/hero.json");
    EXPECT_EQ(p.app.status.rfind("Fehler beim Speichern: io: ", 0), 0u) << p.app.status;
    EXPECT_EQ(test::read_file(p.dir / "taken/hero.png"), other);
    EXPECT_FALSE(std::filesystem::exists(p.dir / "taken/hero.json"));
    // The app still belongs to the last file it saved, not to the refused target.
    EXPECT_EQ(p.app.file_path, p.dir / "copy/hero.json");

    // The same bytes already there, or the same folder: nothing is copied and the save goes ahead.
    save_with_pages(p.app, p.dir / "copy/again.json");
    EXPECT_EQ(p.app.status, "Gespeichert: " + (p.dir / "copy/again.json").string());
}

TEST(OpenActions, OpenDialogAndStartFolder) {
    Project p;
    // The project folder does not exist, so the dialogs should start in the folder named by
    // USERPROFILE.
    p.app.project_dir = p.dir / "gone";
    const char* old = std::getenv("USERPROFILE");
    // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards old only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("USERPROFILE", p.dir.path.c_str(), 1);
    EXPECT_EQ(dialog_start_dir(p.app), p.dir.path);
    p.app.open_file_dialog();  // cancelled: nothing happens
    EXPECT_EQ(p.app.status, "Willkommen bei Rigwright");
    ASSERT_EQ(p.dialogs.calls.size(), 1u);
    EXPECT_EQ(p.dialogs.calls[0].title, "Projekt \u00f6ffnen");
    EXPECT_EQ(p.dialogs.calls[0].filters[0].extensions, (std::vector<std::string>{"json", "rwt", "skel"}));
    EXPECT_EQ(p.dialogs.calls[0].filters[1].extensions, std::vector<std::string>{"*"});
    p.dialogs.answers = {(p.dir / "hero.json").string()};
    p.app.open_file_dialog();
    EXPECT_EQ(p.app.document.name, "hero");
    EXPECT_EQ(dialog_start_dir(p.app), p.dir.path);
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    if (old) setenv("USERPROFILE", saved.c_str(), 1);
    else unsetenv("USERPROFILE");

    EditorApp headless;  // no dialog service: nothing to ask
    headless.open_file_dialog();
    headless.save_as_dialog();
    EXPECT_EQ(headless.status, "Willkommen bei Rigwright");
}

TEST(OpenActions, ResourcesAreFoundFromTheWorkingFolderFirst) {
    test::TempDir dir;
    // Declared after dir, so it is destroyed first and the temporary folder goes last.
    test::InFolder in(dir.path);
    test::write_file("demo.json", "{}");
    // A file found from the working folder comes back as the relative path that was asked for.
    EXPECT_EQ(resource_path_candidates("demo.json"), fs::path("demo.json"));
    // A resource that is found nowhere gives an empty result, not a path to a missing file.
    EXPECT_FALSE(resource_path_candidates("assets/demo/none/none.json"));
}

}  // namespace
