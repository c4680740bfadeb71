#include "platform/gif.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <string>
#include <vector>

namespace rw {

struct GifEncoder::State {
    GifFileType* gif = nullptr;
    ByteSink sink;
    Status sink_status;  // the first failure of the sink, reported instead of giflib's write error
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices;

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

Status GifEncoder::add_frame(const RgbaImage& frame, uint16_t delay_hundredths) {
    if (!state_ || !state_->gif) return Status::failure("gif: the encoder is finished");
    State& s = *state_;
    if (frame.width != s.width || frame.height != s.height ||
        frame.pixels.size() != uint64_t(frame.width) * frame.height * 4)
        return Status::failure("gif: the frame is " + std::to_string(frame.width) + "x" +
                               std::to_string(frame.height) + ", the animation " + std::to_string(s.width) + "x" +
                               std::to_string(s.height));

    liq_attr* attr = liq_attr_create();
    if (!attr) return Status::failure("gif: cannot start the quantiser");
    liq_image* image = liq_image_create_rgba(attr, frame.pixels.data(), int(s.width), int(s.height), 0);
    liq_result* result = nullptr;
    const liq_error quantised = image ? liq_image_quantize(image, attr, &result) : LIQ_OUT_OF_MEMORY;
    s.indices.resize(size_t(s.width) * s.height);
    liq_error remapped = quantised;
    if (quantised == LIQ_OK) remapped = liq_write_remapped_image(result, image, s.indices.data(), s.indices.size());
    Status status;
    if (quantised != LIQ_OK || remapped != LIQ_OK)
        status = Status::failure("gif: palette quantisation failed (" + std::to_string(int(remapped)) + ")");

    if (status) {
        const liq_palette* palette = liq_get_palette(result);
        // One transparent entry stands for every entry below half alpha.
        int transparent = -1;
        std::vector<uint8_t> remap(256);
        for (unsigned i = 0; i < palette->count; ++i) {
            remap[i] = uint8_t(i);
            if (palette->entries[i].a < 128) {
                if (transparent < 0) transparent = int(i);
                remap[i] = uint8_t(transparent);
            }
        }
        if (transparent >= 0)
            for (uint8_t& index : s.indices) index = remap[index];
        // giflib wants a palette whose size is a power of two, at least 2.
        int size = 2;
        while (size < int(palette->count)) size *= 2;
        std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
        for (unsigned i = 0; i < palette->count; ++i)
            colours[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        ColorMapObject* map = GifMakeMapObject(size, colours.data());

        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_BACKGROUND;  // each frame replaces the last, also where it is clear
        gcb.UserInputFlag = false;
        gcb.DelayTime = delay_hundredths;
        gcb.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        bool ok = map && EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR &&
                  EGifPutImageDesc(s.gif, 0, 0, int(s.width), int(s.height), false, map) != GIF_ERROR;
        for (uint32_t y = 0; ok && y < s.height; ++y)
            ok = EGifPutLine(s.gif, s.indices.data() + size_t(y) * s.width, int(s.width)) != GIF_ERROR;
        if (map) GifFreeMapObject(map);
        if (!ok) {
            if (!s.sink_status) status = s.sink_status;
            else status = Status::failure(s.gif->Error ? gif_error(s.gif->Error) : "gif: cannot write the frame");
        }
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return status;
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
