// The swapchain record of a windowed context: its size, format, name, clear colour, images and
// views, and the image acquired for the current frame. The backend's part (the swapchain itself and
// its semaphores) hangs off it.
#pragma once

#include <stdint.h>

#include "resources/images.h"
#include "vesk/vesk.h"

// Swapchain flags.
enum vesk_swapchain_flags : uint32_t {
    vesk_swapchain_flag_recreated = 0x4, // set by a rebuild, cleared by the frame cycle
};

struct vesk_swapchain_t {
    uint32_t magic;                   // 0x1A4E57
    vesk_context_t* context;          // owner
    void* backend;                    // the backend's swapchain record
    const char* name;                 // the context's window title
    vesk_image_t* images;             // renderer vector, one image record per swapchain image
    vesk_image_view_t** views;        // renderer vector, one per image (null when its view failed)
    uint32_t format;                  // chosen surface format
    float inverse_extent[2];          // 1 / width, 1 / height
    uint32_t extent[2];               // width, height
    float clear_color[4];             // RGBA
    uint32_t image_count;
    uint32_t flags;                   // vesk_swapchain_flags
    uint32_t image_index;             // the image acquired for the current frame

    // ---- What creation chose, beside the format and extent (for diagnostics and tests) ----
    uint32_t color_space;             // the surface colour space (0, sRGB non-linear)
    uint32_t present_mode;            // vesk_present_mode
};

// Present modes (Vulkan numbering).
enum vesk_present_mode : uint32_t {
    vesk_present_mode_immediate = 0,
    vesk_present_mode_mailbox = 1,
    vesk_present_mode_fifo = 2,
    vesk_present_mode_fifo_relaxed = 3,
};

// Makes the context's swapchain on its surface and stores it in the context: the record from the
// context allocator, its backend, then the backend's initialisation (the choices of
// swapchain_selection.h, the images, views and semaphores). Null on failure, with nothing of it left
// and the context's swapchain cleared; the surface stays the context's.
vesk_swapchain_t* vesk__create_swapchain(vesk_context_t* context, const char* name);
// Rebuilds the context's swapchain on the same surface after a resize or a vsync change: waits for
// both frames in flight and the device to be idle, destroys the old swapchain, drops the pipelines
// built for it and makes a new one marked recreated. Also makes one when the context has none (a
// rebuild that failed before). False when the new one cannot be made: the context then has no
// swapchain, and a later call tries again.
bool vesk__recreate_swapchain(vesk_context_t* context);
// Destroys a swapchain: its backend (views, semaphores, the swapchain), its image and view vectors
// and the record; the context's pointer is cleared when it names it. The surface is not touched.
void vesk__cleanup_swapchain(vesk_swapchain_t* swapchain);
