#pragma once
// GUI textures as OpenGL textures: the GuiTexture id is the texture name, which Dear ImGui's OpenGL
// backend takes as its ImTextureID. Textures are deleted between frames, never inside one, since a
// frame's draw lists may still name a texture whose last handle was dropped during the frame.
#include <memory>

#include "editor/app/services.h"

namespace rw {

class GlTextureService : public TextureService {
public:
    GlTextureService();
    ~GlTextureService() override;
    GuiTextureHandle upload(const std::string& name, const RgbaImage& image, bool nearest) override;
    // Deletes the textures whose last handle is gone; call after a frame is rendered.
    void collect();

private:
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

}  // namespace rw
