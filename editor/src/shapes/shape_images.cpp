// The GPU image stores of the particle shapes: images added to a store (also on a loading thread),
// uploaded together on the main thread, and freed; the default shape's image; the UV callback; and
// the release of the editor's shape maps and stores when a library goes.
//
// All pending images share one staging buffer. Each image starts at a 16-byte aligned offset, so
// every buffer-to-image copy is aligned as Vulkan requires whatever sizes the images before it had
// (a 5 x 5 one-channel image is 25 bytes; a block image after it needs a multiple of its block).
#include "shapes/shape_store.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "editor.h"
#include "render/block_shapes.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"

namespace vyr_editor {

namespace {

// The record's size is rounded up to a multiple of 16: a record of 200 bytes would take (200 + 15)
// / 16 * 16 = 208.
constexpr uint64_t kImageRecordBytes = (sizeof(ShapeImage) + 15) / 16 * 16; // the regions start 16-byte aligned

// Rounds up to the next multiple of the alignment: with 16, a 25-byte image takes 32 bytes, 32
// stays 32 and 0 stays 0.
uint64_t AlignStaging(uint64_t value) { return (value + kShapeStagingAlignment - 1) / kShapeStagingAlignment * kShapeStagingAlignment; }

// Whether an image goes up as its stored block levels: the levels match the image and the device
// samples their format.
bool TakesBlockPath(vesk_device_t* device, const ShapeImage* image) {
    // Each test that fails sends the image down the plain path, where its decoded pixels are
    // uploaded instead. The stored levels must agree with the image in format, layer count and
    // frame size, because UploadRecord describes the GPU image from the ShapeImage while the bytes
    // come from the levels.
    const ShapeKtx2Info* levels = image->block_levels;
    const uint32_t gpu_format = ShapeFormatBlockGpuFormat(image->format);
    if (!levels || gpu_format == 0 || levels->vulkan_format != ShapeFormatVulkanBlockFormat(image->format)) return false;
    if (levels->layers != image->frame_count || levels->width != image->frame_width || levels->height != image->frame_height) return false;
    if (levels->level_count == 0 || levels->level_count > kKtx2MaxLevels || BlockShapeCpuFallbackForced()) return false;
    return vesk_IsImageFormatSupported(device, gpu_format, kBlockShapeImageFlags);
}

// The levels are staged back to back with no padding between them, so this is a plain sum; only
// the total is aligned. With 16-byte blocks of 4 x 4 pixels, one 8 x 8 layer with its full chain
// takes 64 + 16 + 16 + 16 = 112 bytes.
uint64_t BlockBytes(const ShapeKtx2Info* levels) {
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels->level_count; ++level) total += levels->uncompressed_sizes[level];
    return total;
}

} // namespace

void StagePlainFrames(const ShapeImage* image, uint8_t* target) {
    // Without pixels nothing is written and `target` keeps what it held; the upload zeroes its
    // buffer beforehand, so such an image goes up blank.
    if (!image->bitmap.data || image->frame_width == 0 || image->frame_height == 0) return;
    // A sheet narrower than one frame counts as one column, which also keeps the modulo and the
    // division below from dividing by 0.
    const uint32_t columns = image->bitmap.width / image->frame_width ? image->bitmap.width / image->frame_width : 1;
    const uint64_t frame_bytes = (uint64_t)image->frame_width * image->frame_height * ShapeFormatChannels(image->format);
    // Frames are read from the sheet row by row and written one after another as layers. In a
    // sheet 256 pixels wide with 64 x 64 frames there are 4 columns, so frame 5 is read from x =
    // 64, y = 64 and written at 5 * frame_bytes.
    for (uint32_t frame = 0; frame < image->frame_count; ++frame) {
        CopyShapeFrameTexels(&image->bitmap, image->frame_width * (frame % columns), image->frame_height * (frame / columns),
                             image->frame_width, image->frame_height, image->format, target + frame * frame_bytes);
    }
}

namespace {

// The renderer's upload record of an image on its chosen path.
vyr_render_image_s UploadRecord(const ShapeImage* image, bool block) {
    vyr_render_image_s entry = {};
    entry.frames = image->frame_count;
    entry.width = image->frame_width;
    entry.height = image->frame_height;
    entry.swizzle = ShapeFormatSwizzle(image->format);
    // Zero levels marks the plain path; a block image gives the number of levels staged for it.
    entry.levels = block ? image->block_levels->level_count : 0;
    entry.format = block ? ShapeFormatBlockGpuFormat(image->format) : ShapeFormatGpuFormat(image->format);
    return entry;
}

// Clearing the pointers and the ownership flag makes a second call harmless, which matters because
// an image is released after its upload and again when it is freed. Pixels the image does not own
// are only forgotten.
void ReleaseCpuData(ShapeImage* image) {
    free(image->block_levels);
    image->block_levels = nullptr;
    if (image->owns_pixels) free(image->bitmap.data);
    image->bitmap.data = nullptr;
    image->owns_pixels = 0;
}

} // namespace

// clang-format off
#define W 0xFF, 0xFF, 0xFF, 0xFF
#define O 0x00, 0x00, 0x00, 0x00
// Each letter stands for the four bytes of one pixel, so a row of eight letters is 32 bytes;
// AddDefaultShapeImage describes the same layout in its bitmap and has to change with it.
const uint8_t vyr_default_shape[kDefaultShapeBytes] = {
    O, O, O, W, W, O, O, O,
    O, O, W, W, W, W, O, O,
    O, W, W, W, W, W, W, O,
    W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W,
    O, W, W, W, W, W, W, O,
    O, O, W, W, W, W, O, O,
    O, O, O, W, W, O, O, O,
};
#undef W
#undef O
// clang-format on

ShapeImage* AddShapeImage(ShapeImageStore* store, const vesk_bitmap_t* bitmap, bool take_pixels, uint32_t frame_count,
                          uint32_t frame_width, uint32_t frame_height, uint32_t format) {
    if (!store) return nullptr;
    const uint32_t frames = frame_count ? frame_count : 1;
    // The record and its regions share one allocation, so a single vyr_Free releases both and a
    // pointer to the regions is valid only as long as the image. A frame count of 0 is taken as 1,
    // so there is at least one region.
    const uint64_t bytes = kImageRecordBytes + sizeof(vesk_atlas_region_t) * (uint64_t)frames;
    ShapeImage* image = (ShapeImage*)vyrAllocateAligned(bytes, 16);
    if (!image) return nullptr;
    memset((void*)image, 0, bytes);
    image->regions = (vesk_atlas_region_t*)((uint8_t*)image + kImageRecordBytes);
    image->store = store;
    if (bitmap) image->bitmap = *bitmap;
    // With `take_pixels` the bitmap's buffer passes to the image, but only when an image is
    // returned; on null the caller still owns it.
    image->owns_pixels = 1;
    if (!take_pixels) {
        // The struct copy above still points at the caller's pixels, so the pointer is cleared
        // before a private copy is made. If there is nothing to copy or malloc fails, the image is
        // added all the same, without pixels and owning none.
        image->bitmap.data = nullptr;
        if (bitmap && bitmap->data && bitmap->size > 0) image->bitmap.data = (uint8_t*)malloc(bitmap->size);
        if (image->bitmap.data) memcpy(image->bitmap.data, bitmap->data, bitmap->size);
        else image->owns_pixels = 0;
    }
    image->frame_count = frames;
    image->format = format;
    // A frame side of 0 takes the whole bitmap's side, which suits a single-frame image.
    image->frame_width = frame_width ? frame_width : image->bitmap.width;
    image->frame_height = frame_height ? frame_height : image->bitmap.height;
    // The image remembers its position in the store, and FreeShapeImage uses it to find the entry
    // without a search.
    image->index = store->images.size;
    // Half a texel, by which the UVs are drawn in at each edge so that sampling starts and ends at
    // texel centres: a 64-pixel frame gives 0.5 / 64 = 0.0078125, so u runs from 0.0078125 to
    // 0.9921875. A side of 0 gives 0 instead of a division by zero.
    const float u = image->frame_width ? 0.5f / (float)image->frame_width : 0.0f;
    const float v = image->frame_height ? 0.5f / (float)image->frame_height : 0.0f;
    // Each frame is a layer of its own, so the regions share the same UVs and differ in
    // layer_index.
    for (uint32_t i = 0; i < frames; ++i) {
        vesk_atlas_region_t& region = image->regions[i];
        vesk_NewAtlasRegion(&region);
        region.width = image->frame_width;
        region.height = image->frame_height;
        region.uv[0] = u;
        region.uv[1] = v;
        region.uv[2] = 1.0f - u;
        region.uv[3] = 1.0f - v;
        region.uv_packed = vesk_Pack16bit4SNorm(u, v, 1.0f - u, 1.0f - v);
        region.layer_index = i;
        region.frames = frames;
    }
    store->images.push_back(image);
    // The upload finds its work by this count alone, taking the last `pending` entries, so the
    // append and the increment belong together.
    store->pending++;
    return image;
}

ShapeImage* AddDefaultShapeImage(ShapeImageStore* store) {
    vesk_bitmap_t bitmap = {};
    bitmap.width = kDefaultShapeSide;
    bitmap.height = kDefaultShapeSide;
    bitmap.channels = 4;
    bitmap.bytes_per_pixel = 4;
    bitmap.stride = kDefaultShapeSide * 4;
    bitmap.size = kDefaultShapeBytes;
    bitmap.format = vesk_format_r8g8b8a8_unorm;
    bitmap.data = (uint8_t*)malloc(kDefaultShapeBytes);
    if (bitmap.data) memcpy(bitmap.data, vyr_default_shape, kDefaultShapeBytes);
    // The frame sides of 0 take the bitmap's own, and the malloc'd buffer is handed over with
    // `take_pixels`.
    ShapeImage* image = AddShapeImage(store, &bitmap, true, 1, 0, 0, vyr_image_format_rgba_raw);
    // No image took the buffer, so it is freed here.
    if (!image) free(bitmap.data);
    // AddShapeImage marks handed-over pixels as owned even when the pointer is null, so the flag
    // is corrected here.
    if (image && !bitmap.data) image->owns_pixels = 0;
    return image;
}

// The size StagePlainFrames fills, with one byte per channel: four 64 x 64 frames of four channels
// take 4 * 64 * 64 * 4 = 65536 bytes.
uint64_t ShapeImagePlainBytes(const ShapeImage* image) {
    return (uint64_t)image->frame_count * image->frame_width * image->frame_height * ShapeFormatChannels(image->format);
}

uint32_t UploadPendingShapeImages(vesk_device_t* device, ShapeImageStore* store, uint32_t sampler_index) {
    if (!device || !store || store->pending == 0) return 0;
    // With 10 images in the store and 3 pending, the entries from 7 to 9 are uploaded.
    const uint32_t first = store->images.size - store->pending;
    const uint32_t pending = store->pending;
    // The path of each image is decided once and remembered, because the sizing, filling and
    // copying passes each work out the offsets anew and must arrive at the same ones.
    bool* block = (bool*)calloc(pending > 8 ? pending : 8, sizeof(bool));
    if (!block) return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < pending; ++i) {
        ShapeImage* image = store->images[first + i];
        block[i] = TakesBlockPath(device, image);
        total += AlignStaging(block[i] ? BlockBytes(image->block_levels) : ShapeImagePlainBytes(image));
    }
    vesk_buffer_t* staging = total ? vesk_CreateDedicatedStagingBuffer(device, total, nullptr) : nullptr;
    // Returning here leaves `pending` and the CPU data as they were, so a later call can try the
    // same images again. A total of 0 is no failure: the copies are skipped and the images go on
    // to the release below.
    if (total && !staging) {
        printf("Unable to create a staging buffer of %llu bytes for particle shapes; they were not uploaded.\n", (unsigned long long)total);
        free(block);
        return 0;
    }
    uint32_t created = 0;
    if (staging) {
        uint8_t* bytes = (uint8_t*)vesk_BufferData(staging);
        // Zeroed so that the padding between images, and the space of an image without pixels,
        // have a defined content.
        memset(bytes, 0, total);
        uint64_t offset = 0;
        for (uint32_t i = 0; i < pending; ++i) {
            ShapeImage* image = store->images[first + i];
            if (block[i]) {
                // The levels follow each other from level 0 without gaps, while `offset` itself
                // moves on by the aligned total, so the next image starts aligned.
                uint64_t level_offset = offset;
                for (uint32_t level = 0; level < image->block_levels->level_count; ++level) {
                    memcpy(bytes + level_offset, image->block_levels->decoded_data[level], image->block_levels->uncompressed_sizes[level]);
                    level_offset += image->block_levels->uncompressed_sizes[level];
                }
                offset += AlignStaging(BlockBytes(image->block_levels));
            } else {
                StagePlainFrames(image, bytes + offset);
                offset += AlignStaging(ShapeImagePlainBytes(image));
            }
        }
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        // The offsets are walked a second time, in the same order and with the same rounding as in
        // the filling pass; a change to one must be made in the other.
        offset = 0;
        for (uint32_t i = 0; i < pending; ++i) {
            ShapeImage* image = store->images[first + i];
            const uint64_t size = block[i] ? BlockBytes(image->block_levels) : ShapeImagePlainBytes(image);
            vyr_render_image_s entry = UploadRecord(image, block[i]);
            // An image with no bytes, or whose upload fails, keeps the zeroed handle AddShapeImage
            // gave it and is not counted; the offset still moves past its space.
            if (queue && size && vesk__vyr_upload_render_image(device, queue, staging, offset, &entry)) {
                image->gpu_image = entry.image;
                created++;
            }
            offset += AlignStaging(size);
        }
        if (!queue || !vesk_imm_EndCommandBuffer(queue)) printf("Unable to upload the particle shapes.\n");
        // The recorded copies read from the staging buffer, so it is freed only after the command
        // buffer has been ended.
        vesk_FreeBufferNow(staging);
    }
    for (uint32_t i = 0; i < pending; ++i) {
        ShapeImage* image = store->images[first + i];
        // Only images that have a GPU image get a sampled index and have their regions bound to
        // it, one region per frame.
        if (vesk_image_t* gpu = vesk_GetImage(image->gpu_image)) {
            vesk_AcquireSampledImageIndex(device, gpu, kSampledArrayBinding);
            for (uint32_t frame = 0; frame < image->frame_count; ++frame)
                vesk_BindAtlasRegionToImage(&image->regions[frame], sampler_index, gpu, kSampledArrayBinding);
        }
        // The pixels and block levels go whether or not the image reached the GPU, and `pending`
        // drops to 0 below, so later calls do not take these images up again.
        ReleaseCpuData(image);
    }
    free(block);
    store->pending = 0;
    return created;
}

void FreeShapeImage(ShapeImage* image) {
    if (!image) return;
    if (vesk_IsValidHandle(image->gpu_image)) vesk_FreeImage(image->gpu_image);
    ReleaseCpuData(image);
    ShapeImageStore* store = image->store;
    // The entry is removed only if the store really holds this image at the remembered index.
    if (store && image->index < store->images.size && store->images[image->index] == image) {
        // The last image moves into the gap and its index is updated, so removal needs no shifting
        // but does not keep the order: freeing B from A, B, C, D leaves A, D, C with D at index 1.
        // Freeing the last one just shortens the array.
        ShapeImage* last = store->images[store->images.size - 1];
        store->images[image->index] = last;
        last->index = image->index;
        store->images.size--;
    }
    vyr_Free(vyrGetAllocator(), image);
}

void FreeShapeImages(ShapeImageStore* store) {
    if (!store) return;
    // Every image is about to go, so none is left to upload; the loop then frees from the end,
    // where FreeShapeImage has nothing to move.
    store->pending = 0;
    while (store->images.size) FreeShapeImage(store->images[store->images.size - 1]);
    store->images.free();
}

// Frees only the CPU side: unlike FreeShapeImages it makes no call for the GPU images, whose
// handles are dropped with the records.
void FreeShapeImageMemory(ShapeImageStore* store) {
    if (!store) return;
    for (ShapeImage* image : store->images) {
        ReleaseCpuData(image);
        vyr_Free(vyrGetAllocator(), image);
    }
    store->images.free();
    store->pending = 0;
}

// Drops the decoded sheet and the block levels, while the record, its regions and its GPU image
// stay usable.
void FreeShapeSheet(ShapeImage* image) {
    if (image) ReleaseCpuData(image);
}

bool AttachShapeBlockLevels(ShapeImage* image, const vyr_stream_s* file) {
    if (!image) return false;
    // Old levels go first, so after a false return the image has none and TakesBlockPath chooses
    // its decoded pixels. Levels have to be attached before the upload, which is where they are
    // read.
    free(image->block_levels);
    image->block_levels = nullptr;
    if (!ShapeFormatIsBlockCompressed(image->format) || !file || !file->data) return false;
    // A file that leaves its mips to the reader is uploaded from its decoded pixels, whose mips the upload makes.
    if (Ktx2ReaderMakesMips((const uint8_t*)file->data, file->size)) return false;
    image->block_levels = LoadShapeKtx2Levels((const uint8_t*)file->data, file->size);
    return image->block_levels != nullptr;
}

// Called back for each frame of a shape, with `user_data` being the regions array of its image.
// Null regions or a negative index give a zeroed row; an index from 0 up is used as it is, so it
// must be below the image's frame count.
void EditorShapeUV(void* user_data, vyr_gpu_image_data_s* out, int index) {
    if (!out) return;
    const vesk_atlas_region_t* regions = (const vesk_atlas_region_t*)user_data;
    if (!regions || index < 0) {
        memset((void*)out, 0, sizeof(*out));
        return;
    }
    const vesk_atlas_region_t& region = regions[index];
    memcpy(out->uv, region.uv, sizeof(out->uv));
    out->packed_uv = region.uv_packed;
    // The texture index has 16 bits in the row: an index past them would name another image.
    const uint32_t bindless = region.image_bindless_index <= 0xFFFFu ? region.image_bindless_index : 0u;
    // The upper 16 bits hold the texture and the lower 16 the frame: texture 5 and frame 3 give
    // 0x00050003.
    out->texture_index = (bindless << 16) | ((uint32_t)index & 0xFFFFu);
}

// A write callback whose `context` is the stream to fill; the size grows only after the bytes have
// been copied behind what is already there.
void SavePngToMemory(void* context, void* data, int size) {
    vyr_stream_s* stream = (vyr_stream_s*)context;
    if (!stream || !data || size <= 0) return;
    // Appends, so a writer delivering the file in several calls still gives the whole file.
    if (!stream->Reserve(stream->size + (uint64_t)size)) return;
    memcpy(stream->data + stream->size, data, (size_t)size);
    stream->size += (uint64_t)size;
}

BitmapInfo GetBitmapInfo(const vesk_bitmap_t* bitmap) {
    BitmapInfo info = {1, 1, 0};
    if (!bitmap || !bitmap->data || bitmap->bytes_per_pixel == 0) return info;
    const uint32_t pixel = bitmap->bytes_per_pixel;
    // With three or more channels only the first three are compared, so alpha does not count: a
    // pixel of 255, 255, 255, 0 is still white.
    const uint32_t colour = bitmap->channels >= 3 ? 3 : bitmap->channels;
    const uint64_t pixels = bitmap->size / pixel;
    // The walk ends after the first pixel that is not white, so only a fully white image is read
    // to its end.
    for (uint64_t i = 0; i < pixels && info.all_white; ++i)
        for (uint32_t c = 0; c < colour; ++c)
            if (bitmap->data[i * pixel + c] != 255) info.all_white = 0;
    return info;
}

// ---- The editor's maps and stores when a library goes --------------------------------------------

void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {
    FreeShapeImages(store);
    if (resources && resources->device) vesk_vyr_FreeLibraryImages(resources);
    FreeColorRampImages(resources);
}

void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation) {
    // The generation moves on before anything is freed, and even when there is no map, so a job
    // that recorded the earlier number can be told from a current one.
    if (generation) __atomic_fetch_add(generation, 1u, __ATOMIC_SEQ_CST);
    if (!shapes) return;
    // Each record's file bytes are a separate allocation, released before the array that holds the
    // records.
    for (ParticleShape& shape : shapes->data) shape.file_bytes.Free();
    shapes->data.free();
    shapes->map.free();
}

void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {
    if (resources) UploadPendingShapeImages(resources->device, store, resources->sampler_index);
    vesk__vyr_upload_pending_shapes(resources);
}

void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources) {
    vesk__vyr_build_color_ramps_texture(resources, library);
}

// Every shape of a library whose file the load kept becomes an image of the editor's store through
// the shape loader callback (a file that does not decode, or whose record is out of range, draws
// blank), pending upload; the library's GPU shape rows read those images' regions.
static void decode_library_shapes(vyr_library_s* library, vyr_storage_map_t<ParticleShape>* files, Shapes* shapes,
                                  void (*loader)(const char*, vyr_image_data_s*, const void*, int, void*)) {
    if (!library) return;
    vyr_SetLibraryUVLookup(library, EditorShapeUV);
    for (vyr_image_data_s& image : library->particle_shapes.data) {
        const uint32_t index = files->GetIndex(image.image_hash);
        // Skips a shape that has no record, and one whose record already has an image, so a
        // repeated call does not decode a shape twice.
        if (index == VYR_NONE || index >= files->data.size || files->data.data[index].image) continue;
        // The loader finds the record under the same key and keeps its file: the map does not grow.
        const vyr_stream_s bytes = files->data.data[index].file_bytes;
        // The loader takes its size as an int, so a file past INT32_MAX bytes is passed with a
        // size of 0 rather than a wrapped number.
        const int size = bytes.size <= (uint64_t)INT32_MAX ? (int)bytes.size : 0;
        loader(image.name.text, &image, bytes.data, size, shapes);
    }
}

void UpdateLibraryColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources) {
    if (!library) return;
    // The ramps are rebuilt in the library first, as the texture is made from them; without a
    // device only this half runs.
    vyr_RebuildLibraryColorRamps(library);
    if (resources && resources->device) PrepareColorRamps(library, resources);
}

void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key) {
    const vyr_shared_emitter_properties_s* shared = descriptor ? vyr_GetSharedProperties(descriptor) : nullptr;
    if (!shared || !vyr_IsEmitter(descriptor)) return;
    vyr_storage_map_t<vyr_image_data_s>& shapes = descriptor->library->particle_shapes;
    uint32_t index = shapes.GetIndex(shared->image_hash);
    // An emitter whose shape is not in the library falls back to the default shape, and to null
    // when that is absent too. The link is a pointer into the library's shape array, so it has to
    // be made again whenever that array is reallocated.
    if (index == VYR_NONE || index >= shapes.data.size) index = shapes.GetIndex(default_key);
    descriptor->common.image = index != VYR_NONE && index < shapes.data.size ? &shapes.data.data[index] : nullptr;
}

void FinishLoadingLibrary(Shapes* shapes, vyr_library_s* library, Preview* preview) {
    // The order matters: decoding adds the images as pending, the upload binds their regions to
    // GPU images, and only then can the shape rows be filled from those regions through
    // EditorShapeUV.
    decode_library_shapes(library, &shapes->library_shapes, shapes, ShapeLoader);
    UploadPendingShapeImages(&shapes->library_shape_images, &preview->render.library_render_resources);
    PrepareColorRamps(library, &preview->render.library_render_resources);
    UpdateGPUImageData(&preview->render.library_render_resources, library);
    if (preview->preset_stage) vyr_ClearStage(preview->preset_stage, false);
}

void FinishImportingLibrary(Shapes* shapes, vyr_library_s* import, Preview* preview) {
    decode_library_shapes(import, &shapes->import_shapes, shapes, ShapeLoaderImporter);
    UploadPendingShapeImages(&shapes->import_shape_images, &preview->render.library_render_resources);
    PrepareColorRamps(import, &preview->render.import_render_resources);
    // The references are updated before the shape rows are written, and this step is skipped when
    // there is no import library.
    if (import) vyr_UpdateLibraryShapeReferences(import, shapes->import_default_shape_key);
    UpdateGPUImageData(&preview->render.import_render_resources, import);
    preview->render.import_set_library = import;
    if (preview->preset_stage) vyr_ClearStage(preview->preset_stage, false);
}

void ReleaseShapes(Shapes* shapes) {
    // The null generation means that no counter is advanced here.
    ClearShapes(&shapes->library_shapes, nullptr);
    ClearShapes(&shapes->import_shapes, nullptr);
    ClearShapes(&shapes->preset_shapes, nullptr);
    // The stores are released without GPU calls, so this function needs no device.
    FreeShapeImageMemory(&shapes->library_shape_images);
    FreeShapeImageMemory(&shapes->preset_shape_images);
    FreeShapeImageMemory(&shapes->import_shape_images);
    shapes->shapes_to_delete.free();
    shapes->shapes_to_reload.free();
    shapes->conversion.requests.free();
    free(shapes->panel.import_bitmap.data);
    free(shapes->panel.held_import_bitmap.data);
    // The bitmaps are reset after their pixels are freed, so no dangling pointer is left and a
    // second release would free null.
    shapes->panel.import_bitmap = {};
    shapes->panel.held_import_bitmap = {};
    // The preview texture is the renderer's, released with it (ReleaseImportPreview) while the device runs.
    shapes->panel.import_preview_image = {};
    shapes->panel.import_preview_region = {};
    shapes->panel.import_preview_pending = 0;
}

} // namespace vyr_editor
