// Undo, redo and the History window's jumps: the edit door moves the root effect to the revision,
// then the selection, the curve editor and the path tools follow it.
#include "document/edit_door.h"
#include "editor.h"
#include "paths/path_context.h"
#include "paths/paths.h"
#include "document/change_commit.h"

namespace vyr_editor {

static bool is_visible(const vyr_effect_descriptor_s* descriptor) { return descriptor && !vyr_IsDescriptorHidden(descriptor); }

// The path tools' context the revision's path sync runs with: the door's context with the gizmos,
// the path tools and the preview it reaches, which are all the edited path's look-up and the gizmo's
// sync read.
static PathToolContext path_tools_of(const EditContext& context) {
    PathToolContext tools = {};
    tools.edit = context;
    tools.gizmos = context.gizmos;
    tools.path_tools = context.path_tools;
    tools.preview = context.preview;
    return tools;
}

// Makes a descriptor the one being edited: an emitter or ribbon emitter under its parent, anything
// else as the selected tree node with its effect.
static void select_again(const EditContext& context, vyr_effect_descriptor_s* descriptor) {
    if (vyr_IsEmitter(descriptor)) {
        const EmitterData* data = GetEmitterData(context.history, descriptor);
        SetCurrentEmitter(context, descriptor, data ? data->parent : nullptr);
        return;
    }
    Selection* selection = context.selection;
    selection->selected_tree_node = descriptor;
    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->edited_emitter_data = nullptr;
    SetCurrentEffect(context, descriptor);
}

// Opens the graph a revision rewrote, with width and height as one where its padlock says so.
static void open_revision_graph(const EditContext& context, const vyr_effect_change_t& target) {
    vyr_effect_descriptor_s* descriptor = target.descriptor;
    if (target.graph_index < 0 || target.graph_type >= vyr_graph_none) {
        UnSetCurrentGraph(context.curves);
        return;
    }
    const uint32_t type = target.graph_type;
    bool uniform = false;
    if (descriptor->type == vyr_type_effect) {
        uniform = (descriptor->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_base_width || type == vyr_graph_variation_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_overtime_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) != 0;
    }
    SetCurrentGraph(context.curves, context.tables, descriptor, type, vyr_GetEffectGraphIndex(descriptor, type), uniform);
}

bool RevertChanges(const EditContext& context, vyr_effect_descriptor_s* effect, uint32_t target) {
    Selection* selection = context.selection;
    vyr_effect_descriptor_s* remembered = selection->selected_tree_node;
    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = effect;
    move.revision = target;
    if (!ApplyEdit(context, move).applied) return false;

    // The selection: what was selected when it is still shown, else what the revision changed with
    // its graph open, else the effect.
    const EmitterData* data = GetEmitterData(context.history, effect);
    const vyr_effect_change_t& revision = data->revisions.data[target];
    if (is_visible(remembered)) {
        select_again(context, remembered);
    } else if (is_visible(revision.descriptor)) {
        select_again(context, revision.descriptor);
        open_revision_graph(context, revision);
    } else {
        UnSetCurrentGraph(context.curves);
        selection->selected_tree_node = effect;
        SetCurrentEffect(context, effect);
    }
    if (vyr_effect_descriptor_s* edited = EditedEffect(selection)) MarkSpriteSettingsStale(edited);
    if (context.selection->path_mode != vyr_editor_path_mode_none) {
        const PathToolContext tools = path_tools_of(context);
        SyncPathTransformGizmoToSelection(tools, GetCurrentEditingPath(tools));
    }
    return true;
}

bool Undo(const EditContext& context, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data || data->current_revision <= 0) return false;
    return RevertChanges(context, effect, (uint32_t)data->current_revision - 1);
}

bool Redo(const EditContext& context, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data || data->current_revision < 0 || (uint32_t)data->current_revision + 1 >= data->revisions.size) return false;
    return RevertChanges(context, effect, (uint32_t)data->current_revision + 1);
}

} // namespace vyr_editor
