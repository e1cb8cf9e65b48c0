// The shape records that point into the image stores (render/shape_images.h): the built-in default
// image, the shape records of a shape map, the shape loader callbacks a library load calls for every
// shape file, and adding shapes to the open library.
//
// Maps have no lock: a library load fills them on the file-operation thread only while
// the main thread keeps away (the request handshake); uploads and frees run on the main thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "document/edit_door.h"
#include "shapes/default_shape.h"
#include "shapes/shapes.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr uint32_t kDefaultShapeBytes = kDefaultShapeSide * kDefaultShapeSide * 4;
constexpr uint32_t kShapeMaxFrames = 256;                                    // most frames a loaded shape record may name

extern const uint8_t vyr_default_shape[kDefaultShapeBytes]; // an opaque white disc on transparent black, row by row from the top

// Three one-byte facts about a bitmap's pixels.
struct BitmapInfo {
    uint8_t all_white; // every colour byte is 255 (an empty bitmap counts as white)
    uint8_t second;    // always 1
    uint8_t third;     // always 0
};

// Adds the image of the default shape (8 x 8, raw RGBA) to the store.
ShapeImage* AddDefaultShapeImage(ShapeImageStore* store);
// stb_image_write's write callback into a vyr_stream_s: appends the bytes (nothing on no memory).
void SavePngToMemory(void* context, void* data, int size);
BitmapInfo GetBitmapInfo(const vesk_bitmap_t* bitmap); // whether every colour byte is 255, then 1 and 0

// ---- Shape records ---------------------------------------------------------------------------

// Adds (or refreshes) the still-shape record of `image` under `key`: a new record copies the file
// bytes; an existing one keeps its file, format and analysis. Returns `key`, or 0 (nothing changed)
// when a record of the map already points at the image.
uint64_t AddShapeMemory(vyr_storage_map_t<ParticleShape>* map, ShapeImage* image, const char* name, const void* bytes, uint64_t size,
                        const float frame_size[2], uint64_t key);
// The same for an animated shape of `frame_count` frames, without the check on the image.
uint64_t AddAnimationMemory(vyr_storage_map_t<ParticleShape>* map, ShapeImage* image, const char* name, const void* bytes,
                            uint64_t size, const float frame_size[2], uint32_t frame_count, uint64_t key);
// Gives the open library's shapes the default shape record for an image of AddDefaultShapeImage;
// returns the default shape's key (the same for every library).
uint64_t AddDefaultShape(Shapes* shapes, ShapeImage* image);
// The common body of the loader callbacks: an image of the bitmap in `store` and its record in
// `map`; the library record's host image pointer becomes the image's regions.
void AddShapeFromLoader(const char* name, vyr_storage_map_t<ParticleShape>* map, ShapeImageStore* store, vyr_image_data_s* image_data,
                        vesk_bitmap_t* bitmap, bool take_pixels, const void* bytes, uint64_t size);
// The two halves of a loader callback. DecodeRecordedShape checks a library record (sizes and
// frame count: NaN, negative, past the shape limits; raw pixels past the file's bytes), detects a
// format of 0 and decodes the file into `bitmap` (emptied first); false when the shape can't be read.
// AddDecodedShape adds the image of the decoded pixels (taken) and its record, once the record's
// frames fit the pixels' sheet; a shape without pixels, or whose frames do not fit, is counted
// unreadable and added without pixels, drawing blank.
bool DecodeRecordedShape(vyr_image_data_s* image_data, const void* bytes, int size, vesk_bitmap_t* bitmap);
void AddDecodedShape(const char* name, vyr_image_data_s* image_data, vesk_bitmap_t* bitmap, const void* bytes, int size,
                     vyr_storage_map_t<ParticleShape>* map, ShapeImageStore* store);
// Shape loader callbacks of the particle library's loaders (`user_data` is the editor's Shapes):
// the open library, the import library and the preset library. A shape file that does not decode,
// or whose record names a size or frame count out of range (NaN, negative, past the shape limits
// or past the file), is counted unreadable and added without pixels, drawing blank.
void ShapeLoader(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data);
void ShapeLoaderImporter(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data);
void PresetShapeLoader(const char* name, vyr_image_data_s* image_data, const void* bytes, int size, void* user_data);
// An image file or image bytes as an 8-bit RGBA bitmap (pixels from malloc; none on failure): a PNG
// through the shape decoder's checks (DecodeShapePng), another kind of image stb_image reads when its
// sides are within kShapeMaxSide.
vesk_bitmap_t LoadSTBBitmap(const char* path);
vesk_bitmap_t LoadSTBBitmapMemory(const void* bytes, int size);

// ---- Adding shapes to the open library ------------------------------------------------------

// A shape to add to the open library: its name, key, format, frame layout and file.
struct NewLibraryShape {
    const char* name;
    uint64_t key;
    uint32_t format;
    uint32_t frame_count; // 0 or 1 for a still shape
    uint32_t frame_width, frame_height;
    const void* file;
    uint64_t file_size;
};
// Adds a shape to the open library: an image of `pixels` (taken; may have none, drawing blank) in
// the library's store, pending upload, the editor's record, the library's shape record and the
// record of its file. The new record; null when there is no library or no memory.
ParticleShape* AddLibraryShape(ShapeContext& context, const NewLibraryShape& added, vesk_bitmap_t* pixels);
// Copies one import-library shape into the library, numbered when its name is taken (`numbered`
// says so); false when the library already has its image. The image stays pending: the caller uploads.
bool ImportShape(ShapeContext& context, const ParticleShape& source, bool* numbered);
// Copies every shape of a map, with a notice of the numbered ones, then uploads; the shapes added.
uint32_t ImportAllShapes(ShapeContext& context, const vyr_storage_map_t<ParticleShape>& map);
// Copies the shapes that emitters of a tree just copied from the import library draw, when the
// library lacks them; false when none was added. `added_keys`, when given, gets the key of each shape
// added. The caller's edit uploads them and links the emitters (ShapesChangedEdit's bits).
bool ImportShapesOfTree(ShapeContext& context, vyr_effect_descriptor_s* descriptor, vyr_vector_t<uint64_t>* added_keys = nullptr);
// Takes a library shape out (record, image, the library's shape and file records) into `kept`, file
// bytes and all, so that PutBackLibraryShapes can add it again; a shape a visible emitter draws,
// the default shape or one the library lacks stays. Whether it was taken. The caller's edit links
// the emitters that drew it to the default shape (ShapesChangedEdit's bits).
bool TakeOutLibraryShape(ShapeContext& context, uint64_t key, vyr_vector_t<ParticleShape>* kept);
// Adds the shapes TakeOutLibraryShape kept back to the library (numbered when a name is taken
// meanwhile) and empties `kept`; the shapes added. The caller's edit relinks the emitters that draw
// them and uploads them (ShapesChangedEdit's bits).
uint32_t PutBackLibraryShapes(ShapeContext& context, vyr_vector_t<ParticleShape>* kept);
// A library edit, shown as `show`, after shapes were added to or taken out of the open library: the
// door links every emitter to its shape again and the preview uploads the new images with the GPU
// shape rows at the frame's end.
Edit ShapesChangedEdit(EditShow show = EditShow_None);
// Frees the file bytes of kept shapes and empties the list.
void ForgetKeptShapes(vyr_vector_t<ParticleShape>* kept);
// Copies the import library's shape of a key and uploads it; false when nothing was added.
bool ImportOneShape(ShapeContext& context, uint64_t key);
// Copies the preset library's shape of a key into the open library (numbered when its name is
// taken) and uploads it; false when the library has it already or the presets lack it.
bool CopyPresetShape(ShapeContext& context, uint64_t key);

// A shape whose file could not be read: its name and key (the key finds its file's name).
struct UnreadableShape {
    std::string name;
    uint64_t key;
};
// Notes one shape whose file could not be read; any thread.
void NoteUnreadableShape(const char* name, uint64_t key);
// The shapes noted unreadable since the last take, in the order noted; the list starts again empty.
std::vector<UnreadableShape> TakeUnreadableShapes();
// The same, counted.
uint32_t TakeUnreadableShapeCount();

} // namespace vyr_editor
