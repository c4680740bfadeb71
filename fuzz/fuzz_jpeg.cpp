// decode_jpeg on any bytes: it must fail cleanly with a reason or give pixels that match the size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = rw::decode_jpeg(std::span<const uint8_t>(data, size));
    if (!image.ok()) {
        if (image.error().empty()) std::abort();
        return 0;
    }
    if (image->width == 0 || image->height == 0) std::abort();
    if (image->pixels.size() != uint64_t(image->width) * image->height * 4) std::abort();
    for (size_t i = 3; i < image->pixels.size(); i += 4)
        if (image->pixels[i] != 255) std::abort();
    return 0;
}
