#version 450
#extension GL_GOOGLE_include_directive : require
// The ground plane: a square of six vertices at the floor height under the camera, reaching the
// grid's fade end on every side.
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"
#include "ground_grid_push.glsl"

layout(location = 0) out vec3 out_world;

const vec2 kCorners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, -1), vec2(1, 1), vec2(-1, 1));

void main() {
    vec2 corner = kCorners[gl_VertexIndex % 6] * max(push.fade_end, 1.0);
    vec3 world = vec3(push.camera.x + corner.x, push.floor_height, push.camera.z + corner.y);
    out_world = world;
    gl_Position = uniforms[push.uniform_index].projection * uniforms[push.uniform_index].view * vec4(world, 1.0);
}
