// A sprite's proxy in the height image of the height fog: where the picture is solid, its
// height above the sprite's feet.
layout(std140) uniform Material {
    vec4 body;  // x: sprite height in world units
};
uniform sampler2D sprite_image;

void main() {
    if (texture(sprite_image, uv).a < 0.5) discard;
    frag_color = vec4((1.0 - uv.y) * body.x / 255.0, 0.0, 0.0, 1.0);
}
