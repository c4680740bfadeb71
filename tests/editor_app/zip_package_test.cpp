/*
 * Packs small editor projects into ZIP archives and checks what lands inside. Most tests build a
 * PagedProject, which writes a skeleton, an atlas and page images to a temporary folder and loads
 * them. They then call save_zip and read the archive back through read_zip or the unzip tool. The
 * app's status line is the one channel on which a save reports success, skipped pages or failure,
 * so the tests compare its text closely. The last two tests make the file write fail on purpose
 * and drive the save dialog with scripted answers.
 */
#include <gtest/gtest.h>

#include "editor/app/actions/zip_package.h"
#include "editor/app/files.h"
#include "format/json.h"
#include "platform/file_write.h"
#include "platform/zip.h"
#include "tests/editor_app/export_fixture.h"
#include "tests/platform/tool_check.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// A project whose atlas has the given page names (folders allowed), each page image written.
struct PagedProject {
    // The app holds pointers to the two fakes, so they stand before it: members are destroyed in
    // reverse order, and the app goes first.
    test::TempDir dir;
    test::FakeTextures textures;
    test::FakeDialogs dialogs;
    EditorApp app{AppServices{.textures = &textures, .dialogs = &dialogs}};
    // The name is pasted into the JSON text as it is, so a quote or backslash in it would break
    // the document. Files are written before load_file runs.
    PagedProject(const std::string& name, const std::vector<std::string>& pages, bool write_pages = true) {
        std::string atlas;
        for (size_t i = 0; i < pages.size(); ++i) {
            // A blank line starts the next page in an atlas, so it is put before each page but the
            // first. Page i holds a single region "r<i>"; the skeleton uses r0, and so the first
            // page.
            atlas += (i ? "\n" : "") + pages[i] + "\n\tsize: 8,8\nr" + std::to_string(i) + "\n\tbounds: 0,0,8,8\n";
            if (!write_pages) continue;
            fs::create_directories((dir / pages[i]).parent_path());
            // The red value differs from page to page (0, 50, 100), so two images that got mixed
            // up would not have equal bytes.
            EXPECT_TRUE(write_png_file((dir / pages[i]).string(), test::solid(8, 8, {uint8_t(i * 50), 9, 9, 255})));
        }
        test::write_file(dir / "p.json", R"({"skeleton": {"name": ")" + name + R"("}, "bones": [{"name": "root"}],
          "slots": [{"name": "s", "bone": "root", "attachment": "r0"}],
          "skins": [{"name": "default", "attachments": {"s": {"r0": {"width": 8, "height": 8}}}}]})");
        test::write_file(dir / "p.atlas", atlas);
        app.load_file(dir / "p.json");
    }
    // An unreadable archive is reported here and gives an empty list, so callers that index into
    // the result first assert its size.
    std::vector<ZipEntryInfo> entries(const fs::path& zip) {
        const std::string bytes = test::read_file(zip);
        auto read = read_zip(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(read) << read.error();
        return read ? *read : std::vector<ZipEntryInfo>{};
    }
};

// Keeps the archive's order, so comparing with a list of names checks the order of the entries as
// well.
std::vector<std::string> names(const std::vector<ZipEntryInfo>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(ZipPackage, EntriesInOrderWithFixedDatesModesAndCompression) {
    PagedProject p("hero", {"hero.png", "hero2.png"});
    // Packing is an export and not a save of the project: the flag set here must still be set at
    // the end, and the file path must be the old one.
    p.app.modified = true;
    const auto before = p.app.file_path;
    const fs::path zip = p.dir / "hero.zip";
    p.app.save_zip(zip);
    EXPECT_EQ(p.app.status, "Projekt gepackt: " + zip.string());
    const auto entries = p.entries(zip);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"hero.json", "hero.atlas", "hero.png", "hero2.png"}));
    for (const auto& e : entries) {
        // 8 is the ZIP method number for deflate.
        EXPECT_EQ(e.compression, 8) << e.name;
        // A DOS date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since
        // 1980 above them, so 33 is 1 January 1980. A fixed date keeps the time of packing out of
        // the archive.
        EXPECT_EQ(e.dos_date, (1 << 5) | 1) << e.name;
        EXPECT_EQ(e.dos_time, 0) << e.name;
        // The upper 16 bits hold the Unix mode: a regular file, readable by all and writable by
        // its owner.
        EXPECT_EQ(e.external_attributes, 0100644u << 16) << e.name;
    }
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(entries.size(), 4u);
    // The skeleton and atlas entries are written from the state in memory, while the page image is
    // the file on disk, byte for byte.
    EXPECT_EQ(std::string(entries[0].bytes.begin(), entries[0].bytes.end()), to_json_text(p.app.document));
    EXPECT_EQ(std::string(entries[1].bytes.begin(), entries[1].bytes.end()), write_atlas(*p.app.atlas));
    EXPECT_EQ(std::string(entries[2].bytes.begin(), entries[2].bytes.end()), test::read_file(p.dir / "hero.png"));
    EXPECT_TRUE(p.app.modified);
    EXPECT_EQ(p.app.file_path, before);
}

TEST(ZipPackage, WithoutAtlasOrName) {
    test::TempDir dir;
    EditorApp app;
    // No name and no atlas: the entry falls back to "skeleton", and the JSON is the whole archive.
    app.document.name = "";
    app.save_zip(dir / "a.zip");
    PagedProject unnamed("", {"x.png"});
    // Cleared after the load, so the fallback name is tested whatever the load put there.
    unnamed.app.document.name = "";
    unnamed.app.save_zip(unnamed.dir / "b.zip");
    EXPECT_EQ(names(unnamed.entries(unnamed.dir / "b.zip")), (std::vector<std::string>{"skeleton.json", "skeleton.atlas", "x.png"}));
    const std::string bytes = test::read_file(dir / "a.zip");
    auto read = read_zip(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(names(*read), (std::vector<std::string>{"skeleton.json"}));
}

// Page folders are kept, unsafe parts made safe and the packed atlas names the entries, so the
// unpacked project loads with every texture.
TEST(ZipPackage, UnpackedProjectLoadsWithItsTextures) {
    // In the project name the slashes and the leading dots become underscores, so "../../hero"
    // gives one flat file name. Page names keep their folders, but a ".." part turns into "__".
    // The third page still resolves to a file inside the project, so it is packed.
    PagedProject p("../../hero", {"images/a.png", "more/a.png", "imgs/../c.png"});
    const fs::path zip = p.dir / "pack.zip";
    p.app.save_zip(zip);
    ASSERT_EQ(p.app.status, "Projekt gepackt: " + zip.string());
    EXPECT_EQ(names(p.entries(zip)), (std::vector<std::string>{"___.._hero.json", "___.._hero.atlas", "images/a.png",
                                                               "more/a.png", "imgs/__/c.png"}));
    // A leading slash, empty parts and "." parts are dropped, and a backslash separates folders
    // just as a slash does.
    EXPECT_EQ(package_entry_name("/abs//./x\\y.png"), "abs/x/y.png");
    EXPECT_EQ(package_entry_name(""), "page");
    // The skip leaves the test at this point; the entry names have been checked by then.
    if (!test::have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    const auto tested = test::run_tool("unzip -t " + test::shell_quote(zip.string()));
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
    const fs::path out = p.dir / "unpacked";
    const auto unpacked = test::run_tool("unzip -q " + test::shell_quote(zip.string()) + " -d " + test::shell_quote(out.string()));
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
    test::FakeTextures textures;
    // A second app with its own textures, which knows nothing but the unpacked folder.
    EditorApp loaded{AppServices{.textures = &textures}};
    loaded.load_file(out / "___.._hero.json");
    EXPECT_EQ(loaded.status, "Geladen: " + (out / "___.._hero.json").string());
    // One texture for each page, found under the entry names that the packed atlas now uses.
    ASSERT_EQ(loaded.textures.textures.size(), 3u);
    for (const auto& t : loaded.textures.textures) EXPECT_TRUE(t);
    // Just the entry names were changed; the name stored in the document is the original.
    EXPECT_EQ(loaded.document.name, "../../hero");
}

TEST(ZipPackage, SameNamedPagesGetTheirOwnEntries) {
    // "A.png" differs from "a.png" by case alone and would overwrite it when unpacked on a file
    // system that ignores case, so it gets a suffix. The page "hero.json" clashes with the
    // skeleton's entry, which takes its name first.
    PagedProject p("hero", {"a.png", "A.png", "hero.json"});
    p.app.save_zip(p.dir / "x.zip");
    EXPECT_EQ(names(p.entries(p.dir / "x.zip")),
              (std::vector<std::string>{"hero.json", "hero.atlas", "a.png", "A_2.png", "hero_2.json"}));
}

TEST(ZipPackage, MissingAndOutsidePagesAreLeftOutAndNamed) {
    test::TempDir outside;
    test::write_file(outside / "secret.png", "not the project's");
    PagedProject p("hero", {"hero.png", "gone.png", "page3.png"});
    // Removed after the load, so the atlas still lists a page whose image is gone.
    fs::remove(p.dir / "gone.png");
    // A page name that leaves the project folder, as a hostile atlas may hold it.
    const std::string escape = (fs::path("..") / fs::relative(outside.path, p.dir.path.parent_path()) / "secret.png").string();
    // Copies a valid page and changes just its name, in memory and after the load. One copy climbs
    // out with "..", the other uses an absolute path.
    p.app.atlas->pages.push_back(p.app.atlas->pages[0]);
    p.app.atlas->pages.back().name = escape;
    p.app.atlas->pages.push_back(p.app.atlas->pages[0]);
    p.app.atlas->pages.back().name = (outside / "secret.png").string();
    const fs::path zip = p.dir / "hero.zip";
    p.app.save_zip(zip);
    // A skipped page does not fail the save. Missing images are listed first, then those outside
    // the project, separated by commas.
    EXPECT_EQ(p.app.status, "Projekt gepackt: " + zip.string() + "; Seitenbild fehlt: gone.png" +
                                "; Seitenbild außerhalb des Projekts nicht gepackt: " + escape + ", " +
                                (outside / "secret.png").string());
    const auto entries = p.entries(zip);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"hero.json", "hero.atlas", "hero.png", "page3.png"}));
    // The entry bytes are the uncompressed content, so the search would find the outside file's
    // text under whatever entry name it had.
    for (const auto& e : entries) EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()).find("not the project's"), std::string::npos);
}

TEST(ZipPackage, LongNamesGiveAnArchiveThatUnzips) {
    const std::string longName(300, 'h');
    std::string euros;  // 300 bytes of three-byte characters: cut between them
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
    // At 244 and 246 bytes the page names still fit the usual 255-byte limit for a file name, so
    // the fixture can write them, but both are over the limit of 200 that packing applies.
    PagedProject p(longName, {std::string(240, 'p') + ".png", std::string(240, 'p') + ".png.x"});
    const fs::path zip = p.dir / "long.zip";
    p.app.save_zip(zip);
    ASSERT_EQ(p.app.status, "Projekt gepackt: " + zip.string());
    const auto entries = p.entries(zip);
    ASSERT_EQ(entries.size(), 4u);
    // The project name is cut to 200 bytes before its extension is added; a page name is cut to
    // 200 with the extension counted, hence 196 plus 4.
    EXPECT_EQ(entries[0].name, std::string(200, 'h') + ".json");
    EXPECT_EQ(entries[2].name, std::string(196, 'p') + ".png") << "the extension stays";
    for (const auto& e : entries) EXPECT_LE(e.name.size(), 255u) << e.name;
    // The extension leaves 196 bytes, which would split a three-byte character, so the cut falls
    // back to 195, or 65 whole characters.
    EXPECT_EQ(package_entry_name(euros + ".png"), euros.substr(0, 195) + ".png");
    if (!test::have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    const fs::path out = p.dir / "unpacked";
    const auto unpacked = test::run_tool("unzip -q " + test::shell_quote(zip.string()) + " -d " + test::shell_quote(out.string()));
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
    test::FakeTextures textures;
    EditorApp loaded{AppServices{.textures = &textures}};
    loaded.load_file(out / entries[0].name);
    EXPECT_EQ(loaded.status, "Geladen: " + (out / entries[0].name).string());
    EXPECT_EQ(loaded.document.name, longName);
}

TEST(ZipPackage, AFailureKeepsTheOldArchiveOrLeavesNone) {
    PagedProject q("hero", {"hero.png"});
    const fs::path zip = q.dir / "hero.zip";
    // Returning true makes that step fail. The hook stays set until it is cleared, so it is
    // removed right after the save, before other files are written.
    set_file_write_fault([](FileWriteStep step, const std::string&) { return step == FileWriteStep::Rename; });
    q.app.save_zip(zip);
    set_file_write_fault(nullptr);
    // rfind with position 0 tests for a prefix, since the rest of the message may vary.
    EXPECT_EQ(q.app.status.rfind("ZIP fehlgeschlagen: cannot write", 0), 0u) << q.app.status;
    EXPECT_FALSE(fs::exists(zip));
    // No temporary file may stay behind either, so each name in the folder is searched for the
    // archive's name.
    for (const auto& entry : fs::directory_iterator(q.dir.path))
        EXPECT_EQ(entry.path().filename().string().find("hero.zip"), std::string::npos) << entry.path();

    // Now with an archive already in place: a save that fails at the rename must leave its content
    // untouched.
    test::write_file(zip, "old");
    set_file_write_fault([](FileWriteStep step, const std::string&) { return step == FileWriteStep::Rename; });
    q.app.save_zip(zip);
    set_file_write_fault(nullptr);
    EXPECT_EQ(test::read_file(zip), "old");
}

TEST(ZipPackage, DialogForcesTheZipExtension) {
    PagedProject p("hero", {"hero.png"});
    // The scripted answer has another extension, which is replaced and not added to: "backup.tar"
    // becomes "backup.zip".
    p.dialogs.answers.push_back((p.dir / "backup.tar").string());
    p.app.save_zip_dialog();
    ASSERT_EQ(p.dialogs.calls.size(), 1u);
    EXPECT_EQ(p.dialogs.calls[0].title, "Projekt als ZIP speichern");
    EXPECT_EQ(p.dialogs.calls[0].file_name, "hero.zip");
    EXPECT_EQ(p.dialogs.calls[0].filters[0].name, "ZIP-Archiv (*.zip)");
    EXPECT_EQ(p.app.status, "Projekt gepackt: " + (p.dir / "backup.zip").string());
    const std::string status = p.app.status;
    // The one answer is used up, so this dialog counts as cancelled and the status must not
    // change.
    p.app.save_zip_dialog();  // cancelled
    EXPECT_EQ(p.app.status, status);
}

}  // namespace
