// The Preview window's canvas and the camera's mouse look, the playback tool bar's scrubber and
// bookmarks, the gradient editor's shape preview and the colour behind the particles. The preview
// holds one as `canvas`.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

#include "preview/cursor_lock.h"
#include "render/pipelines.h"

namespace vyr_editor {

// What the preview shows behind the particles until the settings say otherwise: the defaults of
// "background_color_red", "background_color_green" and "background_color_blue".
constexpr float kDefaultBackgroundColor[4] = {0.094f, 0.11f, 0.12f, 1.0f};

// The shape preview beside a gradient bar: the edited emitter's particle shape, one frame tinted
// through its colour ramp, drawn by "Draw Shape Preview" into "Shape Target" (the size of one frame)
// and shown by the interface through `region`. The gradient editor fills it each frame it draws.
struct ShapePreview {
    vesk_atlas_region_t region = {}; // "Shape Target" as the interface draws it
    ShapePreviewPush push = {};      // what the pass draws
    bool ready = false;              // `push` names a shape this frame; else the pass draws nothing
};

struct PreviewCanvas {
    // The Preview window's canvas and the camera's mouse look (viewport/preview_window.cpp, preview_camera.cpp).
    float preview_size[2] = {1.0f, 1.0f};  // the canvas in pixels, each at least 1
    float target_size[2] = {1.0f, 1.0f};   // the render target: max(1, canvas / "preview_texture_scale")
    float canvas_position[2] = {};         // top-left corner of the canvas on the screen
    bool preview_hovered = false;          // the mouse is over the canvas, or a look that began there goes on
    bool positioning = false;              // the left button moves the effect (cleared when it is up)
    bool canvas_pressed = false;           // the left button is held on the canvas (the main loop places the effect)
    bool effect_placed = false;            // the last press placed the effect on its ray
    bool render_selected_only = false;     // draw only the selected emitter or ribbon of the edited effect
    bool show_gizmo = false;               // the widget tool bar's emitter-gizmo toggle (off at start)
    bool draw_outlines = false;            // copy of the setting "draw_outlines": outlines of area and line emitters
    // The playback tool bar's scrubber and bookmarks.
    float scrub_time_ms = 0.0f;            // the scrubber's value
    float clicked_time_ms = 0.0f;          // the time under a right click on the scrubber ("Insert bookmark")
    int32_t context_bookmark = -1;         // the bookmark whose popup is open, -1 none
    int32_t dragged_bookmark = -1;         // the bookmark held by the left button, -1 none
    bool bookmark_moved = false;           // the held bookmark was dragged past the threshold
    bool scrub_advanced = false;           // the last scrubber edit moved the effect forward
    uint32_t seed_field = 0;               // the seed field's value
    vyr_camera_settings_s camera_clipboard = {}; // the camera popup's copied settings
    bool camera_clipboard_full = false;          // something was copied (paste is offered)
    bool camera_look = false;              // the right button turns the camera
    float mouse_sensitivity = 0.05f;       // copy of the setting "camera_mouse_sensitivity"
    CursorLock cursor_lock;                // the cursor captured for a look or an endless drag
    float update_lerp = 0.0f;              // the fixed-step timer's interpolation factor after this frame's ticks
    vesk_atlas_region_t preview_region = {}; // the preview's tone-mapped target as the interface draws it
    ShapePreview shape_preview;              // the gradient editor's shape preview
    float background_color[4] = {kDefaultBackgroundColor[0], kDefaultBackgroundColor[1], kDefaultBackgroundColor[2], 1.0f}; // behind the particles
};

} // namespace vyr_editor
