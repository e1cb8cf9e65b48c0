// The context record: one rendering target of a device, with a host allocator of its own. The
// fields come in groups, each commented with what it serves; context creation adds the rest.
//
// The record starts with its header word, as the host memory convention asks (memory.owner points
// back at the context).
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "device/queues.h"
#include "memory/containers.h"
#include "memory/host_memory.h"
#include "profiling/debug_overlay.h"
#include "profiling/profilers.h"
#include "vesk/vesk.h"

struct vesk_swapchain_t;

#define VESK_FRAMES_IN_FLIGHT 2 // a context's frame-in-flight slots (frame counter & 1)

#define VESK_CONTEXT_QUEUE_COMMAND_BUFFERS 10 // primary command buffers per slot of a default context queue record
#define VESK_CONTEXT_MEMORY_MINIMUM 8496       // the smallest context memory block: the allocator header and a little more

// Context flags.
enum vesk_context_flags : uint32_t {
    vesk_context_flag_initialised = 0x1,
    vesk_context_flag_vsync_change = 0x4,         // a vsync flip is requested for the next present
    vesk_context_flag_vsync = 0x40,
    vesk_context_flag_image_acquired = 0x200,
    vesk_context_flag_batch_submitted = 0x400,    // a batch was submitted in this frame
    vesk_context_flag_building_graph = 0x800,     // a frame graph is being built, until its cleanup
    vesk_context_flag_wait_failed = 0x2000,
    vesk_context_flag_in_frame = 0x4000,          // between a successful vesk_BeginFrame and vesk_EndFrame
    vesk_context_flag_headless = 0x8000,          // no window or swapchain
    vesk_context_flag_debug_overlay = 0x10000,
    vesk_context_flag_gpu_profiling = 0x20000,
    vesk_context_flag_cpu_profiling = 0x40000,
    vesk_context_flag_device_lost = 0x80000,
};

// The kinds of deferred-release list a frame-in-flight slot keeps.
enum vesk_release_list : uint32_t {
    vesk_release_list_bindless_indexes = 0,
    vesk_release_list_images = 1,
    vesk_release_list_image_view_arrays = 2,
    vesk_release_list_transient_images = 3,
    vesk_release_list_arena_backings = 4,
    vesk_release_list_arenas = 5,
    vesk_release_list_store_objects = 6,
    vesk_release_list_count = 7,
};

// What is released when a frame-in-flight slot comes round again: a renderer vector per slot and kind.
struct vesk_deferred_release_lists_t {
    void* lists[VESK_FRAMES_IN_FLIGHT][vesk_release_list_count];
};

// A context's stores, in order.
enum vesk_context_store : uint32_t {
    vesk_context_store_uniform_buffers = 0, // type code 0x0D
    vesk_context_store_layers = 1,          // type code 0x07
    vesk_context_store_count = 2,
};

// One entry of a context's pipeline cache: a pipeline key and the pipeline's index.
struct vesk_pipeline_pair_t {
    uint64_t key;                        // vesk__pipeline_key of the template and rendering description
    uint32_t index;                      // into the cache's pipelines
};
static_assert(sizeof(vesk_pipeline_pair_t) == 16, "u64 key, u32 index, padding");

// The pipelines built for a context's passes (pipelines/pipeline_cache.cpp); vectors of the context allocator.
struct vesk_pipeline_cache_t {
    vesk_pipeline_pair_t* pairs;         // renderer vector sorted by key
    vesk_pipeline_t** pipelines;         // renderer vector by pipeline index; null at a free index
    uint32_t* free_indexes;              // renderer vector of pipeline indexes to reuse, the last one first
    uint32_t last_index;                 // the pipeline index given out last
};

struct vesk_context_t {
    // ---- Objects and diagnostics ----
    uint32_t magic;                      // 0x2D4E57
    vesk_host_memory_t memory;           // the context allocator, carved from the device's
    vesk_resource_store_t stores[vesk_context_store_count];
    vesk_device_t* device;               // the owning device

    // ---- Frame cycle state: the queue records and the frame graph read it ----
    uint32_t flags;                      // vesk_context_flags
    uint32_t frame_in_flight;            // the current slot, 0 or 1
    uint32_t frame_update_mark;          // the device update counter at the last frame begin
    vesk_swapchain_t* swapchain;         // null when headless
    vesk_execution_timeline_t frame_timelines[VESK_FRAMES_IN_FLIGHT]; // what each slot's last submission signals

    // ---- Queues: default records per kind, device queues taken per queue index, graph records ----
    vesk_context_queue_t* queues[VESK_QUEUE_INDEX_COUNT];     // default records by kind index (0 graphics, 1 compute, 2 transfer)
    uint32_t kind_index[VESK_QUEUE_INDEX_COUNT];              // the record serving graphics, compute, transfer (0 when a kind falls back to graphics)
    uint32_t family_index[VESK_QUEUE_INDEX_COUNT];            // the queue family serving graphics, compute, transfer
    uint32_t last_device_queue[VESK_QUEUE_INDEX_COUNT];       // device queue index taken last, per queue index
    uint32_t device_queue_taken[VESK_QUEUE_INDEX_COUNT];      // 1 once a device queue was taken for the queue index
    vesk_map graph_queues[VESK_QUEUE_INDEX_COUNT];            // per queue index: name hash -> vesk_context_queue_t*
    vesk_execution_timeline_t* utility_timeline;              // made on first use
    uint32_t frame_held_queues;                               // atomic: bit i while the frame holds queue index i's device queue

    // ---- Frame graphs: per-slot blocks and releases, and the cache ----
    uint64_t frame_graph_allocation_size;                     // bytes of each frame-graph linear block (default 0x40000)
    yorp_linear_allocator_t frame_graph_allocators[VESK_FRAMES_IN_FLIGHT]; // one chain per slot; user data: this context's host memory
    vesk_deferred_release_lists_t release_lists;              // per slot
    vesk_map frame_graph_cache;                               // cache key hash -> cached vesk_frame_graph_t*

    // ---- Creation, window and swapchain (context creation fills these) ----
    void* backend;                                            // the backend's context record (new_context_backend)
    uint32_t queue_count;                                     // distinct default context queue records made
    uint32_t saved_frame_in_flight;                           // vesk_SetFrameInFlight's saved slot
    uint64_t semaphore_timeout_ns;                            // one frame-cycle wait: create-info milliseconds x 1,000,000
    vesk_execution_timeline_t queue_timelines[VESK_QUEUE_INDEX_COUNT]; // queue-ordering timelines, per queue index
    uint32_t window_extent[2];                                // the swapchain size as of its last creation
    float dpi_scale;                                          // framebuffer width / window width at the last swapchain creation
    vesk_window_data_t window;                                // the caller's window data, copied
    uint64_t user_data;                                       // vesk_SetContextUserData
    vesk_create_context_info_t create_info;                   // the context's copy, its zero fields given their defaults

    // ---- Frame cycle and execution (frame/) ----
    uint32_t frame_counter;                                   // frames begun; the slot is counter & 1
    vesk_execution_timeline_t* pending_frame_wait[VESK_FRAMES_IN_FLIGHT]; // what each slot's last submission signalled, null when none
    vesk_map frame_graph_semaphores;                          // graph name hash -> vesk_frame_graph_semaphores_t*
    uint64_t last_submission_layout_hash;                     // of the last graph executed
    uint32_t executed_graph;                                  // 1 once a graph was executed
    uint32_t device_idle_waits;                               // waits for the device caused by a change of submission layout
    vesk_fence_wait_callback_t fence_wait_callback;           // asked whether to keep waiting for a slot; null: the time limit decides

    // ---- Pipelines built for this context's passes ----
    vesk_pipeline_cache_t pipeline_cache;

    // ---- Transient placement (graph/transient_placement.cpp) ----
    struct vesk_transient_arena_t** transient_arenas;        // renderer vector of the context allocator
    uint32_t arena_counter;                                   // arena generations are taken from it

    // ---- Profilers (profiling/): made when the create info asks for them ----
    vesk_gpu_profiler_t gpu_profiler;
    vesk_cpu_profiler_t cpu_profiler;

    // ---- Debug overlay (profiling/): its resources exist for contexts made with the overlay flag ----
    vesk_debug_overlay_t debug_overlay;
};

// The context allocator.
inline yorp_allocator* vesk__context_allocator(const vesk_context_t* context) { return context->memory.allocator; }

// The default context queue record serving a queue index (0 graphics, 1 compute, 2 transfer); null
// when the index is out of range or the context has none.
inline vesk_context_queue_t* vesk__context_queue(const vesk_context_t* context, uint32_t queue_index) {
    return queue_index < VESK_QUEUE_INDEX_COUNT ? context->queues[context->kind_index[queue_index]] : nullptr;
}

// What the family serving a queue index can run (vesk_queue_kind bits); 0 when no record serves it.
inline uint32_t vesk__context_queue_capabilities(const vesk_context_t* context, uint32_t queue_index) {
    const vesk_context_queue_t* record = vesk__context_queue(context, queue_index);
    return record && record->family ? record->family->kinds : 0;
}

// ------------------------------------------------------------------------------------------------
// Creation and clean-up (contexts.cpp, context_cleanup.cpp)
// ------------------------------------------------------------------------------------------------

// Builds everything of a context whose record holds its magic, device, create info, time-out and
// window data: its allocator, backend, stores, surface and swapchain (windowed), command pools, queue
// records, timelines and frame-graph blocks. False when any of it fails; what was made stays for
// vesk__cleanup_context.
bool vesk__initialise_context(vesk_context_t* context, const vesk_create_context_info_t* info);
// A copy of a create info (null: a zeroed one) whose zero fields hold their defaults.
vesk_create_context_info_t vesk__context_info_with_defaults(const vesk_create_context_info_t* info);
// Destroys everything the context made, takes it off its device's list and gives its host blocks
// back to the device (reporting blocks still in use as a leak). The record itself stays for the
// caller. Harmless on a context whose initialisation stopped part-way.
void vesk__cleanup_context(vesk_context_t* context);
// The present step's vsync check: when a vsync change is pending, makes it the state in effect and
// returns true (the caller rebuilds the swapchain); false when nothing is pending.
bool vesk__take_vsync_request(vesk_context_t* context);
