// The swapchain record of a windowed context. This holds the fields the frame graph reads (its
// size, format, name, clear colour and current image); swapchain creation fills them.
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
};
