#include "platform/gl_textures.h"

#include <GL/gl.h>

#include <mutex>
#include <vector>

namespace rw {

struct GlTextureService::Pending {
    std::mutex mutex;  // handles may be dropped on any thread that holds one
    std::vector<GLuint> names;
};

GlTextureService::GlTextureService() : pending_(std::make_shared<Pending>()) {}

GlTextureService::~GlTextureService() { collect(); }

GuiTextureHandle GlTextureService::upload(const std::string& name, const RgbaImage& image, bool nearest) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != size_t(image.width) * image.height * 4)
        return nullptr;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size > 0 && (image.width > GLuint(max_size) || image.height > GLuint(max_size))) return nullptr;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    const bool failed = glGetError() != GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (failed) {
        glDeleteTextures(1, &texture);
        return nullptr;
    }

    auto* gui = new GuiTexture{texture, image.width, image.height, name};
    std::shared_ptr<Pending> pending = pending_;
    return GuiTextureHandle(gui, [pending](const GuiTexture* t) {
        {
            std::lock_guard lock(pending->mutex);
            pending->names.push_back(GLuint(t->id));
        }
        delete t;
    });
}

void GlTextureService::collect() {
    std::vector<GLuint> names;
    {
        std::lock_guard lock(pending_->mutex);
        names.swap(pending_->names);
    }
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
}

}  // namespace rw
