// The Vulkan records of a context and of its swapchain, both in the context allocator.
#pragma once

#include <vulkan/vulkan.h>

#include "context/context.h"
#include "context/swapchain.h"

// A context's backend (new_context_backend). Its allocation callbacks route the Vulkan host
// allocations of the context's objects into the context allocator, tagged with the context's tag.
struct vesk_context_backend_t {
    VkCommandBuffer command_buffers[VESK_FRAMES_IN_FLIGHT]; // one primary command buffer per slot
    VkCommandPool command_pools[VESK_FRAMES_IN_FLIGHT];     // on the graphics family
    VkAllocationCallbacks callbacks;                        // user data: the context
    VkSurfaceKHR surface;                                   // the window's surface; null when headless
    // The classic render-pass path, per slot: what is destroyed when the slot comes round again.
    VkCommandBuffer* classic_command_buffers[VESK_FRAMES_IN_FLIGHT]; // renderer vectors
    VkFramebuffer* framebuffers[VESK_FRAMES_IN_FLIGHT];
    VkImageView* image_views[VESK_FRAMES_IN_FLIGHT];
    VkResult last_result;                                   // the result of the context's last Vulkan call
};

// A swapchain's backend (new_swapchain_backend).
struct vesk_swapchain_backend_t {
    VkSwapchainKHR swapchain;
    VkSemaphore* render_finished;                           // renderer vector, one per swapchain image
    VkSemaphore image_available[VESK_FRAMES_IN_FLIGHT];     // one per frame in flight
};

inline vesk_context_backend_t* vesk__vk_context_backend(const vesk_context_t* context) {
    return (vesk_context_backend_t*)context->backend;
}
inline vesk_swapchain_backend_t* vesk__vk_swapchain_backend(const vesk_swapchain_t* swapchain) {
    return (vesk_swapchain_backend_t*)swapchain->backend;
}

// Stamps the context's allocation tag (memory context Renderer) before a Vulkan call that may
// allocate host memory through the context's callbacks.
void vesk__vk_context_tag(vesk_context_t* context, uint32_t command);

// Host-allocation callbacks of a context (user data: the context).
VKAPI_ATTR void* VKAPI_CALL vesk__vk_context_allocate_callback(void* user_data, size_t size, size_t alignment,
                                                               VkSystemAllocationScope scope);
VKAPI_ATTR void* VKAPI_CALL vesk__vk_context_reallocate_callback(void* user_data, void* original, size_t size,
                                                                 size_t alignment, VkSystemAllocationScope scope);
VKAPI_ATTR void VKAPI_CALL vesk__vk_context_free_callback(void* user_data, void* pointer); // null ignored

// Contexts (vk_context.cpp)
void* vesk__vk_new_context_backend(vesk_context_t* context);                        // slot 77
bool vesk__vk_initialise_context_backend(vesk_context_t* context);                  // slot 58
void vesk__vk_cleanup_context_backend(vesk_context_t* context);                     // slot 97
void* vesk__vk_new_context_queue_backend(vesk_context_t* context);                  // slot 87
bool vesk__vk_initialise_context_queue_backend(vesk_context_t* context, vesk_context_queue_t* queue); // slot 61
void vesk__vk_cleanup_context_queue_backend(vesk_context_t* context, vesk_context_queue_t* queue);    // slot 105
bool vesk__vk_create_window_surface(vesk_context_t* context);                       // slot 67
void vesk__vk_destroy_context_surface(vesk_context_t* context);                     // slot 98

// Swapchains (vk_swapchain.cpp)
void* vesk__vk_new_swapchain_backend(vesk_context_t* context);                      // slot 79
bool vesk__vk_initialise_swapchain(vesk_context_t* context);                        // slot 60
void vesk__vk_cleanup_swapchain_backend(vesk_swapchain_t* swapchain);               // slot 99
// The extent rule on its own: the window's framebuffer size (through its size callback, which also
// records the window size in the context's window data) clamped to the surface's limits.
vesk_extent_t vesk__vk_choose_swap_extent(vesk_context_t* context, const VkSurfaceCapabilitiesKHR* capabilities);
