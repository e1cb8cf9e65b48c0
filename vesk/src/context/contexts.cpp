// Making contexts: the create info's defaults, creation (windowed and headless), destruction and
// reset, and the initialisation every one of them runs.

#include <stdio.h>
#include <string.h>

#include "buffers/uniform_buffers.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "core/log.h"
#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/vector.h"

#define VESK__NANOSECONDS_PER_MILLISECOND 1000000ull
#define VESK__DEVICE_CONTEXTS_FIRST_CAPACITY 8

// ------------------------------------------------------------------------------------------------
// The create info
// ------------------------------------------------------------------------------------------------

// Fills a zero field with its default.
template <typename T, typename V>
static void or_default(T& field, V value) {
    if (!field) field = (T)value;
}

vesk_create_context_info_t vesk__context_info_with_defaults(const vesk_create_context_info_t* info) {
    vesk_create_context_info_t filled = info ? *info : vesk_create_context_info_t{};
    or_default(filled.title, "Vesk Window");
    or_default(filled.frame_graph_allocation_size, VESK_DEFAULT_CONTEXT_FRAME_GRAPH_BYTES);
    or_default(filled.window_width, VESK_DEFAULT_CONTEXT_WIDTH);
    or_default(filled.window_height, VESK_DEFAULT_CONTEXT_HEIGHT);
    or_default(filled.window_y, VESK_DEFAULT_CONTEXT_WINDOW_Y);
    or_default(filled.screen_width, VESK_DEFAULT_CONTEXT_WIDTH);
    or_default(filled.screen_height, VESK_DEFAULT_CONTEXT_HEIGHT);
    or_default(filled.semaphore_timeout_ms, VESK_DEFAULT_CONTEXT_SEMAPHORE_TIMEOUT_MS);
    or_default(filled.fence_wait_limit_ms, VESK_DEFAULT_CONTEXT_FENCE_WAIT_LIMIT_MS);
    or_default(filled.swapchain_format, vesk_format_b8g8r8a8_unorm);
    or_default(filled.context_memory_size, VESK_DEFAULT_CONTEXT_MEMORY_BYTES);
    return filled;
}

void vesk_SetCreateInfo(vesk_context_t* context, const vesk_create_context_info_t* info) {
    context->create_info = vesk__context_info_with_defaults(info);
}

void vesk_SetContextUserData(vesk_context_t* context, uint64_t user_data) { context->user_data = user_data; }
uint64_t vesk_GetContextUserData(vesk_context_t* context) { return context->user_data; }

// ------------------------------------------------------------------------------------------------
// Initialisation steps
// ------------------------------------------------------------------------------------------------

// The context's own allocator, in a block of the device allocator.
static bool make_allocator(vesk_context_t* context, uint64_t size) {
    if (size < VESK_CONTEXT_MEMORY_MINIMUM) return false;
    vesk_device_t* device = context->device;
    void* block = vesk__allocate(vesk__device_allocator(device), size);
    if (!block) return false;
    yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, size);
    if (!allocator) {
        yorp_Free(vesk__device_allocator(device), block);
        return false;
    }
    vesk__initialise_host_memory(&context->memory, context->magic, context, &device->memory, allocator, block, size, size);
    return true;
}

static bool make_stores(vesk_context_t* context) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    return vesk__initialise_store(&context->stores[vesk_context_store_uniform_buffers], allocator, context,
                                  vesk_struct_type_uniform_buffer, VESK_UNIFORM_BUFFER_SLOT_BYTES, 0) &&
           vesk__initialise_store(&context->stores[vesk_context_store_layers], allocator, context, vesk_struct_type_layer,
                                  VESK_LAYER_SLOT_BYTES, 0);
}

// The window's surface and swapchain; a headless context only gets its flag.
static bool make_presentation(vesk_context_t* context, const vesk_create_context_info_t* info) {
    if (info->flags & vesk_context_info_flag_headless) {
        context->flags |= vesk_context_flag_headless;
        return true;
    }
    if (!context->device->platform->create_window_surface(context)) {
        vesk__log(context->device, "Unable to create window surface!\n");
        vesk__print_warning("Unable to create window surface!\n");
        return false;
    }
    return vesk__create_swapchain(context, context->create_info.title) != nullptr;
}

// The first kind a family can serve that still wants a family, in the order graphics, compute,
// transfer; VESK_QUEUE_INDEX_COUNT when none.
static uint32_t first_wanted_kind(uint32_t family_kinds, const bool* wanted) {
    for (uint32_t kind = 0; kind < VESK_QUEUE_INDEX_COUNT; ++kind) {
        if (wanted[kind] && (family_kinds & (1u << kind))) return kind;
    }
    return VESK_QUEUE_INDEX_COUNT;
}

// One default context queue per kind, each on a family of its own where the device has one: the
// families are walked in index order and each serves the first kind still wanted that it can run.
// A kind left without a family uses the graphics record (kind index 0, the graphics family).
static bool make_context_queues(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    bool wanted[VESK_QUEUE_INDEX_COUNT] = {true, true, true};
    for (uint32_t f = 0; f < vesk__vec_count(device->queues.families); ++f) {
        vesk_queue_family_t* family = device->queues.families[f];
        if (!family) continue;
        uint32_t kind = first_wanted_kind(family->kinds, wanted);
        if (kind == VESK_QUEUE_INDEX_COUNT) continue;
        vesk_context_queue_t* record = vesk__make_context_queue(context, family);
        if (!record) return false;
        context->queues[kind] = record;
        context->kind_index[kind] = kind;
        context->family_index[kind] = family->family_index;
        context->queue_count++;
        wanted[kind] = false;
    }
    vesk_context_queue_t* graphics = context->queues[0];
    if (!graphics) return false; // no family can draw: the device offers nothing to render with
    for (uint32_t kind = 1; kind < VESK_QUEUE_INDEX_COUNT; ++kind) {
        if (!wanted[kind]) continue;
        context->kind_index[kind] = 0;
        context->family_index[kind] = graphics->family->family_index;
    }
    return true;
}

// An embedded timeline of the context, registered with the device's deferred frees (submissions
// signal it). False when its semaphore cannot be made; the record then has no backend.
static bool make_timeline(vesk_context_t* context, vesk_execution_timeline_t* timeline) {
    vesk_device_t* device = context->device;
    vesk__initialise_timeline_record(timeline, device);
    if (!device->platform->create_execution_timeline_backend(device, timeline)) {
        timeline->backend = nullptr;
        return false;
    }
    if (!vesk__track_submission_timeline(device, timeline)) {
        device->platform->cleanup_execution_timeline_backend(timeline);
        return false;
    }
    return true;
}

// The queue-ordering timelines, then per slot the frame-graph block and the frame timeline. Every
// one is attempted; false when any timeline failed.
static bool make_timelines_and_blocks(vesk_context_t* context) {
    bool made = true;
    for (vesk_execution_timeline_t& timeline : context->queue_timelines) made = make_timeline(context, &timeline) && made;
    yorp_allocator* allocator = vesk__context_allocator(context);
    uint64_t size = context->frame_graph_allocation_size;
    for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
        yorp_linear_allocator_t* block = &context->frame_graph_allocators[slot];
        void* data = size > 16 ? vesk__allocate_aligned(allocator, size, YORP_LINEAR_ALIGNMENT) : nullptr;
        if (data && yorp_InitialiseLinearAllocator(block, data, size)) {
            block->user_data = &context->memory;
        } else if (data) {
            yorp_Free(allocator, data);
        }
        made = make_timeline(context, &context->frame_timelines[slot]) && made;
    }
    if (!made) vesk__log(context->device, "Unable to create the context timeline semaphores!\n");
    return made;
}

bool vesk__initialise_context(vesk_context_t* context, const vesk_create_context_info_t* info) {
    vesk_device_t* device = context->device;
    vesk_platform_t* platform = device->platform;
    if (info->flags & vesk_context_info_flag_vsync) context->flags |= vesk_context_flag_vsync;
    vesk__log(device, "Create swap chain\n");
    if (!make_allocator(context, info->context_memory_size)) return false;
    context->frame_graph_allocation_size = info->frame_graph_allocation_size;
    context->backend = platform->new_context_backend(context);
    if (!context->backend) return false;
    if (!make_stores(context)) return false;
    if (!make_presentation(context, info)) return false;
    if (!platform->initialise_context_backend(context)) return false;
    if (!make_context_queues(context)) return false;
    if (!make_timelines_and_blocks(context)) return false;
    if (!vesk__initialise_profilers(context, info->flags)) return false;
    if ((info->flags & vesk_context_info_flag_debug_overlay) && !vesk__initialise_debug_overlay(context)) return false;
    vesk__log(device, "Finished vesk initialisation\n");
    context->flags |= vesk_context_flag_initialised;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Creation, destruction and reset
// ------------------------------------------------------------------------------------------------

// The record as creation and reset start it: magic, device, create info, time-out, window data.
static void start_record(vesk_context_t* context, vesk_device_t* device, const vesk_create_context_info_t* info,
                         const vesk_window_data_t* window) {
    memset(context, 0, sizeof(*context));
    context->magic = vesk__object_word(vesk_struct_type_context);
    context->device = device;
    context->create_info = vesk__context_info_with_defaults(info);
    // In 64 bits: a time-out above 4,294 ms must not wrap.
    context->semaphore_timeout_ns = (uint64_t)context->create_info.semaphore_timeout_ms * VESK__NANOSECONDS_PER_MILLISECOND;
    if (window) context->window = *window;
}

static bool add_to_device(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    yorp_allocator* allocator = vesk__device_allocator(device);
    if (!device->contexts && !vesk__vec_reserve_to(allocator, device->contexts, VESK__DEVICE_CONTEXTS_FIRST_CAPACITY)) return false;
    return vesk__vec_push(allocator, device->contexts, context) != nullptr;
}

static vesk_context_t* create_context(vesk_device_t* device, const vesk_window_data_t* window, const vesk_create_context_info_t* info) {
    if (!device) return nullptr;
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_context_t* context = (vesk_context_t*)vesk__allocate_aligned(allocator, sizeof(vesk_context_t), 16);
    if (!context) return nullptr;
    start_record(context, device, info, window);
    if (!vesk__initialise_context(context, &context->create_info) || !add_to_device(context)) {
        vesk__print_warning("Unable to initialise the renderer. Check any validation errors.\n");
        vesk__cleanup_context(context);
        vesk__clear_object_header(context);
        yorp_Free(allocator, context);
        return nullptr;
    }
    return context;
}

vesk_context_t* vesk_CreateContext(vesk_device_t* device, const vesk_window_data_t* window, vesk_create_context_info_t* info) {
    static const vesk_window_data_t no_window = {};
    return create_context(device, window ? window : &no_window, info);
}

vesk_context_t* vesk_CreateHeadlessContext(vesk_device_t* device, vesk_create_context_info_t* info) {
    vesk_create_context_info_t defaults = {};
    if (!info) info = &defaults;
    info->flags |= vesk_context_info_flag_headless;
    return create_context(device, nullptr, info);
}

void vesk_DestroyContext(vesk_context_t* context) {
    if (!context || context->magic != vesk__object_word(vesk_struct_type_context)) return;
    vesk_device_t* device = context->device;
    device->platform->wait_for_idle_device(device);
    vesk__cleanup_context(context);
    vesk__clear_object_header(context);
    yorp_Free(vesk__device_allocator(device), context);
}

bool vesk_ResetContext(vesk_context_t* context, const vesk_window_data_t* window) {
    vesk_device_t* device = context->device;
    device->platform->wait_for_idle_device(device);
    vesk__cleanup_context(context);
    vesk_create_context_info_t info = context->create_info;
    vesk_window_data_t kept = window ? *window : context->window;
    start_record(context, device, &info, &kept);
    // Clean-up took the context off its device's list; a rebuilt context is listed again, so
    // device destruction still finds it. One that cannot be rebuilt keeps nothing: it can only be
    // destroyed.
    if (vesk__initialise_context(context, &context->create_info) && add_to_device(context)) return true;
    vesk__cleanup_context(context);
    return false;
}

// ------------------------------------------------------------------------------------------------
// Frames in flight, sizes, window and vsync
// ------------------------------------------------------------------------------------------------

uint32_t vesk_CurrentFIF(vesk_context_t* context) { return context->frame_in_flight; }

void vesk_SetFrameInFlight(vesk_context_t* context, uint32_t frame_in_flight) {
    context->saved_frame_in_flight = context->frame_in_flight;
    context->frame_in_flight = frame_in_flight % VESK_FRAMES_IN_FLIGHT;
}

uint32_t vesk_RestoreFrameInFlight(vesk_context_t* context) {
    context->frame_in_flight = context->saved_frame_in_flight;
    return context->frame_in_flight;
}

// The getters of the swapchain size answer 0 without a swapchain (headless, or a rebuild that
// failed) rather than reading through a null pointer.
uint32_t vesk_ScreenWidth(vesk_context_t* context) { return context->swapchain ? context->swapchain->extent[0] : 0; }
uint32_t vesk_ScreenHeight(vesk_context_t* context) { return context->swapchain ? context->swapchain->extent[1] : 0; }
float vesk_ScreenWidthf(vesk_context_t* context) { return (float)vesk_ScreenWidth(context); }
float vesk_ScreenHeightf(vesk_context_t* context) { return (float)vesk_ScreenHeight(context); }
vesk_extent_t vesk_GetSwapChainExtent(vesk_context_t* context) { return {vesk_ScreenWidth(context), vesk_ScreenHeight(context)}; }
vesk_extent_t vesk_GetWindowExtent(vesk_context_t* context) { return {context->window_extent[0], context->window_extent[1]}; }
void* vesk_NativeWindow(vesk_context_t* context) { return context->window.native_window; }
void* vesk_Window(vesk_context_t* context) { return context->window.window; }
float vesk_DPIScale(vesk_context_t* context) { return context->dpi_scale; }
void vesk_SetDPIScale(vesk_context_t* context, float scale) { context->dpi_scale = scale; }

// The change flag means "flip at the next present"; it is set exactly when the state asked for
// differs from the state in effect.
static void request_vsync(vesk_context_t* context, bool on) {
    bool in_effect = (context->flags & vesk_context_flag_vsync) != 0;
    if (on != in_effect) {
        context->flags |= vesk_context_flag_vsync_change;
    } else {
        context->flags &= ~vesk_context_flag_vsync_change;
    }
}

void vesk_EnableVSync(vesk_context_t* context) { request_vsync(context, true); }
void vesk_DisableVSync(vesk_context_t* context) { request_vsync(context, false); }
bool vesk_VSyncEnabled(vesk_context_t* context) { return (context->flags & vesk_context_flag_vsync) != 0; }

bool vesk__take_vsync_request(vesk_context_t* context) {
    if (!(context->flags & vesk_context_flag_vsync_change)) return false;
    context->flags ^= vesk_context_flag_vsync;
    context->flags &= ~vesk_context_flag_vsync_change;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Small constructors
// ------------------------------------------------------------------------------------------------

vesk_viewport_t* vesk_CreateViewport(vesk_viewport_t* viewport, float x, float y, float width, float height, float min_depth,
                                     float max_depth) {
    *viewport = {x, y, width, height, min_depth, max_depth};
    return viewport;
}

vesk_rect_t vesk_CreateRect2D(uint32_t width, uint32_t height, int32_t x, int32_t y) { return {x, y, width, height}; }
