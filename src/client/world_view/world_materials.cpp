// Builders of the world view's materials: shader files, named textures, alpha modes, and the
// switches that compile a shader's unused parts out.
#include "client/world_view/world_materials.hpp"

#include "client/world_view/shaders.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {
// A shader switch on component `component` (0..3) of the vec4 at byte `vec` of the record.
engine::ShaderSwitch switch_on(std::string name, std::size_t vec, std::size_t component, float above) {
    return {std::move(name), vec + component * sizeof(float), above};
}

engine::Material with_shader(std::string_view fragment, engine::AlphaMode mode) {
    engine::Material m;
    m.fragment_shader = client::shaders::shader_path(fragment);
    m.alpha_mode = mode;
    return m;
}
}  // namespace

namespace client::fog_height {
engine::Material height_material() {
    engine::Material m = with_shader("height.frag", engine::AlphaMode::Opaque);
    m.target = engine::ColorTarget::Second;  // the light camera's second target, the height image
    return m;
}
}  // namespace client::fog_height

namespace client::sway {
engine::Material sway_material(const SwayParams& params, engine::Handle<engine::Image> picture) {
    auto m = with_shader("sway.frag", engine::AlphaMode::Blend);
    m.vertex_shader = client::shaders::shader_path("sway.vert");
    m.set_uniforms(params);
    m.textures = {{"picture", picture}};
    return m;
}
}  // namespace client::sway

namespace client::render {
namespace {
// The fog's parts cost nothing while they are off.
std::vector<engine::ShaderSwitch> composite_switches() {
    const std::size_t fog = offsetof(CompositeParams, fog);
    return {switch_on("FOG", fog + offsetof(FogParams, color), 3, 0.0f),
            switch_on("FOG_NOISE", fog + offsetof(FogParams, drift), 3, 0.0f),
            switch_on("FOG_HEIGHT", fog + offsetof(FogParams, height), 2, 0.5f),
            switch_on("FOG_BLEED", fog + offsetof(FogParams, light), 3, 0.5f),
            switch_on("FOG_PASS", offsetof(CompositeParams, misc), 3, 0.5f),
            // The octaves as a number: the noise loops unroll.
            {"FOG_OCTAVES", fog + offsetof(FogParams, height) + 3 * sizeof(float), 0.0f, 8}};
}
}  // namespace

engine::Material composite_material(const CompositeParams& params, const CompositeImages& images) {
    auto m = with_shader("composite.frag", engine::AlphaMode::Opaque);
    m.set_uniforms(params);
    m.textures = {{"world_texture", images.world},
                  {"light_texture", images.light},
                  {"fog_pass_texture", images.fog_pass},
                  {"height_texture", images.height}};
    m.switches = composite_switches();
    return m;
}

engine::Material fog_pass_material(const CompositeParams& params, engine::Handle<engine::Image> fog,
                                   engine::Handle<engine::Image> light) {
    auto m = with_shader("composite.frag", engine::AlphaMode::Additive);
    CompositeParams pass = params;
    pass.misc.w = 1;
    m.set_uniforms(pass);
    m.textures = {{"light_texture", light}, {"fog_texture", fog}};
    m.switches = composite_switches();
    return m;
}
}  // namespace client::render

namespace client::lighting {
engine::Material light_material() { return with_shader("light.frag", engine::AlphaMode::Additive); }
}  // namespace client::lighting

namespace client::map_view {
engine::Material shape_material(const ShapeParams& params, const ShapeImages& images) {
    auto m = with_shader("ground_shape.frag", engine::AlphaMode::Mask);
    m.set_uniforms(params);
    m.textures = {{"ground_texture", images.ground}, {"bank_texture", images.bank}, {"variant_texture", images.variant}};
    m.switches = {switch_on("WATER", offsetof(ShapeParams, look), 2, 0.5f),
                  switch_on("PATCHES", offsetof(ShapeParams, mix), 0, 0.5f)};
    return m;
}
engine::Material ground_material(const GroundParams& params, engine::Handle<engine::Image> picture) {
    auto m = with_shader("ground.frag", engine::AlphaMode::Mask);
    m.set_uniforms(params);
    m.textures = {{"ground_texture", picture}};
    m.switches = {switch_on("WATER", offsetof(GroundParams, flags), 0, 0.5f)};
    return m;
}
}  // namespace client::map_view
