/*
 * Checks which onion-skin ghosts surround the playhead, how their colours are faded, and that
 * drawing them leaves the live pose alone. The timing tests hand a bare EditorApp with one
 * animation to onion_frames and compare the returned times and colours. The ghosts come back in a
 * fixed order, those before the playhead first and the nearest first on each side, and the checks
 * by index rely on it. The last test runs whole UI frames through the harness instead.
 */
#include <gtest/gtest.h>

#include "editor/ui/viewport/onion.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

// Red sits in the lowest byte and alpha in the highest, so rgba(255, 90, 90, 89) is 0x595A5AFF.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (b << 16) | (g << 8) | r; }

EditorApp onion_app(float duration, float time) {
    EditorApp app;
    Animation a;
    a.name = "a";
    a.duration = duration;
    app.document.animations.push_back(std::make_shared<const Animation>(a));
    app.selected_animation = 0;
    app.animate_mode = true;
    app.onion_skin.enabled = true;
    app.time = time;
    return app;
}

std::vector<float> times(const EditorApp& app) {
    std::vector<float> out;
    for (const OnionFrame& f : onion_frames(app)) out.push_back(f.time);
    return out;
}

TEST(OnionSkin, DefaultGhostTimesAndAlphas) {
    EditorApp app = onion_app(2, 0.5f);
    app.document.fps = 30;
    const auto frames = onion_frames(app);
    ASSERT_EQ(frames.size(), 4u);
    // At 30 fps with a step of 2 the ghosts stand 2 and 4 frames away: 0.4333, 0.3667, 0.5667 and
    // 0.6333 s.
    const float want[] = {0.5f - 2.0f / 30, 0.5f - 4.0f / 30, 0.5f + 2.0f / 30, 0.5f + 4.0f / 30};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(frames[i].time, want[i], 1e-6);
    EXPECT_EQ(frames[0].colour, rgba(255, 90, 90, 89));
    EXPECT_EQ(frames[1].colour, rgba(255, 90, 90, 62));
    EXPECT_EQ(frames[2].colour, rgba(90, 220, 120, 89));
    EXPECT_EQ(frames[3].colour, rgba(90, 220, 120, 62));
    // fps 0 counts as 30, step 0 as 1.
    app.document.fps = 0;
    EXPECT_NEAR(times(app)[0], 0.5f - 2.0f / 30, 1e-6);
    app.onion_skin.step = 0;
    // The fps is still 0 here, so both fallbacks act together: one frame of 1/30 s.
    EXPECT_NEAR(times(app)[0], 0.5f - 1.0f / 30, 1e-6);
    // Tint off: white with the same alphas.
    app.onion_skin.tint = false;
    EXPECT_EQ(onion_frames(app)[1].colour, rgba(255, 255, 255, 62));
    EXPECT_EQ(onion_frames(app)[3].colour, rgba(255, 255, 255, 62));
}

TEST(OnionSkin, WrappingAndTheEndsOfTheAnimation) {
    EditorApp app = onion_app(2, 0.05f);
    app.looping = true;
    auto t = times(app);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_NEAR(t[0], 2 + 0.05f - 2.0f / 30, 1e-5);  // 1.9833, wrapped
    app.looping = false;
    t = times(app);
    ASSERT_EQ(t.size(), 2u);  // both before are below 0
    EXPECT_NEAR(t[0], 0.05f + 2.0f / 30, 1e-6);
    // 1.9 + 2/30 is 1.9667 and still inside the 2 s, so only the farthest ghost is dropped.
    app.time = 1.9f;
    EXPECT_EQ(times(app).size(), 3u);  // 1.9 + 4/30 is past the end
    // An empty animation keeps every ghost after.
    EditorApp empty = onion_app(0, 0);
    // At time 0 the ghosts before fall below 0, so the five that remain all lie after the
    // playhead.
    empty.onion_skin.frames_after = 5;
    EXPECT_EQ(times(empty).size(), 5u);
}

TEST(OnionSkin, OnlyWhileAnimatingAndNotPlaying) {
    EditorApp app = onion_app(2, 1);
    EXPECT_EQ(onion_frames(app).size(), 4u);
    app.playing = true;
    EXPECT_TRUE(onion_frames(app).empty());
    app.playing = false;
    app.animate_mode = false;
    EXPECT_TRUE(onion_frames(app).empty());
    app.animate_mode = true;
    app.selected_animation.reset();
    EXPECT_TRUE(onion_frames(app).empty());
    app.selected_animation = 7;  // out of range: duration 0
    EXPECT_EQ(onion_frames(app).size(), 4u);
}

TEST(OnionSkin, GhostBonesFadeInLinearLight) {
    // (255, 90, 90, 89) premultiplies to (89, 31, 31, 89); 60 % in linear light gives 69 and 22,
    // the alpha 53.
    EXPECT_EQ(premultiply(rgba(255, 90, 90, 89)), rgba(89, 31, 31, 89));
    EXPECT_EQ(fade_premultiplied(rgba(89, 31, 31, 89), 0.6f), rgba(69, 22, 22, 53));
    // Black has no light to scale, so only the alpha moves: 255 * 0.6 = 153.
    EXPECT_EQ(fade_premultiplied(rgba(0, 0, 0, 255), 0.6f), rgba(0, 0, 0, 153));
    // With alpha 0 there is nothing to divide by, and the result has to be plain 0.
    EXPECT_EQ(unpremultiply(rgba(0, 0, 0, 0)), 0u);
}

TEST(OnionSkin, TheFrameDrawsGhostsAndLeavesThePoseAtThePlayhead) {
    test::UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    ui.app->selected_animation = 3;
    ui.app->animate_mode = true;
    ui.app->time = 0.3f;
    ui.frame();
    // The rotations are recorded at the playhead's own time, so a ghost's pose left behind in the
    // skeleton would show up in the comparison below.
    ui.app->apply_pose_at(0.3f);
    std::vector<float> want;
    for (const Bone& b : ui.app->skeleton.bones) want.push_back(b.rotation);
    // The ghosts add more than the canvas drew without them (the side panels draw their own vertices).
    const int plain = ui.window("##canvas")->DrawList->VtxBuffer.Size;
    const int total = ImGui::GetDrawData()->TotalVtxCount;
    ui.app->onion_skin.enabled = true;
    ui.frame();
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount - total, plain);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(ui.app->skeleton.bones[i].rotation, want[i]);
    EXPECT_FALSE(ui.app->modified);
}

}  // namespace
}  // namespace rw
