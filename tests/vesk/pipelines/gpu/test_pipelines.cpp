// Pipelines and compute objects built by the driver with the validation layer watching: one
// pipeline per rendering description, templates of every shape (no fragment shader, depth only,
// vertex input, depth bias, multisampled passes) building without a validation message, a shader
// without SPIR-V refused once, hot reload dropping pipelines in every context, and compute objects
// built, refused and released by device updates.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "commands/command_list.h"
#include "context/context.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"
#include "resources/shaders.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

using test_kit::count_lines_with;
using test_kit::test_device;
using test_kit::stdout_of;

// Builds pipelines and compute objects on a real driver and judges them by returned pointers,
// cache contents, log lines and the validation error count. The graphics tests start from
// gpu_pipelines, which owns the device, a context and the shaders; each describes a pass with
// pass_list and hands it to vesk_GetPipeline with a template. That call looks in the context's
// cache and builds on a miss, so repeated calls, freed templates and reloaded shaders show up as
// changes in the cache or in the number of "Built pipeline" lines. Nothing is drawn or dispatched.
const char* const kVertex =
    "#version 450\nvoid main() { gl_Position = vec4(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1), 0.0, 1.0); }\n";
// Takes a vec2 and a vec4 from a vertex buffer, so a template using it must describe both
// attributes. Its output at location 0 feeds kTintFragment.
const char* const kVertexWithInput =
    "#version 450\nlayout(location = 0) in vec2 position;\nlayout(location = 1) in vec4 colour;\n"
    "layout(location = 0) out vec4 tint;\nvoid main() { tint = colour; gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n";
const char* const kTintFragment =
    "#version 450\nlayout(location = 0) in vec4 tint;\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = tint; }\n";
// Differs from kFragment in its constants alone, so it can replace that source in a file on reload
// without changing the shader's interface.
const char* const kOtherFragment =
    "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(0.0, 0.5, 1.0, 1.0); }\n";
// An empty main is enough here, because the object is created and released but not run.
const char* const kCompute =
    "#version 450\nlayout(local_size_x = 64) in;\nlayout(push_constant) uniform Push { uint base; } push;\n"
    "void main() {}\n";

// Vulkan format numbers as plain uint32_t, the type in which pass_list takes its colour and depth
// formats.
enum : uint32_t { kRgba8 = 37, kBgra8 = 44, kRg32f = 103, kRgba32f = 109, kD32 = 126 };

// Everything but the 2 MiB of context memory stays zero.
vesk_create_context_info_t headless_info() {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    return info;
}

// What a pass records into: its colour formats, depth format and sample count.
vesk_command_list_t pass_list(vesk_context_t* context, std::initializer_list<uint32_t> colors, uint32_t depth = 0,
                              uint32_t samples = 1) {
    // Zeroing matters, as the loop below uses the attachment count both as index and as total:
    // {kRgba8, kBgra8} fills slots 0 and 1 and leaves the count at 2. A depth format of 0 means no
    // depth attachment. The list carries just enough for a pipeline lookup; no command buffer is
    // begun, so it cannot be recorded into.
    vesk_command_list_t list = {};
    list.context = context;
    list.device = context->device;
    for (uint32_t format : colors) list.rendering.color_formats[list.rendering.color_attachment_count++] = format;
    list.rendering.depth_format = depth;
    list.rendering.sample_count = samples;
    return list;
}

// Writes a file with a modification time of its own, so a reload sees every change.
void write_file(const std::string& path, const std::string& text, long seconds) {
    // The unnamed stream is closed at the end of this statement. The time must be set after that,
    // since a later flush would replace it with the current time.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A device on lavapipe with a headless context and the shaders the tests draw with.
struct gpu_pipelines {
    // Declared first and therefore destroyed last: the destructor's body destroys the context
    // while the device still exists.
    test_device gpu;
    vesk_context_t* context = nullptr;
    vesk_shader_handle vertex, vertex_with_input, fragment, tint_fragment;

    gpu_pipelines() {
        // Without a device the context stays null and ready() is false, so the test stops at its
        // first assertion.
        if (!gpu.device) return;
        vesk_create_context_info_t info = headless_info();
        context = vesk_CreateHeadlessContext(gpu.device, &info);
        vertex = vesk_CreateShader(gpu.device, kVertex, vesk_shader_type_vertex, "corner", nullptr, 1);
        vertex_with_input = vesk_CreateShader(gpu.device, kVertexWithInput, vesk_shader_type_vertex, "points", nullptr, 1);
        fragment = vesk_CreateShader(gpu.device, kFragment, vesk_shader_type_fragment, "orange", nullptr, 1);
        tint_fragment = vesk_CreateShader(gpu.device, kTintFragment, vesk_shader_type_fragment, "tint", nullptr, 1);
    }
    ~gpu_pipelines() {
        if (context) vesk_DestroyContext(context);
    }
    // The order matters: the shader lookups are reached only once the device and context are known
    // to exist.
    bool ready() const { return gpu.device && context && vesk_GetShader(vertex) && vesk_GetShader(fragment); }
    // Counts builds of all templates in the log, so a lookup answered from the cache leaves the
    // number unchanged.
    uint32_t built_lines() const { return count_lines_with(gpu.log_text(), "Built pipeline "); }
};

TEST(GpuPipelines, EachRenderingDescriptionGetsItsOwnPipeline) {
    gpu_pipelines p;
    ASSERT_TRUE(p.ready()) << p.gpu.log_text();
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(p.gpu.device, "orange");
    vesk_SetPipelineShaders(t, p.vertex, p.fragment);
    // The two lists differ in colour format alone, which must be enough to need separate
    // pipelines.
    vesk_command_list_t rgba = pass_list(p.context, {kRgba8});
    vesk_command_list_t bgra = pass_list(p.context, {kBgra8});

    vesk_pipeline_t* first = vesk_GetPipeline(t, &rgba);
    vesk_pipeline_t* second = vesk_GetPipeline(t, &bgra);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The second round of lookups must return the same pointers; with four calls made, the log
    // still shows two builds.
    EXPECT_EQ(vesk_GetPipeline(t, &rgba), first);
    EXPECT_EQ(vesk_GetPipeline(t, &bgra), second);
    EXPECT_EQ(p.built_lines(), 2u) << p.gpu.log_text();
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), "Built pipeline orange"), 2u);
    EXPECT_EQ(vesk__vec_count(p.context->pipeline_cache.pairs), 2u);
    vesk_FreePipelineTemplate(t);
    // Freeing the template also removes its pipelines from the context's cache, so no entry is
    // left naming a freed template.
    EXPECT_EQ(vesk__vec_count(p.context->pipeline_cache.pairs), 0u);
}

TEST(GpuPipelines, TemplatesOfEveryShapeBuildWithoutAValidationMessage) {
    gpu_pipelines p;
    ASSERT_TRUE(p.ready()) << p.gpu.log_text();
    struct shape_case {
        const char* name;
        std::function<void(vesk_pipeline_template_t*)> set_up;
        vesk_command_list_t list;
    };
    // Each case pairs a function that fills in the template with the pass it is built for. The
    // functions hold p by reference, which is fine as the table does not outlive it.
    const shape_case cases[] = {
        // No fragment stage, yet a colour attachment: the pass still gets one (silent) blend state per attachment.
        {"no fragment shader, colour pass", [&](vesk_pipeline_template_t* t) { vesk_SetPipelineVertShader(t, p.vertex); },
         pass_list(p.context, {kRgba8}, kD32)},
        {"no fragment shader, two colours", [&](vesk_pipeline_template_t* t) { vesk_SetPipelineVertShader(t, p.vertex); },
         pass_list(p.context, {kRgba8, kRgba32f})},
        {"depth only", [&](vesk_pipeline_template_t* t) {
             vesk_SetPipelineVertShader(t, p.vertex);
             vesk_SetPipelineDepthTest(t, 1, 1);
         },
         pass_list(p.context, {}, kD32)},
        {"vertex input and depth bias", [&](vesk_pipeline_template_t* t) {
             vesk_SetPipelineShaders(t, p.vertex_with_input, p.tint_fragment);
             // The stride of 24 bytes is a vec2 of 8 followed by a vec4 of 16, which is why the
             // second attribute below starts at offset 8. Formats and locations have to match the
             // inputs of kVertexWithInput.
             vesk_AddVertexInputBindingDescription(t, 0, 24, 0);
             vesk_AddVertexAttribute(t, 0, 0, kRg32f, 0);
             vesk_AddVertexAttribute(t, 0, 1, kRgba32f, 8);
             vesk_SetPipelineDepthBias(t, 1);
             vesk_SetPipelineDepthTest(t, 1, 0);
         },
         pass_list(p.context, {kRgba8}, kD32)},
        {"four samples", [&](vesk_pipeline_template_t* t) { vesk_SetPipelineShaders(t, p.vertex, p.fragment); },
         pass_list(p.context, {kRgba8}, kD32, 4)},
        {"lines, culled, blended", [&](vesk_pipeline_template_t* t) {
             vesk_SetPipelineShaders(t, p.vertex, p.fragment);
             vesk_SetPipelineTopology(t, 1);
             vesk_SetPipelineCullMode(t, 2);
             // A single blend setting is given although the pass has two colour attachments, so
             // the build has to apply it to both.
             vesk_SetPipelineBlend(t, vesk_AdditiveBlendState());
         },
         pass_list(p.context, {kRgba8, kBgra8})},
    };
    for (const shape_case& c : cases) {
        // Adds the shape's name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(p.gpu.device, c.name);
        c.set_up(t);
        // A copy, because the cases are const and vesk_GetPipeline takes a pointer to a mutable
        // list.
        vesk_command_list_t list = c.list;
        EXPECT_NE(vesk_GetPipeline(t, &list), nullptr) << p.gpu.log_text();
        EXPECT_TRUE(vesk_PipelineIsValid(t));
        // Checked apart from the pointer, since a driver can return a pipeline even when the
        // validation layer objects to its description.
        EXPECT_EQ(vesk_GetValidationErrorCount(p.gpu.device), 0u) << p.gpu.collected_messages();
        vesk_FreePipelineTemplate(t);
    }
}

TEST(GpuPipelines, AShaderWithoutSpirvIsNamedOnceAndNotTriedAgain) {
    gpu_pipelines p;
    ASSERT_TRUE(p.ready()) << p.gpu.log_text();
    // This file is never written, so the shader made from it has no SPIR-V, and the message names
    // the shader by this path.
    std::string missing = p.gpu.folder.path + "/missing.spv";
    vesk_shader_handle empty = vesk_CreateShaderFromBinaryFile(p.gpu.device, missing.c_str(), vesk_shader_type_vertex);
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(p.gpu.device, "nospv");
    vesk_SetPipelineShaders(t, empty, p.fragment);
    vesk_command_list_t list = pass_list(p.context, {kRgba8});

    vesk_pipeline_t* pipeline = nullptr;
    // Console output is captured per call and the device log is read separately, so the test can
    // tell which call printed and how often the reason was logged.
    std::string printed = stdout_of([&] { pipeline = vesk_GetPipeline(t, &list); });
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_NE(printed.find("Unable to build and cache pipeline [nospv]"), std::string::npos) << printed;
    std::string expected = "Vertex shader [" + missing + "] in pipeline [nospv] did not have any spv data, make sure it's compiled.";
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), expected), 1u) << p.gpu.log_text();

    // The failure is remembered for this template and pass: the second lookup still returns null,
    // but prints nothing and logs nothing more. Without that, a broken shader would repeat its
    // message at every lookup.
    printed = stdout_of([&] { pipeline = vesk_GetPipeline(t, &list); });
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), expected), 1u);

    // A template without any vertex shader is refused the same way, never handed to the driver.
    vesk_pipeline_template_t* bare = vesk_CreatePipelineTemplate(p.gpu.device, "bare");
    // The captured output is dropped here; the log line below carries the reason.
    stdout_of([&] { pipeline = vesk_GetPipeline(bare, &list); });
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), "Pipeline [bare] has no vertex shader"), 1u);
    vesk_FreePipelineTemplate(bare);
    vesk_FreePipelineTemplate(t);
}

TEST(GpuPipelines, TouchingAShaderFileDropsItsPipelinesInEveryContext) {
    gpu_pipelines p;
    ASSERT_TRUE(p.ready()) << p.gpu.log_text();
    vesk_create_context_info_t info = headless_info();
    vesk_context_t* second = vesk_CreateHeadlessContext(p.gpu.device, &info);
    ASSERT_NE(second, nullptr);
    std::string path = p.gpu.folder.path + "/tint.frag";
    // The explicit times 100 and 101 make the two versions differ even when both are written
    // within the same clock tick.
    write_file(path, kFragment, 100);
    vesk_shader_handle tint = vesk_CreateShaderFromFile(p.gpu.device, path.c_str(), "tint", vesk_shader_type_fragment, nullptr, 1);
    // Watching is switched on for this shader, and the checks below count it alone.
    vesk_SetShaderHotReload(tint, 1);
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(p.gpu.device, "tinted");
    vesk_SetPipelineShaders(t, p.vertex, tint);
    // The control: it shares the vertex shader but not the reloaded fragment shader, so its
    // pipelines must survive.
    vesk_pipeline_template_t* steady = vesk_CreatePipelineTemplate(p.gpu.device, "steady");
    vesk_SetPipelineShaders(steady, p.vertex, p.fragment);

    vesk_context_t* contexts[] = {p.context, second};
    for (vesk_context_t* context : contexts) {
        vesk_command_list_t list = pass_list(context, {kRgba8});
        ASSERT_NE(vesk_GetPipeline(t, &list), nullptr);
        ASSERT_NE(vesk_GetPipeline(steady, &list), nullptr);
    }
    EXPECT_EQ(vesk_CheckShaderHotReload(p.gpu.device), 0u); // the file has not changed
    // Two templates in two contexts, each context with its own cache, make four builds.
    EXPECT_EQ(p.built_lines(), 4u);

    write_file(path, kOtherFragment, 101);
    // The result counts reloaded shaders, not dropped pipelines: one shader here, though a
    // pipeline goes in each of the two contexts.
    EXPECT_EQ(vesk_CheckShaderHotReload(p.gpu.device), 1u);
    for (vesk_context_t* context : contexts) {
        const vesk_pipeline_cache_t& cache = context->pipeline_cache;
        ASSERT_EQ(vesk__vec_count(cache.pairs), 1u);
        // A pair stores an index into the pipelines array, so the surviving pipeline is reached
        // through it and not by assuming slot 0.
        EXPECT_EQ(cache.pipelines[cache.pairs[0].index]->pipeline_template, steady);
        vesk_command_list_t list = pass_list(context, {kRgba8});
        EXPECT_NE(vesk_GetPipeline(t, &list), nullptr);
    }
    // Two builds before the reload and two after it; the steady template stays at its first two.
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), "Built pipeline tinted"), 4u); // built again in both
    EXPECT_EQ(count_lines_with(p.gpu.log_text(), "Built pipeline steady"), 2u);
    vesk_FreePipelineTemplate(t);
    vesk_FreePipelineTemplate(steady);
    // This context is not owned by gpu_pipelines, so it must be destroyed here, before p takes the
    // device down.
    vesk_DestroyContext(second);
}

TEST(GpuCompute, ComputeObjectsAreBuiltRefusedAndReleasedByDeviceUpdates) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_shader_handle shader = vesk_CreateShader(gpu.device, kCompute, vesk_shader_type_compute, "nothing", nullptr, 1);
    vesk_compute_handle handle = vesk_CreateCompute(gpu.device, shader);
    ASSERT_NE(vesk_GetCompute(handle), nullptr) << gpu.log_text();

    std::string missing = gpu.folder.path + "/missing.spv";
    vesk_shader_handle empty = vesk_CreateShaderFromBinaryFile(gpu.device, missing.c_str(), vesk_shader_type_compute);
    vesk_compute_handle refused = vesk_CreateCompute(gpu.device, empty);
    // A refused object comes back as the zero handle, and the count below shows that it takes no
    // place in the store.
    EXPECT_EQ(refused.value, 0u);
    EXPECT_EQ(count_lines_with(gpu.log_text(), "Compute shader [" + missing + "] has no spv data"), 1u) << gpu.log_text();
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_compute_pipelines), 1u);

    // Freeing only queues the object. The second call must not queue it again, or it would be
    // released twice.
    vesk_FreeCompute(handle);
    vesk_FreeCompute(handle); // queued once
    EXPECT_NE(vesk_GetCompute(handle), nullptr); // usable until an update releases it
    // Release happens inside device updates, and three are enough for it; afterwards the old
    // handle looks up as null.
    for (int i = 0; i < 3; ++i) vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_GetCompute(handle), nullptr);
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_compute_pipelines), 0u);
    // The shader keeps a list of the compute objects built from it, and release must take the
    // object off that list so that no pointer to it remains.
    EXPECT_EQ(vesk__vec_count(vesk_GetShader(shader)->computes), 0u);

    // One left alive is destroyed with the device.
    EXPECT_NE(vesk_GetCompute(vesk_CreateCompute(gpu.device, shader)), nullptr);
}

} // namespace
