// The world view's six material kinds: their uniform records (whole vec4s, so the CPU layout is
// the std140 one) and the builders that make an engine material of each with its shader file,
// its named textures and its alpha mode. Instances are made by the modules that draw them.
//
// Sections: shader files; height; sway; composite; light; ground shape; ground area.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/mesh.hpp"

namespace client::fog_height {
// Height stand-ins of the fog, drawn as sprites: the picture's outline, the heights and the
// texture v of the quad's lower and upper edge in the sprite parameters.
[[nodiscard]] engine::Material height_material();
}  // namespace client::fog_height

namespace client::sway {
inline constexpr int kMaxWalkers = 8;
struct SwayParams {
    engine::Vec4 tint{1, 1, 1, 1};  // linear RGBA
    engine::Vec4 look;              // stiffness, reach, time, walker count
    engine::Vec4 wind;              // xy velocity
    std::array<engine::Vec4, kMaxWalkers> walkers{};  // xy feet, zw velocity
};
static_assert(sizeof(SwayParams) == 176);
[[nodiscard]] engine::Material sway_material(const SwayParams& params, engine::Handle<engine::Image> picture);
}  // namespace client::sway

namespace client::render {
struct FogParams {
    engine::Vec4 view;    // xy screen centre in the world, zw world size shown
    engine::Vec4 grid;    // xy grid corner, zw grid size
    engine::Vec4 color;   // rgb colour, a amount (0: off)
    engine::Vec4 shape;   // noise scale, warp 1, warp 2, density exponent
    engine::Vec4 drift;   // xy offset, z time, w break-up
    engine::Vec4 height;  // xy thinning range, z use the height image, w octaves
    engine::Vec4 light;   // bleed strength, hiding, bleed radius, bleed on
};
struct CompositeParams {
    engine::Vec4 ambient{1, 1, 1, 0};        // rgb ambient, a light-source strength
    engine::Vec4 misc{0.25f, 0.9f, 1.0f, 0};  // vignette, saturation, exposure, w 1 in the fog pass
    FogParams fog;
    // Where this frame's uv falls in the fog pass image, which may have been drawn for an older
    // view: xy scale, zw offset; kept by the pixel camera's fog pass.
    engine::Vec4 fog_pass_uv{1, 1, 0, 0};
};
static_assert(sizeof(CompositeParams) == 160);
struct CompositeImages {
    engine::Handle<engine::Image> world, light, fog_pass, height;
};
[[nodiscard]] engine::Material composite_material(const CompositeParams& params, const CompositeImages& images);
// The fog pass: the composite's shader in its reduced-size mode, reading the fog grid's image
// and the light image; drawn additively into a cleared image, so it writes its values as they are.
[[nodiscard]] engine::Material fog_pass_material(const CompositeParams& params, engine::Handle<engine::Image> fog,
                                                 engine::Handle<engine::Image> light);
}  // namespace client::render

namespace client::lighting {
// Light sources, drawn as sprites of the white picture: the linear colour (rgb) and intensity (a)
// in the sprite parameters, so every light shares this one material and the lights draw together.
// Drawn additively into the light image (colour only: it has no alpha), so overlapping lights add up.
[[nodiscard]] engine::Material light_material();
}  // namespace client::lighting

namespace client::map_view {
inline constexpr int kMaxShapePoints = 64;
struct ShapeParams {
    std::array<engine::Vec4, kMaxShapePoints> points{};  // xy used
    engine::Vec4 shape;  // point count, path width (0: polygon), edge width, seed
    engine::Vec4 look;   // xy picture size in the world, z water, w bank width
    engine::Vec4 mix;    // x patches of the variant picture
};
static_assert(sizeof(ShapeParams) == 1072);
struct ShapeImages {
    engine::Handle<engine::Image> ground, bank, variant;
};
[[nodiscard]] engine::Material shape_material(const ShapeParams& params, const ShapeImages& images);

struct GroundParams {
    engine::Vec4 area;   // xy minimum corner, zw size
    engine::Vec4 shape;  // xy picture size in the world, z edge width, w seed
    engine::Vec4 flags;  // x water
};
static_assert(sizeof(GroundParams) == 48);
[[nodiscard]] engine::Material ground_material(const GroundParams& params, engine::Handle<engine::Image> picture);
}  // namespace client::map_view
