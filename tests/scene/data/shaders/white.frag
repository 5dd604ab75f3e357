void main() { frag_color = vec4(1.0); }
