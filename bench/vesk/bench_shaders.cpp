// Making a shader from GLSL, in milliseconds: compiling it with shaderc (no cache), and loading it
// from the disk cache instead (reading the file, the SPIR-V checks and the log line). Each on a
// small fragment shader and on a sprite shader of the editor's size (bindless textures, push
// constants, a few functions). Runs on a mock device whose shader operations are the real ones.

#include <benchmark/benchmark.h>

#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

const char* const kSmallFragment =
    "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n";

const char* const kSpriteFragment = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 3) uniform texture2DArray textures[];
layout(push_constant) uniform Push {
    uint texture_index;
    uint sampler_index;
    float intensity;
    float alpha_threshold;
} push;
layout(location = 0) in vec4 tint;
layout(location = 1) in vec3 uv_layer;
layout(location = 0) out vec4 colour;

vec3 to_linear(vec3 c) { return pow(c, vec3(2.2)); }
float soft_edge(float a) { return smoothstep(push.alpha_threshold, push.alpha_threshold + 0.05, a); }

void main() {
    vec4 texel = texture(sampler2DArray(textures[nonuniformEXT(push.texture_index)],
                                        samplers[nonuniformEXT(push.sampler_index)]), uv_layer);
    vec3 rgb = to_linear(texel.rgb) * tint.rgb * push.intensity;
    float alpha = soft_edge(texel.a) * tint.a;
    if (alpha <= 0.0) discard;
    colour = vec4(rgb * alpha, alpha);
}
)";

void BM_CompileShader(benchmark::State& state, const char* source) {
    test_kit::test_device d{test_kit::with_shaders()};
    // The first compile of a process also sets up the compiler library (about half a second):
    // left out here, as a one-off cost of start-up.
    vesk_ValidateShader(d.device, source, vesk_shader_type_fragment, "warm-up");
    for (auto _ : state) {
        vesk_shader_handle handle = vesk_CreateShader(d.device, source, vesk_shader_type_fragment, "bench", nullptr, 1);
        if (handle.value == 0) state.SkipWithError("the shader did not compile");
        vesk_FreeShader(handle);
    }
}
BENCHMARK_CAPTURE(BM_CompileShader, small, kSmallFragment)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompileShader, sprite, kSpriteFragment)->Unit(benchmark::kMillisecond);

void BM_LoadShaderFromCache(benchmark::State& state, const char* source) {
    test_kit::test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    vesk_FreeShader(vesk_CreateShader(d.device, source, vesk_shader_type_fragment, "bench", nullptr, 0)); // writes the file
    for (auto _ : state) {
        vesk_shader_handle handle = vesk_CreateShader(d.device, source, vesk_shader_type_fragment, "bench", nullptr, 0);
        if (handle.value == 0) state.SkipWithError("the shader did not load");
        vesk_FreeShader(handle);
    }
    if (d.compiles() != 1) state.SkipWithError("the cache file was not used");
}
BENCHMARK_CAPTURE(BM_LoadShaderFromCache, small, kSmallFragment)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadShaderFromCache, sprite, kSpriteFragment)->Unit(benchmark::kMillisecond);

} // namespace
