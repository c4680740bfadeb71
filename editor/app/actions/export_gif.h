#pragma once
#include <cstddef>
#include <cstdint>

namespace rw {

// The delay of each GIF frame in milliseconds: max(10, floor(loop / max(count, 1) * 1000)),
// saturated to 32 bits; the file stores it as hundredths (ms / 10, at most 65535).
uint32_t gif_frame_delay_ms(float loop_seconds, size_t count);
uint16_t gif_delay_hundredths(uint32_t delay_ms);

}  // namespace rw
