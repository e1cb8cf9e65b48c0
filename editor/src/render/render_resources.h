// The GPU resources that draw one effect library: its instance layer and pipelines, the uniform
// buffer with camera and timer, the storage buffers of GPU shape rows and particle-property rows, the
// colour-ramp image and the store of the library's shape images; and the operations that keep them
// current with the library (shape loading and upload, colour ramps, row uploads).
//
// Everything here runs on the main thread. Uploads block until the GPU has the bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "render/block_shapes.h"

namespace vyr_editor {

struct vyr_graph_lookup_buffers_s;

// Sizes and names of a render-resource set.
constexpr uint32_t kInstanceBytes = 48;            // one particle instance (the library's instance row)
constexpr uint32_t kLayerInstanceCapacity = 50000; // instances the layer holds before it grows
constexpr uint32_t kShapeRowBytes = 48;            // one GPU shape row
constexpr uint32_t kPropertyRowBytes = 32;         // one particle-property row
constexpr uint64_t kInitialShapeRowBufferBytes = 48000;
constexpr uint64_t kInitialPropertyBufferBytes = 32000;
constexpr uint32_t kRibbonVertexBytes = 32;        // one ribbon vertex
constexpr uint32_t kColorRampSide = VYR_COLOR_RAMP_SIZE;            // a ramp bitmap is one layer of this side
constexpr uint32_t kColorRampFormat = vesk_format_r16g16b16a16_sfloat; // half-float RGBA
constexpr uint32_t kShapeImageStoreInitialCapacity = 64;
constexpr uint32_t kSampledArrayBinding = 3;       // bindless binding of 2D-array views
constexpr double kPreviewUpdatesPerSecond = 60.0;
constexpr float kPreviewFieldOfViewDegrees = 60.0f;
constexpr float kPreviewNearPlane = 0.1f;
constexpr float kPreviewFarPlane = 10000.0f;

// The uniform record every preview and export shader reads (mirrored in the shaders' common
// include). The camera writer fills the time and alpha; the set's own update fills the rest.
struct vyr_uniform_record_s {
    vesk_matrix4 view;            // look-at from the camera position along its front vector
    vesk_matrix4 projection;      // perspective with [1][1] negated (y down in the target)
    float target_width;           // the drawn target (swapchain) in pixels
    float target_height;
    uint32_t preview_time_ms;     // the preview's running time in milliseconds
    float alpha;                  // the fixed-step timer's interpolation factor
    float update_time_ms;         // one fixed update in milliseconds
    uint32_t reserved[3];
};
static_assert(sizeof(vyr_uniform_record_s) == 160, "the uniform record is 160 bytes");
static_assert(offsetof(vyr_uniform_record_s, projection) == 64 && offsetof(vyr_uniform_record_s, target_width) == 128 &&
                  offsetof(vyr_uniform_record_s, preview_time_ms) == 136 && offsetof(vyr_uniform_record_s, alpha) == 140 &&
                  offsetof(vyr_uniform_record_s, update_time_ms) == 144,
              "uniform record layout, as the shaders read it");

// The push constants of every particle draw, in the shaders' order.
struct vyr_push_constants_s {
    uint32_t color_ramp_index;
    uint32_t image_data_index;
    uint32_t particle_properties_index;
    uint32_t sampler_index;
    uint32_t instance_buffer_index; // the layer's other instance set
    uint32_t unused;
    uint32_t uniform_index;         // the current frame in flight's uniform buffer
};
static_assert(sizeof(vyr_push_constants_s) == 28, "28 bytes of push constants");

// The shape images of a set, in load order; the pending ones (added since the last upload) are the
// last `pending` entries.
struct vyr_render_image_store_s {
    vyr_render_image_s** images;
    uint32_t count, capacity;
    uint32_t pending; // added since the last upload
    uint32_t removed; // removed since the last refresh
    uint32_t failed;  // entries the loader could not decode
};

// Everything the GPU needs to draw the particles of one library.
struct vyr_library_render_resources_s {
    vesk_layer_handle layer;                   // "Vyrelight Layer", 48-byte instances per frame in flight
    vesk_shader_handle fragment_shader;
    vesk_shader_handle vertex_shader;
    vesk_pipeline_template_t* pipeline;        // "Vyrelight pipeline"
    vesk_pipeline_template_t* ribbon_pipeline; // "ribbon render pipeline"
    vesk_shader_handle ribbon_vertex_shader;
    vesk_shader_handle ribbon_fragment_shader;
    vesk_shader_handle ribbon_compute_shader;
    vesk_compute_handle ribbon_compute;        // "ribbon_emitters"
    vesk_image_handle color_ramps;             // the colour-ramp array image, one layer per ramp bitmap; null when none
    uint32_t color_ramp_layers;                // layers of the colour-ramp image
    uint32_t color_ramp_rows;                  // the colour rows the library had handed out when the image was built from it
    vesk_sampler_handle sampler;               // linear, clamp to edge
    uint32_t color_ramp_index;                 // bindless index of the colour-ramp image (2D-array binding)
    uint32_t image_data_index;                 // bindless storage index of the shape-row buffer
    uint32_t sampler_index;
    uint32_t particle_properties_index;        // bindless storage index of the property-row buffer
    vesk_uniform_buffer_handle uniform_buffer; // "vyr uniform", 160 bytes per frame in flight
    vesk_buffer_t* particle_properties;        // 32-byte rows
    vesk_buffer_t* image_data;                 // 48-byte GPU shape rows
    vesk_camera_t camera;
    vesk_timer_t timer;                        // fixed step at 60 updates a second
    vesk_execution_timeline_t* timeline;
    vesk_vec4 frustum_planes[6];               // written by every uniform update
    vesk_buffer_t* sprite_data;                // recorded sprites of a finalised animation manager, 48-byte rows
    vesk_buffer_t* emitter_properties;         // its emitter-property rows, 32 bytes each
    uint32_t sprite_data_index;                // their bindless storage indexes
    uint32_t emitter_properties_index;
    vesk_device_t* device;
    vesk_context_t* context;
    vyr_render_image_store_s images;
};

// Creates a set on the context with the given shaders (any may be null: what needs it then fails to
// build when first used). Creation failures are logged, never fatal.
void vesk_vyr_InitVyrelightRenderResources(vesk_context_t* context, vyr_library_render_resources_s* resources,
                                           vesk_shader_handle vertex_shader, vesk_shader_handle fragment_shader,
                                           vesk_shader_handle ribbon_vertex_shader, vesk_shader_handle ribbon_fragment_shader,
                                           vesk_shader_handle ribbon_compute_shader);
// Frees everything the set made (its shape images too) and zeroes it; the shaders stay the caller's.
void vesk_vyr_FreeVyrelightRenderResources(vyr_library_render_resources_s* resources);
// Rebuilds the current frame in flight's uniform record and the frustum planes from the camera.
void vesk_vyr_UpdateUniformBuffer(vesk_context_t* context, vyr_library_render_resources_s* resources);
// The uniform record the set's camera and timer give for a target of the context's size.
vyr_uniform_record_s vesk_vyr_UniformRecord(vesk_context_t* context, vyr_library_render_resources_s* resources);
// The push constants of a particle draw from the set's indexes and the layer's other instance set;
// with `looks`, the colour ramps, shapes, particle properties and sampler are that set's (a library
// whose particles are drawn on another set's layer).
vyr_push_constants_s vesk_vyr_PushConstants(vyr_library_render_resources_s* resources, const vyr_library_render_resources_s* looks = nullptr);

// Shape loader callback of the particle library: decodes one shape file's bytes into a new pending
// store entry. A shape it cannot decode stays as a failed entry (drawn as the default image).
void vesk_vyr_ShapeLoader(const char* name, vyr_image_data_s* image, const void* data, int size, void* resources);
// UV callback of the particle library: a frame's half-texel-inset UVs and texture word.
void vesk_vyr_GetUV(void* render_image, vyr_gpu_image_data_s* row, int frame);
// Shape remover callback of the particle library: drops the shape's render image from the store.
void vesk_vyr_ShapeRemover(vyr_image_data_s* image, void* resources);
// Uploads the store's pending images (one staging buffer, one command buffer) and gives each its
// bindless index; CPU pixels are freed. Returns how many images were created.
uint32_t vesk__vyr_upload_pending_shapes(vyr_library_render_resources_s* resources);
// Bytes an entry takes in the upload's staging buffer (0 for a failed entry or one without data).
uint64_t vesk__vyr_shape_staging_bytes(const vyr_render_image_s* entry);
// Writes an entry's staging bytes (vesk__vyr_shape_staging_bytes of them): block levels as they
// are, pixel frames cut from the bitmap's grid of frame-sized cells, clipped at its edges.
void vesk__vyr_stage_shape(const vyr_render_image_s* entry, uint8_t* target);
// Records, on an open immediate command buffer, the creation of an entry's GPU image (into
// entry->image) and its fill from the staging buffer at `offset` (16-byte aligned): block levels one
// after another, or pixel frames with a made mip chain; left ready to sample. False (and the line
// "Unable to create an image for a particle shape...") when the image cannot be made.
bool vesk__vyr_upload_render_image(vesk_device_t* device, vesk_queue_t* queue, vesk_buffer_t* staging, uint64_t offset,
                                   vyr_render_image_s* entry);
// Frees every shape image of the store (GPU images deferred) and empties it.
void vesk_vyr_FreeLibraryImages(vyr_library_render_resources_s* resources);
// Releases a sampled image's bindless indexes, frees it (deferred) and nulls the handle.
void FreeSampledImage(vesk_device_t* device, vesk_image_handle* handle);
// Rebuilds the library's GPU shape list and uploads it for the resources.
void UpdateGPUImageData(vyr_library_render_resources_s* resources, vyr_library_s* library);
// Frees the resources' colour-ramp image (deferred), gives back its index and clears the handle.
void FreeColorRampImages(vyr_library_render_resources_s* resources);

// Builds the colour-ramp image from the library's ramp bitmaps (one layer each, at least one),
// replacing the old image (freed deferred). False, keeping the old one, when it cannot be made.
bool vesk__vyr_build_color_ramps_texture(vyr_library_render_resources_s* resources, vyr_library_s* library);
// The same from any list of `count` ramp bitmaps, `bitmap_at` giving each (a library's or an
// animation manager's); a bitmap of the wrong size or format refuses the whole list with a line.
bool vesk__vyr_build_ramp_image(vyr_library_render_resources_s* resources, uint32_t count,
                                const vyr_bitmap_s* (*bitmap_at)(void* source, uint32_t i), void* source);
// After a colour edit: re-uploads only the edited ramp's row (the graph list's colour-ramp location)
// when its bitmap is already a layer of the image, else rebuilds the whole image. The call the
// history's change processing makes after re-plotting the list's ramp.
bool vesk_vyr_UpdateColorRampRow(vyr_library_render_resources_s* resources, vyr_library_s* library, uint32_t location);

// Copies the shape rows into the set's shape-row buffer, growing it in 48-byte rows. False, keeping
// the old contents and index, when the buffer cannot grow or the rows are malformed.
bool vesk_vyr_UpdateVyrelightImageData(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_gpu_shapes_s* shapes);
// Copies the library's particle-property rows into the set's property buffer, growing it in 32-byte
// rows; the call the history's change processing makes after an edit of an emitter's GPU properties.
// The rows name colour-ramp rows: when the library has handed out rows since the set's colour-ramp
// image was built (an emitter copied into it took rows of its own), the image is built again first.
bool vesk_vyr_UpdateVyrelightParticleProperties(vesk_context_t* context, vyr_library_render_resources_s* resources,
                                                vyr_library_s* library);
// The growing upload behind both: `bytes` of whole `unit`-byte rows into *buffer, renewing *index
// (the old one released deferred) when the buffer moved or grew. `what` names the buffer in the
// refusal message; `grow_failure` is printed (with the size) when the buffer cannot grow.
bool vesk__vyr_upload_rows(vesk_context_t* context, vesk_buffer_t** buffer, uint32_t* index, const void* rows, uint64_t bytes,
                           uint32_t unit, const char* what, const char* grow_failure);

// ---- Loading a library or sprite data for a host ------------------------------------------------
// What a game (or a tool other than the editor) calls to bring a library's particles to the GPU:
// load, then finalise; refresh after the files on disk changed. Everything runs on the calling
// thread and waits for its copies.

// Loads the package file or library folder at `path` with this set's shape loader and UV lookup and
// uploads its shapes; the library (its load flags in its error status), null only without memory.
vyr_library_s* vesk_vyr_LoadLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, const char* path);
// Loads a ".vyrsd" sprite-data file into `manager` with this set's shape loader; its shapes are
// uploaded when everything loaded. The load's result flags, 0 when everything loaded.
uint32_t vesk_vyr_LoadSpriteData(vesk_context_t* context, vyr_library_render_resources_s* resources, const char* path,
                                 vyr_animation_manager_s* manager);
// Makes a loaded library drawable: its colour-ramp image, its GPU shape rows and its particle
// properties uploaded into the set.
void vesk_vyr_FinaliseLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_library_s* library);
// Makes loaded sprite data drawable: the manager's colour ramps, its GPU shape rows (built into
// `shapes` and uploaded), its sprite rows and emitter properties in storage buffers of their own
// with bindless indexes (those of an earlier finalise released once no frame can read them).
// False when something could not be made (said on standard output).
bool vesk_vyr_FinaliseSpriteData(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_animation_manager_s* manager,
                                 vyr_gpu_shapes_s* shapes);
// Re-reads the library from its file or folder and brings the set up to date: new shapes uploaded,
// removed ones freed, shape rows, colour ramps and properties rebuilt, and the graph lookups (when
// given) marked to be sent again. The outcome in `result`; 1 when anything changed, else 0.
uint32_t vesk_vyr_RefreshLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_library_s* library,
                                 vyr_graph_lookup_buffers_s* lookups, vyr_refresh_result_s* result);

} // namespace vyr_editor

namespace vyr_editor {

// Starts one particle instruction on the set's layer with the set's pipeline and push constants and
// copies the instances into it: the layer's draw result (0 copied, 1 grown, 2 growing failed, when
// nothing was copied). The caller resets the layer once per frame first. `looks` as for the push constants.
uint32_t vesk_vyr_RenderInstances(vyr_library_render_resources_s* resources, const void* instances, uint32_t count,
                                  const vyr_library_render_resources_s* looks = nullptr);
// Pass task: draws every instruction of the set's layer (6 vertices per instance).
void vesk_vyr_DrawParticleLayer(vesk_command_list_t* list, void* resources);

} // namespace vyr_editor
