// Destroying and resetting a device, the small device queries, and the device's host memory and
// file entry points.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "core/object_cleanup.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/files.h"
#include "memory/vector.h"

// ------------------------------------------------------------------------------------------------
// Shared steps of destruction and reset
// ------------------------------------------------------------------------------------------------

static void wait_idle(vesk_device_t* device) {
    // A creation that failed early may have no operation table or no backend device yet; there is
    // then nothing to wait for.
    if (device->platform && device->backend) device->platform->wait_for_idle_device(device);
}

// Destroys the contexts, the last made first.
static void destroy_contexts(vesk_device_t* device) {
    // The count is read anew on each pass because the clean-up shortens the list itself.
    while (vesk__vec_count(device->contexts) > 0) {
        uint32_t last = vesk__vec_count(device->contexts) - 1;
        vesk_context_t* context = device->contexts[last];
        // The GPU must be done with the context's objects before they are destroyed, so the wait
        // is repeated for each context.
        wait_idle(device);
        vesk__cleanup_context(context);
        // Clean-up takes the context off the list; a list still holding it drops it here.
        if (vesk__vec_count(device->contexts) > last && device->contexts[last] == context) vesk__vec_remove(device->contexts, last);
        yorp_Free(vesk__device_allocator(device), context);
    }
}

// Deferred frees, the stores with what they still hold, leftover objects, and the bindless layout.
static void release_device_objects(vesk_device_t* device) {
    // Waiting objects go first, then what the stores hold, then leftovers found by scanning host
    // memory. The bindless layout goes last, because indexes still recorded for images are given
    // back while the layout and set exist.
    vesk__release_all_deferred(device);
    vesk__free_all_device_resource_stores(device);
    vesk__scan_memory_and_free_resources(device);
    vesk__release_global_bindless_layout(device);
}

// ------------------------------------------------------------------------------------------------
// Destruction
// ------------------------------------------------------------------------------------------------

static const char* plural_s(int32_t count) { return count == 1 ? "" : "s"; }

static void report_leaked_counts(vesk_device_t* device, int32_t leaked_timelines) {
    if (leaked_timelines > 0) {
        vesk__print_warning("%i execution timeline%s created with vesk_CreateExecutionTimeline %s never freed with "
                            "vesk_FreeExecutionTimeline. Each one holds a backend semaphore and a heap allocation for as "
                            "long as the device lives.\n",
                            (int)leaked_timelines, plural_s(leaked_timelines), leaked_timelines == 1 ? "was" : "were");
    }
    // Read after the backend clean-up, so it counts only what none of the sweeps freed. The
    // timeline count is passed in instead, because those sweeps would have lowered it.
    int32_t memory = __atomic_load_n(&device->live_device_memory_allocations, __ATOMIC_RELAXED);
    if (memory > 0) {
        vesk__print_warning("%i device memory allocation%s still live after device cleanup. Every vesk__vk_allocate_memory "
                            "must be matched by a free before the device is destroyed - a leftover count usually means a "
                            "memory pool, image backing or transient arena backing was not released. The driver reclaims "
                            "these when the process exits, but during a long run they consume device memory and count "
                            "against the %u allocation limit.\n",
                            (int)memory, plural_s(memory), device->max_memory_allocation_count);
    }
}

// Every pool of the allocator is walked: any block still in use is a leak of the renderer's.
static void report_host_blocks(const vesk_host_memory_t* memory) {
    // The call returns true when it found used blocks, and the success line is then left out.
    if (vesk__print_used_host_blocks(memory, "There are still used memory blocks in a Vesk Device, this indicates a memory "
                                             "leak and a possible bug in the Vesk Renderer. There should be no used blocks "
                                             "after Vesk has shutdown. Check the type of allocation in the list below and "
                                             "check to make sure you're freeing those objects.\n")) {
        return;
    }
    printf("Successful shutdown of Vesk Device.\n");
    fflush(stdout);
}

// Frees the device's own vectors and texts (the log's path and records among them).
static void free_device_tables(vesk_device_t* device) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    if (device->scratch.data) yorp_Free(allocator, device->scratch.data);
    memset(&device->scratch, 0, sizeof(device->scratch));
    for (uint32_t i = 0; i < vesk__vec_count(device->instance_extensions); ++i) {
        // The names are blocks of their own and are freed before the vector that holds the only
        // pointers to them.
        vesk_text_t name = (vesk_text_t)device->instance_extensions[i];
        vesk_FreeText(allocator, &name);
    }
    vesk__vec_free(allocator, device->instance_extensions);
    vesk_FreeText(allocator, &device->shader_cache_path);
    vesk__vec_free(allocator, device->contexts);
    vesk__free_tracked_timelines(device);
    vesk__free_device_tables(device);
    // The log goes last, so the frees before it can still write to it.
    vesk__free_device_log(device);
}

// Works from the GPU inwards: wait, contexts, device objects, backend, host tables, and finally
// the record and the block it lies in. Each stage still uses the ones after it, so the order
// cannot be turned round.
void vesk__destroy_device(vesk_device_t* device, bool report) {
    wait_idle(device);
    destroy_contexts(device);
    if (device->platform) vesk__release_device_queues(device);
    vesk__clear_default_images(device);
    device->update_counter = 0;
    vesk__free_default_pipeline_layout(device);
    // Empties the deferred list ahead of the count below, so that objects already given up but
    // still waiting are not taken for leaks.
    vesk__release_all_deferred(device);
    // What is live now was made and never freed: the leftover scan below destroys such timelines,
    // so they are counted first.
    int32_t leaked_timelines = __atomic_load_n(&device->live_execution_timelines, __ATOMIC_RELAXED);
    release_device_objects(device);
    // The objects released above were made on the backend device, so it is taken down only after
    // them.
    if (device->platform && device->backend) device->platform->cleanup_device_backend(device);
    device->backend = nullptr;
    free_device_tables(device);
    // Has to run while the device record still exists, as it reads the allocation counter and
    // limit from it.
    if (report) report_leaked_counts(device, leaked_timelines);

    // The memory record lies inside the device, which lies inside the allocator the record
    // describes. The copy on the stack keeps the allocator and its pools reachable once the device
    // is freed.
    vesk_host_memory_t memory = device->memory;
    vesk__free_device_platform(device);
    vesk__clear_object_header(device);
    // Freed before the report, which would otherwise list the device's own record as a used block.
    yorp_Free(memory.allocator, device);
    if (report) report_host_blocks(&memory);
    vesk__release_host_pools(&memory);
    // The first pool is the malloc block from new_device_record, and the allocator itself sits in
    // it. It can go only when nothing uses the allocator any more.
    free(memory.pools[0]);
}

void vesk_DestroyDevice(vesk_device_t* device) {
    if (device) vesk__destroy_device(device, true);
}

// ------------------------------------------------------------------------------------------------
// Reset
// ------------------------------------------------------------------------------------------------

// The device-level objects made after the logical device (creation steps 12 to 18).
static bool rebuild_device_objects(vesk_device_t* device) {
    if (!vesk__initialise_device_stores(device)) return false;
    // vesk_ResetDevice freed the pool sizes with the other tables, so the defaults are put back.
    // The bindless counts need no second clamp: the options still hold the lowered ones.
    vesk__set_default_memory_pool_sizes(device);
    if (!vesk__create_global_bindless_layout(device)) return false;
    if (!vesk__create_default_images(device)) return false;
    device->platform->set_depth_format(device);
    return vesk__initialise_debug_font(device);
}

// Keeps the record, its host memory, options, extension names, shader path and log, and rebuilds
// what hangs off the logical device. Contexts are destroyed and not made again, so context
// pointers and objects from before the call must not be used afterwards.
void vesk_ResetDevice(vesk_device_t* device) {
    vesk__clear_default_images(device);
    device->update_counter = 0;
    destroy_contexts(device);
    vesk__free_default_pipeline_layout(device);
    release_device_objects(device);
    vesk__free_device_tables(device);
    // The device objects are rebuilt only when the logical device came back. On failure the record
    // stays allocated, and the caller still has to pass it to vesk_DestroyDevice.
    if (!device->platform->reinit_logical_device(device) || !rebuild_device_objects(device)) {
        vesk__print_warning("The Vesk device could not be rebuilt after a reset; it can only be destroyed.\n");
        vesk__log(device, "Device reset failed: the logical device or the device objects could not be rebuilt.\n");
    }
}

// ------------------------------------------------------------------------------------------------
// Queries
// ------------------------------------------------------------------------------------------------

int32_t vesk_WaitForIdleDevice(vesk_device_t* device) { return device->platform->wait_for_idle_device(device); }
uint32_t vesk_GetMaxImageSize(vesk_context_t* context) { return context->device->max_image_size; }
vesk_device_t* vesk_GetContextDevice(vesk_context_t* context) { return context->device; }
uint32_t vesk_GetDeviceContextCount(vesk_device_t* device) { return vesk__vec_count(device->contexts); }
// The index is not checked and must be below vesk_GetDeviceContextCount. Positions can change when
// a context is destroyed.
vesk_context_t* vesk_GetDeviceContext(vesk_device_t* device, uint32_t index) { return device->contexts[index]; }
bool vesk_ContextIsHeadless(vesk_context_t* context) { return (context->flags & vesk_context_flag_headless) != 0; }

// ------------------------------------------------------------------------------------------------
// Host memory and files of the device
// ------------------------------------------------------------------------------------------------

#define VESK__DEVICE_MEMORY_ALIGNMENT 16

// The memory comes from the device's own pools and ends with the device. A block not given back by
// then shows up in the shutdown report.
void* vesk_AllocateMemory(vesk_device_t* device, uint64_t size) {
    return vesk__allocate_aligned(vesk__device_allocator(device), size, VESK__DEVICE_MEMORY_ALIGNMENT);
}

// Null is accepted. Any other pointer must come from the same device, as the block goes back to
// that device's allocator.
void vesk_FreeMemory(vesk_device_t* device, void* pointer) {
    if (pointer) yorp_Free(vesk__device_allocator(device), pointer);
}

// The contents are allocated from the device, so they are given back through vesk_FreeFile with
// the same device, not with free.
char* vesk_ReadEntireFile(vesk_device_t* device, const char* path, int text_mode) {
    return vesk__read_entire_file(vesk__device_allocator(device), path, text_mode);
}

void vesk_FreeFile(vesk_device_t* device, char* blob) {
    vesk__free_file(vesk__device_allocator(device), blob);
}
