// The render images of a library's particle shapes, and the loading of block-compressed shapes
// (KTX2 files of BC4, BC5 or BC7 blocks) into them. The rest of the shape upload (the image store
// of the render resources, the shape loader, remover and UV callbacks, the pending upload) builds
// on these records.
//
// A block shape whose format the GPU can sample keeps every mip level as block data for a direct
// upload; otherwise level 0 is decoded on the CPU into plain pixels and the upload makes the mip
// chain itself.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

namespace vyr_editor {

// One shape image of a library's render resources, allocated by the shape loader.
struct vyr_render_image_s {
    vesk_image_handle image; // the GPU image; null until uploaded, or when creation failed
    uint32_t index;          // bindless sampled-image index; 0 until uploaded
    uint32_t frames;         // animation frames (array layers), at least 1
    uint32_t width, height;  // one frame in pixels
    uint32_t format;         // Vulkan format of the GPU image
    vesk_swizzle_t swizzle;  // component mapping of the image view
    uint32_t levels;         // block-compressed mip levels held; 0 for pixel data
    // Pixel data: size, channels, stride and pixels of the frames stacked top to bottom. Block data:
    // level 0's width and height, the bytes of all levels, the block format, and the levels one
    // after another (each holding every layer).
    vesk_bitmap_t bitmap;
    uint32_t failed;         // 1 when the loader could not decode the shape (it draws as the default image)
};

// How the shape loader uploads a shape format.
struct vyr_shape_format_info_s {
    uint32_t block_format;   // Vulkan block format; 0 for plain formats
    uint32_t pixel_format;   // Vulkan format of plain pixels (also a block format's CPU fallback)
    uint32_t channels;       // channels of the plain pixels
    vesk_swizzle_t swizzle;  // component mapping of the image view
};

// Image flags of a block shape's GPU image: device-local, sampled, transfer destination, array view.
constexpr uint32_t kBlockShapeImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled |
                                           vesk_image_flag_transfer_dst | vesk_image_flag_array_view;

// The upload settings of a shape format (0 to 9); formats above 9 get those of format 0.
vyr_shape_format_info_s ShapeFormatUploadInfo(uint32_t shape_format);

// Reads a KTX2 block shape from memory into `image`: null on success, otherwise the reason text
// that completes "Skipped particle shape ... because %s." On failure no memory stays allocated and
// the image's CPU data is left unset.
const char* vesk__vyr_load_block_shape(vesk_device_t* device, const vyr_shape_format_info_s* format, const unsigned char* data,
                                       uint64_t size, vyr_render_image_s* image);

// For tests: while set, block shapes load as if the GPU could not sample their format.
void ForceBlockShapeCpuFallback(bool force);
// Whether block shapes are being loaded as if the GPU could not sample them (ForceBlockShapeCpuFallback).
bool BlockShapeCpuFallbackForced();

} // namespace vyr_editor
