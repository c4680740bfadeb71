/*
 * Draws the editor's canvas and feeds the pointer to the tools. Each frame settles the view first,
 * with fit, wheel zoom and panning, and writes it back to the app, so everything drawn and picked
 * afterwards shares one mapping. The render batches built for drawing are kept in the thread
 * state, where the tools use them to find slots. Most of the scene is drawn before the tools run;
 * the weights, start screen and badge follow and so show changes made in the same frame.
 */
#include "editor/ui/viewport/viewport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "editor/app/actions/import.h"
#include "editor/app/commands/weights.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/viewport/onion.h"
#include "editor/ui/viewport/picking.h"
#include "editor/ui/viewport/tools.h"

namespace rw {

namespace {

constexpr uint32_t kCanvasFill = IM_COL32(40, 42, 48, 255);
constexpr uint32_t kOutline = IM_COL32(140, 140, 140, 255);
constexpr uint32_t kHovered = IM_COL32(120, 230, 255, 255);
constexpr size_t kMaxMeshVertices = 65535;  // a draw list command addresses 16-bit indices

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

ImTextureID texture_id(const GuiTexture& t) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)); }

// A triangle without a slot entry counts as shown, the same rule as for single triangles below.
bool all_shown(const EditorApp& app, const RenderBatch& batch, size_t triangles) {
    for (size_t t = 0; t < triangles && t < batch.triangle_slots.size(); ++t)
        if (!app.is_slot_shown(batch.triangle_slots[t])) return false;
    return true;
}

bool triangle_shown(const EditorApp& app, const RenderBatch& batch, size_t t) {
    return t >= batch.triangle_slots.size() || app.is_slot_shown(batch.triangle_slots[t]);
}

// Writes one mesh of at most kMaxMeshVertices vertices: `used` names the batch vertices in the
// order they get, `indices` addresses them by that order.
void write_mesh(ImDrawList* draw, const RenderBatch& batch, const ViewTransform& view, std::optional<uint32_t> tint,
                const std::vector<uint32_t>& used, const std::vector<uint32_t>& indices) {
    if (indices.empty()) return;
    // The reservation must match exactly what is written afterwards: one entry per used vertex and
    // one per index.
    draw->PrimReserve(int(indices.size()), int(used.size()));
    // Read after the reservation, which may start a new vertex offset and reset the counter, and
    // before the vertices, since writing each of them advances it.
    const ImDrawIdx base = ImDrawIdx(draw->_VtxCurrentIdx);
    for (uint32_t i : used) {
        const RenderVertex& v = batch.vertices[i];
        uint32_t colour = overlay_colour(Color{v.r, v.g, v.b, v.a}, 1.0f);
        if (tint) colour = tint_colour(colour, *tint);
        draw->PrimWriteVtx(im(world_to_screen(view, {v.x, v.y})), ImVec2(v.u, v.v), colour);
    }
    for (uint32_t i : indices) draw->PrimWriteIdx(ImDrawIdx(base + i));
}

// Tries the cheap way first, the whole batch as one mesh, and otherwise rebuilds it from its shown
// triangles. The texture pushed here is popped on both ways out.
void draw_textured(ImDrawList* draw, const EditorApp& app, const RenderBatch& batch, const ViewTransform& view,
                   std::optional<uint32_t> tint, ImTextureID texture) {
    const size_t triangles = batch.indices.size() / 3;
    const size_t vertex_count = batch.vertices.size();
    draw->PushTextureID(texture);
    std::vector<uint32_t> used, indices;
    if (vertex_count <= kMaxMeshVertices && all_shown(app, batch, triangles)) {
        used.resize(vertex_count);
        for (size_t i = 0; i < vertex_count; ++i) used[i] = uint32_t(i);
        indices.reserve(triangles * 3);
        for (size_t k = 0; k < triangles * 3; ++k)
            if (batch.indices[k] < vertex_count) indices.push_back(batch.indices[k]);
        // Fewer indices than expected means that some pointed past the vertices. Drawing the rest
        // would shift the groups of three, so the slow way takes over and leaves out whole
        // triangles instead.
        if (indices.size() == triangles * 3) {
            write_mesh(draw, batch, view, tint, used, indices);
            draw->PopTextureID();
            return;
        }
        indices.clear();
    }
    // Shown triangles in order, cut into meshes that each stay within the 16-bit index range.
    std::vector<int32_t> remap(vertex_count, -1);
    used.clear();
    auto flush = [&] {
        write_mesh(draw, batch, view, tint, used, indices);
        // Resets only the entries this mesh touched, which avoids clearing the whole table for
        // every cut.
        for (uint32_t i : used) remap[i] = -1;
        used.clear();
        indices.clear();
    };
    for (size_t t = 0; t < triangles; ++t) {
        if (!triangle_shown(app, batch, t)) continue;
        const uint32_t* tri = &batch.indices[t * 3];
        if (tri[0] >= vertex_count || tri[1] >= vertex_count || tri[2] >= vertex_count) continue;
        // A triangle adds at most three vertices, so testing for that many beforehand keeps it
        // from being split between two meshes.
        if (used.size() + 3 > kMaxMeshVertices) flush();
        for (int c = 0; c < 3; ++c) {
            int32_t& slot = remap[tri[c]];
            if (slot < 0) {
                slot = int32_t(used.size());
                used.push_back(tri[c]);
            }
            indices.push_back(uint32_t(slot));
        }
    }
    // Writes what is left after the last cut; with no shown triangles the index list is empty and
    // nothing is drawn.
    flush();
    draw->PopTextureID();
}

// Stands in for the textured drawing when a page has no texture, so the shapes remain visible. A
// triangle with an index past the vertices is skipped.
void draw_outlines(ImDrawList* draw, const EditorApp& app, const RenderBatch& batch, const ViewTransform& view) {
    const size_t triangles = batch.indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        if (!triangle_shown(app, batch, t)) continue;
        ImVec2 p[3];
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            const uint32_t i = batch.indices[t * 3 + c];
            if (i >= batch.vertices.size()) {
                valid = false;
                break;
            }
            p[c] = im(world_to_screen(view, {batch.vertices[i].x, batch.vertices[i].y}));
        }
        if (valid) draw->AddPolyline(p, 3, kOutline, ImDrawFlags_Closed, 1.0f);
    }
}

void draw_overlay(ImDrawList* draw, const EditorApp& app, const EditorThreadState& state, const ViewTransform& view) {
    const ViewOptions& vo = app.view;
    // The sizes come from the same zoom and view options that picking uses, so bones are drawn as
    // large as they can be hit.
    const DebugOverlay overlay = build_debug_overlay(app.skeleton, view_debug_options(vo, view.zoom), app.selection.bones);

    for (const DebugLine& line : overlay.lines)
        draw->AddLine(im(world_to_screen(view, line.from)), im(world_to_screen(view, line.to)),
                      overlay_colour(line.colour, 1.0f), line.width);

    if (vo.show_bones) {
        const UiFonts& fonts = ui_fonts();
        for (const DebugBone& bone : overlay.bones) {
            const bool selected = std::find(app.selection.bones.begin(), app.selection.bones.end(), bone.bone) !=
                                  app.selection.bones.end();
            // Selection outranks hover, and other bones are drawn at three quarters of their
            // opacity. The hovered bone was found after the drawing of the previous frame, so the
            // highlight trails the pointer by one frame.
            uint32_t fill = overlay_colour(bone.colour, 0.75f);
            if (selected)
                fill = overlay_colour(bone.colour, 1.0f);
            else if (state.hovered_bone == bone.bone)
                fill = kHovered;
            // The corners run around the shape, origin, side, tip, side, as the fill and the
            // closed outline need them in order.
            const ImVec2 body[4] = {im(world_to_screen(view, bone.origin)), im(world_to_screen(view, bone.side_a)),
                                    im(world_to_screen(view, bone.tip)), im(world_to_screen(view, bone.side_b))};
            draw->AddConvexPolyFilled(body, 4, fill);
            draw->AddPolyline(body, 4, IM_COL32(0, 0, 0, 120), ImDrawFlags_Closed, 1.0f);
            draw->AddCircleFilled(body[0], 3.5f, fill);
            draw->AddCircle(body[0], 3.5f, IM_COL32(0, 0, 0, 255), 0, 1.0f);
            if (vo.bone_names && bone.bone < app.skeleton.bones.size()) {
                const std::string& name = app.skeleton.bones[bone.bone].data.name;
                // The text is 11 points high and placed by its top left corner, so subtracting 6
                // and 11 leaves its lower edge 6 points above the joint.
                draw->AddText(fonts.proportional, 11.0f, ImVec2(body[0].x + 6, body[0].y - 6 - 11.0f),
                              IM_COL32(255, 255, 255, 255), name.c_str());
            }
        }
    }

    // Stands outside the test for bones, so points show even while bones are hidden.
    for (const DebugPoint& point : overlay.points) {
        const ImVec2 p = im(world_to_screen(view, point.position));
        draw->AddCircleFilled(p, point.radius, overlay_colour(point.colour, 1.0f));
        draw->AddCircle(p, point.radius, IM_COL32(0, 0, 0, 255), 0, 1.0f);
    }
}

// Every vertex of the selected slot's vertex attachment; the selected one larger and yellow.
void draw_vertex_markers(ImDrawList* draw, const EditorApp& app, const ViewTransform& view) {
    if (!app.selection.slot) return;
    const auto world = slot_world_vertices(app.skeleton, *app.selection.slot);
    if (!world) return;
    // i counts floats and i / 2 vertices: the pair at 6 and 7 is vertex 3. An odd float at the end
    // is ignored.
    for (size_t i = 0; i + 1 < world->size(); i += 2) {
        const Vec2 p = world_to_screen(view, {(*world)[i], (*world)[i + 1]});
        // With no vertex selected the comparison is false for each one, so all markers are drawn
        // plain.
        const bool selected = app.selection.vertex == i / 2;
        const float r = selected ? kSelectedMarkerRadius : kMarkerRadius;
        draw->AddCircleFilled(im(p), r, selected ? kSelectedMarkerFill : kMarkerFill);
        draw->AddCircle(im(p), r, IM_COL32(0, 0, 0, 255), 0, 1.0f);
    }
}

// The first selected bone's weight on every vertex of the selected weighted mesh.
void draw_weights(ImDrawList* draw, const EditorApp& app, const ViewTransform& view) {
    if (app.selection.bones.empty() || !app.selection.slot) return;
    const auto world = slot_world_vertices(app.skeleton, *app.selection.slot);
    if (!world) return;
    const auto weights = bone_vertex_weights(app, *app.selection.slot, app.selection.bones.front());
    // No weights to show for this slot and bone, so no dots are drawn at all, as opposed to dots
    // for weight 0.
    if (!weights) return;
    for (size_t i = 0; i + 1 < world->size(); i += 2) {
        // A vertex beyond the end of the weight list is shown as weight 0.
        const float w = i / 2 < weights->size() ? (*weights)[i / 2] : 0.0f;
        const Vec2 p = world_to_screen(view, {(*world)[i], (*world)[i + 1]});
        draw->AddCircleFilled(im(p), kWeightRadius, weight_colour(w));
        draw->AddCircle(im(p), kWeightRadius, IM_COL32(0, 0, 0, 255), 0, 1.0f);
    }
}

void centred_text(ImDrawList* draw, ImFont* font, float size, ImVec2 centre, uint32_t colour, const char* text) {
    // Measured without wrapping, then moved by half its extent so that the text's middle falls on
    // the given point.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    draw->AddText(font, size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), colour, text);
}

void start_screen(EditorApp& app, UiFrame& ui, ImDrawList* draw, const ViewTransform& view) {
    const float cx = view.centre_x(), cy = view.centre_y(), h = view.max_y - view.min_y;
    const UiFonts& fonts = ui_fonts();
    if (app.logo) {
        // On a low canvas the logo shrinks rather than run under the badge at the top.
        const float q = std::max(std::min({0.4f * h, 220.0f, cy - 70 - (view.min_y + 40)}), 0.0f);
        const ImVec2 centre(cx, cy - 70 - q / 2);
        draw->AddImage(texture_id(*app.logo), ImVec2(centre.x - q / 2, centre.y - q / 2),
                       ImVec2(centre.x + q / 2, centre.y + q / 2));
    }
    centred_text(draw, fonts.large, 22, ImVec2(cx, cy - 40), IM_COL32(200, 200, 200, 255), kStartTitle);
    centred_text(draw, fonts.proportional, 14, ImVec2(cx, cy), IM_COL32(160, 160, 160, 255),
                 "Projekt öffnen (.json / .rwt / .skel) oder Grafiken importieren (PSD, PNG-Ordner)");
    centred_text(draw, fonts.proportional, 14, ImVec2(cx, cy + 24), IM_COL32(160, 160, 160, 255),
                 "Strg+O öffnen · Strg+I PSD importieren · Bones zeichnen mit B · UI-Größe: Strg + / Strg -");

    const char* labels[3] = {"Öffnen…", "PSD importieren…", "Bilder importieren…"};
    for (int i = 0; i < 3; ++i) {
        // The centres lie 190 points apart and the buttons are 178 wide, which leaves gaps of 12
        // points.
        const float bx = cx + float(i - 1) * 190.0f, by = cy + 64;
        const ImVec2 a(bx - 89, by - 15), b(bx + 89, by + 15);
        ImGui::PushID("start_btn");
        // The buttons share the label ##b, so the pushed number is what tells them apart for
        // ImGui.
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(a);
        const bool clicked = ImGui::InvisibleButton("##b", ImVec2(178, 30));
        // Refers to the item submitted last, so it has to be read before anything else is added.
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        ImGui::PopID();
        const uint32_t fill = i == 0 ? (hovered ? IM_COL32(230, 69, 0, 255) : IM_COL32(255, 77, 0, 255))
                                     : (hovered ? IM_COL32(70, 120, 170, 255) : IM_COL32(55, 95, 135, 255));
        draw->AddRectFilled(a, b, fill, 4.0f);
        centred_text(draw, fonts.proportional, 14, ImVec2(bx, by), IM_COL32(255, 255, 255, 255), labels[i]);
        // The action is queued rather than run here, so a dialog opens after the frame instead of
        // in the middle of it. The lambda holds app by reference, so app must live until the queue
        // has run.
        if (clicked && i == 0) ui.after_frame.push_back([&app] { app.open_file_dialog(); });
        if (clicked && i == 1) ui.after_frame.push_back([&app] { import_psd_dialog(app); });
        if (clicked && i == 2) ui.after_frame.push_back([&app] { import_png_folder_dialog(app); });
    }
}

}  // namespace

bool shows_start_screen(const EditorApp& app) {
    // One bone is still allowed, so a document with nothing but a single bone and no slots or
    // atlas shows the start screen.
    return app.document.bones.size() <= 1 && app.document.slots.empty() && !app.atlas;
}

// Blends from blue at weight 0 to red at 1, with green rising towards the middle: 0 gives (0, 40,
// 255), 0.5 gives (127, 130, 127) and 1 gives (255, 40, 0). Out-of-range red and blue are clamped.
uint32_t weight_colour(float w) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
    const uint32_t r = byte(w * 255), b = byte((1 - w) * 255);
    const uint32_t g = 40 + byte(90 * std::max(1 - 2 * std::fabs(w - 0.5f), 0.0f));
    return IM_COL32(r, g, b, 255);
}

std::string badge_text(const EditorApp& app, std::optional<Vec2> hover) {
    char zoom[32];
    // Writes the shortest text that reads back as the same number, so a zoom of 1.5 shows as 150.
    // It adds no terminating zero, which is why the text is appended up to the returned end.
    const auto end = std::to_chars(zoom, zoom + sizeof zoom, app.zoom * 100.0f).ptr;
    std::string text = app.animate_mode ? "ANIMATE" : "SETUP";
    text += "  |  ";
    text += tool_hint(app.tool);
    text += "  |  zoom ";
    text.append(zoom, end);
    text += "%  |  ";
    if (hover) {
        char where[96];
        std::snprintf(where, sizeof where, "x %.1f  y %.1f", double(hover->x), double(hover->y));
        text += where;
    }
    return text;
}

void draw_meshes(ImDrawList* draw, const EditorApp& app, const std::vector<RenderBatch>& batches,
                 const ViewTransform& view, std::optional<uint32_t> tint) {
    for (const RenderBatch& batch : batches) {
        const GuiTextureHandle* texture =
            batch.page < app.textures.textures.size() ? &app.textures.textures[batch.page] : nullptr;
        // Two things are tested: the page lies within the texture list, and its entry holds a
        // texture. Failing either, the batch is drawn as outlines.
        if (texture && *texture)
            draw_textured(draw, app, batch, view, tint, texture_id(**texture));
        else
            draw_outlines(draw, app, batch, view);
    }
}

// The order of the steps matters: the view is final before anything is drawn, the batches are
// built before the tools pick from them, and the pointer's drag state is updated once per frame.
void viewport_panel(EditorApp& app, EditorThreadState& state, UiFrame& ui) {
    ImGuiIO& io = ImGui::GetIO();
    // 1. The canvas: all the space left, sensing every pointer button.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui does not accept an item of zero size, so a collapsed panel still gets one point each
    // way.
    const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
    // A file opened between frames was fitted to a canvas of unknown height: fit it to this canvas,
    // and again until the canvas keeps its height, since the bars around it that size themselves take
    // their height a frame late.
    const bool settled = size.y == state.canvas_height;
    state.canvas_height = size.y;
    if (app.refit_on_canvas) {
        app.fit_view_to_pose(size.y);
        app.refit_on_canvas = !settled;
        // Asks for another frame, because without one the second fit would wait for the next
        // input.
        ui.repaint = true;
    }
    const bool released_on_canvas =
        ImGui::InvisibleButton("##viewport", size,
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                   ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_AllowItemOverlap);
    // Lets items placed on top of the canvas, such as the start screen's buttons, take the pointer
    // although the canvas was submitted first.
    ImGui::SetItemAllowOverlap();
    // Activity and hover belong to the item submitted last, so they are saved here, before other
    // items follow.
    const bool canvas_active = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    const bool dragging = ImGui::IsItemActive() && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(pos.x + size.x, pos.y + size.y);
    draw->PushClipRect(pos, end, true);

    // 2. Background.
    draw->AddRectFilled(pos, end, kCanvasFill);

    // A working copy of the app's camera for this frame. Zooming and panning change the copy,
    // which is stored back before the grid is drawn.
    ViewTransform view{pos.x, pos.y, end.x, end.y, app.view_pan[0], app.view_pan[1], app.zoom, app.view.mirror};
    // 3. Wheel zoom about the pointer (one notch of the wheel scrolls 50 points).
    if (hovered && io.MouseWheel != 0 && ImGui::IsMousePosValid())
        wheel_zoom(view, {io.MousePos.x, io.MousePos.y}, io.MouseWheel * 50.0f);
    // 4. Panning.
    const bool space = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !io.WantTextInput;
    // Also handed to the tools, so a drag with the middle button or space pans without editing.
    // Space does not count while a text field has the keyboard.
    const bool pan_override = ImGui::IsMouseDown(ImGuiMouseButton_Middle) || space;
    if (dragging && (pan_override || app.tool == Tool::Pan || ImGui::IsMouseDown(ImGuiMouseButton_Right)))
        pan_view(view, io.MouseDelta.x, io.MouseDelta.y);
    app.zoom = view.zoom;
    app.view_pan = {view.camera_x, view.camera_y};

    // 6. Grid.
    if (app.view.grid)
        for (const GridLine& line : grid_lines(view)) draw->AddLine(im(line.from), im(line.to), line.colour, 1.0f);

    // 7. Ghost poses around the playhead.
    draw_onion_skin(draw, app, state, view);

    // 8. The current pose; the batches stay for picking.
    build_render_batches(state.renderer, app.skeleton, state.last_batches);
    // Hiding the images skips the drawing only; the batches are still built, so slots can be
    // picked by clicking.
    if (app.view.show_images) draw_meshes(draw, app, state.last_batches, view, std::nullopt);

    // 9. Bones, lines and points.
    draw_overlay(draw, app, state, view);

    // 10. Vertex markers.
    if (app.tool == Tool::Vertices) draw_vertex_markers(draw, app, view);

    std::optional<Vec2> hover;
    if (hovered && ImGui::IsMousePosValid()) hover = screen_to_world(view, {io.MousePos.x, io.MousePos.y});

    // 12. and 13. Hover and the tools, on the pose of this frame.
    {
        CanvasPointer pointer;
        pointer.hover = hover;
        // ImGui reports a drag only once the pointer has moved past its threshold, so a slight
        // tremble during a click does not start one.
        const bool left_drag = canvas_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
        // Start and end come from comparing this frame with the previous one. The stored flag must
        // therefore be updated only after the start, stop and click values have been derived from
        // it.
        pointer.drag_started = left_drag && !state.canvas_dragging;
        pointer.dragged = left_drag;
        pointer.drag_stopped = state.canvas_dragging && !left_drag;
        // The canvas button reacts to three mouse buttons, hence the test for the left one. The
        // old flag is still set in the frame that ends a drag, so that release does not also count
        // as a click.
        pointer.clicked = released_on_canvas && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !state.canvas_dragging;
        state.canvas_dragging = left_drag;
        // The canvas is no longer active in the frame of the release, so a click has to be
        // admitted separately or it would have no position.
        if ((canvas_active || pointer.clicked) && ImGui::IsMousePosValid())
            pointer.interaction = screen_to_world(view, {io.MousePos.x, io.MousePos.y});
        // Where the left button went down, converted with the present view. The tools start a drag
        // from here rather than from where the pointer has got to.
        if (canvas_active && ImGui::IsMousePosValid(&io.MouseClickedPos[0]))
            pointer.press = screen_to_world(view, {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y});
        pointer.shift = io.KeyShift;
        pointer.command = io.KeyCtrl || io.KeySuper;
        pointer.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
        pointer.pan_override = pan_override;
        // Hover and tools get the zoom of the finished view, so their pick radii match what was
        // just drawn.
        canvas_hover(app, state, pointer, view.zoom);
        canvas_interaction(app, state, pointer, view.zoom);
    }

    // 11. Weights and the brush, after the tools: a dab shows in the frame that made it.
    if (app.tool == Tool::Weights || app.view.show_weights) {
        draw_weights(draw, app, view);
        // The brush radius is in world units, so multiplying by the zoom gives its size on screen;
        // a radius of 30 shows as 60 points at zoom 2.
        if (app.tool == Tool::Weights && hovered && ImGui::IsMousePosValid())
            draw->AddCircle(io.MousePos, app.brush.radius * view.zoom, IM_COL32(255, 255, 255, 160), 0, 1.0f);
    }

    // 14. Start screen, over everything else.
    if (shows_start_screen(app)) start_screen(app, ui, draw, view);

    // 15. Badge.
    const UiFonts& fonts = ui_fonts();
    draw->AddText(fonts.mono, 12.0f, ImVec2(pos.x + 8, pos.y + 6), IM_COL32(200, 200, 200, 255),
                  badge_text(app, hover).c_str());
    // Shown while the pose holds changes that have not been keyed, which only concerns animate
    // mode.
    if (app.animate_mode && !app.pose_overrides.empty())
        draw->AddText(fonts.proportional, 12.0f, ImVec2(pos.x + 8, pos.y + 24), IM_COL32(255, 210, 80, 255),
                      "ungekeyte Änderungen (K = Key setzen)");
    // Matches the clip rectangle pushed at the top, so later drawing in the window is not cut to
    // the canvas.
    draw->PopClipRect();
}

}  // namespace rw
