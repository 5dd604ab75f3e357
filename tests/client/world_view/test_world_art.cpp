// The shadow picture's rings, picture sizes from PNG headers, and the world materials' records
// and bindings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/world_view/map_view_art.hpp"
#include "client/world_view/shaders.hpp"
#include "client/world_view/shadow.hpp"
#include "client/world_view/world_materials.hpp"

using engine::Vec2;

TEST(ShadowPicture, RingsFadeOutwardAndTheColourIsFixed) {
    using client::shadow::shadow_alpha;
    // Distances run from the picture's centre to a pixel's centre, divided by the half sizes 32
    // and 16. Pixel (0, 15) lies at 31.5 / 32 across, about 0.98, just inside the edge, while the
    // corner is at about 1.38 and is fully transparent.
    EXPECT_EQ(shadow_alpha(31, 15), 127);  // centre
    EXPECT_EQ(shadow_alpha(0, 15), 51);    // d about 0.985
    EXPECT_EQ(shadow_alpha(0, 0), 0);
    EXPECT_EQ(shadow_alpha(31, 6), 91);    // dy = 0.59
    auto px = client::shadow::shadow_pixels();
    ASSERT_EQ(px.size(), 64u * 32 * 4);
    // The colour is the same even where alpha is 0, so filtering between pixels cannot bring in
    // another colour at the rim.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i], 12);
        ASSERT_EQ(px[i + 1], 16);
        ASSERT_EQ(px[i + 2], 10);
    }
    // Symmetric about both axes; the first pixel row is the first 64 pixels.
    for (std::uint32_t j = 0; j < 32; ++j)
        for (std::uint32_t k = 0; k < 64; ++k) {
            ASSERT_EQ(shadow_alpha(k, j), shadow_alpha(63 - k, 31 - j)) << k << "," << j;
            // Four bytes a pixel, row after row, with alpha last.
            ASSERT_EQ(px[(j * 64 + k) * 4 + 3], shadow_alpha(k, j));
        }
}

namespace {
// Builds the first 24 bytes of a PNG: the signature, the chunk length 13, the chunk name and two
// big-endian sizes. Another chunk name makes a header that must be refused.
std::string png_head(std::uint32_t w, std::uint32_t h, const char* chunk = "IHDR") {
    // The length is given because the literal contains zero bytes, at which the string would
    // otherwise end.
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
    s += chunk;
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    return s;
}
}  // namespace

TEST(ArtSize, HalfThePngHeaderSizeOrTheFallback) {
    using client::map_view::art_size_of;
    Vec2 fb{65, 200};
    EXPECT_EQ(art_size_of(png_head(128, 96), fb), (Vec2{64, 48}));
    // The high byte has to count. 16777217 does not fit a float exactly, so both sides round to
    // 8388608.
    EXPECT_EQ(art_size_of(png_head(0x01000001, 3), fb), (Vec2{8388608.5f, 1.5f}));
    // One byte short of the end of the height, the last byte that is read.
    EXPECT_EQ(art_size_of(png_head(128, 96).substr(0, 23), fb), fb);  // truncated
    EXPECT_EQ(art_size_of(png_head(128, 96, "IDAT"), fb), fb);
    // At 32 bytes this is long enough, so it is refused for its content and not its length.
    EXPECT_EQ(art_size_of(std::string("\xff\xd8\xff\xe0") + std::string(28, 'j'), fb), fb);  // a JPEG
    // The signature is not examined.
    EXPECT_EQ(art_size_of(std::string(8, 'x') + png_head(10, 20).substr(8), fb), (Vec2{5, 10}));
}

TEST(ArtSize, FilesUnderTheAssetsFolder) {
    using namespace client::map_view;
    EXPECT_EQ(art_size("game/no/such/picture.png", {3, 4}), (Vec2{3, 4}));
    EXPECT_FALSE(asset_exists("game/no/such/picture.png"));
    EXPECT_TRUE(asset_exists("lang"));  // a folder counts
    EXPECT_TRUE(asset_exists("lang/en.ron"));
    // The file exists but has no PNG header, which gives the fallback just as a missing file does.
    EXPECT_EQ(art_size("lang/en.ron", {3, 4}), (Vec2{3, 4}));
}

TEST(WorldMaterials, ShaderFilesTexturesAndAlphaModes) {
    using engine::AlphaMode;
    // The handles are made from bare numbers and name no loaded image. They are only compared, to
    // show which texture slot each argument ends up in.
    engine::Handle<engine::Image> a{1, 0}, b{2, 0}, c{3, 0}, d{4, 0};
    auto comp = client::render::composite_material({}, {a, b, c, d});
    EXPECT_EQ(comp.fragment_shader, "shaders/composite.frag");
    EXPECT_EQ(comp.alpha_mode, AlphaMode::Opaque);
    ASSERT_EQ(comp.textures.size(), 4u);
    EXPECT_EQ(comp.textures[2].name, "fog_pass_texture");
    EXPECT_EQ(comp.textures[2].image, c);
    EXPECT_EQ(comp.uniforms.size(), 10u);
    // These are the default values. The last one is the pass switch: 0 here, and 1 in the fog pass
    // below.
    EXPECT_EQ(comp.uniforms[1], (engine::Vec4{0.25f, 0.9f, 1.0f, 0}));
    // The fog pass: the same shader in its pass mode, written as it is into a cleared image,
    // reading the grid and the light image and never the image it draws into.
    auto pass = client::render::fog_pass_material({}, a, b);
    EXPECT_EQ(pass.fragment_shader, "shaders/composite.frag");
    EXPECT_EQ(pass.alpha_mode, AlphaMode::Additive);
    EXPECT_EQ(pass.uniforms[1], (engine::Vec4{0.25f, 0.9f, 1.0f, 1}));
    ASSERT_EQ(pass.textures.size(), 2u);
    // The textures are listed light first, although the grid is the first argument, so the names
    // have to be checked together with the images.
    EXPECT_EQ(pass.textures[0].name, "light_texture");
    EXPECT_EQ(pass.textures[0].image, b);
    EXPECT_EQ(pass.textures[1].name, "fog_texture");
    EXPECT_EQ(pass.textures[1].image, a);

    EXPECT_EQ(client::lighting::light_material().alpha_mode, AlphaMode::Additive);
    auto sway = client::sway::sway_material({}, a);
    EXPECT_EQ(sway.vertex_shader, "shaders/sway.vert");
    // Tint, look and wind, then the eight walker slots.
    EXPECT_EQ(sway.uniforms.size(), 11u);
    EXPECT_EQ(client::map_view::shape_material({}, {a, b, c}).uniforms.size(), 67u);
    EXPECT_EQ(client::map_view::ground_material({}, a).alpha_mode, AlphaMode::Mask);
    EXPECT_TRUE(client::fog_height::height_material().uniforms.empty());
    EXPECT_EQ(client::shaders::shader_path("light.frag", true), "embedded://client/shaders/light.frag");
}

// Each switch must read the field that turns its part of the shader on: a wrong offset would
// compile the fog or the water out while it shows.
TEST(WorldMaterials, ShaderSwitchesReadTheFieldsThatTurnTheirPartsOn) {
    engine::Handle<engine::Image> a{1, 0};
    // Finds a switch by name and reads the float at its byte offset in the uniforms. An unknown
    // name records a failure and returns 0, which matches none of the expected values.
    auto value = [](const engine::Material& m, const std::string& name) {
        for (const engine::ShaderSwitch& sw : m.switches)
            if (sw.name == name) {
                float v = 0;
                // Copied byte by byte because the offset points into the middle of a vector.
                std::memcpy(&v, reinterpret_cast<const unsigned char*>(m.uniforms.data()) + sw.offset, sizeof v);
                return v;
            }
        ADD_FAILURE() << "no switch " << name;
        return 0.0f;
    };
    client::render::CompositeParams comp;
    // Every field gets its own value, so a switch that reads a neighbouring field shows up as a
    // wrong number and not as a lucky match.
    comp.fog.color.w = 0.61f;
    comp.fog.drift.w = 0.62f;
    comp.fog.height.z = 0.63f;
    comp.fog.height.w = 4;
    comp.fog.light.w = 0.64f;
    comp.misc.w = 0.65f;
    auto composite = client::render::composite_material(comp, {a, a, a, a});
    struct Case {
        const char* name;
        float expected;
    };
    for (Case c : {Case{"FOG", 0.61f}, Case{"FOG_NOISE", 0.62f}, Case{"FOG_HEIGHT", 0.63f}, Case{"FOG_OCTAVES", 4}, Case{"FOG_BLEED", 0.64f},
                   Case{"FOG_PASS", 0.65f}})
        EXPECT_EQ(value(composite, c.name), c.expected) << c.name;
    client::map_view::ShapeParams shape;
    shape.look.z = 0.71f;
    shape.mix.x = 0.72f;
    auto shape_material = client::map_view::shape_material(shape, {a, a, a});
    EXPECT_EQ(value(shape_material, "WATER"), 0.71f);
    EXPECT_EQ(value(shape_material, "PATCHES"), 0.72f);
    client::map_view::GroundParams ground;
    // The ground keeps its water switch in another field than the shapes do, so the same switch
    // name needs a separate check.
    ground.flags.x = 0.73f;
    EXPECT_EQ(value(client::map_view::ground_material(ground, a), "WATER"), 0.73f);
}
