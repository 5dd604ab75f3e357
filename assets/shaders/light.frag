// One light source's soft radial light: a hot core and a long tail, added into the light image.
// Drawn as a sprite: vertex_color holds the linear colour (rgb) and the intensity (a).

void main() {
    float d = 2.0 * length(uv - 0.5);
    // The quad's corners add nothing: leave them before the blend.
    if (d >= 1.0) discard;
    float edge = clamp(1.0 - d, 0.0, 1.0);
    float cube = edge * edge * edge;
    float falloff = pow(edge, 2.2) * 0.8 + cube * cube * 0.25;
    float strength = falloff * vertex_color.a;
    frag_color = vec4(vertex_color.rgb * strength, strength);
}
