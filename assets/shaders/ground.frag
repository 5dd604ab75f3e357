// A ground area (path, cobblestone, pond) over the base ground: its picture repeats in world
// space, and its border is eaten by noise, decided on whole world pixels.
layout(std140) uniform Material {
    vec4 area;     // world rectangle: min x, min y, max x, max y
    vec4 pattern;  // x: picture size in world units, y: border width, z: noise scale
};
uniform sampler2D ground_image;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main() {
    vec2 px = floor(world_position.xy);
    float edge = min(min(px.x - area.x, area.z - px.x), min(px.y - area.y, area.w - px.y));
    if (edge < pattern.y * hash(floor(px / max(pattern.z, 1.0)))) discard;
    frag_color = texture(ground_image, px / max(pattern.x, 1.0)) * vertex_color;
}
