// Images: their descriptions, creation in the device's image store with a default view, queries,
// format support, debug names, and deferred and immediate destruction.

#include "resources/images.h"

#include <string.h>

#include "buffers/buffers.h"
#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "resources/descriptors.h"
#include "resources/pixel_formats.h"

// Creation settles the caller's description, reserves a slot in the device's image store, and
// builds the backend image and default view inside it. The image lives in the slot itself, so it
// is never freed separately. Marking the slot alive is a separate step, which leaves room for an
// upload in between. Failed creation and destruction share one cleanup routine, which checks what
// exists before releasing it. The format and mip helpers supply the aspects, sizes and view types
// used along the way.
#define VESK__IMAGE_WORD vesk__object_word(vesk_struct_type_image)
#define VESK__VIEW_WORD vesk__object_word(vesk_struct_type_image_view)
#define VESK__CUBE_FACES 6u
// The usages a view may be made for: an image with none of them has no default view.
#define VESK__VIEWABLE_FLAGS                                                                                      \
    (vesk_image_flag_sampled | vesk_image_flag_storage | vesk_image_flag_color_attachment |                       \
     vesk_image_flag_depth_attachment | vesk_image_flag_input_attachment)

// Vulkan numbers the image code names.
enum : uint32_t {
    vesk__layout_undefined = 0,
    vesk__layout_general = 1,
    vesk__swizzle_one = 2,
    vesk__swizzle_r = 3,
    vesk__swizzle_g = 4,
    vesk__last_format = 185, // formats 1 to 185 may be asked about
    // A resource state, not a layout like the first two values: general is 2 as a state but 1 as a
    // layout.
    vesk__resource_state_general = 2,
};

// ------------------------------------------------------------------------------------------------
// Formats, mip chains and view types
// ------------------------------------------------------------------------------------------------

bool vesk__is_depth_stencil_format(uint32_t format) {
    // Relies on Vulkan numbering the depth and stencil formats in one run. The stencil-only
    // s8_uint lies inside it, so it counts too.
    return format >= vesk_format_d16_unorm && format <= vesk_format_d32_sfloat_s8_uint;
}

bool vesk__is_block_compressed_format(uint32_t format) {
    // Vulkan numbers the BC, ETC2, EAC and ASTC blocks consecutively, so one range covers them
    // all.
    return format >= vesk_format_bc1_rgb_unorm_block && format <= vesk_format_astc_12x12_srgb_block;
}

uint32_t vesk__format_view_aspect(uint32_t format) {
    // Tested first because s8_uint also passes the range check below and would come out as depth.
    // Combined formats yield depth alone, since a view that shaders sample may name only one of
    // the two aspects.
    if (format == vesk_format_s8_uint) return vesk_image_aspect_stencil;
    return vesk__is_depth_stencil_format(format) ? vesk_image_aspect_depth : vesk_image_aspect_color;
}

uint32_t vesk__format_barrier_aspect(uint32_t format) {
    // A barrier on a combined format has to name both aspects, unless the device enables separate
    // depth and stencil layouts. This is why the barrier aspect can differ from the view aspect.
    if (format >= vesk_format_d16_unorm_s8_uint && format <= vesk_format_d32_sfloat_s8_uint) {
        return vesk_image_aspect_depth | vesk_image_aspect_stencil;
    }
    return vesk__format_view_aspect(format);
}

// Halves the longer side, rounding down, until it reaches 1. For 256x64 that takes 8 halvings and
// gives 9 levels; for 5x3 the side goes 5, 2, 1 and gives 3. A size of 0 still gives 1.
uint32_t vesk__full_mip_count(uint32_t width, uint32_t height) {
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        levels++;
    }
    return levels;
}

// The order of the tests matters: depth wins over the cubemap flag, and cubemap over array. Six
// cube layers give a cube, twelve a cube array. The array flag gives even a one-layer image an
// array view, so an atlas with a single layer still suits shaders that expect an array.
uint32_t vesk__whole_image_view_type(const vesk_image_info_t* info) {
    if (info->depth > 1) return vesk_view_type_3d;
    if (info->flags & vesk_image_flag_cubemap) return info->layer_count > VESK__CUBE_FACES ? vesk_view_type_cube_array : vesk_view_type_cube;
    if (info->layer_count > 1 || (info->flags & vesk_image_flag_array_view)) return vesk_view_type_2d_array;
    return vesk_view_type_2d;
}

uint64_t vesk__image_level_size(const vesk_image_info_t* info) {
    vesk__format_info format = vesk__get_format_info(info->format);
    if (format.bytes_per_block == 0) return 0;
    // Partial blocks count as whole ones: with 4x4 blocks of 8 bytes, a 10x10 image has (10 + 3) /
    // 4 = 3 columns and 3 rows, so 72 bytes. Widening to 64 bits first keeps the rounding from
    // wrapping. Array layers are not included.
    uint64_t columns = ((uint64_t)info->width + format.block_width - 1) / format.block_width;
    uint64_t rows = ((uint64_t)info->height + format.block_height - 1) / format.block_height;
    uint64_t slices = info->depth > 1 ? info->depth : 1;
    uint64_t size = columns * rows * slices * format.bytes_per_block;
    // A size that does not fit 32 bits becomes 0, which the upload and read-back calls treat as
    // failure. At 4 bytes per pixel, 32768x32768 is exactly 2^32 bytes and is refused.
    return size > 0xFFFFFFFFull ? 0 : size;
}

vesk_image_info_t vesk__settle_image_info(const vesk_image_info_t* info) {
    vesk_image_info_t settled = *info;
    settled.aspect_flags = vesk__format_view_aspect(info->format);
    if (settled.mip_levels == 0) settled.mip_levels = 1;
    if (settled.layer_count == 0) settled.layer_count = 1;
    // Looks at the count the caller asked for: 0 or 1 means none was chosen, so 1024x512 gets its
    // full 11 levels, while an explicit 4 stays 4.
    if ((info->flags & vesk_image_flag_generate_mipmaps) && info->mip_levels <= 1) {
        settled.mip_levels = vesk__full_mip_count(info->width, info->height);
    }
    settled.flags &= ~(uint32_t)vesk_image_flag_dedicated_memory; // creation decides it
    return settled;
}

vesk_image_info_t vesk_CreateImageInfo(uint32_t width, uint32_t height) { return vesk_CreateImageInfo3D(width, height, 1); }

vesk_image_info_t vesk_CreateImageInfo3D(uint32_t width, uint32_t height, uint32_t depth) {
    // Flags stay zero, so the caller must add usages. Without a viewable one the image gets no
    // default view.
    vesk_image_info_t info = {};
    info.width = width;
    info.height = height;
    info.depth = depth;
    info.mip_levels = 1;
    info.layer_count = 1;
    info.format = vesk_format_r8g8b8a8_unorm;
    info.sample_count = 1;
    return info;
}

// ------------------------------------------------------------------------------------------------
// Creation
// ------------------------------------------------------------------------------------------------

static vesk_image_handle image_handle(uint64_t value, vesk_resource_store_t* store) {
    vesk_image_handle handle;
    handle.value = value;
    handle.store = store;
    return handle;
}

// A storage image is moved to the general layout at once, so shaders may use it from the start.
// Without an immediate command buffer the image stays undefined.
static void move_storage_image_to_general(vesk_device_t* device, vesk_image_t* image) {
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) return;
    vesk_imm_TransitionImage(queue, image, vesk__resource_state_general, 0, image->info.mip_levels, 0, image->info.layer_count);
    vesk_imm_EndCommandBuffer(queue);
}

// The default view over the whole image. It has no handle; its store names the view store so its
// device can be found.
static bool create_default_view(vesk_device_t* device, vesk_image_t* image) {
    vesk_image_view_t* view = device->platform->create_image_view(device, image, vesk__whole_image_view_type(&image->info),
                                                                  image->info.mip_levels, 0, 0, image->info.layer_count, nullptr);
    if (!view) return false;
    // The view is embedded by value and only its heap shell is freed below. The platform view it
    // refers to lives on until vesk__cleanup_image.
    image->default_view = *view;
    image->default_view.header = VESK__VIEW_WORD;
    image->default_view.store = &device->stores[vesk_device_store_image_views];
    // Points into the image itself, because the pointer copied from the heap view may refer to
    // memory about to be freed. The image must therefore stay at its address.
    image->default_view.backend = &image->default_view.view;
    yorp_Free(vesk__device_allocator(device), view);
    return true;
}

// Returns a reserved image that is not yet alive. Until the caller marks it, vesk__reserved_image
// is the way to reach it. Any failure releases what was built and returns an empty handle.
vesk_image_handle vesk__create_image(vesk_device_t* device, const vesk_image_info_t* info) {
    vesk_resource_store_t* store = &device->stores[vesk_device_store_images];
    // Refused before a slot is taken, so there is nothing to undo.
    if (!info || info->width == 0 || info->height == 0) return vesk_image_handle{};
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return vesk_image_handle{};
    uint32_t slot = vesk__handle_index(value);
    auto* image = (vesk_image_t*)vesk__locked_store_object(store, slot);

    // Cleanup reads zero fields as parts that were never built, so leftovers in a reused slot must
    // not survive.
    memset(image, 0, sizeof(*image));
    image->header = VESK__IMAGE_WORD;
    // The handle value and store are set before the first step that can fail, since cleanup needs
    // them to give the slot back.
    image->handle_value = value;
    image->store = store;
    for (uint32_t& index : image->bindless_indexes) index = VESK_NO_BINDLESS_INDEX;
    // Later steps read this settled copy, not the caller's description, which may still say 0
    // layers or mips.
    image->info = vesk__settle_image_info(info);
    image->backend = device->platform->new_image_backend(device);
    if (!image->backend || !device->platform->create_image(device, image, image->info.layer_count, 1, image->info.flags)) {
        vesk__cleanup_image(image);
        return vesk_image_handle{};
    }
    // Set before the storage move, so that it cannot overwrite a layout recorded by that
    // transition.
    image->layout = vesk__layout_undefined;
    if (image->info.flags & vesk_image_flag_storage) move_storage_image_to_general(device, image);
    // An image without its default view could be neither sampled nor bound: it is not made at all.
    // A transfer-only image (a read-back target, say) may not have views, and gets none.
    if ((image->info.flags & VESK__VIEWABLE_FLAGS) && !create_default_view(device, image)) {
        vesk__cleanup_image(image);
        return vesk_image_handle{};
    }
    return image_handle(value, store);
}

// Checks neither the type word nor whether the slot is alive, so it suits only a handle fresh from
// vesk__create_image. An empty handle gives null, which is how vesk_CreateImageWithPixels notices
// a failed creation.
vesk_image_t* vesk__reserved_image(vesk_image_handle handle) {
    if (handle.value == 0 || !handle.store) return nullptr;
    auto* image = (vesk_image_t*)vesk__locked_store_object(handle.store, vesk__handle_index(handle.value));
    return image;
}

void vesk__mark_image_alive(vesk_image_handle handle) {
    if (handle.value != 0) vesk__mark_store_resource_alive(handle.store, vesk__handle_index(handle.value));
}

vesk_image_handle vesk_CreateImage(vesk_device_t* device, const vesk_image_info_t* info) {
    vesk_image_handle handle = vesk__create_image(device, info);
    // A failed creation has value 0, which marking ignores, so no check is needed here.
    vesk__mark_image_alive(handle);
    return handle;
}

// ------------------------------------------------------------------------------------------------
// Queries
// ------------------------------------------------------------------------------------------------

vesk_image_t* vesk_GetImage(vesk_image_handle handle) {
    auto* image = (vesk_image_t*)vesk__resolve_handle(handle);
    return image && image->header == VESK__IMAGE_WORD ? image : nullptr;
}

// Points at the image's own description, not a copy. Changing its flags would mislead cleanup,
// which reads them to decide how the memory is released. The image must not be null.
vesk_image_info_t* vesk_ImageInfo(vesk_image_t* image) { return &image->info; }

uint32_t vesk_ImageDescriptorIndex(vesk_image_t* image, uint32_t binding) {
    return image && binding < VESK_BINDLESS_BINDING_COUNT ? image->bindless_indexes[binding] : VESK_NO_BINDLESS_INDEX;
}

// Asks the platform instead of returning the recorded layout field.
uint32_t vesk_ImageRawLayout(vesk_image_t* image) {
    return image ? vesk__image_device(image)->platform->get_image_raw_layout(image) : vesk__layout_undefined;
}

// For one-channel textures that hold coverage: a red value of 0.25 is sampled as (1, 1, 1, 0.25).
vesk_swizzle_t vesk_SwizzleAlphaOnly() { return {vesk__swizzle_one, vesk__swizzle_one, vesk__swizzle_one, vesk__swizzle_r}; }
// For two-channel textures: (0.8, 0.5) is sampled as (0.8, 0.8, 0.8, 0.5).
vesk_swizzle_t vesk_SwizzleLuminanceAlpha() { return {vesk__swizzle_r, vesk__swizzle_r, vesk__swizzle_r, vesk__swizzle_g}; }

bool vesk_IsImageFormatSupported(vesk_device_t* device, uint32_t format, uint32_t flags) {
    // Format 0 is Vulkan's undefined format. Extension formats, numbered from 1000000000 up, are
    // reported as unsupported without asking the platform.
    if (format == 0 || format > vesk__last_format) return false;
    return device->platform->is_image_format_supported(device, format, flags);
}

// The naming hooks are optional: on a platform without one, the name is silently dropped.
void vesk_SetObjectName(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name) {
    if (device->platform->set_object_name) device->platform->set_object_name(device, object_type, object, name);
}

void vesk_SetImageName(vesk_device_t* device, vesk_image_t* image, const char* name) {
    if (image && image->backend && device->platform->set_image_name) device->platform->set_image_name(device, image, name);
}

void vesk_SetBufferPoolName(vesk_device_t* device, vesk_device_memory_pool_t* pool, const char* name) {
    if (pool && device->platform->set_buffer_pool_name) device->platform->set_buffer_pool_name(device, pool, name);
}

// ------------------------------------------------------------------------------------------------
// Destruction
// ------------------------------------------------------------------------------------------------

// The memory the image owns: its dedicated record, or its block back to the image pool.
static void release_memory(vesk_device_t* device, vesk_image_t* image) {
    // External memory belongs to someone else, so only the pointer is dropped.
    if (!image->memory || (image->info.flags & vesk_image_flag_external_memory)) {
        image->memory = nullptr;
        return;
    }
    // The memory pointer has two possible types, and this flag alone tells which cast is right.
    if (image->info.flags & vesk_image_flag_dedicated_memory) {
        auto* memory = (vesk_dedicated_memory_t*)image->memory;
        device->dedicated_image_count--;
        // The size must be read before the record is freed on the next line.
        device->dedicated_image_bytes -= memory->size;
        yorp_Free(vesk__device_allocator(device), memory);
    } else {
        vesk_FreeBufferNow((vesk_buffer_t*)image->memory);
    }
    image->memory = nullptr;
}

// Also runs on half-built images, so each part is checked first. What refers to the image goes
// before the image, and its memory after it. The slot is given up near the end because the steps
// before it still read the image.
void vesk__cleanup_image(vesk_image_t* image) {
    vesk_device_t* device = vesk__image_device(image);
    if (device->bindless_layout) vesk__release_all_global_texture_indexes(device, image);
    // Empty for a transfer-only image or when creation stopped early. Only the backend part is
    // released, as the view itself is embedded in the image.
    if (image->default_view.view) device->platform->cleanup_image_view_backend(&image->default_view);
    vesk__clear_object_header(&image->default_view);
    if (image->backend) device->platform->cleanup_image_backend(image);
    release_memory(device, image);
    vesk__remove_store_resource(image->store, vesk__handle_index(image->handle_value));
    vesk__clear_object_header(image);
}

void vesk_FreeImage(vesk_image_handle handle) {
    vesk_image_t* image = vesk_GetImage(handle);
    if (!image || image->queued) return;
    // Keeps a repeated free from queueing the image twice.
    image->queued = 1;
    vesk__defer_object(vesk__image_device(image), image);
}

// Releases at once without waiting for the GPU, so no submitted work may still use the image.
void vesk_FreeImageNow(vesk_image_handle handle) {
    vesk_image_t* image = vesk_GetImage(handle);
    if (image) vesk__cleanup_image(image);
}
