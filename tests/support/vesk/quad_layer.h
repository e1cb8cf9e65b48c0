// Coloured quads for instance-layer tests and benchmarks: the 20-byte instance record (corners in
// normalised device coordinates and an RGBA8 colour) and a pipeline that expands each instance into
// two triangles in the vertex shader, one instance-rate vertex binding.
//
//   test_kit::quad_pipeline quads(gpu.device);
//   vesk_StartInstanceDrawing(layer, quads.pipeline); *(test_kit::quad*)vesk_NextInstance(layer) = {...};
#pragma once

#include "vesk/vesk.h"

namespace test_kit {

// One quad: its corners in normalised device coordinates and its RGBA8 colour.
struct quad {
    float x0, y0, x1, y1;
    uint32_t colour;
};
static_assert(sizeof(quad) == 20, "four floats and a colour");

inline const char* const kQuadVertex = R"(#version 450
layout(location = 0) in vec4 rect;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec4 tint;
const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
    gl_Position = vec4(mix(rect.xy, rect.zw, corners[gl_VertexIndex]), 0.0, 1.0);
    tint = colour;
}
)";

inline const char* const kQuadFragment = R"(#version 450
layout(location = 0) in vec4 tint;
layout(location = 0) out vec4 target;
void main() { target = tint; }
)";

// Shaders and the quad pipeline: one instance-rate binding of 20-byte records.
struct quad_pipeline {
    vesk_shader_handle vertex = {}, fragment = {};
    vesk_pipeline_template_t* pipeline = nullptr;
    explicit quad_pipeline(vesk_device_t* device) {
        vertex = vesk_CreateShader(device, kQuadVertex, vesk_shader_type_vertex, "quad_vert", nullptr, 1);
        fragment = vesk_CreateShader(device, kQuadFragment, vesk_shader_type_fragment, "quad_frag", nullptr, 1);
        pipeline = vesk_CreatePipelineTemplate(device, "quads");
        vesk_SetPipelineShaders(pipeline, vertex, fragment);
        vesk_SetPipelineBlend(pipeline, vesk_BlendStateOpaque());
        vesk_SetPipelineCullMode(pipeline, 0);
        vesk_SetPipelineEnableVertexInput(pipeline);
        vesk_AddVertexInputBindingDescription(pipeline, 0, sizeof(quad), 1);
        vesk_AddVertexAttribute(pipeline, 0, 0, 109 /* R32G32B32A32 float */, 0);
        vesk_AddVertexAttribute(pipeline, 0, 1, vesk_format_r8g8b8a8_unorm, 16);
    }
    ~quad_pipeline() {
        vesk_FreePipelineTemplate(pipeline);
        vesk_FreeShader(vertex);
        vesk_FreeShader(fragment);
    }
};

} // namespace test_kit
