/*
 * Gives access to the GLSL texts built into the program and chooses the path a material loads each
 * one from. Building the plugin registers the texts as embedded assets when the manifest has a
 * release key, and the one-argument path lookup tests the same key, so paths and registration
 * agree.
 */
#include "client/world_view/shaders.hpp"

#include "engine/scene/asset_server.hpp"
#include "patchkit/manifest.hpp"

namespace embedded {
std::string_view client_shader_composite_frag();
std::string_view client_shader_ground_frag();
std::string_view client_shader_ground_shape_frag();
std::string_view client_shader_height_frag();
std::string_view client_shader_light_frag();
std::string_view client_shader_sway_vert();
std::string_view client_shader_sway_frag();
}  // namespace embedded

namespace client::shaders {

// Names and texts are paired by position, so a reordering of kFiles must be repeated here, or a
// material would load another shader's text.
std::array<ShaderFile, kFiles.size()> embedded_files() {
    return {{
        {kFiles[0], embedded::client_shader_composite_frag()},
        {kFiles[1], embedded::client_shader_ground_frag()},
        {kFiles[2], embedded::client_shader_ground_shape_frag()},
        {kFiles[3], embedded::client_shader_height_frag()},
        {kFiles[4], embedded::client_shader_light_frag()},
        {kFiles[5], embedded::client_shader_sway_vert()},
        {kFiles[6], embedded::client_shader_sway_frag()},
    }};
}

std::string shader_path(std::string_view name, bool release) {
    return (release ? std::string("embedded://client/shaders/") : std::string("shaders/")) + std::string(name);
}

void ShadersPlugin::build(engine::App&) const {
    if (!patchkit::manifest::has_release_key()) return;
    for (const auto& file : embedded_files())
        engine::embed_asset("client/shaders/" + std::string(file.name),
                            std::span(reinterpret_cast<const std::uint8_t*>(file.text.data()), file.text.size()));
}

std::string shader_path(std::string_view name) { return shader_path(name, patchkit::manifest::has_release_key()); }

}  // namespace client::shaders
