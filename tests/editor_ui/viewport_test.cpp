/*
 * Drives the viewport mostly through complete editor frames and checks the text on screen, the
 * draw list of the "##canvas" window, the stored batches, and zoom and pan. The usual order is
 * load_file, then frame, then a look at the result, since draw lists and batches describe the last
 * frame only. The test for large meshes calls draw_meshes itself inside a hand-made ImGui frame,
 * because it needs a mesh of a chosen size.
 */
#include <gtest/gtest.h>

#include "editor/app/files.h"
#include "editor/ui/viewport/viewport.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

// Indices drawn with a texture in the canvas, and the number of commands that drew them.
struct Textured {
    size_t indices = 0, commands = 0;
};
Textured textured(const UiHarness& ui, uint64_t texture) {
    Textured t;
    // The window exists only after a first frame, so call this after frame(). The list is reused,
    // so counts must be taken before the next one.
    const ImDrawList* list = ui.window("##canvas")->DrawList;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
        if (cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture))) {
            t.indices += cmd.ElemCount;
            ++t.commands;
        }
    return t;
}

// What the last frame had to draw, counted from the batches and not from the draw list, so it
// stays above zero with images off.
size_t batch_indices(const UiHarness& ui) {
    size_t n = 0;
    for (const RenderBatch& b : ui.state.last_batches) n += b.indices.size();
    return n;
}

TEST(Viewport, EmptyProjectShowsTheStartScreenAndTheBadge) {
    UiHarness ui;
    ui.frame();
    EXPECT_TRUE(shows_start_screen(*ui.app));
    for (const char* text : {kStartTitle, "Projekt öffnen (.json / .rwt / .skel) oder Grafiken importieren",
                             "Strg+O öffnen · Strg+I PSD importieren · Bones zeichnen mit B", "Öffnen…",
                             "PSD importieren…", "Bilder importieren…", "SETUP  |  Auswahl (V)  |  zoom 50%  |"})
        EXPECT_TRUE(ui.seen.contains(text)) << text;
    // Without a pointer position the coordinates are left out, but the last separator stays.
    EXPECT_EQ(badge_text(*ui.app, std::nullopt), "SETUP  |  Auswahl (V)  |  zoom 50%  |  ");
    ui.app->animate_mode = true;
    ui.app->tool = Tool::Pan;
    // 1.25 is exact in binary and lies halfway, so rounding to even prints 1.2.
    EXPECT_EQ(badge_text(*ui.app, Vec2{1.25f, -3}), "ANIMATE  |  Pan (H)  |  zoom 50%  |  x 1.2  y -3.0");

    // The start screen's open button asks for a file.
    ASSERT_TRUE(ui.click_text("Öffnen…"));
    // No answer is queued, so the dialog counts as cancelled. The assertion guards the index
    // below.
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "Projekt öffnen");
}

TEST(Viewport, DrawsTheSkeletonWithItsPageTexture) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("puppet"));
    ASSERT_EQ(ui.app->textures.textures.size(), 1u);
    ASSERT_TRUE(ui.app->textures.textures[0]);
    ui.frame();
    EXPECT_FALSE(shows_start_screen(*ui.app));
    EXPECT_FALSE(ui.seen.contains(kStartTitle));
    // Without this the comparison below could pass with zero on both sides.
    ASSERT_GT(batch_indices(ui), 0u);
    const Textured drawn = textured(ui, ui.app->textures.textures[0]->id);
    // The project has a single page, so every batch index must appear under its texture.
    EXPECT_EQ(drawn.indices, batch_indices(ui));

    // Hidden slots vanish from the canvas only.
    ui.app->hidden_slots.insert(0);
    ui.frame();
    EXPECT_LT(textured(ui, ui.app->textures.textures[0]->id).indices, drawn.indices);
    EXPECT_EQ(ui.app->document.slots.size(), ui.app->skeleton.slots.size());

    // Images off: nothing textured, but the batches stay for picking.
    ui.app->hidden_slots.clear();
    ui.app->view.show_images = false;
    ui.frame();
    EXPECT_EQ(textured(ui, ui.app->textures.textures[0]->id).indices, 0u);
    EXPECT_GT(batch_indices(ui), 0u);
}

TEST(Viewport, PageWithoutTextureDrawsOutlines) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    // Taken now, because the pointer is cleared before the second count.
    const uint64_t id = ui.app->textures.textures[0]->id;
    ui.frame();
    const size_t with_texture = ui.window("##canvas")->DrawList->VtxBuffer.Size;
    // The entry is emptied, not removed, so the page keeps its index.
    ui.app->textures.textures[0] = nullptr;
    ui.frame();
    EXPECT_EQ(textured(ui, id).indices, 0u);
    // Each triangle becomes a closed outline: more vertices than the textured mesh had.
    EXPECT_GT(size_t(ui.window("##canvas")->DrawList->VtxBuffer.Size), with_texture);
}

TEST(Viewport, MeshesAboveTheIndexRangeAreSplit) {
    UiHarness ui;
    RenderBatch batch;
    const size_t quads = 20000;  // 80,000 vertices
    for (size_t q = 0; q < quads; ++q) {
        // Unit quads in 200 columns and 100 rows.
        const float x = float(q % 200), y = float(q / 200);
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            batch.vertices.push_back({1, 1, 1, 1, 0, 0, 0, 0, x + float(dx), y + float(dy), 0, 0});
        // The last quad starts at vertex 79,996, which 16 bits cannot hold.
        const uint32_t b = uint32_t(q * 4);
        for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) batch.indices.push_back(i);
        // One slot entry for each of the quad's two triangles.
        batch.triangle_slots.insert(batch.triangle_slots.end(), 2, 0);
    }
    ui.app->textures.textures = {std::make_shared<GuiTexture>(GuiTexture{777, 4, 4, "page0"})};
    // The camera is at the middle of the 200 × 100 mesh. At zoom 2 it covers 400 × 200 points,
    // well inside the canvas.
    ViewTransform view{0, 0, 800, 600, 100, 50, 2, false};
    // frame() is not used here, so NewFrame and Render are called by hand around the window that
    // draw_meshes draws into.
    ImGui::NewFrame();
    ImGui::Begin("mesh");
    draw_meshes(ImGui::GetWindowDrawList(), *ui.app, {batch}, view, std::nullopt);
    ImGui::End();
    ImGui::Render();
    const ImDrawList* list = ImGui::FindWindowByName("mesh")->DrawList;
    size_t indices = 0, commands = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
        if (cmd.TextureId == reinterpret_cast<ImTextureID>(intptr_t(777))) {
            indices += cmd.ElemCount;
            ++commands;
            // Every index of a command addresses one of at most 65,536 vertices after its offset.
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
                EXPECT_LT(size_t(cmd.VtxOffset) + list->IdxBuffer[int(cmd.IdxOffset + i)], size_t(list->VtxBuffer.Size));
        }
    // 120,000 indices: the split must neither lose nor repeat a triangle.
    EXPECT_EQ(indices, quads * 6);
    // One command has one vertex offset and reaches 65,536 vertices, so 80,000 need at least two.
    // The harness sets the backend flag that permits offsets.
    EXPECT_GE(commands, 2u);
}

TEST(Viewport, AFileOpenedBeforeTheFirstFrameFitsTheCanvasAsShown) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));  // as the command line opens it, before any frame
    for (int i = 0; i < 3; ++i) ui.frame();
    EXPECT_FALSE(ui.app->refit_on_canvas);
    // Copies for an exact comparison: fitting again on an unchanged canvas must give the same
    // floats.
    const float zoom = ui.app->zoom;
    const auto pan = ui.app->view_pan;
    // "Alles einpassen" right after opening finds nothing to change.
    ui.frame(1.0f / 60, {KeyPress{Key::F, false, false, false, false}});
    EXPECT_EQ(ui.app->zoom, zoom);
    EXPECT_EQ(ui.app->view_pan, pan);
}

TEST(Viewport, WheelZoomsAboutThePointerAndRightDragPans) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    ui.frame();
    ui.frame();  // the fit to the canvas
    ImGuiWindow* canvas = ui.window("##canvas");
    const ImVec2 p(canvas->Pos.x + 100, canvas->Pos.y + 120);
    ui.move_to(p);
    // ImGui has to see the pointer over the canvas before the wheel turns.
    ui.frame();
    const float zoom = ui.app->zoom;
    ImGui::GetIO().MouseWheel = -1;
    ui.frame();
    // One notch down takes a tenth off the zoom. ImGui clears MouseWheel at the end of the frame,
    // so the later frames do not zoom again.
    EXPECT_NEAR(ui.app->zoom, zoom * 0.9f, 1e-4f);
    // Read after the zoom, which moves the pan as well to hold the point under the pointer.
    const auto pan = ui.app->view_pan;
    ImGui::GetIO().MouseDown[1] = true;
    // The press gets a frame of its own, so the drag starts at p and the next frame sees the full
    // 40 points.
    ui.frame();
    ui.move_to(ImVec2(p.x + 40, p.y));
    ui.frame();
    ImGui::GetIO().MouseDown[1] = false;
    ui.frame();
    // The camera moves against the pointer, by 40 points converted to world units.
    EXPECT_NEAR(ui.app->view_pan[0], pan[0] - 40 / ui.app->zoom, 1e-2f);
    EXPECT_FALSE(ui.app->modified);  // the view is no edit
}

}  // namespace
}  // namespace rw
