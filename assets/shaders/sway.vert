// A plant that bends in the wind and away from walkers. Root, size, opacity and mirroring come
// from the instance (transform and mesh tag), so every plant of a kind shares one material.
layout(std140) uniform Material {
    vec4 tint;
    vec4 look;        // stiffness, reach, time, walker count
    vec4 wind;        // xy velocity
    vec4 walkers[8];  // xy feet, zw velocity
};
uniform sampler2D picture;
flat out vec4 v_plant;  // root xy, size xy
flat out vec4 v_bend;   // bend, press, opacity, mirror

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main() {
    vec2 root = i_translation.xy;
    vec2 size = vec2(length(i_linear.xy), length(i_linear.zw));
    float stiffness = look.x, reach = look.y, time = look.z;
    float strength = length(wind.xy);
    vec2 along = wind.xy / max(strength, 0.001);
    float seed = hash(vec2(floor(root.y), floor(root.x / 8.0)));
    float phase = time * (1.4 + 0.6 * seed) + 6.283 * seed - dot(root, along) * 0.025;
    float sway = sin(phase) + 0.3 * sin(0.4 * phase + 1.7);
    float tall = clamp(size.y / 16.0, 0.5, 2.5);
    float bend = (clamp(wind.x / 25.0, -1.0, 1.0) * 1.5 + sway * (0.6 + 0.08 * strength)) * tall * stiffness;

    float push = 0.0, press = 0.0;
    int count = min(8, int(look.w));
    for (int i = 0; i < count; ++i) {
        vec2 off = root - walkers[i].xy;
        float reach_x = size.x / 2.0 + 10.0;
        float near = 1.0 - smoothstep(0.0, 1.0, length(vec2(off.x / reach_x, off.y / 9.0)));
        if (near <= 0.0) continue;
        float away = off.x / reach_x + walkers[i].z / 120.0;
        float side = away >= 0.0 ? 1.0 : -1.0;
        push += side * near * (1.2 + length(walkers[i].zw) / 90.0);
        press = max(press, near);
    }
    bend += sign(push) * 6.0 * stiffness * (1.0 - exp(-abs(push)));
    bend = clamp(bend, -reach, reach);

    // The quad reaches out only to the side the plant bends to, by the bend and the picture pixel
    // its rounding to whole pixels may add: the rest of the reach would only be discarded.
    float pixel = size.x / float(max(textureSize(picture, 0).x, 1));
    float side = a_position.x < 0.0 ? min(bend, 0.0) - pixel : max(bend, 0.0) + pixel;
    vec2 world = root + vec2(a_position.x * size.x + clamp(side, -reach, reach), a_position.y * size.y);
    float opacity = float(i_tag & 255u) / 255.0;
    float mirror = (i_tag & 256u) != 0u ? 1.0 : 0.0;
    v_plant = vec4(root, size);
    v_bend = vec4(bend, press * 0.3 * stiffness, opacity, mirror);
    world_position = vec3(world, i_translation.z);
    uv = a_uv;
    vertex_color = a_color;
    mesh_tag = i_tag;
    gl_Position = globals.view_proj * vec4(world, 0.0, 1.0);
}
