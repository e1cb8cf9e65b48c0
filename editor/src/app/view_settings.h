// The view settings and the look of the interface: the preview's trail mode, zoom steps and pause,
// the interface scale ("dpi_factor"), the font atlas and the editor's colour style. The main menu
// bar and the keyboard shortcuts call these commands; the scale and the trail mode and zoom are kept
// in the settings ("dpi_factor", "preview_trail_mode", "preview_zoom"), the pause lasts for the run.
// The commands a key chord runs (trail mode, the zoom steps, pause) take the editor, whose command
// guard lets them run once per chord; the scale, the fonts and the start-up read take the view's
// context (view_context.h), the rest the records they touch. What the commands keep between frames
// is the interface record's ViewSettings (interface/interface.h).
#pragma once

#include <stdint.h>

#include "app/view_context.h"

namespace vyr_editor {

struct Editor;
struct Settings;
struct ViewSettings;

constexpr const char* kPauseNoticeTitle = "Notice";
constexpr const char* kPauseNoticeText =
    "Effect preview tab is now paused, tap P again to unpause, and use N while paused to move forward frame by frame";

// The preview zoom steps of the menu and the keys F1 to F9, smallest first.
constexpr float kZoomSteps[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
constexpr uint32_t kZoomStepCount = sizeof(kZoomSteps) / sizeof(kZoomSteps[0]);

// The interface scales the "Font Scale" menu offers: 100% to 200% in steps of 10.
constexpr uint32_t kFontScaleStepCount = 11;
// The scale of "Font Scale" item `step` (0 is 100%), computed from its percentage so that it reads
// back equal after the settings file's round trip.
float FontScaleStep(uint32_t step);
// Whether "dpi_factor" shows the scale of item `step` (compared as whole percentages).
bool FontScaleStepTicked(const Settings& settings, uint32_t step);

// Turns the preview's trail mode over and keeps it in "preview_trail_mode" (once per key chord).
void TrailMode(const ViewContext& view);
// Sets the preview zoom and keeps it in "preview_zoom" (once per key chord).
void SetPreviewZoom(const ViewContext& view, float zoom);
void MenuZoom25(const ViewContext& view);
void MenuZoom50(const ViewContext& view);
void MenuZoom75(const ViewContext& view);
void MenuZoom100(const ViewContext& view);
void MenuZoom150(const ViewContext& view);
void MenuZoom200(const ViewContext& view);
void MenuZoom300(const ViewContext& view);
void MenuZoom400(const ViewContext& view);
void MenuZoom500(const ViewContext& view);
// Pauses or unpauses the preview (once per key chord); pausing an empty preview says how to go on.
void MenuPause(const ViewContext& view);
// Keeps `scale` in "dpi_factor" and asks the main loop to apply it after this frame.
void MenuDPI(Settings* settings, ViewSettings* view, float scale);
// Applies "dpi_factor": the colour style afresh, every style size and the fonts scaled by it, the
// curve editor's sizes and the notifications' places follow; the menu bar is measured again.
void ApplyUIScale(const ViewContext& context);
// The main loop's part: applies the scale when an interface frame asked for it.
void ApplyRequestedUIScale(const ViewContext& context);
// Builds the font atlas from the resource package and applies the interface scale; once at start-up.
// False when a font or an icon glyph was missing (the interface runs on with what it has).
bool ResizeFonts(const ViewContext& context);
// Writes the editor's colour style, DarkStyle2, into the current GUI context's style; fields it does
// not name keep their values.
void DarkStyle2();
// Turns the tooltips on or off ("show_tool_tips").
void ToggleToolTips(Settings* settings);
// Reads the view settings kept in the settings (zoom, trail mode, scale) into the interface and the preview.
void LoadViewSettings(const ViewContext& context);

} // namespace vyr_editor
