/*
 * Checks loading and saving of skeletons on real files in temporary folders. The extension picks
 * the format, an atlas is looked up beside the skeleton, and the kind of a LoadError tells which
 * stage gave up. The save tests load back what they wrote and compare it, then make single write
 * steps fail and look at what is left on disk. Most cases use a fresh folder, because a leftover
 * atlas would change the next lookup. An injected write fault lasts until it is reset, so it is
 * cleared right after the save it is meant for.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/app/files.h"
#include "format/json.h"
#include "platform/file_write.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/editor_app/hero_fixture.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

TEST(FileNames, ExtensionRules) {
    struct Case {
        const char* path;
        // No value means there is no extension at all; an empty string means the name ends in a
        // dot.
        std::optional<std::string> extension;
        const char* atlas;  // with_extension(path, "atlas")
    };
    // Only the last dot of the last component counts, and not when it opens the name: ".atlas" has
    // no extension and becomes ".atlas.atlas", and the dot in "dots.d/file" belongs to the folder.
    // For "trailing." the final dot is reused, not doubled.
    const Case cases[] = {
        {"hero.json", "json", "hero.atlas"},
        {"dir/walk.cycle.json", "json", "dir/walk.cycle.atlas"},
        {"Hero.SKEL", "SKEL", "Hero.atlas"},
        {"noext", std::nullopt, "noext.atlas"},
        {".atlas", std::nullopt, ".atlas.atlas"},
        {".hidden.json", "json", ".hidden.atlas"},
        {"dots.d/file", std::nullopt, "dots.d/file.atlas"},
        {"trailing.", "", "trailing.atlas"},
        {"..", std::nullopt, "...atlas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_extension(c.path), c.extension);
        EXPECT_EQ(with_extension(c.path, "atlas"), fs::path(c.atlas));
    }
    // Case is ignored, but the same dot rules hold: "hero.rwt.json" is a json file, and ".rwt" is
    // a bare name.
    EXPECT_TRUE(has_extension_ci("a/HERO.Rwt", "rwt"));
    EXPECT_FALSE(has_extension_ci("a/hero.rwt.json", "rwt"));
    EXPECT_FALSE(has_extension_ci(".rwt", "rwt"));
}

// Looks in the first skin for the attachment "head" of slot 0, and gives null when there is no
// skin or no such attachment. The pointer leads into the document, which has to outlive it.
const RegionAttachment* head(const SkeletonData& d) {
    if (d.skins.empty()) return nullptr;
    const auto a = d.skins[0].get_attachment(0, "head");
    return a ? a->get<RegionAttachment>() : nullptr;
}

TEST(LoadSkeletonFile, EveryFormatByExtensionWithItsAtlas) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* name;
    };
    // The extension is matched in any case. An unknown one, or none, falls back to JSON, which is
    // why "hero.txt" and "hero" load from JSON text.
    const Case cases[] = {
        {"hero.json", test::hero_json(), "hero"},
        {"hero.RWT", test::hero_rwt(), "hero"},
        {"Hero.SKEL", test::hero_skel(), "Hero"},  // .skel files have no name: the stem
        {"hero.txt", test::hero_json(), "hero"},
        {"hero", test::hero_json(false), "hero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        test::write_file(dir / c.file, c.bytes);
        // For Hero.SKEL this name differs in case from the skeleton's own stem, so on a
        // case-sensitive file system the atlas is found by the folder search instead of by name.
        test::write_file(dir / "hero.atlas", test::hero_atlas());
        auto loaded = load_skeleton_file(dir / c.file);
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(loaded->document.name, c.name);
        EXPECT_EQ(loaded->project_dir, dir.path);
        EXPECT_EQ(loaded->file_path, dir / c.file);
        ASSERT_TRUE(loaded->atlas);
        EXPECT_EQ(loaded->atlas_path, dir / "hero.atlas");
        const RegionAttachment* region = head(loaded->document);
        ASSERT_NE(region, nullptr);
        // A set region shows that the attachment was linked to the atlas entry, not just that both
        // files were read.
        ASSERT_TRUE(region->region);
        EXPECT_EQ(region->region->name, "head");
        EXPECT_EQ(region->width, 64);
    }
}

TEST(LoadSkeletonFile, AtlasDiscoveryOrderAndCase) {
    test::TempDir dir;
    test::write_file(dir / "hero.json", test::hero_json());
    // Every atlas names its page after its own file, so the page name later tells which one was
    // loaded. In plain byte order ".atlas", "A.ATLAS" and "C.ATLAS" come before "a.atlas", but the
    // first has no extension and the search takes only the lowercase one.
    for (const char* name : {"b.atlas", "a.atlas", "A.ATLAS", ".atlas", "C.ATLAS"})
        test::write_file(dir / name, test::hero_atlas(std::string(name) + ".png"));
    EXPECT_EQ(find_atlas_in_folder(dir.path), dir / "a.atlas");

    // No hero.atlas exists yet, so the load has to fall back to the folder search.
    auto loaded = load_skeleton_file(dir / "hero.json");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->atlas->pages[0].name, "a.atlas.png");

    test::write_file(dir / "hero.atlas", test::hero_atlas());  // the skeleton's own atlas comes first
    loaded = load_skeleton_file(dir / "hero.json");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->atlas->pages[0].name, "hero.png");

    // An uppercase .ATLAS is not discovered, although skeleton extensions match in any case.
    // Having no atlas is not an error: the skeleton loads and its attachment stays without a
    // region.
    test::TempDir upper;
    test::write_file(upper / "hero.json", test::hero_json());
    test::write_file(upper / "C.ATLAS", test::hero_atlas());
    EXPECT_FALSE(find_atlas_in_folder(upper.path));
    loaded = load_skeleton_file(upper / "hero.json");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->atlas);
    EXPECT_FALSE(head(loaded->document)->region);
    // A folder that does not exist gives an empty result, the same as one without an atlas.
    EXPECT_FALSE(find_atlas_in_folder(upper / "missing"));

    // Entries that cannot be read as a file come first by name but are passed over.
    test::TempDir unreadable;
    fs::create_directories(unreadable / "0.atlas");
    fs::create_symlink(unreadable / "nowhere", unreadable / "1.atlas");
    test::write_file(unreadable / "2.atlas", test::hero_atlas());
    EXPECT_EQ(find_atlas_in_folder(unreadable.path), unreadable / "2.atlas");
}

TEST(LoadSkeletonFile, NamesAndFolders) {
    test::TempDir dir;
    // The JSON carries no name of its own here, so the document takes the stem, cut at the last
    // dot only: "walk.cycle".
    test::write_file(dir / "walk.cycle.json", test::hero_json(false));
    auto loaded = load_skeleton_file(dir / "walk.cycle.json");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.name, "walk.cycle");

    // A bare file name: the project folder is ".".
    {
        // The relative name resolves only while this object is in scope, so both the write and the
        // load belong inside the block.
        test::InFolder in(dir.path);
        test::write_file("named.json", test::hero_json());
        loaded = load_skeleton_file("named.json");
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->project_dir, ".");
    EXPECT_EQ(loaded->document.name, "hero");
}

TEST(LoadSkeletonFile, Failures) {
    test::TempDir dir;
    struct Case {
        const char* name;
        // Null writes no skeleton at all; the load then asks for a hero.json that is not there.
        const char* file;
        std::string bytes;
        std::string atlas;  // written as hero.atlas when not empty
        LoadError::Kind kind;
    };
    // The kind follows the stage that fails first. Text that is not UTF-8 counts as Io even inside
    // JSON or an atlas: 0xc3 must be followed by a continuation byte, which 0x28 is not, and 0xff
    // never occurs in UTF-8. A malformed atlas fails the whole load, although a missing one would
    // be accepted.
    const Case cases[] = {
        {"missing", nullptr, "", "", LoadError::Kind::Io},
        {"bad JSON", "hero.json", "{\"bones\": [", "", LoadError::Kind::Json},
        {"bad skeleton", "hero.json", R"({"bones": [{"name": "a", "parent": "nobody"}]})", "", LoadError::Kind::Skeleton},
        {"malformed atlas", "hero.json", test::hero_json(), "hero.png\nhead\n\tbounds: 0,0,1,1\n", LoadError::Kind::Atlas},
        {"atlas not UTF-8", "hero.json", test::hero_json(), "hero.png\n\tsize: 1,1\n\xff\n", LoadError::Kind::Io},
        {"JSON not UTF-8", "hero.json", "{\"skeleton\": {\"name\": \"\xc3\x28\"}}", "", LoadError::Kind::Io},
        {"not an .rwt", "hero.rwt", "{}", "", LoadError::Kind::Skeleton},
        {".skel version", "hero.skel", test::hero_skel("4.2.11"), "", LoadError::Kind::Skeleton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps the atlas of an earlier one from being picked
        // up.
        test::TempDir d;
        if (c.file) test::write_file(d / c.file, c.bytes);
        if (!c.atlas.empty()) test::write_file(d / "hero.atlas", c.atlas);
        auto loaded = load_skeleton_file(d / (c.file ? c.file : "hero.json"));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, c.kind) << loaded.error().display();
    }
    // A folder in place of the file or its atlas is refused, never read.
    fs::create_directory(dir / "hero.json");
    EXPECT_EQ(load_skeleton_file(dir / "hero.json").error().kind, LoadError::Kind::Io);
    test::TempDir d;
    test::write_file(d / "hero.json", test::hero_json());
    // The skeleton's own atlas name is binding: a folder there is an error, whereas the search
    // through other names just passes over folders.
    fs::create_directory(d / "hero.atlas");
    EXPECT_EQ(load_skeleton_file(d / "hero.json").error().kind, LoadError::Kind::Io);
}

SkeletonData rich() {
    auto loaded = load_skeleton_file(RW_FIXTURES "/json/rich.json");
    EXPECT_TRUE(loaded) << loaded.error().display();
    return loaded->document;
}

// Meant for text known to parse; there is no error path.
Atlas atlas_of(const std::string& text) { return *read_atlas(text); }

TEST(SaveSkeletonFile, JsonAndRwtLoadBackEqual) {
    const SkeletonData document = rich();
    // Comparing JSON text puts both formats on one footing: the .RWT file is loaded back and
    // printed as JSON before it is compared.
    const std::string expected = to_json_text(document);
    ASSERT_FALSE(expected.empty());
    const Atlas atlas = atlas_of(test::hero_atlas());
    for (const char* file : {"out.json", "out.RWT"}) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        auto saved = save_skeleton_file(dir / file, document, &atlas);
        ASSERT_TRUE(saved) << saved.error().display();
        EXPECT_EQ(*saved, dir / file);
        // The atlas lands beside the skeleton under the same stem, whatever the page or the
        // original atlas was called.
        EXPECT_EQ(test::read_file(dir / "out.atlas"), write_atlas(atlas));
        EXPECT_FALSE(fs::exists(dir / "hero.png"));  // page images are not written
        const std::string bytes = test::read_file(dir / file);
        // Both sides are truth values: the file must start with "RWT" exactly when the target is
        // out.RWT, so a JSON file with that start would fail too.
        EXPECT_EQ(bytes.substr(0, 3) == "RWT", std::string(file) == "out.RWT");
        auto loaded = load_skeleton_file(dir / file);
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(to_json_text(loaded->document), expected);
        // The counts catch bones or animations lost on the way, independently of the text
        // comparison.
        EXPECT_EQ(loaded->document.bones.size(), document.bones.size());
        EXPECT_EQ(loaded->document.animations.size(), document.animations.size());
        EXPECT_EQ(loaded->atlas->pages, atlas.pages);
    }
}

TEST(SaveSkeletonFile, SkelTargetsBecomeJsonAndAtlasTargetsAreRefused) {
    test::TempDir dir;
    const SkeletonData document = default_document();
    const Atlas atlas = atlas_of(test::hero_atlas());
    // A .skel target is redirected to .json, so the returned path, not the requested one, says
    // where the skeleton went.
    auto saved = save_skeleton_file(dir / "x.skel", document, &atlas);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, dir / "x.json");
    EXPECT_FALSE(fs::exists(dir / "x.skel"));
    EXPECT_TRUE(fs::exists(dir / "x.atlas"));
    EXPECT_TRUE(load_skeleton_file(*saved));

    // An atlas extension is refused in any case. The atlas path is derived from the skeleton's, so
    // for "x.atlas" both files would share one path.
    for (const char* target : {"x.atlas", "y.Atlas"}) {
        auto refused = save_skeleton_file(dir / target, document, &atlas);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, LoadError::Kind::Io);
        EXPECT_NE(refused.error().message.find("atlas"), std::string::npos);
    }
    // The atlas from the first save must survive the refused ones.
    EXPECT_EQ(test::read_file(dir / "x.atlas"), write_atlas(atlas));
    EXPECT_FALSE(fs::exists(dir / "y.Atlas"));
}

// Old skeleton and atlas in place; a save that fails must leave both byte for byte.
struct OldFiles {
    test::TempDir dir;
    OldFiles() {
        test::write_file(dir / "hero.json", "old skeleton");
        test::write_file(dir / "hero.atlas", "old atlas");
    }
    // The folder must hold exactly the two old files, so a test that adds an entry has to remove
    // it before calling this.
    void expect_untouched() const {
        EXPECT_EQ(test::read_file(dir / "hero.json"), "old skeleton");
        EXPECT_EQ(test::read_file(dir / "hero.atlas"), "old atlas");
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
        EXPECT_EQ(entries, 2u);  // no temporary left behind
    }
};

TEST(SaveSkeletonFile, FailuresLeaveTheOldFiles) {
    const SkeletonData document = rich();
    const Atlas atlas = atlas_of(test::hero_atlas());
    // Four steps times two files give eight rounds, each with exactly one failing step on one
    // file.
    for (FileWriteStep step : {FileWriteStep::Create, FileWriteStep::Write, FileWriteStep::Sync, FileWriteStep::Rename}) {
        for (const char* failing : {"hero.json", "hero.atlas"}) {
            SCOPED_TRACE(std::string(failing) + " step " + std::to_string(int(step)));
            OldFiles old;
            // The fault is told the final target, not the name of a temporary, so comparing the
            // file name is enough. It captures step and failing by reference and must not outlive
            // the round.
            set_file_write_fault([&](FileWriteStep s, const std::string& target) {
                return s == step && fs::path(target).filename() == failing;
            });
            auto saved = save_skeleton_file(old.dir / "hero.json", document, &atlas);
            // Reset before the assertion below, which can leave the test early and would carry the
            // fault, with its dangling references, into later tests.
            set_file_write_fault(nullptr);
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().kind, LoadError::Kind::Io);
            // A failed rename of the atlas comes after the skeleton is in place: only staging is all-or-nothing.
            if (!(step == FileWriteStep::Rename && std::string(failing) == "hero.atlas")) old.expect_untouched();
        }
    }

    // A folder at the skeleton's own path makes the save fail and must stay a folder. The null
    // atlas means only the skeleton is to be saved.
    OldFiles folder;
    fs::create_directory(folder.dir / "dir.json");
    auto saved = save_skeleton_file(folder.dir / "dir.json", document, nullptr);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(fs::is_directory(folder.dir / "dir.json"));
    // Removing it works only while it is empty, so this also shows that nothing was written
    // inside.
    fs::remove(folder.dir / "dir.json");
    folder.expect_untouched();

    OldFiles atlasFolder;  // the atlas target is a folder: the skeleton stays old too
    fs::remove(atlasFolder.dir / "hero.atlas");
    fs::create_directory(atlasFolder.dir / "hero.atlas");
    EXPECT_FALSE(save_skeleton_file(atlasFolder.dir / "hero.json", document, &atlas));
    // Only the skeleton is compared, since hero.atlas is a folder here and expect_untouched would
    // try to read it as a file.
    EXPECT_EQ(test::read_file(atlasFolder.dir / "hero.json"), "old skeleton");

    if (::geteuid() != 0) {  // root writes into read-only folders
        OldFiles readOnly;
        // Reading and entering stay allowed but creating entries does not, so the save already
        // fails at its first new file.
        fs::permissions(readOnly.dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(save_skeleton_file(readOnly.dir / "hero.json", document, &atlas));
        // Write permission comes back before the checks, so the temporary folder can be removed
        // afterwards.
        fs::permissions(readOnly.dir.path, fs::perms::owner_all);
        readOnly.expect_untouched();
    }
}

}  // namespace
