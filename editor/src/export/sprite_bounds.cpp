// Where a recorded effect is, frame by frame: every frame's box and bounding sphere (a game skips
// animations out of view by them; they are saved with the sprite data), the sheet camera fitted to
// them, and a projection that frames them.
//
// The boxes are worked out on the CPU from the manager's rows: each sprite grown by its reach (the
// sprite-data export's own rule, library/sprite_data_files.cpp) and each ribbon point by half its
// width.
#include "export/sprite_export.h"
#include "jobs/jobs.h"

#include <float.h>
#include <math.h>
#include <string.h>


namespace vyr_editor {

constexpr float kMinFitDistance = 0.5f;    // a fitted perspective camera stays this far from the centre
constexpr float kMinFitScale = 0.01f;      // a fitted orthographic zoom never drops below this
constexpr float kShortCameraPosition = 0.0001f;
constexpr float kMinProjectedW = 0.001f;   // corners behind or at the camera are not framed
constexpr float kMinFramedExtent = 1e-6f;  // a framed extent below this counts as a point
constexpr uint32_t kViewPerspective = 1, kViewIsometric = 2, kViewFlat = 4;
constexpr float kOrthoNear = -1000.0f, kOrthoFar = 10000.0f;
constexpr float kPerspectiveNear = 0.1f, kPerspectiveFar = 10000.0f;

constexpr float kSpriteSizeScale = 511.984375f; // a sprite's width and height are stored times this in 16 bits each

// The distance a sprite's quad may reach from its position: its larger side, times its stretch
// when that lengthens it.
static float sprite_reach(const vyr_instance_s& sprite) {
    const float width = fabsf((float)(int16_t)(sprite.size & 0xFFFFu) / kSpriteSizeScale);
    const float height = fabsf((float)(int16_t)(sprite.size >> 16) / kSpriteSizeScale);
    const float side = width > height ? width : height;
    const float stretch = isfinite(sprite.stretch) && sprite.stretch > 1.0f ? sprite.stretch : 1.0f;
    return side * stretch;
}

bool SpriteFrameBounds(const vyr_vector_t<vyr_instance_s>& rows, vyr_frame_meta_s* frame) {
    bool any = false;
    for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
        const uint64_t first = frame->index_offset[layer], count = frame->sprite_count[layer];
        for (uint64_t row = first; row < first + count && row < rows.size; row++) {
            const vyr_instance_s& sprite = rows.data[row];
            if (!isfinite(sprite.position[0]) || !isfinite(sprite.position[1]) || !isfinite(sprite.position[2])) continue;
            const float reach = sprite_reach(sprite);
            for (int a = 0; a < 3; a++) {
                const float low = sprite.position[a] - reach, high = sprite.position[a] + reach;
                frame->min_corner[a] = any && frame->min_corner[a] < low ? frame->min_corner[a] : low;
                frame->max_corner[a] = any && frame->max_corner[a] > high ? frame->max_corner[a] : high;
            }
            any = true;
        }
    }
    if (any) return true;
    for (int a = 0; a < 3; a++) frame->min_corner[a] = frame->max_corner[a] = 0.0f;
    return false;
}

// Grows [low, high] by a point reaching `reach` round it; false for a point that is not finite.
static bool grow_box(const float point[3], float reach, float low[3], float high[3]) {
    if (!isfinite(point[0]) || !isfinite(point[1]) || !isfinite(point[2])) return false;
    for (int a = 0; a < 3; a++) {
        low[a] = fminf(low[a], point[a] - reach);
        high[a] = fmaxf(high[a], point[a] + reach);
    }
    return true;
}

// Calls visit(sample, reach) for every path sample the ribbons of a recorded ribbon frame are drawn
// through: the first of each ribbon's path run, as many as its emitter's segments, with half the
// ribbon's drawn width (its width times its scale).
template <typename Visit>
static void for_each_ribbon_sample(const vyr_animation_manager_s* manager, const vyr_ribbon_frame_meta_s& ribbon_frame, Visit visit) {
    for (uint64_t row = ribbon_frame.index_offset; row < (uint64_t)ribbon_frame.index_offset + ribbon_frame.ribbon_count; row++) {
        if (row >= manager->ribbon_rows.size) break;
        const vyr_ribbon_data_s& ribbon = manager->ribbon_rows.data[row];
        const uint32_t property_row = ribbon.playback >> 16;
        if (ribbon.segment_start == VYR_NONE || property_row >= manager->ribbon_properties.size) continue;
        const uint64_t end = (uint64_t)ribbon.segment_start + manager->ribbon_properties.data[property_row].segment_count;
        const float width = ribbon.width * (isfinite(ribbon.scale) ? ribbon.scale : 1.0f);
        const float reach = isfinite(width) ? fabsf(width) * 0.5f : 0.0f;
        for (uint64_t s = ribbon.segment_start; s < end && s < manager->ribbon_segments.size; s++)
            visit(manager->ribbon_segments.data[s].position, reach);
    }
}

bool GrowByRibbonPaths(const vyr_animation_manager_s* manager, const vyr_ribbon_frame_meta_s& ribbon_frame, float low[3], float high[3]) {
    bool grown = false;
    for_each_ribbon_sample(manager, ribbon_frame, [&](const float sample[3], float reach) { grown = grow_box(sample, reach, low, high) || grown; });
    return grown;
}

// Grows the frame's box by the ribbons of its ribbon frame, their rows and the paths they are drawn
// through; false when it had none.
static bool add_ribbon_bounds(const vyr_animation_manager_s* manager, const vyr_ribbon_frame_meta_s& ribbon_frame, bool any,
                              vyr_frame_meta_s* frame) {
    float low[3], high[3];
    for (int a = 0; a < 3; a++) {
        low[a] = any ? frame->min_corner[a] : FLT_MAX;
        high[a] = any ? frame->max_corner[a] : -FLT_MAX;
    }
    bool added = false;
    for (uint64_t row = ribbon_frame.index_offset; row < (uint64_t)ribbon_frame.index_offset + ribbon_frame.ribbon_count; row++) {
        if (row >= manager->ribbon_rows.size) break;
        const vyr_ribbon_data_s& ribbon = manager->ribbon_rows.data[row];
        added = grow_box(ribbon.position, isfinite(ribbon.width) ? fabsf(ribbon.width) * 0.5f : 0.0f, low, high) || added;
    }
    added = GrowByRibbonPaths(manager, ribbon_frame, low, high) || added;
    if (!added) return false;
    memcpy(frame->min_corner, low, sizeof(low));
    memcpy(frame->max_corner, high, sizeof(high));
    return true;
}

void FinishFrameBounds(const vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s& record, uint32_t f, bool any,
                       vyr_frame_meta_s* frame) {
    if (f < record.ribbon_frames.size) any = add_ribbon_bounds(manager, record.ribbon_frames.data[f], any, frame) || any;
    FrameBoundingSphere(any, frame);
}

void FrameBoundingSphere(bool any, vyr_frame_meta_s* frame) {
    // The sphere round the box; an empty frame keeps an all-zero box and sphere.
    float radius2 = 0.0f;
    for (int a = 0; a < 3; a++) {
        const float half = (frame->max_corner[a] - frame->min_corner[a]) * 0.5f;
        frame->bounding_sphere[a] = any ? (frame->min_corner[a] + frame->max_corner[a]) * 0.5f : 0.0f;
        radius2 += half * half;
    }
    frame->bounding_sphere[3] = any ? sqrtf(radius2) : 0.0f;
}

bool CalculateRecordBoundingBoxes(vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t frames) {
    if (!manager || !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG)) return false;
    const uint32_t index = manager->sprite_data.GetIndex(path_hash);
    if (index == VYR_NONE) return false;
    vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    const uint32_t count = frames < record.frames.size ? frames : record.frames.size;
    for (uint32_t f = 0; f < count; f++) {
        vyr_frame_meta_s* frame = &record.frames.data[f];
        FinishFrameBounds(manager, record, f, SpriteFrameBounds(manager->sprite_rows, frame), frame);
    }
    return true;
}

void CalculateBoundingBoxes(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect, uint32_t frames) {
    if (vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) CalculateRecordBoundingBoxes(manager, effect->path_hash, frames);
}

void CalculateBoundingBoxes(GpuSpriteBounds* bounds, vesk_device_t* device, vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect,
                            uint32_t frames) {
    if (!vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    // On the GPU when the editor has a device and the compute could be made; else, or when a GPU
    // step failed, on the CPU.
    if (device && PrepareGpuSpriteBounds(device, bounds) &&
        CalculateRecordBoundingBoxesOnGpu(bounds, manager, effect->path_hash, frames)) {
        return;
    }
    CalculateRecordBoundingBoxes(manager, effect->path_hash, frames);
}

// ---- The sprite-data export's boxes ---------------------------------------------------------------

void CalculateExportBoundingBoxes(vyr_library_s* library, GpuSpriteBounds* bounds, vesk_device_t* device, vyr_animation_manager_s* manager,
                                  bool on_gpu) {
    if (!library || !manager || !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    // The roots the export recorded; every frame of each record is written, so every one gets its box.
    for (vyr_effect_descriptor_s* root : library->effects) {
        if (!root || root->type != vyr_type_effect || !(root->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT)) continue;
        const uint32_t index = manager->sprite_data.GetIndex(root->path_hash);
        if (index == VYR_NONE) continue;
        const uint32_t frames = manager->sprite_data.data.data[index].frames.size;
        if (on_gpu) CalculateBoundingBoxes(bounds, device, manager, root, frames);
        else CalculateRecordBoundingBoxes(manager, root->path_hash, frames);
    }
}

void CalculateBoundingBoxesForExport(const SpriteExportContext& context) {
    Jobs* jobs = context.jobs;
    SpriteExport* sprite_export = context.sprite_export;
    // Only for a sprite-data export in progress, whose thread handed over its manager; anything else
    // only releases the waiting thread.
    vyr_animation_manager_s* manager = sprite_export->export_manager.load();
    if (jobs->file_op_pending && jobs->file_op == vyrFileOp_ExportSpriteData && manager)
        CalculateExportBoundingBoxes(context.edit.document->library, &sprite_export->gpu_bounds, context.device, manager, true);
    jobs->request_code.exchange(vyrRequest_None);
}

// ---- The sheet camera's matrices ------------------------------------------------------------------

static vesk_vec3 vec3(float x, float y, float z) { return vesk_vec3{x, y, z}; }

// The direction an orthographic camera looks: towards the origin, or down -z from a camera at it.
static vesk_vec3 towards_origin(const vesk_camera_t& camera) {
    const float length = vesk_LengthVec3(camera.position);
    return length < kShortCameraPosition ? vec3(0.0f, 0.0f, -1.0f) : vesk_ScaleVec3(camera.position, -1.0f / length);
}

void SheetViewProjection(const vesk_camera_t& camera, uint32_t view_mode, float aspect, vesk_matrix4* view, vesk_matrix4* projection) {
    if (!(aspect > 0.0f) || !isfinite(aspect)) aspect = 1.0f;
    const float s = camera.ortho_scale;
    if (view_mode == kViewFlat) {
        *view = vesk_LookAt(vec3(0.0f, 0.0f, 10.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f));
        *projection = vesk_Ortho(-aspect * s, aspect * s, -s, s, kOrthoNear, kOrthoFar);
    } else if (view_mode == kViewIsometric) {
        *view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, towards_origin(camera)), camera.up);
        *projection = vesk_Ortho(-aspect * s, aspect * s, -s, s, kOrthoNear, kOrthoFar);
    } else {
        *view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, camera.front), camera.up);
        *projection = vesk_Perspective(camera.fov, aspect, kPerspectiveNear, kPerspectiveFar);
    }
    projection->v[1].y = -projection->v[1].y;
}

// ---- Fitting the sheet camera ---------------------------------------------------------------------

void SheetCameraFromSettings(const vyr_sprite_sheet_settings_s& sheet, vesk_camera_t* camera) {
    camera->position = vec3(sheet.camera.position_x, sheet.camera.position_y, sheet.camera.position_z);
    camera->pitch = sheet.camera.pitch;
    camera->yaw = sheet.camera.yaw;
    camera->fov = sheet.camera.fov;
    camera->ortho_scale = sheet.camera.isometric_scale;
    camera->view_mode = (uint32_t)sheet.camera.isometric * 2u;
    if (camera->up.x == 0.0f && camera->up.y == 0.0f && camera->up.z == 0.0f) camera->up = vec3(0.0f, 1.0f, 0.0f);
    vesk_CameraUpdateFront(camera);
}

bool AutoFitAnimation(SpriteExport* sprite_export, vyr_sprite_sheet_settings_s* sheet) {
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    vyr_animation_manager_s* manager = sprite_export->manager;
    if (!effect || !sheet || !manager || !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG)) return false;
    const uint32_t index = manager->sprite_data.GetIndex(effect->path_hash);
    if (index == VYR_NONE) return false;
    const vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    // The union of the frames' boxes, moved to where the effect plays.
    const float offset[3] = {sheet->position_x, sheet->position_y, sheet->position_z};
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const vyr_frame_meta_s& frame : record.frames) {
        if (!(frame.bounding_sphere[3] > 0.0f)) continue;
        for (int a = 0; a < 3; a++) {
            lo[a] = fminf(lo[a], frame.min_corner[a] + offset[a]);
            hi[a] = fmaxf(hi[a], frame.max_corner[a] + offset[a]);
        }
        any = true;
    }
    if (!any) return false;

    vesk_camera_t& camera = sprite_export->sheet_camera;
    SheetCameraFromSettings(*sheet, &camera);
    const uint32_t mode = sheet->animation_view_mode;
    vesk_vec3 forward, right, up;
    if (mode == kViewFlat) {
        forward = vec3(0.0f, 0.0f, -1.0f);
        right = vec3(1.0f, 0.0f, 0.0f);
        up = vec3(0.0f, 1.0f, 0.0f);
    } else {
        forward = mode == kViewIsometric ? towards_origin(camera) : camera.front;
        right = vesk_NormalizeVec3(vesk_CrossProduct(forward, camera.up));
        up = vesk_CrossProduct(right, forward);
    }
    const vesk_vec3 centre = vec3((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f);
    float vertical = 0.0f, horizontal = 0.0f, nearest = FLT_MAX;
    for (int k = 0; k < 8; k++) {
        const vesk_vec3 corner = vec3(k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]);
        const vesk_vec3 d = vesk_SubVec3(corner, centre);
        vertical = fmaxf(vertical, fabsf(vesk_DotProduct3(up, d)));
        horizontal = fmaxf(horizontal, fabsf(vesk_DotProduct3(right, d)));
        nearest = fminf(nearest, vesk_DotProduct3(forward, d));
    }
    const float aspect = sheet->frame_height > 0.0f ? sheet->frame_width / sheet->frame_height : 1.0f;
    if (mode == kViewIsometric || mode == kViewFlat) {
        const float scale = fmaxf(fabsf(vesk_DotProduct3(up, centre)) + vertical, (fabsf(vesk_DotProduct3(right, centre)) + horizontal) / aspect);
        sheet->camera.isometric_scale = isfinite(scale) ? fmaxf(scale, kMinFitScale) : kMinFitScale;
    } else {
        const float tv = tanf(sheet->camera.fov * 0.5f), th = aspect * tv;
        // Far enough that the box's half extents fit the half angles, plus the depth of the corners
        // that lie nearer than the centre, so every corner shows.
        float distance = tv > 0.0f && th > 0.0f ? fmaxf(vertical / tv, horizontal / th) - fminf(0.0f, nearest) : 0.0f;
        if (!(distance >= kMinFitDistance)) distance = kMinFitDistance;
        const vesk_vec3 position = vesk_SubVec3(centre, vesk_ScaleVec3(forward, distance));
        sheet->camera.position_x = position.x;
        sheet->camera.position_y = position.y;
        sheet->camera.position_z = position.z;
    }
    SheetCameraFromSettings(*sheet, &camera);
    if (mode == kViewPerspective) {
        const vesk_vec3 effect_position = vec3(sheet->position_x, sheet->position_y, sheet->position_z);
        sheet->animation_offset_into_camera = vesk_LengthVec3(vesk_SubVec3(effect_position, camera.position));
    }
    return true;
}

// ---- Framing the recording in the sheet view ----------------------------------------------------

// Calls visit(point) for every point a recording is drawn round: each sprite's position and each
// sample of the paths its ribbons are drawn through, frame after frame.
template <typename Visit>
static void for_each_drawn_point(const vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s& record, Visit visit) {
    for (uint32_t f = 0; f < record.frames.size; f++) {
        const vyr_frame_meta_s& frame = record.frames.data[f];
        for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) {
            const uint64_t first = frame.index_offset[l];
            for (uint64_t row = first; row < first + frame.sprite_count[l] && row < manager->sprite_rows.size; row++)
                visit(manager->sprite_rows.data[row].position);
        }
        if (f < record.ribbon_frames.size)
            for_each_ribbon_sample(manager, record.ribbon_frames.data[f], [&](const float sample[3], float) { visit(sample); });
    }
}

bool SheetRecordingFraming(const vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s* record, vyr_vec3_t position, float scale,
                           const vesk_matrix4& view, const vesk_matrix4& projection, vesk_matrix4* framing) {
    *framing = vesk_M4(1.0f);
    if (!manager || !record) return false;
    const vesk_matrix4 view_projection = vesk_MatrixTransform(&projection, &view);
    const float place[3] = {position.x, position.y, position.z};
    // Where a placed point falls on the frame, in device coordinates; false behind the camera.
    auto project = [&](const float point[3], float xy[2]) {
        const vesk_vec4 at = {point[0] * scale + place[0], point[1] * scale + place[1], point[2] * scale + place[2], 1.0f};
        const vesk_vec4 clip = vesk_MatrixTransformVector(&view_projection, at);
        if (!(clip.w > kMinProjectedW)) return false;
        xy[0] = clip.x / clip.w, xy[1] = clip.y / clip.w;
        return isfinite(xy[0]) && isfinite(xy[1]);
    };
    // Cut: a sprite's centre or a sample of a ribbon's path lies outside the frame. (The boxes reach
    // further than the quads they hold, so a box that pokes out alone is no cut.)
    bool cut = false;
    for_each_drawn_point(manager, *record, [&](const float point[3]) {
        float xy[2];
        if (!cut && project(point, xy)) cut = fabsf(xy[0]) > 1.0f || fabsf(xy[1]) > 1.0f;
    });
    if (!cut) return false;
    // The union of the frames' boxes on the frame.
    float low[2] = {FLT_MAX, FLT_MAX}, high[2] = {-FLT_MAX, -FLT_MAX};
    bool projected = false;
    for (const vyr_frame_meta_s& frame : record->frames) {
        if (!(frame.bounding_sphere[3] > 0.0f)) continue;
        for (int k = 0; k < 8; k++) {
            const float corner[3] = {k & 1 ? frame.max_corner[0] : frame.min_corner[0], k & 2 ? frame.max_corner[1] : frame.min_corner[1],
                                     k & 4 ? frame.max_corner[2] : frame.min_corner[2]};
            float xy[2];
            if (!project(corner, xy)) continue;
            for (int a = 0; a < 2; a++) low[a] = fminf(low[a], xy[a]), high[a] = fmaxf(high[a], xy[a]);
            projected = true;
        }
    }
    if (!projected) return false;
    // Shrunk about the centre until the wider extent fits inside the margin, then moved in by as much
    // as a side still sticks out.
    const float fill = 1.0f - kSheetFramingMargin;
    float shrink = 1.0f;
    for (int a = 0; a < 2; a++) {
        const float extent = high[a] - low[a];
        if (extent > 2.0f * fill) shrink = fminf(shrink, 2.0f * fill / extent);
    }
    float shift[2] = {0.0f, 0.0f};
    for (int a = 0; a < 2; a++) {
        if (high[a] * shrink > fill) shift[a] = fill - high[a] * shrink;
        else if (low[a] * shrink < -fill) shift[a] = -fill - low[a] * shrink;
    }
    framing->v[0].x = shrink;
    framing->v[1].y = shrink;
    framing->v[3].x = shift[0];
    framing->v[3].y = shift[1];
    return true;
}

const vyr_sprite_data_metrics_s* SheetRecordingBoxes(SpriteExport* sprite_export) {
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    vyr_animation_manager_s* manager = sprite_export->manager;
    if (!effect || !manager || !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG)) return nullptr;
    const uint32_t index = manager->sprite_data.GetIndex(effect->path_hash);
    return index == VYR_NONE ? nullptr : &manager->sprite_data.data.data[index];
}

void FrameSheetRecording(SpriteExport* sprite_export, const vyr_sprite_sheet_settings_s& sheet) {
    const float width = (float)SheetFrameSide(sprite_export->frame_size_edit[0]), height = (float)SheetFrameSide(sprite_export->frame_size_edit[1]);
    vesk_matrix4 view, projection;
    SheetViewProjection(sprite_export->sheet_camera, sheet.animation_view_mode, width / height, &view, &projection);
    const float scale = sheet.scale > 0.0f && isfinite(sheet.scale) ? sheet.scale : 1.0f;
    sprite_export->sheet_framed = SheetRecordingFraming(sprite_export->manager, SheetRecordingBoxes(sprite_export),
                                                        {sheet.position_x, sheet.position_y, sheet.position_z}, scale, view, projection,
                                                        &sprite_export->sheet_framing);
}

// ---- A framing projection -------------------------------------------------------------------------

AutoFraming ComputeAutoFraming(const vesk_camera_t& camera, uint32_t view_mode, vyr_animation_manager_s* manager,
                               vyr_effect_descriptor_s* effect, uint32_t frames, float viewport_width, float viewport_height, float margin) {
    AutoFraming result = {};
    const float aspect = viewport_height > 0.0f ? viewport_width / viewport_height : 1.0f;
    vesk_matrix4 view, projection;
    SheetViewProjection(camera, view_mode, aspect, &view, &projection);
    result.projection = projection;
    if (!manager || !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG) || !vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) return result;
    const uint32_t index = manager->sprite_data.GetIndex(effect->path_hash);
    if (index == VYR_NONE) return result;
    const vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    const vesk_matrix4 view_projection = vesk_MatrixTransform(&projection, &view);
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    bool projected = false;
    for (uint32_t f = 0; f < frames && f < record.frames.size; f++) {
        const vyr_frame_meta_s& frame = record.frames.data[f];
        if (!(frame.bounding_sphere[3] > 0.0f)) continue;
        for (int k = 0; k < 8; k++) {
            const vesk_vec4 corner = {k & 1 ? frame.max_corner[0] : frame.min_corner[0], k & 2 ? frame.max_corner[1] : frame.min_corner[1],
                                      k & 4 ? frame.max_corner[2] : frame.min_corner[2], 1.0f};
            const vesk_vec4 clip = vesk_MatrixTransformVector(&view_projection, corner);
            if (clip.w <= kMinProjectedW) continue;
            const float x = clip.x / clip.w, y = clip.y / clip.w;
            lo[0] = fminf(lo[0], x), lo[1] = fminf(lo[1], y);
            hi[0] = fmaxf(hi[0], x), hi[1] = fmaxf(hi[1], y);
            projected = true;
        }
    }
    if (!projected) return result;
    result.bounds[0] = lo[0], result.bounds[1] = lo[1], result.bounds[2] = hi[0], result.bounds[3] = hi[1];
    // A box seen as a point (or a line) has no extent to divide by: it is framed at its own scale.
    const float width = fmaxf(hi[0] - lo[0], kMinFramedExtent), height = fmaxf(hi[1] - lo[1], kMinFramedExtent);
    const float fill = 1.0f - margin;
    const float k = fminf(fill * 2.0f / width, fill * 2.0f / height);
    vesk_matrix4 fit = vesk_M4(1.0f);
    fit.v[0].x = k;
    fit.v[1].y = k;
    fit.v[3].x = -(lo[0] + hi[0]) * 0.5f * k;
    fit.v[3].y = -(lo[1] + hi[1]) * 0.5f * k;
    result.projection = vesk_MatrixTransform(&fit, &projection);
    result.framed = true;
    return result;
}

} // namespace vyr_editor
