// The final image: the low-resolution world multiplied by the light reaching it, then the fog,
// a colour grade and a vignette.
layout(std140) uniform Material {
    vec4 grade;     // rgb: colour grade multiplier; a: fog strength
    vec4 fog_tint;  // rgb: fog colour
    vec4 vignette;  // x: strength, y: radius
};
uniform sampler2D world_image;
uniform sampler2D light_image;
uniform sampler2D fog_image;

void main() {
    vec3 world = texture(world_image, uv).rgb;
    vec3 light = texture(light_image, uv).rgb;
    float fog = texture(fog_image, uv).r * grade.a;
    vec3 c = mix(world * light, fog_tint.rgb, clamp(fog, 0.0, 1.0)) * grade.rgb;
    float d = length(uv - vec2(0.5)) / max(vignette.y, 1e-3);
    c *= 1.0 - vignette.x * smoothstep(0.5, 1.0, d);
    frag_color = vec4(c, 1.0);
}
