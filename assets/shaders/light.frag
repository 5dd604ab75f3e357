// One light source, drawn additively into the light image as a soft radial glow.
layout(std140) uniform Material {
    vec4 light;  // rgb: colour, a: intensity
};

void main() {
    float d = length(uv - vec2(0.5)) * 2.0;
    float glow = light.a * pow(clamp(1.0 - d, 0.0, 1.0), 2.0);
    frag_color = vec4(light.rgb * glow, glow);
}
