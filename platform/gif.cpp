#include "platform/gif.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace rw {

struct GifEncoder::State {
    GifFileType* gif = nullptr;
    ByteSink sink;
    Status sink_status;  // the first failure of the sink, reported instead of giflib's write error
    uint32_t width = 0, height = 0;

    ~State() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
};

namespace {

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return std::string("gif: ") + (text ? text : "error " + std::to_string(code));
}

int write_to_sink(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* state = static_cast<GifEncoder::State*>(gif->UserData);
    if (!state->sink_status) return 0;
    state->sink_status = state->sink(std::span<const uint8_t>(bytes, size_t(length)));
    return state->sink_status ? length : 0;
}

}  // namespace

GifEncoder::GifEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifEncoder::GifEncoder(GifEncoder&&) noexcept = default;
GifEncoder& GifEncoder::operator=(GifEncoder&&) noexcept = default;
GifEncoder::~GifEncoder() = default;

Result<GifEncoder> GifEncoder::begin(uint32_t width, uint32_t height, ByteSink sink) {
    using R = Result<GifEncoder>;
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return R::failure("gif: a frame must be 1 to 65535 pixels a side, not " + std::to_string(width) + "x" +
                          std::to_string(height));
    if (auto size = check_image_size(width, height); !size) return R::failure("gif: " + size.error());
    auto state = std::make_unique<State>();
    state->sink = std::move(sink);
    state->width = width;
    state->height = height;
    int error = 0;
    // giflib calls back into the state, so it must have its final address before the header is written.
    state->gif = EGifOpen(state.get(), write_to_sink, &error);
    if (!state->gif) return R::failure(gif_error(error));
    state->gif->UserData = state.get();
    EGifSetGifVersion(state->gif, true);
    auto failed = [&](const char* fallback) {
        if (!state->sink_status) return R::failure(state->sink_status.error());
        return R::failure(state->gif->Error ? gif_error(state->gif->Error) : std::string("gif: ") + fallback);
    };
    if (EGifPutScreenDesc(state->gif, int(width), int(height), 8, 0, nullptr) == GIF_ERROR)
        return failed("cannot write the screen");
    // NETSCAPE2.0 with a loop count of 0: repeat forever.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(state->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(state->gif) == GIF_ERROR)
        return failed("cannot write the loop block");
    return GifEncoder(std::move(state));
}

namespace {

// libimagequant leaves some of its allocations unchecked and crashes where memory runs out, so it
// works from memory set aside before it starts: a stack of blocks, popped as the newest are freed
// (its few dozen blocks per frame come and go nearly in that order). The callbacks carry no context,
// so the stack belongs to the thread; the quantiser starts no threads of its own.
struct QuantiserPool {
    struct Block {
        size_t offset;
        bool freed;
    };
    uint8_t* base = nullptr;
    size_t size = 0, top = 0, count = 0;
    std::array<Block, 256> blocks;
};
thread_local QuantiserPool* t_pool = nullptr;

// What the quantiser held at most for a frame of that many pixels (measured on noise, its worst
// case): up to 73 bytes a pixel to a megapixel, and less per pixel above, where its colour table
// stops growing (41 at four megapixels), plus half a megabyte whatever the size.
size_t quantiser_pool_bytes(uint64_t pixels) {
    return size_t(std::min(pixels * 76, pixels * 24 + (uint64_t(96) << 20)) + (uint64_t(1) << 20));
}

void* pool_malloc(size_t n) {
    QuantiserPool* p = t_pool;
    const size_t rounded = (n + 15) / 16 * 16;
    if (p && p->count < p->blocks.size() && rounded >= n && rounded <= p->size - p->top) {
        p->blocks[p->count++] = {p->top, false};
        void* out = p->base + p->top;
        p->top += rounded;
        return out;
    }
    return std::malloc(n);  // beyond the estimate: the heap, as the quantiser would have used
}

void pool_free(void* q) {
    QuantiserPool* p = t_pool;
    auto* at = static_cast<uint8_t*>(q);
    if (!p || !at || at < p->base || at >= p->base + p->size) return std::free(q);
    const size_t offset = size_t(at - p->base);
    for (size_t i = p->count; i-- > 0;)
        if (p->blocks[i].offset == offset) {
            p->blocks[i].freed = true;
            break;
        }
    while (p->count > 0 && p->blocks[p->count - 1].freed) p->top = p->blocks[--p->count].offset;
}

}  // namespace

Result<GifFrame> quantize_gif_frame(const RgbaImage& frame) {
    using R = Result<GifFrame>;
    if (frame.width == 0 || frame.height == 0 || frame.width > 65535 || frame.height > 65535 ||
        frame.pixels.size() != uint64_t(frame.width) * frame.height * 4)
        return R::failure("gif: not a frame of 1 to 65535 pixels a side: " + std::to_string(frame.width) + "x" +
                          std::to_string(frame.height));
    GifFrame out;
    out.width = frame.width;
    out.height = frame.height;
    QuantiserPool pool;
    pool.size = quantiser_pool_bytes(uint64_t(frame.width) * frame.height);
    // Not value-initialised: pages the quantiser never touches cost no memory.
    std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[pool.size]);
    pool.base = memory.get();
    if (!pool.base) return R::failure("gif: out of memory");
    try {
        out.indices.resize(size_t(frame.width) * frame.height);
    } catch (const std::bad_alloc&) {
        return R::failure("gif: out of memory");
    }
    // Its OpenMP runtime ends the process when it cannot start a thread it asked for, so it gets
    // none: it runs on the calling thread, and callers spread frames over threads that may fail.
    omp_set_num_threads(1);
    // Everything the quantiser made goes back to the pool before the pool goes.
    struct Quantiser {
        liq_attr* attr = nullptr;
        liq_image* image = nullptr;
        liq_result* result = nullptr;
        ~Quantiser() {
            if (result) liq_result_destroy(result);
            if (image) liq_image_destroy(image);
            if (attr) liq_attr_destroy(attr);
            t_pool = nullptr;
        }
    } q;
    t_pool = &pool;
    q.attr = liq_attr_create_with_allocator(pool_malloc, pool_free);
    if (!q.attr) return R::failure("gif: cannot start the quantiser");
    q.image = liq_image_create_rgba(q.attr, frame.pixels.data(), int(frame.width), int(frame.height), 0);
    liq_error error = q.image ? liq_image_quantize(q.image, q.attr, &q.result) : LIQ_OUT_OF_MEMORY;
    if (error == LIQ_OK) error = liq_write_remapped_image(q.result, q.image, out.indices.data(), out.indices.size());
    if (error == LIQ_OK) {
        const liq_palette* palette = liq_get_palette(q.result);
        std::array<uint8_t, 256> remap{};
        for (unsigned i = 0; i < palette->count; ++i) {
            remap[i] = uint8_t(i);
            if (palette->entries[i].a < 128) {
                if (out.transparent < 0) out.transparent = int(i);
                remap[i] = uint8_t(out.transparent);
            }
        }
        if (out.transparent >= 0)
            for (uint8_t& index : out.indices) index = remap[index];
        size_t size = 2;
        while (size < palette->count) size *= 2;
        out.palette.assign(size, {0, 0, 0});
        for (unsigned i = 0; i < palette->count; ++i)
            out.palette[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
    }
    if (error == LIQ_OUT_OF_MEMORY) return R::failure("gif: out of memory");
    if (error != LIQ_OK) return R::failure("gif: palette quantisation failed (" + std::to_string(int(error)) + ")");
    return out;
}

Status GifEncoder::add_frame(const RgbaImage& frame, uint16_t delay_hundredths) {
    if (!state_ || !state_->gif) return Status::failure("gif: the encoder is finished");
    if (frame.width != state_->width || frame.height != state_->height)
        return Status::failure("gif: the frame is " + std::to_string(frame.width) + "x" +
                               std::to_string(frame.height) + ", the animation " + std::to_string(state_->width) +
                               "x" + std::to_string(state_->height));
    auto quantized = quantize_gif_frame(frame);
    if (!quantized) return Status::failure(quantized.error());
    return add_frame(*quantized, delay_hundredths);
}

Status GifEncoder::add_frame(const GifFrame& frame, uint16_t delay_hundredths) {
    if (!state_ || !state_->gif) return Status::failure("gif: the encoder is finished");
    State& s = *state_;
    const size_t size = frame.palette.size();
    if (frame.width != s.width || frame.height != s.height || frame.indices.size() != size_t(s.width) * s.height ||
        size < 2 || size > 256 || (size & (size - 1)) != 0)
        return Status::failure("gif: the frame is " + std::to_string(frame.width) + "x" +
                               std::to_string(frame.height) + ", the animation " + std::to_string(s.width) + "x" +
                               std::to_string(s.height));
    std::vector<GifColorType> colours(size);
    for (size_t i = 0; i < size; ++i) colours[i] = {frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(int(size), colours.data());

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_BACKGROUND;  // each frame replaces the last, also where it is clear
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_hundredths;
    gcb.TransparentColor = frame.transparent < 0 ? NO_TRANSPARENT_COLOR : frame.transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    bool ok = map && EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR &&
              EGifPutImageDesc(s.gif, 0, 0, int(s.width), int(s.height), false, map) != GIF_ERROR;
    for (uint32_t y = 0; ok && y < s.height; ++y)
        ok = EGifPutLine(s.gif, const_cast<GifPixelType*>(frame.indices.data()) + size_t(y) * s.width, int(s.width)) !=
             GIF_ERROR;
    if (map) GifFreeMapObject(map);
    if (ok) return {};
    if (!s.sink_status) return s.sink_status;
    return Status::failure(s.gif->Error ? gif_error(s.gif->Error) : "gif: cannot write the frame");
}

Status GifEncoder::finish() {
    if (!state_ || !state_->gif) return Status::failure("gif: the encoder is finished");
    int error = 0;
    const int closed = EGifCloseFile(state_->gif, &error);
    state_->gif = nullptr;
    if (!state_->sink_status) return state_->sink_status;
    if (closed == GIF_ERROR) return Status::failure(gif_error(error));
    return {};
}

}  // namespace rw
