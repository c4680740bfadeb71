/*
 * Checks the way from a Photoshop layer tree to PNG files and on into a skeleton. The PsdImages
 * tests build trees in memory or read fixtures, import them into a scratch folder, and compare the
 * returned layers and groups with the files on disk. The PsdRig tests start from hand-made import
 * results instead, so bone, slot and skin placement is tested without any files. Import positions
 * are image centres measured from the middle of the document with y pointing up, whereas layer
 * input uses the top left corner with y pointing down. Tests that install a write fault must clear
 * it again, since it outlives the import call.
 */
#include "pipeline/psd_images.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/psd_rig.h"
#include "platform/file_write.h"
#include "tests/platform/psd_builder.h"
#include "pipeline_helpers.h"

namespace rw {
namespace {

using test::ScratchDir;

// The pixels are opaque, so cropping leaves the full w x h unless a test replaces them. That keeps
// expected centres simple: left + w / 2 and top + h / 2.
PsdReaderLayer layer(const std::string& name, int left, int top, uint32_t w, uint32_t h, bool hidden = false) {
    PsdReaderLayer l;
    l.name = name;
    l.left = left;
    l.top = top;
    l.hidden = hidden;
    l.pixels = test::solid(w, h);
    return l;
}

PsdReaderLayer group(const std::string& name, std::vector<PsdReaderLayer> children, bool hidden = false) {
    PsdReaderLayer g;
    g.name = name;
    g.hidden = hidden;
    g.children = std::move(children);
    return g;
}

// A failed import is recorded as a test failure and yields an empty result, so the calling test
// goes on and its own size checks stop it where it has them.
PsdImport run(ScratchDir& dir, std::vector<PsdReaderLayer> layers, uint32_t w = 200, uint32_t h = 100) {
    PsdDocument doc{w, h, std::move(layers)};
    auto result = import_psd_document(doc, dir / "images");
    EXPECT_TRUE(result) << result.error();
    return result ? *result : PsdImport{};
}

TEST(PsdNames, FileNameFormAndTags) {
    struct Case {
        const char* in;
        const char* file;
    };
    // Blanks and dots inside a name become "_", while those at the ends are dropped together with
    // outer underscores. A name with nothing left falls back to "layer"; a hyphen is kept.
    const Case cases[] = {{"  Left Arm ", "Left_Arm"}, {"__a.b__", "a_b"}, {"", "layer"}, {"...", "layer"}, {"Kopf-2", "Kopf-2"}};
    for (const Case& c : cases) EXPECT_EQ(psd_layer_file_name(c.in), c.file) << c.in;

    // Tags are cut out wherever they stand and the blanks around them stay, hence three blanks
    // between "Hair" and "x"; only the ends are trimmed. Keys are trimmed and lower-cased, values
    // are trimmed but keep their case, and an empty value after the colon counts as no value.
    const PsdName n = parse_psd_name(" Hair [Bone : Head ] [merge] x [slot:]");
    EXPECT_EQ(n.clean, "Hair   x");
    ASSERT_EQ(n.tags.size(), 3u);
    EXPECT_EQ(n.tags[0].key, "bone");
    EXPECT_EQ(n.tags[0].value, "Head");
    EXPECT_EQ(n.tags[1].key, "merge");
    EXPECT_FALSE(n.tags[1].value);
    EXPECT_EQ(n.tags[2].key, "slot");
    EXPECT_FALSE(n.tags[2].value);
    // A bracket that is never closed is ordinary text, even after a proper tag.
    EXPECT_EQ(parse_psd_name("a[b").clean, "a[b");
    EXPECT_EQ(parse_psd_name("[x] a [b").clean, "a [b");
}

TEST(PsdImages, OneLayerCentreAndFile) {
    ScratchDir dir;
    const PsdImport imp = run(dir, {layer("Arm", 10, 20, 100, 50)});
    ASSERT_EQ(imp.layers.size(), 1u);
    const PsdLayer& l = imp.layers[0];
    EXPECT_EQ(l.image_name, "Arm");
    EXPECT_EQ(l.slot_name, "Arm");
    EXPECT_EQ(l.attachment_name, "Arm");
    // The centre is (10 + 50, 20 + 25) = (60, 45) from the top left. Half the 200 x 100 document
    // then gives x = 60 - 100 = -40 and y = 50 - 45 = 5.
    EXPECT_FLOAT_EQ(l.x, -40);
    EXPECT_FLOAT_EQ(l.y, 5);
    EXPECT_EQ(l.width, 100u);
    EXPECT_EQ(l.height, 50u);
    EXPECT_TRUE(l.visible);
    EXPECT_EQ(l.image_path, dir / "images/Arm.png");
    auto png = read_png_file(l.image_path.string());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels, test::solid(100, 50).pixels);
    // The verdict is empty where pngcheck is not installed, and the check is then left out rather
    // than failed.
    if (auto ok = test::pngcheck_ok(l.image_path)) {
        EXPECT_TRUE(*ok);
    }
    EXPECT_EQ(imp.width, 200u);
}

TEST(PsdImages, CropsNamesIgnoreAndHidden) {
    ScratchDir dir;
    PsdReaderLayer dot = layer("dot", 4, 6, 10, 10);
    dot.pixels = test::transparent(10, 10);
    // Sets the alpha byte of column 7 in row 3, the only visible pixel; its colour stays zero.
    // Cropping therefore has to go by alpha and not by colour.
    dot.pixels->pixels[(3 * 10 + 7) * 4 + 3] = 255;
    PsdReaderLayer clear = layer("clear", 0, 0, 5, 5);
    clear.pixels = test::transparent(5, 5);
    PsdReaderLayer nameless = layer("", 0, 0, 2, 2);
    // A layer without any name is a different input from one with an empty name, but it gets the
    // same "layer" fallback.
    nameless.name.reset();
    const PsdImport imp = run(dir, {dot, clear, layer("eye", 0, 0, 2, 2), layer("eye", 5, 5, 2, 2),
                                    layer("[ignore] sketch", 0, 0, 2, 2),
                                    group("refs [ignore]", {layer("inside", 0, 0, 2, 2)}),
                                    layer("a[b", 0, 0, 2, 2), layer("[slot]", 0, 0, 2, 2), nameless,
                                    layer("ghost", 0, 0, 2, 2, true)});
    std::vector<std::string> images, slots;
    for (const PsdLayer& l : imp.layers) images.push_back(l.image_name), slots.push_back(l.slot_name);
    // "clear" is missing because nothing of it is visible, and both [ignore] entries are gone, the
    // group with its child. The second "eye" needs a file name of its own. "[slot]" has no text
    // outside its tag, so its name comes from the tag's text.
    EXPECT_EQ(images, (std::vector<std::string>{"dot", "eye", "eye_2", "a_b", "slot", "layer", "ghost"}));
    // Only files need to be unique here: both "eye" layers keep the same slot name although their
    // images differ.
    EXPECT_EQ(slots, (std::vector<std::string>{"dot", "eye", "eye", "a_b", "slot", "layer", "ghost"}));
    // One pixel at (7, 3) of a layer at (4, 6): a 1 x 1 image centred on (11.5, 9.5) from the top left.
    EXPECT_EQ(imp.layers[0].width, 1u);
    EXPECT_FLOAT_EQ(imp.layers[0].x, 11.5f - 100);
    EXPECT_FLOAT_EQ(imp.layers[0].y, 50 - 9.5f);
    // Hidden layers are exported like the others and only marked, unlike ignored ones.
    EXPECT_FALSE(imp.layers.back().visible);
    EXPECT_FALSE(std::filesystem::exists(dir / "images/clear.png"));
}

TEST(PsdImages, GroupsGiveBonesSlotsSkinsAndFolders) {
    ScratchDir dir;
    const PsdImport imp = run(
        dir, {group("[bone:Head]", {layer("face", 0, 0, 20, 20), layer("nose", 40, 0, 20, 20),
                                    group("[bone:Head]", {layer("hat", 100, 0, 10, 10)})}),
              group("Body", {group("Left Arm", {layer("hand", 0, 0, 2, 2)})}),
              group("[slot:hand]", {layer("open", 0, 0, 2, 2), layer("fist", 0, 0, 2, 2)}),
              group("[skin:red]", {layer("arm (RED)", 0, 0, 2, 2), layer("arm2", 0, 0, 2, 2), layer("7", 0, 0, 2, 2)}),
              group("[bone:Empty]", {})});
    // Only the groups tagged as bones are listed, parents before children: both Heads and the
    // empty one. Body, the slot group and the skin group act on their layers instead.
    ASSERT_EQ(imp.groups.size(), 3u);
    EXPECT_EQ(imp.groups[0].name, "Head");
    EXPECT_FALSE(imp.groups[0].parent);
    // Face is centred on 10 and nose on 50, which gives 30 - 100 = -70. Counting the hat, centred
    // on 105, would pull the bone to the right.
    EXPECT_FLOAT_EQ(imp.groups[0].x, (10 + 50) / 2.0f - 100);  // nested bone group's image left out
    EXPECT_FLOAT_EQ(imp.groups[0].y, 40);
    EXPECT_EQ(imp.groups[1].name, "Head_2");
    EXPECT_EQ(imp.groups[1].parent, "Head");
    // The hat spans 100 to 110, so its centre is 105, and 105 - 100 = 5.
    EXPECT_FLOAT_EQ(imp.groups[1].x, 5);
    EXPECT_EQ(imp.groups[2].name, "Empty");
    EXPECT_FLOAT_EQ(imp.groups[2].x, 0);

    // A reference has to be returned even for an unknown image, so a miss records a failure and
    // hands out the first layer. The checks after it then still run.
    auto find = [&](const std::string& image) -> const PsdLayer& {
        for (const PsdLayer& l : imp.layers)
            if (l.image_name == image) return l;
        ADD_FAILURE() << image;
        return imp.layers[0];
    };
    EXPECT_EQ(find("hat").bone, "Head_2");
    EXPECT_EQ(find("face").bone, "Head");
    // Plain groups become folder levels, each in its file name form, so the blank in "Left Arm"
    // turns into "_".
    EXPECT_EQ(find("hand").folder, "Body/Left_Arm");
    EXPECT_EQ(find("open").slot_name, "hand");
    EXPECT_EQ(find("open").attachment_name, "open");
    EXPECT_EQ(find("fist").slot_name, "hand");
    // The image name comes from the full layer name, where the blank and the opening bracket each
    // become "_" and the closing one at the end is dropped. Slot and attachment lose the "(RED)"
    // suffix, which matches the skin "red" regardless of case.
    EXPECT_EQ(find("arm__RED").slot_name, "arm");
    EXPECT_EQ(find("arm__RED").attachment_name, "arm");
    EXPECT_EQ(find("arm__RED").skin, "red");
    // Inside a skin group the trailing digits are dropped for the slot, while the attachment keeps
    // them. "arm (RED)" and "arm2" thus share the slot "arm".
    EXPECT_EQ(find("arm2").slot_name, "arm");
    EXPECT_EQ(find("arm2").attachment_name, "arm2");
    // Dropping the digits of "7" would leave no slot name, so it stays whole.
    EXPECT_EQ(find("7").slot_name, "7");
    EXPECT_EQ(imp.skins, (std::vector<std::string>{"red"}));
}

TEST(PsdImages, MergedGroupComposites) {
    ScratchDir dir;
    PsdReaderLayer back = layer("back", 0, 0, 2, 1);
    for (int i = 0; i < 2; ++i) {
        uint8_t* p = &back.pixels->pixels[i * 4];
        p[0] = 200, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    // Starts one pixel further right than back, so the two overlap in column 1 only and the result
    // shows back alone, the blend, and half alone.
    PsdReaderLayer half = layer("half", 1, 0, 2, 1);
    half.opacity = 0.5f;
    for (int i = 0; i < 2; ++i) {
        uint8_t* p = &half.pixels->pixels[i * 4];
        p[0] = 0, p[1] = 100, p[2] = 0, p[3] = 255;
    }
    const PsdImport imp =
        run(dir, {group("Hair [merge]", {back, half, layer("hidden", 0, 0, 4, 4, true)})}, 8, 4);
    ASSERT_EQ(imp.layers.size(), 1u);
    EXPECT_EQ(imp.layers[0].image_name, "Hair");
    // Columns 0 to 2 of one row are covered. The hidden 4 x 4 layer neither paints nor widens the
    // image.
    EXPECT_EQ(imp.layers[0].width, 3u);
    EXPECT_EQ(imp.layers[0].height, 1u);
    auto png = read_png_file(imp.layers[0].image_path.string());
    ASSERT_TRUE(png);
    // In the middle, red is 200 * 0.5 = 100 and green is 100 * 0.5 = 50 at full alpha. On the
    // right the colour stays at 100 instead of being darkened by the opacity; only alpha drops,
    // 0.5 * 255 = 127.5 rounding to 128.
    const std::vector<uint8_t> expected = {200, 0, 0, 255,   // back alone
                                           100, 50, 0, 255,  // half over back: c = 1
                                           0, 100, 0, 128};  // half alone: alpha 0.5
    EXPECT_EQ(png->pixels, expected);
}

TEST(PsdImages, ReaderAndFolderErrors) {
    ScratchDir dir;
    // Serves twice: as input that is no Photoshop document, and further down as a plain file
    // standing where a folder would have to be created.
    test::put_png(dir / "x.png", test::solid(1, 1));
    auto bad = import_psd(dir / "x.png", dir / "images");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "PSD: not a Photoshop document");
    EXPECT_FALSE(import_psd(dir / "missing.psd", dir / "images"));
    PsdDocument doc{4, 4, {layer("a", 0, 0, 1, 1)}};
    EXPECT_FALSE(import_psd_document(doc, dir / "x.png/images"));

    // A merge canvas covers what its layers reach inside the document, and is bounded before it is
    // allocated.
    PsdDocument small{30000, 30000, {group("all [merge]", {layer("a", 5, 7, 1, 1)})}};
    // The document has 30000 x 30000 pixels but the group reaches only one of them, so the merge
    // must succeed. The centre 5 + 0.5 is still measured from the middle of the whole document.
    auto one = import_psd_document(small, dir / "images");
    ASSERT_TRUE(one) << one.error();
    ASSERT_EQ(one->layers.size(), 1u);
    EXPECT_EQ(one->layers[0].width, 1u);
    EXPECT_FLOAT_EQ(one->layers[0].x, 5.5f - 15000);
    // Two single pixels in opposite corners stretch the canvas over the whole document: 900
    // million pixels, or 3.6 GB at four bytes each. The import has to refuse this from the size
    // alone.
    PsdDocument huge{30000, 30000, {group("all [merge]", {layer("a", 0, 0, 1, 1), layer("b", 29999, 29999, 1, 1)})}};
    auto merged = import_psd_document(huge, dir / "images");
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error(), "PSD: merged group too large: image too large: 30000x30000");
}

TEST(PsdImages, AgPsdFixtureEndToEnd) {
    ScratchDir dir;
    auto imp = import_psd(std::string(RW_FIXTURES) + "/psd/tree.psd", dir / "images");
    ASSERT_TRUE(imp) << imp.error();
    std::vector<std::string> names;
    for (const PsdLayer& l : imp->layers) names.push_back(l.image_name);
    // Bytes beyond ASCII pass into the image name unchanged; they are not replaced by "_".
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "upper", "hidden_one", "\xc3\x84rmel_\xe5\x90\x8d\xe5\x89\x8d"}));
    ASSERT_EQ(imp->groups.size(), 1u);
    EXPECT_EQ(imp->groups[0].name, "Arm");
    EXPECT_FALSE(imp->layers[2].visible);
    EXPECT_EQ(imp->width, 64u);
}

size_t files_in(const std::filesystem::path& folder) {
    size_t n = 0;
    std::error_code ec;
    // Folders are counted as well as files, so a staging folder left behind would raise the
    // result. A missing folder sets the error code and counts as 0.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it){}; ++it) ++n;
    return n;
}

TEST(PsdImages, LongNamesAreCappedAndKeptApart) {
    ScratchDir dir;
    // Both names exceed the limit of 200 bytes. The second has 1 + 150 + 300 = 451 bytes and puts
    // the cut inside its two-byte letters.
    const std::string long_a = std::string(260, 'a'), umlauts = "x" + std::string(150, ' ') + [] {
        std::string u;
        for (int i = 0; i < 150; ++i) u += "\xc3\xa4";  // two bytes each
        return u;
    }();
    const PsdImport imp = run(dir, {layer(long_a, 0, 0, 2, 2), layer(long_a + "b", 0, 0, 2, 2), layer(umlauts, 0, 0, 2, 2)});
    ASSERT_EQ(imp.layers.size(), 3u);
    EXPECT_EQ(imp.layers[0].image_name, std::string(200, 'a'));
    // Both long names are equal once cut to 200 bytes, so the second gets a suffix, added after
    // the cut; this name has 202 bytes.
    EXPECT_EQ(imp.layers[1].image_name, std::string(200, 'a') + "_2");
    // Cut on a character boundary: 1 + 150 "_" and then whole two-byte letters.
    EXPECT_EQ(imp.layers[2].image_name.size(), 199u);
    EXPECT_EQ(imp.layers[2].image_name.substr(197), "\xc3\xa4");
    for (const PsdLayer& l : imp.layers) EXPECT_TRUE(std::filesystem::exists(l.image_path)) << l.image_name;
    // The slot keeps the full name: it is no file.
    EXPECT_EQ(imp.layers[0].slot_name, long_a);
}

TEST(PsdImages, AFailingImportLeavesNothingBehind) {
    ScratchDir dir;
    const auto images = dir / "project/images";
    // A write fault on the third image: neither the first two nor the folders stay.
    int writes = 0;
    // The counter stands behind the step test, so only Write steps raise it, and the third one
    // fails.
    set_file_write_fault([&](FileWriteStep step, const std::string&) { return step == FileWriteStep::Write && ++writes == 3; });
    PsdDocument doc{8, 8, {layer("a", 0, 0, 2, 2), layer("b", 0, 0, 2, 2), layer("c", 0, 0, 2, 2)}};
    auto failed = import_psd_document(doc, images);
    // Cleared before the assertions, because ASSERT leaves the test at once. The handler would
    // then stay installed for later tests and refer to a counter that no longer exists.
    set_file_write_fault(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("cannot write"), std::string::npos) << failed.error();
    // The import made both "project" and "images", so undoing it has to remove the parent too.
    EXPECT_FALSE(std::filesystem::exists(dir / "project"));

    // Into an existing folder: its files stay as they were, and nothing is added.
    std::filesystem::create_directories(images);
    test::put_png(images / "a.png", test::solid(1, 1));
    writes = 0;
    // This time the writes succeed and the second Rename step fails, when files may already have
    // been moved into the folder. Undoing that means bringing replaced files back, not just
    // deleting new ones.
    set_file_write_fault([&](FileWriteStep step, const std::string&) { return step == FileWriteStep::Rename && ++writes == 2; });
    failed = import_psd_document(doc, images);
    set_file_write_fault(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(files_in(images), 1u);
    auto kept = read_png_file((images / "a.png").string());
    ASSERT_TRUE(kept);
    // The layer "a" would give a width of 2, so 1 shows that the file from before the import is in
    // place.
    EXPECT_EQ(kept->width, 1u);

    auto ok = import_psd_document(doc, images);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(files_in(images), 3u);  // a (replaced), b, c: the staging folder is gone
}

TEST(PsdImages, DeepTreesAndLongFolderPathsFailWithAReason) {
    ScratchDir dir;
    // Wraps from the inside out: nest(3, "Body") is a layer within three groups, and a depth of 0
    // is the bare layer.
    const auto nest = [](size_t depth, const std::string& name) {
        PsdReaderLayer inner = layer("inner", 0, 0, 2, 2);
        for (size_t i = 0; i < depth; ++i) inner = group(name, {std::move(inner)});
        return inner;
    };
    // As deep as the reader allows: walked and composited.
    PsdDocument deepest{8, 8, {nest(kMaxPsdGroupDepth, "[bone:b]"), group("m [merge]", {nest(kMaxPsdGroupDepth - 1, "g")})}};
    // The merged tree uses one level less because the group "m" around it is a level itself. Both
    // trees thus reach the limit exactly and must pass.
    auto ok = import_psd_document(deepest, dir / "images");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->groups.size(), kMaxPsdGroupDepth);
    // Every nested group asks for the bone name "b", so the outermost gets it and the numbering
    // runs on to the innermost.
    EXPECT_EQ(ok->groups.back().name, "b_" + std::to_string(kMaxPsdGroupDepth));
    EXPECT_EQ(ok->layers.size(), 2u);

    struct Case {
        PsdReaderLayer tree;
        const char* message;
    };
    // The first tree is one level too deep. The second has only 30 levels, so the path length
    // alone can stop it: 30 names of 250 bytes make 7500, and even cut to 200 each they exceed
    // 4096.
    const Case cases[] = {
        {nest(kMaxPsdGroupDepth + 1, "g"), "PSD: groups nested deeper than 256 levels"},
        {nest(30, std::string(250, 'f')), "PSD: folder path longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        auto failed = import_psd_document(PsdDocument{8, 8, {c.tree}}, dir / "fresh");
        ASSERT_FALSE(failed) << c.message;
        EXPECT_EQ(failed.error(), c.message);
        // A rejected tree must not leave the target folder behind either.
        EXPECT_FALSE(std::filesystem::exists(dir / "fresh"));
    }
    // Folder paths below the limit are the groups' names joined by "/".
    auto folders = import_psd_document(PsdDocument{8, 8, {nest(3, "Body")}}, dir / "images");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->layers[0].folder, "Body/Body/Body");
}

TEST(PsdImages, ZipDocumentsArePlacedAsInTheDocument) {
    struct Expected {
        const char* name;
        int left, top;
        const char* png;
    };
    // ImageMagick's default (ZIP) document; l_b.png is a circle inside transparent pixels, so eye's crop
    // is smaller than the layer.
    ScratchDir dir;
    auto magick = import_psd(std::string(RW_FIXTURES) + "/psd/magick_zip.psd", dir / "images");
    ASSERT_TRUE(magick) << magick.error();
    // Each entry gives the top left corner of the uncropped layer and the picture it was made
    // from, in the order the import returns them.
    const Expected expected[] = {{"Arm", 2, 3, "l_a.png"}, {"eye", 15, 9, "l_b.png"}, {"Hair", 20, 1, "l_c.png"},
                                 {"eye2", 25, 14, "l_b.png"}, {"Leg", 1, 12, "l_a.png"}};
    ASSERT_EQ(magick->layers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const PsdLayer& l = magick->layers[i];
        EXPECT_EQ(l.image_name, expected[i].name);
        // The crop placed back into a canvas of the document matches the source image placed there.
        auto source = read_png_file(std::string(RW_FIXTURES) + "/psd/" + expected[i].png);
        auto crop = read_png_file(l.image_path.string());
        ASSERT_TRUE(source && crop);
        // Turns the centre back into a top left corner, with 16 and 12 as half the document's
        // width and height. Arm, if uncropped, has to come out at (2, 3) again.
        const float left = l.x - float(crop->width) / 2 + 16, top = 12 - l.y - float(crop->height) / 2;
        for (uint32_t y = 0; y < crop->height; ++y)
            for (uint32_t x = 0; x < crop->width; ++x) {
                // Goes from the crop to the document and from there to the source image. If the
                // crop of "eye" starts at column 17, its column 0 is source column 17 - 15 = 2.
                const int sx = int(left) + int(x) - expected[i].left, sy = int(top) + int(y) - expected[i].top;
                ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < int(source->width) && sy < int(source->height)) << l.image_name;
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(crop->pixels[(y * crop->width + x) * 4 + k],
                              source->pixels[(size_t(sy) * source->width + size_t(sx)) * 4 + k])
                        << l.image_name;
            }
    }

    // ZIP with prediction, in groups.
    RgbaImage arm = test::solid(6, 4, 90), eye = test::solid(3, 3, 40);
    // Makes neighbouring bytes differ by changing amounts, so that an error in undoing the
    // prediction shows in the pixels.
    for (size_t i = 0; i < arm.pixels.size(); ++i) arm.pixels[i] = uint8_t(arm.pixels[i] + i * 7);
    // Alpha goes back to 255 because the line before changed it too. With opaque pixels nothing is
    // cropped, and the PNG can be compared with the whole image.
    for (size_t i = 3; i < arm.pixels.size(); i += 4) arm.pixels[i] = 255;
    // Records are stored from the bottom up: the divider ends the group, its layers follow, and
    // the record with the group's name comes last.
    const auto bytes = test::psd_file(
        40, 20, {test::group_divider(), test::image_record("arm", 4, 2, arm, 3), test::image_record("eye", 30, 10, eye, 3),
                 test::group_record("[bone:Head]")});
    auto doc = read_psd(bytes);
    ASSERT_TRUE(doc) << doc.error();
    auto predicted = import_psd_document(*doc, dir / "predicted");
    ASSERT_TRUE(predicted) << predicted.error();
    ASSERT_EQ(predicted->layers.size(), 2u);
    EXPECT_FLOAT_EQ(predicted->layers[0].x, 4 + 3 - 20);
    // The document is 20 high and the layer's centre lies 2 + 2 = 4 below the top, so y = 10 - 4 =
    // 6.
    EXPECT_FLOAT_EQ(predicted->layers[0].y, 10 - (2 + 2));
    EXPECT_FLOAT_EQ(predicted->layers[1].x, 30 + 1.5f - 20);
    EXPECT_EQ(predicted->layers[0].bone, "Head");
    auto png = read_png_file(predicted->layers[0].image_path.string());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels, arm.pixels);
}

TEST(PsdImages, SameNamedLayersAndGroupsNumberInOrder) {
    ScratchDir dir;
    std::vector<PsdReaderLayer> layers;
    for (int i = 0; i < 12; ++i) layers.push_back(layer("eye", i, 0, 1, 1));
    layers.push_back(layer("eye_3", 0, 0, 1, 1));  // already given to the third eye
    layers.push_back(group("[bone:B]", {group("[bone:B]", {layer("x", 0, 0, 1, 1)}), group("[bone:B_2]", {})}));
    const PsdImport imp = run(dir, layers);
    ASSERT_EQ(imp.layers.size(), 14u);
    EXPECT_EQ(imp.layers[0].image_name, "eye");
    EXPECT_EQ(imp.layers[2].image_name, "eye_3");
    EXPECT_EQ(imp.layers[11].image_name, "eye_12");
    // The name "eye_3" went to the third "eye", so the layer really called that is numbered on
    // from its full name.
    EXPECT_EQ(imp.layers[12].image_name, "eye_3_2");
    ASSERT_EQ(imp.groups.size(), 3u);
    EXPECT_EQ(imp.groups[1].name, "B_2");
    // The nested "B" has already become "B_2", so the group tagged with that very name has to move
    // on to "B_2_2".
    EXPECT_EQ(imp.groups[2].name, "B_2_2");
}

// --- into the skeleton

SkeletonData base_document() {
    // Root at (5, 7) and Head one unit further right put Head at (6, 7) in the world. With these
    // offsets a position stored without conversion to the bone's own space shows up. The names
    // "Head" and "arm" are there to collide with imported ones.
    SkeletonData doc;
    BoneData root;
    root.name = "root";
    root.x = 5;
    root.y = 7;
    doc.bones.push_back(root);
    BoneData head;
    head.name = "Head";
    head.parent = 0;
    head.x = 1;
    doc.bones.push_back(head);
    SlotData arm;
    arm.name = "arm";
    doc.slots.push_back(arm);
    doc.skins.emplace_back("default");
    doc.defaultSkin = 0;
    return doc;
}

PsdLayer psd_layer(const std::string& name, float x, float y, bool visible = true) {
    PsdLayer l;
    // One name for image, slot and attachment; tests overwrite single fields to check that the
    // three are kept apart.
    l.image_name = l.slot_name = l.attachment_name = name;
    l.x = x;
    l.y = y;
    l.width = 10;
    l.height = 6;
    l.visible = visible;
    return l;
}

const RegionAttachment& region_in(const SkeletonData& doc, size_t skin, size_t slot, const std::string& name) {
    auto a = doc.skins[skin].get_attachment(slot, name);
    // Static because the function returns a reference, which must stay valid after a miss. The
    // miss itself is recorded, so calling this function is already a check that the attachment
    // exists.
    static const RegionAttachment none;
    if (!a) {
        ADD_FAILURE() << name;
        return none;
    }
    return std::get<RegionAttachment>(a->value);
}

TEST(PsdRig, LayersWithoutGroupsHangOnTheParentBone) {
    SkeletonData doc = base_document();
    PsdImport imp;
    imp.layers = {psd_layer("body", 20, 30), psd_layer("arm", -4, 2)};
    Atlas atlas;
    atlas.pages.push_back(AtlasPage{"p.png"});
    atlas.pages[0].width = atlas.pages[0].height = 64;
    // Only "body" gets a region, so the same call covers a layer found in the atlas and one that
    // is not.
    atlas.add_region("body", 0, 2, 2, 10, 6, 0, 0, 10, 6, 0);
    EXPECT_EQ(apply_psd_layers(doc, imp, 1, &atlas, 0), 2u);
    ASSERT_EQ(doc.slots.size(), 3u);
    EXPECT_EQ(doc.slots[1].name, "body");
    EXPECT_EQ(doc.slots[1].bone, 1u);
    EXPECT_EQ(doc.slots[1].attachment, "body");
    EXPECT_EQ(doc.slots[2].name, "arm2");  // "arm" was taken
    const RegionAttachment& body = region_in(doc, 0, 1, "body");
    // Head lies at (5 + 1, 7 + 0) in the world, so the local position is (14, 23).
    EXPECT_FLOAT_EQ(body.x, 20 - 6);  // minus root (5, 7) and Head (1, 0)
    EXPECT_FLOAT_EQ(body.y, 30 - 7);
    EXPECT_EQ(body.path, "body");
    ASSERT_TRUE(body.region);
    EXPECT_EQ(body.region->name, "body");
    EXPECT_FALSE(region_in(doc, 0, 2, "arm").region);  // not in the atlas

    SkeletonData no_atlas = base_document();
    apply_psd_layers(no_atlas, imp, 0, nullptr, 0);
    // Without an atlas the attachment is still created; it just has no region.
    EXPECT_FALSE(region_in(no_atlas, 0, 1, "body").region);
}

TEST(PsdRig, BoneGroupsSkinsAndSharedSlots) {
    SkeletonData doc = base_document();
    PsdImport imp;
    // Both positions are absolute, although Hat names Head as its parent. The import has to turn
    // them into offsets.
    imp.groups = {PsdGroup{"Head", std::nullopt, 10, 20}, PsdGroup{"Hat", std::string("Head"), 12, 50}};
    PsdLayer hat = psd_layer("hat", 13, 55);
    hat.bone = "Hat";
    PsdLayer open = psd_layer("open", 0, 0, false);
    open.slot_name = "hand";
    PsdLayer fist = psd_layer("fist", 0, 0);
    fist.slot_name = "hand";
    PsdLayer red = psd_layer("arm", 0, 0);
    red.skin = "red";
    red.image_name = "arm_2";
    imp.layers = {hat, open, fist, red};
    imp.skins = {"red"};
    // Counts the layers placed, not the slots made: four layers here, of which two share the slot
    // "hand".
    EXPECT_EQ(apply_psd_layers(doc, imp, 0, nullptr, 7), 4u);

    ASSERT_EQ(doc.bones.size(), 4u);
    EXPECT_EQ(doc.bones[2].name, "Head_2");
    EXPECT_EQ(doc.bones[2].parent, 0u);
    EXPECT_FLOAT_EQ(doc.bones[2].x, 10 - 5);
    EXPECT_FLOAT_EQ(doc.bones[2].y, 20 - 7);
    EXPECT_FLOAT_EQ(doc.bones[2].length, 40);
    EXPECT_EQ(doc.bones[3].name, "Hat");
    // Hat's parent is the imported Head, now called "Head_2" at index 2, and not the bone "Head"
    // that was there before at index 1.
    EXPECT_EQ(doc.bones[3].parent, 2u);
    EXPECT_FLOAT_EQ(doc.bones[3].x, 2);   // 12 - (5 + 10 - 5)
    EXPECT_FLOAT_EQ(doc.bones[3].y, 30);  // 50 - 20

    const auto hat_slot = doc.find_slot("hat");
    ASSERT_TRUE(hat_slot);
    EXPECT_EQ(doc.slots[*hat_slot].bone, 3u);
    // Relative to the Hat bone at (12, 50): 13 - 12 = 1 and 55 - 50 = 5.
    EXPECT_FLOAT_EQ(region_in(doc, 0, *hat_slot, "hat").x, 1);
    EXPECT_FLOAT_EQ(region_in(doc, 0, *hat_slot, "hat").y, 5);

    const auto hand = doc.find_slot("hand");
    ASSERT_TRUE(hand);
    EXPECT_EQ(doc.slots.size(), 4u);            // arm (old), hat, hand, arm2
    // "open" comes first in the slot but is hidden, so it must not be the one shown.
    EXPECT_EQ(doc.slots[*hand].attachment, "fist");  // the first visible one
    region_in(doc, 0, *hand, "open");           // hidden, still stored

    ASSERT_EQ(doc.skins.size(), 2u);
    EXPECT_EQ(doc.skins[1].name, "red");
    // The slot had to become "arm2" since "arm" was taken. The attachment keeps its own name in
    // the skin "red", and its path follows the image name.
    EXPECT_EQ(region_in(doc, 1, doc.slots.size() - 1, "arm").path, "arm_2");
}

}  // namespace
}  // namespace rw
