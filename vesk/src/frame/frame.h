// The frame cycle and frame graph execution: vesk_BeginFrame makes a frame-in-flight slot reusable
// and acquires a swapchain image, vesk_EndFrame executes the frame's graph and presents, and the
// flushes run one-off command graphs at once. Execution records a compiled graph's batches into
// command buffers of its context queue records and submits them with their semaphores.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

struct vesk_frame_graph_t;

#define VESK_FRAME_GRAPH_SEMAPHORE_COUNT 6 // slot x 3 + queue index

// The timeline semaphores that order the waves of the graphs of one name (type code 0x19): one per
// frame-in-flight slot and queue index, with the last value signalled on each.
struct vesk_frame_graph_semaphores_t {
    uint32_t header;                  // 0x194E57
    void* backend;                    // six semaphores, index slot x 3 + queue index
    uint64_t values[VESK_FRAME_GRAPH_SEMAPHORE_COUNT];
};

// Runs a compiled graph: providers, transient placement, then per wave and queue one command buffer
// recorded and submitted. 1 when every batch was submitted, 0 otherwise (the graph's result says
// why). The calling thread must hold a builder state with a linear allocator.
int vesk__execute_frame_graph(vesk_context_t* context, vesk_frame_graph_t* graph);

// The release work of the context's current slot: deferred bindless indexes, images, views,
// transients, arenas, store objects, used buffers and classic framebuffers.
void vesk__do_context_scheduled_tasks(vesk_context_t* context);
// Destroys the per-mip view arrays every slot of the context's lists still holds (context clean-up,
// the device idle): the last frames' views are never reached by a slot coming round again.
void vesk__release_pending_view_arrays(vesk_context_t* context);

// Destroys the context's frame-graph semaphore sets and frees the map (context clean-up; the
// device must be idle).
void vesk__free_frame_graph_semaphores(vesk_context_t* context);

// Nonzero while a pass task runs on the calling thread (commands/immediate_guard.h keeps the mark):
// immediate work and flushes refuse to start there.
int vesk__in_pass_task();
