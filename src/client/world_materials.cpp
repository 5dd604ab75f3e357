/*
 * Builds a material per call from a fragment shader, a blend mode and, where the shader takes
 * them, a parameter record and named images. with_shader makes the base material, set_record fills
 * its uniform block, and the calling function then binds the textures. No state is kept between
 * calls, so every caller gets a material of its own.
 */
#include "client/world_materials.hpp"

#include "client/shaders.hpp"

#include <cstring>
#include <type_traits>


namespace {
// Copies a record of whole vec4s into the material's uniform block.
template <class T>
void set_record(engine::Material& m, const T& record) {
    // memcpy needs a trivially copyable type, and the division below must leave no remainder. With
    // 16-byte vec4s, a 20-byte record would get room for one vec4 and the copy would run 4 bytes
    // past it.
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(engine::Vec4) == 0);
    m.uniforms.resize(sizeof(T) / sizeof(engine::Vec4));
    std::memcpy(static_cast<void*>(m.uniforms.data()), &record, sizeof(T));
}

engine::Material with_shader(std::string_view fragment, engine::AlphaMode mode) {
    engine::Material m;
    m.fragment_shader = client::shaders::shader_path(fragment);
    m.alpha_mode = mode;
    return m;
}
}  // namespace

namespace client::fog_height {
engine::Material height_material(engine::Handle<engine::Image> picture) {
    auto m = with_shader("height.frag", engine::AlphaMode::Blend);
    m.textures = {{"picture", picture}};
    return m;
}
}  // namespace client::fog_height

namespace client::sway {
engine::Material sway_material(const SwayParams& params, engine::Handle<engine::Image> picture) {
    auto m = with_shader("sway.frag", engine::AlphaMode::Blend);
    // Replaces the vertex shader that the other materials here leave at the Material default.
    m.vertex_shader = client::shaders::shader_path("sway.vert");
    set_record(m, params);
    m.textures = {{"picture", picture}};
    return m;
}
}  // namespace client::sway

namespace client::render {
engine::Material composite_material(const CompositeParams& params, const CompositeImages& images) {
    auto m = with_shader("composite.frag", engine::AlphaMode::Opaque);
    set_record(m, params);
    m.textures = {{"world_texture", images.world},
                  {"light_texture", images.light},
                  {"fog_texture", images.fog},
                  {"height_texture", images.height}};
    return m;
}
}  // namespace client::render

namespace client::lighting {
// Additive blending sums overlapping lights, so their drawing order does not change the result.
engine::Material light_material(const LightParams& params) {
    auto m = with_shader("light.frag", engine::AlphaMode::Additive);
    set_record(m, params);
    return m;
}
}  // namespace client::lighting

namespace client::map_view {
engine::Material shape_material(const ShapeParams& params, const ShapeImages& images) {
    auto m = with_shader("ground_shape.frag", engine::AlphaMode::Mask);
    set_record(m, params);
    m.textures = {{"ground_texture", images.ground}, {"bank_texture", images.bank}, {"variant_texture", images.variant}};
    return m;
}
engine::Material ground_material(const GroundParams& params, engine::Handle<engine::Image> picture) {
    auto m = with_shader("ground.frag", engine::AlphaMode::Mask);
    set_record(m, params);
    m.textures = {{"ground_texture", picture}};
    return m;
}
}  // namespace client::map_view
