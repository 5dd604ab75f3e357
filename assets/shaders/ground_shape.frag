// A free-form ground shape (a path of a width, or a closed polygon): a ragged edge in whole
// pixels; water with an earthen bank, depth shading, foam and glints; land that thins out at
// its fringe and mixes a second picture in world-space patches.
layout(std140) uniform Material {
    vec4 points[64];  // xy used
    vec4 shape;       // point count, path width (0: polygon), edge width, seed
    vec4 look;        // xy picture size in the world, z water, w bank width
    vec4 mix_flags;   // x patches of the variant picture
};
// Switches the material compiles in or out by the values above; the run-time tests otherwise.
#ifndef WATER
#define WATER (look.z > 0.5)
#define PATCHES (mix_flags.x > 0.5)
#endif
uniform sampler2D ground_texture;
uniform sampler2D bank_texture;
uniform sampler2D variant_texture;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i), b = hash(i + vec2(1.0, 0.0)), c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// The squared distance: the smallest is found first and its root taken once.
float segment_distance2(vec2 q, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(q - a, ab) / max(dot(ab, ab), 0.0001), 0.0, 1.0);
    vec2 off = q - (a + ab * t);
    return dot(off, off);
}

// Positive inside. Each point is read once, carried over as the next edge's start (a software
// rasteriser reads an indexed uniform lane by lane and divides lane by lane for a modulo).
float signed_distance(vec2 q) {
    int n = clamp(int(shape.x), 0, 64);
    float best = 1e18;
    if (shape.y > 0.0) {
        vec2 a = points[0].xy;
        for (int i = 1; i < n; ++i) {
            vec2 b = points[i].xy;
            best = min(best, segment_distance2(q, a, b));
            a = b;
        }
        return shape.y / 2.0 - sqrt(best);
    }
    bool inside = false;
    vec2 a = points[max(n - 1, 0)].xy;
    for (int i = 0; i < n; ++i) {
        vec2 b = points[i].xy;
        best = min(best, segment_distance2(q, a, b));
        if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        a = b;
    }
    return inside ? sqrt(best) : -sqrt(best);
}

void main() {
    float t = globals.time.x;
    vec2 p = floor(world_position.xy) + 0.5;
    vec2 block = floor(p) + 0.5;
    vec2 seed = vec2(17.0 * shape.w, 31.0 * shape.w);
    float ragged = noise(block * 0.045 + seed) * 0.6 + noise(block * 0.15 + seed) * 0.25 + noise(block * 0.5 + seed) * 0.15;
    float d = signed_distance(block) - ragged * shape.z;
    vec2 flipped = vec2(p.x, -p.y);

    if (WATER) {
        float bank = look.w;
        if (d < -bank) discard;
        if (d < 0.0) {
            vec4 earth = texture(bank_texture, fract(flipped / 192.0));
            float wet = clamp(1.0 + d / bank, 0.0, 1.0);
            frag_color = vec4(earth.rgb * (1.0 - 0.45 * wet), 1.0);
            return;
        }
        vec2 drift = floor(vec2(3.0 * t, sin(0.05 * p.x + 1.3 * t) * 1.5));
        vec3 colour = texture(ground_texture, fract((flipped + drift) / look.xy)).rgb;
        colour *= 1.0 - 0.18 * clamp(d / 96.0, 0.0, 1.0);
        if (d < 2.0) {
            if (hash(floor(p / 2.0) + floor(2.0 * t)) > 0.55) colour = mix(colour, vec3(0.7, 0.8, 0.82), 0.35);
        } else if (hash(floor(p / 2.0) + floor(1.5 * t)) > 0.996) {
            colour = min(colour + vec3(0.12, 0.15, 0.15), 1.0);
        }
        frag_color = vec4(colour, 1.0);
        return;
    }

    float fringe = min(6.0, 3.0 * shape.z);
    if (d < -fringe || (d < fringe && hash(block + seed) * 2.0 * fringe > d + fringe)) discard;
    vec4 colour = texture(ground_texture, fract(flipped / look.xy));
    if (PATCHES) {
        float patches = noise(block * 0.006) * 0.7 + noise(block * 0.03 + 7.0) * 0.3;
        if (patches + (hash(block) - 0.5) * 0.06 > 0.52) {
            vec2 shifted = p + look.xy / 3.0;
            colour = texture(variant_texture, fract(vec2(shifted.x, -shifted.y) / look.xy));
        }
        colour.rgb *= 0.9 + 0.18 * noise(block * 0.004 + 31.0);
    }
    if (d < 2.0) colour.rgb *= 0.82;
    frag_color = colour;
}
