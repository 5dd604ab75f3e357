/*
 * Converts between PNG bytes and RGBA pixels with libpng's simplified API: reading checks the
 * header's format and size before any pixels are allocated, and writing goes through a buffered
 * stream whose late errors are reported too.
 */
#include "window/image.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace window::image {

base::Result<Image> decode_png(std::span<const std::byte> bytes, std::size_t memory_limit) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return base::error(std::string("not a readable PNG: ") + img.message);
    struct Guard {
        png_image* p;
        ~Guard() { png_image_free(p); }
    } guard{&img};
    const bool colour = (img.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool indexed = (img.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    const bool linear = (img.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    // This tests the file's own format, before img.format is overwritten below: grey lacks the
    // colour flag, a palette sets the colormap flag and 16-bit samples set the linear one.
    if (!colour || indexed || linear) return base::error("the PNG is not 8-bit RGB or RGBA");
    const std::size_t size = static_cast<std::size_t>(img.width) * img.height * 4;
    // Zero sizes are tested first because the next test divides by the width. Dividing back
    // exposes a product that wrapped round.
    if (img.width == 0 || img.height == 0 || size / 4 / img.width != img.height || size > memory_limit)
        return base::error("the PNG is too large to decode");
    Image out;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba.assign(size, 0);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr))
        return base::error(std::string("the PNG does not decode: ") + img.message);
    return out;
}

base::Status write_png(const std::filesystem::path& path, const Image& image, PngEncoding encoding) {
    // Tested before the open, so a bad picture does not truncate an existing file.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return base::error("no picture to write");
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return base::error(std::strerror(errno));
    // The stream uses this array until it is closed, so the close below has to come before the
    // return.
    char buffer[8192];
    std::setvbuf(f.get(), buffer, _IOFBF, sizeof buffer);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (encoding == PngEncoding::Fast) img.flags |= PNG_IMAGE_FLAG_FAST;
    bool ok = png_image_write_to_stdio(&img, f.get(), 0, image.rgba.data(), 0, nullptr);
    std::string message = ok ? "" : std::string(img.message);
    png_image_free(&img);
    if (std::fflush(f.get()) != 0 && ok) {
        ok = false;
        message = std::strerror(errno);
    }
    // release() keeps the deleter from closing twice. Closing can report a failed write, but an
    // earlier message wins.
    if (std::fclose(f.release()) != 0 && ok) {
        ok = false;
        message = std::strerror(errno);
    }
    if (!ok) return base::error(message);
    return {};
}

}  // namespace window::image
