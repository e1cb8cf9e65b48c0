// The backend operation table: the renderer core never calls the graphics API itself. Every
// operation that touches the GPU goes through the device's vesk_platform_t, 149 function slots in a
// fixed order, which a backend fills. The one backend is Vulkan (src/vulkan/, whose operations are
// the vesk__vk_ functions); a second backend would fill the same slots in the same order.
//
// A backend registers a setup function under its platform number; device creation takes a zeroed
// table from the device allocator and lets the setup function fill slots 0 to 147. Slot 148 stays
// empty unless the device uses classic render passes. The table is read-only afterwards and read
// from any thread without a lock.
//
// Callers reach an operation through the device: device->platform->draw(...). A caller holding a
// context or a command list goes through the context's device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

// Records the operations take; each is defined by the module that owns it.
struct vesk_command_list_t;
struct vesk_pass_group_t;
struct vesk_context_queue_t;
struct vesk_frame_graph_t;
struct vesk_wave_submission_t;
struct vesk_submission_batch_t;
struct vesk_frame_graph_semaphores_t;
struct vesk_execution_timeline_t;
struct vesk_resource_node_t;
struct vesk_execution_barriers_t;
struct vesk_swapchain_t;
struct vesk_image_t;
struct vesk_image_view_t;
struct vesk_image_view_array_t;
struct vesk_buffer_t;
struct vesk_buffer_info_t;
struct vesk_buffer_allocator_t;
struct vesk_buffer_uploader_t;
struct vesk_buffer_image_region_t;   // 56 bytes in the layout of a Vulkan buffer-image copy
struct vesk_device_memory_pool_t;
struct vesk_device_memory_budget_t;
struct vesk_memory_backend_t;
struct vesk_arena_backing_t;
struct vesk_queue_t;
struct vesk_sampler_t;
struct vesk_shader_t;
struct vesk_shader_options_t;
struct vesk_pipeline_t;
struct vesk_pipeline_layout_t;
struct vesk_pipeline_layout_info_t;
struct vesk_compute_t;
struct vesk_set_layout_builder_t;
struct vesk_set_layout_t;
struct vesk_descriptor_pool_t;
struct vesk_descriptor_set_t;
struct vesk_gpu_profiler_t;
struct vesk_layer_t;
struct vesk_layer_instruction_t;

typedef int32_t vesk_backend_result; // a Vulkan result: 0 success, negative an error, positive a status

// The table. "Record" results are zeroed backend records made by the operation; bool results are
// true on success. Stage and access masks are 64-bit synchronization-2 masks.
struct vesk_platform_t {
    // Execution and barriers (0 to 18)
    bool (*begin_command_buffer)(vesk_command_list_t* list);
    vesk_backend_result (*end_command_buffer)(vesk_command_list_t* list);
    bool (*set_next_command_buffer)(vesk_command_list_t* list, vesk_context_queue_t* queue);
    void (*acquire_barrier)(vesk_command_list_t* list, vesk_pass_group_t* group);
    void (*release_barrier)(vesk_command_list_t* list, vesk_pass_group_t* group);
    void* (*new_execution_backend)(yorp_linear_allocator_t* allocator);
    vesk_frame_graph_semaphores_t* (*get_frame_graph_semaphores)(vesk_context_t* context, const char* graph_name);
    bool (*submit_frame_graph_batch)(vesk_frame_graph_t* graph, void* execution_backend, vesk_submission_batch_t* batch);
    bool (*begin_render_pass)(vesk_command_list_t* list, vesk_pass_group_t* group);
    void (*end_render_pass)(vesk_command_list_t* list);
    void (*carry_over_semaphores)(vesk_frame_graph_t* graph, vesk_wave_submission_t* wave, void* execution_backend);
    bool (*create_execution_timeline_backend)(vesk_device_t* device, vesk_execution_timeline_t* timeline);
    void (*cleanup_execution_timeline_backend)(vesk_execution_timeline_t* timeline);
    void (*add_memory_buffer_barrier)(vesk_resource_node_t* resource, vesk_execution_barriers_t* barriers, int acquire,
                                      uint64_t source_access, uint64_t destination_access, uint32_t source_family,
                                      uint32_t destination_family, uint64_t source_stage, uint64_t destination_stage);
    void (*add_image_barrier)(vesk_resource_node_t* resource, vesk_execution_barriers_t* barriers, int acquire,
                              uint64_t source_access, uint64_t destination_access, uint32_t old_layout, uint32_t new_layout,
                              uint32_t source_family, uint32_t destination_family, uint64_t source_stage,
                              uint64_t destination_stage);
    bool (*present_frame)(vesk_context_t* context, vesk_context_queue_t* queue); // false: the swapchain must be rebuilt
    bool (*dummy_submit_for_present_only)(vesk_context_t* context);
    bool (*acquire_swapchain_image)(vesk_swapchain_t* swapchain);
    void* (*new_frame_graph_image_backend)(vesk_device_t* device, yorp_linear_allocator_t* allocator, vesk_image_t* image,
                                           vesk_image_t* shared_image);

    // Memory (19 to 27)
    void* (*create_buffer_allocator_backend)(vesk_device_t* device, vesk_context_t* context, uint64_t pool_size,
                                             const vesk_buffer_info_t* info, uint32_t memory_type_bits);
    vesk_backend_result (*add_buffer_memory_pool)(vesk_device_t* device, vesk_context_t* context, uint64_t pool_size,
                                                  vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool); // 1, or the error
    vesk_backend_result (*create_image_memory_pool)(vesk_device_t* device, vesk_context_t* context, uint64_t pool_size,
                                                    vesk_buffer_allocator_t* allocator, vesk_device_memory_pool_t* pool); // 1, or the error
    bool (*create_device_memory)(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* request,
                                 uint32_t memory_type_bits, vesk_memory_backend_t* memory);
    void (*get_memory_budget)(vesk_device_t* device, vesk_device_memory_budget_t* budget);
    vesk_backend_result (*map_memory)(vesk_device_memory_pool_t* pool, uint64_t size, uint64_t offset);
    void (*unmap_memory)(vesk_device_memory_pool_t* pool);
    void (*flush_used_buffers)(vesk_context_t* context, uint32_t frame_in_flight);
    bool (*cmd_copy_buffer_one_time)(vesk_queue_t* queue, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size,
                                     uint64_t source_offset, uint64_t target_offset);

    // Images and samplers (28 to 42)
    bool (*is_image_format_supported)(vesk_device_t* device, uint32_t format, uint32_t image_flags);
    bool (*create_image)(vesk_device_t* device, vesk_image_t* image, uint32_t layer_count, uint32_t sample_count,
                         uint32_t image_flags);
    bool (*create_transient_image_unbound)(vesk_device_t* device, vesk_context_t* context, vesk_image_t* image,
                                           uint32_t layer_count, uint32_t sample_count, uint32_t image_flags,
                                           uint64_t* size, uint64_t* alignment, uint32_t* memory_category);
    bool (*bind_image_arena)(vesk_device_t* device, vesk_image_t* image, vesk_arena_backing_t* backing, uint64_t offset);
    vesk_arena_backing_t* (*create_arena_backing)(vesk_device_t* device, vesk_context_t* context, uint32_t memory_category,
                                                  uint64_t size);
    void (*free_arena_backing)(vesk_device_t* device, vesk_context_t* context, vesk_arena_backing_t* backing);
    vesk_image_view_t* (*create_image_view)(vesk_device_t* device, vesk_image_t* image, uint32_t view_type, uint32_t mip_count,
                                            uint32_t base_mip, uint32_t base_layer, uint32_t layer_count,
                                            yorp_linear_allocator_t* allocator);
    vesk_image_view_array_t* (*create_image_views_per_mip)(vesk_device_t* device, vesk_image_t* image, uint32_t view_type,
                                                           uint32_t base_layer, uint32_t layer_count,
                                                           yorp_linear_allocator_t* allocator);
    bool (*copy_buffer_regions_to_image)(vesk_queue_t* queue, const vesk_buffer_image_region_t* regions, uint32_t count,
                                         vesk_buffer_t* buffer, uint64_t buffer_offset, vesk_image_t* image);
    bool (*transition_image)(vesk_queue_t* queue, vesk_image_t* image, uint32_t resource_state, uint32_t base_mip,
                             uint32_t mip_count, uint32_t base_layer, uint32_t layer_count);
    bool (*create_sampler)(vesk_sampler_t* sampler);
    uint32_t (*get_image_raw_layout)(vesk_image_t* image);
    bool (*image_layout_is_valid_for_desriptor)(vesk_image_t* image);
    bool (*copy_buffer_to_image)(vesk_queue_t* queue, vesk_buffer_t* buffer, uint64_t buffer_offset, vesk_image_t* image,
                                 uint32_t width, uint32_t height);
    bool (*generate_mipmaps)(vesk_queue_t* queue, vesk_image_t* image);

    // Pipelines and waits (43 to 49)
    bool (*build_pipeline)(vesk_pipeline_t* pipeline, vesk_command_list_t* list);
    bool (*build_pipeline_layout)(vesk_device_t* device, vesk_pipeline_layout_t* layout, const vesk_pipeline_layout_info_t* info);
    bool (*finish_compute)(vesk_device_t* device, vesk_compute_t* compute);
    vesk_wait_status (*wait_for_renderer_semaphore)(vesk_context_t* context);
    void (*wait_for_fif_semaphore)(vesk_context_t* context, uint32_t frame_in_flight);
    vesk_backend_result (*queue_wait_idle)(vesk_context_t* context, vesk_context_queue_t* queue);
    vesk_wait_status (*wait_for_timeline)(vesk_execution_timeline_t* timeline, uint64_t timeout_microseconds);

    // Descriptors (50 to 56)
    bool (*create_set_layout)(vesk_device_t* device, vesk_context_t* context, vesk_set_layout_builder_t* builder,
                              vesk_set_layout_t* layout, int bindless);
    bool (*create_set_pool)(vesk_device_t* device, vesk_context_t* context, vesk_descriptor_pool_t* pool,
                            vesk_set_layout_t* layout, uint32_t max_sets, int bindless);
    vesk_descriptor_set_t* (*create_bindless_set)(vesk_set_layout_t* layout);
    // image_layout: the layout the image is in when shaders read it (ignored without an image).
    void (*update_bindless_image_descriptor)(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                             uint32_t descriptor_type, vesk_image_t* image, vesk_image_view_t* view,
                                             vesk_sampler_t* sampler, uint32_t image_layout, vesk_descriptor_set_t* set);
    void (*update_bindless_storage_buffer_descriptor)(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                      vesk_buffer_t* buffer, vesk_descriptor_set_t* set);
    void (*update_bindless_uniform_buffer_descriptor)(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                      vesk_buffer_t* buffer, vesk_descriptor_set_t* set);
    vesk_backend_result (*reset_queue_command_pool)(vesk_context_t* context, vesk_context_queue_t* queue, int release);

    // Device and context (57 to 69)
    void (*set_depth_format)(vesk_device_t* device);
    bool (*initialise_context_backend)(vesk_context_t* context);
    uint32_t (*get_msaa_sample_count)(vesk_context_t* context);
    bool (*initialise_swapchain)(vesk_context_t* context);
    bool (*initialise_context_queue_backend)(vesk_context_t* context, vesk_context_queue_t* queue);
    vesk_shader_handle (*get_db_overlay_vertex_shader)(vesk_device_t* device);
    vesk_shader_handle (*get_db_overlay_fragment_shader)(vesk_device_t* device);
    vesk_backend_result (*wait_for_idle_device)(vesk_device_t* device);
    bool (*initialise_device)(vesk_device_t* device);
    bool (*query_device_capabilities)(vesk_device_t* device); // called by initialise_device directly, not through the table
    bool (*create_window_surface)(vesk_context_t* context);
    bool (*validate_shader)(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name);
    bool (*compile_shader)(vesk_shader_t* shader, const char* source, uint64_t length, uint32_t shader_type, const char* name,
                           const char* entry_point, vesk_shader_options_t* options);

    // Backend-record constructors (70 to 87)
    void* (*new_frame_graph_semaphores_backend)(vesk_context_t* context);
    void* (*new_execution_barriers_backend)(yorp_linear_allocator_t* allocator);
    void* (*new_pipeline_backend)(vesk_context_t* context);
    void* (*new_pipeline_layout_backend)(vesk_device_t* device);
    void* (*new_memory_pool_backend)(vesk_buffer_allocator_t* allocator);
    vesk_memory_backend_t* (*new_memory_backend)(vesk_device_t* device);
    void* (*new_device_backend)(vesk_device_t* device);
    void* (*new_context_backend)(vesk_context_t* context);
    void* (*new_frame_graph_context_backend)(vesk_context_t* context);
    void* (*new_swapchain_backend)(vesk_context_t* context);
    void* (*new_image_backend)(vesk_device_t* device);
    void* (*new_compute_backend)(vesk_device_t* device);
    void* (*new_queue_backend)(vesk_device_t* device, uint32_t family_index);
    void* (*new_submission_batch_backend)(yorp_linear_allocator_t* allocator);
    void* (*new_set_layout_backend)(yorp_allocator* allocator);
    void* (*new_descriptor_pool_backend)(yorp_allocator* allocator);
    void* (*new_sampler_backend)(vesk_device_t* device);
    void* (*new_context_queue_backend)(vesk_context_t* context);

    // Cleanups (88 to 106)
    void (*cleanup_frame_graph_semaphore)(vesk_context_t* context, vesk_frame_graph_semaphores_t* semaphores);
    void (*cleanup_image_backend)(vesk_image_t* image);
    void (*cleanup_image_view_backend)(vesk_image_view_t* view);
    void (*cleanup_image_view_array_backend)(vesk_image_view_array_t* views);
    void (*cleanup_buffer_allocator_backend)(vesk_buffer_allocator_t* allocator);
    void (*cleanup_memory_pool_backend)(vesk_device_memory_pool_t* pool);
    void (*cleanup_memory_backend)(vesk_memory_backend_t* memory);
    void (*cleanup_device_backend)(vesk_device_t* device);
    bool (*reinit_logical_device)(vesk_device_t* device);
    void (*cleanup_context_backend)(vesk_context_t* context);
    void (*destroy_context_surface)(vesk_context_t* context);
    void (*cleanup_swapchain_backend)(vesk_swapchain_t* swapchain);
    void (*cleanup_compute_backend)(vesk_compute_t* compute);
    void (*cleanup_pipeline_backend)(vesk_pipeline_t* pipeline);
    void (*cleanup_pipeline_layout_backend)(vesk_pipeline_layout_t* layout);
    void (*cleanup_sampler_backend)(vesk_sampler_t* sampler);
    void (*cleanup_queue_backend)(vesk_device_t* device, vesk_queue_t* queue);
    void (*cleanup_context_queue_backend)(vesk_context_t* context, vesk_context_queue_t* queue);
    void (*cleanup_set_layout_backend)(vesk_set_layout_t* layout);

    // Profiling (107 to 111)
    bool (*create_gpu_profiler_backend)(vesk_context_t* context, vesk_gpu_profiler_t* profiler);
    void (*cleanup_gpu_profiler_backend)(vesk_gpu_profiler_t* profiler);
    void (*reset_gpu_query_pool)(vesk_gpu_profiler_t* profiler, uint32_t frame_in_flight);
    void (*write_timestamp)(vesk_command_list_t* list, vesk_gpu_profiler_t* profiler, uint32_t frame_in_flight,
                            uint32_t query, int end);
    bool (*readback_gpu_timestamps)(vesk_gpu_profiler_t* profiler, uint32_t frame_in_flight, uint32_t query_count);

    // Debug names (112 to 114)
    void (*set_object_name)(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name);
    void (*set_image_name)(vesk_device_t* device, vesk_image_t* image, const char* name);
    void (*set_buffer_pool_name)(vesk_device_t* device, vesk_device_memory_pool_t* pool, const char* name);

    // Raw graphics-API objects (115 to 121)
    void* (*get_final_signal_ptr)(vesk_frame_graph_semaphores_t* semaphores, uint32_t index);
    void* (*get_final_wait_ptr)(vesk_frame_graph_semaphores_t* semaphores, uint32_t index);
    void* (*get_resource_ptr)(vesk_resource_node_t* resource);
    void* (*get_buffer_ptr)(vesk_buffer_t* buffer);
    void* (*get_swapchain_wait_semaphore)(vesk_swapchain_t* swapchain, uint32_t frame_in_flight);
    void* (*get_swapchain_signal_semaphore)(vesk_swapchain_t* swapchain, uint32_t image_index);
    void* (*get_swapchain_identifier)(vesk_swapchain_t* swapchain);

    // Recorded commands (122 to 147)
    void (*create_test_render_pass)(vesk_device_t* device, vesk_command_list_t* list);
    void (*blit_image_mip)(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask);
    // A mip of an image resource into an image resource, or into a buffer resource (rows tightly packed).
    void (*copy_image_mip)(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask);
    void (*insert_compute_image_barrier)(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t mip);
    void (*set_screen_sized_viewport)(vesk_command_list_t* list, float min_depth, float max_depth);
    void (*scissor)(vesk_command_list_t* list, vesk_rect_t rectangle);
    void (*view_port)(vesk_command_list_t* list, vesk_viewport_t viewport);
    void (*clip)(vesk_command_list_t* list, float x, float y, float width, float height, float min_depth, float max_depth);
    void (*bind_descriptor_sets)(vesk_command_list_t* list, uint32_t bind_point, vesk_pipeline_layout_t* layout,
                                 vesk_descriptor_set_t** sets, uint32_t set_count, uint32_t first_set);
    void (*bind_pipeline)(vesk_command_list_t* list, vesk_pipeline_t* pipeline);
    void (*bind_compute_pipeline)(vesk_command_list_t* list, vesk_compute_t* compute);
    bool (*copy_buffer)(vesk_command_list_t* list, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size);
    bool (*upload_buffer)(vesk_command_list_t* list, vesk_buffer_uploader_t* upload);
    void (*bind_vertex_buffer)(vesk_command_list_t* list, uint32_t binding, vesk_buffer_t* buffer);
    void (*bind_index_buffer)(vesk_command_list_t* list, vesk_buffer_t* buffer);
    bool (*image_clear)(vesk_command_list_t* list, vesk_image_t* image);
    void (*bind_mesh_vertex_buffer)(vesk_command_list_t* list, vesk_layer_t* layer);
    void (*bind_mesh_index_buffer)(vesk_command_list_t* list, vesk_layer_t* layer);
    void (*dispatch_compute)(vesk_command_list_t* list, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z);
    void (*send_push_constants)(vesk_command_list_t* list, vesk_pipeline_layout_t* layout, const void* data, uint32_t size);
    void (*draw)(vesk_command_list_t* list, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                 uint32_t first_instance);
    void (*draw_layer_instruction)(vesk_command_list_t* list, uint32_t vertex_count, const vesk_layer_instruction_t* instruction);
    void (*draw_indexed)(vesk_command_list_t* list, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                         int32_t vertex_offset, uint32_t first_instance);
    void (*draw_indexed_indirect)(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                                  uint32_t stride);
    void (*draw_indirect)(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                          uint32_t stride);
    void (*set_depth_bias)(vesk_command_list_t* list, float constant_factor, float clamp, float slope_factor);

    // Classic render passes only (148): null on a device that uses dynamic rendering; test it first.
    void (*flush_legacy_framebuffers)(vesk_context_t* context, uint32_t frame_in_flight);
};

// Every slot in order, as X(slot, name): one list for the slot numbers, the names in reports and
// the mock backend of the tests. The static_asserts below tie it to the record's layout.
#define VESK_PLATFORM_SLOTS(X)                                                                                       \
    X(0, begin_command_buffer) X(1, end_command_buffer) X(2, set_next_command_buffer) X(3, acquire_barrier)          \
    X(4, release_barrier) X(5, new_execution_backend) X(6, get_frame_graph_semaphores) X(7, submit_frame_graph_batch) \
    X(8, begin_render_pass) X(9, end_render_pass) X(10, carry_over_semaphores)                                        \
    X(11, create_execution_timeline_backend) X(12, cleanup_execution_timeline_backend)                                \
    X(13, add_memory_buffer_barrier) X(14, add_image_barrier) X(15, present_frame) X(16, dummy_submit_for_present_only) \
    X(17, acquire_swapchain_image) X(18, new_frame_graph_image_backend)                                              \
    X(19, create_buffer_allocator_backend) X(20, add_buffer_memory_pool) X(21, create_image_memory_pool)             \
    X(22, create_device_memory) X(23, get_memory_budget) X(24, map_memory) X(25, unmap_memory)                       \
    X(26, flush_used_buffers) X(27, cmd_copy_buffer_one_time)                                                        \
    X(28, is_image_format_supported) X(29, create_image) X(30, create_transient_image_unbound) X(31, bind_image_arena) \
    X(32, create_arena_backing) X(33, free_arena_backing) X(34, create_image_view) X(35, create_image_views_per_mip)   \
    X(36, copy_buffer_regions_to_image) X(37, transition_image) X(38, create_sampler) X(39, get_image_raw_layout)     \
    X(40, image_layout_is_valid_for_desriptor) X(41, copy_buffer_to_image) X(42, generate_mipmaps)                   \
    X(43, build_pipeline) X(44, build_pipeline_layout) X(45, finish_compute) X(46, wait_for_renderer_semaphore)      \
    X(47, wait_for_fif_semaphore) X(48, queue_wait_idle) X(49, wait_for_timeline)                                    \
    X(50, create_set_layout) X(51, create_set_pool) X(52, create_bindless_set) X(53, update_bindless_image_descriptor) \
    X(54, update_bindless_storage_buffer_descriptor) X(55, update_bindless_uniform_buffer_descriptor)                \
    X(56, reset_queue_command_pool)                                                                                  \
    X(57, set_depth_format) X(58, initialise_context_backend) X(59, get_msaa_sample_count) X(60, initialise_swapchain) \
    X(61, initialise_context_queue_backend) X(62, get_db_overlay_vertex_shader) X(63, get_db_overlay_fragment_shader) \
    X(64, wait_for_idle_device) X(65, initialise_device) X(66, query_device_capabilities) X(67, create_window_surface) \
    X(68, validate_shader) X(69, compile_shader)                                                                     \
    X(70, new_frame_graph_semaphores_backend) X(71, new_execution_barriers_backend) X(72, new_pipeline_backend)      \
    X(73, new_pipeline_layout_backend) X(74, new_memory_pool_backend) X(75, new_memory_backend)                      \
    X(76, new_device_backend) X(77, new_context_backend) X(78, new_frame_graph_context_backend)                      \
    X(79, new_swapchain_backend) X(80, new_image_backend) X(81, new_compute_backend) X(82, new_queue_backend)        \
    X(83, new_submission_batch_backend) X(84, new_set_layout_backend) X(85, new_descriptor_pool_backend)             \
    X(86, new_sampler_backend) X(87, new_context_queue_backend)                                                      \
    X(88, cleanup_frame_graph_semaphore) X(89, cleanup_image_backend) X(90, cleanup_image_view_backend)              \
    X(91, cleanup_image_view_array_backend) X(92, cleanup_buffer_allocator_backend) X(93, cleanup_memory_pool_backend) \
    X(94, cleanup_memory_backend) X(95, cleanup_device_backend) X(96, reinit_logical_device)                         \
    X(97, cleanup_context_backend) X(98, destroy_context_surface) X(99, cleanup_swapchain_backend)                   \
    X(100, cleanup_compute_backend) X(101, cleanup_pipeline_backend) X(102, cleanup_pipeline_layout_backend)         \
    X(103, cleanup_sampler_backend) X(104, cleanup_queue_backend) X(105, cleanup_context_queue_backend)              \
    X(106, cleanup_set_layout_backend)                                                                               \
    X(107, create_gpu_profiler_backend) X(108, cleanup_gpu_profiler_backend) X(109, reset_gpu_query_pool)            \
    X(110, write_timestamp) X(111, readback_gpu_timestamps)                                                          \
    X(112, set_object_name) X(113, set_image_name) X(114, set_buffer_pool_name)                                      \
    X(115, get_final_signal_ptr) X(116, get_final_wait_ptr) X(117, get_resource_ptr) X(118, get_buffer_ptr)          \
    X(119, get_swapchain_wait_semaphore) X(120, get_swapchain_signal_semaphore) X(121, get_swapchain_identifier)     \
    X(122, create_test_render_pass) X(123, blit_image_mip) X(124, copy_image_mip) X(125, insert_compute_image_barrier) \
    X(126, set_screen_sized_viewport) X(127, scissor) X(128, view_port) X(129, clip) X(130, bind_descriptor_sets)    \
    X(131, bind_pipeline) X(132, bind_compute_pipeline) X(133, copy_buffer) X(134, upload_buffer)                    \
    X(135, bind_vertex_buffer) X(136, bind_index_buffer) X(137, image_clear) X(138, bind_mesh_vertex_buffer)         \
    X(139, bind_mesh_index_buffer) X(140, dispatch_compute) X(141, send_push_constants) X(142, draw)                 \
    X(143, draw_layer_instruction) X(144, draw_indexed) X(145, draw_indexed_indirect) X(146, draw_indirect)          \
    X(147, set_depth_bias) X(148, flush_legacy_framebuffers)

// Slot numbers by operation name: vesk_platform_slot_draw is 142.
enum vesk_platform_slot : uint32_t {
#define VESK__PLATFORM_SLOT_ENUM(slot, name) vesk_platform_slot_##name = slot,
    VESK_PLATFORM_SLOTS(VESK__PLATFORM_SLOT_ENUM)
#undef VESK__PLATFORM_SLOT_ENUM
};

#define VESK_PLATFORM_SLOT_COUNT 149     // slots of the table
#define VESK_PLATFORM_FILLED_SLOTS 148   // slots every backend's setup function fills (0 to 147)
#define VESK_PLATFORM_SETUP_COUNT 5      // entries of vesk__platform_setup_callbacks

#define VESK__PLATFORM_SLOT_CHECK(slot, name) \
    static_assert(offsetof(vesk_platform_t, name) == (slot) * sizeof(void*), "slot " #slot " is " #name);
VESK_PLATFORM_SLOTS(VESK__PLATFORM_SLOT_CHECK)
#undef VESK__PLATFORM_SLOT_CHECK
static_assert(sizeof(vesk_platform_t) == VESK_PLATFORM_SLOT_COUNT * sizeof(void*), "the table holds 149 slots");

// Backend numbers. Only Vulkan is built; entries 0 and 2 to 4 stay empty.
enum vesk_platform_number : uint32_t {
    vesk_platform_vulkan = 1,
};

// Fills every slot of a zeroed table from 0 to 147 with a backend's operations.
typedef void (*vesk_platform_setup_t)(vesk_platform_t* table);

// The setup function of each backend, by platform number. Written by the backends' entry points
// before a device is built.
extern vesk_platform_setup_t vesk__platform_setup_callbacks[VESK_PLATFORM_SETUP_COUNT];

// Stores a setup function at a platform number; 0 (nothing stored) past the last entry.
int vesk__register_platform(uint32_t index, vesk_platform_setup_t setup);
// The operation name of a slot ("draw"), "" past the last.
const char* vesk__platform_slot_name(uint32_t slot);
// Gives the device its table: a zeroed block of the device allocator, filled by the platform's
// setup function, then the backend's device record from new_device_backend. 0 when the platform is
// not Vulkan (no message), when no setup function is registered for it (a bold-yellow message on
// standard output), or when the table or the backend record cannot be had; the device then has no
// table.
int vesk__initialise_device_platform(vesk_device_t* device, uint32_t platform);
// Returns the table block to the device allocator (the backend record is released by the
// backend's cleanup).
void vesk__free_device_platform(vesk_device_t* device);
