/*
 * Samples the selected animation at frame steps before and after the playhead and paints each
 * sample as a tinted, fading ghost. onion_frames picks the times and colours; draw_onion_skin
 * poses the shared app.skeleton at each time, draws meshes and then bones from it, and finally
 * poses it back at app.time. The colour helpers work on packed 0xAABBGGRR values and convert
 * between straight and premultiplied alpha, because the bone fade works on premultiplied colours
 * while the draw list takes straight ones.
 */
#include "editor/ui/viewport/onion.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/ui/viewport/picking.h"
#include "editor/ui/viewport/viewport.h"
#include "render/debug.h"

namespace rw {

namespace {

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (b << 16) | (g << 8) | r; }
uint32_t channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xff; }

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// Without looping, or with no duration, the time passes through unchanged and onion_frames drops
// it if it is out of range. fmod keeps the sign of t, so a negative remainder is moved up by one
// duration: t = -0.1 with d = 2 gives 1.9.
float wrap_time(float t, float d, bool looping) {
    if (looping && d > 0) {
        t = std::fmod(t, d);
        if (t < 0) t += d;
    }
    return t;
}

}  // namespace

bool onion_skin_runs(const EditorApp& app) {
    return app.onion_skin.enabled && app.animate_mode && app.selected_animation && !app.playing;
}

std::vector<OnionFrame> onion_frames(const EditorApp& app) {
    std::vector<OnionFrame> out;
    if (!onion_skin_runs(app)) return out;
    const OnionSkinSettings& o = app.onion_skin;
    const float fps = app.document.fps > 0 ? app.document.fps : 30.0f;
    // A step of 0 counts as 1, or every ghost would land on the playhead. Step 2 at 30 fps puts
    // the ghosts 1/15 s apart.
    const float dt = float(std::max<uint32_t>(o.step, 1)) / fps;
    const auto animation = app.current_animation();
    const float d = animation ? animation->duration : 0.0f;
    auto colour = [&](uint32_t k, uint32_t n, bool before) {
        // The nearest ghost gets the full opacity and later ones fade linearly: with n = 3 the
        // factors are 1, 0.8 and 0.6. The loops call this only with 1 <= k <= n, so n is never 0
        // here.
        const float a = std::clamp((1 - 0.6f * float(k - 1) / float(n)) * o.opacity * 255, 0.0f, 255.0f);
        const uint32_t alpha = uint32_t(a);
        if (!o.tint) return rgba(255, 255, 255, alpha);
        return before ? rgba(255, 90, 90, alpha) : rgba(90, 220, 120, alpha);
    };
    for (uint32_t k = 1; k <= o.frames_before; ++k) {
        const float t = wrap_time(app.time - float(k) * dt, d, app.looping);
        if (t >= 0) out.push_back({t, colour(k, o.frames_before, true)});
    }
    for (uint32_t k = 1; k <= o.frames_after; ++k) {
        const float t = wrap_time(app.time + float(k) * dt, d, app.looping);
        // With a duration of 0 there is no end to compare against, so every later ghost is kept.
        if (d == 0 || t <= d) out.push_back({t, colour(k, o.frames_after, false)});
    }
    return out;
}

uint32_t premultiply(uint32_t c) {
    const uint32_t a = channel(c, 3);
    auto m = [&](int i) { return uint32_t(std::lround(double(channel(c, i)) * a / 255.0)); };
    return rgba(m(0), m(1), m(2), a);
}

// Alpha 0 returns early to avoid dividing by zero. The cap at 255 matters because a faded channel
// can exceed its alpha.
uint32_t unpremultiply(uint32_t c) {
    const uint32_t a = channel(c, 3);
    if (a == 0) return 0;
    auto m = [&](int i) { return std::min<uint32_t>(255, uint32_t(std::lround(double(channel(c, i)) * 255.0 / a))); };
    return rgba(m(0), m(1), m(2), a);
}

// Colour channels are scaled in linear light, alpha directly. Opaque white at factor 0.6 becomes
// 203 per channel with alpha 153, which unpremultiply then caps at 255.
uint32_t fade_premultiplied(uint32_t c, float factor) {
    auto f = [&](int i) {
        const double lin = srgb_to_linear(channel(c, i) / 255.0) * factor;
        return uint32_t(std::clamp(std::lround(linear_to_srgb(lin) * 255.0), 0L, 255L));
    };
    const uint32_t a = uint32_t(std::clamp(std::lround(channel(c, 3) / 255.0 * factor * 255.0), 0L, 255L));
    return rgba(f(0), f(1), f(2), a);
}

void draw_onion_skin(ImDrawList* draw, EditorApp& app, EditorThreadState& state, const ViewTransform& view) {
    if (!onion_skin_runs(app)) return;
    const ViewOptions& vo = app.view;
    DebugOptions options = view_debug_options(vo, view.zoom);
    options.bones = true;
    const std::vector<size_t> no_selection;
    for (const OnionFrame& ghost : onion_frames(app)) {
        // The pose must be applied first, since both the batches and the bone overlay below read
        // app.skeleton.
        app.apply_pose_at(ghost.time);
        build_render_batches(state.renderer, app.skeleton, state.last_batches);
        // ImGui blends straight alpha, so the tint is the straight colour.
        draw_meshes(draw, app, state.last_batches, view, ghost.colour);
        if (!vo.show_bones) continue;
        const uint32_t fill = unpremultiply(fade_premultiplied(premultiply(ghost.colour), 0.6f));
        for (const DebugBone& bone : build_debug_overlay(app.skeleton, options, no_selection).bones) {
            const Vec2 p[4] = {world_to_screen(view, bone.origin), world_to_screen(view, bone.side_a),
                               world_to_screen(view, bone.tip), world_to_screen(view, bone.side_b)};
            const ImVec2 body[4] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}, {p[3].x, p[3].y}};
            draw->AddConvexPolyFilled(body, 4, fill);
        }
    }
    // Later code this frame would otherwise see the skeleton in the last ghost's pose.
    app.apply_pose_at(app.time);
}

}  // namespace rw
