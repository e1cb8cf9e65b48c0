// Reads arbitrary bytes as a library's shape through the render resources' shape loader, without a
// device (block shapes take the CPU fallback): the first 7 bytes are the shape's record (format,
// then frame width, height and frame count as little-endian 16-bit values, as a library file may
// give them), the rest the shape file. Checks that:
// - the loader always adds one pending entry, failed or not, and a failed one holds no pixels;
// - a decoded entry has at least one frame, sizes within the shape limits and pixel bytes that
//   match its bitmap, and its frames take no more than its decoded sheet (the memory a shape takes
//   is bounded by its file: no record size makes a small file ask for a large block);
// - staging its frames reads nothing outside the bitmap and writes nothing outside the staging
//   bytes (AddressSanitizer), and freeing the store leaves nothing allocated.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "render/render_resources.h"
#include "shape_files/shape_files.h"

using namespace vyr_editor;

static constexpr uint64_t kLargestStaging = 64ull << 20; // the fuzzer's memory limit, not the loader's

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    shape.format = data[0] % 12;
    shape.width = (float)(int16_t)(data[1] | data[2] << 8);
    shape.height = (float)(int16_t)(data[3] | data[4] << 8);
    shape.frame_count = (float)(int16_t)(data[5] | data[6] << 8);

    vyr_library_render_resources_s resources = {};
    vesk_vyr_ShapeLoader("fuzzed", &shape, data + 7, (int)(size - 7), &resources);
    if (resources.images.count != 1 || resources.images.pending != 1) abort();
    const vyr_render_image_s* entry = (const vyr_render_image_s*)shape.image;
    if (entry != resources.images.images[0]) abort();
    if (entry->failed) {
        if (entry->bitmap.data || entry->frames != 1 || resources.images.failed != 1) abort();
    } else {
        if (entry->frames == 0 || entry->frames > kShapeMaxLayers || entry->width == 0 || entry->height == 0) abort();
        if (entry->width > kShapeMaxSide || entry->height > kShapeMaxSide || !entry->bitmap.data) abort();
        if (entry->levels == 0 && entry->bitmap.size != (uint64_t)entry->bitmap.width * entry->bitmap.height * entry->bitmap.bytes_per_pixel) {
            abort();
        }
        const uint64_t bytes = vesk__vyr_shape_staging_bytes(entry);
        if (bytes == 0 || bytes > kShapeMaxDecodedBytes) abort();
        if (entry->levels == 0 && bytes > entry->bitmap.size) abort();
        if (bytes <= kLargestStaging) {
            uint8_t* staging = (uint8_t*)malloc(bytes);
            if (staging) {
                vesk__vyr_stage_shape(entry, staging);
                volatile uint8_t last = staging[bytes - 1];
                (void)last;
                free(staging);
            }
        }
    }
    vesk_vyr_ShapeRemover(&shape, &resources);
    if (resources.images.count != 0 || resources.images.pending != 0) abort();
    vesk_vyr_FreeLibraryImages(&resources);
    return 0;
}
