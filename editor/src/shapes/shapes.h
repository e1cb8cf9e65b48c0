// Particle shapes of the editor: the images a library's emitters draw, their GPU image stores, and
// the background encoder that converts shapes between formats. The shape records are filled by
// loading a library; the Shapes window, adding and importing shapes and the encoder's jobs are
// not built yet.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

struct Editor;
struct vyr_library_render_resources_s;

// The images of one library's shapes as the GPU holds them, with the CPU copies kept for uploads.
struct ShapeImageStore {
    vyr_vector_t<uint8_t> staging;     // pixel bytes waiting for upload
    vyr_vector_t<uint32_t> image_ids;  // renderer image of each shape, in shape order
};

// One particle shape known to the editor: its name, its frames and a copy of its file's bytes.
struct ParticleShape {
    vyr_str_t<256> name;
    uint64_t key;            // the shape's hash in the library
    uint32_t frame_count;
    uint32_t format;
    vyr_stream_s file_bytes; // the shape file as read, owned
};

// What an imported image's pixels turned out to be; each flag true until a pixel disproves it.
struct ShapePixelAnalysis {
    bool grey = true;
    bool opaque = true;
    bool white = true;
};

// The shapes of the open and the import library.
struct Shapes {
    vyr_storage_map_t<ParticleShape> library_shapes = {};
    vyr_storage_map_t<ParticleShape> import_shapes = {};
    uint32_t shape_generation = 0;        // advanced (atomically) whenever the open library's shapes go
    ShapeImageStore library_shape_images = {};
    ShapeImageStore import_shape_images = {};
    uint64_t default_shape_key = 0;        // the built-in shape of the open library; 0 until the shapes are loaded
    uint64_t import_default_shape_key = 0; // the same for the import library
};

// Stops the shape encoder's thread after its current job; nothing happens when it is not running.
void StopShapeEncoder();
// Shape conversions queued or running in the background encoder.
uint32_t ShapeEncodeCount();

// Frees the file bytes of every shape and empties the map; with a generation counter, advances it
// (atomically) so that encoder jobs started on the old shapes are not applied.
void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation);
// Returns every block a shape image store holds and leaves it empty.
void FreeShapeImageMemory(ShapeImageStore* store);
// Releases every shape image of a store and the colour ramps of a set of render resources.
void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Uploads the images added to the store since its last upload, bound to the resources' sampler.
void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Packs the library's colour-ramp bitmaps into the resources' colour-ramp image.
void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);
// Plots every colour ramp of the library afresh (equal ramps sharing a row) and, when the resources
// have a device, uploads them again.
void UpdateLibraryColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);
// Links an emitter or ribbon emitter to the library's shape of the key its shared settings name,
// or to the default shape (key `default_key`) when that shape is gone; its key is kept.
void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key);
// The main-thread end of a load: decodes the new library's shape files into render images and
// uploads them with its colour ramps and rows.
void FinishLoadingLibrary(Editor* editor);
// Gives back every shape and image store.
void ReleaseShapes(Shapes* shapes);

} // namespace vyr_editor
