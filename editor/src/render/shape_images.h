// The GPU image stores of the particle shapes: a store's images (one 2D-array image and one atlas
// region per frame each), added on any thread that owns the store, uploaded together on the main
// thread in one staging buffer and one command buffer, and freed; the UV callback the particle
// library builds GPU shape rows with; and the colour ramps a library's render resources draw with.
//
// Stores have no lock: a library load fills them on the file-operation thread only while the main
// thread keeps away (the request handshake); uploads and frees run on the main thread.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

struct ShapeImageStore;
struct ShapeKtx2Info;
struct vyr_library_render_resources_s;

constexpr uint32_t kShapeStagingAlignment = 16; // every image's (and level's) start in the staging buffer

// One image of a store: one GPU image (a 2D array, one layer per animation frame) and one atlas
// region per frame. One 16-byte aligned block from the particle library's allocator holds the
// record and, straight after it, its `frame_count` regions. The regions' address is the host image
// pointer the particle library keeps on its shape record.
struct ShapeImage {
    ShapeImageStore* store;       // the store that holds the image
    vesk_image_handle gpu_image;  // null until uploaded, and when creation failed
    uint32_t frame_count;         // animation frames, at least 1
    uint32_t frame_width;         // one frame in pixels
    uint32_t frame_height;
    vesk_bitmap_t bitmap;         // RGBA pixels: one frame or a sheet, left to right then top to bottom; gone after upload
    uint8_t owns_pixels;          // the image frees the bitmap's pixels (with free)
    vesk_atlas_region_t* regions; // frame i is region i and layer i
    uint32_t index;               // position in its store
    uint32_t format;              // vyr_image_format the shape is stored in
    ShapeKtx2Info* block_levels;  // block levels of a KTX2 shape file (freed with free); gone after upload
};

// The images of one library's shapes. Zeroed means empty; the images added since the last upload
// are always the last `pending` entries.
struct ShapeImageStore {
    vyr_vector_t<ShapeImage*> images;
    uint32_t pending;
};

// Makes an image of a bitmap and appends it to the store as pending. `take_pixels` hands the
// bitmap's pixels to the image, otherwise they are copied (an image without pixels when the copy
// fails). Frames 0 count as 1; a frame width or height of 0 takes the bitmap's. Null only when the
// record cannot be allocated. Any thread that owns the store.
ShapeImage* AddShapeImage(ShapeImageStore* store, const vesk_bitmap_t* bitmap, bool take_pixels, uint32_t frame_count,
                          uint32_t frame_width, uint32_t frame_height, uint32_t format);
// Uploads every pending image of the store on the device and binds its regions with the sampler:
// block levels as stored when the device samples their format, the decoded pixels (with a made mip
// chain) otherwise. Every image starts 16-byte aligned in the one staging buffer. CPU pixels and
// levels are released; pending becomes 0. When the staging buffer cannot be made nothing changes.
// Returns the GPU images made.
uint32_t UploadPendingShapeImages(vesk_device_t* device, ShapeImageStore* store, uint32_t sampler_index);
// Bytes the plain path stages for an image: frames x frame width x frame height x the format's channels.
uint64_t ShapeImagePlainBytes(const ShapeImage* image);
// Writes an image's plain staging bytes (ShapeImagePlainBytes of them): frame k is the frame-sized
// cell at column k mod c and row k / c of its sheet (c = sheet width / frame width, at least 1), in
// the format's channels; texels outside the sheet are left as they were.
void StagePlainFrames(const ShapeImage* image, uint8_t* target);
void FreeShapeImage(ShapeImage* image);          // destroys the image (GPU image deferred); the store's last image takes its slot
void FreeShapeImages(ShapeImageStore* store);    // destroys every image and releases the store's array
void FreeShapeImageMemory(ShapeImageStore* store); // releases the CPU side of every image and empties the store; GPU images are left
void FreeShapeSheet(ShapeImage* image);          // releases an image's CPU pixels and block levels only
// Gives an image the block levels of its KTX2 file when its format is block-compressed (replacing
// any it had); false when the format is not a block format, the file gives no levels, or it leaves
// its mips to the reader (the image is then uploaded from its pixels).
bool AttachShapeBlockLevels(ShapeImage* image, const vyr_stream_s* file);
// UV callback of the particle library: `user_data` is an image's region array, `index` the frame.
// The row gets the region's UVs, packed UVs and (bindless index << 16) | frame.
void EditorShapeUV(void* user_data, vyr_gpu_image_data_s* out, int index);

// Releases every shape image of a store and the colour ramps of a set of render resources.
void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Uploads the images added to the store since its last upload on the resources' device, bound to
// their sampler.
void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Packs the library's colour-ramp bitmaps into the resources' colour-ramp image (one layer per
// bitmap, one blank layer when there are none), the previous image freed once the GPU is done.
void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);
// Plots every colour ramp of the library afresh (equal ramps sharing a row) and, when the resources
// have a device, uploads them again.
void UpdateLibraryColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);

} // namespace vyr_editor
