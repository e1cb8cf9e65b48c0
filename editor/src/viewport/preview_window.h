// The Preview window and the passes that show the preview: the window's tool bar and canvas (and a
// press on it placing the effect), the camera popup, the interface callback that draws the
// tone-mapped target, and the tone-mapping pass that brings the HDR particles over the background.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

struct ImDrawList;
struct ImDrawCmd;

namespace vyr_editor {

struct PreviewContext;

constexpr const char* kTonemappedTarget = "Tonemapped Target";
constexpr const char* kCompositeTarget = "Composite Target";
constexpr const char* kPreviewTabTarget = "Preview Tab Target";
constexpr const char* kBackgroundTarget = "Background Target";

// Draws the "Preview" window; true when its content showed (the preview is visible this frame).
bool DrawPreview(PreviewContext& context);
// The popup "camera_controls" for the edited effect's camera settings, while it is open; the camera
// takes the settings at its end.
void DrawCameraControls(PreviewContext& context, vyr_preview_camera_settings_s& settings, vesk_camera_t& camera);
// The widget tool bar inside the preview's tool bar: the transform-gizmo toggle and the outlines
// toggle (kept in the setting "draw_outlines").
void DrawWidgetToolBar(PreviewContext& context);
// Places the edited effect under the mouse while the left button is held over the canvas (once per
// update): on the clicked ray, or at the camera when it is attached there; the first call of a
// press restarts the effect (through the door's queue) and every call holds trail mode off for its
// seconds. Nothing in the sprite-sheet view or while a path is edited (the context's path tools):
// false then; true when the press was taken, and the caller holds the autoplay at its start.
bool HandlePreviewMouseDown(const PreviewContext& context);
// Interface draw callback of the preview image: tone-maps the preview straight into the window under
// the canvas when the GUI pass reads its HDR target, else points the preview region at the GUI
// pass's "Tonemapped Target" and draws it with the GUI's own pipeline.
void ImGuiPreviewTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

} // namespace vyr_editor
