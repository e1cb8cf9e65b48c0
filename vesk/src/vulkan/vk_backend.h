// The Vulkan backend: the one module that calls Vulkan. It fills the backend operation table with
// its vesk__vk_ operations; each file of the module fills the slots of the operations it holds,
// through its vesk__vk_fill_ function, which the setup function calls in turn.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "commands/command_list.h"
#include "core/platform.h"

#define VESK_VULKAN_SOURCE_PATH "submodules/vesk/vesk_vulkan" // the source named by Vulkan error messages
#define VESK_VALIDATION_LAYER_NAME "VK_LAYER_KHRONOS_validation"

// The setup function of platform 1: fills slots 0 to 147 of a zeroed table.
void vesk__vk_initialise_platform_callbacks(vesk_platform_t* table);

// Per-file fills (vk_diagnostics.cpp, ...): each writes the slots of its own operations.
void vesk__vk_fill_diagnostic_operations(vesk_platform_t* table);
void vesk__vk_fill_shader_operations(vesk_platform_t* table);   // vk_shaders.cpp
void vesk__vk_fill_device_operations(vesk_platform_t* table);   // vk_device_operations.cpp
void vesk__vk_fill_queue_operations(vesk_platform_t* table);    // vk_queues.cpp
void vesk__vk_fill_memory_operations(vesk_platform_t* table);   // vk_memory.cpp
void vesk__vk_fill_descriptor_operations(vesk_platform_t* table); // vk_descriptors.cpp
void vesk__vk_fill_sampler_operations(vesk_platform_t* table);  // vk_samplers.cpp: samplers and pipeline layouts
void vesk__vk_fill_context_operations(vesk_platform_t* table);  // vk_context.cpp
void vesk__vk_fill_swapchain_operations(vesk_platform_t* table); // vk_swapchain.cpp
void vesk__vk_fill_pipeline_operations(vesk_platform_t* table); // vk_pipelines.cpp: graphics and compute pipelines
void vesk__vk_fill_profiler_operations(vesk_platform_t* table); // vk_profiler.cpp: timestamp query pools
void vesk__vk_fill_overlay_operations(vesk_platform_t* table);  // vk_overlay.cpp: the debug overlay's shaders
void vesk__vk_fill_stand_in_operations(vesk_platform_t* table); // vk_hooks.cpp: slots of modules not built yet, filled first

// Stores a call's result as the device's last result; a failure is also reported with
// vesk__log_vulkan_error at the caller's line. Returns true for VK_SUCCESS.
bool vesk__vk_check(vesk_device_t* device, VkResult result, uint32_t line);
#define VESK__VK_CHECK(device, result) vesk__vk_check((device), (result), __LINE__)
// Stamps the device's allocation tag before a Vulkan call that may allocate host memory.
void vesk__vk_tag(vesk_device_t* device, uint32_t memory_context, uint32_t command);

// Host-allocation callbacks of the device (user data: the device): Vulkan's host memory comes from
// the device allocator, each block tagged with the device's current allocation tag.
VKAPI_ATTR void* VKAPI_CALL vesk__vk_device_allocate_callback(void* user_data, size_t size, size_t alignment,
                                                              VkSystemAllocationScope scope);
VKAPI_ATTR void* VKAPI_CALL vesk__vk_device_reallocate_callback(void* user_data, void* original, size_t size, size_t alignment,
                                                                VkSystemAllocationScope scope);
VKAPI_ATTR void VKAPI_CALL vesk__vk_device_free_callback(void* user_data, void* pointer);

// Device bring-up (vk_instance.cpp, vk_device_selection.cpp, vk_logical_device.cpp)
void* vesk__vk_new_device_backend(vesk_device_t* device);               // slot 76: the zeroed record, callbacks set
bool vesk__vk_initialise_device(vesk_device_t* device);                 // slot 65: instance, GPU, logical device, pipeline cache
bool vesk__vk_check_validation_layer_support(vesk_device_t* device);    // the validation layer is installed
bool vesk__vk_create_instance(vesk_device_t* device);                   // the instance, and the messenger with validation
bool vesk__vk_choose_physical_device(vesk_device_t* device);            // picks and records the GPU, logged
bool vesk__vk_query_device_capabilities(vesk_device_t* device);         // slot 66: required features, feature words, ceilings
bool vesk__vk_create_logical_device(vesk_device_t* device);             // the device with its queues and their timelines
bool vesk__vk_reinit_logical_device(vesk_device_t* device);             // slot 96: a new logical device in place of the old
void vesk__vk_set_limit_data(vesk_device_t* device);                    // maximum 2D image size and multiview view count
void vesk__vk_set_depth_format(vesk_device_t* device);                  // slot 57
uint32_t vesk__vk_get_msaa_sample_count(vesk_context_t* context);       // slot 59
vesk_backend_result vesk__vk_wait_for_idle_device(vesk_device_t* device); // slot 64
void vesk__vk_cleanup_device_backend(vesk_device_t* device);            // slot 95
bool vesk__vk_create_pipeline_cache(vesk_device_t* device);
void vesk__vk_destroy_pipeline_cache(vesk_device_t* device);

// Queues and timelines (vk_queues.cpp)
void* vesk__vk_new_queue_backend(vesk_device_t* device, uint32_t family_index); // slot 82: a record with a new command pool; null on failure
void vesk__vk_cleanup_queue_backend(vesk_device_t* device, vesk_queue_t* queue); // slot 104
bool vesk__vk_create_execution_timeline_backend(vesk_device_t* device, vesk_execution_timeline_t* timeline); // slot 11
void vesk__vk_cleanup_execution_timeline_backend(vesk_execution_timeline_t* timeline); // slot 12
vesk_wait_status vesk__vk_wait_for_timeline(vesk_execution_timeline_t* timeline, uint64_t timeout_microseconds); // slot 49
vesk_backend_result vesk__vk_reset_queue_command_pool(vesk_context_t* context, vesk_context_queue_t* queue, int release); // slot 56

// Classic render passes (vk_render_pass.cpp): the operations a device without dynamic rendering
// uses, and its cache of render passes.
void vesk__vk_use_classic_render_pass_operations(vesk_platform_t* table); // slots 8, 9, 43 and 148 to the classic forms
void vesk__vk_cleanup_legacy_render_pass_cache(vesk_device_t* device);    // destroys the cached render passes
// The classic render pass the device's cache holds for a pass group's rendering hash; the null
// handle when it holds none.
VkRenderPass vesk__vk_find_legacy_render_pass(vesk_device_t* device, uint64_t rendering_hash);
// Slot 122: a classic render pass from the list's rendering description, cached under rendering
// hash 0; nothing when one is cached already.
void vesk__vk_create_test_render_pass(vesk_device_t* device, vesk_command_list_t* list);

// The allocation callbacks of a context (vk_context.cpp).
const VkAllocationCallbacks* vesk__vk_context_callbacks(vesk_context_t* context); // what Vulkan objects of a context are made and destroyed with

// Descriptors (vk_descriptors.cpp; the slots are declared in vk_descriptors.h)
VkDescriptorSetLayout vesk__vk_set_layout(const vesk_set_layout_t* layout); // null handle without a backend
VkDescriptorSet vesk__vk_descriptor_set(const vesk_descriptor_set_t* set);  // null handle without a backend

// Samplers and pipeline layouts (vk_samplers.cpp)
bool vesk__vk_create_sampler(vesk_sampler_t* sampler);                      // slot 38: from the sampler's info; the result kept as the last result
void* vesk__vk_new_sampler_backend(vesk_device_t* device);                  // slot 86
void vesk__vk_cleanup_sampler_backend(vesk_sampler_t* sampler);             // slot 103: nothing without a backend
VkSampler vesk__vk_sampler(const vesk_sampler_t* sampler);                  // null handle without a backend
bool vesk__vk_build_pipeline_layout(vesk_device_t* device, vesk_pipeline_layout_t* layout, const vesk_pipeline_layout_info_t* info); // slot 44
void* vesk__vk_new_pipeline_layout_backend(vesk_device_t* device);          // slot 73
void vesk__vk_cleanup_pipeline_layout_backend(vesk_pipeline_layout_t* layout); // slot 102: nothing without a backend
VkPipelineLayout vesk__vk_pipeline_layout(const vesk_pipeline_layout_t* layout); // null handle without a backend

// Pipelines (vk_pipelines.cpp)
// Slot 43 with dynamic rendering: the template's pipeline for the list's rendering description
// (colour and depth formats, sample count); false when a stage or the pipeline cannot be made.
bool vesk__vk_build_pipeline(vesk_pipeline_t* pipeline, vesk_command_list_t* list);
// Slot 43 with classic render passes: the same against the cached render pass of the list's pass group.
bool vesk__vk_build_pipeline_legacy(vesk_pipeline_t* pipeline, vesk_command_list_t* list);
void* vesk__vk_new_pipeline_backend(vesk_context_t* context);               // slot 72 (context allocator)
void vesk__vk_cleanup_pipeline_backend(vesk_pipeline_t* pipeline);          // slot 101: nothing without a backend
bool vesk__vk_finish_compute(vesk_device_t* device, vesk_compute_t* compute); // slot 45: the compute pipeline from the shader's SPIR-V
void* vesk__vk_new_compute_backend(vesk_device_t* device);                  // slot 81
void vesk__vk_cleanup_compute_backend(vesk_compute_t* compute);             // slot 100: nothing without a backend
VkPipeline vesk__vk_pipeline(const vesk_pipeline_t* pipeline);              // null handle without one
// The states of a graphics pipeline that follow the pass it is built for: the pass's sample count,
// and one blend state per colour attachment (the template's with a fragment stage; without one,
// no blending and nothing written, since no colour comes out).
struct vesk_vk_pass_states_t {
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineColorBlendAttachmentState blend_attachments[VESK_MAX_COLOR_ATTACHMENTS];
    VkPipelineColorBlendStateCreateInfo blend; // points at blend_attachments
};
void vesk__vk_fill_pass_states(const vesk_pipeline_template_t* pipeline_template, const vesk_rendering_description_t* rendering,
                               bool has_fragment, vesk_vk_pass_states_t* states);
VkPipeline vesk__vk_compute_pipeline(const vesk_compute_t* compute);        // null handle without one

// Device memory (vk_memory.cpp)
// Bare device memory (create_device_memory): the memory and the device it came from.
struct vesk_memory_backend_t {
    VkDeviceMemory memory;
    vesk_device_t* device;
};
// Usage of every pool buffer: transfer both ways, uniform, storage, index, vertex and indirect, plus
// the shader device address only when the device has that feature enabled.
uint32_t vesk__vk_pool_buffer_usage(const vesk_device_t* device);
// The first memory type in type_bits whose flags hold every requested property; -1 when none does.
int32_t vesk__vk_find_memory_type(const VkPhysicalDeviceMemoryProperties* memory, uint32_t type_bits, uint32_t properties);

// GPU profiler (vk_profiler.cpp)
bool vesk__vk_create_gpu_profiler_backend(vesk_context_t* context, vesk_gpu_profiler_t* profiler); // slot 107: two query pools, reset
void vesk__vk_cleanup_gpu_profiler_backend(vesk_gpu_profiler_t* profiler);             // slot 108
void vesk__vk_reset_gpu_query_pool(vesk_gpu_profiler_t* profiler, uint32_t slot);       // slot 109: host reset of the slot's pool
// Slot 110: a timestamp into the list's command buffer, top of pipe for a start, bottom for an end.
void vesk__vk_write_timestamp(vesk_command_list_t* list, vesk_gpu_profiler_t* profiler, uint32_t slot, uint32_t query, int end);
bool vesk__vk_readback_gpu_timestamps(vesk_gpu_profiler_t* profiler, uint32_t slot, uint32_t count); // slot 111: 64-bit values of queries 0..count-1

// Debug overlay (vk_overlay.cpp)
vesk_shader_handle vesk__vk_get_db_overlay_vertex_shader(vesk_device_t* device);   // slot 62: compiled now, no cache
vesk_shader_handle vesk__vk_get_db_overlay_fragment_shader(vesk_device_t* device); // slot 63

// Diagnostics (vk_diagnostics.cpp)
const char* vesk__vk_result_name(int32_t result); // the result's enumerator without "VK_"; "UNKNOWN_ERROR" for others
// Prints a failed or unexpected Vulkan result on standard output (error form below 0, warning form
// from 0) with its name, and appends it to the device's log. line: the caller's source line.
void vesk__log_vulkan_error(vesk_device_t* device, VkResult result, uint32_t line);
#define VESK__LOG_VULKAN_ERROR(device, result) vesk__log_vulkan_error((device), (result), __LINE__)
// The validation-layer messenger callback; user data: the device. Never aborts the call.
VKAPI_ATTR VkBool32 VKAPI_CALL vesk__vk_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data);
// Names a Vulkan object for debugging tools; nothing without the debug-utils naming entry point.
void vesk__vk_set_object_name(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name);

// Shaders (vk_shaders.cpp): GLSL to SPIR-V through the device's shaderc compiler, made on first use.
// Slot 68: true when the GLSL compiles (entry point "main", no macros); a failure is logged and printed.
bool vesk__vk_validate_shader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name);
// Slot 69: compiles length bytes of source as the type's kind with the options' macros; success
// stores the SPIR-V on the shader and clears its last error, failure sets the last error to the
// compiler's message, logs and prints it. The shader's SPIR-V is kept on failure.
bool vesk__vk_compile_shader(vesk_shader_t* shader, const char* source, uint64_t length, uint32_t shader_type,
                             const char* name, const char* entry_point, vesk_shader_options_t* options);
// Releases the device's shader compiler when one was made (cleanup of the device backend).
void vesk__vk_release_shader_compiler(vesk_device_t* device);
