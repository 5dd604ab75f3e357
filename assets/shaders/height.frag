// A height stand-in of the fog: the sprite's outline carrying its height (vertex colour red)
// above its feet; the height image's clear value 0 is bare ground.
uniform sampler2D picture;

void main() {
    if (texture(picture, uv).a < 0.5) discard;
    frag_color = vec4(vertex_color.r, 0.0, 0.0, 1.0);
}
