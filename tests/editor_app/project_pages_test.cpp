// Save-as, the ZIP package and the Godot export read the project's page images by one rule: a page
// is read only when it lies inside the project folder once every symbolic link is resolved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/actions/godot_export.h"
#include "editor/app/state.h"
#include "platform/zip.h"
#include "tests/editor_app/app_fakes.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "the bytes of a file outside the project";

// Every file below the folder holding the secret's bytes, as a relative path.
std::vector<std::string> leaks(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && test::read_file(entry.path()).find(kSecret) != std::string::npos)
            out.push_back(fs::relative(entry.path(), folder).string());
    return out;
}

// A project with one real page, a page that is a link to a file outside, a page in a linked folder
// that lies outside, a link inside the project to its own page, and the empty page name.
struct LinkedPages : ::testing::Test {
    test::TempDir project, outside, out;
    test::FakeTextures textures;
    EditorApp app{AppServices{.textures = &textures}};

    void SetUp() override {
        test::write_file(outside / "secret.png", kSecret);
        test::write_file(project / "hero.png", "page");
        fs::create_symlink(outside / "secret.png", project / "link.png");
        fs::create_directory_symlink(outside.path, project / "linked");
        fs::create_symlink("hero.png", project / "alias.png");
        std::string atlas;
        for (const char* page : {"hero.png", "link.png", "linked/secret.png", "alias.png"})
            atlas += std::string(page) + "\n\tsize: 8,8\nr_" + page + "\n\tbounds: 0,0,8,8\n\n";
        test::write_file(project / "hero.atlas", atlas);
        test::write_file(project / "hero.json", R"({"skeleton": {"name": "hero"}, "bones": [{"name": "root"}]})");
        app.load_file(project / "hero.json");
        ASSERT_TRUE(app.atlas);
        app.atlas->pages.push_back(app.atlas->pages[0]);
        app.atlas->pages.back().name = "";
    }
};

TEST_F(LinkedPages, SaveAsCopiesOnlyWhatLiesInside) {
    const fs::path target = out / "copy/hero.json";
    fs::create_directories(target.parent_path());
    auto pages = app.pages_to_take_along(target);
    ASSERT_TRUE(pages) << app.status;
    app.save_to_path(target, std::move(*pages));
    EXPECT_EQ(app.status, "Gespeichert: " + target.string() +
                              "; Seitenbild außerhalb des Projekts nicht kopiert: link.png"
                              "; Seitenbild außerhalb des Projekts nicht kopiert: linked/secret.png"
                              "; Seitenbild fehlt: " + (project.path / "").string());
    EXPECT_EQ(leaks(out.path), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(out / "copy/hero.png"), "page");
    EXPECT_EQ(test::read_file(out / "copy/alias.png"), "page");  // a link that stays inside is followed
    EXPECT_FALSE(fs::exists(out / "copy/linked"));
}

TEST_F(LinkedPages, ZipPacksOnlyWhatLiesInside) {
    const fs::path zip = out / "hero.zip";
    app.save_zip(zip);
    EXPECT_EQ(app.status, "Projekt gepackt: " + zip.string() + "; Seitenbild fehlt: " +
                              "; Seitenbild außerhalb des Projekts nicht gepackt: link.png, linked/secret.png");
    const std::string bytes = test::read_file(zip);
    auto entries = read_zip(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(entries) << entries.error();
    std::vector<std::string> names;
    for (const ZipEntryInfo& e : *entries) {
        names.push_back(e.name);
        EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()).find(kSecret), std::string::npos) << e.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"hero.json", "hero.atlas", "hero.png", "alias.png"}));
}

TEST_F(LinkedPages, GodotExportCopiesOnlyWhatLiesInside) {
    export_godot_action(app, out / "godot");
    EXPECT_TRUE(app.status.starts_with("Godot-Export: ")) << app.status;
    EXPECT_EQ(leaks(out.path), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(out / "godot/hero.png"), "page");
    EXPECT_EQ(test::read_file(out / "godot/alias.png"), "page");
    EXPECT_FALSE(fs::exists(out / "godot/link.png"));
    EXPECT_FALSE(fs::exists(out / "godot/secret.png"));
}

}  // namespace
}  // namespace rw
