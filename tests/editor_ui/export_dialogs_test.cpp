// The image-export dialogs: opened from the File menu with their presets, fields clamped as shown,
// "Exportieren" calling the exporter of the kind, "Abbrechen" touching nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "editor/ui/dialogs/dialogs.h"
#include "platform/png.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

// Each case clicks one File menu item and compares the state it leaves in the app with the
// expected kind, target and numbers, then draws the dialog and looks for its labels.
TEST(ExportDialogs, MenuItemsOpenTheirDialogWithPresets) {
    struct Case {
        const char* item;
        DialogKind kind;
        const char* target;
        // Compared as a whole array with `dialog_numbers`, so the unused last slot has to be 0 as
        // well.
        std::array<float, 4> numbers;
        const char* label;
    };
    const Case cases[] = {
        {"PNG / Sprite-Sheet exportieren…", DialogKind::ExportPng, "export.png", {512, 768, 1, 0}, "Datei:"},
        {"GIF exportieren…", DialogKind::ExportGif, "export.gif", {400, 600, 24, 0}, "Datei:"},
        {"Bildsequenz exportieren…", DialogKind::ExportImageSequence, "frames", {512, 768, 30, 0}, "Zielordner:"},
        {"HTML-Player exportieren…", DialogKind::ExportHtmlPlayer, "player.html", {400, 600, 24, 0}, "Datei:"},
    };
    for (const Case& c : cases) {
        // A new harness for each case, so no open dialog or preset carries over from the case
        // before.
        test::UiHarness ui;
        ui.app->project_dir = "proj";
        ui.open_file_menu();
        ASSERT_TRUE(ui.click_text(c.item, "##Menu_")) << c.item;
        EXPECT_EQ(ui.app->dialog, c.kind) << c.item;
        // The preset target is the project folder joined with the default name, for example "proj"
        // and "frames" for the image sequence.
        EXPECT_EQ(ui.app->dialog_text, (std::filesystem::path("proj") / c.target).string());
        EXPECT_EQ(ui.app->dialog_numbers, c.numbers);
        // The texts are looked up in what was drawn, so the dialog gets a frame before the search
        // in its window.
        ui.frame();
        const std::string title(dialog_title(c.kind));
        EXPECT_TRUE(ui.seen_in(title).find(c.label)) << c.item;
        EXPECT_TRUE(ui.seen_in(title).find("Frames (Sprite-Sheet)")) << c.item;
    }
}

TEST(ExportDialogs, FieldsClampAndExportRunsTheExporterOfTheKind) {
    test::UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("rw_ui_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    open_export_png_dialog(*ui.app);
    // Set after opening, because opening the dialog fills in its own target and numbers.
    ui.app->dialog_text = (dir / "strip.png").string();
    ui.app->dialog_numbers = {10, 5000, 100, 0};
    ui.frame();
    ui.frame();  // a window that sizes itself is first drawn in its second frame
    // Drawing alone clamps, without a click: 10 rises to 16, 5000 drops to 4096, 100 drops to 64,
    // and the last 0 stays.
    EXPECT_EQ(ui.app->dialog_numbers, (std::array<float, 4>{16, 4096, 64, 0}));

    ui.app->dialog_numbers = {32.9f, 24, 2, 0};  // truncated to 32 pixels
    ASSERT_EQ(ui.app->dialog, DialogKind::ExportPng);
    ASSERT_TRUE(ui.click_text("Exportieren", "PNG exportieren"));
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    EXPECT_EQ(ui.app->status, "PNG exportiert: " + (dir / "strip.png").string());
    // The file is read back, so the test covers what was written and not just the status line.
    auto strip = read_png_file((dir / "strip.png").string());
    ASSERT_TRUE(strip) << strip.error();
    // Two frames of 32 pixels side by side give 64; the height stays that of one frame, 24.
    EXPECT_EQ(strip->width, 64u);
    EXPECT_EQ(strip->height, 24u);

    // An empty target reaches the exporter, whose failure is shown; the dialog closes either way.
    open_export_gif_dialog(*ui.app);
    ui.app->dialog_text.clear();
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ui.click_text("Exportieren", "GIF exportieren"));
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    // Only the word for failure is checked, so the exporter's own error text may change freely.
    EXPECT_NE(ui.app->status.find("fehlgeschlagen"), std::string::npos) << ui.app->status;

    // Kept to show that cancelling leaves even the message of the failed export in place.
    const std::string status = ui.app->status;
    open_export_html_dialog(*ui.app);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ui.click_text("Abbrechen", "HTML-Player exportieren"));
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    EXPECT_EQ(ui.app->status, status);
    // This is where the preset target would point, so a file here would mean that cancelling had
    // exported.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ui.app->project_dir) / "player.html"));
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, so a failed cleanup
    // does not fail the test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace rw
