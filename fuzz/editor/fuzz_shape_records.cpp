// Reads arbitrary bytes as one shape record and file through the editor's shape loader callbacks,
// without a device. The first 14 bytes are the record: the loader (byte 0 mod 3: library, import,
// preset), the format (byte 1), then frame width, height and frame count as little-endian 32-bit
// floats (so NaN, infinities, negatives and huge values come through, as a crafted record may give
// them); the rest is the shape file. Checks that:
// - the loader adds exactly one image and one record, and points the library record at the image;
// - an image with pixels has 1 to 256 frames of a size within the shape limits, frames that fit its
//   sheet, and staging bytes no larger than its pixels; its staging writes stay inside them
//   (AddressSanitizer); one without pixels stages nothing;
// - a record it could not read is counted unreadable and left with a frame count of 1;
// - freeing the maps and stores gives back every block of the particle library's allocator.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shape_files/shape_files.h"
#include "shapes/shape_store.h"

using namespace vyr_editor;

static float ReadFloat(const uint8_t* bytes) {
    float value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!started || size < 14) return 0;
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    TakeUnreadableShapeCount();
    Shapes* shapes = new Shapes();
    vyr_image_data_s record;
    memset((void*)&record, 0, sizeof(record));
    record.format = data[1];
    record.width = ReadFloat(data + 2);
    record.height = ReadFloat(data + 6);
    record.frame_count = ReadFloat(data + 10);
    record.image_hash = 5;
    const vyr_shape_loader_callback loaders[] = {ShapeLoader, ShapeLoaderImporter, PresetShapeLoader};
    const uint32_t which = data[0] % 3;
    loaders[which]("fuzzed.png", &record, data + 14, (int)(size - 14), shapes);

    const vyr_storage_map_t<ParticleShape>& map = which == 0 ? shapes->library_shapes : which == 1 ? shapes->import_shapes : shapes->preset_shapes;
    const ShapeImageStore& store = which == 0 ? shapes->library_shape_images : which == 1 ? shapes->import_shape_images : shapes->preset_shape_images;
    if (map.size() != 1 || store.images.size != 1 || store.pending != 1) abort();
    const ShapeImage* image = store.images[0];
    if (map.data[0].image != image || vyr_GetImagePointer(&record) != image->regions) abort();
    const bool unreadable = TakeUnreadableShapeCount() == 1;
    if (unreadable && (image->bitmap.data || record.frame_count != 1.0f)) abort();
    const uint64_t staged = ShapeImagePlainBytes(image);
    if (image->bitmap.data) {
        if (image->frame_count == 0 || image->frame_count > kShapeMaxFrames) abort();
        if (image->frame_width == 0 || image->frame_height == 0 || image->frame_width > kShapeMaxSide || image->frame_height > kShapeMaxSide) abort();
        if ((uint64_t)(image->bitmap.width / image->frame_width) * (image->bitmap.height / image->frame_height) < image->frame_count) abort();
        if (staged > image->bitmap.size || image->bitmap.size != (uint64_t)image->bitmap.width * image->bitmap.height * 4) abort();
        uint8_t* target = (uint8_t*)malloc(staged ? staged : 1);
        if (target) {
            StagePlainFrames(image, target);
            free(target);
        }
    } else if (!unreadable && staged != 0) {
        abort();
    }
    ReleaseShapes(shapes);
    delete shapes;
    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
