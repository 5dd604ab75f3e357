// Mesh constructors and the standard colour material.
#include "engine/scene/mesh.hpp"

namespace engine {

// Fills Mesh and Material values in memory for the plain quad and the tinted texture.
Mesh Mesh::rectangle(float w, float h) {
    Mesh m;
    float x = w / 2, y = h / 2;
    m.positions = {{-x, y, 0}, {x, y, 0}, {x, -y, 0}, {-x, -y, 0}};
    m.normals.assign(4, Vec3{0, 0, 1});
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // With y up, both triangles run counter-clockwise: top-left, bottom-left, bottom-right, then
    // top-left, bottom-right, top-right.
    m.indices = std::vector<std::uint16_t>{0, 3, 2, 0, 2, 1};
    return m;
}

std::size_t Mesh::index_count() const {
    return std::visit([](const auto& v) { return v.size(); }, indices);
}

Material Material::color(Srgba tint, Handle<Image> texture) {
    Material m;
    LinearRgba c = tint.to_linear();
    // One vec4, matching the single tint member of the block in the source below.
    m.uniforms = {Vec4{c.red, c.green, c.blue, c.alpha}};
    m.textures = {{"color_texture", texture}};
    m.fragment_source =
        "layout(std140) uniform Material { vec4 tint; };\n"
        "uniform sampler2D color_texture;\n"
        "void main() { frag_color = texture(color_texture, uv) * tint * vertex_color; }\n";
    return m;
}

}  // namespace engine
