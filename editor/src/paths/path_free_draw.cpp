// Free drawing of paths: with the Edit Path window's "Free Draw" section open, holding the left
// mouse button over the preview appends a control point wherever the mouse ray meets the chosen
// axis plane through the path's origin, once the cursor has moved the spacing away from the last
// one. One stroke is one undo step; a stroke never leaves fewer than 4 or more than 1,024 nodes.
#include <math.h>

#include <algorithm>
#include <vector>

#include "paths/path_context.h"
#include "paths/path_viewport.h"
#include "paths/paths.h"
#include "preview/preview.h"

namespace vyr_editor {

namespace {

constexpr float kParallel = 1e-8f; // a ray this close to running along the plane misses it

const vyr_vec3_t kPlaneNormals[3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};

float point_dot(vyr_vec3_t a, vyr_vec3_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vyr_vec3_t point_minus(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Where the plane passes: the effect's place in the preview plus the path's offset.
vyr_vec3_t plane_origin(const PathToolContext& context, const vyr_emitter_path_s* path) {
    const vyr_vec3_t e = context.preview->effect_position;
    return {e.x + path->offset.x, e.y + path->offset.y, e.z + path->offset.z};
}

// Hands the door the path's points with `node` after them (the placeholder's replaced by it at a
// stroke's start), a live step of the stroke; the ribbons follow once the path has a whole curve.
void append(const PathToolContext& context, vyr_emitter_path_s* path, vyr_vec3_t node, bool replace) {
    PathTools* tools = context.path_tools;
    std::vector<vyr_vec3_t> points;
    if (!replace) points.assign(path->points.begin(), path->points.end());
    points.push_back(node);
    tools->free_draw_stroke_count++;
    const uint32_t count = (uint32_t)points.size();
    // No curve runs through fewer than 4 points: the stage walks the last whole path's nodes until then.
    Edit edit = PathPointsEdit(context, path, points.data(), count, EditStep_Live, &count, count >= 4);
    edit.path_write.unbuilt = count < 4;
    ApplyEdit(context.edit, edit);
}

} // namespace

void SnapCameraToFreeDrawPlane(const PathToolContext& context, const vyr_emitter_path_s* path) {
    const vyr_vec3_t e = context.preview->effect_position;
    vyr_vec3_t middle = e;
    float distance = 7.5f;
    if (path && path->points.size) {
        vyr_vec3_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
        for (const vyr_vec3_t& p : path->points) {
            const vyr_vec3_t w = {p.x + path->offset.x + e.x, p.y + path->offset.y + e.y, p.z + path->offset.z + e.z};
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
        middle = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        const float diagonal = vyr_Vec3Length(point_minus(hi, lo));
        distance = diagonal < 2.0f ? 3.0f : 1.5f * diagonal;
    }
    vesk_camera_t* camera = context.camera;
    if (!camera) return;
    switch (context.path_tools->free_draw_plane) {
    case vyr_editor_free_draw_xz:
        camera->position = {middle.x, middle.y + distance, middle.z};
        vesk_CameraSetPitch(camera, -89.9f);
        vesk_CameraSetYaw(camera, 0.0f);
        break;
    case vyr_editor_free_draw_xy:
        camera->position = {middle.x, middle.y, middle.z + distance};
        vesk_CameraSetPitch(camera, 0.0f);
        vesk_CameraSetYaw(camera, -90.0f);
        break;
    case vyr_editor_free_draw_yz:
        camera->position = {middle.x + distance, middle.y, middle.z};
        vesk_CameraSetPitch(camera, 0.0f);
        vesk_CameraSetYaw(camera, 180.0f);
        break;
    default:
        break;
    }
    vesk_CameraUpdateFront(camera);
}

void FinishFreeDrawStroke(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    tools->free_draw_drawing = false;
    if (!path || tools->free_draw_stroke_count == 0) return;
    // A stroke always leaves a whole path: a short one repeats its last node.
    std::vector<vyr_vec3_t> points(path->points.begin(), path->points.end());
    while (points.size() >= 1 && points.size() <= 3) points.push_back(points.back());
    const uint32_t count = (uint32_t)points.size();
    HandPathPoints(context, path, points.data(), count, EditStep_Done, &count, count > 3);
    StorePathChange(context, path);
    tools->free_draw_stroke_count = 0;
}

void FreeDrawStep(const PathToolContext& context, vyr_emitter_path_s* path, bool hovered, bool left_down, bool right_down, vyr_vec3_t origin,
                  vyr_vec3_t direction) {
    PathTools* tools = context.path_tools;
    if (!tools->free_draw_open || !path) {
        if (tools->free_draw_drawing) FinishFreeDrawStroke(context, path);
        return;
    }
    if (hovered && left_down && !right_down) {
        if (!tools->free_draw_drawing) {
            tools->free_draw_drawing = true;
            tools->free_draw_stroke_count = 0;
        }
        if (tools->free_draw_plane < 0 || tools->free_draw_plane > 2) return;
        const vyr_vec3_t normal = kPlaneNormals[tools->free_draw_plane];
        const float along = point_dot(direction, normal);
        if (fabsf(along) < kParallel) return;
        const vyr_vec3_t centre = plane_origin(context, path);
        const float t = point_dot(point_minus(centre, origin), normal) / along;
        if (!(t >= 0.0f) || !isfinite(t)) return; // behind the camera
        vyr_vec3_t node = point_minus({origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t}, centre);
        (&node.x)[tools->free_draw_plane == vyr_editor_free_draw_xz ? 1 : tools->free_draw_plane == vyr_editor_free_draw_xy ? 2 : 0] = 0.0f;
        if (!isfinite(node.x) || !isfinite(node.y) || !isfinite(node.z)) return;
        // The placeholder path is replaced, not extended.
        const bool replace = tools->free_draw_stroke_count == 0 && PathIsEmptyPlaceholder(path);
        const uint32_t size = replace ? 0 : path->points.size;
        if (size >= kMaxPathControlPoints) return; // a path holds at most 1,024 nodes
        if (size && vyr_Vec3Length(point_minus(node, path->points.data[size - 1])) < tools->free_draw_distance) return;
        append(context, path, node, replace);
        return;
    }
    if (tools->free_draw_drawing) FinishFreeDrawStroke(context, path);
}

void UpdatePathFreeDrawInteraction(const PathToolContext& context, vyr_emitter_path_s* path) {
    const Preview* preview = context.preview;
    vesk_vec3 eye = preview->camera.position, ray = {0.0f, 0.0f, 0.0f};
    const bool hovered = preview->canvas.preview_hovered;
    if (hovered && context.path_tools->free_draw_open && path) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        PreviewCanvasRay(context, mouse.x, mouse.y, &eye, &ray);
    }
    const vyr_vec3_t origin = {eye.x, eye.y, eye.z}, direction = {ray.x, ray.y, ray.z};
    FreeDrawStep(context, path, hovered, ImGui::IsMouseDown(ImGuiMouseButton_Left), ImGui::IsMouseDown(ImGuiMouseButton_Right), origin,
                 direction);
}

} // namespace vyr_editor
