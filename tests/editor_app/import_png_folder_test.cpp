/*
 * Packs a folder of PNG images into an atlas, binds its regions to the document's attachments and
 * uploads the page as a texture. The tests run this on real files in a temporary project, with
 * fake textures and dialogs. They check that the result can be undone, that a failed write leaves
 * files and document as they were, and that a project kept inside its own art folder neither loses
 * files nor packs its own page.
 */
#include <gtest/gtest.h>

#include <map>

#include "editor/app/actions/import.h"
#include "format/json.h"
#include "platform/file_write.h"
#include "platform/png.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

void write_png(const fs::path& path, uint32_t w, uint32_t h) {
    fs::create_directories(path.parent_path());
    // Width is widened to size_t before multiplying, so the byte count is not computed in 32 bits.
    // A failed ASSERT leaves just this helper; the test itself goes on.
    ASSERT_TRUE(write_png_file(path.string(), RgbaImage{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)}));
}

// Three images but one slot, so the tests can tell packing from binding: head has an attachment of
// the same name, while arm and leg have none. The fakes come before app, which keeps pointers to
// them.
struct PngFolderTest : ::testing::Test {
    test::TempDir dir;
    test::FakeTextures textures;
    test::FakeDialogs dialogs;
    EditorApp app{AppServices{.textures = &textures, .dialogs = &dialogs}};
    void SetUp() override {
        write_png(dir / "proj/art/head.png", 10, 12);
        write_png(dir / "proj/art/arm.png", 4, 20);
        write_png(dir / "proj/art/leg.png", 6, 6);
        SlotData slot;
        slot.name = "head";
        slot.attachment = "head";
        app.document.slots.push_back(slot);
        app.document.skins[0].set_attachment(0, "head", test::region("head", 10, 12));
    }
};

TEST_F(PngFolderTest, PacksBindsAndCanBeUndone) {
    dialogs.answers.push_back((dir / "proj/art").string());
    import_png_folder_dialog(app);
    EXPECT_EQ(dialogs.calls[0].title, "Ordner mit PNG-Bildern w\u00e4hlen");
    EXPECT_EQ(app.status, "Atlas gepackt: 3 Regionen");
    // No file is open, so the parent of the chosen folder becomes the project folder.
    EXPECT_EQ(app.project_dir, dir / "proj");
    // With no file open and no name set, the atlas is called "skeleton"; the next test gets
    // hero.atlas.
    EXPECT_TRUE(fs::exists(dir / "proj/skeleton.atlas"));
    // The images for arm and leg are packed, but no bones, slots or skins are made for them.
    EXPECT_EQ(app.document.bones.size(), 1u);
    EXPECT_EQ(app.document.slots.size(), 1u);
    EXPECT_EQ(app.document.skins.size(), 1u);
    EXPECT_EQ(app.document.images, (dir / "proj/art").string());
    auto head = app.document.skins[0].get_attachment(0, "head");
    ASSERT_TRUE(head);
    ASSERT_TRUE(std::get<RegionAttachment>(head->value).region);
    EXPECT_EQ(app.textures.textures.size(), 1u);
    EXPECT_TRUE(app.textures.textures[0]);
    EXPECT_EQ(textures.uploads.back().name, "page0");
    EXPECT_TRUE(app.modified);

    ASSERT_EQ(app.undo_stack.size(), 1u);
    app.undo();
    // The snapshot shares its attachments with the document, so this holds only if binding put a
    // new attachment in place and left the old one alone.
    EXPECT_FALSE(std::get<RegionAttachment>(app.document.skins[0].get_attachment(0, "head")->value).region);
}

TEST_F(PngFolderTest, WithACurrentFileTheProjectFolderStays) {
    app.file_path = dir / "proj/hero.json";
    app.project_dir = dir / "proj";
    app.document.name = "hero";
    // The trailing slash matters: parent_path of "proj/art/" is "proj/art" and not "proj".
    dialogs.answers.push_back((dir / "proj/art/").string());
    import_png_folder_dialog(app);
    EXPECT_EQ(app.project_dir, dir / "proj");
    EXPECT_TRUE(fs::exists(dir / "proj/hero.atlas"));
}

TEST_F(PngFolderTest, AFailedImportKeepsTheEarlierAtlasAndPages) {
    app.project_dir = dir / "proj";
    import_png_folder(app, dir / "proj/art");
    ASSERT_EQ(app.status, "Atlas gepackt: 3 Regionen");
    const std::string atlas_before = test::read_file(dir / "proj/skeleton.atlas");
    const std::string page_before = test::read_file(dir / "proj/skeleton.png");
    const std::string doc_before = to_json_text(app.document);

    // A fourth image, so a second import would change both atlas and page if it went through.
    write_png(dir / "proj/art/zz.png", 30, 30);
    const std::string atlas_file = (dir / "proj/skeleton.atlas").string();
    // Fails just the write of the atlas file; writes to other paths, such as the page, go through.
    // The lambda holds atlas_file by reference, so it must not outlive that string.
    set_file_write_fault([&](FileWriteStep s, const std::string& t) { return s == FileWriteStep::Write && t == atlas_file; });
    import_png_folder(app, dir / "proj/art");
    // Removed at once, so that later writes work again.
    set_file_write_fault(nullptr);
    EXPECT_EQ(app.status.rfind("Import fehlgeschlagen: ", 0), 0u) << app.status;
    EXPECT_EQ(test::read_file(dir / "proj/skeleton.atlas"), atlas_before);
    EXPECT_EQ(to_json_text(app.document), doc_before);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.atlas->regions.size(), 3u);
    // The page must match the old atlas. A new page beside the old atlas file would show wrong
    // parts of the image for its regions.
    EXPECT_EQ(test::read_file(dir / "proj/skeleton.png"), page_before);

    import_png_folder(app, dir / "nowhere");
    EXPECT_EQ(app.status.rfind("Import fehlgeschlagen: cannot list ", 0), 0u) << app.status;
}

}  // namespace

namespace {

// Maps file name to content, for this folder without its subfolders, so two states can be compared
// for lost, changed and added files.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = test::read_file(e.path());
    return out;
}

// The project file lives in the art folder, beside the user's own skeleton.png.
TEST_F(PngFolderTest, TheArtFolderKeepsEveryFileAndOurPageIsNeverArt) {
    const fs::path art = dir / "proj/art";
    // Has the name our own page would normally take. It is the user's art, so it must be packed as
    // the fourth region and not overwritten.
    write_png(art / "skeleton.png", 3, 3);
    test::write_file(art / "skeleton.json", to_json_text(app.document));
    app.load_file(art / "skeleton.json");
    // Taken once before the loop, so both rounds are measured against the state without any
    // import.
    const auto before = folder_bytes(art);
    // The second round is the harder one: skeleton_2.png now lies in the art folder. It must be
    // known as our page and written again, not packed as a fifth region or passed over for another
    // new name.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        import_png_folder(app, art);
        EXPECT_EQ(app.status, "Atlas gepackt: 4 Regionen") << "head, arm, leg and the user's skeleton";
        ASSERT_TRUE(app.atlas);
        ASSERT_EQ(app.atlas->pages.size(), 1u);
        EXPECT_EQ(app.atlas->pages[0].name, "skeleton_2.png");
        const auto after = folder_bytes(art);
        for (const auto& [name, bytes] : before) {
            ASSERT_TRUE(after.contains(name)) << name;
            EXPECT_EQ(after.at(name), bytes) << name;
        }
        EXPECT_TRUE(after.contains("skeleton_2.png") && after.contains("skeleton.atlas"));
        // The two are our page and the atlas, after the second round as well.
        EXPECT_EQ(after.size(), before.size() + 2) << "no other file";
        ASSERT_TRUE(app.textures.textures[0]);
    }
}

}  // namespace
