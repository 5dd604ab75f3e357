// A swaying plant's pixels: each picture row shifted by a whole number of picture pixels,
// growing toward the top, so the bend never blurs.
layout(std140) uniform Material {
    vec4 tint;
    vec4 look;
    vec4 wind;
    vec4 walkers[8];
};
uniform sampler2D picture;
flat in vec4 v_plant;
flat in vec4 v_bend;

void main() {
    vec2 dims = vec2(textureSize(picture, 0));
    vec2 q = world_position.xy - v_plant.xy;
    float height = v_plant.w * (1.0 - v_bend.y);
    if (q.y < 0.0 || q.y >= height) discard;
    float row = floor((1.0 - q.y / height) * dims.y);
    float up = 1.0 - (row + 0.5) / dims.y;
    float pixel = v_plant.z / dims.x;
    float shift = round(v_bend.x * up * up / pixel) * pixel;
    float u = (q.x - shift) / v_plant.z + 0.5;
    if (v_bend.w > 0.5) u = 1.0 - u;
    if (u < 0.0 || u >= 1.0) discard;
    vec4 colour = texelFetch(picture, ivec2(int(u * dims.x), int(row)), 0) * tint;
    float alpha = colour.a * v_bend.z;
    if (alpha < 0.01) discard;
    frag_color = vec4(colour.rgb, alpha);
}
