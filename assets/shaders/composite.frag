// The final image of the canvas: the world times the light reaching it, a colour grade, the fog
// (shaped by warped noise, thinned above tall things, lit by the fires), exposure, vignette.
// Works in linear colour; the window target encodes to sRGB. With misc.w 1 it is the fog pass
// instead: the fog's soft parts (density, the fires' bleed) into an image an eighth the size
// each way, which the composite samples smoothly; the noise and the bleed then run on one pixel
// in 64, and only every other frame.
layout(std140) uniform Material {
    vec4 ambient;      // rgb ambient light, a strength of the light sources
    vec4 misc;         // vignette, saturation, exposure, fog pass
    vec4 fog_view;     // xy world at the screen centre, zw world size shown
    vec4 fog_grid;     // xy grid corner, zw grid size
    vec4 fog_color;    // rgb colour, a amount (0: off)
    vec4 fog_shape;    // noise scale, warp 1, warp 2, density exponent
    vec4 fog_drift;    // xy offset, z time, w break-up
    vec4 fog_height;   // xy thinning range, z use the height image, w octaves
    vec4 fog_light;    // bleed strength, hiding, bleed radius, bleed on
    vec4 fog_pass_uv;  // this frame's uv in the fog pass image: xy scale, zw offset
};
// Switches the material compiles in or out by the values above; the run-time tests otherwise.
#ifndef FOG
#define FOG (fog_color.a > 0.0)
#define FOG_NOISE (fog_drift.w > 0.0)
#define FOG_HEIGHT (fog_height.z > 0.5)
#define FOG_BLEED (fog_light.w > 0.5)
#define FOG_OCTAVES int(fog_height.w)
#define FOG_PASS (misc.w > 0.5)
#endif
uniform sampler2D world_texture;
uniform sampler2D light_texture;
uniform sampler2D fog_texture;
uniform sampler2D fog_pass_texture;
uniform sampler2D height_texture;

float hash(vec2 p) {
    vec2 q = fract(p * vec2(0.1031, 0.1030));
    vec2 r = q + dot(q, q.yx + 33.33);
    return fract((r.x + r.y) * r.x);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i), b = hash(i + vec2(1.0, 0.0)), c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p, int octaves) {
    float sum = 0.0, amplitude = 0.5, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(p);
        total += amplitude;
        p = vec2(1.6 * p.x - 1.2 * p.y, 1.2 * p.x + 1.6 * p.y) + vec2(3.7, 1.9);
        amplitude *= 0.5;
    }
    return sum / total;
}

// Two layers of domain warping: wisps rather than blobs.
float fog_shape_at(vec2 world) {
    int n = FOG_OCTAVES;
    float t = fog_drift.z;
    vec2 p = (world - fog_drift.xy) / fog_shape.x;
    vec2 q = vec2(fbm(p + vec2(0.0, 0.03 * t), n), fbm(p + vec2(5.2, 1.3 - 0.02 * t), n));
    vec2 r = vec2(fbm(p + fog_shape.y * q + vec2(1.7, 9.2), n),
                  fbm(p + fog_shape.y * q + vec2(8.3 + 0.015 * t, 2.8 + 0.015 * t), n));
    return fbm(p + fog_shape.z * r, n);
}

// The fires' light spread over a disc of 12 golden-angle samples, each the light texel it falls
// in: the light is smooth at that scale, and an unfiltered read is a quarter of the work.
vec3 bleed(vec2 at) {
    vec2 radius = fog_light.z / fog_view.zw;
    ivec2 size = textureSize(light_texture, 0);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 12; ++i) {
        float d = sqrt((float(i) + 0.5) / 12.0);
        float angle = float(i) * 2.39996;
        vec2 p = at + vec2(cos(angle), sin(angle)) * d * radius;
        sum += texelFetch(light_texture, clamp(ivec2(floor(p * vec2(size))), ivec2(0), size - 1), 0).rgb;
    }
    return sum / 12.0;
}

// rgb the fires' light through the fog (before its strength), a the fog's density.
vec4 fog_pass() {
    vec2 at = fog_view.xy + (uv - 0.5) * vec2(1.0, -1.0) * fog_view.zw;
    float g = 2.0 * textureLod(fog_texture, (at - fog_grid.xy) / fog_grid.zw, 0.0).r;
    float density = g;
    // Where the grid holds no fog the costly noise and bleed change nothing.
    if (FOG_NOISE && g > 0.0) density *= mix(1.0, 0.25 + 1.5 * fog_shape_at(at), fog_drift.w);
    density = pow(max(density, 0.0), fog_shape.w) * fog_color.a;
    vec3 firelight = vec3(0.0);
    if (FOG_BLEED && density > 0.0) firelight = bleed(uv);
    return vec4(firelight, density);
}

void main() {
    if (FOG_PASS) {
        frag_color = fog_pass();
        return;
    }
    vec3 w = texture(world_texture, uv).rgb;
    vec3 s = texture(light_texture, uv).rgb;
    vec3 light = ambient.rgb + s * ambient.a;
    float luma = dot(w, vec3(0.299, 0.587, 0.114));
    vec3 colour = mix(vec3(luma), w, misc.y) * light;

    if (FOG) {
        // The pass may be a frame old: it is read where this pixel's world point lay in its view.
        vec4 soft = textureLod(fog_pass_texture, uv * fog_pass_uv.xy + fog_pass_uv.zw, 0.0);
        float low = 0.7;
        if (FOG_HEIGHT) {
            // Two bytes of height (height.frag); read nearest, so the bytes never blend.
            vec2 bytes = floor(textureLod(height_texture, uv, 0.0).rg * 255.0 + 0.5);
            float h = (bytes.r * 256.0 + bytes.g) * (256.0 / 65535.0);
            low = 1.0 - smoothstep(fog_height.x, fog_height.y, h);
        }
        float amount = clamp(soft.a * low, 0.0, 1.0);
        vec3 firelight = vec3(0.0);
        if (FOG_BLEED) firelight = soft.rgb * ambient.a * fog_light.x;
        vec3 lit_fog = fog_color.rgb * ambient.rgb + firelight;
        colour = colour * (1.0 - amount * fog_light.y) + lit_fog * amount;
    }

    colour *= misc.z;
    float e = length((uv - 0.5) * vec2(1.0, 0.75));
    colour *= 1.0 - smoothstep(0.3, 0.75, e) * misc.x;
    frag_color = vec4(colour, 1.0);
}
