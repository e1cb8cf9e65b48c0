// The shape records of the editor's shape maps and the shape loader callbacks a library load calls
// for every shape file. A loaded record's sizes and frame count come from a library file: they are
// checked (NaN, negative, past the shape limits, frames that do not fit the decoded sheet, raw
// pixels past the file's bytes) before anything is computed or allocated from them, and a shape
// that fails is counted unreadable and kept without pixels, drawing blank. Also the default shape's
// image, and the shape maps and stores a library's load finishes and a library's end releases.
#include "shapes/shape_store.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>

#include "platform/file_paths.h"
#include "render/preview_render.h"
#include "render/render_resources.h"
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

// ---- The default shape's image, PNG bytes, bitmaps ----------------------------------------------

// clang-format off
#define W 0xFF, 0xFF, 0xFF, 0xFF
#define O 0x00, 0x00, 0x00, 0x00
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
    ShapeImage* image = AddShapeImage(store, &bitmap, true, 1, 0, 0, vyr_image_format_rgba_raw);
    if (!image) free(bitmap.data);
    if (image && !bitmap.data) image->owns_pixels = 0;
    return image;
}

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
    const uint32_t colour = bitmap->channels >= 3 ? 3 : bitmap->channels;
    const uint64_t pixels = bitmap->size / pixel;
    for (uint64_t i = 0; i < pixels && info.all_white; ++i)
        for (uint32_t c = 0; c < colour; ++c)
            if (bitmap->data[i * pixel + c] != 255) info.all_white = 0;
    return info;
}

// ---- The editor's maps and stores when a library goes --------------------------------------------

void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation) {
    if (generation) __atomic_fetch_add(generation, 1u, __ATOMIC_SEQ_CST);
    if (!shapes) return;
    for (ParticleShape& shape : shapes->data) shape.file_bytes.Free();
    shapes->data.free();
    shapes->map.free();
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
        if (index == VYR_NONE || index >= files->data.size || files->data.data[index].image) continue;
        // The loader finds the record under the same key and keeps its file: the map does not grow.
        const vyr_stream_s bytes = files->data.data[index].file_bytes;
        const int size = bytes.size <= (uint64_t)INT32_MAX ? (int)bytes.size : 0;
        loader(image.name.text, &image, bytes.data, size, shapes);
    }
}

void FinishLoadingLibrary(Shapes* shapes, vyr_library_s* library, PreviewRender* render) {
    decode_library_shapes(library, &shapes->library_shapes, shapes, ShapeLoader);
    UploadPendingShapeImages(&shapes->library_shape_images, &render->library_render_resources);
    PrepareColorRamps(library, &render->library_render_resources);
    UpdateGPUImageData(&render->library_render_resources, library);
}

void FinishImportingLibrary(Shapes* shapes, vyr_library_s* import, uint64_t import_default_key, PreviewRender* render) {
    decode_library_shapes(import, &shapes->import_shapes, shapes, ShapeLoaderImporter);
    UploadPendingShapeImages(&shapes->import_shape_images, &render->library_render_resources);
    PrepareColorRamps(import, &render->import_render_resources);
    if (import) vyr_UpdateLibraryShapeReferences(import, import_default_key); // the load's own links, no edit
    UpdateGPUImageData(&render->import_render_resources, import);
    render->import_set_library = import;
}

void ReleaseShapes(Shapes* shapes) {
    ClearShapes(&shapes->library_shapes, nullptr);
    ClearShapes(&shapes->import_shapes, nullptr);
    ClearShapes(&shapes->preset_shapes, nullptr);
    FreeShapeImageMemory(&shapes->library_shape_images);
    FreeShapeImageMemory(&shapes->preset_shape_images);
    FreeShapeImageMemory(&shapes->import_shape_images);
    shapes->shapes_to_delete.free();
    shapes->shapes_to_reload.free();
    ForgetKeptShapes(&shapes->undone_shapes);
    shapes->undone_shapes.free();
    shapes->conversion.requests.free();
    free(shapes->panel.import_bitmap.data);
    free(shapes->panel.import_thumbnail.data);
    free(shapes->panel.held_import_bitmap.data);
    free(shapes->panel.held_import_thumbnail.data);
    shapes->panel.import_bitmap = {};
    shapes->panel.import_thumbnail = {};
    shapes->panel.held_import_bitmap = {};
    shapes->panel.held_import_thumbnail = {};
    shapes->panel.import_read_job = 0; // the encoder is stopped with the shapes' owner
    // The preview texture is the renderer's, released with it (ReleaseImportPreview) while the device runs.
    shapes->panel.import_preview_image = {};
    shapes->panel.import_preview_region = {};
    shapes->panel.import_preview_pending = 0;
}

} // namespace vyr_editor
