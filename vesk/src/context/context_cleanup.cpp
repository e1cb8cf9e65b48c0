// Cleaning a context up: everything it made is destroyed in a fixed order, it leaves its device's
// list, and its host blocks go back to the device, with a leak report for any block still in use.
// Each step skips what a context whose initialisation stopped part-way never made.

#include <string.h>

#include "commands/immediate_guard.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "core/log.h"
#include "core/object_cleanup.h"
#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"

// A frame graph the calling thread is building for this context lives in the context's memory.
static void end_frame_graph_builder(vesk_context_t* context) {
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (builder && builder->context == context) vesk__cleanup_frame_graph_builder();
}

// Takes the context off its device's list, keeping the order of the others.
static void leave_device(vesk_context_t* context) {
    vesk_context_t** contexts = context->device->contexts;
    for (uint32_t i = 0; i < vesk__vec_count(contexts); ++i) {
        if (contexts[i] != context) continue;
        vesk__vec_remove(contexts, i);
        return;
    }
}

// Destroys every live object of a context store through its type's clean-up, then frees the store.
static void free_store(vesk_resource_store_t* store) {
    if (store->header != vesk__object_word(vesk_struct_type_resource_store)) return;
    uint32_t word = store->type | VESK_OBJECT_MAGIC;
    // Clean-ups can touch the store, so its slot count is read afresh each time.
    for (uint32_t i = 0; i < store->slot_count; ++i) {
        if (!vesk__store_slot_is_alive(store, i)) continue;
        void* object = vesk__store_object(store, i);
        if (object && vesk__object_header(object) == word) vesk__free_handle(object);
    }
    vesk__free_store(store);
}

static void release_presentation(vesk_context_t* context) {
    if (context->swapchain) vesk__cleanup_swapchain(context->swapchain);
    if (context->backend && !(context->flags & vesk_context_flag_headless)) {
        context->device->platform->destroy_context_surface(context);
    }
}

static void release_context_queues(vesk_context_t* context) {
    vesk_platform_t* platform = context->device->platform;
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk__free_frame_graph_queues(context);
    for (vesk_context_queue_t*& record : context->queues) {
        if (!record) continue;
        if (record->backend) {
            platform->reset_queue_command_pool(context, record, 1);
            platform->cleanup_context_queue_backend(context, record);
        }
        yorp_Free(allocator, record);
        record = nullptr;
    }
}

// An embedded timeline: no longer tracked, its semaphore destroyed (the backend skips one never made).
static void release_timeline(vesk_context_t* context, vesk_execution_timeline_t* timeline) {
    if (timeline->header != vesk__object_word(vesk_struct_type_execution_timeline)) return;
    vesk__untrack_submission_timeline(context->device, timeline);
    context->device->platform->cleanup_execution_timeline_backend(timeline);
    timeline->header = 0;
}

static void release_slots(vesk_context_t* context) {
    vesk_platform_t* platform = context->device->platform;
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (context->backend) platform->wait_for_idle_device(context->device); // transient images and memory go now
    if (context->backend) vesk__release_pending_view_arrays(context);
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        if (context->backend) platform->flush_used_buffers(context, slot);
        if (context->backend) vesk__run_transient_release_lists(context, &context->release_lists, slot);
        for (void*& list : context->release_lists.lists[slot]) vesk__vec_free(allocator, list);
        release_timeline(context, &context->frame_timelines[slot]);
    }
    for (vesk_execution_timeline_t& timeline : context->queue_timelines) release_timeline(context, &timeline);
}

// The utility timeline was made with vesk_CreateExecutionTimeline, so it counts as live until here.
static void release_utility_timeline(vesk_context_t* context) {
    vesk_execution_timeline_t* timeline = context->utility_timeline;
    if (!timeline) return;
    vesk_device_t* device = context->device;
    __atomic_sub_fetch(&device->live_execution_timelines, 1, __ATOMIC_RELAXED);
    device->platform->cleanup_execution_timeline_backend(timeline);
    vesk__clear_object_header(timeline);
    yorp_Free(vesk__device_allocator(device), timeline);
    context->utility_timeline = nullptr;
}

// A slot's chain of frame-graph blocks: the first record is the context's, the rest were chained
// from the context allocator.
static void free_frame_graph_blocks(vesk_context_t* context) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (yorp_linear_allocator_t& first : context->frame_graph_allocators) {
        yorp_linear_allocator_t* block = first.next;
        while (block) {
            yorp_linear_allocator_t* next = block->next;
            yorp_Free(allocator, block->data);
            yorp_Free(allocator, block);
            block = next;
        }
        if (first.data) yorp_Free(allocator, first.data);
        memset(&first, 0, sizeof(first));
    }
}

#define VESK__CONTEXT_LEAK_WARNING                                                                                        \
    "There are still used memory blocks in a vesk context, this indicates a memory leak and a possible bug in the Vesk " \
    "Renderer. There should be no used blocks after a vesk context has shutdown. Check the type of allocation in the "    \
    "list below and check to make sure you're freeing those objects.\n"

static void release_host_memory(vesk_context_t* context) {
    vesk_host_memory_t* memory = &context->memory;
    if (!memory->allocator) return;
    // Every block of the context allocator should be free now; any still used is a leak of ours.
    vesk__print_used_host_blocks(memory, VESK__CONTEXT_LEAK_WARNING);
    vesk__release_host_pools(memory);
    yorp_Free(vesk__device_allocator(context->device), memory->pools[0]);
    memset(memory, 0, sizeof(*memory));
}

void vesk__cleanup_context(vesk_context_t* context) {
    vesk_platform_t* platform = context->device->platform;
    end_frame_graph_builder(context);
    leave_device(context);
    if (context->memory.allocator) {
        vesk__free_profilers(context);
        for (vesk_resource_store_t& store : context->stores) free_store(&store);
        release_presentation(context);
        vesk__flush_pipeline_cache(context);
        vesk__free_debug_overlay(context);
        vesk__scan_memory_and_free_resources(context);
        vesk__release_context_queues(context);
        vesk__clear_frame_queue_holds(context);
        vesk__free_frame_graph_semaphores(context);
        release_context_queues(context);
        release_slots(context);
        release_utility_timeline(context);
        vesk__free_frame_graph_cache(context);
        if (context->backend) vesk__free_transient_arenas(context);
        // The context's buffer allocators join here with their module.
        free_frame_graph_blocks(context);
        if (context->backend) platform->cleanup_context_backend(context);
        context->backend = nullptr;
    }
    release_host_memory(context);
    context->flags &= ~vesk_context_flag_initialised;
}
