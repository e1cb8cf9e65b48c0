// The frame cycle of a context: vesk_BeginFrame makes the next frame-in-flight slot reusable (waits
// for the GPU work that last used it, recycles its memory and its deferred releases) and acquires a
// swapchain image; vesk_EndFrame executes the frame's graph, presents, and gives the device queues
// back. The flushes run one-off command graphs at once.

#include <string.h>
#include <time.h>

#include "commands/immediate_guard.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "core/log.h"
#include "core/object_cleanup.h"
#include "core/platform.h"
#include "device/device.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"
#include "profiling/profilers.h"
#include "resources/descriptors.h"
#include "resources/images.h"

#define VESK__WAIT_FAILED_MESSAGE "\33[1;33mCritical error when waiting for the main loop fence.\n\33[0m"
#define VESK__WAIT_TIMED_OUT_MESSAGE "\33[1;33mFence wait timed out.\n\33[0m"
#define VESK__NO_FLUSH_IN_TASK_MESSAGE "Vesk: a frame graph cannot be flushed from inside a pass task; the flush fails.\n"

// Milliseconds of the monotonic clock (a change of the wall clock cannot cut a wait short or stretch it).
static uint32_t now_milliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

// ------------------------------------------------------------------------------------------------
// Deferred releases of a slot
// ------------------------------------------------------------------------------------------------

template <typename T>
static T* release_list(vesk_deferred_release_lists_t* lists, uint32_t slot, uint32_t kind) {
    return (T*)lists->lists[slot][kind];
}

static void empty_list(vesk_deferred_release_lists_t* lists, uint32_t slot, uint32_t kind) {
    if (lists->lists[slot][kind]) vesk__vec_set_count(lists->lists[slot][kind], 0);
}

// Destroys the per-mip view arrays one slot of the lists holds and empties that list.
static void release_view_arrays(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t slot) {
    vesk_platform_t* platform = context->device->platform;
    auto* views = release_list<vesk_image_view_array_t*>(lists, slot, vesk_release_list_image_view_arrays);
    for (uint32_t i = 0; i < vesk__vec_count(views); ++i) {
        if (platform->cleanup_image_view_array_backend) platform->cleanup_image_view_array_backend(views[i]);
    }
    empty_list(lists, slot, vesk_release_list_image_view_arrays);
}

void vesk__release_pending_view_arrays(vesk_context_t* context) {
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) release_view_arrays(context, &context->release_lists, slot);
}

// Releases everything one slot of the lists holds, in a fixed order, emptying each list.
static void run_release_lists(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t slot) {
    auto* indexes = release_list<vesk_bindless_release_t>(lists, slot, vesk_release_list_bindless_indexes);
    for (uint32_t i = 0; i < vesk__vec_count(indexes); ++i) vesk__release_bindless_index(indexes[i].layout, indexes[i].binding, indexes[i].index);
    empty_list(lists, slot, vesk_release_list_bindless_indexes);
    release_view_arrays(context, lists, slot);
    auto* objects = release_list<void*>(lists, slot, vesk_release_list_store_objects);
    for (uint32_t i = 0; i < vesk__vec_count(objects); ++i) vesk__free_handle(objects[i]);
    empty_list(lists, slot, vesk_release_list_store_objects);
    vesk__run_transient_release_lists(context, lists, slot);
}

// Moves the entries of one slot of a graph's lists onto the context's lists of the same slot, to be
// released when the slot comes round again.
static void hand_over_release_lists(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t slot) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t kind = 0; kind < vesk_release_list_count; ++kind) {
        void* from = lists->lists[slot][kind];
        uint32_t count = vesk__vec_count(from);
        if (count == 0) continue;
        void*& to = context->release_lists.lists[slot][kind];
        uint32_t element = kind == vesk_release_list_bindless_indexes ? sizeof(vesk_bindless_release_t) : sizeof(void*);
        uint32_t have = vesk__vec_count(to);
        void* grown = vesk__vec_reserve(allocator, to, element, have + count, 0);
        if (!grown) {
            // No room to wait: the device is waited idle and the entries released now.
            context->device->platform->wait_for_idle_device(context->device);
            run_release_lists(context, lists, slot);
            return;
        }
        to = grown;
        memcpy((char*)to + (size_t)have * element, from, (size_t)count * element);
        vesk__vec_set_count(to, have + count);
        vesk__vec_set_count(from, 0);
    }
}

static void free_release_lists(vesk_context_t* context, vesk_deferred_release_lists_t* lists) {
    for (auto& slot : lists->lists) {
        for (void*& list : slot) vesk__vec_free(vesk__context_allocator(context), list);
    }
}

void vesk__do_context_scheduled_tasks(vesk_context_t* context) {
    uint32_t slot = context->frame_in_flight;
    run_release_lists(context, &context->release_lists, slot);
    vesk_platform_t* platform = context->device->platform;
    platform->flush_used_buffers(context, slot);
    if (platform->flush_legacy_framebuffers) platform->flush_legacy_framebuffers(context, slot);
}

void vesk_DrainContextResources(vesk_context_t* context) {
    if (context) vesk__do_context_scheduled_tasks(context);
}

int vesk_GetContextPendingReleaseCount(vesk_context_t* context) {
    if (!context) return 0;
    int count = 0;
    for (auto& slot : context->release_lists.lists) {
        for (void* list : slot) count += (int)vesk__vec_count(list);
    }
    return count;
}


void vesk_SetFenceWaitCallback(vesk_context_t* context, vesk_fence_wait_callback_t callback) {
    if (context) context->fence_wait_callback = callback;
}

uint32_t vesk_GetDeviceIdleWaitCount(vesk_context_t* context) { return context ? context->device_idle_waits : 0; }

// ------------------------------------------------------------------------------------------------
// vesk_BeginFrame
// ------------------------------------------------------------------------------------------------

// Waits for the slot's last submission in slices of the per-wait timeout, up to the context's limit
// or for as long as its callback says. False (wait-failure flag set) on an error or when it gives up.
static bool wait_for_slot(vesk_context_t* context) {
    if (!context->pending_frame_wait[context->frame_in_flight]) return true;
    vesk_platform_t* platform = context->device->platform;
    uint32_t start = now_milliseconds();
    uint32_t retries = 0;
    for (;;) {
        vesk_wait_status status = platform->wait_for_renderer_semaphore(context);
        if (status == vesk_wait_done) return true;
        if (status == vesk_wait_error) {
            vesk__print_warning(VESK__WAIT_FAILED_MESSAGE);
            context->flags |= vesk_context_flag_wait_failed;
            return false;
        }
        uint32_t elapsed = now_milliseconds() - start;
        bool keep_waiting = context->fence_wait_callback ? context->fence_wait_callback(elapsed, retries, context->user_data) != 0
                                                         : elapsed <= context->create_info.fence_wait_limit_ms;
        if (!keep_waiting) {
            vesk__print_warning(VESK__WAIT_TIMED_OUT_MESSAGE);
            context->flags |= vesk_context_flag_wait_failed;
            return false;
        }
        ++retries;
    }
}

// The slot's frame allocator starts empty; a chain that outgrew its first block becomes one block of
// the whole size, so later frames allocate nothing from the host heap.
static void recycle_frame_allocator(vesk_context_t* context) {
    yorp_linear_allocator_t* first = &context->frame_graph_allocators[context->frame_in_flight];
    if (!first->next) {
        first->current_offset = 0;
        return;
    }
    yorp_allocator* host = vesk__context_allocator(context);
    uint64_t total = 0;
    for (yorp_linear_allocator_t* block = first; block; block = block->next) total += block->capacity;
    yorp_linear_allocator_t* block = first->next;
    while (block) {
        yorp_linear_allocator_t* next = block->next;
        yorp_Free(host, block->data);
        yorp_Free(host, block);
        block = next;
    }
    yorp_Free(host, first->data);
    void* user_data = first->user_data;
    void* data = total > YORP_LINEAR_ALIGNMENT ? vesk__allocate_aligned(host, total, YORP_LINEAR_ALIGNMENT) : nullptr;
    if (!yorp_InitialiseLinearAllocator(first, data, total)) yorp_Free(host, data);
    first->user_data = user_data;
}

int vesk_BeginFrame(vesk_context_t* context) {
    if (!context) return 0;
    context->frame_counter++;
    // Queue records reset their command pools once per frame: each frame begun counts as new, with
    // or without a device update in between.
    context->frame_update_mark = context->frame_counter;
    context->frame_in_flight = context->frame_counter % VESK_FRAMES_IN_FLIGHT;
    context->flags &= ~(uint32_t)vesk_context_flag_image_acquired;
    if (!wait_for_slot(context)) return 0;
    context->pending_frame_wait[context->frame_in_flight] = nullptr;
    recycle_frame_allocator(context);
    vesk__do_context_scheduled_tasks(context);
    vesk__collect_profiles(context);

    if (context->flags & vesk_context_flag_headless) {
        context->flags |= vesk_context_flag_in_frame;
        return 1;
    }
    vesk_swapchain_t* swapchain = context->swapchain;
    if (swapchain && context->device->platform->acquire_swapchain_image(swapchain)) {
        context->flags |= vesk_context_flag_in_frame | vesk_context_flag_image_acquired;
        swapchain->flags &= ~(uint32_t)vesk_swapchain_flag_recreated;
        return 1;
    }
    vesk__recreate_swapchain(context);
    context->flags &= ~(uint32_t)vesk_context_flag_building_graph;
    return 0;
}

// ------------------------------------------------------------------------------------------------
// vesk_EndFrame
// ------------------------------------------------------------------------------------------------

static bool is_runnable_graph(const vesk_frame_graph_t* graph) {
    return graph && graph->header == vesk__object_word(vesk_struct_type_frame_graph) && graph->result == 0;
}

static void rebuild_after_failed_present(vesk_context_t* context) {
    vesk__recreate_swapchain(context);
    vesk_FlushCachedFrameGraphs(context);
}

static bool present_through(vesk_context_t* context, vesk_context_queue_t* record) {
    if (!record) return false;
    if (!record->device_queue && vesk__acquire_context_queue(context, record, vesk_queue_index_graphics) == vesk_context_queue_unavailable) {
        return false;
    }
    return context->device->platform->present_frame(context, record);
}

// Executes the graph inside the frame; true when it ran and rendered to the swapchain. The calling
// thread must hold a builder state (the graph's own, or the temporary one of vesk_EndFrame).
static bool execute_in_frame(vesk_context_t* context, vesk_frame_graph_t* graph) {
    // Every frame's last submission signals its slot's frame timeline, so the slot is reused only
    // after its work is done, whether or not the graph draws to the swapchain.
    vesk_execution_timeline_t* own = graph->signal_timeline;
    if (!own || own == &context->frame_timelines[0] || own == &context->frame_timelines[1]) {
        graph->signal_timeline = &context->frame_timelines[context->frame_in_flight];
    }
    int executed = vesk__execute_frame_graph(context, graph);
    return executed && (graph->flags & vesk_frame_graph_flag_presents);
}

void vesk_EndFrame(vesk_context_t* context, vesk_frame_graph_t* graph) {
    if (!context) return;
    context->flags &= ~(uint32_t)(vesk_context_flag_in_frame | vesk_context_flag_batch_submitted);
    // A fetched cached graph runs with a builder state of this call's own, in the slot's frame memory.
    vesk_frame_graph_builder_t temporary = {context, &context->frame_graph_allocators[context->frame_in_flight], graph, nullptr, 0};
    if (!vesk__get_frame_graph_builder()) vesk__set_frame_graph_builder(&temporary);
    bool presented = is_runnable_graph(graph) && execute_in_frame(context, graph);
    vesk__cleanup_frame_graph_builder();

    // An acquired image is always presented: through the graph's graphics queue when the graph
    // rendered to it, else after a submission that only hands it over for presenting (an image left
    // acquired would keep its semaphore signalled and stall the swapchain).
    bool acquired = (context->flags & vesk_context_flag_image_acquired) != 0;
    if (context->swapchain && acquired) {
        vesk__set_frame_queue_held(context, vesk_queue_index_graphics, true);
        vesk_platform_t* platform = context->device->platform;
        if (presented) {
            if (!present_through(context, vesk__get_frame_graph_queue(context, graph->name, vesk_queue_index_graphics))) {
                rebuild_after_failed_present(context);
            }
        } else if (platform->dummy_submit_for_present_only(context)) {
            if (!present_through(context, vesk__context_queue(context, vesk_queue_index_graphics))) rebuild_after_failed_present(context);
        }
    }
    context->flags &= ~(uint32_t)vesk_context_flag_image_acquired;
    vesk__release_context_queues(context);
    vesk__clear_frame_queue_holds(context);
}

// ------------------------------------------------------------------------------------------------
// Flushes
// ------------------------------------------------------------------------------------------------

// Ends a flush: the graph's own release lists of the slot are released now when the GPU is known
// to be done with them, else handed to the context's slot; the builder state ends.
static void finish_flush(vesk_context_t* context, vesk_frame_graph_t* graph, bool finished) {
    uint32_t slot = context->frame_in_flight;
    vesk_deferred_release_lists_t* lists = graph->release_lists;
    if (lists && lists != &context->release_lists) {
        if (finished) run_release_lists(context, lists, slot);
        else hand_over_release_lists(context, lists, slot);
        free_release_lists(context, lists);
    }
    vesk__cleanup_frame_graph_builder();
    // The slot's frame memory held this flush's scratch lists; inside a frame it also holds the
    // frame's graph, so it is only reset outside frames.
    if (!(context->flags & vesk_context_flag_in_frame)) yorp_ResetLinearAllocator(&context->frame_graph_allocators[slot]);
}

int vesk_FlushFrameGraph(vesk_frame_graph_t* graph) {
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (vesk__in_pass_task()) {
        // The thread is recording a graph's batch: a flush now would submit out of order, or wait
        // for a queue the frame holds.
        vesk__print_warning(VESK__NO_FLUSH_IN_TASK_MESSAGE);
        if (builder) vesk__log(builder->context->device, VESK__NO_FLUSH_IN_TASK_MESSAGE);
        return vesk_flush_failed;
    }
    if (!builder || !graph) return vesk_flush_failed;
    vesk_context_t* context = builder->context;
    if (graph->result != 0) {
        int status = graph->result == vesk_frame_graph_result_nothing_to_execute ? vesk_flush_done : vesk_flush_failed;
        finish_flush(context, graph, true);
        return status;
    }
    int executed = vesk__execute_frame_graph(context, graph);
    vesk__release_context_queues(context);
    if (!executed) {
        finish_flush(context, graph, true);
        return vesk_flush_failed;
    }
    int status = vesk_flush_done;
    bool finished = false;
    if (graph->signal_timeline) {
        vesk_wait_status waited = context->device->platform->wait_for_timeline(graph->signal_timeline, UINT64_MAX);
        status = waited == vesk_wait_done ? vesk_flush_done : waited == vesk_wait_timed_out ? vesk_flush_timed_out : vesk_flush_failed;
        finished = waited == vesk_wait_done;
        if (finished && (context->flags & vesk_context_flag_headless) && !(context->flags & vesk_context_flag_in_frame)) {
            vesk__do_context_scheduled_tasks(context);
        }
    }
    finish_flush(context, graph, finished);
    return status;
}

int vesk_FlushFrameGraphAndWait(vesk_frame_graph_t* graph) {
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (!builder || !graph) return vesk_flush_failed;
    if (!graph->signal_timeline) graph->signal_timeline = vesk_GetUtilityTimeline(builder->context);
    return vesk_FlushFrameGraph(graph);
}
