// Trail mode: the edited effect moves continuously across the preview along a slow figure so that
// its trailing particles show. The figure follows the camera: in perspective it keeps a constant
// distance in front of it, in the isometric and flat views it stays inside the canvas, away from
// its edges; an effect moved by something else (a click, a drag) becomes the figure's new centre.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

namespace vyr_editor {

struct Selection;
struct Preview;

// Seconds a click in the preview holds trail mode off.
constexpr int32_t kTrailHoldOffSeconds = 4;
// A preview narrower or lower than this leaves the effect where it is.
constexpr float kTrailMinimumSide = 32.0f;

// Where trail mode stands (the preview keeps one).
struct TrailFigure {
    bool active = false;          // the figure runs
    vyr_vec3_t anchor = {};       // the figure's centre
    float start_time_s = 0.0f;    // the running clock when the figure began
    vyr_vec3_t last_position = {}; // where trail mode put the effect last
};

// What one step of the figure sees: the view mode and camera, the canvas in pixels, the effect z
// offset (the distance of the figure in perspective).
struct TrailView {
    uint32_t view_mode;
    const vesk_camera_t* camera;
    float width, height;
    float effect_z_offset;
};

// Moves the effect at `position` one frame along the figure (running clock and frame time in
// seconds); true when it moved it. A position that differs from the last one trail mode set starts
// the figure over around it; axes that are not finite end it.
bool StepTrailMode(TrailFigure* trail, const TrailView& view, vyr_vec3_t* position, float clock_s, float frame_s);
// Trail mode for the Preview window, once per interface frame: while the setting is on, no click
// holds it off, the preview runs an effect that is not attached to the camera and no path is edited,
// moves the preview effect along the figure; true when it moved it. `settings` are the preview camera
// settings in use (none: trail mode rests).
bool UpdateTrailModePosition(Preview* preview, const vyr_preview_camera_settings_s* settings, const Selection* selection, float frame_s);

} // namespace vyr_editor
