/*
 * Drives the PNG exports through an ExportProject and judges them by the status text and by the
 * files found afterwards in the project's temporary folder. Strips put the frames side by side in
 * one image, while sequences write one numbered file per frame. The last test covers the browse
 * dialog, where a fake supplies the answer and dialog_text receives the target. A write fault set
 * by a test stays in force until it is cleared, so the test that uses one resets it before going
 * on.
 */
#include <gtest/gtest.h>

#include "editor/app/actions/export_png.h"
#include "pipeline/file_names.h"
#include "platform/file_write.h"
#include "tests/editor_app/export_fixture.h"
#include "tests/platform/tool_check.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// Where pngcheck is not installed this checks nothing and the test still passes, so callers make
// their own checks on the file as well.
void expect_pngcheck(const fs::path& path) {
    if (!test::have_tool("pngcheck")) return;
    const auto run = test::run_tool("pngcheck " + test::shell_quote(path.string()));
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

// Besides the 4 GiB case, the refused sizes cover a width that leaves 32 bits (UINT32_MAX * 2) and
// a frame count too large for any buffer (SIZE_MAX).
TEST(ExportPng, StripLayout) {
    auto strip = new_sprite_strip(3, 2, 2);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->width, 6u);
    for (uint8_t v : strip->pixels) EXPECT_EQ(v, 0);
    // Frame 1 begins at x = 1 * 3 = 3, so columns 3 to 5 take the colour and columns 0 to 2 keep
    // their zeros.
    place_in_strip(*strip, 1, test::solid(3, 2, {1, 2, 3, 4}));
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(test::pixel(*strip, x, y)[0], x >= 3 ? 1 : 0) << x << "," << y;
    EXPECT_EQ(new_sprite_strip(3, 2, 0)->width, 3u);  // count 0 is one frame wide
    // 64 frames of 4096 x 4096 would take 4 GiB: refused before anything is allocated.
    for (auto [w, h, n] : {std::tuple<uint32_t, uint32_t, size_t>{4096, 4096, 64}, {UINT32_MAX, 1, 2}, {1, 1, SIZE_MAX}})
        EXPECT_FALSE(new_sprite_strip(w, h, n)) << w << "x" << h << " x " << n;
}

TEST(ExportPng, StripFile) {
    test::ExportProject p;
    const fs::path path = p.dir / "strip.png";
    p.app.export_png_strip(path.string(), 20, 10, 4);
    EXPECT_EQ(p.app.status, "PNG exportiert: " + path.string());
    auto image = read_png_file(path.string());
    ASSERT_TRUE(image) << image.error();
    // Four frames of 20 pixels side by side give 4 * 20 = 80, while the height stays that of one
    // frame.
    EXPECT_EQ(image->width, 80u);
    EXPECT_EQ(image->height, 10u);
    expect_pngcheck(path);

    // The export refuses a foreign extension instead of replacing it; swapping .jpg for .png
    // happens earlier, in the browse dialog.
    p.app.export_png_strip((p.dir / "strip.jpg").string(), 20, 10, 4);
    EXPECT_EQ(p.app.status, "Export fehlgeschlagen: unsupported image format: .jpg");
    p.app.export_png_strip(path.string(), 4096, 4096, 64);
    EXPECT_EQ(p.app.status.rfind("Export fehlgeschlagen: image too large", 0), 0u) << p.app.status;
    EXPECT_TRUE(read_png_file(path.string()));  // the earlier strip is still there
}

TEST(ExportPng, FramesAreNumberedAfterTheAnimation) {
    test::ExportProject p;
    // Neither folder exists yet, so the export has to create the whole chain.
    const fs::path folder = p.dir / "out" / "deep";
    p.app.export_png_frames(folder.string(), 16, 8, 3);
    EXPECT_EQ(p.app.status, "3 Frames nach " + folder.string() + " exportiert");
    for (const char* name : {"walk_0000.png", "walk_0001.png", "walk_0002.png"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
        expect_pngcheck(folder / name);
    }
    EXPECT_FALSE(fs::exists(folder / "walk_0003.png"));

    // With no animation selected the prefix falls back to "frame", and a count of 0 still writes
    // one frame, as with the strip.
    p.app.selected_animation.reset();
    p.app.export_png_frames(folder.string(), 16, 8, 0);
    EXPECT_TRUE(fs::is_regular_file(folder / "frame_0000.png"));
}

// The two leading dots and both slashes become underscores, while the inner dots stay:
// "../../escape" turns into "___.._escape". Without a slash the name is a single path component.
TEST(ExportPng, AnAnimationNameStaysInTheFolder) {
    test::ExportProject p(R"({"skeleton": {"name": "hero"}, "bones": [{"name": "root"}],
      "animations": {"../../escape": {"bones": {"root": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}}}})");
    const fs::path folder = p.dir / "frames";
    p.app.export_png_frames(folder.string(), 16, 8, 2);
    EXPECT_EQ(p.app.status, "2 Frames nach " + folder.string() + " exportiert");
    EXPECT_TRUE(fs::is_regular_file(folder / "___.._escape_0000.png"));
    EXPECT_FALSE(fs::exists(p.dir / "escape_0000.png"));
}

// The cap applies to the animation name before the number is added, so the frames of a 300-byte
// name keep distinct file names instead of overwriting each other.
TEST(ExportPng, ALongAnimationNameIsCapped) {
    const std::string name(300, 'w');
    test::ExportProject p(R"({"skeleton": {"name": "hero"}, "bones": [{"name": "root"}],
      "animations": {")" + name + R"(": {"bones": {"root": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}}}})");
    const fs::path folder = p.dir / "frames";
    p.app.export_png_frames(folder.string(), 16, 8, 2);
    EXPECT_EQ(p.app.status, "2 Frames nach " + folder.string() + " exportiert");
    EXPECT_TRUE(fs::is_regular_file(folder / (name.substr(0, kMaxFileNameComponentBytes) + "_0001.png")));
}

// A missing page image does not fail the export: the status keeps its success text and appends the
// reason. A page lost for want of memory is treated differently and fails it.
TEST(ExportPng, AnUnreadablePageIsNamed) {
    test::ExportProject p;
    fs::remove(p.dir / "hero.png");
    const fs::path path = p.dir / "strip.png";
    p.app.export_png_strip(path.string(), 20, 10, 1);
    EXPECT_EQ(p.app.status, "PNG exportiert: " + path.string() +
                                "; Seitenbild nicht lesbar, wei\u00df gezeichnet: cannot open " + (p.dir / "hero.png").string());
}

TEST(ExportPng, SkippedFramesAreCountedAndNamed) {
    test::ExportProject p;
    const fs::path folder = p.dir / "frames";
    // Only the creation of frame 1 fails, so frames 0 and 2 still get written: of 3 requested, 2
    // are exported and 1 is skipped.
    set_file_write_fault([](FileWriteStep step, const std::string& target) {
        return step == FileWriteStep::Create && target.ends_with("_0001.png");
    });
    p.app.export_png_frames(folder.string(), 16, 8, 3);
    EXPECT_EQ(p.app.status.rfind("2 Frames nach " + folder.string() + " exportiert, 1 \u00fcbersprungen: cannot write", 0),
              0u)
        << p.app.status;
    // Now every write fails. With no frame written at all, the status reports a failure, not a
    // count of zero.
    set_file_write_fault([](FileWriteStep, const std::string&) { return true; });
    p.app.export_png_frames((p.dir / "none" / "deep").string(), 16, 8, 2);
    set_file_write_fault(nullptr);
    EXPECT_EQ(p.app.status.rfind("Export fehlgeschlagen: cannot write", 0), 0u) << p.app.status;
    EXPECT_FALSE(fs::exists(p.dir / "none"));  // the folders it made are taken back

    // The parent is a regular file, so no folder can be made below it. The fault is already
    // cleared, which leaves the file system itself as the cause.
    test::write_file(p.dir / "file", "x");
    p.app.export_png_frames((p.dir / "file" / "sub").string(), 16, 8, 2);
    EXPECT_EQ(p.app.status.rfind("Export fehlgeschlagen: ", 0), 0u) << p.app.status;
}

}  // namespace

namespace {

TEST(ExportBrowse, EachDialogKindChoosesItsTarget) {
    test::ExportProject p;
    struct Case {
        DialogKind kind;
        std::string title, proposed, chosen, result;
    };
    // File targets end up with the extension of their kind, replaced (.jpg to .png) or added
    // ("anim" to "anim.gif"). The image sequence targets a folder, so the ".d" of "frames.d" is
    // kept and no name is proposed.
    const Case cases[] = {
        {DialogKind::ExportPng, "PNG speichern", "hero.png", "/x/strip.jpg", "/x/strip.png"},
        {DialogKind::ExportGif, "GIF speichern", "hero.gif", "/x/anim", "/x/anim.gif"},
        {DialogKind::ExportHtmlPlayer, "HTML-Player speichern", "hero.html", "/x/p.htm", "/x/p.html"},
        {DialogKind::ExportImageSequence, "Zielordner f\u00fcr die Bildsequenz", "", "/x/frames.d", "/x/frames.d"},
    };
    for (const Case& c : cases) {
        p.app.dialog = c.kind;
        // Clearing the recorded calls keeps the count at one per round and makes calls[0] the
        // dialog of this case.
        p.dialogs.calls.clear();
        p.dialogs.answers.push_back(c.chosen);
        p.app.export_browse_dialog();
        ASSERT_EQ(p.dialogs.calls.size(), 1u);
        EXPECT_EQ(p.dialogs.calls[0].title, c.title);
        EXPECT_EQ(p.dialogs.calls[0].file_name, c.proposed);
        EXPECT_EQ(p.dialogs.calls[0].start_dir, p.dir.path.string());
        EXPECT_EQ(p.app.dialog_text, c.result);
    }
    // The loop used up every queued answer, so this dialog returns none and the text of the last
    // round has to survive.
    p.app.export_browse_dialog();  // cancelled
    EXPECT_EQ(p.app.dialog_text, "/x/frames.d");
}

}  // namespace
