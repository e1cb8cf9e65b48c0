// Stand-ins for the Vulkan steps of parts built later: the classic render-pass operations and their
// cache, and a context's allocation callbacks (the device's until contexts have their own). Each
// stands in until its part defines it and deletes the stand-in here.

#include "context/context.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

void vesk__vk_use_classic_render_pass_operations(vesk_platform_t*) {}
void vesk__vk_cleanup_legacy_render_pass_cache(vesk_device_t*) {}

const VkAllocationCallbacks* vesk__vk_context_callbacks(vesk_context_t* context) {
    return &vesk__vk_device_backend(context->device)->callbacks;
}
