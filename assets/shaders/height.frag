// A height stand-in of the fog: the sprite's outline carrying its height above its feet; the
// height image's clear value 0 is bare ground. vertex_color holds the heights at the quad's
// lower and upper edge (x, y) and the texture v of those edges (z, w): the height follows v, so
// it is the same however much of the quad the renderer draws. The image has 8 bits a channel:
// the height, 0 to 256 world units, goes in 16 bits, red the high byte, green the low.
uniform sampler2D sprite_texture;

void main() {
    if (texture(sprite_texture, uv).a < 0.5) discard;
    float span = vertex_color.w - vertex_color.z;
    float h = span != 0.0 ? mix(vertex_color.x, vertex_color.y, (uv.y - vertex_color.z) / span) : vertex_color.x;
    float v = floor(clamp(h / 256.0, 0.0, 1.0) * 65535.0 + 0.5);
    float high = floor(v / 256.0);
    frag_color = vec4(high / 255.0, (v - high * 256.0) / 255.0, 0.0, 1.0);
}
