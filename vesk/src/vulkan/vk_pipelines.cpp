// The Vulkan side of pipelines: graphics pipelines built from a template for a pass's rendering
// description (with dynamic rendering, or against a classic render pass), compute pipelines, their
// backend records and their destruction, and binding either in a command list.
//
// Shader modules live only for the duration of one build. A template's vertex attributes and
// bindings are kept in the layouts of the API's descriptions, so they are passed as they stand.

#include <string.h>

#include "commands/command_list.h"
#include "core/log.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"
#include "resources/pipeline_layouts.h"
#include "resources/shaders.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_frame.h"

// Turns a pipeline template, its live shaders and a pass's rendering description into Vulkan
// pipelines, and binds the results. A graphics build zeroes one block of states on the stack,
// makes the shader stages in it, fills the fixed-function states, then adds either attachment
// formats or a render pass before creating the pipeline. A compute build takes a shorter path with
// a single stage. Both write the handle into a backend record that has to be allocated before the
// build and keeps the handle until cleanup. Other code reaches most of these operations through
// the platform table filled at the end.
static_assert(sizeof(vesk_vertex_attribute_t) == sizeof(VkVertexInputAttributeDescription) &&
                  offsetof(vesk_vertex_attribute_t, location) == offsetof(VkVertexInputAttributeDescription, location) &&
                  offsetof(vesk_vertex_attribute_t, binding) == offsetof(VkVertexInputAttributeDescription, binding) &&
                  offsetof(vesk_vertex_attribute_t, format) == offsetof(VkVertexInputAttributeDescription, format) &&
                  offsetof(vesk_vertex_attribute_t, offset) == offsetof(VkVertexInputAttributeDescription, offset),
              "a template's attributes are the API's attribute descriptions");
// fill_vertex_input casts the template's vertex_bindings pointer straight to the API's type. A
// change to the struct's size or to these offsets would make the driver read wrong strides or
// input rates, so the build stops here instead.
static_assert(sizeof(vesk_vertex_binding_t) == sizeof(VkVertexInputBindingDescription) &&
                  offsetof(vesk_vertex_binding_t, stride) == offsetof(VkVertexInputBindingDescription, stride) &&
                  offsetof(vesk_vertex_binding_t, input_rate) == offsetof(VkVertexInputBindingDescription, inputRate),
              "a template's bindings are the API's binding descriptions");
// vesk__vk_fill_pass_states copies the blend state with memcpy. Only the size is compared here, so
// the order of the members has to be kept equal to the API's by hand: two swapped 32-bit members
// would still pass.
static_assert(sizeof(vesk_color_blend_attachment_t) == sizeof(VkPipelineColorBlendAttachmentState),
              "a blend state is the API's colour-blend attachment state");

#define VESK__NO_SPIRV_FORMAT "%s shader [%s] in pipeline [%s] did not have any spv data, make sure it's compiled.\n"
#define VESK__NO_VERTEX_SHADER_FORMAT "Pipeline [%s] has no vertex shader, so it cannot be built.\n"
#define VESK__COMPUTE_NO_SPIRV_FORMAT "Compute shader [%s] has no spv data, so its compute pipeline cannot be built.\n"
// Equal to VK_LOGIC_OP_COPY. It has no effect on blending while logicOpEnable is false.
#define VESK__LOGIC_OP_COPY 3u

// Backend record of a graphics pipeline (context allocator).
struct vesk_vk_pipeline_backend_t {
    // Null from allocation until a build succeeds and null again after a failed build, so a set
    // handle is one that cleanup has to destroy.
    VkPipeline pipeline;
};

// Backend record of a compute object (device allocator).
struct vesk_vk_compute_backend_t {
    VkPipeline pipeline;
    // Zeroed with the rest of the record and not read here. It brings the size to 24 bytes: 8 for
    // the handle and 2 x 8 for this array.
    uint64_t reserved[2];
};
static_assert(sizeof(vesk_vk_compute_backend_t) == 24, "a compute backend record is 24 bytes");

// Log formats use %s, and passing a null pointer for it is undefined, so names go through here
// first.
static const char* or_empty(const char* text) { return text ? text : ""; }

// Null for a null pipeline, for one without a backend record, and for a record that holds no built
// pipeline.
VkPipeline vesk__vk_pipeline(const vesk_pipeline_t* pipeline) {
    return pipeline && pipeline->backend ? ((const vesk_vk_pipeline_backend_t*)pipeline->backend)->pipeline : VK_NULL_HANDLE;
}

// Follows the same rules as vesk__vk_pipeline but casts to the compute record. The two record
// types come from different allocators and must not be mixed.
VkPipeline vesk__vk_compute_pipeline(const vesk_compute_t* compute) {
    return compute && compute->backend ? ((const vesk_vk_compute_backend_t*)compute->backend)->pipeline : VK_NULL_HANDLE;
}

// ------------------------------------------------------------------------------------------------
// Shader stages
// ------------------------------------------------------------------------------------------------

// The modules of one build and their stages.
struct vesk_vk_stages_t {
    // Entries below count are filled, in step with stages: index 0 is the vertex stage and index
    // 1, when present, the fragment stage. There is room for these two only.
    VkShaderModule modules[2];
    VkPipelineShaderStageCreateInfo stages[2];
    // Grows only after a module has been made, so it is the exact number of modules to release,
    // even when a build stopped halfway.
    uint32_t count;
};

// A shader module of a shader's SPIR-V, made with the device's callbacks; false (logged) on failure.
static bool create_module(vesk_device_t* device, const vesk_shader_t* shader, VkShaderModule* module) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, as a multiple of four, while pCode is read as 32-bit words,
    // so the SPIR-V data must be aligned for uint32_t.
    info.codeSize = (size_t)shader->spirv_size;
    info.pCode = (const uint32_t*)shader->spirv;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_shader_module);
    VkResult result = vkCreateShaderModule(backend->device, &info, &backend->callbacks, module);
    if (result != VK_SUCCESS) *module = VK_NULL_HANDLE;
    return VESK__VK_CHECK(device, result);
}

// Adds a stage for a live shader; false when it has no SPIR-V (logged) or its module fails.
static bool add_stage(vesk_device_t* device, const vesk_pipeline_template_t* pipeline_template, const vesk_shader_t* shader,
                      VkShaderStageFlagBits stage, const char* entry_point, vesk_vk_stages_t* stages) {
    // A shader can be live and still carry no SPIR-V. Vulkan accepts no empty code, so this is
    // tested before a module is created.
    if (shader->spirv_size == 0 || !shader->spirv) {
        vesk__log(device, VESK__NO_SPIRV_FORMAT, stage == VK_SHADER_STAGE_VERTEX_BIT ? "Vertex" : "Fragment",
                  or_empty(shader->name), or_empty(pipeline_template->name));
        return false;
    }
    VkShaderModule module;
    if (!create_module(device, shader, &module)) return false;
    // The slot is claimed only now that the module exists. With the vertex stage already added,
    // count is 1, so the fragment stage gets i = 1 and count becomes 2.
    uint32_t i = stages->count++;
    stages->modules[i] = module;
    VkPipelineShaderStageCreateInfo& info = stages->stages[i];
    info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = module;
    // Only the pointer is stored, so the string has to stay alive until the pipeline has been
    // created. Both callers pass one held by the template.
    info.pName = entry_point;
    return true;
}

// The vertex stage, and the fragment stage when the template's fragment handle names a live shader
// (a null or stale one gives a pipeline without a fragment stage).
static bool make_stages(vesk_device_t* device, const vesk_pipeline_template_t* pipeline_template, vesk_vk_stages_t* stages) {
    const vesk_shader_t* vertex = vesk_GetShader(pipeline_template->vertex_shader);
    if (!vertex) {
        vesk__log(device, VESK__NO_VERTEX_SHADER_FORMAT, or_empty(pipeline_template->name));
        return false;
    }
    if (!add_stage(device, pipeline_template, vertex, VK_SHADER_STAGE_VERTEX_BIT, pipeline_template->vertex_entry_point, stages)) {
        return false;
    }
    // The zero handle is tested first, so a template without a fragment shader never reaches the
    // lookup.
    const vesk_shader_t* fragment = pipeline_template->fragment_shader.value ? vesk_GetShader(pipeline_template->fragment_shader) : nullptr;
    // No live fragment shader counts as success, but a live one without SPIR-V fails the whole
    // build.
    return !fragment || add_stage(device, pipeline_template, fragment, VK_SHADER_STAGE_FRAGMENT_BIT,
                                  pipeline_template->fragment_entry_point, stages);
}

// Runs after failed and successful builds alike. Vulkan lets a module go once pipeline creation
// has returned, and the count reset to 0 makes a second call do nothing.
static void destroy_modules(vesk_device_t* device, vesk_vk_stages_t* stages) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    for (uint32_t i = 0; i < stages->count; ++i) vkDestroyShaderModule(backend->device, stages->modules[i], &backend->callbacks);
    stages->count = 0;
}

// ------------------------------------------------------------------------------------------------
// Graphics pipelines
// ------------------------------------------------------------------------------------------------

// Everything a graphics pipeline's create info points at, filled from the template and the pass's
// rendering description.
struct vesk_vk_pipeline_states_t {
    // The create info below points at other members of this same struct, so a filled object must
    // not be copied or moved before the pipeline has been created.
    vesk_vk_stages_t stages;
    VkPipelineVertexInputStateCreateInfo vertex_input;
    VkPipelineInputAssemblyStateCreateInfo input_assembly;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineDepthStencilStateCreateInfo depth_stencil;
    vesk_vk_pass_states_t pass;
    VkDynamicState dynamic_states[3];
    VkPipelineDynamicStateCreateInfo dynamic;
    VkGraphicsPipelineCreateInfo create;
};

static void fill_vertex_input(const vesk_pipeline_template_t* t, vesk_vk_pipeline_states_t* s) {
    s->vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    // The create info points at vertex_input in either case, so sType is set before this return.
    // The counts left at zero then mean no bindings and no attributes.
    if (t->no_vertex_input) return;
    s->vertex_input.vertexBindingDescriptionCount = vesk__vec_count(t->vertex_bindings);
    // The arrays are borrowed from the template, so they must not be resized or freed until
    // creation has returned.
    s->vertex_input.pVertexBindingDescriptions = (const VkVertexInputBindingDescription*)t->vertex_bindings;
    s->vertex_input.vertexAttributeDescriptionCount = vesk__vec_count(t->vertex_attributes);
    s->vertex_input.pVertexAttributeDescriptions = (const VkVertexInputAttributeDescription*)t->vertex_attributes;
}

// Fills input assembly, viewport and depth-stencil state as well as the rasterizer. Enum values
// are cast without translation, so the template has to hold the API's own numbers.
static void fill_rasterization(const vesk_pipeline_template_t* t, vesk_vk_pipeline_states_t* s) {
    s->input_assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    s->input_assembly.topology = (VkPrimitiveTopology)t->topology;
    s->viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given. The viewport and scissor pointers stay null, which is valid
    // because fill_dynamic_states makes both dynamic; a command list has to set them before it
    // draws.
    s->viewport.viewportCount = 1;
    s->viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo& raster = s->rasterization;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.depthClampEnable = t->depth_clamp_enable;
    raster.rasterizerDiscardEnable = t->rasterizer_discard_enable;
    raster.polygonMode = (VkPolygonMode)t->polygon_mode;
    raster.cullMode = t->cull_mode;
    raster.frontFace = (VkFrontFace)t->front_face;
    raster.depthBiasEnable = t->depth_bias_enable;
    // With depth bias enabled the bias is a dynamic state, so Vulkan ignores these three values
    // and uses the ones recorded in the command buffer.
    raster.depthBiasConstantFactor = t->depth_bias_constant_factor;
    raster.depthBiasClamp = t->depth_bias_clamp;
    raster.depthBiasSlopeFactor = t->depth_bias_slope_factor;
    raster.lineWidth = t->line_width;


    VkPipelineDepthStencilStateCreateInfo& depth = s->depth_stencil;
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = t->depth_test_enable;
    depth.depthWriteEnable = t->depth_write_enable;
    depth.depthCompareOp = (VkCompareOp)t->depth_compare_op;
    depth.depthBoundsTestEnable = t->depth_bounds_test_enable;
    depth.stencilTestEnable = t->stencil_test_enable;
}

// The colour attachments of a rendering description, at most eight.
static uint32_t color_attachment_count(const vesk_rendering_description_t* r) {
    return r->color_attachment_count < VESK_MAX_COLOR_ATTACHMENTS ? r->color_attachment_count : VESK_MAX_COLOR_ATTACHMENTS;
}

// Clears its output first and depends on its arguments alone, so it can be called apart from
// fill_states. blend.pAttachments points into s itself, so s has to stay in place until the
// pipeline is created.
void vesk__vk_fill_pass_states(const vesk_pipeline_template_t* t, const vesk_rendering_description_t* r, bool has_fragment,
                               vesk_vk_pass_states_t* s) {
    memset(s, 0, sizeof(*s));
    // The pass's sample count: a pipeline must match the attachments it draws into.
    s->multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Vulkan's sample bits have the value of the count, so 4 casts to VK_SAMPLE_COUNT_4_BIT, while
    // 0 and 1 both give the one-sample bit. Other counts have to be powers of two.
    s->multisample.rasterizationSamples = r->sample_count > 1 ? (VkSampleCountFlagBits)r->sample_count : VK_SAMPLE_COUNT_1_BIT;
    // One blend state per colour attachment, as the API asks whatever the stages: the template's
    // with a fragment stage, nothing written without one.
    uint32_t count = color_attachment_count(r);
    VkPipelineColorBlendAttachmentState state = {};
    // Left at zero, the state has an empty colour write mask, which is what keeps a pipeline
    // without a fragment stage from writing colour.
    if (has_fragment) memcpy(&state, &t->blend, sizeof(state));
    // Each attachment gets the same state, so the device's independentBlend feature is not needed.
    for (uint32_t i = 0; i < count; ++i) s->blend_attachments[i] = state;
    s->blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    s->blend.logicOpEnable = VK_FALSE;
    s->blend.logicOp = (VkLogicOp)VESK__LOGIC_OP_COPY;
    s->blend.attachmentCount = count;
    s->blend.pAttachments = count ? s->blend_attachments : nullptr;
}

static void fill_dynamic_states(const vesk_pipeline_template_t* t, vesk_vk_pipeline_states_t* s) {
    uint32_t count = 0;
    s->dynamic_states[count++] = VK_DYNAMIC_STATE_VIEWPORT;
    s->dynamic_states[count++] = VK_DYNAMIC_STATE_SCISSOR;
    // count ends at 2 or 3, which is all that dynamic_states has room for. Listing depth bias only
    // when it is enabled spares other pipelines a vkCmdSetDepthBias call before drawing.
    if (t->depth_bias_enable) s->dynamic_states[count++] = VK_DYNAMIC_STATE_DEPTH_BIAS;
    s->dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    s->dynamic.dynamicStateCount = count;
    s->dynamic.pDynamicStates = s->dynamic_states;
}

// The whole create info but its rendering target (render pass or dynamic rendering info); false
// when a stage cannot be made (its modules are destroyed by the caller in every case).
static bool fill_states(vesk_pipeline_t* pipeline, const vesk_rendering_description_t* rendering, vesk_vk_pipeline_states_t* s) {
    const vesk_pipeline_template_t* t = pipeline->pipeline_template;
    vesk_device_t* device = pipeline->context->device;
    // Has to come before make_stages: it sets the stage count to 0, so destroy_modules works even
    // when the first stage fails. It also leaves renderPass and pNext null for the caller to fill
    // as needed.
    memset(s, 0, sizeof(*s));
    if (!make_stages(device, t, &s->stages)) return false;
    fill_vertex_input(t, s);
    fill_rasterization(t, s);
    vesk__vk_fill_pass_states(t, rendering, s->stages.count > 1, &s->pass);
    fill_dynamic_states(t, s);

    VkGraphicsPipelineCreateInfo& create = s->create;
    create.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    create.stageCount = s->stages.count;
    create.pStages = s->stages.stages;
    create.pVertexInputState = &s->vertex_input;
    create.pInputAssemblyState = &s->input_assembly;
    create.pViewportState = &s->viewport;
    create.pRasterizationState = &s->rasterization;
    create.pMultisampleState = &s->pass.multisample;
    create.pDepthStencilState = &s->depth_stencil;
    create.pColorBlendState = &s->pass.blend;
    create.pDynamicState = &s->dynamic;
    create.layout = vesk__vk_pipeline_layout(pipeline->layout);
    // The render pass of a legacy build is used at its first subpass. With dynamic rendering the
    // value has no meaning.
    create.subpass = 0;
    return true;
}

// Creates the pipeline into its backend record with the context's callbacks; the template's
// build-failed mark follows the result.
static bool create_pipeline(vesk_pipeline_t* pipeline, const VkGraphicsPipelineCreateInfo* create, const char* built_format) {
    vesk_context_t* context = pipeline->context;
    vesk_device_t* device = context->device;
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // The record has to be allocated already, because the new handle is written straight into it.
    auto* record = (vesk_vk_pipeline_backend_t*)pipeline->backend;
    vesk_pipeline_template_t* pipeline_template = pipeline->pipeline_template;
    vesk__vk_context_tag(context, vesk_platform_command_pipelines);
    VkResult result = vkCreateGraphicsPipelines(backend->device, backend->pipeline_cache, 1, create,
                                                vesk__vk_context_callbacks(context), &record->pipeline);
    if (!VESK__VK_CHECK(device, result)) {
        // The mark sits on the template, not on the pipeline, so pipelines sharing a template
        // share it and the latest result wins.
        pipeline_template->flags |= vesk_pipeline_template_flag_build_failed;
        // Clearing the record after the destroy keeps cleanup from destroying the same handle
        // again.
        if (record->pipeline) vkDestroyPipeline(backend->device, record->pipeline, vesk__vk_context_callbacks(context));
        record->pipeline = VK_NULL_HANDLE;
        return false;
    }
    vesk__log(device, built_format, or_empty(pipeline_template->name));
    pipeline_template->flags &= ~vesk_pipeline_template_flag_build_failed;
    return true;
}

// Uses the rendering description the list holds at the time of the call. Formats, sample count and
// attachment count become part of the pipeline, so it fits only passes where these match.
bool vesk__vk_build_pipeline(vesk_pipeline_t* pipeline, vesk_command_list_t* list) {
    vesk_device_t* device = pipeline->context->device;
    const vesk_rendering_description_t* rendering = &list->rendering;
    vesk_vk_pipeline_states_t states;
    bool built = false;
    if (fill_states(pipeline, rendering, &states)) {
        // pNext points at this local, so it has to live until create_pipeline returns. The null
        // renderPass left by fill_states is what selects dynamic rendering.
        VkPipelineRenderingCreateInfo target = {};
        target.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
        target.viewMask = pipeline->pipeline_template->view_mask;
        target.colorAttachmentCount = color_attachment_count(rendering);
        // Cast as it stands, so the description has to store Vulkan's own format numbers, with at
        // least colorAttachmentCount entries.
        target.pColorAttachmentFormats = (const VkFormat*)rendering->color_formats;
        target.depthAttachmentFormat = (VkFormat)rendering->depth_format;
        target.stencilAttachmentFormat = (VkFormat)rendering->stencil_format;
        states.create.pNext = &target;
        built = create_pipeline(pipeline, &states.create, "Built pipeline %s\n");
    }
    destroy_modules(device, &states.stages);
    return built;
}

bool vesk__vk_build_pipeline_legacy(vesk_pipeline_t* pipeline, vesk_command_list_t* list) {
    vesk_device_t* device = pipeline->context->device;
    vesk_vk_pipeline_states_t states;
    bool built = false;
    if (fill_states(pipeline, &list->rendering, &states)) {
        // The lookup uses the hash of the same description that gave the pipeline its sample count
        // and blend states, which ties the two together. No formats are chained, since the render
        // pass supplies them.
        states.create.renderPass = vesk__vk_find_legacy_render_pass(device, list->rendering.rendering_hash);
        built = create_pipeline(pipeline, &states.create, "Built legacy pipeline %s\n");
    }
    destroy_modules(device, &states.stages);
    return built;
}

// Zeroed so that cleanup before any build finds a null pipeline and only frees the record. Returns
// null when the allocation fails.
void* vesk__vk_new_pipeline_backend(vesk_context_t* context) {
    void* record = vesk__allocate(vesk__context_allocator(context), sizeof(vesk_vk_pipeline_backend_t));
    if (record) memset(record, 0, sizeof(vesk_vk_pipeline_backend_t));
    return record;
}

// The GPU must have finished with the pipeline, as Vulkan forbids destroying one in use. The
// handle goes before the record that holds it, with the same context callbacks that created it,
// and the cleared backend makes a second call return at once.
void vesk__vk_cleanup_pipeline_backend(vesk_pipeline_t* pipeline) {
    auto* record = (vesk_vk_pipeline_backend_t*)pipeline->backend;
    if (!record) return;
    vesk_context_t* context = pipeline->context;
    if (record->pipeline) {
        vkDestroyPipeline(vesk__vk_device_backend(context->device)->device, record->pipeline, vesk__vk_context_callbacks(context));
    }
    yorp_Free(vesk__context_allocator(context), record);
    pipeline->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Compute pipelines
// ------------------------------------------------------------------------------------------------

bool vesk__vk_finish_compute(vesk_device_t* device, vesk_compute_t* compute) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    const vesk_shader_t* shader = vesk_GetShader(compute->shader);
    // A handle that names no live shader is logged with an empty name, a live shader without
    // SPIR-V with its own.
    if (!shader || shader->spirv_size == 0 || !shader->spirv) {
        vesk__log(device, VESK__COMPUTE_NO_SPIRV_FORMAT, shader ? or_empty(shader->name) : "");
        return false;
    }
    VkShaderModule module;
    if (!create_module(device, shader, &module)) return false;
    VkComputePipelineCreateInfo create = {};
    create.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    create.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    create.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    create.stage.module = module;
    // Compute uses one fixed entry point name, whereas a graphics template carries a name for each
    // stage.
    create.stage.pName = VESK_SHADER_ENTRY_POINT;
    create.layout = vesk__vk_pipeline_layout(compute->layout);
    auto* record = (vesk_vk_compute_backend_t*)compute->backend;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_pipelines);
    VkResult result = vkCreateComputePipelines(backend->device, VK_NULL_HANDLE, 1, &create, &backend->callbacks, &record->pipeline);
    // Released before the result is looked at, so success and failure share one path and the
    // module cannot leak.
    vkDestroyShaderModule(backend->device, module, &backend->callbacks);
    vesk__vk_note_result(backend, result);
    // With a null handle, cleanup skips the destroy and only frees the record.
    if (result != VK_SUCCESS) record->pipeline = VK_NULL_HANDLE;
    return result == VK_SUCCESS;
}

// The record comes from the device's allocator, so it must be released through
// vesk__vk_cleanup_compute_backend and not through the graphics cleanup, which uses the context's.
void* vesk__vk_new_compute_backend(vesk_device_t* device) {
    void* record = vesk__allocate(vesk__device_allocator(device), sizeof(vesk_vk_compute_backend_t));
    if (record) memset(record, 0, sizeof(vesk_vk_compute_backend_t));
    return record;
}

// Finds the device through the compute object, so it has to run while that link is still valid. As
// with graphics pipelines, no submitted work may still be using the handle.
void vesk__vk_cleanup_compute_backend(vesk_compute_t* compute) {
    auto* record = (vesk_vk_compute_backend_t*)compute->backend;
    if (!record) return;
    vesk_device_t* device = vesk__compute_device(compute);
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (record->pipeline) vkDestroyPipeline(backend->device, record->pipeline, &backend->callbacks);
    yorp_Free(vesk__device_allocator(device), record);
    compute->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Binding
// ------------------------------------------------------------------------------------------------

// Slot 131: the pipeline at the graphics bind point of the list's command buffer.
static void bind_pipeline(vesk_command_list_t* list, vesk_pipeline_t* pipeline) {
    vkCmdBindPipeline(vesk__vk_command_buffer(list), VK_PIPELINE_BIND_POINT_GRAPHICS, vesk__vk_pipeline(pipeline));
}

// Slot 132: the compute object's pipeline at the compute bind point.
static void bind_compute_pipeline(vesk_command_list_t* list, vesk_compute_t* compute) {
    vkCmdBindPipeline(vesk__vk_command_buffer(list), VK_PIPELINE_BIND_POINT_COMPUTE, vesk__vk_compute_pipeline(compute));
}

// Only stores function pointers, so it needs no device. The two bind functions are static and can
// be reached from other files only through this table.
void vesk__vk_fill_pipeline_operations(vesk_platform_t* table) {
    table->bind_pipeline = bind_pipeline;
    table->bind_compute_pipeline = bind_compute_pipeline;
    table->build_pipeline = vesk__vk_build_pipeline;
    table->finish_compute = vesk__vk_finish_compute;
    table->new_pipeline_backend = vesk__vk_new_pipeline_backend;
    table->new_compute_backend = vesk__vk_new_compute_backend;
    table->cleanup_compute_backend = vesk__vk_cleanup_compute_backend;
    table->cleanup_pipeline_backend = vesk__vk_cleanup_pipeline_backend;
}
