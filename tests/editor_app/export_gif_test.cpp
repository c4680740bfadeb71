/*
 * Checks GIF export from its arithmetic up to the finished file. The first two tests cover frame
 * delays and the number of frames held in memory at once, without any project. The others export
 * the small walk project through the app and judge the result by the status text, the bytes on
 * disk and, where installed, the gifsicle tool. Failed exports must leave an existing file as it
 * was.
 */
#include <gtest/gtest.h>

#include "editor/app/actions/export_gif.h"
#include "platform/file_write.h"
#include "tests/editor_app/export_fixture.h"
#include "tests/platform/tool_check.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

TEST(ExportGif, Delays) {
    struct Case {
        float loop;
        size_t count;
        uint32_t ms;
        uint16_t hundredths;
    };
    // Delays are cut to whole milliseconds: 1 s over 24 frames is 41.67, so 41 ms, or 4
    // hundredths. A count of 0 is treated as 1, and a huge loop time stops at the largest value of
    // each integer type instead of wrapping.
    const Case cases[] = {
        {1, 24, 41, 4}, {1, 200, 10, 1},  // below the 10 ms minimum
        {0.1f, 1, 100, 10}, {0.1f, 0, 100, 10}, {2, 4, 500, 50}, {1e12f, 1, UINT32_MAX, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gif_frame_delay_ms(c.loop, c.count), c.ms) << c.loop << " " << c.count;
        // Takes the expected milliseconds, not the result above, so each conversion is checked by
        // itself.
        EXPECT_EQ(gif_delay_hundredths(c.ms), c.hundredths) << c.ms;
    }
}

// Frames wait for the quantiser one per core, but never more than the memory budget holds.
TEST(ExportGif, FramesInFlightFitTheBudget) {
    struct Case {
        uint32_t size;
        unsigned cores;
        size_t frames;
    };
    // A core count of 0 still allows one frame, and 64 cores give no more than 16 even for small
    // frames.
    const Case cases[] = {
        {512, 15, 15}, {512, 64, 16}, {512, 1, 1}, {512, 0, 1},  // small frames: the cores decide
        {4096, 15, 2}, {4096, 64, 2}, {65535, 15, 1},               // large frames: the budget does
    };
    for (const Case& c : cases) {
        const size_t n = gif_frames_in_flight(c.size, c.size, c.cores);
        EXPECT_EQ(n, c.frames) << c.size << " px, " << c.cores << " cores";
        // One frame is always let through, however large, since the export could not advance
        // otherwise. The budget therefore binds only from two frames on.
        if (n > 1) {
            EXPECT_LE(n * gif_frame_bytes_in_flight(c.size, c.size), kGifBytesInFlight) << c.size;
        }
    }
}

TEST(ExportGif, WritesALoopingGifThatGifsicleReads) {
    test::ExportProject p;
    const fs::path path = p.dir / "walk.gif";
    p.app.export_gif(path.string(), 48, 32, 24);
    EXPECT_EQ(p.app.status, "GIF exportiert: " + path.string());
    const std::string bytes = test::read_file(path);
    ASSERT_EQ(bytes.substr(0, 6), "GIF89a");
    // The screen width follows the six signature bytes, low byte first, so 48 fits in byte 6. The
    // length check avoids reading past a short file.
    EXPECT_EQ(bytes.size() > 6 ? bytes[6] : 0, 48);
    // The checks above need no tool and have already run; the skip drops everything below,
    // including the export without an animation.
    if (!test::have_tool("gifsicle")) GTEST_SKIP() << "gifsicle is not installed";
    const auto info = test::run_tool("gifsicle --info " + test::shell_quote(path.string()));
    EXPECT_EQ(info.exit_code, 0) << info.output;
    EXPECT_NE(info.output.find("24 images"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("logical screen 48x32"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("loop forever"), std::string::npos) << info.output;
    size_t delays = 0;
    // Each search starts one character after the last match, so no delay is counted twice.
    for (size_t at = 0; (at = info.output.find("delay 0.04s", at)) != std::string::npos; ++at) ++delays;
    EXPECT_EQ(delays, 24u) << info.output;

    // Without a selected animation one frame shows for 100 ms.
    p.app.selected_animation.reset();
    p.app.export_gif(path.string(), 16, 16, 1);
    const auto one = test::run_tool("gifsicle --info " + test::shell_quote(path.string()));
    EXPECT_NE(one.output.find("1 image"), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("delay 0.10s"), std::string::npos) << one.output;
}

TEST(ExportGif, AFailureLeavesTheOldFileAndNoTemporary) {
    test::ExportProject p;
    const fs::path path = p.dir / "walk.gif";
    test::write_file(path, "old");
    // A write that fails while later frames are still being quantised, and a failing final sync.
    for (const FileWriteStep failing : {FileWriteStep::Write, FileWriteStep::Sync}) {
        SCOPED_TRACE(int(failing));
        // The hook makes one kind of step fail and stays installed until it is cleared, so it is
        // removed right after the export; the later exports must fail for their own reasons.
        set_file_write_fault([failing](FileWriteStep step, const std::string&) { return step == failing; });
        p.app.export_gif(path.string(), 16, 16, 24);
        set_file_write_fault(nullptr);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(p.app.status.rfind("GIF fehlgeschlagen: ", 0), 0u) << p.app.status;
        EXPECT_EQ(test::read_file(path), "old");
        size_t files = 0;
        // Leaves out the project's own inputs by extension. A leftover temporary with another
        // extension would raise the count to 2.
        for (const auto& e : fs::directory_iterator(p.dir.path)) files += e.path().extension() != ".json" &&
                                                                           e.path().extension() != ".atlas" &&
                                                                           e.path().extension() != ".png";
        EXPECT_EQ(files, 1u);  // walk.gif only
    }

    // A folder that does not exist, and a frame size a GIF cannot hold.
    p.app.export_gif((p.dir / "no" / "x.gif").string(), 16, 16, 1);
    EXPECT_EQ(p.app.status.rfind("GIF fehlgeschlagen: cannot write", 0), 0u) << p.app.status;
    p.app.export_gif(path.string(), 0, 16, 1);
    EXPECT_EQ(p.app.status.rfind("GIF fehlgeschlagen: gif: ", 0), 0u) << p.app.status;
    // The zero-width export was aimed at the existing file, so its refusal must also come before
    // that file is replaced.
    EXPECT_EQ(test::read_file(path), "old");
}

}  // namespace
