// The emitter position gizmo: the designer drags one of the three axis arrows over the preview to
// move the edited particle or ribbon emitter's handle ("emitter_handle_x/y/z"); the preview
// follows during the drag and the release records one history entry. The arrows are drawn by the
// per-frame widget build (widget_geometry.h), which reads the hovered and active parts kept here.
#pragma once

#include "gizmos/widget_geometry.h"

namespace vyr_editor {

struct GizmoContext;

// The gizmo's state between frames: idle, or dragging one axis from where the drag began.
struct EmitterGizmo {
    vesk_widget_part_index hovered = vesk_widget_part_none; // the axis under the mouse ray
    vesk_widget_part_index active = vesk_widget_part_none;  // the axis being dragged
    bool dragging = false;
    vesk_vec3 start_centre = {};  // the gizmo centre when the drag began
    vesk_vec3 start_handle = {};  // the emitter handle when the drag began
    float start_parameter = 0.0f; // the ray's projection onto the dragged axis then
};

// One frame of the gizmo as the viewport sees it.
struct emitter_gizmo_input_t {
    bool shown;            // the gizmo is there: an effect and an emitter edited, the toggle on, not auto-centred, the preview drawn
    vesk_vec3 ray_origin;  // the mouse ray (PreviewMouseRay)
    vesk_vec3 ray_direction;
    vesk_vec3 effect_position; // where the edited effect sits in the preview
    vesk_vec3 handle;          // the emitter's handle now
    vesk_vec3 camera_position;
    bool preview_hovered;  // the mouse is over the preview image
    bool button_down;      // the left button is held
    bool button_pressed;   // the left button went down this frame
};
// What a frame of the gizmo did.
enum emitter_gizmo_event : int32_t {
    emitter_gizmo_idle = 0,     // nothing to write
    emitter_gizmo_moved = 1,    // the handle follows the drag: write `handle`
    emitter_gizmo_released = 2, // the drag ended: record the move as one history entry
    emitter_gizmo_dropped = 3,  // the gizmo went away mid-drag: nothing recorded, the handle stays
};

// The mouse ray through the cursor at (x, y) pixels of a preview image of width x height: from the
// camera through that point, or along -z from z = 10 in the 2D view.
void PreviewMouseRay(const vesk_matrix4* projection, const vesk_matrix4* view, vesk_vec3 camera_position, float x, float y, float width,
                     float height, bool view_2d, vesk_vec3* origin, vesk_vec3* direction);
// Runs one frame of the gizmo; for a move, `handle` receives the new handle.
emitter_gizmo_event StepEmitterGizmo(EmitterGizmo* gizmo, const emitter_gizmo_input_t& input, vesk_vec3* handle);

// What the preview gives the gizmo this frame besides the editor's selection.
struct emitter_gizmo_frame_t {
    bool widget_toggle;   // the widget toolbar's emitter gizmo toggle
    bool preview_drawn;   // the preview drew the edited effect in the last interface frame
    bool preview_hovered;
    bool view_2d;
    vesk_vec3 ray_origin, ray_direction;
    bool button_down, button_pressed;
};
// Once per rendered frame, before the widget build: hovers and drags the edited emitter's gizmo,
// writes its handle and brings it into the preview while dragging, and records the move as one
// history entry ("emitter offset") when the button is released.
void UpdateGizmoInteraction(const GizmoContext& context, EmitterGizmo* gizmo, const emitter_gizmo_frame_t& frame);
// The same for the Gizmos record's gizmo from ImGui's mouse over the preview canvas, as the Preview
// window calls it after its canvas and before the path tools. True when the gizmo takes the press (an
// arrow hovered or dragged): the Preview window's own click handling then does not move the effect.
bool UpdateEmitterGizmoFromMouse(const GizmoContext& context);
// True while the mouse is over one of the emitter gizmo's arrows or drags one.
bool EmitterGizmoBusy(const EmitterGizmo& gizmo);

} // namespace vyr_editor
