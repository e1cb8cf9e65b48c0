// Particle shapes of the editor: the images a library's emitters draw, their GPU image stores, and
// the background encoder that converts shapes between formats. The image stores and adding shapes
// are in shape_store.h; the encoder and its jobs in shape_encoder.h; what the shapes' operations
// reach of the rest of the editor in shape_context.h.
#pragma once

#include <stdint.h>

#include "shape_files/shape_formats.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

struct Editor;
struct Preview;
struct ShapeContext;
struct vyr_library_render_resources_s;
struct ShapeImageStore;
struct ShapeKtx2Info;

// One image of a store: one GPU image (a 2D array, one layer per animation frame) and one atlas
// region per frame. One 16-byte aligned block from the particle library's allocator holds the
// record and, straight after it, its `frame_count` regions. The regions' address is the host image
// pointer the particle library keeps on its shape record.
struct ShapeImage {
    ShapeImageStore* store;       // the store that holds the image
    vesk_image_handle gpu_image;  // null until uploaded, and when creation failed
    uint32_t frame_count;         // animation frames, at least 1
    uint32_t frame_width;         // one frame in pixels
    uint32_t frame_height;
    vesk_bitmap_t bitmap;         // RGBA pixels: one frame or a sheet, left to right then top to bottom; gone after upload
    uint8_t owns_pixels;          // the image frees the bitmap's pixels (with free)
    vesk_atlas_region_t* regions; // frame i is region i and layer i
    uint32_t index;               // position in its store
    uint32_t format;              // vyr_image_format the shape is stored in
    ShapeKtx2Info* block_levels;  // block levels of a KTX2 shape file (freed with free); gone after upload
};

// The images of one library's shapes. Zeroed means empty; the images added since the last upload
// are always the last `pending` entries.
struct ShapeImageStore {
    vyr_vector_t<ShapeImage*> images;
    uint32_t pending;
};

// One particle shape known to the editor: its name, its image and frames and a copy of its file.
// Records are made from a zeroed record (analysis all true, not analysed).
struct ParticleShape {
    vyr_str_t<256> name;               // the file name with its extension
    vesk_atlas_region_t* region;       // the first frame's region (the image's regions)
    ShapeImage* image;
    uint32_t current_frame;            // frame shown while an animated shape's button is hovered
    vesk_atlas_region_t* frame_regions; // the image's regions when animated; null for a still shape
    uint32_t frame_count;              // 1 for a still shape
    vyr_str_t<256> label;              // a second copy of the name: the button label of animated shapes
    float size[2];                     // one frame's width and height in pixels
    vyr_stream_s file_bytes;           // the shape file as read (PNG, KTX2 or raw RGBA), owned
    uint64_t key;                      // the shape's hash in the library
    uint32_t format;                   // vyr_image_format of the file
    ShapePixelAnalysis analysis;
    uint8_t analysed;                  // 1 once `analysis` holds a finished analysis
};

// The Shapes window's own state and the shape import dialog's. Shapes are named by key, never by a
// pointer into a map that may move.
struct ShapePanel {
    vyr_str_t<256> rename_buffer;       // the name being typed in "Rename Shape"
    uint8_t rename_open;                // "Rename Shape" is requested and open
    uint64_t rename_key;                // the shape being renamed
    uint64_t delete_key;                // a shape in use waiting for "Delete Shape?" to be answered
    uint8_t delete_open;                // "Delete Shape?" is requested and open
    vesk_bitmap_t import_bitmap;        // the image being imported, RGBA (pixels from malloc)
    int32_t import_frame_width;
    int32_t import_frame_height;
    uint32_t import_frame_count;        // 1 to 256
    uint32_t import_format;             // the format the new shape is stored in
    vyr_str_t<256> import_name;
    uint8_t import_assign_to_emitter;   // the new shape goes to the edited emitter
    uint8_t import_dialog_open;         // "Import Shape" is requested and open
    float import_scale;                 // what "Scale" multiplies the image by, 0.1 to 16; 0 reads as 1
    ShapePixelAnalysis import_analysis; // of import_bitmap
    uint32_t import_preview_id;         // the newest preview asked for; a preview job answers only this one
    uint8_t import_preview_pending;     // a compressed preview is being made
    vesk_atlas_region_t import_preview_region; // what the dialog draws: the image as the chosen format will look
    vesk_image_handle import_preview_image;    // the preview texture; null until the first preview
    vesk_bitmap_t held_import_bitmap;   // an image waiting in "Shape Name In Use" for another name (pixels from malloc)
    vyr_str_t<256> held_import_name;    // the name it came with
    uint8_t held_assign_to_emitter;
    char suggested_import_name[64];     // the name typed in "Shape Name In Use"
    uint8_t name_in_use_open;           // "Shape Name In Use" is requested and open
    int32_t viewer_frame;               // the frame the "Shape Viewer" shows
    uint64_t viewer_key;                // the shape it shows
    uint8_t viewer_requested;           // the "Shape Viewer" opens in the next frame
};

// A shape and the format it is being converted to.
struct ShapeConversion {
    uint64_t key;
    uint32_t format;
};

// Conversions asked for and the two confirmation modals' state.
struct ShapeConversionState {
    vyr_vector_t<ShapeConversion> requests = {}; // asked for and not yet started; emptied by the next frame's step
    ShapeConversion pending = {};      // the conversion "Convert Shape Format" asks about
    vyr_str_t<256> pending_name;       // that shape's name, for the question
    uint8_t modal_open = 0;            // "Convert Shape Format" is requested
    uint8_t dont_ask = 0;              // its "Don't show me this again" box
    uint8_t convert_all_modal_open = 0; // "Convert All Shapes" is requested
    uint8_t convert_all_block_compressed = 0; // it converts to block-compressed formats rather than PNG
};

// The shapes of the open and the import library, their image stores and the deferred shape work.
struct Shapes {
    vyr_storage_map_t<ParticleShape> library_shapes = {}; // the open library's shapes
    vyr_storage_map_t<ParticleShape> import_shapes = {};
    vyr_storage_map_t<ParticleShape> preset_shapes = {}; // the preset library's, copied into the library with a preset
    uint32_t shape_generation = 0;         // advanced (atomically) whenever the open library's shapes go
    ShapeImageStore library_shape_images = {}; // the library's, imported and converted shapes
    ShapeImageStore preset_shape_images = {};
    ShapeImageStore import_shape_images = {};
    uint64_t default_shape_key = 0;        // the built-in shape of the open library; 0 until the shapes are loaded
    uint64_t import_default_shape_key = 0; // the same for the import library
    vyr_vector_t<uint64_t> shapes_to_delete = {}; // removed at the start of the next interface frame
    vyr_vector_t<uint64_t> shapes_to_reload = {}; // reloaded from their files at the start of the next interface frame
    ShapePanel panel = {};
    ShapeConversionState conversion = {};
};

// Frees the file bytes of every shape and empties the map; with a generation counter, advances it
// (atomically) so that encoder jobs started on the old shapes are not applied.
void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation);
// Releases every shape image of a store and the colour ramps of a set of render resources.
void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Uploads the images added to the store since its last upload on the resources' device, bound to
// their sampler.
void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources);
// Packs the library's colour-ramp bitmaps into the resources' colour-ramp image (one layer per
// bitmap, one blank layer when there are none), the previous image freed once the GPU is done.
void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);
// Plots every colour ramp of the library afresh (equal ramps sharing a row) and, when the resources
// have a device, uploads them again.
void UpdateLibraryColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources);
// Links an emitter or ribbon emitter to the library's shape of the key its shared settings name,
// or to the default shape (key `default_key`) when that shape is gone; its key is kept.
void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key);
// The main-thread end of a load: decodes the new library's shape files into images of the
// library's store (through ShapeLoader) and uploads them with its colour ramps and rows to the
// preview's resources of the open library.
void FinishLoadingLibrary(Shapes* shapes, vyr_library_s* library, Preview* preview);
// The same for the import library, into the import store (through ShapeLoaderImporter) and the
// preview's resources of the import library.
void FinishImportingLibrary(Shapes* shapes, vyr_library_s* import, Preview* preview);
// Gives back every shape and image store.
void ReleaseShapes(Shapes* shapes);

} // namespace vyr_editor
