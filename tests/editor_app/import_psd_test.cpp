/*
 * Runs PSD imports against a temporary project folder, with fake dialogs and textures standing in
 * for the real services. A test first prepares the document, project folder or selection, then
 * imports either through import_psd_dialog, which asks for the path, or through import_psd_action,
 * which is given it. The outcome is read from the status text, the document with its undo stack,
 * and the files on disk. A successful import changes all of these together, while a failed one may
 * change only the status. Failures are provoked by bad input, by an oversized image or by an
 * injected file write fault.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "editor/app/actions/import.h"
#include "format/json.h"
#include "platform/file_write.h"
#include "platform/png.h"
#include "tests/platform/psd_builder.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// The status texts below depend on this fixture holding 4 layers on a 64x48 canvas.
const fs::path kTree = fs::path(RW_FIXTURES) / "psd/tree.psd";

struct PsdImportTest : ::testing::Test {
    test::TempDir dir;
    test::FakeTextures textures;
    test::FakeDialogs dialogs;
    // The app is handed the addresses of the two fakes, so they have to be declared before it:
    // members are built in order and destroyed in reverse.
    EditorApp app{AppServices{.textures = &textures, .dialogs = &dialogs}};
    fs::path psd;
    void SetUp() override {
        // The import writes its images and atlas to disk, so it works on a copy and the fixture
        // folder stays unchanged.
        psd = dir / "art/hero.psd";
        fs::create_directories(psd.parent_path());
        fs::copy_file(kTree, psd);
    }
};

TEST_F(PsdImportTest, RightAfterStartUpTheRigHangsUnderRoot) {
    dialogs.answers.push_back(psd.string());
    import_psd_dialog(app);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "PSD importieren");
    EXPECT_EQ(dialogs.calls[0].filters[0].name, "Photoshop (*.psd)");
    EXPECT_EQ(app.status, "PSD importiert: 4 Ebenen (64x48)");
    // No project folder was set, so the import takes the folder the PSD lies in.
    EXPECT_EQ(app.project_dir, dir / "art");
    EXPECT_EQ(app.document.name, "skeleton");
    EXPECT_TRUE(fs::exists(dir / "art/skeleton.atlas"));
    EXPECT_TRUE(fs::exists(dir / "art/skeleton.png"));
    EXPECT_TRUE(fs::exists(dir / "art/images/Body.png"));
    EXPECT_EQ(app.document.images, (dir / "art/images").string());

    const auto arm = app.document.find_bone("Arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(app.document.bones[*arm].parent, 0u);
    ASSERT_TRUE(app.atlas);
    EXPECT_EQ(app.atlas->regions.size(), 4u);
    EXPECT_EQ(textures.uploads.back().name, "page0");
    EXPECT_EQ(app.textures.textures.size(), app.atlas->pages.size());
    EXPECT_TRUE(app.textures.textures[0]);
    // Every placed attachment carries its region.
    const auto body = app.document.find_slot("Body");
    ASSERT_TRUE(body);
    auto a = app.document.skins[0].get_attachment(*body, "Body");
    ASSERT_TRUE(a);
    ASSERT_TRUE(std::get<RegionAttachment>(a->value).region);
    EXPECT_TRUE(app.modified);
    EXPECT_TRUE(app.needs_rebuild);

    // One undo step back to the default document.
    ASSERT_EQ(app.undo_stack.size(), 1u);
    // Comparing the JSON text checks the whole written document at once, including the images path
    // that the import had set.
    app.undo();
    EXPECT_EQ(to_json_text(app.document), to_json_text(default_document()));
}

TEST_F(PsdImportTest, EmptyDocumentGetsRootDefaultAndTheFileStem) {
    // With no name, bones or skins to build on, the import has to supply them: the name comes from
    // hero.psd, and a root bone and a default skin are created.
    app.document = SkeletonData{};
    dialogs.answers.push_back(psd.string());
    import_psd_dialog(app);
    EXPECT_EQ(app.document.name, "hero");
    EXPECT_TRUE(fs::exists(dir / "art/hero.atlas"));
    ASSERT_GE(app.document.bones.size(), 2u);
    EXPECT_EQ(app.document.bones[0].name, "root");
    EXPECT_FLOAT_EQ(app.document.bones[0].length, 0);
    ASSERT_FALSE(app.document.skins.empty());
    EXPECT_EQ(app.document.skins[0].name, "default");
    EXPECT_EQ(app.document.defaultSkin, 0u);
}

TEST_F(PsdImportTest, SelectedBoneIsTheParentAndSkinsFollow) {
    for (int i = 0; i < 3; ++i) {
        BoneData b;
        b.name = "b" + std::to_string(i);
        b.parent = 0;
        app.document.bones.push_back(b);
    }
    app.project_dir = dir.path;
    // The first entry of the selection becomes the parent, not the lowest index, so Arm must land
    // under bone 3 and not under bone 1.
    app.selection.bones = {3, 1};
    import_psd_action(app, psd);
    const auto arm = app.document.find_bone("Arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(app.document.bones[*arm].parent, 3u);

    // Layers naming the skins red and blue, in that order: the runtime skin becomes red.
    import_psd_action(app, fs::path(RW_FIXTURES) / "psd/skins.psd");
    EXPECT_EQ(app.status, "PSD importiert: 2 Ebenen (16x16)");
    const auto red = app.document.find_skin("red");
    ASSERT_TRUE(red);
    ASSERT_TRUE(app.document.find_skin("blue"));
    EXPECT_EQ(app.skeleton.skin, red);
    EXPECT_EQ(app.undo_stack.size(), 2u);
}

TEST_F(PsdImportTest, FailuresLeaveTheDocumentAlone) {
    app.project_dir = dir.path;
    const std::string before = to_json_text(app.document);
    // The text starts with the PSD signature, but what follows is no valid header. Only the start
    // of the status is compared, which leaves the detailed reason open.
    test::write_file(dir / "broken.psd", "8BPS nonsense");
    import_psd_action(app, dir / "broken.psd");
    EXPECT_EQ(app.status.rfind("PSD-Import fehlgeschlagen: PSD: ", 0), 0u) << app.status;
    EXPECT_EQ(to_json_text(app.document), before);
    EXPECT_TRUE(app.undo_stack.empty());

    // A stray image too large for a page fails the pack.
    fs::create_directories(dir / "images");
    // The pack also takes in images that already lie in the images folder. One row of 2050 pixels
    // exceeds the page width while needing only 2050 * 4 = 8200 bytes.
    ASSERT_TRUE(write_png_file((dir / "images/huge.png").string(), RgbaImage{2050, 1, std::vector<uint8_t>(2050 * 4, 255)}));
    import_psd_action(app, psd);
    EXPECT_EQ(app.status, "Atlas packen fehlgeschlagen: huge larger than max page size");
    EXPECT_EQ(to_json_text(app.document), before);
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(fs::exists(dir / "images/Body.png"));  // no layer image of the failed import

    // With no answer queued, the fake dialog acts as cancelled, and the status must keep the
    // previous message.
    dialogs.answers.clear();
    import_psd_dialog(app);  // cancelled
    EXPECT_EQ(app.status, "Atlas packen fehlgeschlagen: huge larger than max page size");
}

TEST_F(PsdImportTest, SkeletonNameCannotMoveTheAtlasOutOfTheProject) {
    app.project_dir = dir / "art";
    app.document.name = "../../outside";
    import_psd_action(app, psd);
    EXPECT_EQ(app.status, "PSD importiert: 4 Ebenen (64x48)");
    // The two leading dots and each slash become underscores: "../" gives "___", the inner ".."
    // stays, and the second "/" gives "_". Without a separator the inner dots no longer mean a
    // parent folder.
    EXPECT_TRUE(fs::exists(dir / "art/___.._outside.atlas"));
    // Two levels up from dir/art is the parent of the temporary folder, which is where the
    // unchanged name would have led.
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "outside.atlas"));
}

TEST_F(PsdImportTest, LongLayerAndSkeletonNamesImportAndPlaceTheLayers) {
    // Names of 250 and more bytes (a file name holds 255) and an ImageMagick-style ZIP document.
    app.project_dir = dir / "art";
    app.document.name = std::string(300, 's');
    // 250 bytes plus ".png" make 254 and would still fit, but the second layer of that name needs
    // "_2.png", which makes 256.
    const std::string long_name(250, 'L');
    RgbaImage img{4, 2, std::vector<uint8_t>(4 * 2 * 4, 255)};
    test::PsdRecord unicode = test::image_record(std::string(400, 'U'), 10, 4, img, 2);
    unicode.unicode = true;
    const auto bytes = test::psd_file(
        32, 16, {test::image_record(long_name, 2, 3, img, 2), test::image_record(long_name, 20, 8, img, 3), unicode});
    test::write_file(dir / "long.psd", std::string(bytes.begin(), bytes.end()));
    import_psd_action(app, dir / "long.psd");
    ASSERT_EQ(app.status, "PSD importiert: 3 Ebenen (32x16)");
    const auto slot = app.document.find_slot(long_name);
    ASSERT_TRUE(slot);
    // Only file names are cut to 200 bytes; the slot and the attachment keep the full 250. The
    // suffix is added after the cut, so the second file has 200 + 2 + 4 = 206 bytes.
    const std::string capped(200, 'L');
    EXPECT_TRUE(fs::exists(dir / "art/images" / (capped + ".png")));
    EXPECT_TRUE(fs::exists(dir / "art/images" / (capped + "_2.png")));
    EXPECT_TRUE(fs::exists(dir / "art/images" / (std::string(200, 'U') + ".png")));
    EXPECT_TRUE(fs::exists(dir / "art" / (std::string(200, 's') + ".atlas")));
    // Both layers share the slot (same name) and lie where the document has them.
    auto first = app.document.skins[0].get_attachment(*slot, long_name);
    ASSERT_TRUE(first);
    const auto& region = std::get<RegionAttachment>(first->value);
    EXPECT_EQ(region.path, capped + "_2");  // the later layer replaced the earlier one in the skin
    // Positions are layer centres measured from the canvas centre with y pointing up. The layer at
    // (20, 8) is 4x2 on a 32x16 canvas, so x = 22 - 16 = 6 and y = 8 - 9 = -1.
    EXPECT_FLOAT_EQ(region.x, 20 + 2 - 16);
    EXPECT_FLOAT_EQ(region.y, 8 - (8 + 1));
    ASSERT_TRUE(region.region);
}

TEST_F(PsdImportTest, AFailedImportWritesNothing) {
    app.project_dir = dir / "fresh";
    std::vector<test::PsdRecord> records;
    // PSD layer records run from bottom to top, so a group's divider comes before its content and
    // its header after it. Equal counts on both sides put the layer 300 groups deep in a file that
    // is otherwise well formed.
    for (size_t i = 0; i < 300; ++i) records.push_back(test::group_divider());
    records.push_back(test::image_record("deep", 0, 0, RgbaImage{1, 1, {255, 255, 255, 255}}));
    for (size_t i = 0; i < 300; ++i) records.push_back(test::group_record("g"));
    const auto bytes = test::psd_file(8, 8, records);
    test::write_file(dir / "deep.psd", std::string(bytes.begin(), bytes.end()));
    import_psd_action(app, dir / "deep.psd");
    EXPECT_EQ(app.status, "PSD-Import fehlgeschlagen: PSD: groups nested deeper than 256 levels");
    // The project folder did not exist before, so even creating it empty would count as a change.
    EXPECT_FALSE(fs::exists(dir / "fresh"));
    EXPECT_TRUE(app.undo_stack.empty());
}

}  // namespace

namespace {

// Every file under the folder with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> out;
    // Folders are entered as well, so an empty one left behind also makes two results differ. The
    // iterator throws if root does not exist, so the caller has to create it first.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out[fs::relative(entry.path(), root).string()] =
            entry.is_directory() ? "(folder)" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// The layer is named L00 at every size, so a later import targets the same image file. A side of
// 256 fits a page; 2100 does not, though it still lies inside the canvas.
std::vector<uint8_t> one_layer_psd(uint32_t side) {
    return test::psd_file(2200, 2200, {test::image_record("L00", 0, 0, RgbaImage{side, side, std::vector<uint8_t>(size_t(side) * side * 4, 200)})});
}

}  // namespace

TEST_F(PsdImportTest, AFailedImportChangesNoFileOfTheProject) {
    app.project_dir = dir / "p";
    fs::create_directories(app.project_dir);
    const auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        test::write_file(dir / name, std::string(bytes.begin(), bytes.end()));
        return dir / name;
    };
    // Both PSDs lie beside the project folder, not in it, so they do not appear in the snapshots.
    const fs::path small = save("small.psd", one_layer_psd(256)), large = save("large.psd", one_layer_psd(2100));
    // A good import comes first so that the failing ones have existing images, pages and an undo
    // step to preserve.
    import_psd_action(app, small);
    ASSERT_EQ(app.status, "PSD importiert: 1 Ebenen (2200x2200)");
    const auto before = files_under(app.project_dir);
    const size_t undo = app.undo_stack.size();

    // A layer larger than a page, a full disk while the pages are written, a rename that fails while
    // the images and pages go in place: each leaves every file as it was.
    struct Case {
        const char* name;
        // Called with a write step and its target path; returning true makes that step fail. Null
        // means the PSD itself causes the failure.
        std::function<bool(FileWriteStep, const std::string&)> fault;
        const char* status;
    };
    const Case cases[] = {
        {"layer larger than a page", nullptr, "Atlas packen fehlgeschlagen: L00 larger than max page size"},
        {"disk full at the pages",
         [](FileWriteStep s, const std::string& t) { return s == FileWriteStep::Write && t.ends_with("skeleton.png"); },
         "Atlas packen fehlgeschlagen: "},
        {"rename of the atlas fails",
         [](FileWriteStep s, const std::string& t) { return s == FileWriteStep::Rename && t.ends_with(".atlas"); },
         "Atlas packen fehlgeschlagen: "},
    };
    for (const Case& c : cases) {
        set_file_write_fault(c.fault);
        // The fault cases import the four-layer PSD rather than small.psd again, so any file that
        // did get through would show as a difference.
        import_psd_action(app, c.fault ? psd : large);
        // The fault is set outside the app and would hit later writes too, so it is cleared before
        // anything else runs.
        set_file_write_fault(nullptr);
        EXPECT_EQ(app.status.rfind(c.status, 0), 0u) << c.name << ": " << app.status;
        EXPECT_EQ(files_under(app.project_dir), before) << c.name;
        EXPECT_EQ(app.undo_stack.size(), undo) << c.name;
    }

    // A staging folder left by an import that was killed goes with the next import.
    fs::create_directories(app.project_dir / "images/.staging.left");
    // The folder is not empty, so removing it takes a recursive delete.
    test::write_file(app.project_dir / "images/.staging.left/0", "half");
    import_psd_action(app, small);
    EXPECT_EQ(app.status, "PSD importiert: 1 Ebenen (2200x2200)");
    EXPECT_FALSE(fs::exists(app.project_dir / "images/.staging.left"));
}
