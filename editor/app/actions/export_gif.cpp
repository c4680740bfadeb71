// The animated GIF export: frames streamed through the encoder into a temporary that replaces the
// target only once the file is complete.
#include "editor/app/actions/export_gif.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "editor/app/actions/export_frames.h"
#include "platform/file_write.h"
#include "platform/gif.h"

namespace rw {

uint32_t gif_frame_delay_ms(float loop_seconds, size_t count) {
    const float ms = std::floor(loop_seconds / float(std::max<size_t>(count, 1)) * 1000);
    if (!(ms >= 10)) return 10;  // also NaN
    if (ms >= 4294967295.0f) return UINT32_MAX;
    return uint32_t(ms);
}

uint16_t gif_delay_hundredths(uint32_t delay_ms) { return uint16_t(std::min<uint32_t>(delay_ms / 10, 65535)); }

uint64_t gif_frame_bytes_in_flight(uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    // The frame's copy (4 bytes a pixel), its indices (1) and the quantiser's own buffers (about 3),
    // plus the quantiser's colour histogram, which grows with the pixels up to about 64 MiB.
    return pixels * 8 + std::min<uint64_t>(pixels * 64, uint64_t(64) << 20);
}

size_t gif_frames_in_flight(uint32_t width, uint32_t height, unsigned cores) {
    const uint64_t fit = kGifBytesInFlight / std::max<uint64_t>(gif_frame_bytes_in_flight(width, height), 1);
    return size_t(std::clamp<uint64_t>(std::min<uint64_t>(fit, cores), 1, 16));
}

void EditorApp::export_gif(const std::string& path, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "GIF fehlgeschlagen: " + why; };
    run_export([&] {
        auto file = StreamedFile::open(path);
        if (!file) return fail(file.error());
        auto encoder = GifEncoder::begin(width, height, [&](std::span<const uint8_t> bytes) { return file->write(bytes); });
        if (!encoder) return fail(encoder.error());
        const uint16_t delay = gif_delay_hundredths(gif_frame_delay_ms(export_loop_seconds(*this), count));

        // Quantising and encoding cost more than rendering, so each frame is quantised on a task of its
        // own while the next ones render, and written by that task once the previous frame's task has
        // written: frames reach the file in order, off the rendering thread. At most `in_flight` frames
        // are held at once; a failed write makes every later task give up without writing.
        const size_t in_flight = gif_frames_in_flight(width, height, std::thread::hardware_concurrency());
        std::deque<std::shared_future<Status>> writes;
        std::shared_future<Status> previous;
        auto rendered = render_export_frames_to(*this, width, height, count, false, [&](size_t, const RgbaImage& frame) -> Status {
            if (writes.size() >= in_flight) {
                const Status oldest = writes.front().get();
                writes.pop_front();
                if (!oldest) return oldest;
            }
            // Held by pointer, so that it is still there to run here when no thread can be started for it.
            auto task = std::make_shared<std::function<Status()>>([&encoder, delay, previous, copy = frame]() mutable -> Status {
                auto quantized = quantize_gif_frame(copy);
                const Status before = previous.valid() ? previous.get() : Status{};
                previous = {};  // the chain of tasks is not kept alive behind the newest one
                if (!before) return before;
                // Frames quantised side by side may together want more memory than there is: once the
                // earlier ones are written and their memory is free, this one tries again.
                if (!quantized) quantized = quantize_gif_frame(copy);
                if (!quantized) return Status::failure(quantized.error());
                return encoder->add_frame(*quantized, delay);
            });
            const auto run = [task] { return (*task)(); };
            try {
                previous = std::async(std::launch::async, run).share();
            } catch (const std::system_error&) {
                previous = std::async(std::launch::deferred, run).share();
                previous.wait();
            }
            writes.push_back(previous);
            return {};
        });
        // Every task is waited for (they write through the encoder); the last one carries the first failure.
        // A task that ran out of memory throws from get(), which fails the export.
        Status drained;
        for (const auto& w : writes) drained = w.get();
        if (!rendered) return fail(rendered.error());
        if (!drained) return fail(drained.error());
        if (auto finished = encoder->finish(); !finished) return fail(finished.error());
        if (auto committed = file->commit(); !committed) return fail(committed.error());
        status = "GIF exportiert: " + path + *rendered;
    }, fail);
}

}  // namespace rw
