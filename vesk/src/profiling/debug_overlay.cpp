// The debug overlay of a context: quads of the built-in font queued in screen pixels, copied into
// the slot's host-visible buffers and drawn with one indexed draw by frame execution.

#include <stdio.h>
#include <string.h>

#include "commands/command_list.h"
#include "context/context.h"
#include "device/device.h"
#include "memory/host_memory.h"
#include "profiling/debug_overlay.h"

// Turns text and rectangles into textured quads on the CPU and draws them together with one
// pipeline. The draw calls append vertices and indexes to two growing vectors of the context;
// flushing copies them into the buffer pair of the current frame slot, records the draw and
// empties the vectors. Initialising makes the buffers and the pipeline template and switches the
// overlay on, and a context flag decides whether the public draw calls and the flush do anything.
// One quad limit bounds the queue and the copy, and quads beyond it are counted instead of drawn.
#define VESK__OVERLAY_FIRST_CAPACITY 8
#define VESK__OVERLAY_BUFFER_USAGE 0x3u      // transfer source and destination; the pool adds vertex and index
#define VESK__OVERLAY_BUFFER_MEMORY 0x6u     // host visible, host coherent
#define VESK__LINE_FEED 10

// The flush copies by quad count without comparing against the buffer sizes, so a limit raised too
// far has to fail here. A quad takes 4 vertices and 6 indexes.
static_assert(VESK_DEBUG_OVERLAY_MAX_QUADS * 4 * sizeof(vesk_debug_vertex_t) <= VESK_DEBUG_OVERLAY_VERTEX_BUFFER_SIZE,
              "the quad limit fits the vertex buffer");
static_assert(VESK_DEBUG_OVERLAY_MAX_QUADS * 6 * sizeof(uint32_t) <= VESK_DEBUG_OVERLAY_INDEX_BUFFER_SIZE,
              "the quad limit fits the index buffer");

// Room for `needed` elements, growing by the vector rule (8 first, then by half).
template <typename T>
static bool room_for(yorp_allocator* allocator, T*& vector, uint32_t needed) {
    // The vector is passed by reference because growing can move it. With capacities of 8, 12 and
    // 18, the indexes of the first three quads (6, 12, 18) need one growth each.
    while (!vector || vesk__vec_capacity(vector) < needed) {
        if (!vesk__vec_reserve_to(allocator, vector, vesk__grow_capacity(vector, vesk__vec_capacity(vector)))) return false;
    }
    return true;
}

static bool overlay_on(const vesk_context_t* context) { return context && (context->flags & vesk_context_flag_debug_overlay); }

// Appends one quad: four vertices (positions and texture coordinates in corner order) and the six
// indexes of its two triangles. A frame already holding the most quads the buffers take drops it.
static void queue_quad(vesk_context_t* context, const float corners[4][2], const float uvs[4][2], uint32_t colour, uint32_t glyph) {
    vesk_debug_overlay_t* overlay = &context->debug_overlay;
    if (overlay->vertex_count + 4 > VESK_DEBUG_OVERLAY_MAX_VERTICES) {
        overlay->dropped_quads++;
        return;
    }
    yorp_allocator* allocator = vesk__context_allocator(context);
    uint32_t base = overlay->vertex_count;
    // Both vectors get their room before anything is pushed, so a failed allocation drops the
    // whole quad and does not leave vertices without their indexes.
    if (!room_for(allocator, overlay->vertices, base + 4) || !room_for(allocator, overlay->indexes, overlay->index_count + 6)) {
        overlay->dropped_quads++;
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        vesk_debug_vertex_t vertex = {corners[i][0], corners[i][1], uvs[i][0], uvs[i][1], colour, glyph};
        vesk__vec_push(allocator, overlay->vertices, vertex);
    }
    const uint32_t corner_order[6] = {0, 1, 2, 2, 3, 0};
    // Indexes count from the start of the queue: the third quad has base 8 and pushes 8, 9, 10,
    // 10, 11, 8, two triangles sharing the diagonal from corner 0 to corner 2.
    for (uint32_t index : corner_order) vesk__vec_push(allocator, overlay->indexes, base + index);
    overlay->vertex_count += 4;
    overlay->index_count += 6;
}

static uint32_t glyph_of(uint8_t code) {
    if (code >= VESK_DEBUG_FONT_FIRST_CHARACTER && code < VESK_DEBUG_FONT_FIRST_CHARACTER + VESK_DEBUG_FONT_GLYPH_COUNT) {
        return code - VESK_DEBUG_FONT_FIRST_CHARACTER;
    }
    return VESK_DEBUG_FONT_QUESTION_GLYPH;
}

// Walks a pen over the text, one cell per byte; a line feed returns it to x, one cell lower.
// Spaces take a quad too, and a dropped quad still moves the pen. The result is the pen's x on the
// last line, so AB, line feed, C gives x plus one cell. The caller tests the overlay flag.
float vesk__draw_debug_text(vesk_context_t* context, const char* text, float x, float y, uint32_t colour) {
    const float cell = VESK_DEBUG_FONT_CELL;
    // The texture holds each glyph mirrored left to right; u runs from 1 at the left edge to 0.
    static const float uvs[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    float pen_x = x, pen_y = y;
    for (const uint8_t* c = (const uint8_t*)text; c && *c; ++c) {
        if (*c == VESK__LINE_FEED) {
            pen_x = x;
            pen_y += cell;
            continue;
        }
        const float corners[4][2] = {{pen_x, pen_y}, {pen_x + cell, pen_y}, {pen_x + cell, pen_y + cell}, {pen_x, pen_y + cell}};
        queue_quad(context, corners, uvs, colour, glyph_of(*c));
        pen_x += cell;
    }
    return pen_x;
}

// Returns where the text ended, so a caller can go on in the same line, or x unchanged when the
// overlay is off. Text longer than the buffer is cut.
float vesk_DrawDebugText(vesk_context_t* context, float x, float y, uint32_t colour, const char* format, ...) {
    if (!overlay_on(context) || !format) return x;
    char text[VESK_DEBUG_TEXT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return vesk__draw_debug_text(context, text, x, y, colour);
}

void vesk_DrawDebugRect(vesk_context_t* context, float x, float y, float width, float height, uint32_t colour) {
    if (!overlay_on(context)) return;
    static const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float corners[4][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    // A rectangle is one more glyph quad, so it shares the draw with the text. Quads are blended
    // in queue order: text queued after its background lands on top.
    queue_quad(context, corners, uvs, colour, VESK_DEBUG_FONT_SOLID_GLYPH);
}

void vesk_EnableDebugOverlay(vesk_context_t* context, int on) {
    if (!context) return;
    if (on) context->flags |= vesk_context_flag_debug_overlay;
    else context->flags &= ~(uint32_t)vesk_context_flag_debug_overlay;
}

uint32_t vesk_GetDebugOverlayDroppedQuadCount(vesk_context_t* context) { return context ? context->debug_overlay.dropped_quads : 0; }

// ------------------------------------------------------------------------------------------------
// The context's overlay resources
// ------------------------------------------------------------------------------------------------

static vesk_buffer_t* overlay_buffer(vesk_device_t* device, uint64_t size) {
    vesk_buffer_info_t info = {};
    info.usage = VESK__OVERLAY_BUFFER_USAGE;
    info.memory_properties = VESK__OVERLAY_BUFFER_MEMORY;
    return vesk_CreateBuffer(device, size, &info);
}

static vesk_pipeline_template_t* overlay_template(vesk_device_t* device, vesk_debug_overlay_t* overlay) {
    vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(device, "Debug Overlay Pipeline");
    if (!pipeline) return nullptr;
    vesk_SetPipelineEnableVertexInput(pipeline);
    vesk_AddVertexInputBindingDescription(pipeline, 0, sizeof(vesk_debug_vertex_t), 0);
    vesk_AddVertexAttribute(pipeline, 0, 0, vesk_format_r32g32_sfloat, offsetof(vesk_debug_vertex_t, x));
    vesk_AddVertexAttribute(pipeline, 0, 1, vesk_format_r32g32_sfloat, offsetof(vesk_debug_vertex_t, u));
    // The packed colour is read as four bytes scaled to 0..1, red in the lowest on a little-endian
    // machine: 0xFF0000FF is opaque red.
    vesk_AddVertexAttribute(pipeline, 0, 2, vesk_format_r8g8b8a8_unorm, offsetof(vesk_debug_vertex_t, colour));
    vesk_AddVertexAttribute(pipeline, 0, 3, vesk_format_r32_uint, offsetof(vesk_debug_vertex_t, glyph));
    vesk_SetPipelineShaders(pipeline, overlay->vertex_shader, overlay->fragment_shader);
    vesk_SetPipelineLayout(pipeline, device->default_pipeline_layout);
    vesk_SetPipelineTopology(pipeline, 3);
    vesk_SetPipelinePolygonFillMode(pipeline, 0);
    vesk_SetPipelineCullMode(pipeline, 0);
    vesk_SetPipelineFrontFace(pipeline, 0);
    // Without depth test or writes the scene's depth does not hide the overlay. Culling is off as
    // well, so the front face setting has no effect.
    vesk_SetPipelineDepthTest(pipeline, 0, 0);
    vesk_SetPipelineBlend(pipeline, vesk_ImGuiBlendState());
    return pipeline;
}

bool vesk__initialise_debug_overlay(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk_debug_overlay_t* overlay = &context->debug_overlay;
    // Each slot has its own pair, so writing one frame's quads leaves alone the buffers another
    // slot's frame may still be reading. On failure the buffers made so far stay in the overlay,
    // for vesk__free_debug_overlay to release.
    for (uint32_t slot = 0; slot < VESK_DEBUG_OVERLAY_SLOTS; ++slot) {
        overlay->vertex_buffers[slot] = overlay_buffer(device, VESK_DEBUG_OVERLAY_VERTEX_BUFFER_SIZE);
        overlay->index_buffers[slot] = overlay_buffer(device, VESK_DEBUG_OVERLAY_INDEX_BUFFER_SIZE);
        if (!overlay->vertex_buffers[slot] || !overlay->index_buffers[slot]) return false;
    }
    overlay->vertex_shader = device->platform->get_db_overlay_vertex_shader(device);
    overlay->fragment_shader = device->platform->get_db_overlay_fragment_shader(device);
    // The template takes its shaders from the overlay, so both handles must be stored first.
    overlay->pipeline = overlay_template(device, overlay);
    if (!overlay->pipeline) return false;
    context->flags |= vesk_context_flag_debug_overlay;
    return true;
}

void vesk__free_debug_overlay(vesk_context_t* context) {
    vesk_debug_overlay_t* overlay = &context->debug_overlay;
    for (uint32_t slot = 0; slot < VESK_DEBUG_OVERLAY_SLOTS; ++slot) {
        if (overlay->vertex_buffers[slot]) vesk_FreeBuffer(overlay->vertex_buffers[slot]);
        if (overlay->index_buffers[slot]) vesk_FreeBuffer(overlay->index_buffers[slot]);
    }
    if (overlay->pipeline) vesk_FreePipelineTemplate(overlay->pipeline);
    vesk_FreeShader(overlay->vertex_shader);
    vesk_FreeShader(overlay->fragment_shader);
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk__vec_free(allocator, overlay->vertices);
    vesk__vec_free(allocator, overlay->indexes);
    memset(overlay, 0, sizeof(*overlay));
}

// ------------------------------------------------------------------------------------------------
// Drawing the queue
// ------------------------------------------------------------------------------------------------

static void empty_queue(vesk_debug_overlay_t* overlay) {
    // These counts and the vectors' own must be reset together: queue_quad takes its base from
    // vertex_count but pushes at the vector's end.
    overlay->vertex_count = 0;
    overlay->index_count = 0;
    if (overlay->vertices) vesk__vec_set_count(overlay->vertices, 0);
    if (overlay->indexes) vesk__vec_set_count(overlay->indexes, 0);
}

void vesk__flush_debug_overlay(vesk_command_list_t* list, uint32_t width, uint32_t height) {
    vesk_context_t* context = list->context;
    vesk_debug_overlay_t* overlay = &context->debug_overlay;
    if (!overlay_on(context) || overlay->index_count == 0) return;
    uint32_t slot = context->frame_in_flight % VESK_DEBUG_OVERLAY_SLOTS;
    vesk_buffer_t* vertices = overlay->vertex_buffers[slot];
    vesk_buffer_t* indexes = overlay->index_buffers[slot];
    // The queue is emptied even when it cannot be drawn, so old quads do not pile up into later
    // frames. Zero sizes have to stop here, as the transform divides by them.
    if (!vertices || !indexes || !overlay->pipeline || width == 0 || height == 0) {
        empty_queue(overlay);
        return;
    }
    // Never more than the buffers hold (the queue refuses more, and the copy checks again).
    uint32_t quads = overlay->vertex_count / 4;
    if (quads > VESK_DEBUG_OVERLAY_MAX_QUADS) quads = VESK_DEBUG_OVERLAY_MAX_QUADS;
    memcpy(vesk_BufferData(vertices), overlay->vertices, (size_t)quads * 4 * sizeof(vesk_debug_vertex_t));
    memcpy(vesk_BufferData(indexes), overlay->indexes, (size_t)quads * 6 * sizeof(uint32_t));

    // A copy of the device's font constants, so the transform set for this target does not touch
    // the shared ones.
    vesk_debug_overlay_push_t push = list->device->debug_font.push;
    // Scale, then offset, from pixels to clip space: at width 1920, x 0 gives -1, 960 gives 0 and
    // 1920 gives 1. Y needs no flip, as clip space points down in Vulkan.
    push.transform[0] = 2.0f / (float)width;
    push.transform[1] = 2.0f / (float)height;
    push.transform[2] = -1.0f;
    push.transform[3] = -1.0f;
    // Without a pipeline the draw is skipped, but the queue is still emptied below.
    if (vesk_pipeline_t* pipeline = vesk_GetPipeline(overlay->pipeline, list)) {
        vesk_cmd_BindPipeline(list, pipeline);
        vesk_cmd_BindVertexBuffer(list, 0, vertices);
        vesk_cmd_BindIndexBuffer(list, indexes);
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        vesk_cmd_ViewPort(list, vesk_viewport_t{0, 0, (float)width, (float)height, 0.0f, 1.0f});
        vesk_cmd_Scissor(list, vesk_rect_t{0, 0, width, height});
        vesk_cmd_DrawIndexed(list, quads * 6, 1, 0, 0, 0);
    }
    empty_queue(overlay);
}

void vesk__create_test_render_pass(vesk_device_t* device, vesk_command_list_t* list) {
    // The hook is optional: on a platform that leaves it null the call does nothing.
    if (device && device->platform->create_test_render_pass) device->platform->create_test_render_pass(device, list);
}
