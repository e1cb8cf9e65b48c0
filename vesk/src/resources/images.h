// The image records: an image, its views and its per-mip view arrays. This holds the fields the
// frame graph reads and copies (an imported image is copied into its resource node); image
// creation, upload and destruction add theirs.
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "vesk/vesk.h"

#define VESK_BINDLESS_BINDING_COUNT 9 // the global bindless set's bindings, 0 to 8

// View types (Vulkan's numbers).
enum vesk_image_view_type : uint32_t {
    vesk_image_view_type_2d = 1,
    vesk_image_view_type_3d = 2,
    vesk_image_view_type_cube = 3,
    vesk_image_view_type_2d_array = 5,
    vesk_image_view_type_cube_array = 6,
};

// A view of an image (type code 0x2B).
struct vesk_image_view_t {
    uint32_t header;                  // 0x2B4E57
    vesk_image_t* image;              // the image viewed
    uint64_t handle_value;            // 0 for an image's default view (not in a store)
    vesk_resource_store_t* store;     // the device's image-view store
    void* backend;                    // the backend's view record
    void* view;                       // the graphics API's view handle
};

// One view per mip level of an image (type code 0x01).
struct vesk_image_view_array_t {
    uint32_t header;                  // 0x014E57
    uint64_t handle_value;
    vesk_resource_store_t* store;     // the device's image-view-array store
    uint32_t count;                   // the image's mip levels
    vesk_image_view_t* views;         // count views
};

// An image (type code 0x02), a slot of the device's image store.
struct vesk_image_t {
    uint32_t header;                  // 0x024E57
    uint64_t handle_value;
    vesk_resource_store_t* store;     // the device's image store
    void* backend;                    // the backend's image record (the image, its current layout)
    void* memory;                     // its block of the image memory pool, or its dedicated memory record
    uint32_t bindless_indexes[VESK_BINDLESS_BINDING_COUNT]; // per global binding, VESK_NO_BINDLESS_INDEX when none
    vesk_image_info_t info;           // as creation settled it
    uint32_t layout;                  // current layout (a Vulkan layout number), 0 at creation
    vesk_image_view_t default_view;   // covers every mip and layer
};

static_assert(sizeof(vesk_image_t) <= VESK_IMAGE_SLOT_BYTES, "an image fits its store slot");
