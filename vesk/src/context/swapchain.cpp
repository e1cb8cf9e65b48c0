// The swapchain record of a windowed context: creation, rebuilding, clean-up and getters. What the
// swapchain is made with is the backend's work (initialise_swapchain), by the rules of
// swapchain_selection.h.

#include <string.h>

#include "context/context.h"
#include "context/swapchain.h"
#include "core/platform.h"
#include "device/device.h"
#include "memory/vector.h"

#define VESK__SWAPCHAIN_ALIGNMENT 16

// The record's vectors and the record itself; the backend must be released already.
static void free_swapchain_record(vesk_swapchain_t* swapchain) {
    vesk_context_t* context = swapchain->context;
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk__vec_free(allocator, swapchain->images);
    vesk__vec_free(allocator, swapchain->views);
    if (context->swapchain == swapchain) context->swapchain = nullptr;
    vesk__clear_object_header(swapchain);
    yorp_Free(allocator, swapchain);
}

vesk_swapchain_t* vesk__create_swapchain(vesk_context_t* context, const char* name) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk_platform_t* platform = context->device->platform;
    vesk_swapchain_t* swapchain =
        (vesk_swapchain_t*)vesk__allocate_aligned(allocator, sizeof(vesk_swapchain_t), VESK__SWAPCHAIN_ALIGNMENT);
    if (!swapchain) return nullptr;
    memset(swapchain, 0, sizeof(*swapchain));
    swapchain->magic = vesk__object_word(vesk_struct_type_swapchain);
    swapchain->context = context;
    swapchain->name = name;
    swapchain->backend = platform->new_swapchain_backend(context);
    context->swapchain = swapchain;
    if (!swapchain->backend || !platform->initialise_swapchain(context)) {
        // What was made goes, and the context is left without a swapchain (never with a pointer to
        // a freed one); its surface stays for the next attempt and for context clean-up.
        vesk__cleanup_swapchain(swapchain);
        return nullptr;
    }
    swapchain->inverse_extent[0] = swapchain->extent[0] ? 1.0f / (float)swapchain->extent[0] : 0.0f;
    swapchain->inverse_extent[1] = swapchain->extent[1] ? 1.0f / (float)swapchain->extent[1] : 0.0f;
    return swapchain;
}

void vesk__cleanup_swapchain(vesk_swapchain_t* swapchain) {
    if (!swapchain) return;
    if (swapchain->backend) swapchain->context->device->platform->cleanup_swapchain_backend(swapchain);
    free_swapchain_record(swapchain);
}

bool vesk__recreate_swapchain(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk_platform_t* platform = device->platform;
    if (context->flags & vesk_context_flag_headless) return false;
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) platform->wait_for_fif_semaphore(context, slot);
    platform->wait_for_idle_device(device);
    // The clear colour is the caller's setting, not the old swapchain's: the new one keeps it.
    float clear_color[4] = {};
    if (context->swapchain) memcpy(clear_color, context->swapchain->clear_color, sizeof(clear_color));
    vesk__cleanup_swapchain(context->swapchain);
    // Pipelines built against the old swapchain are dropped here with their module; they are
    // rebuilt on demand.
    vesk_swapchain_t* swapchain = vesk__create_swapchain(context, context->create_info.title);
    if (!swapchain) return false;
    memcpy(swapchain->clear_color, clear_color, sizeof(clear_color));
    swapchain->flags |= vesk_swapchain_flag_recreated;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Getters
// ------------------------------------------------------------------------------------------------

vesk_swapchain_t* vesk_GetSwapchain(vesk_context_t* context) { return context->swapchain; }
uint32_t vesk_GetSwapchainFormat(vesk_swapchain_t* swapchain) { return swapchain->format; }

void vesk_SetSwapchainClearColor(vesk_context_t* context, float r, float g, float b, float a) {
    vesk_swapchain_t* swapchain = context->swapchain;
    if (!swapchain) return;
    swapchain->clear_color[0] = r;
    swapchain->clear_color[1] = g;
    swapchain->clear_color[2] = b;
    swapchain->clear_color[3] = a;
}

bool vesk_SwapchainWasRecreated(vesk_context_t* context) {
    return context->swapchain && (context->swapchain->flags & vesk_swapchain_flag_recreated);
}
