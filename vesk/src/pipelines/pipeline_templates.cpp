// Pipeline templates: creation with the defaults, copying, freeing, the setters and their shader
// registrations, and the vertex input lists.

#include <string.h>

#include "context/context.h"
#include "core/platform.h"
#include "device/device.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"
#include "resources/shaders.h"

#define VESK__TEMPLATE_WORD vesk__object_word(vesk_struct_type_pipeline_template)
#define VESK__TEMPLATE_ALIGNMENT 16
#define VESK__MAX_VIEW_COUNT 32u // bits of a view mask

// Both creation and copying start here, so a default set here reaches both. The name is kept as a
// pointer, not duplicated: the string must outlive the template, because vesk_GetPipeline prints
// it in its warnings.
static vesk_pipeline_template_t* new_template(vesk_device_t* device, const char* name) {
    auto* pipeline_template = (vesk_pipeline_template_t*)vesk__allocate_aligned(vesk__device_allocator(device),
                                                                                sizeof(vesk_pipeline_template_t),
                                                                                VESK__TEMPLATE_ALIGNMENT);
    if (!pipeline_template) return nullptr;
    // Zero is a meaningful default for what is not set below: the two vertex lists are null, which
    // the vector code reads as empty, the build-failed flag is clear and vertex input is enabled.
    memset(pipeline_template, 0, sizeof(*pipeline_template));
    pipeline_template->header = VESK__TEMPLATE_WORD;
    pipeline_template->device = device;
    pipeline_template->name = name;
    pipeline_template->topology = vesk__topology_triangle_list;
    pipeline_template->polygon_mode = vesk__polygon_mode_fill;
    pipeline_template->cull_mode = vesk__cull_mode_none;
    pipeline_template->front_face = vesk__front_face_clockwise;
    pipeline_template->line_width = 1.0f;
    pipeline_template->depth_compare_op = vesk__compare_less_or_equal;
    pipeline_template->vertex_entry_point = VESK_SHADER_ENTRY_POINT;
    pipeline_template->fragment_entry_point = VESK_SHADER_ENTRY_POINT;
    // A template needs a live layout before vesk_GetPipeline will build from it; the device's
    // default one serves until vesk_SetPipelineLayout replaces it.
    pipeline_template->layout = device->default_pipeline_layout;
    pipeline_template->blend = vesk_PreMultiplyBlendState();
    return pipeline_template;
}

vesk_pipeline_template_t* vesk_CreatePipelineTemplate(vesk_device_t* device, const char* name) {
    return device ? new_template(device, name) : nullptr;
}

// The rasterization and depth states of the template's table, from topology to the compare op.
static void copy_fixed_function_states(vesk_pipeline_template_t* to, const vesk_pipeline_template_t* from) {
    // The copy is a byte range, so it depends on the field order of the struct: a field declared
    // from topology up to flags is copied without further code, one declared elsewhere must be
    // copied by the caller. A pointer to owned storage must not be placed in this range, or two
    // templates would free it.
    const size_t first = offsetof(vesk_pipeline_template_t, topology);
    // The range stops before flags, so the copy of a template whose build failed starts with the
    // flag clear and may be built.
    const size_t end = offsetof(vesk_pipeline_template_t, flags);
    memcpy((char*)to + first, (const char*)from + first, end - first);
}

// A copy of a vector in the device allocator; false when memory runs out.
template <typename T>
static bool copy_list(yorp_allocator* allocator, T*& to, const T* from) {
    // The destination is expected to be null, as new_template leaves it. Storage is sized to the
    // exact count: a list of 3 gets room for 3, and the next push grows it to 3 + 3 / 2 = 4.
    uint32_t count = vesk__vec_count(from);
    // An empty source leaves the destination null, so no block is allocated for it.
    if (count == 0) return true;
    if (!vesk__vec_reserve_to(allocator, to, count)) return false;
    memcpy(to, from, (size_t)count * sizeof(T));
    vesk__vec_set_count(to, count);
    return true;
}

// The copy shares the layout pointer and the shader handles with the source but owns its vertex
// lists, so changing the lists of one does not affect the other. It belongs to the source's device
// and starts with no cached pipelines, since the cache key includes the template's address.
vesk_pipeline_template_t* vesk_CopyPipelineTemplate(const char* name, vesk_pipeline_template_t* source) {
    if (!source) return nullptr;
    vesk_pipeline_template_t* copy = new_template(source->device, name);
    if (!copy) return nullptr;
    copy_fixed_function_states(copy, source);
    copy->no_vertex_input = source->no_vertex_input;
    copy->layout = source->layout;
    copy->blend = source->blend;
    copy->vertex_shader = source->vertex_shader;     // not registered: a reload does not reach the copy
    copy->fragment_shader = source->fragment_shader;
    yorp_allocator* allocator = vesk__device_allocator(source->device);
    // When the first list fails the second is not tried. Freeing the half-made copy works at
    // either point, because a list that was not made is still null and freeing a null vector does
    // nothing.
    if (!copy_list(allocator, copy->vertex_bindings, source->vertex_bindings) ||
        !copy_list(allocator, copy->vertex_attributes, source->vertex_attributes)) {
        vesk_FreePipelineTemplate(copy);
        return nullptr;
    }
    return copy;
}

// Drops the template's pipelines from every context: a new template made at the same address would
// otherwise find them under its own keys. They may still be in use by submitted work.
static void drop_pipelines_everywhere(vesk_pipeline_template_t* pipeline_template) {
    vesk_device_t* device = pipeline_template->device;
    // Counting first spares a template that was never built, or whose pipelines are already gone,
    // the wait for the whole device.
    if (vesk__count_template_pipelines(pipeline_template) == 0) return;
    device->platform->wait_for_idle_device(device);
    for (uint32_t i = 0; i < vesk__vec_count(device->contexts); ++i) {
        vesk__drop_template_pipelines(device->contexts[i], pipeline_template);
    }
}

// Null, or an object without the template word, is ignored. The cached pipelines must go before
// the memory is given back, since they are found by comparing their template pointer with this
// address.
void vesk_FreePipelineTemplate(vesk_pipeline_template_t* pipeline_template) {
    if (!pipeline_template || pipeline_template->header != VESK__TEMPLATE_WORD) return;
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->vertex_shader, pipeline_template);
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->fragment_shader, pipeline_template);
    drop_pipelines_everywhere(pipeline_template);
    yorp_allocator* allocator = vesk__device_allocator(pipeline_template->device);
    vesk__vec_free(allocator, pipeline_template->vertex_bindings);
    vesk__vec_free(allocator, pipeline_template->vertex_attributes);
    vesk__clear_object_header(pipeline_template);
    yorp_Free(allocator, pipeline_template);
}

// True means only that no failed build is on record, so a template that was never built is valid
// too. vesk_GetPipeline sets the flag and then stops retrying; vesk__release_reloaded_template
// clears it after a shader reload.
bool vesk_PipelineIsValid(vesk_pipeline_template_t* pipeline_template) {
    return !(pipeline_template->flags & vesk_pipeline_template_flag_build_failed);
}

// ------------------------------------------------------------------------------------------------
// Shaders
// ------------------------------------------------------------------------------------------------

// Stores a shader handle in one of the template's two fields; a live shader gets the template on
// its list, so a hot reload drops the template's pipelines.
static void store_shader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle& field, vesk_shader_handle shader) {
    // The caller takes the template off the old shader's list first: once the field is
    // overwritten, the old handle is no longer known here.
    field = shader;
    vesk__register_pipeline_template_on_shader(vesk_GetShader(shader), pipeline_template);
}

void vesk_SetPipelineVertShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader) {
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->vertex_shader, pipeline_template);
    store_shader(pipeline_template, pipeline_template->vertex_shader, shader);
}

void vesk_SetPipelineFragShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader) {
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->fragment_shader, pipeline_template);
    store_shader(pipeline_template, pipeline_template->fragment_shader, shader);
}

// Sets the vertex stage only; the fragment shader stays as it was.
void vesk_SetPipelineShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader) {
    vesk_SetPipelineVertShader(pipeline_template, shader);
}

void vesk_SetPipelineShaders(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle vertex, vesk_shader_handle fragment) {
    // Both old shaders are unregistered before either new one is registered. Going from (A, B) to
    // (B, C) one stage at a time would register the template on B as vertex shader and then
    // unregister it from B as the old fragment shader.
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->vertex_shader, pipeline_template);
    vesk__unregister_pipeline_template_from_shader_handle(pipeline_template->fragment_shader, pipeline_template);
    store_shader(pipeline_template, pipeline_template->vertex_shader, vertex);
    store_shader(pipeline_template, pipeline_template->fragment_shader, fragment);
}

// ------------------------------------------------------------------------------------------------
// Fixed-function states
// ------------------------------------------------------------------------------------------------

void vesk_SetPipelineFrontFace(vesk_pipeline_template_t* pipeline_template, uint32_t front_face) {
    // Like the other plain setters here, this changes only the template. The cache key is made of
    // the template's address and the rendering description, not of these states, so a pipeline
    // already cached for a description keeps the old value; set states before the first
    // vesk_GetPipeline.
    pipeline_template->front_face = front_face;
}
void vesk_SetPipelineTopology(vesk_pipeline_template_t* pipeline_template, uint32_t topology) {
    pipeline_template->topology = topology;
}
void vesk_SetPipelineCullMode(vesk_pipeline_template_t* pipeline_template, uint32_t cull_mode) {
    pipeline_template->cull_mode = cull_mode;
}
void vesk_SetPipelinePolygonFillMode(vesk_pipeline_template_t* pipeline_template, uint32_t polygon_mode) {
    pipeline_template->polygon_mode = polygon_mode;
}
void vesk_SetPipelineBlend(vesk_pipeline_template_t* pipeline_template, vesk_color_blend_attachment_t blend) {
    pipeline_template->blend = blend;
}
void vesk_SetPipelineDepthBias(vesk_pipeline_template_t* pipeline_template, uint32_t enable) {
    pipeline_template->depth_bias_enable = enable;
}
void vesk_SetPipelineLayout(vesk_pipeline_template_t* pipeline_template, vesk_pipeline_layout_t* layout) {
    // The layout is borrowed: freeing the template does not free it. Each pipeline record takes
    // the pointer when it is built, so records that exist already keep their earlier layout.
    pipeline_template->layout = layout;
}

void vesk_SetPipelineDepthTest(vesk_pipeline_template_t* pipeline_template, uint32_t test, uint32_t write) {
    pipeline_template->depth_test_enable = test;
    pipeline_template->depth_write_enable = write;
    // Depth bounds and stencil tests are switched off whatever they were before. The compare op is
    // not touched and stays less-or-equal from new_template unless changed elsewhere.
    pipeline_template->depth_bounds_test_enable = 0;
    pipeline_template->stencil_test_enable = 0;
}

// The field is stored inverted, so a zeroed template has vertex input on. Switching it leaves the
// binding and attribute lists in place.
void vesk_SetPipelineEnableVertexInput(vesk_pipeline_template_t* pipeline_template) { pipeline_template->no_vertex_input = 0; }
void vesk_SetPipelineDisableVertexInput(vesk_pipeline_template_t* pipeline_template) { pipeline_template->no_vertex_input = 1; }

void vesk_SetPipelineViewCount(vesk_pipeline_template_t* pipeline_template, uint32_t count) {
    uint32_t maximum = pipeline_template->device->max_multiview_view_count;
    if (maximum > VESK__MAX_VIEW_COUNT) maximum = VESK__MAX_VIEW_COUNT;
    if (count > maximum) count = maximum;
    // The lower bound is applied last, so a device maximum of 0 still gives one view and the mask
    // is never empty.
    if (count < 1) count = 1;
    // One bit per view from bit 0 up: 3 views give (1 << 3) - 1 = 7. The full 32 is handled apart
    // because shifting a 32-bit value by 32 is undefined.
    pipeline_template->view_mask = count == VESK__MAX_VIEW_COUNT ? 0xFFFFFFFFu : (1u << count) - 1u;
}

// ------------------------------------------------------------------------------------------------
// Vertex input
// ------------------------------------------------------------------------------------------------

void vesk_AddVertexInputBindingDescription(vesk_pipeline_template_t* pipeline_template, uint32_t binding, uint32_t stride,
                                           uint32_t input_rate) {
    // Entries are kept in call order without a check for duplicates, so adding the same binding
    // number twice leaves two entries.
    vesk__vec_push(vesk__device_allocator(pipeline_template->device), pipeline_template->vertex_bindings,
                   vesk_vertex_binding_t{binding, stride, input_rate});
}

void vesk_AddVertexAttribute(vesk_pipeline_template_t* pipeline_template, uint32_t binding, uint32_t location, uint32_t format,
                             uint32_t offset) {
    // The struct takes location before binding, the reverse of the parameters; all four are plain
    // integers, so a swap would compile unnoticed.
    vesk__vec_push(vesk__device_allocator(pipeline_template->device), pipeline_template->vertex_attributes,
                   vesk_vertex_attribute_t{location, binding, format, offset});
}

void vesk_ClearVertexInputBindingDescriptions(vesk_pipeline_template_t* pipeline_template) {
    // Only the count is reset; the storage stays for the next additions and is released with the
    // template. The null check is needed because setting the count writes to the header in front
    // of the elements.
    if (pipeline_template->vertex_bindings) vesk__vec_set_count(pipeline_template->vertex_bindings, 0);
}

// Bindings and attributes are cleared separately, though attributes refer to bindings by number;
// replacing a whole vertex format takes both calls.
void vesk_ClearVertexAttributeDescriptions(vesk_pipeline_template_t* pipeline_template) {
    if (pipeline_template->vertex_attributes) vesk__vec_set_count(pipeline_template->vertex_attributes, 0);
}
