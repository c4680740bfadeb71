#pragma once
// The frames of every image export: the selected animation posed on a private copy of the skeleton
// at evenly spaced times, physics settled by one run through the animation, one camera for all.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/animation/animation.h"
#include "core/result.h"
#include "pipeline/file_names.h"
#include "core/skeleton.h"
#include "editor/app/state.h"
#include "platform/png.h"
#include "render/software.h"

namespace rw {

// The fixed-step clock of an export skeleton.
struct ExportStepper {
    float step = 1.0f / 60;
    std::shared_ptr<const Animation> animation;  // none: the setup pose
    float duration = 0;
};
struct ExportClock {
    float accumulated = 0;
    bool first = true;
};

// Steps the skeleton until its clock reaches the target. The pose is taken at the clock before each
// step is added, so what a frame shows lags the target by up to one step; every frame lags alike,
// and the first frame (one duration of warm-up) lands just before the loop point.
void advance_to_time(const ExportStepper& stepper, Skeleton& skeleton, float target, ExportClock& clock);

// The target time of each frame, before the warm-up offset: i * D / count, or the single frame's time.
std::vector<float> export_frame_times(const EditorApp& app, size_t count);
// The camera that frames every pose of the export with 15 % horizontal and 10 % vertical margin.
CanvasView export_camera(const EditorApp& app, uint32_t width, uint32_t height, size_t count);

// Receives each frame as soon as it is rendered; the image lives only for the call, so a sink that
// keeps it copies it.
using ExportFrameSink = std::function<Status(size_t index, const RgbaImage& frame)>;
// Renders max(count, 1) frames of width x height into the sink, one at a time. Fails when the canvas
// is too large, when memory runs out (also inside the sink), or with the sink's failure (no further
// frames are rendered). On success, the note the exporter adds to its status: every page image that
// could not be read and was drawn white, or empty.
Result<std::string> render_export_frames_to(const EditorApp& app, uint32_t width, uint32_t height, size_t count,
                                            bool transparent, const ExportFrameSink& sink);
// The failure of an export that ran out of memory.
inline constexpr const char* kExportOutOfMemory = "out of memory";
// Runs the steps of an export: memory running out anywhere in them, or a thread the system refuses
// where no other thread can take its work, fails it like any other step, and what it staged is taken
// back as it unwinds.
template <class Body, class Fail>
void run_export(Body&& body, Fail&& fail) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        fail(kExportOutOfMemory);
    } catch (const std::system_error& e) {
        fail(e.what());
    }
}
// All frames at once; empty when a canvas of that size cannot be made.
std::vector<RgbaImage> render_export_frames(const EditorApp& app, uint32_t width, uint32_t height, size_t count,
                                            bool transparent);

// The time one pass of an exported animation takes: max(D, 0.1) s, 0.1 s without an animation.
float export_loop_seconds(const EditorApp& app);

}  // namespace rw
