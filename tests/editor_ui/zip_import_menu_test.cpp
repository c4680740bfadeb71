// The File menu's ZIP package and animation import go through their native dialogs between frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

TEST(ZipAndImportMenu, ItemsAskForTheirFiles) {
    test::UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("rw_ui_zip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The answer is queued before the click, so the dialog finds it waiting. The second click
    // below gets none queued, which stands for a cancelled dialog.
    ui.dialogs.answers.push_back((dir / "bird.zip").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Projekt als ZIP packen…", "##Menu_"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "bird.zip")) << ui.app->status;

    const size_t animations = ui.app->document.animations.size();
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Animationen importieren…", "##Menu_"));  // cancelled: nothing changes
    ASSERT_EQ(ui.dialogs.calls.size(), 2u);
    EXPECT_EQ(ui.dialogs.calls[1].title, "Animationen importieren");
    EXPECT_EQ(ui.app->document.animations.size(), animations);
    // With an error_code, remove_all reports a failed cleanup there instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace rw
