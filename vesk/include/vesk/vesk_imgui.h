// vesk_imgui: the renderer's backend for Dear ImGui (1.86), kept apart from the core interface
// (vesk.h) as Dear ImGui keeps its own backends apart. A caller that draws its GUI with the renderer
// includes this header beside vesk.h; it declares the Dear ImGui types it uses and includes nothing
// of the library.
//
// Index of sections:
//   [SECTION] GUI backend
//   [SECTION] Profiler and memory windows
#pragma once

#include "vesk/vesk.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] GUI backend
//
// Draws Dear ImGui (1.86) with the renderer. A backend record owns one library context, the font
// atlas texture, the "pipeline_imgui" template with its shaders and a sampler. Per loop the caller
// calls vesk_imgui_UpdateTextures (before the library's new frame: it builds the font atlas on first
// use and again after a font change), builds its interface, and adds the GUI to its frame graph with
// vesk_imgui_BeginPass, connecting the returned render pass's output (the swapchain or an image).
// The whole draw data goes up in one staging copy per buffer into two transient buffers whose
// sizes resource providers set from the draw data at execution, so a cached graph keeps working as
// the GUI grows or shrinks. Texture identifiers are always addresses of vesk_atlas_region_t. Draw
// callbacks find a vesk_imgui_callback_data_t in their command's user-callback-data while the backend
// records; ImDrawCallback_ResetRenderState rebinds the GUI's pipeline, buffers and viewport. The
// library has no multiple viewports here: a backend draws its main viewport only.
//-------------------------------------------------------------------------------------------------

struct ImGuiContext;
struct ImGuiViewport;
struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;
struct vesk_imgui_t;
struct vesk_imgui_texture_t;

#define VESK_IMGUI_VERTEX_SIZE 20u      // bytes of one GUI vertex: 2 x f32 position, 2 x f32 uv, RGBA8 colour
#define VESK_IMGUI_INDEX_SIZE 4u        // bytes of one uploaded index (the library's 16-bit indices are widened)
#define VESK_IMGUI_VERTEX_BUFFER "Viewport Vertex Buffer" // transient vertex buffer of a GUI pass
#define VESK_IMGUI_INDEX_BUFFER "Viewport Index Buffer"   // transient index buffer of a GUI pass

// The 32-byte push-constant block of the GUI shaders.
struct vesk_imgui_push_constants_t {
    float transform[4];                 // scale x, scale y, translate x, translate y
    uint32_t texture_index;             // bindless index on binding 3 (2D arrays)
    uint32_t sampler_index;             // bindless index on binding 0
    uint32_t image_layer;               // array layer sampled
    uint32_t padding;                   // zero
};
static_assert(sizeof(vesk_imgui_push_constants_t) == 32 && offsetof(vesk_imgui_push_constants_t, texture_index) == 16 &&
                  offsetof(vesk_imgui_push_constants_t, image_layer) == 24,
              "the shaders' push block");

// One library viewport drawn by the backend (the main one).
struct vesk_imgui_viewport_t {
    vesk_context_t* context;            // renderer context of the viewport's window
    vesk_imgui_t* backend;              // the backend that draws it
    ImGuiViewport* gui_viewport;        // the library viewport
    vesk_imgui_push_constants_t push_constants; // transform written by the upload task, indexes per command
    vesk_buffer_t* vertex_staging[2];   // host-visible vertices, one per frame in flight
    vesk_buffer_t* index_staging[2];    // host-visible 32-bit indices, one per frame in flight
};

// The backend record: owned by the caller, zeroed by vesk_imgui_Initialise.
struct vesk_imgui_t {
    uint32_t header;                    // the renderer's mark of an initialised record
    vesk_context_t* context;            // the context of the main window
    vesk_device_t* device;              // that context's device
    ImGuiContext* gui_context;          // the library context made for this backend
    vesk_image_handle font_image;       // freed by vesk_imgui_Destroy when set (the caller's)
    vesk_image_handle extra_image;      // freed by vesk_imgui_Destroy when set (the caller's)
    vesk_pipeline_template_t* pipeline_template; // "pipeline_imgui"
    vesk_pipeline_layout_t* pipeline_layout;     // on the global bindless layout
    vesk_shader_handle vertex_shader;   // "imgui_vert"
    vesk_shader_handle fragment_shader; // "imgui_frag"
    uint32_t sampler_index;             // bindless index of the sampler (binding 0)
    vesk_sampler_handle sampler;        // the backend's sampler
    vesk_imgui_viewport_t* main_viewport; // the record of the library's main viewport
    vesk_imgui_texture_t* font_texture; // the font atlas's image and region; null until first built
};

// The backend data of one library texture (the font atlas).
struct vesk_imgui_texture_t {
    vesk_image_handle image;            // may be empty
    uint32_t bindless_index;            // of the image on binding 3
    vesk_atlas_region_t region;         // its address is the library's texture identifier
};

// What a draw callback finds in its command's UserCallbackData while the backend records.
struct vesk_imgui_callback_data_t {
    void* user_data;                    // the callback's own user data
    vesk_command_list_t* list;          // the command list being recorded
    vesk_pipeline_t** pipeline;         // the current-pipeline variable: a pipeline stored here is bound for later image commands
};

typedef void (*vesk_imgui_draw_callback_t)(const ImDrawList* list, const ImDrawCmd* command); // the library's draw callback

// Set-up and shutdown.
void vesk_imgui_Initialise(vesk_context_t* context, vesk_imgui_t* imgui); // context, shaders, sampler, pipeline template
void vesk_imgui_Destroy(vesk_imgui_t* imgui);                                      // frees the font texture, the caller's two images, the template and the library context
// Uploads width x height RGBA8 pixels as the font atlas texture (a new image each time, the old one
// freed once the GPU is done) and makes it the atlas's texture identifier. Nothing for no pixels.
void vesk_imgui_RebuildFontTexture(vesk_imgui_t* imgui, uint32_t width, uint32_t height, const void* pixels);

// Per frame.
void vesk_imgui_UpdateTextures(vesk_imgui_t* imgui);                    // builds and uploads the font atlas when it is new or was changed
bool vesk_imgui_HasGuiToDraw(vesk_imgui_t* imgui);                      // the library's draw data has vertices and indices
vesk_pass_node_t* vesk_imgui_BeginPass(vesk_imgui_t* imgui, vesk_imgui_viewport_t* viewport); // upload and render passes; the render pass left open, or null with nothing to draw
// The transient vertex (total vertices x 20 bytes) or index buffer (total indices x 4) that
// vesk_imgui_BeginPass declares, under the caller's name, for callers that build the passes
// themselves; a provider sizes it from the draw data at each execution, so keep the draw data where
// it is while the graph is cached. Null for null draw data.
vesk_resource_node_t* vesk_imgui_AddVertexResources(ImDrawData* draw_data, const char* name);
vesk_resource_node_t* vesk_imgui_AddIndexResources(ImDrawData* draw_data, const char* name);
void vesk_imgui_UploadImGuiPass(vesk_command_list_t* list, void* viewport);               // pass task: stages and uploads the draw data
void vesk_imgui_DrawImGuiViewportRenderPass(vesk_command_list_t* list, void* viewport);   // pass task: records the viewport from the pass's input buffers
void vesk_imgui_RecordViewport(vesk_command_list_t* list, vesk_imgui_viewport_t* viewport, vesk_buffer_t* vertex, vesk_buffer_t* index); // records every draw command
void vesk_imgui_RenderViewport(vesk_imgui_viewport_t* viewport);        // a whole frame of the viewport's context showing the GUI (or a blank pass)
vesk_imgui_viewport_t* vesk_imgui_AcquireViewport(vesk_device_t* device); // a zeroed viewport record from the device allocator
void vesk_imgui_FreeViewport(vesk_device_t* device, vesk_imgui_viewport_t* viewport);    // returns it

// Drawing helpers, inside a library frame.
// Fits the region into width x height, centred at the cursor (which does not move); the callback,
// when given, is queued before the image with the user data.
void vesk_imgui_DrawImage(vesk_atlas_region_t* region, float width, float height, vesk_imgui_draw_callback_t callback, void* user_data);
void vesk_imgui_DrawImage2(vesk_atlas_region_t* region, float width, float height); // a plain image of that size with the region's UVs
bool vesk_imgui_DrawButton(vesk_atlas_region_t* region, const char* id, float width, float height, int padding); // an image button; true when pressed
void vesk_imgui_DarkStyle(vesk_imgui_t* imgui);                           // the renderer's dark colour style on the backend's context

// Where vesk_imgui_DrawImage puts a region of region_width x region_height in a box of box_width x
// box_height: the offset from the box's corner and the drawn size.
struct vesk_imgui_image_fit_t {
    float x, y, width, height;
};
vesk_imgui_image_fit_t vesk_imgui_FitImage(uint32_t region_width, uint32_t region_height, float box_width, float box_height);
// The scissor of a clip rectangle (x1, y1, x2, y2 in GUI coordinates) on a screen of screen_width x
// screen_height pixels: false when nothing of it is on the screen.
bool vesk_imgui_ClipToScissor(const float clip[4], float display_x, float display_y, float scale_x, float scale_y,
                              uint32_t screen_width, uint32_t screen_height, vesk_rect_t* scissor);

//-------------------------------------------------------------------------------------------------
// [SECTION] Profiler and memory windows
//-------------------------------------------------------------------------------------------------

// Ready-made Dear ImGui windows of a context's figures, each opening its own auto-resizing window;
// call them between the GUI library's frame begin and end.
void vesk_imgui_DrawGPUProfileWindow(vesk_context_t* context);   // "GPU Profile": total, verdict, a tree of the smoothed GPU zones
void vesk_imgui_DrawCPUProfileWindow(vesk_context_t* context);   // "CPU Profile": the same for the CPU zones
void vesk_imgui_DrawProfileWindow(vesk_context_t* context);      // "Profile": both trees under one verdict
void vesk_imgui_DrawMemoryUsageWindow(vesk_context_t* context);  // "Memory Usage": host allocators, GPU pools, contexts and totals
