// The preview camera. A settings record read from a file may hold NaN or infinity in any float; the
// camera built from it would draw nothing and never recover, so such a record is reset like one
// whose speed or floor height is out of all reason.
#include "preview/preview_camera.h"

#include <imgui.h>
#include <math.h>
#include <string.h>

#include "document/history.h"
#include "preview/preview.h"
#include "preview/preview_instances.h"
#include "preview/trail_mode.h"

namespace vyr_editor {

// Keeps the preview camera, its saved settings and the uniform records in step. UpdateCamera
// carries the settings into the camera, and mouse and key movement goes back through StoreCamera,
// or the next UpdateCamera would undo it. PreviewUniformRecord turns the camera into view and
// projection matrices; UpdateUniform3d uploads them, and the picking methods build the same
// matrices to turn screen points into rays. The preset camera has its own record builder, which
// replaces unusable values. UpdateCameraKeys depends on UpdateMouse, which sets the camera_look
// flag that lets keys move the camera.
void ResetCameraSettings(vyr_preview_camera_settings_s& settings) {
    const uint32_t view_mode = settings.preview_camera_view_mode;
    settings = vyr_DefaultPreviewCameraSettings(view_mode);
}

bool MaybeResetCameraSettings(vyr_preview_camera_settings_s& settings) {
    const vyr_camera_settings_s& c = settings.camera;
    const float floats[] = {c.position_x, c.position_y, c.position_z, c.pitch, c.yaw, c.fov, c.floor_height, c.isometric_scale,
                            settings.preview_effect_z_offset, settings.preview_camera_speed};
    // A NaN compares false with the limit, so these two tests alone would let it through; the loop
    // below catches it, along with infinities in the other fields. Finite but huge positions or
    // angles are left as they are.
    bool damaged = fabsf(settings.preview_camera_speed) > kCameraSettingsDamageLimit || fabsf(c.floor_height) > kCameraSettingsDamageLimit;
    for (float value : floats) damaged = damaged || !isfinite(value);
    if (damaged) ResetCameraSettings(settings);
    return damaged;
}

void UpdateCamera(const vyr_camera_settings_s& settings, vesk_camera_t& camera) {
    camera.position = {settings.position_x, settings.position_y, settings.position_z};
    camera.yaw = settings.yaw;
    camera.pitch = settings.pitch;
    camera.fov = settings.fov;
    camera.ortho_scale = settings.isometric_scale;
    camera.view_mode = settings.isometric ? (uint32_t)PreviewView_Isometric : 0u;
    // A zero-initialised camera has no up vector, and the look-at matrices need one.
    if (camera.up.x == 0.0f && camera.up.y == 0.0f && camera.up.z == 0.0f) camera.up = {0.0f, 1.0f, 0.0f};
    vesk_CameraUpdateFront(&camera);
}

// Copies back what turning and moving change; field of view and orthographic scale go one way,
// from the settings to the camera.
void StoreCamera(const vesk_camera_t& camera, vyr_camera_settings_s& settings) {
    settings.position_x = camera.position.x;
    settings.position_y = camera.position.y;
    settings.position_z = camera.position.z;
    settings.pitch = camera.pitch;
    settings.yaw = camera.yaw;
}

vyr_uniform_record_s PreviewUniformRecord(const vesk_camera_t& camera, uint32_t view_mode, float width, float height) {
    vyr_uniform_record_s record;
    memset((void*)&record, 0, sizeof(record));
    // A target without a size gets an aspect of 1 instead of a division by zero. At 800 by 400 the
    // aspect is 2, so a scale of 5 shows x from -10 to 10 and y from -5 to 5 in the orthographic
    // views.
    const float aspect = height > 0.0f && width > 0.0f ? width / height : 1.0f;
    const float s = camera.ortho_scale;
    if (view_mode == PreviewView_Isometric) {
        // Towards the origin from wherever the camera stands.
        const vesk_vec3 towards = vesk_ScaleVec3(vesk_NormalizeVec3(camera.position), -1.0f);
        record.view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, towards), camera.up);
        record.projection = vesk_Ortho(-aspect * s, aspect * s, -s, s, kOrthographicNear, kOrthographicFar);
    } else if (view_mode == PreviewView_Flat) {
        // The eye is fixed, so the camera's position and front play no part. UpdateCameraLastRayXY
        // subtracts kFlatViewEyeZ as this view's eye, so a change to the 10 concerns that constant
        // too.
        record.view = vesk_LookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        record.projection = vesk_Ortho(-aspect * s, aspect * s, -s, s, kOrthographicNear, kOrthographicFar);
    } else {
        record.view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, camera.front), camera.up);
        record.projection = vesk_Perspective(camera.fov, aspect, kPreviewNearPlane, kPreviewFarPlane);
    }
    // Flips y in clip space. One element is enough because the orthographic bounds are symmetric
    // and add no y offset. Picking uses the same flipped matrix, so it agrees with what is drawn.
    record.projection.v[1].y = -record.projection.v[1].y;
    record.target_width = width;
    record.target_height = height;
    return record;
}

void UpdateUniform3d(Preview* preview, const vyr_preview_camera_settings_s* settings) {
    vyr_library_render_resources_s* resources = &preview->render.library_render_resources;
    if (!settings) return;
    vyr_uniform_record_s record = PreviewUniformRecord(preview->camera, settings->preview_camera_view_mode, preview->canvas.target_size[0],
                                                       preview->canvas.target_size[1]);
    record.preview_time_ms = PreviewTimeMilliseconds(preview);
    record.alpha = preview->paused ? 1.0f : preview->canvas.update_lerp;
    record.update_time_ms = preview->preview_stage ? (float)(vyr_GetUpdateTime(preview->preview_stage) * 1000.0) : 0.0f;
    resources->camera = preview->camera;
    vesk_CalculateFrustumPlanes(&record.view, &record.projection, resources->frustum_planes);
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources->uniform_buffer);
    // A missing buffer skips just the upload; the frustum planes and the stage's camera are still
    // brought up to date.
    if (void* data = uniform ? vesk_GetUniformBufferData(uniform) : nullptr) memcpy(data, &record, sizeof(record));
    // Camera-facing sprites and depth order follow the same camera.
    if (preview->preview_stage) {
        vyr_vec3_t front = {preview->camera.front.x, preview->camera.front.y, preview->camera.front.z};
        vyr_vec3_t position = {preview->camera.position.x, preview->camera.position.y, preview->camera.position.z};
        vyr_SetStageCamera(preview->preview_stage, &front, &position);
    }
}

vyr_uniform_record_s PresetUniformRecord(const vesk_camera_t& camera, float running_clock_s, bool paused, float alpha, float update_time_ms) {
    vyr_uniform_record_s record;
    memset((void*)&record, 0, sizeof(record));
    const float side = (float)kPresetTargetSide;
    // Tests the squared length, so the limits are lengths of 1e-6 and 1e15. NaN fails the
    // comparisons and, like a zero vector, is replaced by a default axis.
    const auto usable = [](vesk_vec3 v) {
        const float l = v.x * v.x + v.y * v.y + v.z * v.z;
        return l > 1e-12f && l < 1e30f;
    };
    const vesk_vec3 front = usable(camera.front) ? camera.front : vesk_vec3{0.0f, 0.0f, 1.0f};
    const vesk_vec3 up = usable(camera.up) ? camera.up : vesk_vec3{0.0f, 1.0f, 0.0f};
    const float fov = camera.fov > 0.01f && camera.fov < 3.1f ? camera.fov : 1.0471976f;
    record.view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, front), up);
    record.projection = vesk_Perspective(fov, 1.0f, kPreviewNearPlane, kPreviewFarPlane);
    record.projection.v[1].y = -record.projection.v[1].y;
    record.target_width = record.target_height = side;
    const float ms = running_clock_s * 1000.0f;
    // Casting a float outside the range of uint32_t is undefined, so a negative, NaN or too large
    // time becomes 0. The bound is the largest float below 2 to the power 32; a clock of 1.5 s
    // gives 1500.
    record.preview_time_ms = ms >= 0.0f && ms < 4294967040.0f ? (uint32_t)ms : 0u;
    record.alpha = paused ? 0.0f : alpha;
    record.update_time_ms = update_time_ms;
    return record;
}

void UpdatePresetUniform3d(Preview* preview) {
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview->render.preset_render_resources.uniform_buffer);
    void* data = uniform ? vesk_GetUniformBufferData(uniform) : nullptr;
    if (!data) return;
    const float update_ms = preview->preview_stage ? (float)(vyr_GetUpdateTime(preview->preview_stage) * 1000.0) : 0.0f;
    const vyr_uniform_record_s record =
        PresetUniformRecord(preview->preset_camera, preview->running_clock_s, preview->paused, preview->canvas.update_lerp, update_ms);
    preview->render.preset_render_resources.camera = preview->preset_camera;
    memcpy(data, &record, sizeof(record));
}

// The view mode must be the one the uniform was built with, as it picks the projection helper. In
// the orthographic views a point always counts as visible; in perspective a -1 in either
// coordinate marks it as hidden.
vesk_vec2 WorldToScreen(uint32_t view_mode, const float* point, float width, float height, const vyr_uniform_record_s& uniform,
                        bool& visible) {
    const vesk_vec3 p = {point[0], point[1], point[2]};
    if (view_mode == PreviewView_Isometric || view_mode == PreviewView_Flat) {
        visible = true;
        return vesk_WorldToScreenOrtho(&p, &uniform.projection, &uniform.view, width, height);
    }
    const vesk_vec2 screen = vesk_WorldToScreen(&p, &uniform.projection, &uniform.view, width, height);
    visible = !(screen.x == -1.0f || screen.y == -1.0f);
    return screen;
}

vesk_vec3 ScreenRayPoint(const vyr_uniform_record_s& uniform, float x, float y, float width, float height) {
    return vesk_ScreenRay(&uniform.projection, &uniform.view, x, y, width, height);
}

// Uses the point where the ray meets the floor, or the one at reach along the ray when the floor
// is not met sooner. Without a floor hit, a camera at (0, 4, 0), a ray of (0, -0.5, 0.8) and a
// reach of 5 give (0, 1.5, 4). The ray is not normalised here, so reach counts multiples of its
// length.
vyr_vec3_t PlaceOnCameraRay(const vyr_preview_camera_settings_s& settings, vesk_vec3 camera_position, vesk_vec3 ray) {
    const uint32_t view_mode = settings.preview_camera_view_mode;
    if (view_mode == PreviewView_Flat) return {ray.x, ray.y, ray.z};
    const float reach = view_mode == PreviewView_Perspective ? settings.preview_effect_z_offset : 1.0f;
    float t = 0.0f;
    vesk_vec3 hit = {};
    const vesk_vec3 floor_point = {0.0f, settings.camera.floor_height, 0.0f};
    if (vesk_RayIntersectPlane(&t, &hit, camera_position, ray, floor_point, {0.0f, 1.0f, 0.0f}) && t < reach) return {hit.x, hit.y, hit.z};
    const vesk_vec3 at = vesk_AddVec3(camera_position, vesk_ScaleVec3(ray, reach));
    return {at.x, at.y, at.z};
}

vesk_vec3 UpdateCameraLastRayXY(Preview* preview, const vyr_preview_camera_settings_s& settings, float x, float y) {
    const uint32_t view_mode = settings.preview_camera_view_mode;
    const float w = preview->canvas.preview_size[0], h = preview->canvas.preview_size[1];
    const vyr_uniform_record_s uniform = PreviewUniformRecord(preview->camera, view_mode, w, h);
    const vesk_vec3 origin = view_mode == PreviewView_Flat ? vesk_vec3{0.0f, 0.0f, kFlatViewEyeZ} : preview->camera.position;
    const vesk_vec3 ray = vesk_SubVec3(ScreenRayPoint(uniform, x, y, w, h), origin);
    preview->camera_last_ray[0] = ray.x, preview->camera_last_ray[1] = ray.y, preview->camera_last_ray[2] = ray.z;
    return ray;
}

// Projects the point to the screen, then casts a ray back through that pixel. Both steps use
// preview_size and the same view mode, or the ray would miss the point.
vesk_vec3 UpdateCameraLastRay(Preview* preview, const vyr_preview_camera_settings_s& settings, vyr_vec3_t point) {
    const uint32_t view_mode = settings.preview_camera_view_mode;
    const float w = preview->canvas.preview_size[0], h = preview->canvas.preview_size[1];
    const vyr_uniform_record_s uniform = PreviewUniformRecord(preview->camera, view_mode, w, h);
    const float at[3] = {point.x, point.y, point.z};
    bool visible = true;
    const vesk_vec2 screen = WorldToScreen(view_mode, at, w, h, uniform, visible);
    // A point behind the camera shows nowhere: the last ray stays.
    if (!visible) return {preview->camera_last_ray[0], preview->camera_last_ray[1], preview->camera_last_ray[2]};
    return UpdateCameraLastRayXY(preview, settings, screen.x, screen.y);
}

// Returns true while the camera look is active, which takes a hovered canvas and the right button
// held. Losing either ends the look and gives the mouse back to the interface.
bool UpdateMouse(Preview* preview, Selection* selection, double cursor_x, double cursor_y, bool right_down) {
    vyr_mouse_t* mouse = &preview->mouse_state;
    const double x = cursor_x, y = cursor_y;
    ImGuiIO* io = ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr;
    if (!preview->canvas.preview_hovered) {
        // The position is tracked off the canvas too, so coming back does not produce a jump in
        // the deltas.
        mouse->x = (float)x, mouse->y = (float)y;
        if (preview->canvas.camera_look && io) io->ConfigFlags &= ~ImGuiConfigFlags_NoMouse; // the look ended away from the canvas
        preview->canvas.camera_look = false;
        return false;
    }
    // Previous minus current, so it must be taken before the position is overwritten; a move from
    // 100 to 110 gives -10.
    mouse->delta_x = mouse->x - (float)x;
    mouse->delta_y = mouse->y - (float)y;
    mouse->x = (float)x, mouse->y = (float)y;
    if (!right_down) {
        if (io) io->ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
        preview->canvas.camera_look = false;
        return false;
    }
    if (io) io->ConfigFlags |= ImGuiConfigFlags_NoMouse; // the interface ignores the mouse while looking
    if (!preview->canvas.camera_look) {
        // The press itself turns nothing: the motion counts from here.
        preview->canvas.camera_look = true;
        return true;
    }
    vesk_TurnCamera(&preview->camera, mouse->delta_x, mouse->delta_y, preview->canvas.mouse_sensitivity);
    if (vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(preview, selection)) StoreCamera(preview->camera, settings->camera);
    return true;
}

void UpdateCameraKeys(Preview* preview, Selection* selection, const CameraKeys& keys, float frame_ms) {
    if (!preview->canvas.camera_look) return;
    vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(preview, selection);
    if (!settings) return;
    // Scaling by the frame time keeps the speed independent of the frame rate: a speed of 5 over a
    // 16 ms frame moves 0.08.
    const float d = settings->preview_camera_speed * frame_ms / 1000.0f;
    vesk_camera_t* camera = &preview->camera;
    if (keys.forward) vesk_CameraMoveForward(camera, d);
    if (keys.backward) vesk_CameraMoveBackward(camera, d);
    if (keys.left) vesk_CameraStrafLeft(camera, d);
    if (keys.right) vesk_CameraStrafRight(camera, d);
    if (keys.up) vesk_CameraMoveUp(camera, d);
    if (keys.down) vesk_CameraMoveDown(camera, d);
    StoreCamera(*camera, settings->camera);
}

// Follows the camera's front to the floor, or stops at reach if that comes first. From height 5
// with front.y at -0.5 and the floor at 0, the distance is 10: a reach of 20 lands on the floor, a
// reach of 8 stops at height 1.
vyr_vec3_t PlaceInView(const vesk_camera_t& camera, float floor_height, float reach) {
    const vyr_vec3_t origin = {camera.position.x, camera.position.y, camera.position.z};
    const vyr_vec3_t front = {camera.front.x, camera.front.y, camera.front.z};
    // The floor's normal is +y: the view meets it only while it points down towards it.
    if (front.y < 0.0f) {
        const float distance = (floor_height - origin.y) / front.y;
        // A negative distance means the camera is already below the floor, which then lies behind
        // the view, so the place at reach is used instead.
        if (distance >= 0.0f && distance < reach) return {origin.x + front.x * distance, floor_height, origin.z + front.z * distance};
    }
    return {origin.x + front.x * reach, origin.y + front.y * reach, origin.z + front.z * reach};
}

} // namespace vyr_editor
