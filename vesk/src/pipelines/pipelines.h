// Pipelines: templates that describe a graphics pipeline once, the pipelines built from them per
// rendering description and cached per context, and compute objects.
//
// - pipeline_templates.cpp: the template record, its defaults, setters, copying and freeing;
// - blend_states.cpp: the ten colour-blend presets;
// - pipeline_cache.cpp: vesk_GetPipeline, the per-context cache, flushing it and dropping a
//   template's pipelines (hot reload, freeing the template);
// - compute_pipelines.cpp: compute objects in the device's compute store.
// The graphics API objects are made behind the backend table (src/vulkan/vk_pipelines.cpp).
//
// Templates and compute objects are set up on the thread that owns the device. A context's cache is
// used by the thread that records that context's passes, without a lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/stores.h"
#include "vesk/vesk.h"

// Template flags.
enum vesk_pipeline_template_flags : uint32_t {
    vesk_pipeline_template_flag_build_failed = 0x4, // the last build failed: no new try until a shader reloads
};

// Vulkan values the template's defaults hold.
enum : uint32_t {
    vesk__topology_triangle_list = 3,
    vesk__polygon_mode_fill = 0,
    vesk__cull_mode_none = 0,
    vesk__front_face_clockwise = 1,
    vesk__compare_less_or_equal = 3,
};

// One vertex attribute, in the layout of the graphics API's attribute description.
struct vesk_vertex_attribute_t {
    uint32_t location;
    uint32_t binding;
    uint32_t format;  // Vulkan format number
    uint32_t offset;
};
static_assert(sizeof(vesk_vertex_attribute_t) == 16, "location, binding, format, offset");

// One vertex buffer binding, in the layout of the graphics API's binding description.
struct vesk_vertex_binding_t {
    uint32_t binding;
    uint32_t stride;
    uint32_t input_rate; // 0 per vertex, 1 per instance
};
static_assert(sizeof(vesk_vertex_binding_t) == 12, "binding, stride, input rate");

// A pipeline template (type code 0x09), a zero-filled block of the device allocator.
struct vesk_pipeline_template_t {
    uint32_t header;                        // 0x094E57
    vesk_device_t* device;
    const char* name;                       // the caller's string, not copied
    uint32_t topology;                      // Vulkan primitive topology
    uint32_t polygon_mode;
    uint32_t cull_mode;
    uint32_t front_face;
    float line_width;
    uint32_t depth_clamp_enable;
    uint32_t rasterizer_discard_enable;
    uint32_t depth_bias_enable;
    float depth_bias_constant_factor;
    float depth_bias_clamp;
    float depth_bias_slope_factor;
    uint32_t depth_test_enable;
    uint32_t depth_write_enable;
    uint32_t depth_bounds_test_enable;
    uint32_t stencil_test_enable;
    uint32_t depth_compare_op;
    uint32_t flags;                         // vesk_pipeline_template_flags
    uint32_t view_mask;
    vesk_vertex_attribute_t* vertex_attributes; // renderer vector (device allocator)
    vesk_vertex_binding_t* vertex_bindings;     // renderer vector (device allocator)
    uint32_t no_vertex_input;               // 1: vertices are made in the shader, no bindings or attributes
    const char* vertex_entry_point;
    const char* fragment_entry_point;
    vesk_shader_handle vertex_shader;
    vesk_shader_handle fragment_shader;
    vesk_pipeline_layout_t* layout;
    vesk_color_blend_attachment_t blend;
};

// A pipeline built from a template for one rendering description (type code 0x08), a zero-filled
// block of the context allocator.
struct vesk_pipeline_t {
    uint32_t header;                        // 0x084E57
    vesk_context_t* context;
    void* backend;                          // the backend's record: the API pipeline
    vesk_pipeline_template_t* pipeline_template;
    vesk_pipeline_layout_t* layout;         // the template's at build time
};

// A compute object (type code 0x10), an item of the device's compute store.
struct vesk_compute_t {
    uint32_t header;                        // 0x104E57
    void* backend;                          // the backend's record: the API compute pipeline
    uint64_t handle_value;
    vesk_resource_store_t* store;           // the device's compute store
    vesk_pipeline_layout_t* layout;         // the device's default pipeline layout
    vesk_shader_handle shader;
    uint32_t queued;                        // 1 once queued for a deferred free
};
static_assert(sizeof(vesk_compute_t) <= VESK_COMPUTE_SLOT_BYTES, "a compute object fits its store slot");

// The device a compute object belongs to.
inline vesk_device_t* vesk__compute_device(const vesk_compute_t* compute) { return (vesk_device_t*)compute->store->owner; }

// The key of a template's pipeline for a rendering description: XXH64 of the description's 64
// bytes seeded with the template's address, so two templates never share a pipeline.
uint64_t vesk__pipeline_key(const vesk_pipeline_template_t* pipeline_template, const void* rendering_description);

// Destroys every pipeline of a context's cache and frees the cache's vectors (swapchain rebuilds
// and context destruction; the GPU must be done with them).
void vesk__flush_pipeline_cache(vesk_context_t* context);
// Removes every pipeline built from a template from one context's cache and destroys it; the
// number removed. The GPU must be done with them.
uint32_t vesk__drop_template_pipelines(vesk_context_t* context, const vesk_pipeline_template_t* pipeline_template);
// Pipelines cached for a template over every context of its device.
uint32_t vesk__count_template_pipelines(const vesk_pipeline_template_t* pipeline_template);

// Destroys a compute object at once: off its shader's list, its backend destroyed, its slot back in
// the store, its header cleared. Device destruction and the deferred-free drain call it.
void vesk__cleanup_compute(vesk_compute_t* compute);
