// The Preview window and the passes that show the preview: the window's tool bar and canvas, the
// camera popup, the interface callback that draws the tone-mapped target, and the tone-mapping
// pass that brings the HDR particles over the background.
#pragma once

#include <stdint.h>

#include "vyrelight.h"
#include "vesk/vesk.h"

struct ImDrawList;
struct ImDrawCmd;

namespace vyr_editor {

struct Editor;
struct Preview;

constexpr const char* kTonemappedTarget = "Tonemapped Target";
constexpr const char* kCompositeTarget = "Composite Target";
constexpr const char* kPreviewTabTarget = "Preview Tab Target";
constexpr const char* kBackgroundTarget = "Background Target";

// Draws the "Preview" window; true when its content showed (the preview is visible this frame).
bool DrawPreview(Editor* editor);
// The popup "camera_controls" for the edited effect's camera settings, while it is open; the camera
// takes the settings at its end.
void DrawCameraControls(Editor* editor, vyr_preview_camera_settings_s& settings, vesk_camera_t& camera);
// Interface draw callback of the preview image: points the preview region at the GUI pass's
// "Tonemapped Target" and draws it with the GUI's own pipeline.
void ImGuiPreviewTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

// The 120 bytes the tone-mapping shader reads.
struct TonemapPushConstants {
    uint32_t source_index;       // "Composite Target" with bloom, else "Preview Tab Target"
    uint32_t background_index;   // "Background Target", when an input
    uint32_t sampler_index;
    float exposure, white_point, contrast, saturation;
    float vignette_strength, vignette_radius, chromatic_aberration;
    float lift[3];
    float gamma[3];
    float gain[3];
    float radial_blur;
    float blur_centre[2];
    float blur_falloff, blur_radius, blur_radius_falloff, sharpen;
    float inverse_size[2];
    uint32_t magenta_flag;
    uint32_t background_flag;
};
static_assert(sizeof(TonemapPushConstants) == 120, "the tone-mapping push constants are 120 bytes");

// The push constants with the post-processing defaults (no edited effect's settings applied).
TonemapPushConstants DefaultTonemapPushConstants();
// Makes the "Tonemap" pipeline template from the package's full-screen and tone-mapping shaders;
// false (drawing then skips the pass) when a shader is missing.
bool ConfigureTonemapPipeline(Preview* preview, vesk_device_t* device);
// Frees the template and its shaders.
void ReleaseTonemapPipeline(Preview* preview);
// Pass task of "Tonemap Pass" (user data: the editor): the source over the background, full target.
void DrawTonemap(vesk_command_list_t* list, void* editor);
// Pass task of "Background Pass" (user data: the editor): nothing to record; the target clears to
// the background colour.
void DrawBackground(vesk_command_list_t* list, void* editor);

} // namespace vyr_editor
