#pragma once
// RGBA images as OpenGL textures, named as Dear ImGui's OpenGL backend takes them for its ImTextureID.
// Textures are deleted between frames, never inside one, since a frame's draw lists may still name a
// texture whose last user let go of it during the frame.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/png.h"

namespace rw {

// A new 2D texture holding the image, sampled nearest or linear and clamped at its edges; 0 when the
// GL cannot take it (no pixels, larger than the GL allows, or the upload failed).
uint32_t upload_gl_texture(const RgbaImage& image, bool nearest);

// Textures given up on any thread, deleted on the GL thread once the frame that drew them is shown.
class GlTextureBin {
public:
    GlTextureBin() = default;
    GlTextureBin(const GlTextureBin&) = delete;
    GlTextureBin& operator=(const GlTextureBin&) = delete;
    ~GlTextureBin() { collect(); }

    void discard(uint32_t texture);
    // Deletes the discarded textures; call with the GL context current, after a frame is rendered.
    void collect();

private:
    std::mutex mutex_;
    std::vector<uint32_t> names_;
};

}  // namespace rw
