// Reads arbitrary bytes as a KTX2 shape file, through the editor's reader and the renderer's block
// shape loader (its CPU fallback: there is no device), and checks that:
// - a file the parser accepts has sizes within the shape limits, levels inside the file and
//   uncompressed sizes that match its blocks;
// - the loaded levels, when there are any, are the parsed plain levels byte for byte;
// - decoding gives an RGBA sheet of the size its layers' grid takes, or nothing;
// - the block loader and the parser agree on every file (the loader may still refuse a zstd level
//   that does not inflate), and the loader's decoded frames have the size it reports;
// - nothing is read outside the bytes (AddressSanitizer) and nothing is left allocated.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "render/block_shapes.h"
#include "shape_files/shape_files.h"

using namespace vyr_editor;

static void check_parsed(const uint8_t* data, size_t size) {
    ShapeKtx2Info info;
    const bool parsed = ParseShapeKtx2(data, size, &info);
    ShapeKtx2Info* levels = LoadShapeKtx2Levels(data, size);
    if (!parsed) {
        if (levels) abort();
        return;
    }
    if (info.width == 0 || info.width > kShapeMaxSide || info.height == 0 || info.height > kShapeMaxSide) abort();
    if (info.layers == 0 || info.layers > kShapeMaxLayers || info.level_count == 0 || info.level_count > kKtx2MaxLevels) abort();
    for (uint32_t level = 0; level < info.level_count; ++level) {
        if (info.level_data[level] < data || info.level_data[level] + info.stored_sizes[level] > data + size) abort();
        if (info.uncompressed_sizes[level] != Ktx2LevelBytes(info.width, info.height, info.layers, info.bytes_per_block, level)) abort();
        if (levels && info.decoded_data[level] &&
            memcmp(levels->decoded_data[level], info.decoded_data[level], info.uncompressed_sizes[level]) != 0) {
            abort();
        }
    }
    free(levels);
}

static void check_decoded(const uint8_t* data, size_t size, uint32_t format) {
    vesk_bitmap_t bitmap;
    if (!DecodeShapePixels(data, (int64_t)size, format, 0, 0, &bitmap)) {
        if (bitmap.data) abort();
        return;
    }
    if (!bitmap.data || bitmap.size != (uint64_t)bitmap.width * bitmap.height * 4) abort();
    volatile uint8_t last = bitmap.data[bitmap.size - 1];
    (void)last;
    free(bitmap.data);
}

static void check_block_loader(const uint8_t* data, size_t size, uint32_t format) {
    const vyr_shape_format_info_s info = ShapeFormatUploadInfo(format);
    vyr_render_image_s image = {};
    const char* reason = vesk__vyr_load_block_shape(nullptr, &info, data, size, &image);
    ShapeKtx2Info parsed;
    const bool accepted = ParseShapeKtx2(data, size, &parsed) && parsed.vulkan_format == info.block_format;
    if (reason) {
        if (image.bitmap.data) abort();
        if (accepted && !ShapeKtx2IsSupercompressed(data, size)) abort();
        return;
    }
    if (!accepted || !image.bitmap.data || image.levels != 0) abort();
    if (image.bitmap.size != (uint64_t)image.width * image.height * image.frames * info.channels) abort();
    if (image.bitmap.height != image.height * image.frames) abort();
    volatile uint8_t last = image.bitmap.data[image.bitmap.size - 1];
    (void)last;
    free(image.bitmap.data);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_parsed(data, size);
    for (uint32_t format = vyr_image_format_alpha_bc4; format <= vyr_image_format_rgba_bc7; ++format) {
        check_decoded(data, size, format);
        check_block_loader(data, size, format);
    }
    return 0;
}
