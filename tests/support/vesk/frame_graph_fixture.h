// A context ready for frame graphs on the mock backend: the mock device and context, with what the
// frame graph reads filled in as context creation would: a swapchain of a chosen size and format,
// queue families with the context's default queue records and their kind and family indexes, frame
// timelines, the per-slot frame-graph blocks, and the device's depth format, buffer alignment and
// bindless records. Compiling a graph makes the context's queue records for the graph's name (on the
// mock backend). Tear-down ends the thread's builder, drops the cached graphs and the graph queue
// records, and gives every block back.
//
//   test_kit::frame_graph_context fixture;           // one queue family doing everything
//   fixture.begin_frame();                            // inside a frame: graphs use the slot's block
//   vesk_BeginFrameGraph(fixture.context(), "Main", nullptr);
#pragma once

#include <string.h>

#include <atomic>

#include "context/swapchain.h"
#include "graph/frame_graph.h"
#include "support/vesk/test_device.h"

namespace test_kit {

constexpr uint32_t kSwapchainWidth = 1280;
constexpr uint32_t kSwapchainHeight = 720;
constexpr uint32_t kSwapchainFormat = vesk_format_b8g8r8a8_unorm;
constexpr uint32_t kSwapchainImages = 3;
constexpr uint32_t kDeviceDepthFormat = vesk_format_d32_sfloat;
constexpr uint64_t kBufferAlignment = 256;
constexpr uint64_t kFrameGraphBlockBytes = 0x40000;

// How the context's queue kinds map onto queue families.
enum class queue_layout {
    one_family,     // one family with graphics, compute and transfer (lavapipe): one context queue
    three_families, // graphics (all kinds) on 0, compute and transfer on 1, transfer on 2: three context queues
};

// Stand-ins for records other modules own; the frame graph only stores their addresses.
struct opaque_record {
    alignas(16) unsigned char bytes[64];
};

struct frame_graph_context {
    test_device device_owner{test_kit::mock()};
    mock_context context_owner;
    vesk_swapchain_t swapchain = {};
    vesk_queue_family_t families[VESK_QUEUE_INDEX_COUNT] = {};
    vesk_context_queue_t queues[VESK_QUEUE_INDEX_COUNT] = {};
    opaque_record bindless_layout = {}, bindless_set = {}, pipeline_layout = {};

    explicit frame_graph_context(queue_layout layout = queue_layout::one_family, bool with_swapchain = true,
                                 uint32_t device_flags = 0, uint64_t context_bytes = 4ull << 20,
                                 uint64_t graph_block_bytes = kFrameGraphBlockBytes)
        : device_owner(test_kit::mock(device_flags, 16ull << 20)), context_owner(device_owner, context_bytes) {
        mock_reset();
        vesk_device_t* device = device_owner.device;
        device->depth_format = kDeviceDepthFormat;
        device->buffer_alignment = kBufferAlignment;
        device->bindless_layout = (vesk_set_layout_t*)&bindless_layout;
        device->bindless_set = (vesk_descriptor_set_t*)&bindless_set;
        device->default_pipeline_layout = (vesk_pipeline_layout_t*)&pipeline_layout;

        vesk_context_t* ctx = context();
        set_queue_layout(layout);
        for (vesk_execution_timeline_t& timeline : ctx->frame_timelines) vesk__initialise_timeline_record(&timeline, device);
        ctx->frame_graph_allocation_size = graph_block_bytes;
        for (yorp_linear_allocator_t& allocator : ctx->frame_graph_allocators) {
            void* block = vesk__allocate_aligned(allocator_of_context(), graph_block_bytes, YORP_LINEAR_ALIGNMENT);
            yorp_InitialiseLinearAllocator(&allocator, block, graph_block_bytes);
            allocator.user_data = &ctx->memory;
        }
        if (with_swapchain) make_swapchain(kSwapchainWidth, kSwapchainHeight, kSwapchainFormat);
    }

    ~frame_graph_context() {
        vesk__cleanup_frame_graph_builder();
        vesk_context_t* ctx = context();
        vesk__free_frame_graph_cache(ctx);
        vesk__free_frame_graph_queues(ctx);
        for (yorp_linear_allocator_t& allocator : ctx->frame_graph_allocators) free_chain(allocator);
        vesk__vec_free(allocator_of_context(), swapchain.images);
        vesk__vec_free(allocator_of_context(), swapchain.views);
        mock_reset();
    }
    frame_graph_context(const frame_graph_context&) = delete;
    frame_graph_context& operator=(const frame_graph_context&) = delete;

    vesk_context_t* context() const { return context_owner.context; }
    vesk_device_t* device() const { return device_owner.device; }
    yorp_allocator* allocator_of_context() const { return context_owner.allocator(); }
    // The context's default queue record of a kind index, and its family.
    vesk_context_queue_t* queue(uint32_t index) { return &queues[index]; }
    vesk_queue_family_t* family(uint32_t index) { return &families[index]; }
    // The context's queue record for a graph name and queue index, null while none was made. Looked up
    // without vesk__get_frame_graph_queue's side effects.
    vesk_context_queue_t* graph_queue(const char* graph_name, uint32_t queue_index) const {
        return (vesk_context_queue_t*)vesk__map_get(&context()->graph_queues[queue_index],
                                                    vesk_Hash(graph_name, strlen(graph_name), VESK_HASH_SEED));
    }
    // Makes the context's queue records of a graph name for every queue index, as its first compile
    // would, so that memory counted afterwards leaves them out.
    void make_graph_queues(const char* graph_name) {
        for (uint32_t i = 0; i < VESK_QUEUE_INDEX_COUNT; ++i) vesk__get_frame_graph_queue(context(), graph_name, i);
    }

    void set_queue_layout(queue_layout layout) {
        vesk_context_t* ctx = context();
        const uint32_t all = vesk_queue_kind_graphics | vesk_queue_kind_compute | vesk_queue_kind_transfer;
        const uint32_t capabilities[VESK_QUEUE_INDEX_COUNT] = {all, vesk_queue_kind_compute | vesk_queue_kind_transfer,
                                                               vesk_queue_kind_transfer};
        const uint32_t family_count = layout == queue_layout::one_family ? 1 : VESK_QUEUE_INDEX_COUNT;
        for (uint32_t i = 0; i < VESK_QUEUE_INDEX_COUNT; ++i) {
            families[i] = {};
            families[i].family_index = i;
            families[i].kinds = layout == queue_layout::one_family ? all : capabilities[i];
            queues[i] = {};
            queues[i].family = &families[i];
            ctx->queues[i] = i < family_count ? queue(i) : nullptr;
            ctx->kind_index[i] = i < family_count ? i : 0;
            ctx->family_index[i] = i < family_count ? i : 0;
        }
    }

    // A swapchain of kSwapchainImages images, each with its default view as its swapchain view.
    void make_swapchain(uint32_t width, uint32_t height, uint32_t format) {
        swapchain.magic = vesk__object_word(vesk_struct_type_swapchain);
        swapchain.context = context();
        swapchain.name = "Test Window";
        swapchain.format = format;
        swapchain.extent[0] = width;
        swapchain.extent[1] = height;
        swapchain.image_count = kSwapchainImages;
        vesk__vec_reserve_to(allocator_of_context(), swapchain.images, kSwapchainImages);
        vesk__vec_reserve_to(allocator_of_context(), swapchain.views, kSwapchainImages);
        vesk__vec_set_count(swapchain.images, kSwapchainImages);
        vesk__vec_set_count(swapchain.views, kSwapchainImages);
        for (uint32_t i = 0; i < kSwapchainImages; ++i) {
            vesk_image_t& image = swapchain.images[i];
            memset(&image, 0, sizeof(image));
            image.header = vesk__object_word(vesk_struct_type_image);
            image.info = {width, height, 1, 1, 1, format, vesk_aspect_color, 1, 0, 0, 0, 0, 0};
            image.default_view.header = vesk__object_word(vesk_struct_type_image_view);
            image.default_view.image = &image;
            swapchain.views[i] = &image.default_view;
        }
        context()->swapchain = &swapchain;
    }

    // As vesk_BeginFrame leaves a context: inside a frame, on the next slot, its block reset.
    void begin_frame() {
        vesk_context_t* ctx = context();
        ctx->frame_update_mark++;
        ctx->frame_in_flight = (ctx->frame_in_flight + 1) % VESK_FRAMES_IN_FLIGHT;
        yorp_ResetLinearAllocator(&ctx->frame_graph_allocators[ctx->frame_in_flight]);
        ctx->flags |= vesk_context_flag_in_frame;
    }
    // As vesk_EndFrame leaves it after execution: the builder ended, outside a frame.
    void end_frame() {
        vesk__cleanup_frame_graph_builder();
        context()->flags &= ~vesk_context_flag_in_frame;
    }

    yorp_allocator_stats context_stats() const { return allocator_of_context()->stats; }

private:
    void free_chain(yorp_linear_allocator_t& allocator) {
        yorp_linear_allocator_t* block = allocator.next;
        while (block) {
            yorp_linear_allocator_t* next = block->next;
            yorp_Free(allocator_of_context(), block->data);
            yorp_Free(allocator_of_context(), block);
            block = next;
        }
        yorp_Free(allocator_of_context(), allocator.data);
        memset(&allocator, 0, sizeof(allocator));
    }
};

// Counts every block an allocator hands out or takes back, through its size callback (which every
// allocate and free consults), to show a path allocates nothing. One counter for the process.
inline std::atomic<uint64_t>& allocator_touches() {
    static std::atomic<uint64_t> touches{0};
    return touches;
}
inline uint64_t counting_block_size(yorp_header* block) {
    allocator_touches().fetch_add(1, std::memory_order_relaxed);
    return yorp__block_size(block);
}
inline void count_allocator_touches(yorp_allocator* allocator) { allocator->size_callback = counting_block_size; }
inline void stop_counting_allocator_touches(yorp_allocator* allocator) { allocator->size_callback = yorp__block_size; }

} // namespace test_kit
