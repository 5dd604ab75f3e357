// GPU textures for pictures drawn through the immediate-mode GUI.
#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "window/image.hpp"

namespace window::texture {

enum class Filter : std::uint8_t { Linear, Nearest };

// An RGBA8 texture, clamped at its edges, without mipmaps. Needs the window's GL context to be
// current when made and when destroyed.
class Texture {
public:
    static base::Result<Texture> upload(const image::Image& image, Filter filter);
    Texture() = default;
    Texture(Texture&& o) noexcept;
    Texture& operator=(Texture&& o) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    // The handle the GUI's draw list takes.
    void* id() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::uint32_t gl_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace window::texture
