// The command list a pass task receives: embedded in each frame graph, it carries what recording
// needs (the context, the backend's command buffer, the pass being run and its rendering
// description). This holds the record; the recording functions come with command recording.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_MAX_COLOR_ATTACHMENTS 8

struct vesk_frame_graph_t;
struct vesk_pass_node_t;
struct vesk_gpu_profiler_t;

// What a pass renders to, as pipelines are built for it: 64 bytes, hashed whole by pipeline lookups.
struct vesk_rendering_description_t {
    uint32_t color_attachment_count;                   // 0 to 8
    uint32_t color_formats[VESK_MAX_COLOR_ATTACHMENTS];
    uint32_t depth_format;
    uint32_t stencil_format;
    uint32_t sample_count;                             // 1 unless a resolve sets it
    uint32_t view_mask;                                // one bit per layer of a layered attachment
    uint32_t padding;                                  // zero
    uint64_t rendering_hash;                           // the pass group's hash of its attachments
};
static_assert(sizeof(vesk_rendering_description_t) == 64, "the rendering description is 64 bytes");
static_assert(offsetof(vesk_rendering_description_t, depth_format) == 36 &&
                  offsetof(vesk_rendering_description_t, view_mask) == 48 &&
                  offsetof(vesk_rendering_description_t, rendering_hash) == 56,
              "count, eight formats, depth, stencil, samples, view mask, 4 zero bytes, hash");

struct vesk_command_list_t {
    uint32_t header;                  // 0x294E57
    vesk_context_t* context;          // whose graph this is
    vesk_device_t* device;            // the context's device
    void* backend;                    // the backend's record; its first field is the command buffer being recorded
    vesk_frame_graph_t* frame_graph;  // the graph being executed
    vesk_pass_node_t* pass;           // the pass whose task runs
    uint32_t wave_index;              // position of the batch being recorded
    uint32_t queue_index;
    uint32_t render_pass_open;        // 1 between the begin and end of the pass's render pass
    uint32_t queue_stages;            // stage mask of the queue kind being recorded
    vesk_rendering_description_t rendering; // copied from the pass group before each task
    vesk_gpu_profiler_t* gpu_profiler; // the context's, while GPU profiling is on
};
