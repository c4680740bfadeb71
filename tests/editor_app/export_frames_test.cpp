/*
 * Pins down how an export picks its frame times, steps the skeleton to them, fits the camera and
 * renders the images. Most tests build their own small project on disk, so no state passes between
 * them. Expected positions follow from a 1 s walk that moves the arm 100 units and is stepped at
 * 1/60 s, with the shown pose one step behind the target. The render tests then read single pixels
 * back, and the last tests cover a missing page, a failing frame callback and file names.
 */
#include <gtest/gtest.h>

#include <new>

#include <cmath>

#include "editor/app/actions/export_frames.h"
#include "format/json.h"
#include "tests/editor_app/export_fixture.h"

using namespace rw;

namespace {

TEST(ExportFrames, TimesAreEvenlySpacedOrTheCurrentTime) {
    test::ExportProject p;
    EditorApp& app = p.app;
    struct Case {
        size_t count;
        bool animate, selected;
        std::vector<float> times;
    };
    // Without animate mode, frame i of n shows i/n of the 1 s walk, so four frames give 0, 0.25,
    // 0.5 and 0.75. A count of 0 still yields one frame, and without a selected animation each
    // requested frame gets time 0.
    const Case cases[] = {
        {4, false, true, {0, 0.25f, 0.5f, 0.75f}},  // the last frame one interval before the end
        {0, false, true, {0}},
        {1, false, true, {0}},
        {1, true, true, {0.3f}},  // animate mode: the current time
        {3, false, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        app.animate_mode = c.animate;
        // A current time other than 0 tells the cases apart: 0.3 may come back only in animate
        // mode, and a 0 elsewhere proves that it was ignored.
        app.time = 0.3f;
        app.selected_animation = c.selected ? std::optional<size_t>(0) : std::nullopt;
        EXPECT_EQ(export_frame_times(app, c.count), c.times) << c.count << c.animate << c.selected;
    }
}

TEST(ExportFrames, PoseLagsTheTargetByTheLastStep) {
    test::ExportProject p;
    ExportStepper stepper;
    stepper.animation = p.app.document.animations[0];
    stepper.duration = 1;
    Skeleton skeleton(std::make_shared<const SkeletonData>(p.app.document));
    // One clock is carried through all three calls. The targets are absolute times on it, so each
    // call steps only the part still missing.
    ExportClock clock;
    // Frame 0 of four: one second of warm-up shows the pose one step before the loop point.
    advance_to_time(stepper, skeleton, 0 + 1.0f, clock);
    EXPECT_NEAR(skeleton.bones[1].x, 100 * 59.0f / 60, 1e-3);
    EXPECT_NEAR(clock.accumulated, 1.0f, 1e-5);
    EXPECT_FALSE(clock.first);
    // The target 1.25 lies in the second loop, so the pose is that of 0.25 less one step: 100 *
    // (0.25 - 1/60) = 23.33.
    advance_to_time(stepper, skeleton, 0.25f + 1.0f, clock);
    EXPECT_NEAR(skeleton.bones[1].x, 100 * (0.25f - 1.0f / 60), 1e-3);
    // At the target already: nothing more happens.
    advance_to_time(stepper, skeleton, 0.25f + 1.0f, clock);
    // One step too many would move the arm by 100/60, about 1.67 units, far outside the tolerance.
    EXPECT_NEAR(skeleton.bones[1].x, 100 * (0.25f - 1.0f / 60), 1e-3);
}

TEST(ExportFrames, CameraFitsEveryPoseWithItsMargins) {
    // One 200 x 100 region, no animation.
    std::string json = R"({"skeleton": {"name": "box"}, "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
      "skins": [{"name": "default", "attachments": {"s": {"r": {"width": 200, "height": 100}}}}]})";
    test::ExportProject p(json);
    CanvasView view = export_camera(p.app, 400, 600, 1);
    // The box is widened by 15 % and heightened by 10 %, and the smaller scale wins. Here 200 *
    // 1.15 = 230 gives 400/230 = 1.74, while the height would allow 600/110 = 5.45.
    EXPECT_FLOAT_EQ(view.scale, 400.0f / 230);
    EXPECT_NEAR(view.center_x, 0, 1e-4);
    EXPECT_NEAR(view.center_y, 0, 1e-4);
    EXPECT_TRUE(view.flip_y);
    EXPECT_EQ(view.width, 400u);
    // In a wide, low image the height limits instead: 100/110 = 0.91 against 1000/230 = 4.35.
    EXPECT_FLOAT_EQ(export_camera(p.app, 1000, 100, 1).scale, 100.0f / 110);

    // The walk moves the region from x 0 to 75 over four frames (lagging by a step): the box spans them all.
    test::ExportProject walk;
    view = export_camera(walk.app, 400, 400, 4);
    // Frame 0 shows x 98.3 (the right end), frame 1 x 23.3 (the left end).
    const float minX = 100 * (0.25f - 1.0f / 60) - 32, maxX = 100 * 59.0f / 60 + 32;
    // The arm spans 23.33 to 98.33 and the region reaches 32 to either side, so the box runs from
    // -8.67 to 130.33 with its centre at 60.83. Its width of 139 sets the scale, 400/159.85 =
    // 2.50.
    EXPECT_NEAR(view.center_x, (minX + maxX) / 2, 1e-3);
    EXPECT_NEAR(view.scale, std::min(400 / ((maxX - minX) * 1.15f), 400 / (32 * 1.1f)), 1e-4);

    // Nothing drawable: the editor's view centre at scale 1.
    test::ExportProject empty(R"({"skeleton": {"name": "e"}, "bones": [{"name": "root"}]})");
    // A pan away from the origin shows that the fallback really takes the editor's view and not a
    // default centre.
    empty.app.view_pan = {12, -7};
    view = export_camera(empty.app, 50, 50, 3);
    EXPECT_EQ(view.center_x, 12);
    EXPECT_EQ(view.center_y, -7);
    EXPECT_EQ(view.scale, 1);
}

TEST(ExportFrames, RendersWithoutTouchingTheEditor) {
    test::ExportProject p(test::walk_json(), {200, 40, 10, 128});
    EditorApp& app = p.app;
    app.animate_mode = true;
    app.time = 0.4f;
    app.view_pan = {3, 4};
    // Posing the skeleton first gives the export something to disturb: a render that borrowed the
    // editor's own skeleton would change the arm position or the clock saved below.
    app.apply_pose_at(app.time);
    const float armX = app.skeleton.bones[1].x, clock = app.skeleton.time;
    const std::string doc = to_json_text(app.document);

    const auto opaque = render_export_frames(app, 40, 30, 3, false);
    ASSERT_EQ(opaque.size(), 3u);
    for (const RgbaImage& f : opaque) EXPECT_EQ(f.width * f.height, 1200u);
    // The corner shows the background, opaque.
    const uint8_t* bg = test::pixel(opaque[0], 0, 0);
    EXPECT_EQ((std::array<int, 4>{bg[0], bg[1], bg[2], bg[3]}), (std::array<int, 4>{41, 43, 51, 255}));

    // Count 1 in animate mode: the current time; over a clear background partial alpha stays partial.
    const auto clear = render_export_frames(app, 40, 30, 1, true);
    ASSERT_EQ(clear.size(), 1u);
    const uint8_t* corner = test::pixel(clear[0], 0, 0);
    EXPECT_EQ(corner[3], 0);
    const uint8_t* centre = test::pixel(clear[0], 20, 15);
    // The page has alpha 128 and must keep it. Red stays 200 as well, so the colours are not
    // multiplied by alpha; that would give about 100.
    EXPECT_EQ(centre[3], 128);
    EXPECT_EQ(centre[0], 200);

    // The comparisons are exact because these values must be left alone, not restored by
    // recalculating them.
    EXPECT_EQ(app.time, 0.4f);
    EXPECT_EQ(app.skeleton.bones[1].x, armX);
    EXPECT_EQ(app.skeleton.time, clock);
    EXPECT_EQ(app.view_pan, (std::array<float, 2>{3, 4}));
    EXPECT_EQ(to_json_text(app.document), doc);
}

// An opaque region over a clear background: only its outline may be partly clear, never the inside
// where its two triangles meet.
TEST(ExportFrames, AnOpaqueRegionHasNoSeam) {
    test::ExportProject p;
    const auto frames = render_export_frames(p.app, 128, 128, 1, true);
    ASSERT_EQ(frames.size(), 1u);
    const RgbaImage& f = frames[0];
    size_t inside = 0, seams = 0;
    for (uint32_t y = 1; y + 1 < f.height; ++y)
        for (uint32_t x = 1; x + 1 < f.width; ++x) {
            // A pixel counts as inside when it and its eight neighbours all have some alpha, which
            // leaves out the soft outline. The loops skip the image border so that each neighbour
            // exists.
            bool surrounded = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) surrounded &= test::pixel(f, x + dx, y + dy)[3] > 0;
            if (!surrounded) continue;
            ++inside;
            seams += test::pixel(f, x, y)[3] != 255;
        }
    // Guards against passing on an empty picture. The region covers about 111 x 56 pixels at scale
    // 128/73.6, so well over 4000 remain inside.
    EXPECT_GT(inside, 4000u);
    // If both triangles softened their shared edge, two half-covered layers would reach only 1 -
    // 0.5 * 0.5 = 75 % alpha there.
    EXPECT_EQ(seams, 0u);
}

TEST(ExportFrames, AMissingPageKeepsTheOtherPagesInPlace) {
    test::TempDir dir;
    test::write_file(dir / "three.json", R"({"skeleton": {"name": "three"},
      "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": -100}, {"name": "c", "parent": "root", "x": 100}],
      "slots": [{"name": "sa", "bone": "a", "attachment": "ra"}, {"name": "sb", "bone": "root", "attachment": "rb"},
                {"name": "sc", "bone": "c", "attachment": "rc"}],
      "skins": [{"name": "default", "attachments": {"sa": {"ra": {"width": 80, "height": 80}},
        "sb": {"rb": {"width": 80, "height": 80}}, "sc": {"rc": {"width": 80, "height": 80}}}}]})");
    // The atlas names three pages, but only the first and last are written. If the missing middle
    // one were dropped from the list, the later page would move up and the regions would show the
    // wrong image.
    test::write_file(dir / "three.atlas", "p0.png\n\tsize: 8,8\nra\n\tbounds: 0,0,8,8\n\np1.png\n\tsize: 8,8\n"
                                          "rb\n\tbounds: 0,0,8,8\n\np2.png\n\tsize: 8,8\nrc\n\tbounds: 0,0,8,8\n");
    ASSERT_TRUE(write_png_file((dir / "p0.png").string(), test::solid(8, 8, {255, 0, 0, 255})));
    ASSERT_TRUE(write_png_file((dir / "p2.png").string(), test::solid(8, 8, {0, 0, 255, 255})));
    EditorApp app;
    app.load_file(dir / "three.json");
    const auto frames = render_export_frames(app, 120, 40, 1, true);
    ASSERT_EQ(frames.size(), 1u);
    // The box is 280 wide, so the scale is 120/322 = 0.37 and the three regions centre near x 23,
    // 60 and 97. Columns 20, 60 and 100 each fall inside one of them.
    auto at = [&](uint32_t x) {
        const uint8_t* p = test::pixel(frames[0], x, 20);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(20), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(60), (std::array<int, 4>{255, 255, 255, 255}));  // the missing page: white
    EXPECT_EQ(at(100), (std::array<int, 4>{0, 0, 255, 255}));

    // The exporters name the page that was drawn white.
    auto note = render_export_frames_to(app, 8, 8, 1, true, [](size_t, const RgbaImage&) { return Status{}; });
    // An unreadable page does not fail the export; the result is a success that carries a note.
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(*note, "; Seitenbild nicht lesbar, wei\u00df gezeichnet: cannot open " + (dir / "p1.png").string());
}

TEST(ExportFrames, RunningOutOfMemoryFailsTheExport) {
    test::ExportProject p;
    // The callback throws on the second of three frames, so the export is already under way. The
    // exception must come back as an error result and not escape to the caller.
    auto rendered = render_export_frames_to(p.app, 8, 8, 3, true, [](size_t i, const RgbaImage&) -> Status {
        if (i == 1) throw std::bad_alloc();
        return {};
    });
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error(), "out of memory");
    EXPECT_TRUE(render_export_frames(p.app, 8, 8, 1, true).size() == 1);  // and the next export runs
}

TEST(ExportFrames, SafeFileComponents) {
    // Separators, colons and line breaks become "_", as do dots at the start, while later dots
    // stay. So "../../etc/passwd" turns into "__", "_", "..", "_etc_passwd". An empty name still
    // gives "_", and non-ASCII letters pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"walk", "walk"}, {"../../etc/passwd", "___.._etc_passwd"}, {".hidden", "_hidden"}, {"/abs", "_abs"}, {"a\\b:c", "a_b_c"},
        {"..", "__"}, {".", "_"}, {"", "_"}, {"line\nbreak", "line_break"}, {"L\u00e4ufer", "L\u00e4ufer"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(safe_file_component(in), want) << in;
}

}  // namespace
