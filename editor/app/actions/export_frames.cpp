/*
 * Poses a private skeleton at a series of times, rasterises each pose and hands the image to a
 * sink. Two passes step through the same times: the first measures the poses to fix one camera,
 * the second draws them. Both start from equal skeletons with a fresh clock and add the same
 * warm-up, otherwise the camera would be fitted to other poses than those drawn. Skeleton and
 * clock carry over from frame to frame, so target times must not decrease. Memory failures travel
 * as exceptions up to render_export_frames_to, which turns them into a failed result.
 */
#include "editor/app/actions/export_frames.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "core/utf8.h"
#include "render/batches.h"

namespace rw {

namespace {

float selected_duration(const EditorApp& app) {
    auto animation = app.current_animation();
    return animation ? animation->duration : 0.0f;
}

// The export skeleton: the editor's skin and slider values over a fresh copy of the document;
// pose overrides, hidden slots and isolation stay in the editor.
Skeleton export_skeleton(const EditorApp& app) {
    Skeleton skeleton(std::make_shared<const SkeletonData>(app.document));
    skeleton.set_skin(app.skeleton.skin);
    skeleton.set_slots_to_setup_pose();
    skeleton.sliderValues = app.skeleton.sliderValues;
    // The assigned list may differ in length from this skeleton's sliders, so only the common part
    // is applied. The values are not clamped here; slider_value does that on reading.
    const size_t n = std::min(skeleton.sliders.size(), skeleton.sliderValues.size());
    for (size_t i = 0; i < n; ++i) skeleton.sliders[i].value = skeleton.sliderValues[i];
    return skeleton;
}

ExportStepper export_stepper(const EditorApp& app) {
    ExportStepper stepper;
    stepper.animation = app.current_animation();
    stepper.duration = stepper.animation ? stepper.animation->duration : 0.0f;
    return stepper;
}

CanvasView camera_for(const EditorApp& app, const Skeleton& prepared, const ExportStepper& stepper,
                      const std::vector<float>& times, uint32_t width, uint32_t height) {
    // Stepping changes the skeleton, so the measuring pass works on a copy and leaves `prepared`
    // as the drawing pass needs it.
    Skeleton skeleton = prepared;
    ExportClock clock;
    const float warmup = std::max(stepper.duration, 0.0f);
    bool any = false;
    Bounds box{0, 0, 0, 0};
    for (float t : times) {
        advance_to_time(stepper, skeleton, t + warmup, clock);
        const Bounds b = skeleton.bounds();
        // Minimum above maximum means the pose has no extent; merging it would distort the box.
        if (b.minX > b.maxX || b.minY > b.maxY) continue;
        // The first real bounds seed the box. Merging into the initial zeros would pull the origin
        // into view.
        if (!any) box = b;
        box = {std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX),
               std::max(box.maxY, b.maxY)};
        any = true;
    }
    CanvasView view;
    view.width = width;
    view.height = height;
    view.flip_y = true;
    // With nothing to measure at any time, the view falls back to the editor's pan at scale 1.
    if (!any) {
        view.center_x = app.view_pan[0];
        view.center_y = app.view_pan[1];
        view.scale = 1;
        return view;
    }
    view.center_x = (box.minX + box.maxX) / 2;
    view.center_y = (box.minY + box.maxY) / 2;
    // The tighter axis decides. A 200 x 100 box on a 1000 x 1000 canvas allows 1000 / 230 = 4.35
    // across and 1000 / 110 = 9.09 up, so the scale is 4.35. The floor of 1 avoids dividing by
    // zero for a flat box.
    view.scale = std::min(float(width) / std::max((box.maxX - box.minX) * 1.15f, 1.0f),
                          float(height) / std::max((box.maxY - box.minY) * 1.1f, 1.0f));
    return view;
}

// The readers report a lack of memory as text ending in "out of memory" (libpng too, in either
// case); libjpeg says "Insufficient memory".
bool lost_for_memory(std::string_view error) {
    constexpr std::string_view tail = "out of memory";
    // Checked first because the unsigned subtraction below would wrap for a shorter text.
    if (error.size() >= tail.size()) {
        const std::string_view end = error.substr(error.size() - tail.size());
        if (ascii_lower(end) == tail) return true;
    }
    return error.find("Insufficient memory") != std::string_view::npos;
}

// The decoded pages as they are: the rasteriser samples their bytes, so no page is copied. A page
// that cannot be read stays empty (drawn white) and its error goes into `unreadable`; one that only
// lacked memory would come out white for no fault of the file, so it fails the export instead.
std::vector<RgbaImage> export_pages(const EditorApp& app, std::vector<std::string>& unreadable) {
    std::vector<RgbaImage> pages;
    for (const auto& path : app.atlas_page_paths()) {
        auto image = read_image_file(path.string());
        if (!image && lost_for_memory(image.error())) throw std::bad_alloc();
        if (!image) unreadable.push_back(image.error());
        // An unreadable page still takes its place, so the pages after it keep their index.
        pages.push_back(image ? std::move(*image) : RgbaImage{});
    }
    return pages;
}

Status render_frames(const EditorApp& app, uint32_t width, uint32_t height, size_t count, bool transparent,
                     const ExportFrameSink& sink, std::vector<std::string>& unreadable) {
    const std::array<float, 4> background =
        transparent ? std::array<float, 4>{0, 0, 0, 0} : std::array<float, 4>{0.16f, 0.17f, 0.2f, 1.0f};
    auto blank = new_float_canvas(width, height, background[0], background[1], background[2], background[3]);
    // The canvas is created before any page is decoded or pose stepped, so a refused size fails
    // early.
    if (!blank) return Status::failure(blank.error());

    Skeleton skeleton = export_skeleton(app);
    const std::vector<RgbaImage> pages = export_pages(app, unreadable);
    const ExportStepper stepper = export_stepper(app);
    const float warmup = std::max(stepper.duration, 0.0f);
    const std::vector<float> times = export_frame_times(app, count);
    const CanvasView camera = camera_for(app, skeleton, stepper, times, width, height);

    // One canvas and one batch list serve every frame, and each frame's image is dropped once the sink
    // has it, so memory does not grow with the count.
    const std::array<float, 4> filled = blank->pixels.empty() ? std::array<float, 4>{} : blank->pixels[0];
    // `filled` has to be read before this move takes the pixels. It is the stored form of the
    // background, so refilling with it restores exactly what the new canvas held.
    FloatCanvas canvas = std::move(*blank);
    Renderer renderer;
    std::vector<RenderBatch> batches;
    ExportClock clock;
    for (size_t i = 0; i < times.size(); ++i) {
        advance_to_time(stepper, skeleton, times[i] + warmup, clock);
        build_render_batches(renderer, skeleton, batches);
        // The canvas is reused, so the previous frame has to be wiped before drawing.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), filled);
        rasterize_batches(canvas, batches, pages, camera);
        const RgbaImage image = canvas_to_rgba8(canvas);
        if (auto status = sink(i, image); !status) return status;
    }
    return {};
}

}  // namespace

void advance_to_time(const ExportStepper& stepper, Skeleton& skeleton, float target, ExportClock& clock) {
    // The tolerance absorbs rounding from summing steps. A clock that has not run yet goes on even
    // for a target of 0, since the skeleton must be posed at least once.
    if (clock.accumulated >= target - 0.000001f && !clock.first) return;
    do {
        // The last step is shortened to land on the target: 0.02 is reached by 0.01667 and then
        // 0.00333.
        const float dt = std::min(stepper.step, std::max(target - clock.accumulated, 0.0f));
        skeleton.time += dt;
        // Each step rebuilds the pose from the setup pose, so nothing a timeline set in an earlier
        // step lingers. The timelines must follow this reset and precede the world transforms
        // computed from their result.
        skeleton.set_bones_to_setup_pose();
        skeleton.set_slots_to_setup_pose();
        if (stepper.animation) {
            const float d = stepper.duration;
            // Loops the animation: with a duration of 2, a clock at 2.5 samples 0.5. A duration of
            // 0 holds time 0.
            const float a = d > 0 ? std::fmod(clock.accumulated, std::max(d, 0.000001f)) : 0.0f;
            for (const Timeline& timeline : stepper.animation->timelines)
                timeline.apply(skeleton, a, a, nullptr, 1, PoseBlend::Setup, MixDirection::In);
        }
        // Only the first update resets physics; later ones continue from the state left by the
        // previous step, which is what lets the warm-up settle it.
        skeleton.update_world_transform(clock.first ? PhysicsMode::Reset : PhysicsMode::Update);
        clock.first = false;
        clock.accumulated += dt;
        // With a step of 0 the clock could never reach the target; this ends the loop after one
        // pose.
        if (dt == 0) break;
    } while (clock.accumulated < target - 0.000001f);
}

std::vector<float> export_frame_times(const EditorApp& app, size_t count) {
    const size_t n = std::max<size_t>(count, 1);
    std::vector<float> times(n);
    if (count >= 2) {
        const float d = selected_duration(app);
        // The end of the animation is left out, so a looping export does not show its start twice:
        // 4 frames over 2 seconds fall at 0, 0.5, 1 and 1.5.
        for (size_t i = 0; i < n; ++i) times[i] = float(i) * d / float(count);
    } else {
        // A single frame shows the editor's current time in animate mode, otherwise time 0.
        times[0] = app.animate_mode ? app.time : 0.0f;
    }
    return times;
}

CanvasView export_camera(const EditorApp& app, uint32_t width, uint32_t height, size_t count) {
    // Uses the same helpers as render_frames, so for equal arguments and editor state both arrive
    // at the same camera.
    return camera_for(app, export_skeleton(app), export_stepper(app), export_frame_times(app, count), width, height);
}

Result<std::string> render_export_frames_to(const EditorApp& app, uint32_t width, uint32_t height, size_t count,
                                            bool transparent, const ExportFrameSink& sink) {
    std::vector<std::string> unreadable;
    Status rendered;
    try {
        rendered = render_frames(app, width, height, count, transparent, sink, unreadable);
    } catch (const std::bad_alloc&) {
        rendered = Status::failure(kExportOutOfMemory);
    }
    // On failure the list of unreadable pages is dropped and only the error is returned.
    if (!rendered) return Result<std::string>::failure(rendered.error());
    std::string note;
    // Each part starts with its own separator, so the note can be appended directly to a status
    // text.
    for (const std::string& page : unreadable) note += "; Seitenbild nicht lesbar, wei\u00df gezeichnet: " + page;
    return note;
}

std::vector<RgbaImage> render_export_frames(const EditorApp& app, uint32_t width, uint32_t height, size_t count,
                                            bool transparent) {
    std::vector<RgbaImage> frames;
    auto status = render_export_frames_to(app, width, height, count, transparent,
                                          [&](size_t, const RgbaImage& frame) -> Status {
                                              frames.push_back(frame);
                                              return {};
                                          });
    // Frames delivered before a failure are discarded, so the caller gets the full series or
    // nothing.
    if (!status) frames.clear();
    return frames;
}

float export_loop_seconds(const EditorApp& app) {
    auto animation = app.current_animation();
    return animation ? std::max(animation->duration, 0.1f) : 0.1f;
}

}  // namespace rw
