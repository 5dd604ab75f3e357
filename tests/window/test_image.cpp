// PNG pictures in and out.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "window/image.hpp"

namespace {

namespace fs = std::filesystem;
using window::image::Image;

// Makes a PNG in memory with libpng's simplified API in two passes, one to learn the size and one
// to write. The pixels must fill w * h * channels of the format, because libpng reads that many
// whatever the vector's length.
std::string encode(int w, int h, int format, const std::vector<std::uint8_t>& pixels) {
    png_image img;
    // libpng needs the control structure zeroed, with the version set, before its first use.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = static_cast<png_uint_32>(format);
    png_alloc_size_t size = 0;
    // With no buffer this call only stores the needed size; the row stride of 0 means tightly
    // packed rows.
    png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// A view, not a copy: the string must outlive it. A temporary passed straight into a decode call
// lives until that whole expression ends.
std::span<const std::byte> bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

TEST(Png, DecodesRgbAndRgbaOnly) {
    auto rgb = window::image::decode_png(bytes(encode(2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6})), 1 << 20);
    ASSERT_TRUE(rgb) << rgb.error();
    EXPECT_EQ(rgb->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    auto rgba = window::image::decode_png(bytes(encode(1, 1, PNG_FORMAT_RGBA, {9, 8, 7, 6})), 1 << 20);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->rgba, (std::vector<std::uint8_t>{9, 8, 7, 6}));  // straight alpha kept

    EXPECT_FALSE(window::image::decode_png(bytes(encode(1, 1, PNG_FORMAT_GRAY, {7})), 1 << 20));
    // 64 x 64 is 4096 pixels or 16384 bytes of RGBA, over the limit of 1000 either way, while the
    // all-zero picture compresses to far less. The refusal must therefore come from the decoded
    // size.
    EXPECT_FALSE(window::image::decode_png(bytes(encode(64, 64, PNG_FORMAT_RGB, std::vector<std::uint8_t>(64 * 64 * 3))), 1000));
    EXPECT_FALSE(window::image::decode_png(bytes("\x89PNG not really"), 1 << 20));
}

TEST(Png, WritesRgbaThatReadsBackInEitherEncoding) {
    using window::image::PngEncoding;
    const auto dir = fs::temp_directory_path();
    // A gradient with noise, so that filtering and compression level both matter.
    Image img{96, 64, {}};
    // The fixed seed and the wrapping 32-bit arithmetic give the same noise on every run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The first three channels stay below 256 (at most 190, 189 and 158). The noise is in
            // alpha: the top three bits of the seed are 0 to 7, so alpha runs from 248 to 255 and
            // a lossy alpha path would show up.
            for (unsigned c : {unsigned(x) * 2, unsigned(y) * 3, unsigned(x + y), 255 - (seed >> 29)})
                img.rgba.push_back(static_cast<std::uint8_t>(c));
        }
    // The process id keeps test runs going on side by side from sharing the file.
    const auto p = dir / ("dm-png-" + std::to_string(::getpid()) + ".png");
    std::map<PngEncoding, std::size_t> sizes;
    for (PngEncoding encoding : {PngEncoding::Fast, PngEncoding::Compact}) {
        ASSERT_TRUE(window::image::write_png(p, img, encoding));
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        fs::remove(p);
        sizes[encoding] = s.str().size();
        auto back = window::image::decode_png(bytes(s.str()), 1 << 20);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->rgba, img.rgba) << "encoding " << static_cast<int>(encoding);
    }
    // Equal sizes pass; Compact just must not come out larger.
    EXPECT_LE(sizes[PngEncoding::Compact], sizes[PngEncoding::Fast]);
    EXPECT_FALSE(window::image::write_png(dir / "no-such-folder/x.png", img));
    // A 2 x 2 picture needs 16 bytes and this one has none, so the writer must check the buffer
    // against the dimensions.
    EXPECT_FALSE(window::image::write_png(p, Image{2, 2, {}}));
}

}  // namespace
