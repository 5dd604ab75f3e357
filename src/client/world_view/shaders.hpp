// The client's own shaders: where each material finds its GLSL file. A release build carries
// the files in the program under "embedded://client/shaders/"; any other build reads them from
// the assets folder's "shaders", where they can be edited without rebuilding. A file that cannot
// be loaded leaves its material undrawn; the rest of the world still draws.
//
// The plugin's only work happens in its build (registering the embedded copies).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/app.hpp"

namespace client::shaders {

// Registers the embedded copies in a release build; nothing otherwise.
struct ShadersPlugin {
    void build(engine::App& app) const;
};

// The shader files, in registration order. Fragment stages end in ".frag", vertex stages in
// ".vert"; the sway material has both.
inline constexpr std::array<std::string_view, 7> kFiles = {
    "composite.frag", "ground.frag", "ground_shape.frag", "height.frag", "light.frag", "sway.vert", "sway.frag",
};

struct ShaderFile {
    std::string_view name;
    std::string_view text;  // static program data
};
// The embedded copies, in the order of kFiles.
std::array<ShaderFile, kFiles.size()> embedded_files();

// The asset path of the shader file `name`: "embedded://client/shaders/{name}" in a release
// build, else "shaders/{name}".
std::string shader_path(std::string_view name);
std::string shader_path(std::string_view name, bool release);

}  // namespace client::shaders
