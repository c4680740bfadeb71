/*
 * Turns an image into a texture name the caller owns; a bin later takes such names from any thread
 * under its mutex and deletes them in one batch on collect.
 */
#include "platform/gl_textures.h"

#include <GL/gl.h>

namespace rw {

uint32_t upload_gl_texture(const RgbaImage& image, bool nearest) {
    // Guarantees that glTexImage2D reads exactly the pixel buffer; widening first keeps 32768 x
    // 32768 x 4 from wrapping to 0 in 32 bits.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != size_t(image.width) * image.height * 4)
        return 0;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size > 0 && (image.width > GLuint(max_size) || image.height > GLuint(max_size))) return 0;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps, which would
    // leave the texture incomplete.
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
        return 0;
    }
    return texture;
}

void GlTextureBin::discard(uint32_t texture) {
    std::lock_guard lock(mutex_);
    names_.push_back(texture);
}

void GlTextureBin::collect() {
    // Swapping the names out keeps the lock off the GL call; with none queued, no GL call is made.
    std::vector<GLuint> names;
    {
        std::lock_guard lock(mutex_);
        names.swap(names_);
    }
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
}

}  // namespace rw
