// The image records: an image, its views and its per-mip view arrays, and the internal steps of
// image creation and destruction. An image lives in a slot of the device's image store; views and
// view arrays are blocks of the device allocator named by the image-view and view-array stores.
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
    uint32_t queued;                  // 1 once queued for a deferred free
    vesk_image_t* image;              // the image viewed
    uint64_t handle_value;            // 0 for an image's default view (not in a store)
    vesk_resource_store_t* store;     // the device's image-view store
    void* backend;                    // the backend's view record
    void* view;                       // the graphics API's view handle
};

// One view per mip level of an image (type code 0x01).
struct vesk_image_view_array_t {
    uint32_t header;                  // 0x014E57
    uint32_t queued;                  // 1 once queued for a deferred free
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
    uint32_t queued;                  // 1 once queued for a deferred free: a second free is ignored
};

static_assert(sizeof(vesk_image_t) <= VESK_IMAGE_SLOT_BYTES, "an image fits its store slot");

#define VESK_IMAGE_MEMORY_FLAG_MASK 0x7u // the image flags that are also memory properties

struct vesk_memory_backend_t;

// Memory an image has of its own (vesk_image_flag_dedicated_memory).
struct vesk_dedicated_memory_t {
    vesk_device_t* device;
    vesk_memory_backend_t* backend;   // the backend's memory
    uint64_t size;
};

// Aspect masks (Vulkan's bits).
enum vesk_image_aspect : uint32_t {
    vesk_image_aspect_color = 0x1,
    vesk_image_aspect_depth = 0x2,
    vesk_image_aspect_stencil = 0x4,
};

// The aspect views of a format use: stencil for S8, depth for the other depth formats, else colour.
uint32_t vesk__format_view_aspect(uint32_t format);
// The aspect of the whole format (barriers): depth and stencil for the combined formats.
uint32_t vesk__format_barrier_aspect(uint32_t format);
// True for the depth and stencil formats (124 to 130).
bool vesk__is_depth_stencil_format(uint32_t format);
// True for the block-compressed formats (BC, ETC2, EAC, ASTC).
bool vesk__is_block_compressed_format(uint32_t format);
// The length of a full mip chain of a width x height image: floor(log2(max(width, height))) + 1.
uint32_t vesk__full_mip_count(uint32_t width, uint32_t height);
// The view type of a whole-image view: 3D for a depth above 1; cube (up to 6 layers) or cube
// array for a cube map; 2D array for several layers or the array-view flag; else 2D.
uint32_t vesk__whole_image_view_type(const vesk_image_info_t* info);
// Bytes of mip 0, layer 0 of an image of the info's size and format (whole blocks); 0 for a
// format the pixel table does not know, or a size past 4 GiB.
uint64_t vesk__image_level_size(const vesk_image_info_t* info);
// The info as creation settles it: aspect from the format, mip and layer counts at least 1, a full
// mip chain when asked for with 0 or 1 levels.
vesk_image_info_t vesk__settle_image_info(const vesk_image_info_t* info);

// Creates an image in the device's image store, not yet alive (vesk_GetImage does not resolve it).
// The null handle on failure, with nothing left behind.
vesk_image_handle vesk__create_image(vesk_device_t* device, const vesk_image_info_t* info);
// The record of a created image whose handle is not alive yet; null for the null handle.
vesk_image_t* vesk__reserved_image(vesk_image_handle handle);
// Marks a created image's handle alive.
void vesk__mark_image_alive(vesk_image_handle handle);
// Destroys an image at once: its bindless indexes, backend, memory and default view, its slot.
void vesk__cleanup_image(vesk_image_t* image);
// Destroys a view of the image-view store at once (backend, slot, record).
void vesk__destroy_image_view(vesk_image_view_t* view);
// Destroys a view array of the view-array store at once (backend, slot, record).
void vesk__destroy_image_view_array(vesk_image_view_array_t* views);
// The device an image belongs to.
inline vesk_device_t* vesk__image_device(const vesk_image_t* image) { return (vesk_device_t*)image->store->owner; }
