/*
 * Clicks the PSD and image-folder import entries, first on the start screen and then in the File
 * menu, and checks by count and title that each click asks for one dialog. No answers are queued,
 * so the tests stop at the request and import nothing.
 */
#include <gtest/gtest.h>

#include "tests/editor_ui/ui_harness.h"

using namespace rw;
using rw::test::UiHarness;

namespace {

TEST(ImportUi, StartScreenButtonsOpenTheImportDialogs) {
    UiHarness ui;
    // The start screen has to be drawn once before its buttons can be found by their text.
    ui.frame();
    ASSERT_TRUE(ui.click_text("PSD importieren…"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "PSD importieren");
    ui.frame();
    ASSERT_TRUE(ui.click_text("Bilder importieren…"));
    ASSERT_EQ(ui.dialogs.calls.size(), 2u);
    EXPECT_EQ(ui.dialogs.calls[1].title, "Ordner mit PNG-Bildern w\u00e4hlen");
}

TEST(ImportUi, FileMenuItemsAreOffered) {
    UiHarness ui;
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("PSD importieren…", "##Menu_"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "PSD importieren");
    // The menu is opened again for the second item, after the first click has used it.
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Bilder importieren (Ordner)…", "##Menu_"));
    ASSERT_EQ(ui.dialogs.calls.size(), 2u);
    EXPECT_EQ(ui.dialogs.calls[1].title, "Ordner mit PNG-Bildern w\u00e4hlen");
}

}  // namespace
