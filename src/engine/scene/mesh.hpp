// 2-D meshes and materials. A mesh entity carries Mesh2d, MeshMaterial2d and a transform; the
// renderer draws it with the material's GLSL program, instancing the entities that share a mesh
// and a material. MeshTag is a per-entity 32-bit value the vertex stage reads as `mesh_tag`. A
// sprite with a SpriteMaterial is drawn by the material's fragment stage in the sprite batches.
//
// Material shaders are GLSL 330 fragment (and optionally vertex) bodies; the engine puts a
// prelude in front that declares, for the fragment stage:
//   in vec3 world_position; in vec2 uv; in vec4 vertex_color; flat in uint mesh_tag;
//   out vec4 frag_color;  (into the camera's target the material's `target` names)
//   layout(std140) uniform Globals { mat4 view_proj; vec4 time; vec4 viewport; } globals;
//     (time.x seconds since start; viewport.xy target size in pixels)
// and for a vertex stage of a material's own, the inputs
//   in vec3 a_position; in vec3 a_normal; in vec2 a_uv; in vec4 a_color; in uint i_tag;
//   plus vec4 mesh_world(vec3 local) (the instance's transform) and the outputs above to fill
//   (world_position, uv, vertex_color, mesh_tag) and gl_Position.
// The material declares its own `layout(std140) uniform Material { vec4 ...; };` and its
// `uniform sampler2D <name>;` per texture. Alpha modes are applied by the engine after the
// body's main runs: mask discards below 0.5, opaque forces alpha 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"

namespace engine {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;       // optional: empty or one per position
    std::vector<Vec2> uvs;           // optional
    std::vector<LinearRgba> colors;  // optional; white when absent
    std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>> indices;  // triangles

    // A w x h rectangle centred on the origin, uv (0, 0) at the top-left corner.
    static Mesh rectangle(float w, float h);
    std::size_t index_count() const;
};

struct Mesh2d {
    Handle<Mesh> mesh;
};
struct MeshTag {
    std::uint32_t value = 0;
};

enum class AlphaMode : std::uint8_t {
    Blend,     // source alpha over
    Opaque,    // alpha forced to 1, no blending
    Mask,      // fragments with alpha below 0.5 discarded, the rest opaque
    Additive,  // colour and alpha: source x 1 + destination x 1
};

// Which of its camera's colour targets a material writes (Camera::second_target); the other
// keeps what it holds.
enum class ColorTarget : std::uint8_t { First, Second };

struct MaterialTexture {
    std::string name;  // the sampler2D uniform in the shader
    Handle<Image> image;
};

// A switch of a material's shader decided by one float of its uniform block: the renderer
// defines `name` as `true` when that float is above `above`, else `false`, in both stages, and
// keeps one program per combination. Code behind a switch that is off is compiled out: a software
// rasteriser runs both sides of a branch under a mask, so an unused feature would cost in full.
// A shader can fall back to the run-time test with `#ifndef name`. With a count limit the switch
// is a number instead: the float's integer part clamped to 0..limit (a loop count, so the
// compiler can unroll the loop).
struct ShaderSwitch {
    std::string name;
    std::size_t offset = 0;  // bytes into the uniform block, a multiple of 4
    float above = 0;
    int count_limit = 0;  // above 0: defined as a count, not as true or false
};

// A GLSL program plus its values. Shaders are named by asset path (read through the asset
// server: loose files or "embedded://") or given as source text.
struct Material {
    std::string vertex_shader;    // path; empty: the engine's mesh vertex stage
    std::string fragment_shader;  // path; empty: the standard colour material
    std::string vertex_source;    // source text, used when the path is empty
    std::string fragment_source;
    AlphaMode alpha_mode = AlphaMode::Blend;
    ColorTarget target = ColorTarget::First;
    std::vector<Vec4> uniforms;  // the std140 block `Material`, vec4 by vec4
    std::vector<MaterialTexture> textures;
    std::vector<ShaderSwitch> switches;

    // The standard colour material: `texture` (white when null) times `tint`, alpha blended.
    static Material color(Srgba tint, Handle<Image> texture = kWhiteImage);

    // Copies a record made only of 16-byte vectors into the uniform block.
    template <class T>
    void set_uniforms(const T& record) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(Vec4) == 0,
                      "a uniform record is whole vec4s");
        uniforms.resize(sizeof(T) / sizeof(Vec4));
        std::memcpy(static_cast<void*>(uniforms.data()), &record, sizeof(T));
    }
};

struct MeshMaterial2d {
    Handle<Material> material;
};

// Next to a Sprite: the sprite is drawn by the material's fragment stage instead of the plain
// sprite one, still batched, trimmed to its picture's covered part and cut from its atlas cell
// like any sprite. The stage sees its picture as `uniform sampler2D sprite_texture;` (the
// material's own textures follow it), `uv` and `world_position` (z 0) as for a mesh, mesh_tag 0,
// and `vertex_color` = `params` as given: no tint, no sRGB decoding. The material's vertex stage
// is not used. Sprites sharing a picture and a material share a draw.
struct SpriteMaterial {
    Handle<Material> material;
    Vec4 params;
};

}  // namespace engine
