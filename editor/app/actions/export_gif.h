#pragma once
#include <cstddef>
#include <cstdint>

namespace rw {

// The delay of each GIF frame in milliseconds: max(10, floor(loop / max(count, 1) * 1000)),
// saturated to 32 bits; the file stores it as hundredths (ms / 10, at most 65535).
uint32_t gif_frame_delay_ms(float loop_seconds, size_t count);
uint16_t gif_delay_hundredths(uint32_t delay_ms);

// The memory the frames waiting for the quantiser and the file may hold together.
inline constexpr uint64_t kGifBytesInFlight = uint64_t(512) << 20;
// What one such frame of width x height holds at most, its quantiser's buffers included.
uint64_t gif_frame_bytes_in_flight(uint32_t width, uint32_t height);
// How many frames are quantised at once: one per core, at most 16, and no more than the budget
// holds, yet always one.
size_t gif_frames_in_flight(uint32_t width, uint32_t height, unsigned cores);

}  // namespace rw
