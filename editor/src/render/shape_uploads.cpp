// Moving a library's drawable data into its render-resource set: the shape images (decoded on the
// CPU, uploaded as array images, one layer per animation frame), the colour-ramp image, and the rows
// of GPU shape data and particle properties. Shape data comes from library files, so every size and
// count is checked before memory is taken or bytes are copied; what fails is refused with a line on
// standard output and draws as the default image.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "render/render_resources.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"

namespace vyr_editor {

namespace {

// Each reason is a clause that vesk_vyr_ShapeLoader prints after "because", so it has no capital
// and no full stop. The decoding functions return one of these on failure and null on success.
constexpr const char* kUnknownFormat = "its image format is not one this loader recognises";
constexpr const char* kNotDecoded = "its png could not be decoded";
constexpr const char* kNoMemory = "there was not enough memory to load it";
constexpr const char* kBadSize = "its size or frame count is out of range";
constexpr const char* kNoBytes = "its file bytes are missing";
constexpr const char* kRawPastFile = "its raw pixels would run past the end of its file";
constexpr const char* kFramesOutsideImage = "its frames do not fit in its image";

// Staging offsets are rounded up to this by AlignUp. The fill pass and the copy pass in
// vesk__vyr_upload_pending_shapes must both round the same way, or an image would read its
// neighbour's bytes.
constexpr uint32_t kStagingAlignment = 16;
constexpr uint32_t kPixelShapeImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_src |
                                           vesk_image_flag_transfer_dst | vesk_image_flag_generate_mipmaps | vesk_image_flag_array_view;
// The colour-ramp image is read back by tests, hence the transfer source.
constexpr uint32_t kColorRampImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_src |
                                          vesk_image_flag_transfer_dst | vesk_image_flag_array_view;
// Rows are tightly packed, with no padding. The ramp checks compare a bitmap's stride with this
// value, which is what lets a whole layer be copied with one memcpy and a row be found at
// kColorRampRowBytes * row.
constexpr uint64_t kColorRampRowBytes = (uint64_t)kColorRampSide * VYR_COLOR_RAMP_BYTES_PER_PIXEL;
constexpr uint64_t kColorRampLayerBytes = kColorRampRowBytes * kColorRampSide;

// Rounds up to the next multiple of the alignment: 0 stays 0, 1 becomes 16, 16 stays 16 and 17
// becomes 32. An entry with nothing to stage therefore takes no room.
uint64_t AlignUp(uint64_t value) { return (value + kStagingAlignment - 1) / kStagingAlignment * kStagingAlignment; }

// Whether a frame size and count are ones a shape may have; sizes from library files pass here
// before anything is computed from them.
bool ShapeSizeInRange(int64_t width, int64_t height, int64_t frames) {
    // The parameters are signed 64-bit so that a negative value from a library fails here instead
    // of turning into a huge unsigned one. A frame count of 0 passes because the loader counts it
    // as 1, while a side of 0 does not.
    return width >= 1 && height >= 1 && width <= kShapeMaxSide && height <= kShapeMaxSide && frames >= 0 && frames <= kShapeMaxLayers;
}


// Frees an entry's CPU pixels or levels.
void FreeEntryData(vyr_render_image_s* entry) {
    // The data must come from malloc or a compatible allocator. Clearing the pointer makes a
    // second call harmless and makes vesk__vyr_shape_staging_bytes report 0 for the entry.
    free(entry->bitmap.data);
    entry->bitmap.data = nullptr;
}

// Frees an entry's GPU image (deferred) and its bindless indexes.
void FreeEntryImage(vesk_device_t* device, vyr_render_image_s* entry) {
    // Index 0 is also what vesk_vyr_GetUV writes for a null entry, so a freed entry no longer
    // names its old bindless slot.
    FreeSampledImage(device, &entry->image);
    entry->index = 0;
}

// Makes room for one more entry, doubling the array when it is full. When realloc fails the old
// array, count and capacity stay valid, so the caller can give up without losing entries.
bool GrowStore(vyr_render_image_store_s* store) {
    if (store->count < store->capacity) return true;
    const uint32_t capacity = store->capacity ? store->capacity * 2 : kShapeImageStoreInitialCapacity;
    void* grown = realloc(store->images, sizeof(vyr_render_image_s*) * capacity);
    if (!grown) return false;
    store->images = (vyr_render_image_s**)grown;
    store->capacity = capacity;
    return true;
}

// Decodes a plain-pixel shape into the entry: a PNG file at the format's channel count, or raw RGBA
// bytes of the library's size (format 5, and format 0 when the bytes are no PNG). What it takes is
// bounded by the file: a PNG passes the shape files' checks before it is decoded, and raw pixels
// never run past the file's bytes.
const char* DecodePixels(const vyr_shape_format_info_s& info, uint32_t format, const unsigned char* data, int size, uint32_t library_width,
                         uint32_t library_height, vyr_render_image_s* entry) {
    // Nothing is stored in the entry until the pixels are in hand, so each early return leaves the
    // entry without data to free.
    uint32_t width = 0, height = 0;
    uint32_t channels = info.channels;
    uint8_t* pixels = nullptr;
    // The raw format skips the PNG test, so raw pixels that happen to start like a PNG file are
    // still read as pixels. The unknown format is decided by the bytes themselves.
    if (format != vyr_image_format_rgba_raw && IsPngFile(data, (uint64_t)size)) {
        pixels = DecodeShapePng(data, (uint64_t)size, channels, &width, &height, nullptr);
        if (!pixels) return kNotDecoded;
    } else if (format != vyr_image_format_unknown && format != vyr_image_format_rgba_raw) {
        return kNotDecoded; // the plain formats are PNG files
    } else {
        // Raw bytes have no header, so the size can come from the library alone. The loader lets a
        // size of 0 through its range check, which makes this the place where it is refused.
        if (library_width == 0 || library_height == 0) return kBadSize;
        // The product is taken in 64 bits before it is compared with the file size. A 64 by 32
        // shape needs 64 x 32 x 4 = 8192 bytes; a longer file is accepted and its remaining bytes
        // are ignored.
        const uint64_t bytes = (uint64_t)library_width * library_height * 4;
        if (bytes > (uint64_t)size) return kRawPastFile;
        pixels = (uint8_t*)malloc(bytes);
        if (!pixels) return kNoMemory;
        memcpy(pixels, data, bytes);
        width = library_width;
        height = library_height;
        // Raw pixels are four bytes each whatever the format's own channel count says, and the
        // stride and size below depend on it.
        channels = 4;
    }
    // From here the entry owns the pixels, and FreeEntryData releases them. One byte per channel
    // is assumed, so the channel count doubles as the bytes per pixel and rows carry no padding.
    memset(&entry->bitmap, 0, sizeof(entry->bitmap));
    entry->bitmap.width = width;
    entry->bitmap.height = height;
    entry->bitmap.channels = channels;
    entry->bitmap.bytes_per_pixel = channels;
    entry->bitmap.stride = width * channels;
    entry->bitmap.size = (uint64_t)width * height * channels;
    entry->bitmap.format = info.pixel_format;
    entry->bitmap.data = pixels;
    entry->format = info.pixel_format;
    // Zero levels marks the entry as plain pixels. Staging, image flags and the copy regions all
    // branch on this field.
    entry->levels = 0;
    return nullptr;
}

// Fills the staging bytes of a pixel entry: frame j is the frame-sized cell at column j mod c and
// row j / c of the bitmap (c = bitmap width / frame width, at least 1), clipped at its edges.
void StageFrames(const vyr_render_image_s* entry, uint8_t* target) {
    // With a bitmap 256 wide and frames 64 by 64, c is 4, so frame 5 is read from column 1, row 1,
    // at pixel (64, 64). A bitmap narrower than the frame would give 0 columns, hence the fallback
    // to 1 that keeps the modulo and division below valid.
    const uint32_t columns = entry->bitmap.width / entry->width ? entry->bitmap.width / entry->width : 1;
    const uint64_t frame_bytes = (uint64_t)entry->width * entry->height * entry->bitmap.bytes_per_pixel;
    for (uint32_t frame = 0; frame < entry->frames; ++frame) {
        vesk_bitmap_t cell;
        // The cell stands for this frame's slice of the staging bytes, so the copy into it fills
        // the target. Frames follow each other without gaps, the layout the single copy region
        // with one layer per frame expects.
        vesk_CreateBitmapFromRawBuffer(&cell, target + frame * frame_bytes, frame_bytes, entry->width, entry->height, entry->bitmap.format);
        vesk_CopyBitmap(&entry->bitmap, (frame % columns) * entry->width, (frame / columns) * entry->height, entry->width, entry->height,
                        &cell, 0, 0);
    }
}

// Copies `bytes` into a buffer through a transfer staging buffer; false when any step fails.
bool CopyThroughStaging(vesk_device_t* device, const void* data, uint64_t bytes, vesk_buffer_t* target) {
    // The staging buffer is created already holding the data, so no separate write is needed
    // before the copy is recorded.
    vesk_buffer_t* staging = vesk_CreateTransferStagingBuffer(device, bytes, data);
    if (!staging) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_transfer);
    // A device may give no transfer command buffer; the graphics queue can do the same copy.
    if (!queue) queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, staging, target, bytes);
    const bool done = vesk_imm_EndCommandBuffer(queue);
    // The staging buffer is the source of the recorded copy, so it has to live until the command
    // buffer has been ended.
    vesk_FreeBufferNow(staging);
    return done;
}

// Copies the staging buffer into rows [first_row, first_row + rows) of the colour-ramp image's
// layers [first_layer, first_layer + layers), leaving them ready to sample; false when it fails.
bool CopyToColorRampRows(vesk_device_t* device, vesk_buffer_t* staging, vesk_image_t* image, uint32_t first_layer, uint32_t layers,
                         uint32_t first_row, uint32_t rows) {
    // The zeroed fields mean buffer offset 0, mip level 0 and column 0. The staging buffer must
    // therefore begin with the first row to be written and hold full-width, tightly packed rows,
    // layer after layer.
    vesk_buffer_image_region_t region = {};
    region.aspect_mask = 1;
    region.base_layer = first_layer;
    region.layer_count = layers;
    region.offset_y = (int32_t)first_row;
    region.width = kColorRampSide;
    region.height = rows;
    region.depth = 1;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    // Transitions apply to whole layers, even when a single row is being replaced. The image must
    // be a transfer destination during the copy and be returned to shader read before anything
    // samples it.
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, 1, first_layer, layers);
    vesk_imm_CopyBufferRegionsToImage(queue, &region, 1, staging, image);
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, 1, first_layer, layers);
    return vesk_imm_EndCommandBuffer(queue);
}

} // namespace

// Records one entry's upload into a command buffer that the caller has begun and will end; the
// entry's bytes must already be staged at `offset`. Block entries copy their stored mip levels,
// pixel entries copy level 0 and have the rest generated. On false the entry's image handle is
// null, and the caller's later pass then gives it no bindless index.
bool vesk__vyr_upload_render_image(vesk_device_t* device, vesk_queue_t* queue, vesk_buffer_t* staging, uint64_t offset, vyr_render_image_s* entry) {
    vesk_image_info_t info = vesk_CreateImageInfo(entry->width, entry->height);
    info.format = entry->format;
    info.layer_count = entry->frames;
    // Pixel entries pass 0 and leave the number of levels to the image's creation, which is why
    // the count is read back from the created image below.
    info.mip_levels = entry->levels ? entry->levels : 0;
    info.flags = entry->levels ? kBlockShapeImageFlags : kPixelShapeImageFlags;
    info.swizzle_r = entry->swizzle.r;
    info.swizzle_g = entry->swizzle.g;
    info.swizzle_b = entry->swizzle.b;
    info.swizzle_a = entry->swizzle.a;
    entry->image = vesk_CreateImage(device, &info);
    vesk_image_t* image = vesk_GetImage(entry->image);
    if (!image) {
        printf("Unable to create an image for a particle shape. It will render as the default image.\n");
        entry->image = {};
        return false;
    }
    // The transitions need the real number of levels, since a level left out would stay in the
    // wrong layout.
    const uint32_t levels = vesk_ImageInfo(image)->mip_levels;
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, levels, 0, entry->frames);
    if (entry->levels) {
        uint32_t bytes_per_block = 0;
        vesk_GetFormatPixelData(entry->format, nullptr, nullptr, nullptr, nullptr, &bytes_per_block);
        vesk_buffer_image_region_t regions[kKtx2MaxLevels] = {};
        uint64_t level_offset = offset;
        // Sides are halved per level and held at 1 or more: for a 64 by 16 shape, level 5 is 2 by
        // 1, because 16 >> 5 is 0. The second bound keeps the index inside the regions array.
        for (uint32_t level = 0; level < entry->levels && level < kKtx2MaxLevels; ++level) {
            const uint32_t width = entry->width >> level ? entry->width >> level : 1;
            const uint32_t height = entry->height >> level ? entry->height >> level : 1;
            vesk_buffer_image_region_t& region = regions[level];
            region.buffer_offset = level_offset;
            region.aspect_mask = 1;
            region.mip_level = level;
            region.layer_count = entry->frames;
            region.width = width;
            region.height = height;
            region.depth = 1;
            // Levels lie back to back in the staging buffer from level 0 up, each holding the
            // blocks of all its layers. The entry's data is staged with one memcpy, so these
            // offsets have to match the order and sizes the block loader stored.
            level_offset += Ktx2LevelBytes(entry->width, entry->height, entry->frames, bytes_per_block, level);
        }
        vesk_imm_CopyBufferRegionsToImage(queue, regions, entry->levels, staging, image);
        vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, levels, 0, entry->frames);
        return true;
    }
    vesk_buffer_image_region_t region = {};
    region.buffer_offset = offset;
    region.aspect_mask = 1;
    region.layer_count = entry->frames;
    region.width = entry->width;
    region.height = entry->height;
    region.depth = 1;
    vesk_imm_CopyBufferRegionsToImage(queue, &region, 1, staging, image);
    // When mipmaps are generated, that step is relied on to leave the image ready to sample. With
    // a single level, or when generation fails, the transition has to be recorded here instead.
    if (levels <= 1 || !vesk_imm_GenerateMipMaps(queue, image)) {
        vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, levels, 0, entry->frames);
    }
    return true;
}

// The one source of an entry's staging size: the total, the fill pass and the copy pass all call
// it, so their offsets agree. Failed entries and entries whose data is gone give 0 and are
// skipped. A pixel entry of 4 frames, 32 by 32 at 4 bytes, gives 16384.
uint64_t vesk__vyr_shape_staging_bytes(const vyr_render_image_s* entry) {
    if (!entry || entry->failed || !entry->bitmap.data) return 0;
    if (entry->levels) return entry->bitmap.size;
    return (uint64_t)entry->frames * entry->width * entry->height * entry->bitmap.bytes_per_pixel;
}

// The target must have room for vesk__vyr_shape_staging_bytes of this entry. Block data is already
// in upload order and is copied whole, while pixel sheets are cut into frames.
void vesk__vyr_stage_shape(const vyr_render_image_s* entry, uint8_t* target) {
    const uint64_t size = vesk__vyr_shape_staging_bytes(entry);
    if (size == 0 || !target) return;
    if (entry->levels) {
        memcpy(target, entry->bitmap.data, size);
    } else {
        StageFrames(entry, target);
    }
}

// Turns one library shape into a pending store entry; the GPU work waits for
// vesk__vyr_upload_pending_shapes. A shape that is refused still gets an entry, marked failed and
// without data, so the library has a pointer to hand to vesk_vyr_GetUV. The entry is missing only
// when memory for the array or the record runs out.
void vesk_vyr_ShapeLoader(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    vyr_library_render_resources_s* resources = (vyr_library_render_resources_s*)user_data;
    if (!resources || !image) return;
    vyr_render_image_store_s& store = resources->images;
    // Room is made before the record is allocated, so appending cannot fail once the record
    // exists.
    if (!GrowStore(&store)) return;
    vyr_render_image_s* entry = (vyr_render_image_s*)calloc(1, sizeof(vyr_render_image_s));
    if (!entry) return;
    // The record comes from calloc, so a null image, index 0 and no data are its state until
    // something below fills them.
    store.images[store.count++] = entry;

    const uint32_t format = image->format;
    const int64_t library_width = vyr_GetImageWidth(image), library_height = vyr_GetImageHeight(image);
    const int64_t library_frames = vyr_GetImageFrameCount(image);
    const char* reason = nullptr;
    if (!ShapeFormatIsKnown(format)) {
        reason = kUnknownFormat;
    } else if (size < 0 || (!data && size > 0)) {
        reason = kNoBytes;
    } else if (!ShapeSizeInRange(library_width ? library_width : 1, library_height ? library_height : 1, library_frames)) {
        // A library size of 0 is tested as 1, because a PNG file brings its own size. The check
        // comes before the narrowing casts to uint32_t further down.
        reason = kBadSize;
    } else if (ShapeFormatIsBlockCompressed(format)) {
        const vyr_shape_format_info_s info = ShapeFormatUploadInfo(format);
        reason = vesk__vyr_load_block_shape(resources->device, &info, (const unsigned char*)data, (uint64_t)size, entry);
    } else {
        const vyr_shape_format_info_s info = ShapeFormatUploadInfo(format);
        reason = DecodePixels(info, format, (const unsigned char*)data, size, (uint32_t)library_width, (uint32_t)library_height, entry);
        if (!reason) {
            entry->swizzle = info.swizzle;
            entry->frames = library_frames > 1 ? (uint32_t)library_frames : 1;
            const bool sheet = entry->frames >= 2;
            // The library's size is the size of one frame and matters only for sheets: a 256 by
            // 128 sheet with 8 frames of 64 by 64 is 4 columns by 2 rows. A single frame takes the
            // decoded size, whatever the library states.
            entry->width = sheet && library_width ? (uint32_t)library_width : entry->bitmap.width;
            entry->height = sheet && library_height ? (uint32_t)library_height : entry->bitmap.height;
            // Every frame is a whole cell of the decoded sheet, so the frames take no more than it.
            if (!ShapeFramesFitSheet(entry->bitmap.width, entry->bitmap.height, entry->frames, entry->width, entry->height))
                reason = kFramesOutsideImage;
        }
    }
    // All refusals end here, including those after decoding, so the pixels are released first.
    // Clearing the bitmap and levels makes the upload passes skip the entry.
    if (reason) {
        FreeEntryData(entry);
        memset(&entry->bitmap, 0, sizeof(entry->bitmap));
        entry->failed = 1;
        entry->levels = 0;
        entry->frames = 1;
        // The library's size is kept when it is in range, so vesk_vyr_GetUV still has non-zero
        // sides to compute from; otherwise 1 is used.
        entry->width = library_width >= 1 && library_width <= kShapeMaxSide ? (uint32_t)library_width : 1;
        entry->height = library_height >= 1 && library_height <= kShapeMaxSide ? (uint32_t)library_height : 1;
        store.failed++;
        printf("Skipped particle shape %s (image format %i) because %s. It will render as the default image.\n", name ? name : "",
               (int)format, reason);
    }
    // Failed entries count as pending too. Pending entries are found by position, as the last
    // `pending` of the array, so each append must raise the count.
    store.pending++;
    vyr_SetImagePointer(image, entry);
}

// Fills one GPU shape row from an entry. The entry's index is set by
// vesk__vyr_upload_pending_shapes, so rows built before that upload carry index 0 and have to be
// built again after it.
void vesk_vyr_GetUV(void* render_image, vyr_gpu_image_data_s* row, int frame) {
    if (!row) return;
    const vyr_render_image_s* entry = (const vyr_render_image_s*)render_image;
    const float width = entry ? (float)entry->width : 0.0f, height = entry ? (float)entry->height : 0.0f;
    // The UVs are drawn in by half a texel on each side so that linear filtering stays within the
    // frame. For a width of 64, u runs from 0.0078125 to 0.9921875. A null entry gets the full 0
    // to 1 range.
    const float u0 = width > 0.0f ? 0.5f / width : 0.0f, v0 = height > 0.0f ? 0.5f / height : 0.0f;
    const float u1 = width > 0.0f ? 1.0f - 0.5f / width : 1.0f, v1 = height > 0.0f ? 1.0f - 0.5f / height : 1.0f;
    row->uv[0] = u0;
    row->uv[1] = v0;
    row->uv[2] = u1;
    row->uv[3] = v1;
    row->packed_uv = vesk_Pack16bit4SNorm(u0, v0, u1, v1);
    // The bindless index goes in the upper 16 bits and the frame, which is the array layer, in the
    // lower 16: index 3 with frame 5 gives 0x00030005. The mask keeps a large or negative frame
    // from spilling into the index.
    row->texture_index = ((entry ? entry->index : 0u) << 16) | ((uint32_t)frame & 0xFFFFu);
}

void vesk_vyr_ShapeRemover(vyr_image_data_s* image, void* user_data) {
    vyr_library_render_resources_s* resources = (vyr_library_render_resources_s*)user_data;
    if (!resources || !image) return;
    vyr_render_image_s* entry = (vyr_render_image_s*)vyr_GetImagePointer(image);
    vyr_render_image_store_s& store = resources->images;
    if (!entry || store.count == 0) return;
    // The pointer is looked up in the store before it is used, so a pointer this store does not
    // hold is left untouched.
    uint32_t position = 0;
    while (position < store.count && store.images[position] != entry) ++position;
    if (position == store.count) return;
    FreeEntryImage(resources->device, entry);
    FreeEntryData(entry);
    free(entry);
    // Must run before the count drops. With 5 entries of which 2 are pending, positions 3 and 4
    // are pending: removing position 3 leaves 1 pending, removing position 1 leaves both.
    if (position >= store.count - store.pending) store.pending--;
    // The later entries move down in order. Filling the gap with the last entry would mix pending
    // entries with uploaded ones and break the rule that the pending ones come last.
    memmove(&store.images[position], &store.images[position + 1], sizeof(vyr_render_image_s*) * (store.count - position - 1));
    store.count--;
    store.removed++;
    vyr_SetImagePointer(image, nullptr);
}

// Uploads in passes over the pending entries: add up the staging sizes, stage the bytes, record
// the copies, then acquire indexes and free the CPU data. Returns the number of images created,
// which can be lower than the number pending.
uint32_t vesk__vyr_upload_pending_shapes(vyr_library_render_resources_s* resources) {
    if (!resources || !resources->device || resources->images.pending == 0) return 0;
    vesk_device_t* device = resources->device;
    vyr_render_image_store_s& store = resources->images;
    const uint32_t first = store.count - store.pending;
    uint64_t total = 0;
    for (uint32_t i = first; i < store.count; ++i) total += AlignUp(vesk__vyr_shape_staging_bytes(store.images[i]));
    uint32_t created = 0;
    // The total is 0 when all pending entries failed. They still go through the last loop and stop
    // being pending.
    if (total > 0) {
        vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(device, total, nullptr);
        if (!staging) {
            printf("Unable to create a staging buffer of %llu bytes for particle shapes; they were not uploaded.\n", (unsigned long long)total);
            // Leaves pending and the CPU data as they were, so a later call can try again.
            return 0;
        }
        uint8_t* bytes = (uint8_t*)vesk_BufferData(staging);
        // Gives the alignment gaps, and any texels a clipped frame copy does not write, a defined
        // value of 0.
        memset(bytes, 0, total);
        uint64_t offset = 0;
        for (uint32_t i = first; i < store.count; ++i) {
            vyr_render_image_s* entry = store.images[i];
            const uint64_t size = vesk__vyr_shape_staging_bytes(entry);
            if (size == 0) continue;
            vesk__vyr_stage_shape(entry, bytes + offset);
            offset += AlignUp(size);
        }
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        // Walks the same entries with the same sizes as the pass above to arrive at the same
        // offsets. This holds because no entry's data is freed until both passes are done.
        offset = 0;
        for (uint32_t i = first; i < store.count; ++i) {
            vyr_render_image_s* entry = store.images[i];
            const uint64_t size = vesk__vyr_shape_staging_bytes(entry);
            if (size == 0) continue;
            if (vesk__vyr_upload_render_image(device, queue, staging, offset, entry)) created++;
            offset += AlignUp(size);
        }
        if (!vesk_imm_EndCommandBuffer(queue)) printf("Unable to upload the particle shapes.\n");
        vesk_FreeBufferNow(staging);
    }
    for (uint32_t i = first; i < store.count; ++i) {
        vyr_render_image_s* entry = store.images[i];
        if (vesk_image_t* image = vesk_GetImage(entry->image)) {
            const uint32_t index = vesk_AcquireSampledImageIndex(device, image, kSampledArrayBinding);
            // An entry without a free bindless slot falls back to index 0 rather than storing the
            // marker value, which vesk_vyr_GetUV would shift into the row.
            entry->index = index == VESK_NO_BINDLESS_INDEX ? 0 : index;
        }
        // Released whether or not the image could be created, so an entry whose image failed is
        // not tried again.
        FreeEntryData(entry);
    }
    store.pending = 0;
    return created;
}

// Unlike vesk_vyr_ShapeRemover, this does not clear the pointers the library keeps on its shapes,
// so they must not be used after this call.
void vesk_vyr_FreeLibraryImages(vyr_library_render_resources_s* resources) {
    if (!resources) return;
    vyr_render_image_store_s& store = resources->images;
    for (uint32_t i = store.count; i-- > 0;) {
        FreeEntryImage(resources->device, store.images[i]);
        FreeEntryData(store.images[i]);
        free(store.images[i]);
    }
    free(store.images);
    // Resets the counters together with the array pointer, so the store can be filled again from
    // empty.
    store = {};
}

// Adapts the library's ramp bitmaps to vesk__vyr_build_ramp_image. The lambda captures nothing, so
// that it converts to a plain function pointer, and the library travels through the `source`
// argument.
bool vesk__vyr_build_color_ramps_texture(vyr_library_render_resources_s* resources, vyr_library_s* library) {
    if (!library) return false;
    const uint32_t count = vyr_GetColorRampBitmapCount(library);
    const bool built = vesk__vyr_build_ramp_image(
        resources, count, [](void* source, uint32_t i) -> const vyr_bitmap_s* { return vyr_GetColorRampBitmap((vyr_library_s*)source, i); },
        library);
    // Recorded on success alone. After a failure the counts still differ, and
    // vesk_vyr_UpdateVyrelightParticleProperties builds the ramps again on its next call.
    if (built) resources->color_ramp_rows = library->color_ramps.row_count;
    return built;
}

// Builds a new ramp image from `count` bitmaps and swaps it in once it is filled; any failure
// returns false and leaves the current image in use. `bitmap_at` is called again for each index
// after the checks, so it must return the same bitmaps both times.
bool vesk__vyr_build_ramp_image(vyr_library_render_resources_s* resources, uint32_t count,
                                const vyr_bitmap_s* (*bitmap_at)(void* source, uint32_t i), void* source) {
    if (!resources || !resources->device || !bitmap_at) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const vyr_bitmap_s* bitmap = bitmap_at(source, i);
        if (!bitmap || bitmap->width != kColorRampSide || bitmap->height != kColorRampSide ||
            bitmap->bytes_per_pixel != VYR_COLOR_RAMP_BYTES_PER_PIXEL || bitmap->stride != kColorRampRowBytes ||
            bitmap->size < kColorRampLayerBytes || !bitmap->pixels) {
            printf("Refused the colour ramps: bitmap %u is %ux%u at %u bytes a pixel where %ux%u at %u is expected.\n", i,
                   bitmap ? bitmap->width : 0, bitmap ? bitmap->height : 0, bitmap ? bitmap->bytes_per_pixel : 0, kColorRampSide,
                   kColorRampSide, VYR_COLOR_RAMP_BYTES_PER_PIXEL);
            return false;
        }
    }
    const uint32_t layers = count ? count : 1;
    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(resources->device, kColorRampLayerBytes * layers, nullptr);
    if (!staging) return false;
    uint8_t* bytes = (uint8_t*)vesk_BufferData(staging);
    // Needed for the blank layer alone; otherwise the copies below cover the whole buffer.
    if (count == 0) memset(bytes, 0, kColorRampLayerBytes);
    for (uint32_t i = 0; i < count; ++i) memcpy(bytes + kColorRampLayerBytes * i, bitmap_at(source, i)->pixels, kColorRampLayerBytes);

    vesk_image_info_t info = vesk_CreateImageInfo(kColorRampSide, kColorRampSide);
    info.format = kColorRampFormat;
    info.layer_count = layers;
    info.flags = kColorRampImageFlags;
    vesk_image_handle handle = vesk_CreateImage(resources->device, &info);
    vesk_image_t* image = vesk_GetImage(handle);
    bool done = false;
    if (image) done = CopyToColorRampRows(resources->device, staging, image, 0, layers, 0, kColorRampSide);
    vesk_FreeBufferNow(staging);
    if (!done) {
        printf("Unable to create the colour-ramp image of %u layers.\n", layers);
        // Nothing has drawn with the new image yet, so it can go at once instead of through a
        // deferred free.
        if (image) vesk_FreeImageNow(handle);
        return false;
    }
    // The old image is given up only after the new one holds its data. The new handle, layer count
    // and index are stored afterwards so that freeing the old image cannot disturb them.
    FreeColorRampImages(resources);
    resources->color_ramps = handle;
    resources->color_ramp_layers = layers;
    resources->color_ramp_index = vesk_AcquireSampledImageIndex(resources->device, image, kSampledArrayBinding);
    return true;
}

// Uploads one ramp row in place, which spares a full rebuild after a single ramp is edited. When
// the image is absent or has too few layers, it builds the whole image instead.
bool vesk_vyr_UpdateColorRampRow(vyr_library_render_resources_s* resources, vyr_library_s* library, uint32_t location) {
    if (!resources || !resources->device || !library) return false;
    // The location holds the bitmap number above bit 16 and the row in the low 16 bits: 0x00020011
    // is row 17 of bitmap 2. The bitmap number is also the image layer.
    const uint32_t bitmap_index = (location >> 16) & (VYR_COLOR_RAMP_MAX_BITMAPS - 1);
    const uint32_t row = location & 0xFFFFu;
    if (bitmap_index >= vyr_GetColorRampBitmapCount(library) || row >= kColorRampSide) {
        printf("Refused a colour-ramp row upload: location 0x%08X names no row of the library's %u ramp bitmaps.\n", location,
               vyr_GetColorRampBitmapCount(library));
        return false;
    }
    vesk_image_t* image = vesk_GetImage(resources->color_ramps);
    if (!image || bitmap_index >= resources->color_ramp_layers) return vesk__vyr_build_color_ramps_texture(resources, library);
    const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, bitmap_index);
    // The row's address below is valid only for tightly packed full bitmaps. The rebuild applies
    // the same checks, so it refuses such a bitmap and prints why.
    if (bitmap->stride != kColorRampRowBytes || bitmap->size < kColorRampLayerBytes || !bitmap->pixels) {
        return vesk__vyr_build_color_ramps_texture(resources, library);
    }
    vesk_buffer_t* staging =
        vesk_CreateTransferStagingBuffer(resources->device, kColorRampRowBytes, (const uint8_t*)bitmap->pixels + kColorRampRowBytes * row);
    if (!staging) return false;
    const bool done = CopyToColorRampRows(resources->device, staging, image, bitmap_index, 1, row, 1);
    vesk_FreeBufferNow(staging);
    return done;
}

// Shared path for the shape rows and the particle properties: grow the buffer if needed, renew its
// bindless index, then copy the rows to its start. Zero bytes counts as success and touches
// nothing. `grow_failure` is a printf format that must take exactly one %zu.
bool vesk__vyr_upload_rows(vesk_context_t* context, vesk_buffer_t** buffer, uint32_t* index, const void* rows, uint64_t bytes,
                           uint32_t unit, const char* what, const char* grow_failure) {
    if (bytes == 0) return true;
    if (!context || !buffer || !*buffer || !index) return false;
    if (!rows || unit == 0 || bytes % unit != 0) {
        printf("Refused the Vyrelight %s upload: %llu bytes is not a whole number of %u-byte rows.\n", what, (unsigned long long)bytes, unit);
        return false;
    }
    vesk_device_t* device = vesk_GetContextDevice(context);
    vesk_buffer_t* before = *buffer;
    const uint64_t size_before = vesk_GetBufferSize(before);
    if (vesk_GrowBuffer(buffer, unit, bytes)) {
        // Growing can replace the buffer or change its size, and either makes the old descriptor
        // stale. The old index is released deferred, since frames still in flight may be reading
        // through it.
        if (*buffer != before || vesk_GetBufferSize(*buffer) != size_before) {
            const uint32_t renewed = vesk_AcquireStorageBufferIndex(device, *buffer);
            vesk_ReleaseStorageBufferIndexDeferred(context, *index);
            *index = renewed;
        }
    } else if (vesk_GetBufferSize(*buffer) < bytes) {
        printf(grow_failure, (size_t)bytes);
        return false;
    }
    if (!CopyThroughStaging(device, rows, bytes, *buffer)) {
        printf("Unable to copy the Vyrelight %s to the GPU.\n", what);
        return false;
    }
    return true;
}

bool vesk_vyr_UpdateVyrelightImageData(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_gpu_shapes_s* shapes) {
    if (!resources || !shapes) return false;
    const uint64_t bytes = vyr_GetGPUShapesSizeInBytes(shapes);
    // The byte count must equal rows times kShapeRowBytes, so a library whose row layout differs
    // from the one expected here is refused before any bytes reach the GPU.
    if (bytes != (uint64_t)vyr_GetGPUShapesCount(shapes) * kShapeRowBytes) {
        printf("Refused the Vyrelight image data upload: %u rows in %llu bytes.\n", vyr_GetGPUShapesCount(shapes), (unsigned long long)bytes);
        return false;
    }
    return vesk__vyr_upload_rows(context, &resources->image_data, &resources->image_data_index, vyr_GetGPUShapesArray(shapes), bytes,
                                 kShapeRowBytes, "image data",
                                 "Unable to grow the Vyrelight image data buffer to %zu bytes, the image data was not uploaded.\n");
}

bool vesk_vyr_UpdateVyrelightParticleProperties(vesk_context_t* context, vyr_library_render_resources_s* resources,
                                                vyr_library_s* library) {
    if (!resources || !library) return false;
    // Compares row counts, so a ramp edited within an existing row does not trigger a rebuild;
    // vesk_vyr_UpdateColorRampRow handles that case. The result is not checked, and the properties
    // are uploaded even when the ramps could not be built.
    if (resources->device && library->color_ramps.row_count != resources->color_ramp_rows) vesk__vyr_build_color_ramps_texture(resources, library);
    return vesk__vyr_upload_rows(context, &resources->particle_properties, &resources->particle_properties_index,
                                 vyr_GetParticlePropertiesBuffer(library), vyr_GetParticlePropertiesBufferSizeInBytes(library),
                                 kPropertyRowBytes, "particle properties",
                                 "Unable to grow the Vyrelight particle properties buffer to %zu bytes, the properties were not uploaded.\n");
}

} // namespace vyr_editor
