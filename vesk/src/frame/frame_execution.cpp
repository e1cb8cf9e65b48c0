// Executing a compiled frame graph: providers refresh imported resources, transients are placed,
// then each wave submission's batches are recorded (barriers, render passes, pass tasks) into one
// command buffer per queue and submitted with their semaphores. Afterwards the per-execution state
// of the resources is reset, so a cached graph runs again in a later frame as it did the first time.

#include <string.h>

#include "commands/immediate_guard.h"
#include "context/context.h"
#include "core/log.h"
#include "core/platform.h"
#include "device/device.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"
#include "context/swapchain.h"
#include "profiling/debug_overlay.h"
#include "profiling/profilers.h"

#define VESK__RELEASE_LIST_CAPACITY 8 // first capacity of a deferred-release list

int vesk__in_pass_task() { return vesk__current_pass_task_context() != nullptr; }

// Queue stages of a batch's kind (what its first-wave wait on the graph's timeline blocks).
static uint32_t queue_stages(uint32_t kind) {
    switch (kind) {
    case vesk_queue_kind_compute: return vesk_stage_compute_shader;
    case vesk_queue_kind_transfer: return vesk_stage_transfer;
    default: return vesk_stage_vertex_input | vesk_stage_transfer;
    }
}

static uint32_t queue_index_of_kind(uint32_t kind) {
    return kind == vesk_queue_kind_compute ? vesk_queue_index_compute : kind == vesk_queue_kind_transfer ? vesk_queue_index_transfer
                                                                                                         : vesk_queue_index_graphics;
}

static void bind_graph_sets(vesk_frame_graph_t* graph, uint32_t bind_point) {
    vesk_command_list_t* list = &graph->command_list;
    list->device->platform->bind_descriptor_sets(list, bind_point, graph->pipeline_layout, graph->descriptor_sets,
                                                 vesk__vec_count(graph->descriptor_sets), 0);
}

static bool uses_classic_render_passes(const vesk_device_t* device) {
    return (device->flags & vesk_device_flag_legacy_render_pass) != 0;
}

// The graph's descriptor sets at the bind points a batch of this kind can use.
static void bind_sets_for_batch(vesk_frame_graph_t* graph, uint32_t kind) {
    if (kind == vesk_queue_kind_transfer || vesk__vec_count(graph->descriptor_sets) == 0 || !graph->pipeline_layout) return;
    if (uses_classic_render_passes(graph->command_list.device) || kind != vesk_queue_kind_graphics) {
        bind_graph_sets(graph, 1);
        return;
    }
    bind_graph_sets(graph, 0);
    bind_graph_sets(graph, 1);
}

static void count_use(vesk_usage_map_t* usages) {
    for (uint32_t i = 0; i < vesk__usage_count(usages); ++i) {
        vesk_resource_node_t* resource = usages->values[i].resource;
        vesk_resource_node_t* root = resource->root ? resource->root : resource;
        root->current_use++;
    }
}

static const char* group_name(const vesk_pass_group_t* group) {
    const char* name = vesk__vec_count(group->pass_nodes) > 0 ? group->pass_nodes[0]->name : nullptr;
    return name ? name : "unknown";
}

// The CPU zone round a group's tasks; it becomes the context's pass zone when it was recorded.
static bool open_pass_cpu_zone(vesk_context_t* context, const char* name) {
    vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context);
    if (!profiler) return false;
    uint32_t count = profiler->zone_count;
    vesk_BeginCPUProfile(context, "%s", name);
    if (profiler->zone_count == count) return false;
    profiler->pass_zone = count;
    return true;
}

static void close_pass_cpu_zone(vesk_context_t* context, bool opened) {
    if (opened) vesk_EndCPUProfile(context);
    if (vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context)) profiler->pass_zone = VESK_PROFILE_NO_ZONE;
}

// The screen the overlay draws on: the context's swapchain, else the group's render area.
static void overlay_screen_size(vesk_context_t* context, const vesk_pass_group_t* group, uint32_t* width, uint32_t* height) {
    if (context->swapchain) {
        *width = context->swapchain->extent[0];
        *height = context->swapchain->extent[1];
    } else if (group->render_area.width && group->render_area.height) {
        *width = *group->render_area.width;
        *height = *group->render_area.height;
    }
}

// The profiler panels and the queued debug quads, drawn into the open render pass of the group
// that writes the swapchain.
static void draw_debug_overlay(vesk_command_list_t* list, const vesk_pass_group_t* group) {
    vesk_context_t* context = list->context;
    bool timestamps = list->gpu_profiler && list->gpu_profiler->last_pass_zone != VESK_PROFILE_NO_ZONE;
    vesk__queue_profile_panels(context, timestamps);
    uint32_t width = 0, height = 0;
    overlay_screen_size(context, group, &width, &height);
    vesk__flush_debug_overlay(list, width, height);
}

// Records one pass group: its acquire barriers, its render pass round its tasks, its release barriers.
static bool run_pass_group(vesk_frame_graph_t* graph, vesk_pass_group_t* group, uint32_t wave, uint32_t queue_index, uint32_t stages,
                           uint32_t kind) {
    vesk_command_list_t* list = &graph->command_list;
    vesk_platform_t* platform = list->device->platform;
    list->wave_index = wave;
    list->queue_index = queue_index;
    list->queue_stages = stages;
    platform->acquire_barrier(list, group);
    vesk__begin_gpu_pass_zone(list, group_name(group), kind);
    bool render_pass = false;
    if (group->uses_attachments) {
        if (!platform->begin_render_pass(list, group)) return false;
        render_pass = true;
        if (uses_classic_render_passes(list->device) && vesk__vec_count(graph->descriptor_sets) > 0 && graph->pipeline_layout) {
            bind_graph_sets(graph, 0);
            bind_graph_sets(graph, 1);
        }
        list->rendering = group->rendering;
        list->render_pass_open = 1;
    }
    bool cpu_zone = open_pass_cpu_zone(list->context, group_name(group));
    for (uint32_t p = 0; p < vesk__vec_count(group->pass_nodes); ++p) {
        vesk_pass_node_t* pass = group->pass_nodes[p];
        // A graphics pass whose group has no attachments (its outputs are buffers, or it only copies)
        // runs outside a render pass rather than being dropped without a word.
        if (!pass->task) continue;
        list->frame_graph = graph;
        list->pass = pass;
        list->rendering.rendering_hash = group->rendering_hash;
        vesk__enter_pass_task(list->context);
        pass->task(list, pass->task_user_data);
        vesk__leave_pass_task();
    }
    close_pass_cpu_zone(list->context, cpu_zone);
    bool overlay = (list->context->flags & vesk_context_flag_debug_overlay) && (group->flags & vesk_pass_flag_writes_swapchain);
    if (overlay && render_pass) draw_debug_overlay(list, group);
    vesk__end_gpu_pass_zone(list);
    count_use(&group->inputs);
    count_use(&group->outputs);
    if (render_pass) {
        platform->end_render_pass(list);
        list->render_pass_open = 0;
    }
    platform->release_barrier(list, group);
    return true;
}

// Adds an entry to one of the graph's deferred-release lists of the current slot.
template <typename T>
static void defer_release(vesk_context_t* context, vesk_frame_graph_t* graph, uint32_t kind, const T& entry) {
    void*& list = graph->release_lists->lists[context->frame_in_flight][kind];
    T* typed = (T*)list;
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (!typed && !vesk__vec_reserve_to(allocator, typed, VESK__RELEASE_LIST_CAPACITY)) return;
    vesk__vec_push(allocator, typed, entry);
    list = typed;
}

// Puts every resource back as it was before the execution: first use, no bindless indexes, no
// per-mip views (those go to the slot's release list, as the GPU may still read them).
static void reset_resources(vesk_context_t* context, vesk_frame_graph_t* graph) {
    for (uint32_t r = 0; r < graph->resource_nodes.count; ++r) {
        auto* resource = (vesk_resource_node_t*)vesk__bucket_array_get(&graph->resource_nodes, r);
        vesk_resource_node_t* root = resource->root ? resource->root : resource;
        root->current_use = 0;
        for (uint32_t& index : resource->bindless_indexes) index = VESK_NO_BINDLESS_INDEX;
    }
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        vesk_resource_node_t* resource = graph->transient_allocations[t].resource;
        if (resource->mip_views && graph->release_lists) {
            defer_release(context, graph, vesk_release_list_image_view_arrays, resource->mip_views);
            resource->mip_views = nullptr;
        }
        for (uint32_t*& indexes : resource->mip_bindless_indexes) indexes = nullptr;
    }
}

static void retire_transients(vesk_context_t* context, vesk_frame_graph_t* graph) {
    if (!(graph->flags & vesk_frame_graph_flag_cached)) vesk__retire_frame_graph_images(context, graph);
    vesk__return_frame_graph_arenas(context, graph);
}

// Closes the CPU zones an execution left open, down to the depth it started at.
static void close_cpu_zones_to(vesk_context_t* context, uint32_t depth) {
    vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context);
    while (profiler && profiler->depth > depth) vesk_EndCPUProfile(context);
}

// A failed execution: whatever was submitted is waited for, so the transient memory given back is
// no longer in use.
static int fail_execution(vesk_context_t* context, vesk_frame_graph_t* graph, bool submitted, uint32_t zone_depth) {
    if (submitted) context->device->platform->wait_for_idle_device(context->device);
    retire_transients(context, graph);
    context->flags |= vesk_context_flag_wait_failed;
    close_cpu_zones_to(context, zone_depth);
    return 0;
}

// Every device queue a graph's records hold is given back after its batch: the queue-ordering
// timelines keep the batches of a queue index in order, and a single-queue device stays free for
// the next batch, the present and immediate work.
static void give_back_queue(vesk_context_queue_t* record) {
    if (!record->device_queue) return;
    vesk__release_queue(record->device_queue);
    record->device_queue = nullptr;
}

static bool record_and_submit(vesk_context_t* context, vesk_frame_graph_t* graph, void* execution, uint32_t wave,
                              vesk_submission_batch_t* batch, uint32_t queue_index) {
    vesk_command_list_t* list = &graph->command_list;
    vesk_platform_t* platform = context->device->platform;
    vesk_context_queue_t* record = batch->queue;
    if (!record) return false;
    if (record->reset_mark != context->frame_update_mark) {
        platform->reset_queue_command_pool(context, record, 0);
        record->next_command_buffer = 0;
        record->reset_mark = context->frame_update_mark;
    }
    if (!platform->set_next_command_buffer(list, record)) return false;
    list->wave_index = wave;
    list->queue_index = queue_index;
    list->queue_stages = queue_stages(batch->kind);
    if (!platform->begin_command_buffer(list)) return false;
    bind_sets_for_batch(graph, batch->kind);
    bool profiling = (context->flags & vesk_context_flag_gpu_profiling) && context->gpu_profiler.enabled;
    list->gpu_profiler = profiling ? &context->gpu_profiler : nullptr;
    bool recorded = true;
    for (uint32_t g = 0; recorded && g < vesk__vec_count(batch->groups); ++g) {
        vesk_pass_group_t* group = vesk__pass_group(graph, batch->groups[g]);
        if (group->flags & vesk_pass_flag_sync_pass) break;
        vesk_BeginCPUProfile(context, "Pass %u", g);
        recorded = run_pass_group(graph, group, wave, queue_index, list->queue_stages, batch->kind);
        vesk_EndCPUProfile(context);
    }
    if (platform->end_command_buffer(list) != 0 || !recorded) return false;
    list->wave_index = wave;
    list->queue_index = queue_index;
    return true;
}

int vesk__execute_frame_graph(vesk_context_t* context, vesk_frame_graph_t* graph) {
    vesk_device_t* device = context->device;
    vesk_platform_t* platform = device->platform;
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (!builder || !builder->allocator) return 0;
    vesk_cpu_profiler_t* cpu = vesk__active_cpu_profiler(context);
    uint32_t zone_depth = cpu ? cpu->depth : 0;
    vesk_BeginCPUProfile(context, "Run %s", graph->name ? graph->name : "");

    // A change of the queues' submission layout is waited out once.
    if (context->executed_graph && context->last_submission_layout_hash != graph->submission_layout_hash) {
        platform->wait_for_idle_device(device);
        context->device_idle_waits++;
    }
    context->last_submission_layout_hash = graph->submission_layout_hash;
    context->executed_graph = 1;

    if (graph->flags & vesk_frame_graph_flag_imports_swapchain) {
        uint32_t slot = context->frame_in_flight;
        if (graph->signal_timeline) graph->signal_timeline = &context->frame_timelines[slot];
        if (graph->wait_timeline) graph->wait_timeline = &context->frame_timelines[(slot + 1) % VESK_FRAMES_IN_FLIGHT];
    }
    void* execution = platform->new_execution_backend(builder->allocator);
    if (!execution) return fail_execution(context, graph, false, zone_depth);

    vesk_BeginCPUProfile(context, "Update resources");
    for (uint32_t i = 0; i < vesk__vec_count(graph->provider_resources); ++i) {
        vesk_resource_node_t* resource = graph->provider_resources[i];
        if (resource->buffer_provider) resource->buffer_provider(context, resource);
        else if (resource->image_provider) resource->image_provider(context, resource);
    }
    vesk_EndCPUProfile(context);
    vesk_BeginCPUProfile(context, "Place Transients");
    bool placed = vesk__place_transient_resources(context, graph);
    vesk_EndCPUProfile(context);
    if (!placed) {
        graph->result |= vesk_frame_graph_result_placement_failed;
        retire_transients(context, graph);
        close_cpu_zones_to(context, zone_depth);
        return 0;
    }

    bool submitted = false;
    for (uint32_t w = 0; w < vesk__vec_count(graph->wave_submissions); ++w) {
        vesk_wave_submission_t* wave = &graph->wave_submissions[w];
        vesk_BeginCPUProfile(context, "Wave Submission %u", w);
        for (uint32_t q = 0; q < VESK_QUEUE_INDEX_COUNT; ++q) {
            vesk_submission_batch_t* batch = &wave->batches[q];
            if (!batch->header) continue;
            uint32_t queue_index = queue_index_of_kind(batch->kind);
            vesk_BeginCPUProfile(context, "Queue %u", q);
            if (!record_and_submit(context, graph, execution, w, batch, queue_index)) return fail_execution(context, graph, submitted, zone_depth);
            vesk__set_frame_queue_held(context, queue_index, true);
            vesk_BeginCPUProfile(context, "Submit Batch");
            bool sent = platform->submit_frame_graph_batch(graph, execution, batch);
            vesk_EndCPUProfile(context);
            give_back_queue(batch->queue);
            vesk__set_frame_queue_held(context, queue_index, false);
            if (!sent) {
                graph->result |= vesk_frame_graph_result_submission_failed;
                return fail_execution(context, graph, submitted, zone_depth);
            }
            submitted = true;
            vesk_EndCPUProfile(context);
        }
        platform->carry_over_semaphores(graph, wave, execution);
        vesk_EndCPUProfile(context);
    }

    vesk_BeginCPUProfile(context, "Reset Resources");
    reset_resources(context, graph);
    vesk_EndCPUProfile(context);
    vesk_BeginCPUProfile(context, "Retire Transient Views");
    retire_transients(context, graph);
    vesk_EndCPUProfile(context);
    graph->flags |= vesk_frame_graph_flag_executed;
    vesk_EndCPUProfile(context);
    return 1;
}
