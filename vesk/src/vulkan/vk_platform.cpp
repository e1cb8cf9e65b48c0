// The Vulkan backend's setup function, in which every file of the module fills its own operations,
// and the entry point that starts a builder for a Vulkan device.

#include "device/device_builder.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_frame.h"
#include "vulkan/vk_image_layouts.h"
#include "vulkan/vk_images.h"
#include "vulkan/vk_immediate.h"

void vesk__vk_initialise_platform_callbacks(vesk_platform_t* table) {
    vesk__vk_fill_stand_in_operations(table);
    vesk__vk_fill_diagnostic_operations(table);
    vesk__vk_fill_shader_operations(table);
    vesk__vk_fill_device_operations(table);
    vesk__vk_fill_queue_operations(table);
    vesk__vk_fill_memory_operations(table);
    vesk__vk_fill_descriptor_operations(table);
    vesk__vk_fill_sampler_operations(table);
    vesk__vk_fill_image_operations(table);
    vesk__vk_fill_transient_operations(table);
    vesk__vk_fill_image_layout_operations(table);
    vesk__vk_fill_immediate_operations(table);
    vesk__vk_fill_context_operations(table);
    vesk__vk_fill_swapchain_operations(table);
    vesk__vk_fill_submission_operations(table);
    vesk__vk_fill_render_pass_operations(table);
    vesk__vk_fill_frame_operations(table);
    vesk__vk_fill_command_operations(table);
    vesk__vk_fill_pipeline_operations(table);
    vesk__vk_fill_profiler_operations(table);
    vesk__vk_fill_overlay_operations(table);
}

// The setup function is registered before the builder is begun, so the registration has been made
// even when no builder can be had and null is returned. A new builder starts with the default
// shader cache path and the caller's flags.
vesk_device_builder_t* vesk_BeginVulkanDeviceBuilder(uint32_t flags) {
    vesk__register_platform(vesk_platform_vulkan, vesk__vk_initialise_platform_callbacks);
    vesk_device_builder_t* builder = vesk__begin_device_builder();
    if (!builder) return nullptr;
    builder->platform = vesk_platform_vulkan;
    builder->shader_cache_path = VESK_DEFAULT_SHADER_CACHE_PATH;
    builder->flags = flags;
    return builder;
}

