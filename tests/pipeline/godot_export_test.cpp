/*
 * Runs the whole export into temporary folders and checks both the returned summary and the files
 * on disk: scenes, copied atlas pages, the add-on and the read-me. The tests make a project in
 * memory with project_of, mostly from skins_json, add atlas pages where needed and call
 * export_godot. They cover how names become distinct file names, which pages may be copied, the
 * sampling rate, and what is left after a failure. Some tests set a process-wide write fault,
 * which has to be cleared again before the next export.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/json.h"
#include "pipeline/godot/export.h"
#include "platform/file_write.h"
#include "tests/editor_app/app_fakes.h"
#include "tscn_check.h"

namespace rw {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::tscn_well_formed;
using test::write_file;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A parse error is reported with EXPECT, because ASSERT cannot be used in a function that returns
// a value. The caller then gets a project with an empty document. The file x.json is named but not
// written; pages are looked up relative to dir.
LoadedProject project_of(const std::string& json, const fs::path& dir) {
    LoadedProject p;
    auto d = read_skeleton_json_text(json, nullptr, 1);
    EXPECT_TRUE(d) << (d ? std::string() : d.error().display());
    if (d) p.document = std::move(*d);
    p.project_dir = dir;
    p.file_path = dir / "x.json";
    return p;
}

// A rig named imp with one region per skin; the skins are named by the caller.
std::string skins_json(const std::string& name, const std::vector<std::string>& skins) {
    // Names go into the JSON as they are, so a caller has to escape them for JSON itself. An empty
    // skin list gives a valid rig whose slot has no attachment to show.
    std::string s = R"({"skeleton": {"name": ")" + name + R"("}, "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "r"}], "skins": [)";
    for (size_t i = 0; i < skins.size(); ++i)
        s += (i ? ", " : "") + std::string(R"({"name": ")") + skins[i] + R"(", "attachments": {"s": {"r": {"width": 2, "height": 2}}}})";
    return s + "]}";
}

void expect_scenes_well_formed(const GodotExportSummary& summary) {
    for (const fs::path& p : summary.scenes) EXPECT_TRUE(tscn_well_formed(read_file(p))) << p;
}

// Follows one project through all kinds of output. The rig has one skin and one region, hence one
// scene and one polygon, and no animations.
TEST(GodotExport, WritesScenePagesPluginAndReadMe) {
    TempDir tmp;
    fs::create_directories(tmp / "project/art");
    // The page is not a real image. The export has to copy its bytes unchanged and take the page
    // size from the atlas fields below.
    write_file(tmp / "project/art/imp.png", "png bytes");
    LoadedProject p = project_of(skins_json("imp", {"default"}), tmp / "project");
    p.atlas.emplace();
    p.atlas->pages.push_back({});
    p.atlas->pages[0].name = "art/imp.png";
    p.atlas->pages[0].width = 32;
    p.atlas->pages[0].height = 16;
    GodotExportOptions options;
    options.loop = true;
    const fs::path out = tmp / "out/game";
    const auto summary = export_godot(p, out, options);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->scenes, (std::vector<fs::path>{out / "imp.tscn"}));
    EXPECT_EQ(summary->pages, (std::vector<fs::path>{out / "imp.png"}));
    EXPECT_EQ(summary->bones, 1u);
    EXPECT_EQ(summary->polygons, 1u);
    EXPECT_EQ(summary->animations, 0u);
    expect_scenes_well_formed(*summary);

    EXPECT_EQ(read_file(out / "imp.png"), "png bytes");  // read from the sub-folder, written flat
    const std::string scene = read_file(out / "imp.tscn");
    EXPECT_TRUE(has(scene, "[ext_resource type=\"Texture2D\" path=\"res://game/imp.png\" id=\"tex_0\"]\n"));
    // The atlas lists no regions, so the polygon spans the whole page of 32 by 16 pixels.
    EXPECT_TRUE(has(scene, "uv = PackedVector2Array(0, 16, 0, 0, 32, 0, 32, 16)\n"));
    EXPECT_EQ(read_file(out / "addons/rigwright/plugin.cfg").substr(0, 44), "[plugin]\n\nname=\"Rigwright\"\ndescription=\"Runt");
    EXPECT_TRUE(has(read_file(out / "addons/rigwright/plugin.cfg"),
                    "\nauthor=\"Quenlow\"\nversion=\"1.0\"\nscript=\"plugin.gd\"\n"));
    EXPECT_TRUE(read_file(out / "addons/rigwright/plugin.gd").starts_with("@tool\nextends EditorPlugin\n\n\nfunc _enter_tree() -> void:\n"));
    const std::string script = read_file(out / "addons/rigwright/rigwright_skeleton.gd");
    EXPECT_TRUE(script.starts_with("@icon(\"res://addons/rigwright/icon.svg\")\nclass_name RigwrightSkeleton\nextends Node2D\n"));
    // Godot passes method track arguments by position, so this signature has to keep the order in
    // which the bake writes them: name, int, float, string.
    EXPECT_TRUE(has(script, "func _on_rigwright_event(event_name: String, int_value: int, float_value: float, string_value: String) -> void:"));
    const std::string icon = read_file(out / "addons/rigwright/icon.svg");
    // The first line break must also be the last character, so the icon is a single line that ends
    // in a break.
    EXPECT_EQ(icon.find('\n'), icon.size() - 1);
    const std::string readme = read_file(out / "README_godot.md");
    EXPECT_TRUE(readme.starts_with("# imp \u2013 Godot 4 Export (Rigwright)\n\n"));
    EXPECT_TRUE(has(readme, "`res://game/`"));
    EXPECT_TRUE(has(readme, "## Was wie exportiert wird"));
}

TEST(GodotExport, SceneFileNamesPerSkin) {
    // Without the option every skin gets a scene; with it only the named skin does, and the files
    // list holds the expected names in order.
    struct Case {
        std::vector<std::string> skins;
        std::optional<std::string> option;
        std::vector<std::string> files;
        bool noDefault = false;  // the reader makes the first skin the default one
    };
    // The default skin takes the bare rig name and the others add their cleaned name. A single
    // chosen skin also gets the bare name, even if it is not the default. On a clash a number is
    // added: a.b and a:b both clean to a_b, so the second becomes a_b_2.
    const Case cases[] = {
        {{"default", "dark/red", "x"}, std::nullopt, {"imp.tscn", "imp_dark_red.tscn", "imp_x.tscn"}},
        {{"a", "b"}, std::nullopt, {"imp_a.tscn", "imp_b.tscn"}, true},  // no default skin: every name suffixed
        {{"default", "dark/red"}, "dark/red", {"imp.tscn"}},
        // Skins whose names meet after the cleaning, or differ only in letter case, stay apart.
        {{"default", "a.b", "a:b"}, std::nullopt, {"imp.tscn", "imp_a_b.tscn", "imp_a_b_2.tscn"}},
        {{"default", "Red", "red"}, std::nullopt, {"imp.tscn", "imp_Red.tscn", "imp_red_2.tscn"}},
        {{}, std::nullopt, {"imp.tscn"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        GodotExportOptions options;
        options.skin = c.option;
        LoadedProject p = project_of(skins_json("imp", c.skins), tmp.path);
        // Clears what the reader set, so that no skin counts as the default and both names get a
        // suffix.
        if (c.noDefault) p.document.defaultSkin.reset();
        const auto summary = export_godot(p, tmp / "out", options);
        ASSERT_TRUE(summary) << summary.error();
        std::vector<std::string> files;
        for (const fs::path& s : summary->scenes) files.push_back(s.filename().string());
        EXPECT_EQ(files, c.files) << c.skins.size();
        expect_scenes_well_formed(*summary);
        // With no skins there is still one scene for the bones, but it has no polygon nodes.
        if (c.skins.empty()) {
            EXPECT_EQ(summary->polygons, 0u);
            EXPECT_FALSE(has(read_file(tmp / "out/imp.tscn"), "Polygon2D"));
        }
    }
}

// An unknown skin must be noticed before anything is made, so not even the output folder may exist
// afterwards.
TEST(GodotExport, MissingSkinWritesNothing) {
    TempDir tmp;
    GodotExportOptions options;
    options.skin = "nope";
    const auto summary = export_godot(project_of(skins_json("imp", {"default"}), tmp.path), tmp / "out", options);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "skin not found: nope");
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// Whatever step fails, the export takes back what it wrote: the folders it made and the files that
// were not there before; what was there stays.
TEST(GodotExport, AFailedExportRemovesWhatItWrote) {
    // A fault is one step of writing one file. The cases spread over the page, the add-on, the
    // read-me and the scene, so the clean-up is tried with different amounts already written.
    struct Case {
        FileWriteStep step;
        const char* file;
    };
    for (const Case c : {Case{FileWriteStep::Write, "imp.png"}, Case{FileWriteStep::Create, "plugin.gd"},
                         Case{FileWriteStep::Sync, "README_godot.md"}, Case{FileWriteStep::Rename, "README_godot.md"},
                         Case{FileWriteStep::Rename, "imp.tscn"}}) {
        // With false the export has to make both godot and out, and must remove both. With true
        // they belong to the user, along with keep.txt.
        for (const bool existing : {false, true}) {
            TempDir tmp;
            write_file(tmp / "imp.png", "image");
            const fs::path out = tmp / "godot/out";
            if (existing) {
                fs::create_directories(out);
                write_file(out / "keep.txt", "mine");
            }
            LoadedProject p = project_of(skins_json("imp", {"default"}), tmp.path);
            p.atlas.emplace();
            p.atlas->pages.push_back({});
            p.atlas->pages[0].name = "imp.png";
            // The fault compares just the last part of the target path, so it hits that file in
            // whatever folder it is written. The case is captured by value, as the function is
            // stored beyond this statement.
            set_file_write_fault([c](FileWriteStep s, const std::string& target) {
                return s == c.step && fs::path(target).filename() == c.file;
            });
            const auto summary = export_godot(p, out, {});
            // Cleared before the first ASSERT. A failed ASSERT leaves the test at once, and the
            // fault would then go on to break later tests.
            set_file_write_fault(nullptr);
            SCOPED_TRACE(testing::Message() << c.file << (existing ? " into a used folder" : ""));
            ASSERT_FALSE(summary);
            if (existing) {
                std::vector<fs::path> left;
                // The exact list also catches empty sub-folders and half-written files under other
                // names, which a check of the known outputs would miss.
                for (const auto& e : fs::recursive_directory_iterator(tmp / "godot")) left.push_back(e.path());
                EXPECT_EQ(left, (std::vector<fs::path>{out, out / "keep.txt"}));
                EXPECT_EQ(read_file(out / "keep.txt"), "mine");
            } else {
                EXPECT_FALSE(fs::exists(tmp / "godot"));
            }
        }
    }
}

// Names of any length give files that can be written: each file name is capped on a character
// boundary, and names the cap would make equal stay apart.
TEST(GodotExport, LongNamesGiveCappedDistinctFiles) {
    // The rig name has 300 bytes and the skins differ only in the byte after that. Once cut, both
    // scene names would be equal, so a number has to keep them apart.
    TempDir tmp;
    std::string longName;
    while (longName.size() < 300) longName += "\u00e4";  // two bytes each, so a cut may fall inside one
    const std::string skinA = longName + "a", skinB = longName + "b";
    // With its extension the page has 244 bytes, which common file systems still accept, so the
    // source can be made while its stem is over the cap of 200.
    const std::string page = std::string(240, 'p') + ".png";
    write_file(tmp / page, "image");
    LoadedProject p = project_of(skins_json(longName, {skinA, skinB}), tmp.path);
    p.atlas.emplace();
    p.atlas->pages.push_back({});
    p.atlas->pages[0].name = page;
    const auto summary = export_godot(p, tmp / "out", {});
    ASSERT_TRUE(summary) << summary.error();
    ASSERT_EQ(summary->scenes.size(), 2u);
    EXPECT_NE(summary->scenes[0], summary->scenes[1]);
    for (const fs::path& scene : summary->scenes) {
        const std::string name = scene.filename().string();
        // The cap of 200 bytes covers the stem, including any number added to it; the five bytes
        // of ".tscn" come on top.
        EXPECT_LE(name.size(), 200u + 5) << name;
        EXPECT_TRUE(name.ends_with(".tscn")) << name;
        EXPECT_TRUE(fs::exists(scene)) << name;
        EXPECT_TRUE(tscn_well_formed(read_file(scene)));
    }
    // The cut takes from the stem and keeps the extension, and the scene has to point to the
    // shortened name.
    const std::string copied = std::string(200, 'p') + ".png";
    EXPECT_EQ(summary->pages, std::vector<fs::path>{tmp / "out" / copied});
    EXPECT_EQ(read_file(tmp / "out" / copied), "image");
    EXPECT_TRUE(has(read_file(summary->scenes[0]), "path=\"res://out/" + copied + "\" id=\"tex_0\""));
}

TEST(GodotExport, BaseNamesAreOneSafeComponent) {
    struct Case {
        const char* name;
        const char* file;
    };
    // An empty name and ".." fall back to "skeleton". In "../../evil" the two leading dots and
    // each slash become underscores, while the later dots stay: "___.._evil". The last name is a,
    // backslash, b once C++ and JSON have both undone their escapes.
    for (const Case c : {Case{"", "skeleton.tscn"}, Case{"..", "skeleton.tscn"}, Case{"../../evil", "___.._evil.tscn"},
                         Case{"a\\\\b", "a_b.tscn"}}) {
        TempDir tmp;
        // The output lies one level down in deep, so that a name which climbed out would show up
        // as a second entry in out.
        const auto summary = export_godot(project_of(skins_json(c.name, {"default"}), tmp.path), tmp / "out/deep", {});
        ASSERT_TRUE(summary) << summary.error();
        ASSERT_EQ(summary->scenes.size(), 1u);
        EXPECT_EQ(summary->scenes[0], tmp / "out/deep" / c.file) << c.name;
        EXPECT_TRUE(fs::exists(summary->scenes[0]));
        // Nothing lands beside the output folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "out"), fs::directory_iterator()), 1);
    }
    TempDir tmp;
    ASSERT_TRUE(export_godot(project_of(skins_json("", {"default"}), tmp.path), tmp / "out", {}));
    // The read-me title uses the same fallback as the file name.
    EXPECT_TRUE(read_file(tmp / "out/README_godot.md").starts_with("# skeleton \u2013"));
}

// Pages outside the project, missing or looping are named and left out of the scenes, whose
// polygons then carry no texture; a page that was copied keeps its texture id.
TEST(GodotExport, PagesNeverLeaveTheProjectOrTheOutputFolder) {
    TempDir tmp;
    fs::create_directories(tmp / "project");
    write_file(tmp / "secret.png", "secret");
    write_file(tmp / "project/ok.png", "ok");
    // Both links have harmless names inside the project. The first leads out of it and the second
    // points to itself, so the decision has to rest on where a path really ends, not on its
    // spelling.
    fs::create_symlink("../secret.png", tmp / "project/leak.png");
    fs::create_symlink("loop.png", tmp / "project/loop.png");
    // Every region of the rig shows page 0, an outside one.
    LoadedProject p = project_of(skins_json("imp", {"default"}), tmp / "project");
    p.atlas.emplace();
    // The list covers a climbing path, an absolute one, a bare "..", a good page, a path that
    // climbs only after it is resolved, the two links and a missing file.
    const std::vector<std::string> names = {"../secret.png", (tmp / "secret.png").string(), "..", "ok.png",
                                            "sub/../../secret.png", "leak.png", "loop.png", "gone.png"};
    for (const std::string& name : names) {
        p.atlas->pages.push_back({});
        p.atlas->pages.back().name = name;
    }
    const auto summary = export_godot(p, tmp / "project/out", {});
    ASSERT_TRUE(summary) << summary.error();
    const fs::path out = tmp / "project/out";
    // The summary has one entry for each atlas page, copied or not, so its indices match the
    // atlas. The absolute path gets secret_2.png, ".." has no usable name and becomes page2 after
    // its index, and the fifth path resolves to the first one and shares its name.
    EXPECT_EQ(summary->pages, (std::vector<fs::path>{out / "secret.png", out / "secret_2.png", out / "page2.png",
                                                     out / "ok.png", out / "secret.png", out / "leak.png",
                                                     out / "loop.png", out / "gone.png"}));
    EXPECT_EQ(summary->outside, (std::vector<std::string>{names[0], names[1], "..", names[4], "leak.png", "loop.png"}));
    EXPECT_EQ(summary->missing, (std::vector<std::string>{"gone.png"}));
    // symlink_status does not follow links. A link copied into the output would be found here even
    // if its target is gone.
    for (const char* file : {"secret.png", "secret_2.png", "page2.png", "leak.png", "loop.png", "gone.png"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / file))) << file;
    EXPECT_EQ(read_file(out / "ok.png"), "ok");
    const std::string scene = read_file(out / "imp.tscn");
    EXPECT_TRUE(has(scene, "[gd_scene load_steps=4 format=3]\n")) << scene.substr(0, 40);
    // The id follows the page's place in the atlas, 3, not its place among the copied pages.
    EXPECT_TRUE(has(scene, "[ext_resource type=\"Texture2D\" path=\"res://out/ok.png\" id=\"tex_3\"]\n"));
    // First and last match are the same, so the scene names exactly one texture.
    EXPECT_EQ(scene.find("type=\"Texture2D\""), scene.rfind("type=\"Texture2D\""));
    EXPECT_FALSE(has(scene, "texture = "));
    expect_scenes_well_formed(*summary);
}

TEST(GodotExport, PagesOfOneNameStayApart) {
    TempDir tmp;
    // The list mixes equal names from different folders, names that differ only in case, and one
    // page listed twice. P.png and p.png are two files only where the file system tells case
    // apart.
    const std::vector<std::string> pages = {"x/p.png", "y/p.png", "P.png", "p.png", "x/p.png"};
    for (const std::string& page : pages) {
        fs::create_directories((tmp / page).parent_path());
        // Each file contains its own path, so a mixed-up copy shows in the content.
        write_file(tmp / page, "image " + page);
    }
    LoadedProject p = project_of(skins_json("imp", {"default"}), tmp.path);
    p.atlas.emplace();
    for (const std::string& page : pages) {
        p.atlas->pages.push_back({});
        p.atlas->pages.back().name = page;
    }
    const fs::path out = tmp / "out";
    const auto summary = export_godot(p, out, {});
    ASSERT_TRUE(summary) << summary.error();
    // One page listed twice is one file; every other page has a name of its own in any letter case.
    const std::vector<std::string> files = {"p.png", "p_2.png", "P_3.png", "p_4.png", "p.png"};
    // The number counts up until the name is free in any letter case: P.png finds p.png and
    // p_2.png taken and becomes P_3.png, and the plain p.png after it becomes p_4.png. The fifth
    // entry repeats the first and reuses its file.
    ASSERT_EQ(summary->pages.size(), files.size());
    const std::string scene = read_file(out / "imp.tscn");
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(summary->pages[i], out / files[i]);
        EXPECT_EQ(read_file(out / files[i]), "image " + pages[i]) << files[i];
        EXPECT_TRUE(has(scene, "path=\"res://out/" + files[i] + "\" id=\"tex_" + std::to_string(i) + "\"")) << files[i];
    }
}

// Here the output folder is the project folder, so source and target are the same file. Opening it
// for writing before reading would empty the page.
TEST(GodotExport, PageAlreadyInTheOutputFolderIsNotCopiedOntoItself) {
    TempDir tmp;
    write_file(tmp / "imp.png", "image");
    LoadedProject p = project_of(skins_json("imp", {"default"}), tmp.path);
    p.atlas.emplace();
    p.atlas->pages.push_back({});
    p.atlas->pages[0].name = "imp.png";
    p.atlas->pages[0].magFilter = "NEAREST";
    GodotExportOptions options;
    options.name = "";
    const auto summary = export_godot(p, tmp.path, options);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(read_file(tmp / "imp.png"), "image");
    const std::string scene = read_file(tmp / "imp.tscn");
    EXPECT_TRUE(has(scene, "path=\"res://imp.png\" id=\"tex_0\""));
    // The page's NEAREST filter ends up on the root node, where Godot reads texture_filter 1 as
    // nearest; child nodes inherit it by default.
    EXPECT_TRUE(has(scene, "[node name=\"imp\" type=\"Node2D\"]\ntexture_filter = 1\n"));
}

// The rig's own rate of 0.5 would give a step of 2 s, but the expected step is 1 s, so the rate is
// held at one sample per second at least. Zero and negative options end at the same step, while 4
// gives 1 / 4.
TEST(GodotExport, SamplingRate) {
    const std::string json = R"({"skeleton": {"name": "imp", "fps": 0.5}, "bones": [{"name": "root"}],
  "animations": {"a": {"bones": {"root": {"rotate": [{"time": 2, "value": 90}]}}}}})";
    struct Case {
        std::optional<float> fps;
        const char* step;
    };
    for (const Case c : {Case{std::nullopt, "step = 1\n"}, Case{0.0f, "step = 1\n"}, Case{-3.0f, "step = 1\n"},
                         Case{4.0f, "step = 0.25\n"}}) {
        TempDir tmp;
        GodotExportOptions options;
        options.fps = c.fps;
        const auto summary = export_godot(project_of(json, tmp.path), tmp / "out", options);
        ASSERT_TRUE(summary) << summary.error();
        const std::string scene = read_file(tmp / "out/imp.tscn");
        EXPECT_TRUE(has(scene, c.step)) << (c.fps ? *c.fps : -1);
        // Looping is off unless the options ask for it.
        EXPECT_TRUE(has(scene, "loop_mode = 0\n"));
        expect_scenes_well_formed(*summary);
    }
}

TEST(GodotExport, TooLongAnimationWritesNothing) {
    TempDir tmp;
    LoadedProject p = project_of(R"({"bones": [{"name": "root"}], "animations": {"forever": {}}})", tmp.path);
    // The animation is copied, changed and put back, since the JSON gives it no length. The export
    // has to pass on the message of the size check and leave no folder behind.
    auto forever = std::make_shared<Animation>(*p.document.animations[0]);
    forever->duration = 1e9f;
    p.document.animations[0] = forever;
    const auto summary = export_godot(p, tmp / "out", {});
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "animation \"forever\" is too long to bake: 1000000000 s (at most 3600 s)");
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// An old scene from an earlier export must survive a failed one. That works only if no scene is
// put in place until all of them have been written.
TEST(GodotExport, FailedSceneWriteLeavesNoNewSceneInPlace) {
    TempDir tmp;
    fs::create_directories(tmp / "out");
    write_file(tmp / "out/imp.tscn", "old scene");
    const std::string json = skins_json("imp", {"default", "red"});
    for (FileWriteStep step : {FileWriteStep::Write, FileWriteStep::Rename}) {
        set_file_write_fault([step](FileWriteStep s, const std::string& target) {
            // The write fault hits the second scene, after the first has been written, and the
            // rename fault hits the first. "imp_red.tscn" does not end in "imp.tscn", so the
            // rename case matches one file only.
            return s == step && target.ends_with(step == FileWriteStep::Write ? "imp_red.tscn" : "imp.tscn");
        });
        const auto summary = export_godot(project_of(json, tmp.path), tmp / "out", {});
        set_file_write_fault(nullptr);
        EXPECT_FALSE(summary);
        EXPECT_EQ(read_file(tmp / "out/imp.tscn"), "old scene");
        EXPECT_FALSE(fs::exists(tmp / "out/imp_red.tscn"));
        EXPECT_FALSE(fs::exists(tmp / "out/README_godot.md"));
        // Looks for .tscn anywhere in the name, not just at the end, so temporary files with
        // something added after it are caught too.
        for (const auto& entry : fs::directory_iterator(tmp / "out"))
            EXPECT_FALSE(entry.path().filename().string().find(".tscn") != std::string::npos &&
                         entry.path().filename() != "imp.tscn")
                << entry.path();
    }
}

TEST(GodotExport, ProjectFolderNameFromTheOutputPath) {
    TempDir tmp;
    // The last component of a path that ends in a slash is empty, so the folder name has to be
    // taken from the part before it: game.
    const auto summary = export_godot(project_of(skins_json("imp", {"default"}), tmp.path), (tmp / "game").string() + "/", {});
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_TRUE(has(read_file(tmp / "game/imp.tscn"), "path=\"res://game/addons/rigwright/rigwright_skeleton.gd\""));
    EXPECT_TRUE(has(read_file(tmp / "game/README_godot.md"), "`res://game/`"));
}

}  // namespace
}  // namespace rw
