// A free-form ground shape (a path along points, or a polygon such as a river or pond): a
// noise-eaten edge, wet earth along it, and a foam line for water. The mesh's uv.y runs from 0
// at the edge to 1 inside.
layout(std140) uniform Material {
    vec4 look;  // x: picture size in world units, y: wet band, z: foam band, w: 1 for water
    vec4 wet;   // rgb: wet earth colour
};
uniform sampler2D ground_image;

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
    vec2 px = floor(world_position.xy);
    float inside = uv.y - 0.15 * hash(floor(px / 3.0));
    if (inside < 0.0) discard;
    vec4 c = texture(ground_image, px / max(look.x, 1.0));
    if (inside < look.y) c.rgb = mix(wet.rgb, c.rgb, inside / max(look.y, 1e-3));
    if (look.w > 0.5 && inside < look.z) c.rgb = mix(c.rgb, vec3(0.92, 0.95, 0.97), 0.6);
    frag_color = c * vertex_color;
}
