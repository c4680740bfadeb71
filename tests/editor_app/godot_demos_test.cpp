// Both demo skeletons exported to Godot through the editor's own action.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/app/actions/godot_export.h"
#include "editor/app/files.h"
#include "pipeline/godot/export.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/pipeline/tscn_check.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

// The name serves as both folder and file stem: "bird" gives assets/demo/bird/bird.json below
// RW_SOURCE_DIR.
fs::path demo(const std::string& name) {
    return fs::path(RW_SOURCE_DIR) / "assets/demo" / name / (name + ".json");
}

TEST(GodotDemos, BothDemosExportWithTheirCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> scenes;
        size_t bones, polygons, animations;
    };
    // Bones per scene times scenes; polygons: each skin's regions and meshes plus the default skin's.
    const Case cases[] = {
        {"bird", {"bird.tscn"}, 10, 12, 18},
        {"puppet", {"puppet.tscn", "puppet_blau.tscn", "puppet_rot.tscn"}, 3 * 18, 9 + 12 + 12, 3},
    };
    for (const Case& c : cases) {
        test::TempDir tmp;
        EditorApp app;
        app.load_file(demo(c.name));
        // load_file reports through the status line, so the exact text is the proof that the demo
        // loaded. The counts below would mean nothing without it.
        ASSERT_EQ(app.status, "Geladen: " + demo(c.name).string());
        // Calling the exporter directly yields the summary with its figures; the action further
        // down shows them only as text.
        const auto summary = export_godot(godot_export_input(app), tmp / "godot", GodotExportOptions{{}, {}, {}, true});
        ASSERT_TRUE(summary) << summary.error();
        std::vector<std::string> scenes;
        for (const fs::path& s : summary->scenes) scenes.push_back(s.filename().string());
        // Vectors compare by position, so the order counts too: the puppet's plain scene comes
        // first, then _blau and _rot.
        EXPECT_EQ(scenes, c.scenes) << c.name;
        EXPECT_EQ(summary->bones, c.bones) << c.name;
        EXPECT_EQ(summary->polygons, c.polygons) << c.name;
        EXPECT_EQ(summary->animations, c.animations) << c.name;
        ASSERT_EQ(summary->pages.size(), 1u);
        // The page must be a byte-for-byte copy of the demo's own png, not a re-encoded image.
        EXPECT_EQ(test::read_file(summary->pages[0]), test::read_file(demo(c.name).parent_path() / (std::string(c.name) + ".png")));
        for (const fs::path& s : summary->scenes) EXPECT_TRUE(test::tscn_well_formed(test::read_file(s))) << s;

        // The same export through the editor action, into a second folder so that it does not meet
        // the first one's output. For the puppet the status must read 3 scenes, 54 bones, 33
        // polygons and 3 animations.
        export_godot_action(app, tmp / "again");
        EXPECT_EQ(app.status, "Godot-Export: " + std::to_string(c.scenes.size()) + " Szene(n), " + std::to_string(c.bones) +
                                  " Bones, " + std::to_string(c.polygons) + " Polygone, " + std::to_string(c.animations) +
                                  " Animationen nach " + (tmp / "again").string());
    }
}

}  // namespace
}  // namespace rw
