// Image collections: many small bitmaps in host memory with one atlas region each, packed into the
// layers of one 2D-array image.
//
// Every array here is sized once, at creation, and never written past: adding to a full collection
// is refused. Images larger than a layer are refused before any layer is made, so one oversized
// image never opens hundreds of empty layers.

#include "assets/image_collections.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "resources/images.h"
#include "resources/pixel_formats.h"

namespace {

constexpr uint32_t kColourAspect = 1;        // the colour aspect of a copy region
constexpr const char* kCollectionFormatNotSupported = "Format not supported for bitmaps";

// Console warnings of the renderer are bold yellow on standard output.
void Warn(const char* text) { printf("\033[1;33m%s\033[0m\n", text); }


// A cleared region for the image at `index` of width x height.
vesk_atlas_region_t NewRegion(uint32_t index, uint32_t width, uint32_t height) {
    // Starting from zero leaves the place, uv, layer and bindless indexes cleared; the packer and
    // the bind functions write those later.
    vesk_atlas_region_t region = {};
    region.width = width;
    region.height = height;
    region.image_index = index;
    return region;
}

// Room is found by subtraction once count <= capacity is known, so a huge request cannot wrap a
// sum round to a small number. With 6 of 8 slots used, 2 more images pass and 3 do not. A
// collection whose arrays could not be allocated is refused here too, by its null pointers.
bool HasRoom(const vesk_image_collection_t* collection, uint32_t images) {
    return collection->bitmaps && collection->regions && collection->count <= collection->capacity &&
           images <= collection->capacity - collection->count;
}

// Appends a bitmap the collection now holds, with its region; the caller checked there is room.
vesk_atlas_region_t* Append(vesk_image_collection_t* collection, const vesk_bitmap_t& bitmap) {
    // Bitmap and region share one index, and image_index repeats it; vesk_RemoveImage has to keep
    // all three in step.
    const uint32_t index = collection->count++;
    collection->bitmaps[index] = bitmap;
    collection->regions[index] = NewRegion(index, bitmap.width, bitmap.height);
    if (bitmap.width > collection->max_width) collection->max_width = bitmap.width;
    if (bitmap.height > collection->max_height) collection->max_height = bitmap.height;
    // The arrays are not reallocated, so this address stays valid until the collection is freed.
    // It names a slot rather than an image: a removal can slide a later image's region into it.
    return &collection->regions[index];
}

// Bytes of width x height pixels of `bytes_per_pixel`; false when it does not fit.
bool PixelBytes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint64_t* bytes) {
    // Width times pixel size multiplies two 32-bit numbers, which fits 64 bits, so only the step
    // by height needs the overflow check. The comparison with SIZE_MAX runs after that check
    // passed, and lets callers cast the result to size_t without losing bits on a 32-bit target.
    return !__builtin_mul_overflow((uint64_t)width * bytes_per_pixel, (uint64_t)height, bytes) && *bytes <= SIZE_MAX;
}

// Drops the layers and their copy regions together, since the copy regions describe offsets inside
// those layers. The bitmaps and regions of the images stay.
void ReleaseLayers(vesk_image_collection_t* collection) {
    vesk_FreeBitmapArray(&collection->bitmap_array);
    free(collection->copy_regions);
    collection->copy_regions = nullptr;
}

// One copy region per layer of the bitmap array, from its records.
void FillCopyRegions(vesk_image_collection_t* collection) {
    const vesk_bitmap_array_t& array = collection->bitmap_array;
    for (uint32_t layer = 0; layer < array.layer_count; layer++) {
        vesk_buffer_image_region_t& copy = collection->copy_regions[layer];
        copy = vesk_buffer_image_region_t{};
        // Offset and size come from the layer's record, so the records have to be complete before
        // this runs, whether vesk_CreateBitmapArray or a caller's
        // vesk_SetImageCollectionBitmapMeta filled them.
        copy.buffer_offset = array.layers[layer].offset;
        copy.aspect_mask = kColourAspect;
        copy.base_layer = layer;
        copy.layer_count = 1;
        copy.width = array.layers[layer].width;
        copy.height = array.layers[layer].height;
        copy.depth = 1;
    }
}

//-------------------------------------------------------------------------------------------------
// Packing rounds
//-------------------------------------------------------------------------------------------------

// The skyline packer of one layer: as many nodes as the layer is wide (so widths are not rounded),
// bottom-left heuristic.
struct layer_packer {
    stbrp_context context;
    // Working memory the context points into while packing, so it must outlive each pack call. The
    // caller of BeginPacker frees it, and one block serves layer after layer because every round
    // starts the target again.
    stbrp_node* nodes;
};

// Allocates node_count nodes, or one per pixel of width when node_count is 0. PackRound works out
// the array's length by the same rule, so both must be given the same width and node count, or stb
// would be told a length the block does not have.
bool BeginPacker(layer_packer* packer, uint32_t width, uint32_t node_count) {
    packer->nodes = (stbrp_node*)malloc(sizeof(stbrp_node) * (node_count ? node_count : width));
    return packer->nodes != nullptr;
}

// Places as many of the waiting rectangles as fit one new layer; true when at least one was placed.
bool PackRound(layer_packer* packer, stbrp_rect* waiting, uint32_t count, uint32_t width, uint32_t height,
               uint32_t node_count) {
    // Initialising the target empties the skyline, which is what makes each round a blank layer.
    // It has to precede the heuristic call, because stb sets the heuristic on an initialised
    // context.
    stbrp_init_target(&packer->context, (int)width, (int)height, packer->nodes, (int)(node_count ? node_count : width));
    stbrp_setup_heuristic(&packer->context, STBRP_HEURISTIC_Skyline_BL_sortHeight);
    // The library's return value tells whether all rectangles fit. A round needs to know whether
    // any did, so the result is ignored and the was_packed flags are scanned instead.
    stbrp_pack_rects(&packer->context, waiting, (int)count);
    for (uint32_t i = 0; i < count; i++) {
        if (waiting[i].was_packed) return true;
    }
    return false;
}

// Keeps the rectangles not yet placed, in their order; returns how many are left.
uint32_t KeepWaiting(stbrp_rect* waiting, uint32_t count) {
    // Compacts in place: kept never passes i, so an entry is read before its slot can be
    // overwritten. With 0, 2 and 3 of five rectangles placed, entries 1 and 4 move to slots 0 and
    // 1 and 2 is returned.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!waiting[i].was_packed) waiting[kept++] = waiting[i];
    }
    return kept;
}

// The rectangle of every image: the bitmap plus the spacing on each side. False when one does not
// fit an int (it could never fit a layer anyway).
bool BuildRects(const vesk_image_collection_t* collection, stbrp_rect* rects) {
    // The sums are made in 64 bits, so a large spacing cannot wrap. A 30 x 20 image with spacing 2
    // becomes a 34 x 24 rectangle.
    const uint64_t margin = 2ull * collection->spacing;
    for (uint32_t i = 0; i < collection->count; i++) {
        const uint64_t w = collection->bitmaps[i].width + margin, h = collection->bitmaps[i].height + margin;
        // Leaving here keeps the remaining rectangles unset, so after a false result the array
        // must not be read.
        if (w > STBRP__MAXVAL || h > STBRP__MAXVAL) return false;
        // The id carries the image's index, which is how PlaceImage finds the image after
        // KeepWaiting has moved rectangles about.
        rects[i] = stbrp_rect{(int)i, (int)w, (int)h, 0, 0, 0};
    }
    return true;
}

// The first image whose rectangle is larger than a layer, or count when all fit.
uint32_t FirstOversized(const stbrp_rect* rects, uint32_t count, uint32_t width, uint32_t height) {
    for (uint32_t i = 0; i < count; i++) {
        if ((uint32_t)rects[i].w > width || (uint32_t)rects[i].h > height) return i;
    }
    return count;
}

// Zero has to be refused as well as too large a side: PlaceImage divides by both the width and the
// height to get uvs.
bool LayerSizeAllowed(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= VESK_ATLAS_MAX_SIDE && height <= VESK_ATLAS_MAX_SIDE;
}

// Writes a placed image's region and copies its pixels into its layer.
void PlaceImage(vesk_image_collection_t* collection, const stbrp_rect& rect, uint32_t layer, uint32_t width,
                uint32_t height) {
    const vesk_bitmap_t& bitmap = collection->bitmaps[rect.id];
    vesk_atlas_region_t& region = collection->regions[rect.id];
    // The packed rectangle includes the spacing, while the region starts at the image's own
    // pixels. With spacing 1, a rectangle placed at x = 32 gives left = 33.
    const uint32_t left = (uint32_t)rect.x + collection->spacing, top = (uint32_t)rect.y + collection->spacing;
    const float w = (float)width, h = (float)height;
    region.left = left;
    region.top = top;
    // The uvs point at the centres of the outermost pixels, half a pixel inside the edges, so
    // linear filtering at the region's edge does not blend in a neighbour. For an image 32 wide at
    // left = 2 in a layer 256 wide, u runs from 2.5 / 256 to 33.5 / 256.
    region.uv[0] = ((float)left + 0.5f) / w;
    region.uv[1] = ((float)top + 0.5f) / h;
    region.uv[2] = ((float)(left + bitmap.width) - 0.5f) / w;
    region.uv[3] = ((float)(top + bitmap.height) - 0.5f) / h;
    // Derived from the four floats, so it has to be computed again whenever they change.
    region.uv_packed = vesk__pack_uv(region.uv);
    region.layer_index = layer;

    // The layer's record and pixels must already exist, which is why vesk__pack_images installs
    // the new bitmap array before placing anything.
    const vesk_bitmap_meta_t& meta = collection->bitmap_array.layers[layer];
    vesk_bitmap_t target;
    vesk_CreateBitmapFromRawBuffer(&target, vesk_BitmapArrayLookUp(&collection->bitmap_array, layer), meta.size,
                                   meta.width, meta.height, meta.format);
    vesk_CopyBitmap(&bitmap, 0, 0, bitmap.width, bitmap.height, &target, left, top);
}

} // namespace

uint64_t vesk__pack_uv(const float uv[4]) {
    // With this scale 0.5 becomes 16383 (16383.5 truncated), 1.0 becomes 32767 and 2.0 becomes
    // 65534, so uvs up to 2 still fit 16 bits.
    constexpr float kUvPackScale = 32767.0f, kLargest = 65535.0f;
    uint64_t packed = 0;
    for (int i = 0; i < 4; i++) {
        // A NaN fails the >= 0 comparison below and packs as 0. The clamp has to come before the
        // cast, as converting an out-of-range float to an integer is undefined in C++.
        float value = uv[i] * kUvPackScale;
        // A uv outside 0 to 2 (only a damaged file has one) is held to the 16 bits, never wrapped.
        value = value >= 0.0f ? (value <= kLargest ? value : kLargest) : 0.0f;
        // uv[0] takes bits 0 to 15 and uv[3] bits 48 to 63. The rectangle {0, 0, 1, 1} packs to
        // 0x7FFF7FFF00000000.
        packed |= (uint64_t)(uint16_t)value << (16 * i);
    }
    return packed;
}

//-------------------------------------------------------------------------------------------------
// Creating, adding and removing
//-------------------------------------------------------------------------------------------------

void vesk_CreateImageCollection(vesk_image_collection_t* out, uint32_t format, uint32_t image_capacity,
                                uint32_t layer_count, uint32_t flags) {
    *out = vesk_image_collection_t{};
    out->format = format;
    out->flags = flags;
    if (image_capacity > 0) {
        out->bitmaps = (vesk_bitmap_t*)calloc(image_capacity, sizeof(vesk_bitmap_t));
        out->regions = (vesk_atlas_region_t*)calloc(image_capacity, sizeof(vesk_atlas_region_t));
        // Both arrays or neither: capacity is set only when both exist. There is no error return,
        // so a failed allocation shows as capacity 0 and as HasRoom refusing every add.
        if (out->bitmaps && out->regions) {
            out->capacity = image_capacity;
        } else {
            free(out->bitmaps);
            free(out->regions);
            out->bitmaps = nullptr;
            out->regions = nullptr;
        }
    }
    // Records for layers built by hand start zeroed, without pixels. The caller fills them with
    // vesk_SetImageCollectionBitmapMeta and then calls vesk_AllocateImageCollectionBitmapArray.
    if (layer_count > 0) {
        out->bitmap_array.layers = (vesk_bitmap_meta_t*)calloc(layer_count, sizeof(vesk_bitmap_meta_t));
        if (out->bitmap_array.layers) out->bitmap_array.layer_count = layer_count;
    }
}

// Starts with no layers, because vesk__pack_images finds out how many are needed and creates them.
void vesk_CreateImageAtlasCollection(vesk_image_collection_t* out, uint32_t format, uint32_t image_capacity) {
    vesk_CreateImageCollection(out, format, image_capacity, 0, vesk_image_collection_atlas);
}

vesk_atlas_region_t* vesk_AddImageAtlasPixels(vesk_image_collection_t* collection, const void* pixels, uint64_t size,
                                              uint32_t width, uint32_t height, uint32_t format) {
    if (!HasRoom(collection, 1)) return nullptr;
    const vesk__format_info info = vesk__get_format_info(format);
    uint64_t bytes = 0;
    if (info.bytes_per_pixel == 0) {
        Warn(kCollectionFormatNotSupported);
        return nullptr;
    }
    // The source is taken as tightly packed rows, so size may exceed width x height x pixel size
    // but not fall below it. A null pointer passes only when there are no bytes to copy.
    if (!PixelBytes(width, height, info.bytes_per_pixel, &bytes) || size < bytes || (bytes > 0 && !pixels)) {
        return nullptr;
    }
    vesk_bitmap_t bitmap = {};
    if (!vesk_AllocateBitmap(&bitmap, width, height, format)) return nullptr;
    if (bytes > 0) memcpy(bitmap.data, pixels, (size_t)bytes);
    // Images are converted as they are added, so the bitmaps share the collection's format by the
    // time they are packed into its layers.
    vesk_ConvertBitmap(&bitmap, collection->format, 255);
    return Append(collection, bitmap);
}

// Takes over the caller's bitmap rather than copying its pixels. The conversion acts on the
// caller's own record, so that record changes too. Nothing is touched when the bitmap is null or
// the collection is full.
vesk_atlas_region_t* vesk_AddImageAtlasBitmap(vesk_image_collection_t* collection, vesk_bitmap_t* bitmap) {
    if (!bitmap || !HasRoom(collection, 1)) return nullptr;
    vesk_ConvertBitmap(bitmap, collection->format, 255);
    // The record is copied into the collection before no_ownership is set below. The other way
    // round, the collection's copy would carry the flag as well and the pixels would have no
    // owner.
    vesk_atlas_region_t* region = Append(collection, *bitmap);
    // The collection now frees the pixels (when they were the bitmap's to free); the caller's record
    // keeps pointing at them but no longer owns them, so they are freed once.
    bitmap->no_ownership = 1;
    return region;
}

vesk_atlas_region_t* vesk_AddImageAtlasAnimationPixels(vesk_image_collection_t* collection, const void* pixels,
                                                       uint64_t size, uint32_t sheet_width, uint32_t sheet_height,
                                                       uint32_t frame_width, uint32_t frame_height,
                                                       uint32_t frame_count, uint32_t format) {
    const vesk__format_info info = vesk__get_format_info(format);
    if (info.bytes_per_pixel == 0) {
        Warn(kCollectionFormatNotSupported);
        return nullptr;
    }
    if (frame_width == 0 || frame_height == 0 || !pixels) return nullptr;
    uint64_t sheet_bytes = 0;
    if (!PixelBytes(sheet_width, sheet_height, info.bytes_per_pixel, &sheet_bytes) || size < sheet_bytes) return nullptr;
    // Whole frames only: a partial column or row at the sheet's edge is dropped. A sheet smaller
    // than a frame gives 0 columns or rows, hence 0 frames, and returns before the division by
    // columns in the loop.
    const uint32_t columns = sheet_width / frame_width, rows = sheet_height / frame_height;
    const uint64_t in_sheet = (uint64_t)columns * rows;
    // A request beyond the sheet is cut to what it holds: a 128 x 64 sheet of 32 x 32 frames has 4
    // x 2, so asking for 10 gives 8. Room for all of them is checked before the first is added.
    const uint32_t frames = (uint32_t)(frame_count < in_sheet ? frame_count : in_sheet);
    if (frames == 0 || !HasRoom(collection, frames)) return nullptr;

    const uint32_t first = collection->count;
    const uint64_t sheet_stride = (uint64_t)sheet_width * info.bytes_per_pixel;
    const size_t row_bytes = (size_t)frame_width * info.bytes_per_pixel;
    for (uint32_t frame = 0; frame < frames; frame++) {
        // Frames run left to right, then down. With 4 columns of 32 x 32 frames, frame 5 starts at
        // x = 32, y = 32.
        const uint32_t x = (frame % columns) * frame_width, y = (frame / columns) * frame_height;
        vesk_bitmap_t bitmap = {};
        if (!vesk_AllocateBitmap(&bitmap, frame_width, frame_height, format)) {
            // Out of memory part way: take back the frames of this sheet already added.
            while (collection->count > first) vesk_RemoveImage(collection, collection->count - 1);
            return nullptr;
        }
        const uint8_t* from = (const uint8_t*)pixels + (uint64_t)y * sheet_stride + (uint64_t)x * info.bytes_per_pixel;
        for (uint32_t row = 0; row < frame_height; row++) {
            // Source rows are a whole sheet apart and destination rows one bitmap stride apart, so
            // a frame has to be copied row by row.
            memcpy(bitmap.data + (uint64_t)row * bitmap.stride, from + row * sheet_stride, row_bytes);
        }
        vesk_ConvertBitmap(&bitmap, collection->format, 255);
        // Every frame's region records the length of the animation. The frames sit in consecutive
        // slots, so the returned first region and this count reach them all.
        Append(collection, bitmap)->frames = frames;
    }
    // Append has only seen the size of single frames; here the maximum is raised to the size of
    // the whole sheet.
    if (sheet_width > collection->max_width) collection->max_width = sheet_width;
    if (sheet_height > collection->max_height) collection->max_height = sheet_height;
    return &collection->regions[first];
}

// Frees the image's pixels and closes the gap, so the indexes of later images drop by one. An
// index out of range changes nothing. Already packed layers keep their pixels, and the other
// regions their places, until the next packing.
uint32_t vesk_RemoveImage(vesk_image_collection_t* collection, uint32_t index) {
    if (index >= collection->count) return collection->count;
    vesk_FreeBitmapData(&collection->bitmaps[index]);
    const uint32_t later = collection->count - index - 1;
    memmove(&collection->bitmaps[index], &collection->bitmaps[index + 1], later * sizeof(vesk_bitmap_t));
    memmove(&collection->regions[index], &collection->regions[index + 1], later * sizeof(vesk_atlas_region_t));
    collection->count--;
    // The moved regions still carry their old numbers and are renumbered to match their new slots.
    for (uint32_t i = index; i < collection->count; i++) collection->regions[i].image_index = i;
    return collection->count;
}

vesk_bitmap_t* vesk_GetLastBitmap(vesk_image_collection_t* collection) {
    return collection->count > 0 ? &collection->bitmaps[collection->count - 1] : nullptr;
}

// Sets up a region that stands for a whole image outside any collection: uvs from 0 to 1 and a
// single frame. Width, height and bindless indexes stay 0 for the caller to set.
void vesk_NewAtlasRegion(vesk_atlas_region_t* out) {
    *out = vesk_atlas_region_t{};
    out->uv[2] = 1.0f;
    out->uv[3] = 1.0f;
    out->uv_packed = vesk__pack_uv(out->uv);
    out->frames = 1;
}

// Frees the bitmaps first, since their records live in the array released next. The collection is
// then zeroed, so a later call on it sees count 0 and null pointers.
void vesk_FreeImageCollection(vesk_image_collection_t* collection) {
    for (uint32_t i = 0; i < collection->count; i++) vesk_FreeBitmapData(&collection->bitmaps[i]);
    free(collection->bitmaps);
    free(collection->regions);
    ReleaseLayers(collection);
    *collection = vesk_image_collection_t{};
}

// Writes the image's index for this binding into the regions present now; an image added later
// needs another bind. The binding is checked because it indexes bindless_indexes.
void vesk_BindImageCollectionToImage(vesk_image_collection_t* collection, uint32_t sampler_index,
                                     const vesk_image_t* image, uint32_t binding) {
    if (!image || binding >= VESK_BINDLESS_BINDING_COUNT) return;
    for (uint32_t i = 0; i < collection->count; i++) {
        collection->regions[i].image_bindless_index = image->bindless_indexes[binding];
        collection->regions[i].sampler_bindless_index = sampler_index;
    }
}

void vesk_BindAtlasRegionToImage(vesk_atlas_region_t* region, uint32_t sampler_index, const vesk_image_t* image, uint32_t binding) {
    if (!region || !image || binding >= VESK_BINDLESS_BINDING_COUNT) return;
    region->image_bindless_index = image->bindless_indexes[binding];
    region->sampler_bindless_index = sampler_index;
}

vesk_extent_t vesk_RegionDimensions(const vesk_atlas_region_t* region) { return {region->width, region->height}; }

uint32_t vesk_RegionLayerIndex(const vesk_atlas_region_t* region) { return region->layer_index; }

vesk_vec4 vesk_RegionUV(const vesk_atlas_region_t* region) { return {region->uv[0], region->uv[1], region->uv[2], region->uv[3]}; }

//-------------------------------------------------------------------------------------------------
// Packing
//-------------------------------------------------------------------------------------------------

uint32_t vesk__calculate_texture_layers(const stbrp_rect* rects, uint32_t count, uint32_t width, uint32_t height,
                                        uint32_t node_count) {
    if (count == 0) return 0;
    // The rounds run on a copy because packing writes positions and KeepWaiting reorders.
    // vesk__pack_images needs its own rectangles untouched for the real pass afterwards.
    stbrp_rect* waiting = (stbrp_rect*)malloc(sizeof(stbrp_rect) * count);
    layer_packer packer = {};
    if (!waiting || !BeginPacker(&packer, width, node_count)) {
        free(waiting);
        return 0;
    }
    memcpy(waiting, rects, sizeof(stbrp_rect) * count);
    uint32_t layers = 0;
    // A round that places nothing means the rest can never be placed: no further layer would help.
    while (count > 0 && layers < VESK_ATLAS_MAX_LAYERS && PackRound(&packer, waiting, count, width, height, node_count)) {
        count = KeepWaiting(waiting, count);
        layers++;
    }
    free(waiting);
    free(packer.nodes);
    // Rectangles still waiting mean a round placed nothing or the layer limit was reached, and
    // both give 0. Three 60 x 60 rectangles in 64 x 64 layers take one round each and give 3.
    return count == 0 ? layers : 0;
}

// Works in two passes: a trial run counts the layers, then the same rounds are repeated and the
// pixels copied. Checks and allocations come before the old layers are released, so a failure
// leaves the collection as it was.
bool vesk__pack_images(vesk_image_collection_t* collection, uint32_t width, uint32_t height) {
    char message[160];
    if (!LayerSizeAllowed(width, height)) {
        snprintf(message, sizeof(message), "Atlas layers of %u x %u are not allowed (1 to %u pixels a side)", width,
                 height, VESK_ATLAS_MAX_SIDE);
        Warn(message);
        return false;
    }
    const vesk__format_info info = vesk__get_format_info(collection->format);
    if (info.bytes_per_pixel == 0) {
        Warn(kCollectionFormatNotSupported);
        return false;
    }
    const uint32_t count = collection->count;
    // One element is allocated for an empty collection, because malloc(0) may return null and
    // would look like a failure.
    stbrp_rect* rects = (stbrp_rect*)malloc(sizeof(stbrp_rect) * (count ? count : 1));
    if (!rects) return false;
    bool packed = false;
    uint32_t layers = 0;
    // FirstOversized must come second: when BuildRects fails, part of the array is unset and the
    // short circuit keeps it from being read. For the same reason the search for the image to name
    // goes back to the bitmaps.
    if (!BuildRects(collection, rects) || FirstOversized(rects, count, width, height) < count) {
        uint32_t index = 0;
        while (index < count && (uint64_t)collection->bitmaps[index].width + 2ull * collection->spacing <= width &&
               (uint64_t)collection->bitmaps[index].height + 2ull * collection->spacing <= height) {
            index++;
        }
        if (index == count) index = count - 1; // not reached: a refused rectangle is larger than the layer
        snprintf(message, sizeof(message), "Image %u (%u x %u, spacing %u) does not fit an atlas layer of %u x %u",
                 index, collection->bitmaps[index].width, collection->bitmaps[index].height, collection->spacing,
                 width, height);
        Warn(message);
    } else if (count > 0 && (layers = vesk__calculate_texture_layers(rects, count, width, height, width)) == 0) {
        snprintf(message, sizeof(message), "The images need more than %u atlas layers of %u x %u",
                 VESK_ATLAS_MAX_LAYERS, width, height);
        Warn(message);
    } else {
        // An empty collection also gets here, with 0 layers: its old layers are released and the
        // call succeeds.
        packed = true;
    }
    if (!packed) {
        free(rects);
        return false;
    }

    // The new layers, zeroed, and their copy regions.
    vesk_bitmap_array_t array = {};
    vesk_buffer_image_region_t* copies = nullptr;
    layer_packer packer = {};
    if (layers > 0) {
        vesk_CreateBitmapArray(&array, width, height, collection->format, layers);
        copies = (vesk_buffer_image_region_t*)calloc(layers, sizeof(vesk_buffer_image_region_t));
        if (!array.data || !copies || !BeginPacker(&packer, width, width)) {
            vesk_FreeBitmapArray(&array);
            free(copies);
            free(rects);
            return false;
        }
    }
    // Nothing after this point can fail, so the old layers can go and the new ones take their
    // place.
    ReleaseLayers(collection);
    collection->bitmap_array = array;
    collection->copy_regions = copies;

    uint32_t waiting = count;
    for (uint32_t layer = 0; layer < layers && waiting > 0; layer++) {
        // Same rectangles, layer size and node count as in the trial run, so each round places the
        // same images and the last layer leaves none waiting.
        PackRound(&packer, rects, waiting, width, height, width);
        for (uint32_t i = 0; i < waiting; i++) {
            if (rects[i].was_packed) PlaceImage(collection, rects[i], layer, width, height);
        }
        waiting = KeepWaiting(rects, waiting);
    }
    FillCopyRegions(collection);
    free(packer.nodes);
    free(rects);
    return true;
}

// Finds a size at which the whole collection fits one layer. It tries growing sizes, then shrinks
// the answer to the area really used. Width and height give the starting size (0 counts as 1) and
// are written only on success.
bool vesk_GetBestFit(vesk_image_collection_t* collection, uint32_t* width, uint32_t* height) {
    const uint32_t count = collection->count;
    stbrp_rect* rects = (stbrp_rect*)malloc(sizeof(stbrp_rect) * (count ? count : 1));
    if (!rects) return false;
    if (!BuildRects(collection, rects) ||
        FirstOversized(rects, count, VESK_ATLAS_MAX_SIDE, VESK_ATLAS_MAX_SIDE) < count) {
        free(rects);
        return false;
    }
    uint32_t w = *width ? *width : 1, h = *height ? *height : 1;
    bool widen = true;
    bool fits = false;
    while (w <= VESK_ATLAS_MAX_SIDE && h <= VESK_ATLAS_MAX_SIDE) {
        layer_packer packer = {};
        if (!BeginPacker(&packer, w, w)) break;
        stbrp_init_target(&packer.context, (int)w, (int)h, packer.nodes, (int)w);
        // Packing changes positions and flags but not the sizes of the rectangles, so the same
        // array can be tried again at the next size.
        fits = count == 0 || stbrp_pack_rects(&packer.context, rects, (int)count) == 1;
        free(packer.nodes);
        if (fits) break;
        // Width and height double in turn, width first: from 1 x 1 to 2 x 1, 2 x 2, 4 x 2 and so
        // on. Two 10 x 10 rectangles first fit at 32 x 16.
        if (widen) w *= 2;
        else h *= 2;
        widen = !widen;
    }
    uint64_t right = 0, bottom = 0;
    // Measured only after a fit, since unplaced rectangles have no usable position. The two 10 x
    // 10 rectangles lie side by side and give right = 20, bottom = 10.
    for (uint32_t i = 0; fits && i < count; i++) {
        if ((uint64_t)rects[i].x + rects[i].w > right) right = (uint64_t)rects[i].x + rects[i].w;
        if ((uint64_t)rects[i].y + rects[i].h > bottom) bottom = (uint64_t)rects[i].y + rects[i].h;
    }
    free(rects);
    const uint64_t best_width = vesk_GetNextPower(right), best_height = vesk_GetNextPower(bottom);
    if (!fits || best_width > VESK_ATLAS_MAX_SIDE || best_height > VESK_ATLAS_MAX_SIDE) return false;
    *width = (uint32_t)best_width;
    *height = (uint32_t)best_height;
    return true;
}

//-------------------------------------------------------------------------------------------------
// Layers built by hand
//-------------------------------------------------------------------------------------------------

vesk_bitmap_array_t* vesk_GetImageCollectionBitmapArray(vesk_image_collection_t* collection) {
    return &collection->bitmap_array;
}

void vesk_ImageCollectionBitmapArrayMeta(vesk_bitmap_meta_t* out, const vesk_image_collection_t* collection) {
    const vesk_bitmap_array_t& array = collection->bitmap_array;
    *out = array.layer_count > 0 && array.layers ? array.layers[0] : vesk_bitmap_meta_t{};
}

uint8_t* vesk_GetImageCollectionRawBitmap(vesk_image_collection_t* collection, uint32_t index) {
    return vesk_BitmapArrayLookUp(&collection->bitmap_array, index);
}

// Records a layer's layout without touching pixels. The size adds to the buffer that
// vesk_AllocateImageCollectionBitmapArray makes, and the offset is stored as given, so the caller
// has to choose offsets that lie within the sum of the sizes.
bool vesk_SetImageCollectionBitmapMeta(vesk_image_collection_t* collection, uint32_t index, uint32_t width,
                                       uint32_t height, uint32_t channels, uint32_t stride, uint64_t size,
                                       uint64_t offset) {
    vesk_bitmap_array_t& array = collection->bitmap_array;
    if (!array.layers || index >= array.layer_count) return false;
    vesk_bitmap_meta_t& meta = array.layers[index];
    meta.width = width;
    meta.height = height;
    meta.channels = channels;
    meta.stride = stride;
    meta.size = size;
    meta.offset = offset;
    return true;
}

bool vesk_ImageCollectionCopyToBitmapArray(vesk_image_collection_t* collection, uint32_t index, const void* src,
                                           uint64_t size) {
    uint8_t* layer = vesk_GetImageCollectionRawBitmap(collection, index);
    // The null test comes first, so the layer's record is not read when the lookup found no layer.
    // Fewer bytes than the layer holds are accepted, and the rest keeps its contents.
    if (!layer || !src || size > collection->bitmap_array.layers[index].size) return false;
    memcpy(layer, src, (size_t)size);
    return true;
}

// Allocates one zeroed buffer as long as the sizes of all layer records together, so the records
// must be set first. Calling it again replaces the buffer, and pixels copied earlier are lost.
bool vesk_AllocateImageCollectionBitmapArray(vesk_image_collection_t* collection) {
    vesk_bitmap_array_t& array = collection->bitmap_array;
    if (array.layer_count == 0 || !array.layers) {
        printf("Nothing to allocate in the image collection.\n");
        return false;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < array.layer_count; i++) {
        if (__builtin_add_overflow(total, array.layers[i].size, &total)) return false;
    }
    uint8_t* pixels = total > 0 && total <= SIZE_MAX ? (uint8_t*)calloc(1, (size_t)total) : nullptr;
    if (!pixels) return false;
    // The old buffer is released only once the new one exists, so a failure leaves the previous
    // pixels in place.
    free(array.data);
    array.data = pixels;
    array.total_size = total;
    return true;
}

// Builds the copy regions from the current layer records. Later changes to a record do not reach
// them, so this is to be called after the last vesk_SetImageCollectionBitmapMeta. With no layers
// the list becomes null and the call still succeeds.
bool vesk_AllocateImageCollectionCopyRegions(vesk_image_collection_t* collection) {
    const uint32_t layers = collection->bitmap_array.layer_count;
    vesk_buffer_image_region_t* copies =
        layers > 0 ? (vesk_buffer_image_region_t*)calloc(layers, sizeof(vesk_buffer_image_region_t)) : nullptr;
    if (layers > 0 && !copies) return false;
    free(collection->copy_regions);
    collection->copy_regions = copies;
    FillCopyRegions(collection);
    return true;
}
