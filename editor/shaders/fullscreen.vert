#version 450
// One triangle covering the target (three vertices, no vertex input): uv runs 0 to 1 across the
// target, (0, 0) at its top left.
layout(location = 0) out vec2 out_uv;

void main() {
    vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    out_uv = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
