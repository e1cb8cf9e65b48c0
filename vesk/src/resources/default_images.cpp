// The default images every unused bindless slot shows: a 1 x 1 opaque magenta 2D image (bindings 1
// and 4, and binding 3 through a 2D-array view of it) and a 1 x 1 magenta cube image (binding 2,
// and binding 8 through a cube-array view when the GPU has cube arrays). A shader that samples a
// slot nothing was bound to reads magenta. Made at device creation and again after a reset.

#include "core/log.h"
#include "core/platform.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "resources/descriptors.h"
#include "resources/images.h"

#define VESK__DEFAULT_IMAGE_FLAGS 0x109u      // device local, sampled, transfer destination
#define VESK__DEFAULT_CUBE_FLAGS 0x509u       // the same, cube compatible
#define VESK__CUBE_FACES 6u

static const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};

// The cube image with its six faces filled from one staged pixel, ready for sampling.
static vesk_image_t* create_default_cube(vesk_device_t* device) {
    vesk_image_info_t info = vesk_CreateImageInfo(1, 1);
    info.layer_count = VESK__CUBE_FACES;
    info.flags = VESK__DEFAULT_CUBE_FLAGS;
    vesk_image_handle handle = vesk__create_image(device, &info);
    vesk__mark_image_alive(handle);
    vesk_image_t* cube = vesk_GetImage(handle);
    if (!cube) return nullptr;
    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(device, sizeof(magenta), magenta);
    vesk_queue_t* queue = staging ? vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics) : nullptr;
    bool filled = false;
    if (queue) {
        vesk_buffer_image_region_t faces[VESK__CUBE_FACES] = {};
        for (uint32_t face = 0; face < VESK__CUBE_FACES; ++face) {
            faces[face].aspect_mask = vesk_image_aspect_color;
            faces[face].base_layer = face;
            faces[face].layer_count = 1;
            faces[face].width = faces[face].height = faces[face].depth = 1;
        }
        vesk_imm_TransitionImage(queue, cube, vesk_resource_state_transfer_destination, 0, 1, 0, VESK__CUBE_FACES);
        vesk_imm_CopyBufferRegionsToImage(queue, faces, VESK__CUBE_FACES, staging, cube);
        vesk_imm_TransitionImage(queue, cube, vesk_resource_state_shader_read, 0, 1, 0, VESK__CUBE_FACES);
        filled = vesk_imm_EndCommandBuffer(queue);
    }
    if (staging) vesk_FreeBufferNow(staging);
    if (!filled) {
        vesk_FreeImageNow(handle);
        return nullptr;
    }
    return cube;
}

// A further view of an image, kept by the device (not through a handle).
static vesk_image_view_t* create_view(vesk_device_t* device, vesk_image_t* image, uint32_t view_type) {
    vesk_image_view_create_info_t info;
    vesk_CreateViewImageInfo(&info, image);
    info.view_type = view_type;
    return vesk_GetImageView(vesk_CreateImageView(device, image, &info));
}

// Writes the image's view into every slot of a binding.
static void fill_binding(vesk_device_t* device, uint32_t binding, vesk_image_t* image, vesk_image_view_t* view) {
    vesk_descriptor_indices_t* pool = vesk__index_pool_of_type(device->bindless_layout, binding, vesk_descriptor_type_sampled_image);
    if (!pool || !view) return;
    uint32_t layout = vesk__descriptor_image_layout(image->layout, vesk_descriptor_type_sampled_image);
    for (uint32_t slot = 0; slot < pool->capacity; ++slot) {
        device->platform->update_bindless_image_descriptor(device, binding, slot, vesk_descriptor_type_sampled_image, image, view,
                                                           nullptr, layout, device->bindless_set);
    }
}

bool vesk__create_default_images(vesk_device_t* device) {
    // Without a graphics queue nothing could be uploaded into them.
    if (!device->queues.kinds[vesk_queue_kind_graphics]) return true;
    vesk_image_info_t info = vesk_CreateImageInfo(1, 1);
    info.flags = VESK__DEFAULT_IMAGE_FLAGS;
    vesk_image_t* image = vesk_GetImage(vesk_CreateImageWithPixels(device, magenta, sizeof(magenta), &info));
    vesk_image_t* cube = image ? create_default_cube(device) : nullptr;
    vesk_image_view_t* array_view = image ? create_view(device, image, vesk_view_type_2d_array) : nullptr;
    if (!image || !cube || !array_view) {
        // The device works without them; a slot nothing was written to is simply not to be read.
        vesk__log(device, "The default images could not be made; unbound bindless slots hold no image.\n");
        return true;
    }
    device->default_image = image;
    device->default_cube_image = cube;
    device->default_array_view = array_view;
    if (device->enabled_features & vesk_device_feature_image_cube_array) {
        device->default_cube_array_view = create_view(device, cube, vesk_view_type_cube_array);
    }
    if (!device->bindless_layout) return true;
    fill_binding(device, vesk_bindless_binding_textures, image, &image->default_view);
    fill_binding(device, vesk_bindless_binding_texture_arrays, image, array_view);
    fill_binding(device, vesk_bindless_binding_sampled_images, image, &image->default_view);
    fill_binding(device, vesk_bindless_binding_cube_textures, cube, &cube->default_view);
    fill_binding(device, vesk_bindless_binding_cube_array_textures, cube, device->default_cube_array_view);
    return true;
}

// Destroys a kept view now when it is still live.
static void destroy_kept_view(vesk_image_view_t*& view) {
    if (view && view->header == vesk__object_word(vesk_struct_type_image_view)) vesk__destroy_image_view(view);
    view = nullptr;
}

void vesk__clear_default_images(vesk_device_t* device) {
    destroy_kept_view(device->default_array_view);
    destroy_kept_view(device->default_cube_array_view);
    device->default_image = nullptr;
    device->default_cube_image = nullptr;
}
