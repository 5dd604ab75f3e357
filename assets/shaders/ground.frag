// A ground area: its picture repeated in world space, the border eaten in whole 8-pixel blocks
// by noise with a darker rim; water drifts, wobbles and glints in whole pixels.
layout(std140) uniform Material {
    vec4 area;   // xy minimum corner, zw size
    vec4 shape;  // xy picture size in the world, z edge width, w seed
    vec4 flags;  // x water
};
// A switch the material compiles in or out by the value above; the run-time test otherwise.
#ifndef WATER
#define WATER (flags.x > 0.5)
#endif
uniform sampler2D ground_texture;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i), b = hash(i + vec2(1.0, 0.0)), c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

void main() {
    float t = globals.time.x;
    vec2 p = floor(world_position.xy) + 0.5;
    vec2 block = floor(p / 8.0) * 8.0 + 4.0;
    vec2 local = block - area.xy;
    float e = min(min(local.x, local.y), min(area.z - local.x, area.w - local.y));
    // The noise lies in 0..1: deeper inside than the widest edge and its rim it cannot matter,
    // and most of a screen of ground skips it.
    bool near_edge = e < max(shape.z, 0.0) + 2.0;
    float ragged = 0.0;
    if (near_edge) {
        vec2 seed = vec2(17.0 * shape.w, 31.0 * shape.w);
        ragged = noise(block * 0.06 + seed) * 0.75 + noise(block * 0.19 + seed) * 0.25;
        if (e < ragged * shape.z) discard;
    }

    vec2 at = vec2(p.x, -p.y);
    if (WATER) at += floor(vec2(3.0 * t, sin(0.05 * p.x + 1.3 * t) * 1.5));
    vec4 colour = texture(ground_texture, fract(at / shape.xy));
    if (WATER && hash(floor(p / 3.0) + floor(1.5 * t)) > 0.985)
        colour.rgb = min(colour.rgb + vec3(0.25, 0.3, 0.3), 1.0);
    if (near_edge && e < ragged * shape.z + 2.0) colour.rgb *= 0.82;
    frag_color = colour;
}
