// The File menu's skin-atlas and Godot items go through their folder dialogs between frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

TEST(GodotMenu, GodotExportAndSkinAtlasItemsAskForAFolder) {
    test::UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    const auto dir = std::filesystem::temp_directory_path() / ("rw_ui_godot_" + std::to_string(::getpid()));
    // The folder answer is queued before the click that asks for it. It is the only one, which
    // leaves the second dialog below without a folder.
    ui.dialogs.answers.push_back((dir / "godot").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Nach Godot exportieren (.tscn + Addon)…", "##Menu_"));
    // Asserted before indexing, since `calls[0]` on an empty list would be undefined behaviour.
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "Zielordner für den Godot-Export");
    EXPECT_EQ(ui.app->status, "Godot-Export: 1 Szene(n), 10 Bones, 12 Polygone, 18 Animationen nach " + (dir / "godot").string());
    // The test never creates this folder itself, so finding the scene shows that the export made
    // it.
    EXPECT_TRUE(std::filesystem::exists(dir / "godot/bird.tscn"));

    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Atlas pro Skin packen…", "##Menu_"));  // cancelled
    ASSERT_EQ(ui.dialogs.calls.size(), 2u);
    EXPECT_EQ(ui.dialogs.calls[1].title, "Zielordner für die Skin-Atlanten");
    // The message of the earlier export is still there, so the cancelled dialog reported nothing
    // over it.
    EXPECT_TRUE(ui.app->status.starts_with("Godot-Export: "));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace rw
