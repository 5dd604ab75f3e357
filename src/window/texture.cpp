/*
 * Copies an RGBA picture into a new OpenGL texture and ties that texture's life to one C++ object.
 * Upload checks the size first, so a refused picture creates no GL name; from then on the local
 * object owns the name, and its destructor frees it on the error return. Moving hands the name on
 * and leaves 0 behind, which the destructor and the assignment take as nothing to delete.
 */
#include "window/texture.hpp"

#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

namespace window::texture {

base::Result<Texture> Texture::upload(const image::Image& image, Filter filter) {
    if (image.width <= 0 || image.height <= 0) return base::error("empty image");
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    if (image.width > max || image.height > max) return base::error("image larger than the GPU takes");
    Texture t;
    GLuint id = 0;
    glGenTextures(1, &id);
    t.gl_ = id;
    t.width_ = image.width;
    t.height_ = image.height;
    const GLint f = filter == Filter::Linear ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, id);
    // With only level 0 uploaded, the minifying filter must be one without mipmaps; GL's default
    // would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    if (glGetError() != GL_NO_ERROR) return base::error("the GPU refused the texture");
    return t;
}

Texture::Texture(Texture&& o) noexcept
    : gl_(std::exchange(o.gl_, 0)), width_(o.width_), height_(o.height_) {}

Texture& Texture::operator=(Texture&& o) noexcept {
    if (this != &o) {
        if (gl_) {
            GLuint id = gl_;
            glDeleteTextures(1, &id);
        }
        gl_ = std::exchange(o.gl_, 0);
        width_ = o.width_;
        height_ = o.height_;
    }
    return *this;
}

Texture::~Texture() {
    if (gl_) {
        GLuint id = gl_;
        glDeleteTextures(1, &id);
    }
}

void* Texture::id() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(gl_)); }

}  // namespace window::texture
