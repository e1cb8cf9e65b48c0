// The preview camera: its stored settings (putting a record back to the effect defaults and mending
// a damaged one), the uniform record the particle shaders read, and turning the camera with the
// mouse while the right button is held over the preview.
#pragma once

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

#include "render/render_resources.h"

namespace vyr_editor {

struct Preview;
struct Selection;

// Beyond this magnitude a stored camera speed or floor height marks the record as damaged.
constexpr float kCameraSettingsDamageLimit = 1000000.0f;

// The projections of the preview (a settings record's view mode).
enum PreviewViewMode : uint32_t {
    PreviewView_Perspective = 1,
    PreviewView_Isometric = 2, // orthographic, looking at the origin from the camera's position
    PreviewView_Flat = 4,      // orthographic, looking down -z from (0, 0, 10)
};

// In the flat view a ray is measured from this point (the view's eye) rather than the camera.
constexpr float kFlatViewEyeZ = 10.0f;

constexpr float kOrthographicNear = -1000.0f;
constexpr float kOrthographicFar = 10000.0f;

// Puts every field of the record back to the effect defaults, keeping its view mode.
void ResetCameraSettings(vyr_preview_camera_settings_s& settings);
// Resets the record (view mode kept) when it is damaged: a float that is NaN or infinite, or a
// camera speed or floor height beyond the damage limit. True when it was reset.
bool MaybeResetCameraSettings(vyr_preview_camera_settings_s& settings);
// Copies position, yaw, pitch, field of view and isometric scale into the camera, makes it
// orthographic when the isometric flag is set, and recomputes its front vector.
void UpdateCamera(const vyr_camera_settings_s& settings, vesk_camera_t& camera);
// Copies the camera's position, pitch and yaw back into the settings record (the camera the mouse
// and keys moved is remembered with the effect).
void StoreCamera(const vesk_camera_t& camera, vyr_camera_settings_s& settings);

// The view and projection of the preview camera in a view mode for a target of width x height (the
// aspect ratio is the target's); the rest of the record is zero.
vyr_uniform_record_s PreviewUniformRecord(const vesk_camera_t& camera, uint32_t view_mode, float width, float height);
// Writes the preview's uniform record into the library set's buffer of this frame in flight: the
// camera in the edited effect's view mode, the preview target's size, the preview time, the
// interpolation factor and the stage's update time. Nothing without a camera settings record (the
// preview camera settings in use, `settings`).
void UpdateUniform3d(Preview* preview, const vyr_preview_camera_settings_s* settings);
// The preset preview's uniform record for its 256 x 256 target: the preset camera's perspective
// view (aspect 1, near 0.1, far 10000, y down), the running clock in whole milliseconds (0 when it
// is negative or not finite), alpha 0 while paused. A camera without a usable field of view, front
// or up vector is read with 60 degrees, +z or +y instead, so the record never holds NaN.
vyr_uniform_record_s PresetUniformRecord(const vesk_camera_t& camera, float running_clock_s, bool paused, float alpha, float update_time_ms);
// Writes this frame's preset uniform record into the preset render resources' uniform buffer
// (nothing when it has none).
void UpdatePresetUniform3d(Preview* preview);

// The screen position of a world point (three floats) in a target of width x height under the
// record's view and projection: orthographic in the isometric and flat views, where the point is
// always visible; else perspective, where `visible` is false for a point behind the camera.
vesk_vec2 WorldToScreen(uint32_t view_mode, const float* point, float width, float height, const vyr_uniform_record_s& uniform,
                        bool& visible);
// The world point under a screen point (x, y) of a target of width x height, one unit in front of
// the view's eye: minus the eye it is the ray's direction.
vesk_vec3 ScreenRayPoint(const vyr_uniform_record_s& uniform, float x, float y, float width, float height);
// Where a previewed effect goes: on the floor (the plane y = floor_height) where the camera's view
// meets it within `reach`, else at that reach along the view.
vyr_vec3_t PlaceInView(const vesk_camera_t& camera, float floor_height, float reach);
// Where an effect goes on a ray from the camera (`ray`, from the camera position): in the flat view
// the ray itself; otherwise where the ray meets the floor when that is nearer than the reach (the
// effect z offset in perspective, 1 in the other views), else at the reach along the ray.
vyr_vec3_t PlaceOnCameraRay(const vyr_preview_camera_settings_s& settings, vesk_vec3 camera_position, vesk_vec3 ray);
// The ray through a point of the canvas (canvas pixels) for the preview camera in the settings'
// view: the point under it less the camera position (less the flat view's eye in the flat view);
// kept as the last camera ray and returned.
vesk_vec3 UpdateCameraLastRayXY(Preview* preview, const vyr_preview_camera_settings_s& settings, float x, float y);
// The same through the canvas point where the world point `point` shows (the ray aimed at it); a
// point behind the camera leaves the last ray as it was.
vesk_vec3 UpdateCameraLastRay(Preview* preview, const vyr_preview_camera_settings_s& settings, vyr_vec3_t point);

// Mouse look, once per loop: while the right button is held over the preview (or a look that began
// there goes on), the camera turns by the cursor's motion (previous minus current position) times
// the mouse sensitivity, and the interface ignores the mouse. `cursor_x`, `cursor_y` are the cursor
// in window pixels and `right_down` the right button. True while a look goes on.
bool UpdateMouse(Preview* preview, Selection* selection, double cursor_x, double cursor_y, bool right_down);

// The keys that move the camera during a look, as held this frame.
struct CameraKeys {
    bool forward, backward, left, right, up, down; // W, S, A, D, Up arrow, Down arrow
};
// Free-look movement while the right button is held over the preview: the held keys move the
// camera by the effect's camera speed times the frame's time (ms / 1000).
void UpdateCameraKeys(Preview* preview, Selection* selection, const CameraKeys& keys, float frame_ms);

} // namespace vyr_editor
