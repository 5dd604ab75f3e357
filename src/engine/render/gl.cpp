// OpenGL helpers: programs, textures, framebuffers.
#include "engine/render/gl.hpp"

#include <epoxy/gl.h>

#include <vector>

namespace engine::render {

namespace {

// Reads the log of a program or a shader, which need different GL calls. The reported length
// includes the terminating null, so trailing nulls and newlines are stripped; a length of 0 still
// gets a one-byte buffer.
std::string info_log(GLuint object, bool program) {
    GLint len = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, len, nullptr, log.data());
    else
        glGetShaderInfoLog(object, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// On success the caller owns the shader and must delete it. The null length array tells GL that
// the source is null-terminated.
base::Result<GLuint> compile(GLenum stage, const std::string& source) {
    GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log must be read before the shader is deleted.
        std::string log = info_log(s, false);
        glDeleteShader(s);
        return base::error(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " stage: " + log);
    }
    return s;
}

// The storage format of a texture, and the layout and component type of the pixels passed to it.
struct FormatInfo {
    GLint internal;
    GLenum format;
    GLenum type;
};

FormatInfo gl_format(ImageFormat f) {
    switch (f) {
        // Same byte layout as Rgba8Unorm, but GL converts the color channels from sRGB to linear
        // when sampling.
        case ImageFormat::Rgba8Srgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba16Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case ImageFormat::R8Unorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case ImageFormat::Rg8Unorm: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case ImageFormat::Rg11B10Float: return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
    }
    return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

GLint gl_filter(FilterMode m) { return m == FilterMode::Linear ? GL_LINEAR : GL_NEAREST; }

}  // namespace

// Compiles both stages and links them; on success the caller owns the program. Each failure path
// deletes what was created so far, and the error text begins with the stage or "link".
base::Result<std::uint32_t> build_program(const std::string& vertex, const std::string& fragment) {
    auto vs = compile(GL_VERTEX_SHADER, vertex);
    if (!vs) return base::error(vs.error());
    auto fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!fs) {
        glDeleteShader(*vs);
        return base::error(fs.error());
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, *vs);
    glAttachShader(p, *fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it once the program is deleted, so both
    // outcomes of the link are covered here.
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string log = info_log(p, true);
        glDeleteProgram(p);
        return base::error("link: " + log);
    }
    return p;
}

// Creates the texture at first use, reallocates it when size or format changes, and otherwise
// replaces the pixels in place. The texture stays bound to GL_TEXTURE_2D afterwards.
void upload_image(GpuImage& gpu, const Image& image, ImageSampler sampler) {
    FormatInfo f = gl_format(image.format);
    bool remake = gpu.texture == 0 || gpu.width != image.width || gpu.height != image.height || gpu.format != image.format;
    if (gpu.texture == 0) glGenTextures(1, &gpu.texture);
    glBindTexture(GL_TEXTURE_2D, gpu.texture);
    // Rows are tightly packed. With GL's default alignment of 4, an R8 image 5 pixels wide would
    // be read as 8 bytes per row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::size_t want = static_cast<std::size_t>(image.width) * image.height * bytes_per_pixel(image.format);
    // Data shorter than the full image counts as no pixels. Without a remake nothing is then
    // uploaded, so a render target keeps its contents.
    const void* pixels = image.data.size() >= want ? image.data.data() : nullptr;
    if (remake) {
        // The framebuffer and depth buffer belong to the old size and format. Zeroing their ids
        // makes ensure_framebuffer and ensure_depth build new ones on the next call.
        if (gpu.framebuffer) {
            glDeleteFramebuffers(1, &gpu.framebuffer);
            gpu.framebuffer = 0;
            gpu.second = false;
        }
        if (gpu.depth) {
            glDeleteRenderbuffers(1, &gpu.depth);
            gpu.depth = 0;
        }
        // Targets and images without pixels start zero-filled.
        std::vector<std::uint8_t> zeros;
        // A null pointer would leave the new texture's contents undefined. The vector is declared
        // outside this block so that it lives until the upload.
        if (!pixels) {
            zeros.assign(want, 0);
            pixels = zeros.data();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                     f.format, f.type, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gpu.width = image.width;
        gpu.height = image.height;
        gpu.format = image.format;
    } else if (pixels) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), f.format,
                        f.type, pixels);
    }
    // A new texture has GL's own filters, whatever gpu.sampler says, so a remake sets them even if
    // the sampler compares equal.
    if (remake || !(gpu.sampler == sampler)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(sampler.mag));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(sampler.min));
        gpu.sampler = sampler;
    }
}

// Builds the framebuffer on first need. It is left bound only when just created; the early return
// binds nothing, so callers must not rely on the binding.
bool ensure_framebuffer(GpuImage& gpu) {
    if (gpu.framebuffer) return true;
    if (!gpu.texture) return false;
    glGenFramebuffers(1, &gpu.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &gpu.framebuffer);
        gpu.framebuffer = 0;
    }
    return ok;
}

// Needs ensure_framebuffer to have succeeded first. The buffer takes the texture's size, and
// upload_image drops it when that size changes.
bool ensure_depth(GpuImage& gpu) {
    if (gpu.depth) return true;
    if (!gpu.framebuffer) return false;
    glGenRenderbuffers(1, &gpu.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, gpu.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(gpu.width), static_cast<GLsizei>(gpu.height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    // Detached before deletion, so the framebuffer remains usable with color alone.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &gpu.depth);
    gpu.depth = 0;
    return false;
}

// Adds a second color target, or removes it when texture is 0. Removing succeeds at once if there
// is nothing to remove; adding fails without a framebuffer.
bool attach_second(GpuImage& gpu, std::uint32_t texture) {
    if (!gpu.framebuffer || (!texture && !gpu.second)) return !texture;
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, texture, 0);
    const GLenum both[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // The draw buffer list is stored in the framebuffer, so it must change together with the
    // attachment for the second output to be written.
    glDrawBuffers(texture ? 2 : 1, both);
    gpu.second = texture != 0;
    if (!texture || glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    // Goes back to the single target, so a failed attachment does not leave the framebuffer
    // incomplete.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    glDrawBuffers(1, both);
    gpu.second = false;
    return false;
}

void release_image(GpuImage& gpu) {
    if (gpu.depth) glDeleteRenderbuffers(1, &gpu.depth);
    if (gpu.framebuffer) glDeleteFramebuffers(1, &gpu.framebuffer);
    if (gpu.texture) glDeleteTextures(1, &gpu.texture);
    // Clears the ids, so a second release does nothing and a later upload_image starts with a new
    // texture.
    gpu = GpuImage{};
}

}  // namespace engine::render
