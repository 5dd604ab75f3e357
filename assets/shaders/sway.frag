// The swaying plant's picture.
uniform sampler2D plant_image;

void main() { frag_color = texture(plant_image, uv) * vertex_color; }
