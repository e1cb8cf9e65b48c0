// The emitter position gizmo (see emitter_gizmo.h).
#include "gizmos/emitter_gizmo.h"

#include <stdio.h>

#include <imgui.h>

#include "gizmos/gizmo_context.h"
#include "gizmos/gizmos.h"
#include "gizmos/widget_maths.h"
#include "interface/widget_edits.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_instances.h"
#include "settings/preview_modes.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// Lets the mouse drag an emitter's handle along one axis and turns each frame's outcome into an
// edit. UpdateEmitterGizmoFromMouse gathers the mouse ray and buttons, UpdateGizmoInteraction adds
// the edited emitter and the camera, and StepEmitterGizmo advances the drag and reports an event,
// which then becomes a live edit, a recorded one or nothing. The EmitterGizmo carries the drag
// between frames, so the step has to run each frame with the same object. StepEmitterGizmo writes
// no emitter itself, which keeps the drag logic apart from the editing.
vesk_vec3 axis_of(vesk_widget_part_index part) {
    switch (part) {
    case vesk_widget_part_x: return v3(1, 0, 0);
    case vesk_widget_part_y: return v3(0, 1, 0);
    case vesk_widget_part_z: return v3(0, 0, 1);
    default: return v3(0, 0, 0);
    }
}

// The start values can stay as they are: they are read during a drag, and beginning one sets them
// again.
void reset(EmitterGizmo* gizmo) {
    gizmo->dragging = false;
    gizmo->hovered = gizmo->active = vesk_widget_part_none;
}

} // namespace

void PreviewMouseRay(const vesk_matrix4* projection, const vesk_matrix4* view, vesk_vec3 camera, float x, float y, float width, float height,
                     bool view_2d, vesk_vec3* origin, vesk_vec3* out_direction) {
    const vesk_vec3 p = vesk_ScreenRay(projection, view, x, y, width, height);
    // The flat view looks straight down z, so the ray keeps the cursor point's x and y and doesn't
    // depend on the camera position.
    if (view_2d) {
        *origin = v3(p.x, p.y, 10.0f);
        *out_direction = v3(0, 0, -1);
        return;
    }
    *origin = camera;
    const vesk_vec3 d = sub(p, camera);
    // A cursor point that falls on the camera gives no direction, so the tiny vector is returned
    // as it is instead of being divided by nearly zero.
    const float l = length(d);
    *out_direction = l > 1e-8f ? mul(d, 1.0f / l) : d;
}

emitter_gizmo_event StepEmitterGizmo(EmitterGizmo* gizmo, const emitter_gizmo_input_t& in, vesk_vec3* handle) {
    // This comes before any hit test, so a gizmo that is hidden mid-drag ends the drag at once.
    // The handle keeps what the earlier moves wrote.
    if (!in.shown) {
        const bool was_dragging = gizmo->dragging;
        reset(gizmo);
        return was_dragging ? emitter_gizmo_dropped : emitter_gizmo_idle;
    }
    const vesk_vec3 centre = add(in.effect_position, in.handle);
    // The size follows the camera distance, and the grab tolerance below is 8 percent of it, so
    // the arrows stay about as easy to hit from near and far: at a distance of 10 the size is 1.5
    // and the tolerance 0.12.
    const float size = clampf(0.15f * length(sub(in.camera_position, centre)), 0.1f, 5.0f);
    if (!gizmo->dragging) {
        if (in.preview_hovered) {
            gizmo->hovered = HitTestAxisGizmo(in.ray_origin, in.ray_direction, centre, size, 0.08f * size);
            // The press has to happen on this frame over an arrow; moving onto one with the button
            // already held starts nothing.
            if (in.button_pressed && gizmo->hovered != vesk_widget_part_none) {
                gizmo->active = gizmo->hovered;
                gizmo->dragging = true;
                // Remembers where on the axis the arrow was grabbed, so later frames apply the
                // difference and the handle doesn't jump to the cursor.
                gizmo->start_parameter = ProjectRayOntoAxis(in.ray_origin, in.ray_direction, centre, axis_of(gizmo->active));
                gizmo->start_centre = centre;
                gizmo->start_handle = in.handle;
            }
        }
        // A drag that has just begun goes on to the code below in the same frame, where its first
        // move has a difference of zero and leaves the handle in place.
        if (!gizmo->dragging) return emitter_gizmo_idle;
    }
    if (in.button_down) {
        // Along the axis through the centre where the drag began, so the handle follows the cursor without drift.
        const vesk_vec3 a = axis_of(gizmo->active);
        // Grabbed at 0.4 with the ray now at 1.1, the handle sits 0.7 along the axis from
        // start_handle. Each frame starts again from the stored values, so rounding doesn't add
        // up.
        const float t = ProjectRayOntoAxis(in.ray_origin, in.ray_direction, gizmo->start_centre, a);
        *handle = add(gizmo->start_handle, mul(a, t - gizmo->start_parameter));
        return emitter_gizmo_moved;
    }
    // hovered is left set, so EmitterGizmoBusy still holds on the frame of the release when the
    // arrow was hovered.
    gizmo->dragging = false;
    gizmo->active = vesk_widget_part_none;
    return emitter_gizmo_released;
}

void UpdateGizmoInteraction(const GizmoContext& context, EmitterGizmo* gizmo, const emitter_gizmo_frame_t& frame) {
    Selection& selection = *context.edit.selection;
    // An edited emitter takes precedence over an edited ribbon; with neither, the pointer is null
    // and shown below becomes false.
    vyr_effect_descriptor_s* emitter = selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon;
    const bool effect = EffectIsBeingEdited(&selection);
    const bool shown = effect && frame.widget_toggle && emitter && (emitter->type == vyr_type_emitter || emitter->type == vyr_type_ribbon_emitter) &&
                       !(emitter->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) && frame.preview_drawn;
    emitter_gizmo_input_t in = {};
    // StepEmitterGizmo reports a move or a release only when shown is true, and shown requires an
    // emitter. That is why the cases below can use the pointer without testing it again; a change
    // to the condition must keep this.
    in.shown = shown;
    in.ray_origin = frame.ray_origin, in.ray_direction = frame.ray_direction;
    in.effect_position = to_vesk(context.preview->effect_position);
    if (shown) in.handle = v3(emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z);
    in.camera_position = context.preview->camera.position;
    in.preview_hovered = frame.preview_hovered;
    in.button_down = frame.button_down, in.button_pressed = frame.button_pressed;
    vesk_vec3 handle = in.handle;
    // The drag's steps are shown as it goes, its release recorded as one revision of the handle's
    // three keys. This runs before the interface frame, outside any widget: the gizmo decides the step.
    static const char* const kHandleKeys[3] = {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z"};
    Edit edit;
    edit.tier = vyr_change_tier_restart_when_single;
    edit.descriptor = emitter;
    switch (StepEmitterGizmo(gizmo, in, &handle)) {
    case emitter_gizmo_moved: {
        // The door writes the handle's three keys, after its wait for the preview stage that reads it.
        const ValueText texts[3] = {FloatText(handle.x), FloatText(handle.y), FloatText(handle.z)};
        // These point into texts, which has to stay alive until ApplyEdit returns.
        const char* const values[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
        edit.step = EditStep_Live;
        edit.keys = kHandleKeys;
        edit.values = values;
        edit.key_count = 3;
        ApplyEdit(context.edit, edit);
        return;
    }
    case emitter_gizmo_released: {
        char offset[192]; // three floats of up to 47 characters each
        // At most 3 * 47 characters, two separators of 2 and the terminator make 146, which fits
        // in 192. The numbers come from the emitter because the moves have already written them
        // there.
        snprintf(offset, sizeof offset, "%f, %f, %f", emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z);
        // No values are passed with the release, just the keys, the name and the offset text: the
        // live steps have already changed the handle.
        edit.step = EditStep_Shown;
        edit.record = EditRecord_Properties;
        edit.keys = kHandleKeys;
        edit.key_count = 3;
        edit.name = "emitter offset";
        edit.value_override = offset;
        ApplyEdit(context.edit, edit);
        return;
    }
    // Idle frames and a dropped drag make no edit.
    default:
        return;
    }
}

bool EmitterGizmoBusy(const EmitterGizmo& gizmo) { return gizmo.dragging || gizmo.hovered != vesk_widget_part_none; }

bool UpdateEmitterGizmoFromMouse(const GizmoContext& context) {
    const Preview* preview = context.preview;
    const ImGuiIO& io = ImGui::GetIO();
    emitter_gizmo_frame_t frame = {};
    frame.widget_toggle = preview->canvas.show_gizmo;
    frame.preview_drawn = EffectIsBeingEdited(context.edit.selection) && preview->preview_mode == PreviewMode_Live;
    frame.preview_hovered = preview->canvas.preview_hovered;
    const vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(context.preview, context.edit.selection);
    // Without camera settings the perspective view is assumed, for both the ray and the
    // projection.
    const uint32_t view_mode = settings ? settings->preview_camera_view_mode : (uint32_t)PreviewView_Perspective;
    frame.view_2d = view_mode == PreviewView_Flat;
    // The camera as the preview draws the effect in its view mode.
    const vyr_uniform_record_s uniform = PreviewUniformRecord(preview->camera, view_mode, preview->canvas.preview_size[0], preview->canvas.preview_size[1]);
    // The cursor is made relative to the canvas corner, as the ray expects pixels of the image: a
    // mouse at x = 500 over a canvas starting at 320 gives 180.
    PreviewMouseRay(&uniform.projection, &uniform.view, preview->camera.position, io.MousePos.x - preview->canvas.canvas_position[0], io.MousePos.y - preview->canvas.canvas_position[1],
                    preview->canvas.preview_size[0], preview->canvas.preview_size[1], frame.view_2d, &frame.ray_origin, &frame.ray_direction);
    frame.button_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // With repeat off, holding the button counts as one press and can't begin another drag.
    frame.button_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    EmitterGizmo* gizmo = &context.gizmos->emitter_gizmo;
    // This has to run before the busy test, which reads the hover and drag state it updates.
    UpdateGizmoInteraction(context, gizmo, frame);
    // The press went to an arrow: the left button on the canvas does not place the effect.
    return EmitterGizmoBusy(*gizmo);
}

} // namespace vyr_editor
