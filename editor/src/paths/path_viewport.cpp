// The path tools in the preview (see path_viewport.h).
#include "paths/path_viewport.h"

#include <GLFW/glfw3.h>
#include <math.h>

#include <algorithm>

#include "paths/path_context.h"
#include "gizmos/emitter_gizmo.h"
#include "gizmos/widget_maths.h"
#include "gizmos/emitter_gizmo.h"
#include "paths/paths.h"
#include "preview/preview.h"
#include "preview/preview_instances.h"
#include "preview/preview_camera.h"
#include "render/render_resources.h"

namespace vyr_editor {

using namespace widget_maths;

// The view mode the preview draws the edited effect in (perspective when nothing is edited).
static uint32_t canvas_view_mode(const PathToolContext& context) {
    const vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(context.preview, context.edit.selection);
    return settings ? settings->preview_camera_view_mode : (uint32_t)PreviewView_Perspective;
}

void PreviewCanvasMatrices(const PathToolContext& context, vesk_matrix4* view, vesk_matrix4* projection) {
    const Preview* preview = context.preview;
    const vyr_uniform_record_s record = PreviewUniformRecord(preview->camera, canvas_view_mode(context), preview->canvas.preview_size[0], preview->canvas.preview_size[1]);
    *view = record.view;
    *projection = record.projection;
}

void PreviewCanvasRay(const PathToolContext& context, float x, float y, vesk_vec3* origin, vesk_vec3* out_direction) {
    const Preview* preview = context.preview;
    vesk_matrix4 view, projection;
    PreviewCanvasMatrices(context, &view, &projection);
    PreviewMouseRay(&projection, &view, preview->camera.position, x - preview->canvas.canvas_position[0], y - preview->canvas.canvas_position[1],
                    preview->canvas.preview_size[0], preview->canvas.preview_size[1], canvas_view_mode(context) == PreviewView_Flat, origin, out_direction);
}

namespace {

bool values_clear(const PathTransformDrag& drag) {
    const float v[6] = {drag.values.x, drag.values.y, drag.values.z, drag.applied.x, drag.applied.y, drag.applied.z};
    for (float f : v) {
        if (fabsf(f) > 1e-7f) return false;
    }
    return true;
}

// Sets the component of a drag's value that goes with the gizmo part: x, y, z for parts 3, 4, 5.
void set_part_value(PathTransformDrag* drag, vesk_widget_part_index part, float value) {
    float* slot = part == vesk_widget_part_x ? &drag->values.x : part == vesk_widget_part_y ? &drag->values.y : &drag->values.z;
    *slot = value;
    drag->applied = drag->values;
}

vesk_vec3 axis_vector(vesk_widget_part_index part) {
    return part == vesk_widget_part_x ? v3(1, 0, 0) : part == vesk_widget_part_y ? v3(0, 1, 0) : part == vesk_widget_part_z ? v3(0, 0, 1) : v3(0, 0, 0);
}

// What one frame of the selected mode's gizmo does to the path.
struct gizmo_step_t {
    const PathToolContext* context;
    PathViewport* viewport;
    vyr_emitter_path_s* path;
    int32_t count, lo, hi;
};

void copy_working_nodes(const gizmo_step_t& s) {
    PathViewport* v = s.viewport;
    v->drag_x.assign(s.path->nodes.x, s.path->nodes.x + s.count);
    v->drag_y.assign(s.path->nodes.y, s.path->nodes.y + s.count);
    v->drag_z.assign(s.path->nodes.z, s.path->nodes.z + s.count);
    v->drag_points.assign(s.path->points.begin(), s.path->points.end());
}

// The built nodes a step moves, starting from `x`, `y`, `z`; the door takes the control points they stand for.
struct moved_nodes {
    std::vector<float> x, y, z;
};

moved_nodes nodes_from(const float* x, const float* y, const float* z, int32_t count) {
    return {std::vector<float>(x, x + count), std::vector<float>(y, y + count), std::vector<float>(z, z + count)};
}

// Hands the door the control points the moved nodes stand for: a live step of a held drag (the
// running effect emits from them at once), or a finished one, which the ribbons follow.
void hand_moved(const gizmo_step_t& s, const moved_nodes& m, EditStep step) {
    std::vector<vyr_vec3_t> points(s.path->points.begin(), s.path->points.end());
    BuiltNodesToControlPoints(s.path, m.x.data(), m.y.data(), m.z.data(), points.data());
    HandPathPoints(*s.context, s.path, points.data(), (uint32_t)points.size(), step, nullptr, step != EditStep_Live);
}

// The end of a drag: the control points its live steps left are handed in once more, finished, as
// one undo snapshot.
void finish_drag(const gizmo_step_t& s) {
    const std::vector<vyr_vec3_t> points(s.path->points.begin(), s.path->points.end());
    HandPathPoints(*s.context, s.path, points.data(), (uint32_t)points.size(), EditStep_Done);
    StorePathChange(*s.context, s.path);
}

// A drag cut short (the section closed, the selection or the path gone): the control points it
// began with go back, so the path is not left moved without an undo snapshot.
void drop_drag(const gizmo_step_t& s) {
    const std::vector<vyr_vec3_t>& points = s.viewport->drag_points;
    if (s.path && points.size() == s.path->points.size) HandPathPoints(*s.context, s.path, points.data(), (uint32_t)points.size(), EditStep_Done);
}

void step_translate(const gizmo_step_t& s, const path_translate_frame_t& frame) {
    PathViewport* v = s.viewport;
    PathTools* tools = s.context->path_tools;
    vesk_vec3 offset = {};
    const path_translate_event event = StepPathTranslateGizmo(&v->translate, frame, &offset);
    if (event == path_translate_started) copy_working_nodes(s);
    if (event == path_translate_started || event == path_translate_moved) {
        tools->path_drag.values = tools->path_drag.applied = to_vyr(offset);
        moved_nodes n = nodes_from(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), s.count);
        if (v->translate_type == path_translate_weighted) {
            ApplyWeightedTranslation(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), n.x.data(), n.y.data(), n.z.data(), s.lo, s.hi, s.count,
                                     v->falloff_count, offset);
        } else if (v->translate_type == path_translate_chain) {
            ApplyChainTranslation(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), n.x.data(), n.y.data(), n.z.data(), s.lo, s.hi, s.count,
                                  offset);
        }
        hand_moved(s, n, EditStep_Live);
        UpdateTransformGizmoPosition(*s.context, s.path, kNoPathNode);
    } else if (event == path_translate_released) {
        finish_drag(s);
    } else if (event == path_translate_dropped) {
        drop_drag(s);
    }
}

void step_rotate(const gizmo_step_t& s, path_rotate_frame_t frame) {
    PathViewport* v = s.viewport;
    PathTools* tools = s.context->path_tools;
    // The frame follows the path until a drag or typed angles fix it.
    if (frame.shown && !v->rotate.dragging && values_clear(tools->path_drag)) {
        BuildPathRotationFrame(s.path->nodes, s.count, s.lo, s.hi, v->rotate_axes);
    }
    for (int a = 0; a < 3; a++) frame.axes[a] = v->rotate_axes[a];
    float degrees = 0.0f;
    const path_translate_event event = StepPathRotateGizmo(&v->rotate, frame, &degrees);
    if (event == path_translate_started) copy_working_nodes(s);
    if (event == path_translate_started || event == path_translate_moved) {
        const vesk_widget_part_index part = v->rotate.active;
        const bool split = v->rotate_type == path_rotate_split;
        set_part_value(&tools->path_drag, split && part != vesk_widget_part_x ? vesk_widget_part_y : part, degrees);
        path_turn_t turn = {};
        turn.rotate_type = v->rotate_type;
        turn.part = part;
        turn.lo = s.lo, turn.hi = s.hi, turn.falloff = v->falloff_count;
        turn.centre = to_vesk(tools->path_gizmo_position);
        turn.axis = split ? v->rotate_axes[2] : part >= vesk_widget_part_x && part <= vesk_widget_part_z ? v->rotate_axes[part - vesk_widget_part_x] : v3(0, 0, 0);
        turn.radians = v->rotate.accumulated;
        moved_nodes n = nodes_from(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), s.count);
        TurnPathNodes(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), n.x.data(), n.y.data(), n.z.data(), s.count, turn);
        hand_moved(s, n, EditStep_Live);
    } else if (event == path_translate_released) {
        finish_drag(s);
    } else if (event == path_translate_dropped) {
        drop_drag(s);
    }
}

void step_scale(const gizmo_step_t& s, const path_translate_frame_t& frame) {
    PathViewport* v = s.viewport;
    PathTools* tools = s.context->path_tools;
    vesk_vec3 offset = {};
    const path_translate_event event = StepPathTranslateGizmo(&v->scale, frame, &offset);
    if (event == path_translate_started) copy_working_nodes(s);
    if (event == path_translate_started || event == path_translate_moved) {
        const float amount = PathScaleAmount(offset, frame.camera_position, frame.gizmo_position);
        const vesk_widget_part_index part = v->scale.active;
        set_part_value(&tools->path_drag, part, amount);
        const vesk_vec3 factors = add(v3(1, 1, 1), mul(axis_vector(part), amount));
        moved_nodes n = nodes_from(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), s.count);
        ScalePathNodes(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), n.x.data(), n.y.data(), n.z.data(), s.count,
                       v->scale_type == path_scale_weighted, s.lo, s.hi, v->falloff_count, to_vesk(tools->path_gizmo_position), factors);
        hand_moved(s, n, EditStep_Live);
    } else if (event == path_translate_released) {
        finish_drag(s);
    } else if (event == path_translate_dropped) {
        drop_drag(s);
    }
}

bool differs(float a, float b) { return fabsf(a - b) > 1e-7f; }

// Values typed into the Transform panel since they were last applied move a copy of the built nodes
// (the chain from its snapshot), and the door takes the control points they stand for. The panel
// stores the undo snapshot when its field is let go.
void apply_typed_values(const gizmo_step_t& s) {
    PathViewport* v = s.viewport;
    PathTools* tools = s.context->path_tools;
    PathTransformDrag* drag = &tools->path_drag;
    const vyr_path_nodes_soa_s& built = s.path->nodes;
    moved_nodes m = nodes_from(built.x, built.y, built.z, s.count);
    struct {
        float *x, *y, *z;
    } n = {m.x.data(), m.y.data(), m.z.data()};
    const vesk_vec3 values = to_vesk(drag->values), applied = to_vesk(drag->applied);
    const vesk_vec3 d = sub(values, applied);
    const vesk_vec3 pivot = to_vesk(tools->path_gizmo_position);
    switch (v->transform_mode) {
    case path_transform_translate:
        if (!differs(values.x, applied.x) && !differs(values.y, applied.y) && !differs(values.z, applied.z)) return;
        if (v->translate_type == path_translate_weighted) {
            ApplyWeightedTranslation(n.x, n.y, n.z, n.x, n.y, n.z, s.lo, s.hi, s.count, v->falloff_count, d);
        } else if (v->translate_type == path_translate_chain) {
            // Typed chain values are absolute from the nodes as they were when the first was typed.
            if (!drag->chain_snapshot_taken) copy_working_nodes(s), drag->chain_snapshot_taken = true;
            ApplyChainTranslation(v->drag_x.data(), v->drag_y.data(), v->drag_z.data(), n.x, n.y, n.z, s.lo, s.hi, s.count, values);
        }
        hand_moved(s, m, EditStep_Done);
        UpdateTransformGizmoPosition(*s.context, s.path, kNoPathNode);
        break;
    case path_transform_rotate: {
        if (!differs(values.x, applied.x) && !differs(values.y, applied.y) && !differs(values.z, applied.z)) return;
        constexpr float kRadiansPerDegree = 0.01745329238f;
        path_turn_t turn = {};
        turn.lo = s.lo, turn.hi = s.hi, turn.falloff = v->falloff_count, turn.centre = pivot;
        const float angles[3] = {d.x * kRadiansPerDegree, d.y * kRadiansPerDegree, d.z * kRadiansPerDegree};
        if (v->rotate_type == path_rotate_split) {
            // Before the selected node by x, after it by y, both about the tangent.
            turn.rotate_type = path_rotate_split, turn.axis = v->rotate_axes[2];
            const vesk_widget_part_index sides[2] = {vesk_widget_part_x, vesk_widget_part_y};
            for (int k = 0; k < 2; k++) {
                if (fabsf(angles[k]) < 1e-9f) continue;
                turn.part = sides[k], turn.radians = angles[k];
                TurnPathNodes(n.x, n.y, n.z, n.x, n.y, n.z, s.count, turn);
            }
        } else {
            // Binormal, normal, tangent in this order, each about the frame fixed when typing began.
            turn.rotate_type = v->rotate_type;
            for (int k = 0; k < 3; k++) {
                if (fabsf(angles[k]) < 1e-9f) continue;
                turn.axis = v->rotate_axes[k], turn.radians = angles[k];
                TurnPathNodes(n.x, n.y, n.z, n.x, n.y, n.z, s.count, turn);
            }
        }
        hand_moved(s, m, EditStep_Done);
        break;
    }
    case path_transform_scale: {
        vesk_vec3 f = v3(differs(values.x, applied.x) ? 1.0f + d.x : 1.0f, differs(values.y, applied.y) ? 1.0f + d.y : 1.0f,
                         differs(values.z, applied.z) ? 1.0f + d.z : 1.0f);
        const bool uniform = differs(drag->uniform_scale, drag->uniform_scale_applied);
        if (uniform) f = mul(f, 1.0f + drag->uniform_scale - drag->uniform_scale_applied);
        if (!uniform && f.x == 1.0f && f.y == 1.0f && f.z == 1.0f && !differs(values.x, applied.x) && !differs(values.y, applied.y) &&
            !differs(values.z, applied.z))
            return;
        ScalePathNodes(n.x, n.y, n.z, n.x, n.y, n.z, s.count, v->scale_type == path_scale_weighted, s.lo, s.hi, v->falloff_count, pivot, f);
        hand_moved(s, m, EditStep_Done);
        drag->uniform_scale_applied = drag->uniform_scale;
        break;
    }
    default: return;
    }
    drag->applied = drag->values;
}

vesk_widget_part_index hovered_part(const PathViewport* v) {
    switch (v->transform_mode) {
    case path_transform_translate: return v->translate.hovered;
    case path_transform_rotate: return v->rotate.hovered;
    case path_transform_scale: return v->scale.hovered;
    default: return vesk_widget_part_none;
    }
}

// A rectangle dragged from empty space in path editing mode (free drawing aside): once the mouse
// has moved past the threshold the box shows, and the release selects the range its nodes span;
// with the left Shift key down at the release the selection grows to take that range in as well
// (the range from the lowest to the highest node of both). Returns true while the press belongs to
// the box.
bool step_box_selection(const PathToolContext& context, PathViewport* v, const path_viewport_frame_t& frame, const path_pick_frame_t& pick,
                        const vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    PathBoxSelection& box = v->box;
    if (!pick.shown || context.edit.selection->path_mode == vyr_editor_path_mode_none || tools->free_draw_open || pick.node_count < 4) {
        box = {};
        return false;
    }
    if (frame.button_pressed && frame.preview_hovered && !pick.gizmo_hovered && !pick.other_drag && v->picking.hovered_node < 0) {
        box = {};
        box.pending = true;
        box.start[0] = box.end[0] = frame.mouse_x, box.start[1] = box.end[1] = frame.mouse_y;
        return true;
    }
    if (!box.pending) return false;
    box.end[0] = frame.mouse_x, box.end[1] = frame.mouse_y;
    if (fabsf(box.end[0] - box.start[0]) > kPathBoxDragPixels || fabsf(box.end[1] - box.start[1]) > kPathBoxDragPixels) box.active = true;
    if (frame.button_down) return true;
    if (box.active) {
        const float x0 = fminf(box.start[0], box.end[0]), x1 = fmaxf(box.start[0], box.end[0]);
        const float y0 = fminf(box.start[1], box.end[1]), y1 = fmaxf(box.start[1], box.end[1]);
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        vesk_vec3 origins[4], directions[4];
        for (int k = 0; k < 4; k++) PreviewCanvasRay(context, corners[k][0], corners[k][1], &origins[k], &directions[k]);
        int32_t first, last;
        if (PathNodesInBox(origins, directions, v->nodes.get(), pick.node_count, pick.effect_position, &first, &last)) {
            const int32_t start = tools->path_selection_start, end = tools->path_selection_end;
            if (frame.shift_down && start >= 0 && end >= start) {
                first = std::min(first, start);
                last = std::max(last, end);
            }
            tools->path_selection_start = v->picking.selection_start = first;
            tools->path_selection_end = v->picking.selection_end = last;
            tools->path_pivot_node = v->picking.pivot_node = kNoPathNode;
            context.edit.selection->path_node = first;
            tools->path_drag = {};
            tools->path_generator_refresh = true;
            UpdateTransformGizmoPosition(context, path, kNoPathNode);
        }
    }
    box = {};
    return true;
}

} // namespace

bool UpdatePathViewport(const PathToolContext& context, const path_viewport_frame_t& frame) {
    PathTools* tools = context.path_tools;
    PathViewport* v = &tools->path_viewport;
    const Selection* selection = context.edit.selection;
    EmitterData* data = selection->edited_emitter_data;
    vyr_emitter_path_s* path = GetCurrentEditingPath(context);
    const int32_t count = data && path && path->nodes.x ? (int32_t)path->path_node_count : 0;
    const bool has_path = selection->current_path[0] != VYR_NONE;
    const bool transform_open = PathTransformSectionOpen(context.edit.selection);

    // The selected mode's gizmo first: a press on one of its parts is not a node click.
    gizmo_step_t step = {&context, v, path, count, 0, 0};
    PathSelectionInBuiltOrder(tools->path_selection_start, tools->path_selection_end, &step.lo, &step.hi);
    path_translate_frame_t axis_frame = {};
    axis_frame.shown = transform_open && has_path && frame.preview_drawn && tools->path_selection_start >= 0 && count >= 4;
    axis_frame.ray_origin = frame.ray_origin, axis_frame.ray_direction = frame.ray_direction;
    axis_frame.gizmo_position = to_vesk(tools->path_gizmo_world_position);
    axis_frame.camera_position = context.preview->camera.position;
    // A press that grabbed an emitter arrow this frame is not also a press on the path gizmo.
    const EmitterGizmo& emitter_gizmo = context.gizmos->emitter_gizmo;
    const bool emitter_busy = EmitterGizmoBusy(emitter_gizmo);
    axis_frame.preview_hovered = frame.preview_hovered, axis_frame.button_down = frame.button_down;
    axis_frame.button_pressed = frame.button_pressed && !emitter_gizmo.dragging;
    switch (v->transform_mode) {
    case path_transform_translate: step_translate(step, axis_frame); break;
    case path_transform_rotate: {
        path_rotate_frame_t rotate_frame = {};
        rotate_frame.shown = axis_frame.shown;
        rotate_frame.ray_origin = frame.ray_origin, rotate_frame.ray_direction = frame.ray_direction;
        rotate_frame.gizmo_position = axis_frame.gizmo_position, rotate_frame.camera_position = axis_frame.camera_position;
        rotate_frame.preview_hovered = frame.preview_hovered, rotate_frame.button_down = frame.button_down;
        rotate_frame.button_pressed = axis_frame.button_pressed;
        rotate_frame.rotate_type = v->rotate_type;
        rotate_frame.lo = step.lo, rotate_frame.count = count;
        step_rotate(step, rotate_frame);
        break;
    }
    case path_transform_scale: step_scale(step, axis_frame); break;
    default: break;
    }
    const bool dragging = v->translate.dragging || v->rotate.dragging || v->scale.dragging;
    if (axis_frame.shown && !dragging) apply_typed_values(step);

    // Then node picking over the nodes where the preview shows them.
    if (!v->nodes) v->nodes = std::make_unique<PathPreviewNodes>();
    const vyr_quaternion_t identity = {0.0f, 0.0f, 0.0f, 1.0f};
    TransformPathNodesIntoPreview(count ? path : nullptr, &v->nodes->preview, false, {1, 1, 1}, {0, 0, 0}, identity, identity);
    path_pick_frame_t pick = {};
    pick.shown = has_path && (context.preview->canvas.draw_outlines || context.edit.selection->path_mode != vyr_editor_path_mode_none) &&
                 context.preview->preview_mode == PreviewMode_Live && frame.preview_drawn;
    pick.other_drag = dragging || emitter_gizmo.dragging || context.preview->canvas.positioning;
    pick.node_count = count;
    pick.ray_origin = frame.ray_origin, pick.ray_direction = frame.ray_direction;
    pick.camera_position = context.preview->camera.position;
    pick.effect_position = to_vesk(context.preview->effect_position);
    pick.preview_hovered = frame.preview_hovered;
    pick.emitter_gizmo_hovered = emitter_busy;
    pick.gizmo_hovered = hovered_part(v) != vesk_widget_part_none || emitter_busy;
    pick.pressed = frame.button_pressed;
    pick.shift_down = frame.shift_down, pick.ctrl_down = frame.ctrl_down;
    pick.transform_mode = v->transform_mode;
    pick.transform_open = transform_open;
    pick.generator_preview = data && data->path_generator_preview;
    PathNodePicking* picking = &v->picking;
    picking->selection_start = tools->path_selection_start, picking->selection_end = tools->path_selection_end;
    picking->pivot_node = tools->path_pivot_node;
    const path_pick_event event = StepPathNodePicking(picking, v->nodes.get(), pick);
    tools->path_selection_start = picking->selection_start, tools->path_selection_end = picking->selection_end;
    tools->path_pivot_node = picking->pivot_node;
    if (picking->generator_refresh) tools->path_generator_refresh = true, picking->generator_refresh = false;
    switch (event) {
    case path_pick_selection:
        context.edit.selection->path_node = tools->path_selection_start;
        tools->path_drag = {};
        UpdateTransformGizmoPosition(context, path, kNoPathNode);
        break;
    case path_pick_pivot:
        tools->path_drag = {};
        UpdateTransformGizmoPosition(context, path, tools->path_pivot_node);
        break;
    case path_pick_cleared:
        context.edit.selection->path_node = tools->path_pivot_node = kNoPathNode;
        tools->path_drag = {};
        break;
    default: break;
    }
    const bool boxing = step_box_selection(context, v, frame, pick, path);
    if (!frame.button_down) picking->click_held = false;
    // A press the path tools take (a node under the mouse, a gizmo part hovered or dragged) and the
    // rest of a node click until the button comes up do not go on to the preview's own click
    // handling, which would place the effect.
    const bool took_press = picking->click_held || picking->hovered_node >= 0 || dragging || hovered_part(v) != vesk_widget_part_none || boxing;

    // A right click on a node opens the node menu when the button comes up; a right drag is a look.
    if (frame.right_pressed && frame.preview_hovered && picking->hovered_node >= 0) {
        tools->path_context_node = picking->hovered_node;
        tools->path_context_pending = true;
    }
    if (tools->path_context_pending && frame.right_dragged) {
        tools->path_context_pending = false;
        tools->path_context_node = kNoPathNode;
    } else if (tools->path_context_pending && frame.right_released) {
        tools->path_context_pending = false;
        tools->path_context_open_request = true;
    }
    return took_press;
}

bool UpdatePathViewportFromMouse(const PathToolContext& context) {
    const ImGuiIO& io = ImGui::GetIO();
    path_viewport_frame_t frame = {};
    frame.preview_drawn = EffectIsBeingEdited(context.edit.selection);
    frame.preview_hovered = context.preview->canvas.preview_hovered;
    frame.mouse_x = io.MousePos.x, frame.mouse_y = io.MousePos.y;
    PreviewCanvasRay(context, io.MousePos.x, io.MousePos.y, &frame.ray_origin, &frame.ray_direction);
    frame.button_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    frame.button_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    frame.shift_down = ImGui::IsKeyDown(GLFW_KEY_LEFT_SHIFT);
    frame.ctrl_down = ImGui::IsKeyDown(GLFW_KEY_LEFT_CONTROL);
    frame.right_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right, false);
    frame.right_dragged = ImGui::IsMouseDragging(ImGuiMouseButton_Right);
    frame.right_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    const bool took_press = UpdatePathViewport(context, frame);
    const PathBoxSelection& box = context.path_tools->path_viewport.box;
    if (box.active) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 a(fminf(box.start[0], box.end[0]), fminf(box.start[1], box.end[1]));
        const ImVec2 b(fmaxf(box.start[0], box.end[0]), fmaxf(box.start[1], box.end[1]));
        draw->AddRectFilled(a, b, IM_COL32(100, 200, 255, 40));
        draw->AddRect(a, b, IM_COL32(100, 200, 255, 200));
    }
    return took_press;
}

} // namespace vyr_editor
