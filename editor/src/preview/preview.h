// The preview's records as the editor state holds them: the GPU resources that draw a library,
// ribbon drawing state, the mouse over the preview, export settings and GPU-check results. The
// particle-rendering subsystem fills them; renderer objects are kept as opaque handles here.
#pragma once

#include <stdint.h>

#include <string>

#include "vyrelight.h"

namespace vyr_editor {

// A renderer object as the editor keeps it before it is bound: an opaque handle, 0 for none.
typedef uint64_t RenderHandle;

// GPU resources that draw one library; the first field is the instance layer.
struct vyr_library_render_resources_s {
    RenderHandle instance_layer;
    RenderHandle shape_images;
    RenderHandle color_ramps;
    RenderHandle graph_lookups;
    uint32_t uploaded_shapes;
    uint32_t flags;
};

// Ribbon drawing state of one preview.
struct vyr_ribbon_renderer_s {
    RenderHandle vertex_buffer;
    RenderHandle index_buffer;
    uint32_t segment_count;
    uint32_t flags;
};

// The mouse as the preview gizmos use it.
struct vyr_mouse_t {
    float x, y;
    float delta_x, delta_y;
    float wheel;
    bool left_down, right_down, middle_down;
};

// One row of the GPU-versus-CPU check.
struct GPUValidationResult {
    std::string label;
    uint32_t gpu_count, cpu_count, matched_count;
    float worst_position_error, worst_velocity_error, worst_age_error_ms;
    uint32_t over_tolerance_count;
    int32_t verdict; // kGPUValidationPassed, kGPUValidationStragglers, anything else failed
};
constexpr int32_t kGPUValidationPassed = 2;
constexpr int32_t kGPUValidationStragglers = 1;

// Rebuilds the library's GPU shape list and uploads it for the resources.
void UpdateGPUImageData(vyr_library_render_resources_s* resources, vyr_library_s* library);
// Frees the resources' colour-ramp image collection and image and clears the handle.
void FreeColorRampImages(vyr_library_render_resources_s* resources);
// Copies the resource package's entry `name` into the stream; the package is opened on first use
// and kept open. False when the package cannot be read or the entry is missing or empty. The path
// argument is not read.
bool ReadResourceStream(const char* name, const char* path, vyr_stream_s* stream);
// Frees the resource package if it was opened.
void CloseResourcePackage();
// Where the resource package is read from ("resources.pkg" until set); closes an open one.
void SetResourcePackagePath(const char* path);

struct Editor;
// The frame graph of the main window for this frame: today the interface over the preview's
// background colour (the particle passes join it with the preview subsystem). Taken from the
// renderer's cache while its shape is unchanged; null when it cannot be built.
struct vesk_frame_graph_t* MainFrameGraph(Editor* editor);

// Switches the renderer's GPU timing queries on or off for the context.
void EnableGPUProfiling(void* context, bool enabled);

// Settings of one sprite export view.
struct ExportSettings {
    int32_t frame_count = 5;
    float scale = 1.0f;
    float speed = 1.0f;
    bool loop = true;
    bool seamless = true;
    bool auto_bounds = true;
    bool premultiply = true;
    uint32_t layout = 0;
    uint32_t color_option = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Settings of the preview camera that the camera controls copy and paste.
struct CameraSettings {
    float values[8];
    uint16_t view_mode;
};

} // namespace vyr_editor

namespace vyr_editor {

// A camera of the editor's views, until the renderer's camera takes its place.
struct CameraState {
    float position[3];
    float pitch, yaw, fov;
    float near_plane, far_plane;
    float view[16];
    float projection[16];
};

// An image region of the renderer's atlas as the interface draws it.
struct AtlasRegion {
    RenderHandle image;
    float uv0[2];
    float uv1[2];
    uint32_t width, height;
};

} // namespace vyr_editor
