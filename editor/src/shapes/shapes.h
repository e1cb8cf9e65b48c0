// Particle shapes of the editor: the images a library's emitters draw and the background encoder
// that converts shapes between formats. Their GPU image stores are render/shape_images.h; adding
// shapes is in shape_store.h; the encoder and its jobs in shape_encoder.h; what the shapes' operations
// reach of the rest of the editor in shape_context.h.
#pragma once

#include <stdint.h>

#include "render/shape_images.h"
#include "shape_files/shape_formats.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

struct PaneLayer;
struct PreviewRender;
struct ShapeContext;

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
    vesk_bitmap_t import_thumbnail;     // it at most kImportThumbnailSide on its longest side: what the dialog's picture is made of (malloc)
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
    vesk_bitmap_t held_import_thumbnail; // its thumbnail (malloc)
    ShapePixelAnalysis held_import_analysis; // its analysis
    vyr_str_t<256> held_import_name;    // the name it came with
    uint8_t held_assign_to_emitter;
    char suggested_import_name[64];     // the name typed in "Shape Name In Use"
    uint8_t name_in_use_open;           // "Shape Name In Use" is requested and open
    uint32_t import_read_job;           // the encoder's job reading the file chosen for import ("Reading Image" shows); 0 for none
    vyr_str_t<256> import_read_name;    // the name the shape read will get
    uint8_t import_read_assign;         // it goes to the edited emitter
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
    vyr_vector_t<uint64_t> shapes_to_delete = {}; // removed at the start of the next interface frame
    vyr_vector_t<uint64_t> shapes_to_reload = {}; // reloaded from their files at the start of the next interface frame
    vyr_vector_t<ParticleShape> undone_shapes = {}; // the shapes an undone import took out (file bytes owned), for its redo
    ShapePanel panel = {};
    ShapeConversionState conversion = {};
};

// Frees the file bytes of every shape and empties the map; with a generation counter, advances it
// (atomically) so that encoder jobs started on the old shapes are not applied.
void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation);
// The main-thread end of a load: decodes the new library's shape files into images of the
// library's store (through ShapeLoader) and uploads them with its colour ramps and rows to the
// preview's resources of the open library. (The caller has the preview forget its preset preview,
// which ran with the shapes that went.)
void FinishLoadingLibrary(Shapes* shapes, vyr_library_s* library, PreviewRender* render);
// The same for the import library, into the import store (through ShapeLoaderImporter) and the
// preview's resources of the import library.
void FinishImportingLibrary(Shapes* shapes, vyr_library_s* import, uint64_t import_default_key, PreviewRender* render);
// Gives back every shape and image store.
void ReleaseShapes(Shapes* shapes);

} // namespace vyr_editor
