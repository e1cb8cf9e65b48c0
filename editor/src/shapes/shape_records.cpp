// The shape records of the editor's shape maps and the shape loader callbacks a library load calls
// for every shape file. A loaded record's sizes and frame count come from a library file: they are
// checked (NaN, negative, past the shape limits, frames that do not fit the decoded sheet, raw
// pixels past the file's bytes) before anything is computed or allocated from them, and a shape
// that fails is counted unreadable and kept without pixels, drawing blank.
#include "shapes/shape_store.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>

#include "platform/file_paths.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"

namespace vyr_editor {

namespace {

// A new record under `key` with a copy of the file bytes (none when they cannot be copied).
ParticleShape& InsertRecord(vyr_storage_map_t<ParticleShape>* map, const void* bytes, uint64_t size, uint64_t key) {
    const uint32_t index = map->GetIndex(key);
    if (index != VYR_NONE && index < map->data.size) return map->data[index];
    ParticleShape record = {};
    if (bytes && size) vyr_WriteBytesToStream(&record.file_bytes, bytes, size);
    return map->SetIndex(key, record);
}

void FillRecord(ParticleShape& record, ShapeImage* image, const char* name, const float frame_size[2], uint64_t key) {
    record.region = image ? image->regions : nullptr;
    record.image = image;
    record.name = name && name[0] ? GetFileFromPath(name) : vyr_str_t<256>();
    record.frame_regions = nullptr;
    record.frame_count = 1;
    record.label = vyr_str_t<256>(name ? name : "");
    record.size[0] = frame_size ? frame_size[0] : 0.0f;
    record.size[1] = frame_size ? frame_size[1] : 0.0f;
    record.key = key;
}

// A size or frame count read from a library record, as a whole number when it is one a shape may
// have: finite, not negative and at most `most`.
bool RecordNumber(float value, uint32_t most, uint32_t* out) {
    if (!isfinite(value) || value < 0.0f || value > (float)most) return false;
    *out = (uint32_t)value;
    return true;
}

// The loaders' common body: checks the record, decodes the file and adds image and record.
void LoadShape(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, vyr_storage_map_t<ParticleShape>* map,
               ShapeImageStore* store) {
    if (!image_data || !map || !store) return;
    vesk_bitmap_t bitmap = {};
    DecodeRecordedShape(image_data, bytes, size, &bitmap);
    AddDecodedShape(name, image_data, &bitmap, bytes, size, map, store);
}

} // namespace

bool DecodeRecordedShape(vyr_image_data_s* image_data, const void* bytes, int size, vesk_bitmap_t* bitmap) {
    *bitmap = {};
    if (!image_data) return false;
    if (image_data->format == vyr_image_format_unknown && bytes && size > 0)
        image_data->format = vyr_DetectImageFormat(bytes, (uint64_t)size);
    uint32_t width = 0, height = 0, frames = 0;
    bool readable = bytes && size > 0 && ShapeFormatIsKnown(image_data->format) && RecordNumber(image_data->width, kShapeMaxSide, &width) &&
                    RecordNumber(image_data->height, kShapeMaxSide, &height) &&
                    RecordNumber(image_data->frame_count, kShapeMaxFrames, &frames);
    // Raw pixels are as many as the record says: never more than the file holds.
    if (readable && image_data->format == vyr_image_format_rgba_raw) readable = (uint64_t)width * height * 4 <= (uint64_t)size;
    return readable && DecodeShapePixels((const uint8_t*)bytes, size, image_data->format, width, height, bitmap);
}

void AddDecodedShape(const char* name, vyr_image_data_s* image_data, vesk_bitmap_t* bitmap, const void* bytes, int size,
                     vyr_storage_map_t<ParticleShape>* map, ShapeImageStore* store) {
    if (!image_data || !bitmap || !map || !store) return;
    uint32_t width = 0, height = 0, frames = 0;
    const bool readable = bitmap->data && RecordNumber(image_data->width, kShapeMaxSide, &width) &&
                          RecordNumber(image_data->height, kShapeMaxSide, &height) &&
                          RecordNumber(image_data->frame_count, kShapeMaxFrames, &frames) &&
                          ShapeFramesFitSheet(bitmap->width, bitmap->height, frames, width, height);
    if (!readable) {
        free(bitmap->data);
        *bitmap = {};
        NoteUnreadableShape(name, image_data->image_hash);
        image_data->frame_count = 1.0f;
        if (!RecordNumber(image_data->width, kShapeMaxSide, &width)) image_data->width = 0.0f;
        if (!RecordNumber(image_data->height, kShapeMaxSide, &height)) image_data->height = 0.0f;
    }
    AddShapeFromLoader(name, map, store, image_data, bitmap, true, bytes, size > 0 ? (uint64_t)size : 0);
}

uint64_t AddShapeMemory(vyr_storage_map_t<ParticleShape>* map, ShapeImage* image, const char* name, const void* bytes, uint64_t size,
                        const float frame_size[2], uint64_t key) {
    if (!map) return 0;
    for (const ParticleShape& record : map->data)
        if (record.image == image) return 0;
    FillRecord(InsertRecord(map, bytes, size, key), image, name, frame_size, key);
    return key;
}

uint64_t AddAnimationMemory(vyr_storage_map_t<ParticleShape>* map, ShapeImage* image, const char* name, const void* bytes,
                            uint64_t size, const float frame_size[2], uint32_t frame_count, uint64_t key) {
    if (!map) return 0;
    ParticleShape& record = InsertRecord(map, bytes, size, key);
    FillRecord(record, image, name, frame_size, key);
    record.frame_regions = image ? image->regions : nullptr;
    record.frame_count = frame_count;
    return key;
}

uint64_t AddDefaultShape(Shapes* shapes, ShapeImage* image) {
    const uint64_t key = DefaultShapeKey();
    vyr_storage_map_t<ParticleShape>* map = &shapes->library_shapes;
    const uint32_t index = map->GetIndex(key);
    if (index != VYR_NONE && index < map->data.size) return map->data[index].key;
    // The record keeps the default shape's file, as a library saves it; the image is its pixels.
    const std::string& file = DefaultShapeFile();
    ParticleShape& record = InsertRecord(map, file.data(), file.size(), key);
    const float size[2] = {(float)kDefaultShapeSide, (float)kDefaultShapeSide};
    FillRecord(record, image, kDefaultShapeName, size, key);
    record.format = vyr_image_format_rgba_png;
    return key;
}

void AddShapeFromLoader(const char* name, vyr_storage_map_t<ParticleShape>* map, ShapeImageStore* store, vyr_image_data_s* image_data,
                        vesk_bitmap_t* bitmap, bool take_pixels, const void* bytes, uint64_t size) {
    if (!map || !store || !image_data) return;
    const uint32_t frames = image_data->frame_count >= 1.0f && image_data->frame_count <= (float)kShapeMaxFrames ? (uint32_t)image_data->frame_count : 0;
    const float frame_size[2] = {image_data->width, image_data->height};
    const uint64_t key = image_data->image_hash;
    ShapeImage* image;
    if (frames <= 1) {
        image = AddShapeImage(store, bitmap, take_pixels, frames, 0, 0, image_data->format);
        if (!image) return;
        AddShapeMemory(map, image, name, bytes, size, frame_size, key);
    } else {
        image = AddShapeImage(store, bitmap, take_pixels, frames, (uint32_t)image_data->width, (uint32_t)image_data->height, image_data->format);
        if (!image) return;
        AddAnimationMemory(map, image, name, bytes, size, frame_size, frames, key);
    }
    if (take_pixels && bitmap) bitmap->data = nullptr; // the image has them now
    vyr_SetImagePointer(image_data, image->regions);
    const uint32_t index = map->GetIndex(key);
    if (index == VYR_NONE || index >= map->data.size) return;
    map->data[index].format = image_data->format;
    AttachShapeBlockLevels(image, &map->data[index].file_bytes);
}

void ShapeLoader(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data) {
    Shapes* shapes = (Shapes*)user_data;
    if (shapes) LoadShape(name, image_data, bytes, size, &shapes->library_shapes, &shapes->library_shape_images);
}

void ShapeLoaderImporter(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data) {
    Shapes* shapes = (Shapes*)user_data;
    if (shapes) LoadShape(name, image_data, bytes, size, &shapes->import_shapes, &shapes->import_shape_images);
}

void PresetShapeLoader(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data) {
    Shapes* shapes = (Shapes*)user_data;
    if (shapes) LoadShape(name, image_data, bytes, size, &shapes->preset_shapes, &shapes->preset_shape_images);
}

static vesk_bitmap_t StbBitmap(uint8_t* pixels, int width, int height) {
    vesk_bitmap_t bitmap = {};
    if (!pixels) return bitmap;
    bitmap.width = (uint32_t)width;
    bitmap.height = (uint32_t)height;
    bitmap.channels = 4;
    bitmap.bytes_per_pixel = 4;
    bitmap.stride = (uint32_t)width * 4;
    bitmap.size = (uint64_t)width * height * 4;
    bitmap.format = vesk_format_r8g8b8a8_unorm;
    bitmap.data = pixels;
    return bitmap;
}

vesk_bitmap_t LoadSTBBitmap(const char* path) {
    vyr_stream_s bytes = {};
    if (path) vyr_ReadEntireFile(path, &bytes, false);
    const vesk_bitmap_t bitmap = bytes.size <= (uint64_t)INT32_MAX ? LoadSTBBitmapMemory(bytes.data, (int)bytes.size) : vesk_bitmap_t{};
    bytes.Free();
    return bitmap;
}

vesk_bitmap_t LoadSTBBitmapMemory(const void* bytes, int size) {
    if (!bytes || size <= 0) return {};
    const uint8_t* file = (const uint8_t*)bytes;
    int width = 0, height = 0, channels = 0;
    uint8_t* pixels = nullptr;
    if (IsPngFile(file, (uint64_t)size)) {
        // A PNG passes the shape decoder's checks: its chunks inside the file, its sides within
        // the limit and image data that inflates to the whole image.
        uint32_t decoded_width = 0, decoded_height = 0;
        pixels = DecodeShapePng(file, (uint64_t)size, 4, &decoded_width, &decoded_height, nullptr);
        width = (int)decoded_width, height = (int)decoded_height;
    } else if (stbi_info_from_memory(file, size, &width, &height, &channels) && width > 0 && height > 0 && (uint32_t)width <= kShapeMaxSide &&
               (uint32_t)height <= kShapeMaxSide) {
        pixels = stbi_load_from_memory(file, size, &width, &height, &channels, 4);
    }
    return StbBitmap(pixels, width, height);
}

} // namespace vyr_editor
