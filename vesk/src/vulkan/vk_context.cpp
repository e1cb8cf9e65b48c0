// The Vulkan side of contexts: the context's backend record and host-allocation callbacks, its
// per-slot command pools, the command pools of its context queue records, and the window surface.

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "memory/vector.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_queues.h"
#include "window/window.h"

// Fills the platform table with the Vulkan functions for a context, its queue records and its
// window surface. Each backend record is first allocated zeroed, then initialised with a command
// pool and primary command buffers per frame slot, and later cleaned up; the zeroed handles let
// cleanup run on a half-initialised record. The context's record also holds the allocation
// callbacks that its own pools and those of its queue records are created and destroyed with. So
// the queue records must be cleaned up, and the surface destroyed, before the context's record
// goes, because both steps read it.
void vesk__vk_fill_context_operations(vesk_platform_t* table) {
    table->new_context_backend = vesk__vk_new_context_backend;
    table->initialise_context_backend = vesk__vk_initialise_context_backend;
    table->cleanup_context_backend = vesk__vk_cleanup_context_backend;
    table->new_context_queue_backend = vesk__vk_new_context_queue_backend;
    table->initialise_context_queue_backend = vesk__vk_initialise_context_queue_backend;
    table->cleanup_context_queue_backend = vesk__vk_cleanup_context_queue_backend;
    table->create_window_surface = vesk__vk_create_window_surface;
    table->destroy_context_surface = vesk__vk_destroy_context_surface;
}

// ------------------------------------------------------------------------------------------------
// Host allocations of the context
// ------------------------------------------------------------------------------------------------

void vesk__vk_context_tag(vesk_context_t* context, uint32_t command) {
    // The tag lives in the context's memory state because a Vulkan allocation callback has no
    // parameter that says which command it is serving.
    vesk__set_allocation_tag(&context->memory, vesk__allocation_category(vesk_platform_memory_context_renderer, command));
}

// The user data is the raw context pointer stored by vesk__vk_new_context_backend, so the context
// must stay at the same address for as long as an object made with these callbacks exists.
VKAPI_ATTR void* VKAPI_CALL vesk__vk_context_allocate_callback(void* user_data, size_t size, size_t alignment,
                                                               VkSystemAllocationScope) {
    return vesk__host_allocation(&((vesk_context_t*)user_data)->memory, size, alignment);
}

VKAPI_ATTR void* VKAPI_CALL vesk__vk_context_reallocate_callback(void* user_data, void* original, size_t size,
                                                                 size_t alignment, VkSystemAllocationScope) {
    return vesk__host_reallocation(&((vesk_context_t*)user_data)->memory, original, size, alignment);
}

VKAPI_ATTR void VKAPI_CALL vesk__vk_context_free_callback(void* user_data, void* pointer) {
    vesk__host_free(&((vesk_context_t*)user_data)->memory, pointer);
}

// ------------------------------------------------------------------------------------------------
// The context's backend
// ------------------------------------------------------------------------------------------------

void* vesk__vk_new_context_backend(vesk_context_t* context) {
    // The callbacks are filled in here, not at initialisation, because create_command_pool already
    // passes them to Vulkan. The caller has to store the returned record in context->backend
    // before initialising, since the other functions fetch it from there.
    vesk_context_backend_t* backend =
        (vesk_context_backend_t*)vesk__allocate(vesk__context_allocator(context), sizeof(vesk_context_backend_t));
    if (!backend) return nullptr;
    memset(backend, 0, sizeof(*backend));
    backend->callbacks.pUserData = context;
    backend->callbacks.pfnAllocation = vesk__vk_context_allocate_callback;
    backend->callbacks.pfnReallocation = vesk__vk_context_reallocate_callback;
    backend->callbacks.pfnFree = vesk__vk_context_free_callback;
    return backend;
}

// A command pool of the context on a family; null handle on failure (the result is recorded).
static VkCommandPool create_command_pool(vesk_context_t* context, uint32_t family_index, VkCommandPoolCreateFlags flags) {
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = family_index;
    VkCommandPool pool = VK_NULL_HANDLE;
    vesk__vk_context_tag(context, vesk_platform_command_command_pool);
    backend->last_result = vkCreateCommandPool(device->device, &info, &backend->callbacks, &pool);
    // Callers see only a null handle; the exact error code stays in last_result.
    if (!VESK__VK_CHECK(context->device, backend->last_result)) return VK_NULL_HANDLE;
    return pool;
}

// Fills buffers, which must have room for count handles. vkAllocateCommandBuffers takes no
// callbacks of its own: host memory comes through those the pool was created with, so the
// context's tag still matters here. On failure Vulkan sets the whole array to null, so no stale
// handle is left behind.
static bool allocate_command_buffers(vesk_context_t* context, VkCommandPool pool, uint32_t count, VkCommandBuffer* buffers) {
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    VkCommandBufferAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = count;
    vesk__vk_context_tag(context, vesk_platform_command_command_buffer);
    VkResult result = vkAllocateCommandBuffers(device->device, &info, buffers);
    vesk__vk_context_backend(context)->last_result = result;
    return VESK__VK_CHECK(context->device, result);
}

// The family the context's own command pools are made on: the first that can draw.
static bool graphics_family(vesk_device_t* device, uint32_t* family_index) {
    vesk_queue_family_list_t* list = device->queues.kinds[vesk_queue_kind_graphics];
    // With no graphics family the output is left unwritten and initialisation of the context fails
    // before a pool is made.
    if (!list || vesk__vec_count(list->families) == 0) return false;
    *family_index = list->families[0]->family_index;
    return true;
}

// Makes one pool and one primary command buffer per slot. A failure returns at once and leaves the
// earlier slots in the record; vesk__vk_cleanup_context_backend releases them, as it tests each
// handle.
bool vesk__vk_initialise_context_backend(vesk_context_t* context) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    uint32_t family = 0;
    if (!graphics_family(context->device, &family)) return false;
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        // Without creation flags the command buffers can't be reset one by one; they are reset
        // together through their pool. A pool per slot lets one frame's pool be reset while
        // another slot's commands are still running.
        backend->command_pools[slot] = create_command_pool(context, family, 0);
        if (!backend->command_pools[slot]) return false;
        if (!allocate_command_buffers(context, backend->command_pools[slot], 1, &backend->command_buffers[slot])) return false;
    }
    return true;
}

void vesk__vk_cleanup_context_backend(vesk_context_t* context) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    // The pointer is cleared at the end, so a second call stops here.
    if (!backend) return;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        if (backend->command_pools[slot]) {
            // The buffer handle is null if its allocation failed after the pool was made; the pool
            // is then destroyed alone. The GPU must have finished with the slot's commands before
            // this runs.
            if (backend->command_buffers[slot]) vkFreeCommandBuffers(device, backend->command_pools[slot], 1, &backend->command_buffers[slot]);
            vkDestroyCommandPool(device, backend->command_pools[slot], &backend->callbacks);
        }
        vesk__vec_free(allocator, backend->classic_command_buffers[slot]);
        // The Vulkan objects are destroyed before their vectors are freed below, since the vectors
        // hold the only handles this function has to them.
        for (uint32_t i = 0; i < vesk__vec_count(backend->image_views[slot]); ++i) {
            vkDestroyImageView(device, backend->image_views[slot][i], &backend->callbacks);
        }
        for (uint32_t i = 0; i < vesk__vec_count(backend->framebuffers[slot]); ++i) {
            vkDestroyFramebuffer(device, backend->framebuffers[slot][i], &backend->callbacks);
        }
        vesk__vec_free(allocator, backend->image_views[slot]);
        vesk__vec_free(allocator, backend->framebuffers[slot]);
    }
    // The callbacks are part of this record, so it is freed only after the last destroy call that
    // takes their address.
    yorp_Free(allocator, backend);
    context->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Context queue records
// ------------------------------------------------------------------------------------------------

void* vesk__vk_new_context_queue_backend(vesk_context_t* context) {
    vesk_context_queue_backend_t* backend =
        (vesk_context_queue_backend_t*)vesk__allocate(vesk__context_allocator(context), sizeof(vesk_context_queue_backend_t));
    if (backend) memset(backend, 0, sizeof(*backend));
    return backend;
}

// Makes a pool per slot on the queue's own family, with VESK_CONTEXT_QUEUE_COMMAND_BUFFERS
// primaries allocated up front. The context's backend must already exist, because
// create_command_pool takes its callbacks from there. On failure the partial record is left for
// the cleanup function.
bool vesk__vk_initialise_context_queue_backend(vesk_context_t* context, vesk_context_queue_t* queue) {
    vesk_context_queue_backend_t* backend = (vesk_context_queue_backend_t*)queue->backend;
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk__log(context->device, "Create context queue command buffer pools\n");
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        // The transient flag tells the driver that these command buffers are short-lived.
        backend->command_pools[slot] =
            create_command_pool(context, queue->family->family_index, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT);
        if (!backend->command_pools[slot]) return false;
        // Reserving only makes room: Vulkan writes the handles straight into the vector's storage,
        // so the space has to exist before the allocation call.
        if (!vesk__vec_reserve_to(allocator, backend->command_buffers[slot], VESK_CONTEXT_QUEUE_COMMAND_BUFFERS)) return false;
        if (!allocate_command_buffers(context, backend->command_pools[slot], VESK_CONTEXT_QUEUE_COMMAND_BUFFERS,
                                      backend->command_buffers[slot])) {
            return false;
        }
        // The count is raised only once the handles are valid, so cleanup does not pass failed
        // entries to vkFreeCommandBuffers.
        vesk__vec_set_count(backend->command_buffers[slot], VESK_CONTEXT_QUEUE_COMMAND_BUFFERS);
    }
    return true;
}

void vesk__vk_cleanup_context_queue_backend(vesk_context_t* context, vesk_context_queue_t* queue) {
    vesk_context_queue_backend_t* backend = (vesk_context_queue_backend_t*)queue->backend;
    if (!backend) return;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    yorp_allocator* allocator = vesk__context_allocator(context);
    // Vulkan requires callbacks compatible with those used at creation, and these belong to the
    // context's record, so this must run before vesk__vk_cleanup_context_backend.
    const VkAllocationCallbacks* callbacks = &vesk__vk_context_backend(context)->callbacks;
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        if (backend->command_pools[slot]) {
            uint32_t count = vesk__vec_count(backend->command_buffers[slot]);
            // A count of 0 means the buffer allocation did not complete, and vkFreeCommandBuffers
            // does not accept an empty list.
            if (count > 0) vkFreeCommandBuffers(device, backend->command_pools[slot], count, backend->command_buffers[slot]);
            vkDestroyCommandPool(device, backend->command_pools[slot], callbacks);
        }
        vesk__vec_free(allocator, backend->command_buffers[slot]);
    }
    yorp_Free(allocator, backend);
    queue->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// The window surface
// ------------------------------------------------------------------------------------------------

bool vesk__vk_create_window_surface(vesk_context_t* context) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    // A window GLFW could not make has no surface (GLFW itself would stop on a null window).
    if (!context->window.window) return false;
    vesk__vk_context_tag(context, vesk_platform_command_surface);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkResult result = (VkResult)vesk__glfw_create_window_surface(context->window.window,
                                                                 vesk__vk_device_backend(context->device)->instance, &surface);
    backend->last_result = result;
    // The handle is stored only on success, so a failed attempt leaves backend->surface as it was,
    // with the error code in last_result.
    if (result != VK_SUCCESS) return false;
    backend->surface = surface;
    return true;
}

// Has to run while the context's backend still exists: once that is cleaned up, this returns
// without destroying anything. Clearing the handle makes a repeated call harmless.
void vesk__vk_destroy_context_surface(vesk_context_t* context) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    if (!backend || !backend->surface) return;
    vkDestroySurfaceKHR(vesk__vk_device_backend(context->device)->instance, backend->surface, nullptr);
    backend->surface = VK_NULL_HANDLE;
}

// Takes a surface made elsewhere as a 64-bit integer handle. From then on
// vesk__vk_destroy_context_surface destroys it just like one created here.
void vesk_vk_SetWindowSurface(vesk_context_t* context, uint64_t surface) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    if (backend) backend->surface = (VkSurfaceKHR)(uintptr_t)surface;
}

// Falls back to the device's callbacks while the context has no backend. An object must be
// destroyed with callbacks matching those it was created with, so the backend should not appear or
// vanish between the two.
const VkAllocationCallbacks* vesk__vk_context_callbacks(vesk_context_t* context) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    return backend ? &backend->callbacks : &vesk__vk_device_backend(context->device)->callbacks;
}
