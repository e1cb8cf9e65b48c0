// Host bitmaps and bitmap arrays: pixels in memory from malloc, sized from the pixel-format table.
//
// Every size is computed with overflow checks, and every function that reads or writes pixels first
// checks that the buffers hold what the widths, heights and strides say, so a wrapped buffer that is
// too small, or a rectangle that passes an edge, never reads or writes outside a buffer.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "resources/pixel_formats.h"

namespace {

constexpr const char* kFormatNotSupported = "Format not supported for bitmaps";

// Console warnings of the renderer are bold yellow on standard output.
void WarnFormatNotSupported() { printf("\033[1;33m%s\033[0m\n", kFormatNotSupported); }

// Row bytes and total bytes of a width x height image of `bytes_per_pixel`; false when either does
// not fit (the stride is a u32, the size a u64).
bool PixelSizes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint32_t* stride, uint64_t* size) {
    uint32_t row = 0;
    uint64_t total = 0;
    if (__builtin_mul_overflow(width, bytes_per_pixel, &row)) return false;
    if (__builtin_mul_overflow((uint64_t)row, (uint64_t)height, &total)) return false;
    *stride = row;
    *size = total;
    return true;
}

// True when the bitmap has pixels and its buffer holds every row its stride and height say.
bool HoldsItsRows(const vesk_bitmap_t* bitmap) {
    if (!bitmap->data || bitmap->width == 0 || bitmap->height == 0 || bitmap->bytes_per_pixel == 0) return false;
    uint64_t row = (uint64_t)bitmap->width * bitmap->bytes_per_pixel;
    if (bitmap->stride < row) return false;
    // The last row needs only its pixels, not a whole stride.
    uint64_t needed = (uint64_t)(bitmap->height - 1) * bitmap->stride + row;
    return bitmap->size >= needed;
}

// Formats whose every channel is one byte: the only ones conversions understand.
bool HasByteChannels(uint32_t channels, uint32_t bytes_per_pixel) {
    return channels >= 1 && channels <= 4 && bytes_per_pixel == channels;
}

// The pixel size fields of `bitmap` for `format`; false (after the console warning) when the
// format has no bytes per pixel.
bool SetFormatFields(vesk_bitmap_t* bitmap, uint32_t format) {
    const vesk__format_info info = vesk__get_format_info(format);
    bitmap->channels = info.channels;
    bitmap->bytes_per_pixel = info.bytes_per_pixel;
    if (info.bytes_per_pixel == 0) {
        WarnFormatNotSupported();
        return false;
    }
    return true;
}

void ReleaseOwnedPixels(vesk_bitmap_t* bitmap) {
    if (bitmap->data && !bitmap->no_ownership) free(bitmap->data);
    bitmap->data = nullptr;
}

} // namespace

//-------------------------------------------------------------------------------------------------
// Creating and freeing
//-------------------------------------------------------------------------------------------------

bool vesk_AllocateBitmap(vesk_bitmap_t* bitmap, uint32_t width, uint32_t height, uint32_t format) {
    if (!SetFormatFields(bitmap, format)) return false;
    uint32_t stride = 0;
    uint64_t size = 0;
    if (!PixelSizes(width, height, bitmap->bytes_per_pixel, &stride, &size) || size > SIZE_MAX) return false;
    uint8_t* pixels = nullptr;
    if (size > 0) {
        pixels = (uint8_t*)calloc(1, (size_t)size);
        if (!pixels) return false;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = stride;
    bitmap->size = size;
    bitmap->format = format;
    bitmap->data = pixels;
    bitmap->no_ownership = 0;
    return true;
}

void vesk_CreateBitmap(vesk_bitmap_t* out, uint32_t width, uint32_t height, uint32_t format) {
    *out = vesk_bitmap_t{};
    if (vesk_AllocateBitmap(out, width, height, format)) return;
    // A block format keeps its channel count; nothing else of a failed creation remains.
    const vesk__format_info info = vesk__get_format_info(format);
    *out = vesk_bitmap_t{};
    if (info.bytes_per_pixel == 0) out->channels = info.channels;
}

uint8_t* vesk_AllocateBitmapMemory(vesk_bitmap_t* bitmap, uint64_t size) {
    uint8_t* pixels = size > 0 && size <= SIZE_MAX ? (uint8_t*)malloc((size_t)size) : nullptr;
    bitmap->data = pixels;
    bitmap->size = pixels ? size : 0;
    bitmap->no_ownership = 0;
    return pixels;
}

void vesk_CreateBitmapFromRawBuffer(vesk_bitmap_t* out, void* pixels, uint64_t size, uint32_t width,
                                    uint32_t height, uint32_t format) {
    const vesk__format_info info = vesk__get_format_info(format);
    *out = vesk_bitmap_t{};
    out->width = width;
    out->height = height;
    out->channels = info.channels;
    out->bytes_per_pixel = info.bytes_per_pixel;
    uint32_t stride = 0;
    uint64_t unused = 0;
    // A stride that does not fit a u32 is left 0, which every pixel operation refuses.
    out->stride = PixelSizes(width, 1, info.bytes_per_pixel, &stride, &unused) ? stride : 0;
    out->size = size;
    out->format = format;
    out->data = (uint8_t*)pixels;
    out->no_ownership = 1;
}

void vesk_FreeBitmap(vesk_bitmap_t* bitmap) {
    ReleaseOwnedPixels(bitmap);
    bitmap->no_ownership = 0;
}

void vesk_FreeBitmapData(vesk_bitmap_t* bitmap) { ReleaseOwnedPixels(bitmap); }

//-------------------------------------------------------------------------------------------------
// Conversions
//-------------------------------------------------------------------------------------------------

void vesk_ConvertBitmap(vesk_bitmap_t* bitmap, uint32_t format, uint8_t alpha) {
    if (bitmap->format == format) return;
    const vesk__format_info target = vesk__get_format_info(format);
    if (!HasByteChannels(target.channels, target.bytes_per_pixel) ||
        !HasByteChannels(bitmap->channels, bitmap->bytes_per_pixel)) {
        WarnFormatNotSupported();
        return;
    }
    if (!bitmap->data) return;

    const uint32_t source_channels = bitmap->channels;
    uint32_t source_stride = 0, stride = 0;
    uint64_t source_size = 0, size = 0;
    if (!PixelSizes(bitmap->width, bitmap->height, source_channels, &source_stride, &source_size) ||
        !PixelSizes(bitmap->width, bitmap->height, target.bytes_per_pixel, &stride, &size) || size > SIZE_MAX) {
        return;
    }
    if (bitmap->size < source_size) return; // a wrapped buffer smaller than its pixels
    uint8_t* converted = size > 0 ? (uint8_t*)malloc((size_t)size) : nullptr;
    if (size > 0 && !converted) return;

    const uint64_t pixel_count = (uint64_t)bitmap->width * bitmap->height;
    const uint8_t* source = bitmap->data;
    uint8_t* target_pixel = converted;
    for (uint64_t i = 0; i < pixel_count; i++, source += source_channels, target_pixel += target.channels) {
        uint8_t r = source[0], g = source[0], b = source[0], a = alpha;
        if (source_channels == 2) {
            a = source[1];
        } else if (source_channels >= 3) {
            g = source[1];
            b = source[2];
            if (source_channels == 4) a = source[3];
        }
        switch (target.channels) {
        case 1: target_pixel[0] = r; break;
        case 2: target_pixel[0] = r, target_pixel[1] = a; break;
        case 3: target_pixel[0] = r, target_pixel[1] = g, target_pixel[2] = b; break;
        default: target_pixel[0] = r, target_pixel[1] = g, target_pixel[2] = b, target_pixel[3] = a; break;
        }
    }

    ReleaseOwnedPixels(bitmap);
    bitmap->data = converted;
    bitmap->no_ownership = 0;
    bitmap->channels = target.channels;
    bitmap->bytes_per_pixel = target.bytes_per_pixel;
    bitmap->format = format;
    bitmap->size = size;
    bitmap->stride = stride;
}

void vesk_ConvertBitmapToAlpha(vesk_bitmap_t* bitmap) {
    const uint32_t channels = bitmap->channels;
    if (!bitmap->data || !HasByteChannels(channels, bitmap->bytes_per_pixel) || channels == 1) return;
    uint8_t* pixel = bitmap->data;
    for (uint64_t at = 0; at + channels <= bitmap->size; at += channels, pixel += channels) {
        if (channels == 2) {
            pixel[0] = 255;
            continue;
        }
        const uint8_t r = pixel[0], g = pixel[1], b = pixel[2];
        const int luma = (int)(0.59f * g + 0.3f * r + 0.11f * b);
        if (channels == 3) {
            pixel[0] = pixel[1] = pixel[2] = (uint8_t)luma;
        } else {
            pixel[0] = pixel[1] = pixel[2] = 255;
            if (luma < pixel[3]) pixel[3] = (uint8_t)luma;
        }
    }
}

//-------------------------------------------------------------------------------------------------
// Copies
//-------------------------------------------------------------------------------------------------

void vesk_CopyWholeBitmap(const vesk_bitmap_t* source, vesk_bitmap_t* destination) {
    if (source == destination) return;
    ReleaseOwnedPixels(destination);
    *destination = *source;
    destination->data = nullptr;
    destination->no_ownership = 0;
    if (!source->data || source->size == 0) return;
    if (source->size > SIZE_MAX || !(destination->data = (uint8_t*)malloc((size_t)source->size))) {
        destination->size = 0;
        return;
    }
    memcpy(destination->data, source->data, (size_t)source->size);
}

void vesk_CopyBitmap(const vesk_bitmap_t* source, uint32_t from_x, uint32_t from_y, uint32_t width,
                     uint32_t height, vesk_bitmap_t* destination, uint32_t to_x, uint32_t to_y) {
    if (!HoldsItsRows(source) || !HoldsItsRows(destination)) return;
    if (source->bytes_per_pixel != destination->bytes_per_pixel) return;
    if (from_x >= source->width || from_y >= source->height) return;
    if (to_x >= destination->width || to_y >= destination->height) return;

    // Clip to the source, then to the destination.
    if (width > source->width - from_x) width = source->width - from_x;
    if (height > source->height - from_y) height = source->height - from_y;
    if (width > destination->width - to_x) width = destination->width - to_x;
    if (height > destination->height - to_y) height = destination->height - to_y;
    if (width == 0 || height == 0) return;

    const uint32_t bytes_per_pixel = source->bytes_per_pixel;
    const size_t row_bytes = (size_t)width * bytes_per_pixel;
    const uint8_t* from = source->data + (uint64_t)from_y * source->stride + (uint64_t)from_x * bytes_per_pixel;
    uint8_t* to = destination->data + (uint64_t)to_y * destination->stride + (uint64_t)to_x * bytes_per_pixel;
    if (source->data == destination->data && to > from) {
        // A copy down within one bitmap: walk the rows from the bottom so no row is overwritten
        // before it is read.
        for (uint32_t row = height; row-- > 0;) {
            memmove(to + (uint64_t)row * destination->stride, from + (uint64_t)row * source->stride, row_bytes);
        }
        return;
    }
    for (uint32_t row = 0; row < height; row++, from += source->stride, to += destination->stride) {
        memmove(to, from, row_bytes);
    }
}

//-------------------------------------------------------------------------------------------------
// Bitmap arrays
//-------------------------------------------------------------------------------------------------

void vesk_CreateBitmapArray(vesk_bitmap_array_t* out, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t layers) {
    *out = vesk_bitmap_array_t{};
    if (layers == 0) return;
    const vesk__format_info info = vesk__get_format_info(format);
    uint32_t stride = 0;
    uint64_t layer_size = 0, total_size = 0;
    if (!PixelSizes(width, height, info.bytes_per_pixel, &stride, &layer_size) ||
        __builtin_mul_overflow(layer_size, (uint64_t)layers, &total_size) || total_size > SIZE_MAX) {
        return;
    }
    vesk_bitmap_meta_t* records = (vesk_bitmap_meta_t*)calloc(layers, sizeof(vesk_bitmap_meta_t));
    uint8_t* pixels = total_size > 0 ? (uint8_t*)calloc(1, (size_t)total_size) : nullptr;
    if (!records || (total_size > 0 && !pixels)) {
        free(records);
        free(pixels);
        return;
    }
    for (uint32_t layer = 0; layer < layers; layer++) {
        records[layer] = vesk_bitmap_meta_t{width, height, info.channels, info.bytes_per_pixel, stride,
                                            layer_size, layer * layer_size, format};
    }
    out->layer_count = layers;
    out->layers = records;
    out->total_size = total_size;
    out->data = pixels;
}

void vesk_FreeBitmapArray(vesk_bitmap_array_t* array) {
    free(array->data);
    free(array->layers);
    *array = vesk_bitmap_array_t{};
}

uint8_t* vesk_BitmapArrayLookUp(const vesk_bitmap_array_t* array, uint32_t layer) {
    if (!array->data || !array->layers || layer >= array->layer_count) return nullptr;
    const vesk_bitmap_meta_t& record = array->layers[layer];
    if (record.offset > array->total_size || record.size > array->total_size - record.offset) return nullptr;
    return array->data + record.offset;
}
