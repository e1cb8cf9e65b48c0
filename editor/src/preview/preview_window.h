// The Preview window and the passes that show the preview: the window's tool bar and canvas, the
// camera popup, the interface callback that draws the tone-mapped target, and the tone-mapping
// pass that brings the HDR particles over the background.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

#include "document/post_processing_settings.h"

struct ImDrawList;
struct ImDrawCmd;

namespace vyr_editor {

struct EditContext;
struct Editor;
struct NameTables;
struct Preview;
struct PreviewContext;

constexpr const char* kTonemappedTarget = "Tonemapped Target";
constexpr const char* kCompositeTarget = "Composite Target";
constexpr const char* kPreviewTabTarget = "Preview Tab Target";
constexpr const char* kBackgroundTarget = "Background Target";

// Draws the "Preview" window; true when its content showed (the preview is visible this frame).
bool DrawPreview(Editor* editor);
// The popup "camera_controls" for the edited effect's camera settings, while it is open; the camera
// takes the settings at its end.
void DrawCameraControls(PreviewContext& context, vyr_preview_camera_settings_s& settings, vesk_camera_t& camera);
// The "View Mode" combo of a camera popup over the view-mode names; true, with the mode in *chosen,
// when the user picked another mode than `mode`.
bool ViewModeCombo(const NameTables* names, uint32_t mode, uint32_t* chosen);
// The popup "post_processing_controls" for a post-processing record (and the preview's bloom switch
// `bloom`), while it is open; its drags are as wide as the interface's scale `ui_scale` makes them.
void DrawPostProcessingControls(float ui_scale, bool* bloom, vyr_post_processing_t& settings);
// The widget tool bar inside the preview's tool bar: the transform-gizmo toggle and the outlines
// toggle (kept in the setting "draw_outlines").
void DrawWidgetToolBar(PreviewContext& context);
// Applies the render-selected-only toggle to the edited effect (only the edited emitter or ribbon
// renders while it is on) and refreshes the effect's emitters in the preview stage; a restart they
// need waits in the door's queue of `edit`, whose selection names the edited effect.
void UpdateEmittersRenderState(Preview* preview, const EditContext& edit);
// Interface draw callback of the preview image: points the preview region at the GUI pass's
// "Tonemapped Target" and draws it with the GUI's own pipeline.
void ImGuiPreviewTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

} // namespace vyr_editor
