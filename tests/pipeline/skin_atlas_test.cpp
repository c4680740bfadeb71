/*
 * Checks that each skin with images gets an atlas of its own, holding its images and those of the
 * default skin. The tests change a small three-skin skeleton, pack it into a scratch folder, and
 * read back the region names or look for files. Packing works through temporary ".pack_" folders
 * inside the target, so several tests also check that these are gone, after success and after
 * failure alike.
 */
#include "pipeline/skin_atlas.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/attachment.h"
#include "format/atlas.h"
#include "platform/file_write.h"
#include "pipeline_helpers.h"

namespace rw {
namespace {

using test::ScratchDir;

Attachment region_at(const std::string& path) {
    RegionAttachment r;
    r.name = r.path = path;
    r.width = r.height = 4;
    return Attachment{std::move(r)};
}

Attachment point() { return Attachment{PointAttachment{}}; }

// An atlas that is missing or cannot be read gives an empty list, which then fails the comparison
// in the test. Names are sorted because the packer's order is not what is tested.
std::vector<std::string> region_names(const std::filesystem::path& atlas_file) {
    std::ifstream in(atlas_file, std::ios::binary);
    auto atlas = read_atlas(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<std::string> names;
    if (!atlas) return names;
    for (const AtlasRegion& r : atlas->regions) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    return names;
}

struct SkinAtlasTest : ::testing::Test {
    ScratchDir dir;
    SkeletonData doc;
    void SetUp() override {
        // "plume" lies in the images folder but no attachment uses it, so it must not turn up in
        // an atlas.
        for (const char* n : {"body", "helmet", "plume"}) test::put_png(dir / "images" / (std::string(n) + ".png"), test::solid(6, 6));
        doc.name = "hero";
        SlotData slot;
        slot.name = "s";
        doc.slots.push_back(slot);
        doc.skins.emplace_back("default");
        doc.defaultSkin = 0;
        doc.skins[0].set_attachment(0, "body", region_at("body"));
        doc.skins.emplace_back("red armor.v2");
        doc.skins[1].set_attachment(0, "helmet", region_at("helmet"));
        doc.skins[1].set_attachment(0, "helmet2", region_at("helmet"));  // copied once
        doc.skins.emplace_back("points");
        // A point attachment has no image, which makes this a skin with nothing of its own to
        // pack.
        doc.skins[2].set_attachment(0, "p", point());
    }
};

TEST_F(SkinAtlasTest, EachSkinGetsItsImagesAndTheDefaultOnes) {
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_TRUE(count) << count.error();
    // The points-only skin still gets the default skin's images.
    EXPECT_EQ(*count, 3u);
    EXPECT_EQ(region_names(dir / "out/hero-default.atlas"), (std::vector<std::string>{"body"}));
    EXPECT_EQ(region_names(dir / "out/hero-red_armor_v2.atlas"), (std::vector<std::string>{"body", "helmet"}));
    EXPECT_EQ(region_names(dir / "out/hero-points.atlas"), (std::vector<std::string>{"body"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/hero-red_armor_v2.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/.pack_1"));
}

TEST_F(SkinAtlasTest, SkinsWithoutImagesAreSkipped) {
    // Without a default skin there are no shared images to fall back on, so only the red skin
    // still has something to pack.
    doc.defaultSkin.reset();
    doc.skins[0].attachments.clear();
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/hero-points.atlas"));
}

TEST_F(SkinAtlasTest, ALeftoverTemporaryFolderIsEmptiedFirst) {
    // A stale image in the folder used for the first skin would be packed as an extra region if
    // the folder were reused as it is.
    test::put_png(dir / "out/.pack_0/stale.png", test::solid(3, 3));
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(region_names(dir / "out/hero-default.atlas"), (std::vector<std::string>{"body"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/.pack_0"));
}

TEST_F(SkinAtlasTest, PathsFromTheDocumentStayInTheirFolders) {
    // The file really exists, so the refusal comes from the path and not from a missing image.
    test::put_png(dir / "secret.png", test::solid(3, 3));
    doc.skins[1].set_attachment(0, "evil", region_at("../secret"));
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error(), "image path leaves the images folder: ../secret");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/.pack_1"));

    // A skeleton name cannot move the atlas out of the target folder either.
    doc.skins[1].remove_attachment(0, "evil");
    doc.name = "../../escaped";
    ASSERT_TRUE(pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2));
    // The slashes and the leading dots become "_", so the name no longer leads out of the folder.
    // The dots further in stay.
    EXPECT_TRUE(std::filesystem::exists(dir / "out/___.._escaped-default.atlas"));
}

TEST_F(SkinAtlasTest, LongNamesAreCappedAndKeptApart) {
    doc.name = std::string(300, 'h');
    doc.skins[1].name = std::string(100, 's') + "1";
    doc.skins[2].name = std::string(100, 's') + "2";
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 3u);
    // The skeleton name alone fills the 200 bytes and the skin part is cut off entirely. All three
    // names are then equal, and only the numbers keep the atlases apart.
    const std::string capped(200, 'h');
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / (capped + ".atlas")));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / (capped + "_2.atlas")));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / (capped + "_3.atlas")));
}

TEST_F(SkinAtlasTest, AnImageInASubfolderCannotBeCopied) {
    test::put_png(dir / "images/arms/left.png", test::solid(3, 3));
    doc.skins[1].set_attachment(0, "left", region_at("arms/left"));
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    ASSERT_FALSE(count);
    EXPECT_NE(count.error().find("cannot copy"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/hero-default.atlas"));  // nor do the earlier skins
}

}  // namespace
}  // namespace rw

namespace rw {
namespace {

TEST_F(SkinAtlasTest, AFailureTakesBackTheAtlasesOfEarlierSkins) {
    // The disk fills up at the second skin: the first skin's atlas must not stay behind alone.
    set_file_write_fault([](FileWriteStep s, const std::string& t) {
        return s == FileWriteStep::Write && t.ends_with("hero-red_armor_v2.png");
    });
    auto count = pack_skin_atlases(doc, dir / "images", dir / "out", 2048, 2);
    // Cleared before the assertion, which may leave the test early and would pass the fault on to
    // later tests.
    set_file_write_fault(nullptr);
    ASSERT_FALSE(count);
    std::vector<std::string> left;
    // Walks through subfolders as well, so a remaining temporary folder counts as much as an
    // atlas. The target folder itself may stay.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace rw
