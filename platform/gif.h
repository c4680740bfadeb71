#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <array>
#include <vector>

#include "core/result.h"
#include "platform/png.h"

namespace rw {

// Receives the encoded bytes as they are produced; a failure stops the encoder.
using ByteSink = std::function<Status(std::span<const uint8_t>)>;

// One frame reduced to its own palette of at most 256 colours (padded to a power of two), with every
// entry below half alpha folded into one transparent index. Quantising needs no encoder and starts
// no thread of its own, so frames can be quantised on several threads and written in order.
struct GifFrame {
    uint32_t width = 0, height = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // 2, 4, …, 256 entries
    std::vector<uint8_t> indices;                 // width * height
    int transparent = -1;                         // -1: none
};
Result<GifFrame> quantize_gif_frame(const RgbaImage& frame);

// An animated GIF that loops forever, written frame by frame: each frame is quantised to its own
// palette of at most 256 colours, and pixels with alpha below 128 become transparent (GIF alpha is
// one bit). Only the encoder's output buffer is held, never earlier frames.
class GifEncoder {
public:
    GifEncoder(GifEncoder&&) noexcept;
    GifEncoder& operator=(GifEncoder&&) noexcept;
    ~GifEncoder();

    // Writes the header, the screen of width x height and the loop block.
    static Result<GifEncoder> begin(uint32_t width, uint32_t height, ByteSink sink);
    // One frame of the screen's size at (0, 0), shown for delay_hundredths / 100 s.
    Status add_frame(const RgbaImage& frame, uint16_t delay_hundredths);
    Status add_frame(const GifFrame& frame, uint16_t delay_hundredths);
    // Writes the trailer; the encoder takes no more frames.
    Status finish();

    struct State;  // the giflib handle; opaque

private:
    explicit GifEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace rw
