// The path tools' shared state: which path is edited, the path edit mode and its commits, the
// selection and where the path transform gizmo sits, sampling a built path, and handing the path's
// new points or offset to the edit door, which writes and builds the path.
//
// The particle library builds a path drawn backwards already reversed, so the built nodes are in
// the order the preview lists them: a node index of the selection, the gizmo or the context menu
// reads built node i directly, and an odd selection's middle lies on the segment from its middle
// node towards the next one as listed.
#include <string.h>

#include "paths/path_context.h"
#include "paths/paths.h"
#include "preview/preview.h"

namespace vyr_editor {

namespace {

// The preview stage when it runs an effect; null otherwise.
vyr_stage_s* running_stage(const Preview* preview) {
    vyr_stage_s* stage = preview->preview_stage;
    return stage && vyr_GetEffectCount(stage) > 0 ? stage : nullptr;
}

// The edited emitter, else the edited ribbon; stale pointers are cleared on the way. Null when no
// live effect is edited.
vyr_effect_descriptor_s* edited_descriptor(Selection* selection) {
    if (!EffectIsBeingEdited(selection)) return nullptr;
    if (EmitterIsBeingEdited(selection)) return selection->edited_emitter;
    if (RibbonIsBeingEdited(selection)) return selection->edited_ribbon;
    return nullptr;
}

vyr_emitter_path_s* library_path(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return index == VYR_NONE ? nullptr : vyr_GetLibraryPath(descriptor->library, index);
}

vyr_vec4_t node4(const vyr_path_nodes_soa_s& nodes, int32_t i) { return {nodes.x[i], nodes.y[i], nodes.z[i], 0.0f}; }

// The four nodes of the uniform Catmull-Rom segment starting at i.
void segment(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t i, vyr_vec4_t p[4]) {
    const int32_t last = (int32_t)count - 1;
    p[0] = node4(nodes, i > 0 ? i - 1 : 0);
    p[1] = node4(nodes, i);
    p[2] = node4(nodes, i + 1 < last ? i + 1 : last);
    p[3] = node4(nodes, i + 2 < last ? i + 2 : last);
}

bool built_node(const vyr_emitter_path_s* path, int32_t index) {
    return path && path->nodes.x && index >= 0 && (uint32_t)index < path->path_node_count;
}

void clear_drag(PathTools* tools) { tools->path_drag = {}; }

// A path edit as the door takes it: of the path's owner, shown by the ribbons following the path.
Edit path_edit(const PathToolContext& context, EditStep step, bool ribbon) {
    Edit edit;
    edit.step = step;
    edit.descriptor = PathOwner(context.edit.selection);
    edit.tier = vyr_change_tier_refresh;
    edit.show = EditShow_None; // the ribbons follow by the GPU bits alone
    edit.gpu = ribbon ? (uint32_t)EditGpu_RibbonPath : 0u;
    return edit;
}

} // namespace

PathDraft::PathDraft(const vyr_emitter_path_s* source) {
    memset((void*)&path, 0, sizeof(path));
    // The settings and the control points: the draft owns its points and has no nodes, arc lengths or node buffer.
    vyr_CopyPath(source, nullptr, &path);
}

PathDraft::~PathDraft() { path.points.free(); }

void RebuildBuiltPath(vyr_emitter_path_s* path) {
    if (path && path->nodes.x) vyr_BuildPathNodes(path);
}

vyr_effect_descriptor_s* PathOwner(Selection* selection) {
    if (EmitterIsBeingEdited(selection)) return selection->edited_emitter;
    return RibbonIsBeingEdited(selection) ? selection->edited_ribbon : nullptr;
}

Edit PathPointsEdit(const PathToolContext& context, vyr_emitter_path_s* path, const vyr_vec3_t* points, uint32_t count, EditStep step,
                    const uint32_t* node_count, bool ribbon) {
    Edit edit = path_edit(context, step, ribbon);
    edit.path_write.path = path;
    edit.path_write.points = points;
    edit.path_write.count = count;
    edit.path_write.node_count = node_count;
    return edit;
}

void HandPathPoints(const PathToolContext& context, vyr_emitter_path_s* path, const vyr_vec3_t* points, uint32_t count, EditStep step,
                    const uint32_t* node_count, bool ribbon) {
    if (path) ApplyEdit(context.edit, PathPointsEdit(context, path, points, count, step, node_count, ribbon));
}

bool HandPathDraft(const PathToolContext& context, vyr_emitter_path_s* path, const PathDraft& draft) {
    if (!path) return false;
    const vyr_vector_t<vyr_vec3_t>& points = draft.path.points;
    const bool same = points.size == path->points.size && draft.path.editor_node_count == path->editor_node_count &&
                      (!points.size || memcmp(points.data, path->points.data, (size_t)points.size * sizeof(vyr_vec3_t)) == 0);
    if (same) return false;
    HandPathPoints(context, path, points.data, points.size, EditStep_Done, &draft.path.editor_node_count);
    return true;
}

void HandPathOffset(const PathToolContext& context, vyr_emitter_path_s* path, vyr_vec3_t offset) {
    if (!path) return;
    Edit edit = path_edit(context, EditStep_Done, true);
    edit.path_write.path = path;
    edit.path_write.offset = &offset;
    edit.record = edit.descriptor ? EditRecord_PathOffset : EditRecord_None;
    edit.path = path;
    ApplyEdit(context.edit, edit);
}

vyr_emitter_path_s* GetCurrentEditingPath(const PathToolContext& context) {
    if (context.edit.selection->current_path[0] == VYR_NONE) return nullptr;
    if (!running_stage(context.preview)) return nullptr;
    vyr_effect_descriptor_s* descriptor = edited_descriptor(context.edit.selection);
    if (!descriptor || descriptor->common.path == VYR_NONE) return nullptr;
    const int32_t mode = context.edit.selection->path_mode;
    if (mode > vyr_editor_path_mode_ribbon) return nullptr;
    return library_path(descriptor, mode == vyr_editor_path_mode_ribbon ? descriptor->common.second_path : descriptor->common.path);
}

bool PathTransformSectionOpen(const Selection* selection) {
    const EmitterData* data = selection->edited_emitter_data;
    return data && data->path_transform_open;
}

vyr_emitter_path_s* GetOtherMorphPath(Selection* selection, const vyr_emitter_path_s* path) {
    if (!path) return nullptr;
    vyr_effect_descriptor_s* descriptor = edited_descriptor(selection);
    if (!descriptor) return nullptr;
    vyr_emitter_path_s* first = library_path(descriptor, descriptor->common.path);
    vyr_emitter_path_s* second = library_path(descriptor, descriptor->common.second_path);
    if (!second) return nullptr;
    if (path == first) return second;
    return path == second ? first : nullptr;
}

void SetPathEditMode(const PathToolContext& context, int32_t mode) {
    Selection* selection = context.edit.selection;
    const int32_t old = selection->path_mode;
    selection->path_mode = mode;
    if (old == vyr_editor_path_mode_emitter) CommitPathSlot(context.edit, 0);
    else if (old == vyr_editor_path_mode_ribbon) CommitPathSlot(context.edit, 1);
    if (mode == vyr_editor_path_mode_none) return;
    if (context.edit.selection->current_path[0] == VYR_NONE || !running_stage(context.preview)) return;
    vyr_effect_descriptor_s* descriptor = edited_descriptor(context.edit.selection);
    if (!descriptor) return;
    vyr_emitter_path_s* first = library_path(descriptor, descriptor->common.path);
    if (!first) return;
    SyncPathTransformGizmoToSelection(context,
                                      mode == vyr_editor_path_mode_ribbon ? library_path(descriptor, descriptor->common.second_path) : first);
}

void SetCurrentPathAttributes(Selection* selection, uint32_t first, uint32_t second) {
    uint32_t* attributes = selection->current_path;
    attributes[0] = first;
    attributes[1] = first == VYR_NONE ? VYR_NONE : second;
    // The second path is gone: its mode ends without a commit, there being nothing left to record.
    if ((attributes[0] == VYR_NONE || attributes[1] == VYR_NONE) && selection->path_mode == vyr_editor_path_mode_ribbon) {
        selection->path_mode = vyr_editor_path_mode_none;
    }
}

bool PathIsEmptyPlaceholder(const vyr_emitter_path_s* path) {
    if (!path || path->points.size != 4) return false;
    const vyr_vec3_t first = path->points.data[0];
    for (const vyr_vec3_t& p : path->points) {
        if (p.x != first.x || p.y != first.y || p.z != first.z) return false;
    }
    return true;
}

void UpdateTransformGizmoPosition(const PathToolContext& context, const vyr_emitter_path_s* path, int32_t node) {
    PathTools* tools = context.path_tools;
    tools->path_gizmo_node = node;
    if (!path || !path->nodes.x) return;
    const uint32_t n = path->path_node_count;
    float position[3] = {0.0f, 1.0f, 0.0f};
    if (built_node(path, node)) {
        position[0] = path->nodes.x[node];
        position[1] = path->nodes.y[node];
        position[2] = path->nodes.z[node];
    } else {
        const int32_t start = tools->path_selection_start, end = tools->path_selection_end;
        const int32_t mid = (start + end) / 2;
        const float t = (float)((end - start) % 2) * 0.5f;
        GetPathPosition(path->nodes, n, mid, t, position);
    }
    tools->path_gizmo_position = {position[0], position[1], position[2]};
    vyr_vec3_t world = tools->path_gizmo_position;
    Selection* selection = context.edit.selection;
    if (running_stage(context.preview) && EffectIsBeingEdited(selection) && (EmitterIsBeingEdited(selection) || RibbonIsBeingEdited(selection))) {
        const vyr_vec3_t at = context.preview->effect_position;
        world = {world.x + at.x, world.y + at.y, world.z + at.z};
    }
    tools->path_gizmo_world_position = world;
}

void SyncPathTransformGizmoToSelection(const PathToolContext& context, const vyr_emitter_path_s* path) {
    if (!path) return;
    PathTools* tools = context.path_tools;
    const int32_t n = (int32_t)path->path_node_count;
    if (context.edit.selection->path_node >= n) context.edit.selection->path_node = kNoPathNode;
    if (tools->path_selection_start < n && tools->path_selection_end < n) {
        if (tools->path_gizmo_node >= n) tools->path_gizmo_node = tools->path_pivot_node = kNoPathNode;
        clear_drag(tools);
        if (tools->path_selection_start >= 0 && tools->path_selection_end >= 0) {
            UpdateTransformGizmoPosition(context, path, tools->path_gizmo_node);
        }
        return;
    }
    // The selection ran past a path that became shorter: it goes, and the gizmo stays where it was.
    tools->path_selection_start = tools->path_selection_end = kNoPathNode;
    if (tools->path_gizmo_node >= n) tools->path_gizmo_node = tools->path_pivot_node = kNoPathNode;
    clear_drag(tools);
}

void FollowRevisionPath(const PathToolContext& context) {
    if (context.edit.selection->path_mode != vyr_editor_path_mode_none) SyncPathTransformGizmoToSelection(context, GetCurrentEditingPath(context));
}

void GetPathPosition(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index, float t, float* out) {
    if (index < 0 || (uint32_t)index >= count || !nodes.x) {
        out[0] = 0.0f, out[1] = 1.0f, out[2] = 0.0f;
        return;
    }
    vyr_vec4_t p[4];
    segment(nodes, count, index, p);
    vyr_vec3_t v;
    vyr_CatmullRom(p[0], p[1], p[2], p[3], t, &v);
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

vyr_vec3_t GetPathGradient(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index, float t) {
    if (index < 0 || (uint32_t)index >= count || !nodes.x) return {0.0f, 1.0f, 0.0f};
    vyr_vec4_t p[4];
    segment(nodes, count, index, p);
    vyr_vec3_t v;
    vyr_CatmullRomGradient(p[0], p[1], p[2], p[3], t, &v);
    return v;
}

vyr_vec3_t GetPathVector(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index) {
    if (index < 0 || (uint32_t)index >= count || !nodes.x || count < 2) return {0.0f, 1.0f, 0.0f};
    const int32_t from = (uint32_t)index == count - 1 ? index - 1 : index;
    return {nodes.x[from + 1] - nodes.x[from], nodes.y[from + 1] - nodes.y[from], nodes.z[from + 1] - nodes.z[from]};
}

} // namespace vyr_editor
