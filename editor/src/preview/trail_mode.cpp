// Trail mode. The figure is laid out in screen pixels and carried into the world along the screen's
// right and down axes, measured by rays through the canvas centre and 100 pixels right of and below
// it: in perspective at the figure's distance, in the orthographic views on the view plane.
#include "preview/trail_mode.h"

#include <math.h>

#include <algorithm>

#include "document/history.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"

namespace vyr_editor {

namespace {

constexpr float kAxisPixels = 100.0f;          // how far the axis rays lie from the centre
constexpr float kPerspectiveMinimumDistance = 0.25f;
constexpr float kPerspectiveDefaultDistance = 5.0f;
constexpr float kMarginFraction = 0.08f;       // of the smaller side
constexpr float kWidthFraction = 0.28f;        // horizontal amplitude, of the width
constexpr float kHeightFraction = 0.2f;        // vertical amplitude, of the height
constexpr float kEaseRate = 8.0f;              // per second, towards the clamped centre
constexpr float kDepthWobble = 0.18f;          // perspective: the figure breathes towards the camera

bool Same(const vyr_vec3_t& a, const vyr_vec3_t& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
vesk_vec3 Vec(const vyr_vec3_t& v) { return {v.x, v.y, v.z}; }
vyr_vec3_t Vyr(const vesk_vec3& v) { return {v.x, v.y, v.z}; }
// Clamped so that the lower bound wins over the upper one.
float Between(float value, float low, float high) { return std::max(low, std::min(value, high)); }

} // namespace

bool StepTrailMode(TrailFigure* trail, const TrailView& view, vyr_vec3_t* position, float clock_s, float frame_s) {
    const float w = view.width, h = view.height;
    if (w < kTrailMinimumSide || h < kTrailMinimumSide) return false;
    if (!trail->active || !Same(*position, trail->last_position)) {
        trail->active = true;
        trail->anchor = *position;
        trail->start_time_s = clock_s;
    }
    const vesk_camera_t& camera = *view.camera;
    const bool perspective = view.view_mode != PreviewView_Isometric && view.view_mode != PreviewView_Flat;
    const float u = !perspective ? 1.0f : view.effect_z_offset > kPerspectiveMinimumDistance ? view.effect_z_offset : kPerspectiveDefaultDistance;
    const float k = u * 0.01f;

    const vyr_uniform_record_s uniform = PreviewUniformRecord(camera, view.view_mode, w, h);
    const float centre_x = w * 0.5f, centre_y = h * 0.5f;
    const vesk_vec3 first = ScreenRayPoint(uniform, centre_x, centre_y, w, h);
    const vesk_vec3 right = vesk_ScaleVec3(vesk_SubVec3(ScreenRayPoint(uniform, centre_x + kAxisPixels, centre_y, w, h), first), k);
    const vesk_vec3 down = vesk_ScaleVec3(vesk_SubVec3(ScreenRayPoint(uniform, centre_x, centre_y + kAxisPixels, w, h), first), k);
    if (!isfinite(right.x) || !isfinite(down.y)) {
        trail->active = false;
        return false;
    }

    // Where the anchor shows, and the target inside the margins the figure needs.
    bool visible = false;
    const vesk_vec2 shown = WorldToScreen(view.view_mode, &trail->anchor.x, w, h, uniform, visible);
    const float m = std::min(w, h) * kMarginFraction;
    const float a = std::min(kWidthFraction * w, (w - 2.0f * m) * 0.5f);
    const float b = std::min(kHeightFraction * h, (h - 2.0f * m) * 0.5f);
    const float cx = visible ? shown.x : centre_x, cy = visible ? shown.y : centre_y;
    float tx = Between(cx, m + a, w - m - a), ty = Between(cy, m + b, h - m - b);
    if (visible) {
        const float s = 1.0f - expf(-kEaseRate * frame_s);
        tx = cx + (tx - cx) * s;
        ty = cy + (ty - cy) * s;
    }
    if (perspective) {
        const vesk_vec3 through = vesk_SubVec3(ScreenRayPoint(uniform, tx, ty, w, h), camera.position);
        trail->anchor = Vyr(vesk_AddVec3(camera.position, vesk_ScaleVec3(through, u)));
    } else if (tx != cx || ty != cy) {
        const vesk_vec3 moved = vesk_AddVec3(vesk_ScaleVec3(right, tx - cx), vesk_ScaleVec3(down, ty - cy));
        trail->anchor = Vyr(vesk_AddVec3(Vec(trail->anchor), moved));
    }

    // The figure about the anchor.
    const float t = clock_s - trail->start_time_s;
    const float p = perspective ? kDepthWobble * sinf(0.61f * t) : 0.0f;
    vesk_vec3 offset = vesk_AddVec3(vesk_ScaleVec3(down, b * sinf(1.37f * t) * (1.0f + p)), vesk_ScaleVec3(right, a * sinf(0.9f * t) * (1.0f + p)));
    if (p != 0.0f) offset = vesk_AddVec3(offset, vesk_ScaleVec3(camera.front, u * p));
    *position = Vyr(vesk_AddVec3(Vec(trail->anchor), offset));
    trail->last_position = *position;
    return true;
}

bool UpdateTrailModePosition(Preview* preview, const vyr_preview_camera_settings_s* settings, const Selection* selection, float frame_s) {
    TrailFigure* trail = &preview->trail;
    vyr_stage_s* stage = preview->preview_stage;
    const bool runs = stage && vyr_GetEffectCount(stage) > 0 && vyr_IsEffectHandleValid(stage, preview->preview_effect);
    if (!preview->preview_trail_mode || preview->trail_mode_hint_seconds > 0 || !runs) {
        trail->active = false;
        return false;
    }
    if (!settings || settings->preview_attach_effect_to_camera || selection->path_mode != vyr_editor_path_mode_none) {
        trail->active = false;
        return false;
    }
    const TrailView view = {settings->preview_camera_view_mode, &preview->camera, preview->canvas.preview_size[0], preview->canvas.preview_size[1],
                            settings->preview_effect_z_offset};
    if (!StepTrailMode(trail, view, &preview->effect_position, preview->running_clock_s, frame_s)) return false;
    vyr_SetEffectPositionVec3(stage, preview->preview_effect, &preview->effect_position);
    return true;
}

} // namespace vyr_editor
