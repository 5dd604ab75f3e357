// A height stand-in of the fog: the sprite's outline carrying its height (vertex colour red)
// above its feet; the height image's clear value 0 is bare ground. The image has 8 bits a
// channel: the height, 0 to 256 world units, goes in 16 bits, red the high byte, green the low.
uniform sampler2D picture;

void main() {
    if (texture(picture, uv).a < 0.5) discard;
    float v = floor(clamp(vertex_color.r / 256.0, 0.0, 1.0) * 65535.0 + 0.5);
    float high = floor(v / 256.0);
    frag_color = vec4(high / 255.0, (v - high * 256.0) / 255.0, 0.0, 1.0);
}
