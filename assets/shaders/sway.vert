// A plant that sways in the wind and leans away from walkers, derived from its root position
// alone: the top of the picture moves, the root stays.
layout(std140) uniform Material {
    vec4 wind;    // x: strength, y: speed
    vec4 walker;  // xy: nearest walker's world position, z: push radius, w: push strength
};
out vec3 world_position;
out vec2 uv;
out vec4 vertex_color;
flat out uint mesh_tag;

void main() {
    vec4 root = mesh_world(vec3(0.0));
    float top = clamp(0.5 - a_uv.y, 0.0, 1.0) * 2.0;  // 0 at the root row, 1 at the top
    float phase = root.x * 0.07 + root.y * 0.03;
    float sway = sin(globals.time.x * wind.y + phase) * wind.x;
    vec2 away = root.xy - walker.xy;
    float near = 1.0 - clamp(length(away) / max(walker.z, 1e-3), 0.0, 1.0);
    float lean = sign(away.x) * near * walker.w;
    vec4 p = mesh_world(a_position);
    p.x += (sway + lean) * top;
    world_position = p.xyz;
    uv = a_uv;
    vertex_color = a_color;
    mesh_tag = i_tag;
    gl_Position = globals.view_proj * p;
}
