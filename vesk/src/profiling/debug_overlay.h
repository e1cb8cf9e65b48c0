// The debug overlay's records: the device's font (an R8 image of 96 layers and its sampler), the
// context's per-slot buffers, pipeline template and quad queue, and the steps frame execution calls
// to draw the profiler panels and the queued quads.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_DEBUG_OVERLAY_SLOTS 2
#define VESK_DEBUG_TEXT_BUFFER_SIZE 1024      // formatted text, the zero included
#define VESK_DEBUG_OVERLAY_MAX_VERTICES (VESK_DEBUG_OVERLAY_MAX_QUADS * 4)

// What the overlay shaders receive: 32 bytes of push constants.
struct vesk_debug_overlay_push_t {
    float transform[4];                    // scale x, scale y, offset x, offset y
    uint32_t font_index;                   // bindless binding 3 (2D arrays)
    uint32_t sampler_index;                // bindless binding 0
    uint32_t padding[2];                   // zero
};
static_assert(sizeof(vesk_debug_overlay_push_t) == 32, "the overlay's push constants are 32 bytes");

// The device's part: the font image and sampler, with the push constants that name them.
struct vesk_debug_font_t {
    vesk_image_handle image;
    vesk_sampler_handle sampler;
    vesk_debug_overlay_push_t push;
};

// The context's part (a context created with the debug-overlay info flag).
struct vesk_debug_overlay_t {
    vesk_buffer_t* vertex_buffers[VESK_DEBUG_OVERLAY_SLOTS]; // 4 MiB each, host visible
    vesk_buffer_t* index_buffers[VESK_DEBUG_OVERLAY_SLOTS];  // 2 MiB each
    vesk_pipeline_template_t* pipeline;                      // "Debug Overlay Pipeline"
    vesk_shader_handle vertex_shader, fragment_shader;
    vesk_debug_vertex_t* vertices;                           // renderer vector of the queued vertices
    uint32_t* indexes;                                       // renderer vector of the queued indexes
    uint32_t vertex_count, index_count;
    uint32_t dropped_quads;                                  // quads refused because the frame was full
};

// Builds the font image (the table's glyphs mirrored left to right, layer j = code j + 32) and its
// sampler with their bindless indexes. The overlay is optional: failures leave null handles.
bool vesk__initialise_debug_font(vesk_device_t* device);
// The font texel row of glyph j, row r: texel x is 255 when bit 7 - x of the table byte is set.
void vesk__debug_font_texels(uint32_t glyph, uint32_t row, uint8_t texels[8]);

bool vesk__initialise_debug_overlay(vesk_context_t* context);  // buffers, shaders and template; switches the overlay on
void vesk__free_debug_overlay(vesk_context_t* context);
// Queues one quad per character of text at (x, y) without looking at the overlay flag; the pen x
// after the last character.
float vesk__draw_debug_text(vesk_context_t* context, const char* text, float x, float y, uint32_t colour);
// Draws the queued quads into the open render pass of a screen of width x height pixels and
// empties the queue: copied into the slot's buffers (never more than they hold), one indexed draw.
void vesk__flush_debug_overlay(vesk_command_list_t* list, uint32_t width, uint32_t height);
// The profiler panels as quads (queued, not drawn): the GPU panel when gpu_panel is set (the group
// got timestamps), then the CPU panel.
void vesk__queue_profile_panels(vesk_context_t* context, bool gpu_panel);
// For tests of classic render passes: a classic render pass made from the list's rendering
// description (colours and depth cleared and stored) and kept in the device's render-pass cache
// under rendering hash 0; made once.
void vesk__create_test_render_pass(vesk_device_t* device, vesk_command_list_t* list);
