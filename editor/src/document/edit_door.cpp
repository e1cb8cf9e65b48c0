// The edit door: every edit of the open library's effects is written, derived, recorded, marked
// unsaved and announced to the preview here, in that order.
#include "document/edit_door.h"

#include <stdlib.h>
#include <string.h>

#include "document/change_commit.h"
#include "document/edit_check.h"

namespace vyr_editor {

static constexpr uint32_t kTrajectoryPreset = 32; // the velocity graph read as the position along the path
static constexpr uint32_t kVelocityPreset = 33;   // the velocity graph read as velocity

void ApplyTrajectoryVelocityPreset(vyr_effect_descriptor_s* emitter) {
    if (!emitter || emitter->type != vyr_type_emitter) return;
    vyr_graph_s* velocity = vyr_GetEffectGraph(emitter, vyr_emitter_graph_overtime_velocity);
    if (!velocity) return;
    const bool on = emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    velocity->preset = on ? kTrajectoryPreset : kVelocityPreset;
    if (on) vyr_ClampGraphNodes(velocity);
}

void ReleaseEditQueue(EditQueue* queue) { queue->events.free(); }

uint32_t EditGraphKindOf(const vyr_graph_s* graph) {
    if (!graph) return EditGraph_None;
    if (graph->type == vyr_graph_global_life) return EditGraph_GlobalLife;
    if (graph->type == vyr_graph_base_life || graph->type == vyr_graph_variation_life) return EditGraph_Life;
    if (graph->type == vyr_graph_factor_life) return EditGraph_FactorLife;
    if (vyr_IsOvertimeGraph(graph) || vyr_IsFactorGraph(graph) || vyr_IsOverlengthGraph(graph) || graph->type == vyr_graph_force_wave)
        return EditGraph_TwoNode;
    return EditGraph_None;
}

// DeriveGraphEdit for a graph of `owner`, the emitter or ribbon emitter whose graph lookups and
// maximum life follow it, selected or not (an edit may change an emitter the selection does not
// hold); for any other owner, or none, the selected emitter's.
static uint32_t derive_graph_of(const EditContext& context, vyr_effect_descriptor_s* owner, vyr_graph_s* graph) {
    if (!graph) return EditGraph_None;
    if (vyr_GraphNodeCount(graph)) {
        vyr_attribute_node_s* first = vyr_GraphNode(graph, 0);
        float frame = first->frame, value = first->value;
        vyr_SetGraphNode(graph, first, &frame, &value);
        if (graph->flags & VYR_GRAPH_MULTI_NODE) vyr_SetAdjacentNodeCurves(graph, first);
    }
    Selection* selection = context.selection;
    const bool effect = EffectIsBeingEdited(selection);
    if (!owner || !vyr_IsEmitter(owner)) {
        owner = !effect                             ? nullptr
                : EmitterIsBeingEdited(selection) ? selection->edited_emitter
                : RibbonIsBeingEdited(selection)  ? selection->edited_ribbon
                                                  : nullptr;
    }
    const bool emitter = owner && owner->type == vyr_type_emitter;
    const bool ribbon = owner && owner->type == vyr_type_ribbon_emitter;
    const uint32_t kind = EditGraphKindOf(graph);
    switch (kind) {
    case EditGraph_GlobalLife:
        // Every emitter of the effect lives by it, at any depth, hidden ones too: undo shows them.
        if (!effect) return kind;
        vyr_WalkDescriptors(&selection->edited_effect, 1, [](vyr_effect_descriptor_s* d) {
            if (vyr_IsEmitter(d)) vyr_UpdateEmitterMaxLife(d);
            return false;
        });
        RebuildEmitterComputeNodes(selection->edited_effect);
        return kind;
    case EditGraph_Life:
        if (emitter || ribbon) {
            vyr_UpdateEmitterMaxLife(owner); // a ribbon's life bounds how long its effect's spawn locations are kept
            vyr_UpdateEmitterComputeNodes(owner);
        }
        return kind;
    case EditGraph_TwoNode:
    case EditGraph_FactorLife:
        vyr_UpdateLerpGraph(graph);
        if (emitter || ribbon) vyr_UpdateEmitterComputeNodes(owner);
        if (emitter && kind == EditGraph_FactorLife) vyr_UpdateEmitterMaxLife(owner);
        return kind;
    default:
        return kind;
    }
}

uint32_t DeriveGraphEdit(const EditContext& context, vyr_graph_s* graph) { return derive_graph_of(context, nullptr, graph); }

static bool sets_colors_over_life(const Edit& edit);

static bool record_edit(const EditContext& context, const Edit& edit);

// Two revisions of one edit, each holding the state its lines give: the line of `key` with the graphs
// as they were before the edit, then the graphs as the edit left them.
static bool record_property_then_graphs(const EditContext& context, const Edit& edit) {
    const uint32_t count = edit.graphs && edit.graphs_before ? edit.graph_count : 0;
    vyr_graph_s* edited = count ? (vyr_graph_s*)calloc(count, sizeof(vyr_graph_s)) : nullptr;
    for (uint32_t i = 0; i < count; i++) {
        vyr_InitGraph(&edited[i], VYR_GRAPH_BUCKET_SIZE);
        if (!edit.graphs[i] || !edit.graphs_before[i]) continue;
        vyr_CopyGraph(edit.graphs[i], &edited[i], true);
        vyr_CopyGraph(edit.graphs_before[i], edit.graphs[i], true);
    }
    Edit property = edit;
    property.record = EditRecord_Property;
    bool recorded = record_edit(context, property);
    for (uint32_t i = 0; i < count; i++) {
        if (edit.graphs[i] && edit.graphs_before[i]) vyr_CopyGraph(&edited[i], edit.graphs[i], true);
        vyr_FreeGraph(&edited[i]);
    }
    free(edited);
    Edit graphs = edit;
    graphs.record = EditRecord_Graphs;
    return record_edit(context, graphs) || recorded;
}

// Writes the revision a finished edit asks for; true when a new revision was added.
static bool record_edit(const EditContext& context, const Edit& edit) {
    vyr_effect_descriptor_s* d = edit.descriptor;
    switch (edit.record) {
    case EditRecord_Property: return RecordPropertyChange(context, d, edit.key, edit.name, edit.value_override, edit.path_selector);
    case EditRecord_Graph: {
        if (!edit.graph_change_count) return RecordGraphChange(context, d, edit.graph_change);
        bool recorded = false;
        for (uint32_t i = 0; i < edit.graph_change_count; i++) recorded = RecordGraphChange(context, d, edit.graph_changes[i]) || recorded;
        return recorded;
    }
    case EditRecord_GraphProperty: return RecordGraphPropertyChange(context, d, edit.graph, edit.key, edit.name, edit.value_override);
    case EditRecord_Color: return RecordColorChange(context, d, edit.text, edit.refresh_color_copies);
    case EditRecord_EffectHue: return RecordEffectHueChange(context, d, edit.hue, edit.color_factor);
    case EditRecord_Forces: return RecordForcesChange(context, d, edit.text, edit.noise, nullptr);
    case EditRecord_Properties: {
        vyr_effect_change_t batch = BeginPropertyChanges(context.selection, d);
        for (uint32_t i = 0; i < edit.key_count; i++) AddPropertyChange(d, &batch, edit.keys[i]);
        return EndPropertyChanges(context, d, &batch, edit.name, "%s", edit.value_override);
    }
    case EditRecord_Graphs: {
        vyr_effect_change_t batch = BeginGraphChanges(context.selection, d);
        for (uint32_t i = 0; i < edit.graph_count; i++) AddGraphChange(&batch, edit.graphs[i]);
        // Colours set anew: replay takes new colour copies after it, as the door does after the edit.
        batch.refresh_color_copies = sets_colors_over_life(edit) ? 1 : 0;
        return EndGraphChanges(context, &batch, edit.text);
    }
    case EditRecord_Batch: return CommitNewRevision(context, edit.batch_root, edit.batch) != nullptr;
    case EditRecord_PathOffset: return RecordPathOffsetChange(context, d, edit.path);
    case EditRecord_Path: return RecordPathChange(context, d, edit.path);
    case EditRecord_PropertyThenGraphs: return record_property_then_graphs(context, edit);
    case EditRecord_ChangedProperties: {
        // The door handed in the keys the write changed (record_changed_keys); the first is the switch itself.
        vyr_effect_change_t batch = BeginPropertyChanges(context.selection, d);
        for (uint32_t i = 0; i < edit.key_count; i++) AddPropertyChange(d, &batch, edit.keys[i]);
        return EndPropertyChanges(context, d, &batch, edit.name, "%s", edit.value_override);
    }
    case EditRecord_Copy: return RecordEditCopy(context, edit);
    case EditRecord_None: return false;
    }
    return false;
}

// A colour-over-life channel: red, green or blue over a particle's life.
static bool is_color_over_life(uint32_t type) { return type >= vyr_graph_overtime_red && type <= vyr_graph_overtime_blue; }

// Whether a finished edit set the colours over life anew (the gradient bar, the curve editor on a
// colour graph), rather than adjusting them by the hue rows' offset.
static bool sets_colors_over_life(const Edit& edit) {
    switch (edit.record) {
    case EditRecord_Color: return edit.refresh_color_copies;
    case EditRecord_Graph: return is_color_over_life(edit.graph_change.graph_type);
    case EditRecord_Graphs:
    case EditRecord_PropertyThenGraphs:
        for (uint32_t i = 0; i < edit.graph_count; i++)
            if (edit.graphs[i] && is_color_over_life(edit.graphs[i]->type)) return true;
        return false;
    case EditRecord_None:
    case EditRecord_Property:
    case EditRecord_GraphProperty:
    case EditRecord_EffectHue:
    case EditRecord_Forces:
    case EditRecord_Properties:
    case EditRecord_Batch:
    case EditRecord_PathOffset:
    case EditRecord_Path:
    case EditRecord_ChangedProperties:
    case EditRecord_Copy: return false; // a copy takes its colour copies in its write (EditCopy_Colors)
    }
    return false;
}

void WaitForEditStage(const EditContext& context) {
    if (context.queue->counts.inside) return; // inside an entry, the stage is idle since its start
    context.queue->counts.stage_waits++;
    const EditListeners* listeners = context.listeners;
    if (listeners->stage_wait) listeners->stage_wait(listeners->user);
}

Edit LibraryEdit(EditShow show, float restart_ms) {
    Edit edit;
    edit.kind = EditKind_Library;
    edit.tier = show == EditShow_Restart ? vyr_change_tier_restart : vyr_change_tier_refresh;
    edit.show = show;
    edit.restart_ms = restart_ms;
    return edit;
}

Edit LibraryPropertyEdit(vyr_effect_descriptor_s* descriptor, const char* key, const char* name, const char* value_override, EditShow show) {
    Edit edit = LibraryEdit(show);
    edit.descriptor = descriptor;
    edit.key = key;
    edit.name = name;
    edit.value_override = value_override;
    edit.record = EditRecord_Property;
    return edit;
}

// Marks the library unsaved, counted, and notes the root items the edit may have changed: a value
// edit's or a revision move's own; any, for a library command (it may move what it does not name).
static void mark_unsaved(const EditContext& context, const Edit& edit) {
    context.queue->counts.marks++;
    MakeDirty(context.document, context.history);
    vyr_effect_descriptor_s* named[3] = {};
    uint32_t count = 0;
    for (vyr_effect_descriptor_s* d : {edit.descriptor, edit.hue_write.descriptor, edit.batch_root})
        if (d && edit.kind != EditKind_Library) named[count++] = d;
    NoteEditedItems(context.document, context.history, context.selection, named, count);
}

// The GPU bits the entry's commit added (settled values that plotted a ramp again), taken once.
static uint32_t take_settled_gpu(const EditContext& context) {
    const uint32_t gpu = context.queue->settled_gpu;
    context.queue->settled_gpu = 0;
    return gpu;
}

// In the checked mode, what the outermost entry derived is derived afresh and compared (entries made
// inside another entry's write are checked with it).
static void check_entry(const EditContext& context, const Edit& edit) {
    if (EditCheckIsOn() && context.queue->counts.inside == 0) CheckEditDerivedData(context, edit);
}

// A library command wrote its change itself: the door records it, marks and announces it.
static EditResult apply_library_edit(const EditContext& context, const Edit& edit, bool waited) {
    context.queue->counts.door_entries++;
    // A recorder reads what the stage's thread may read too; a structural write frees records it runs.
    if (!waited && edit.structural) LetGoOfEditStage(context);
    else if (!waited) WaitForEditStage(context);
    context.queue->counts.inside++;
    // What the command's write leaves behind is derived before the revision reads the library.
    DeriveLibraryEditBits(context, edit);
    const bool recorded = edit.step != EditStep_Live && record_edit(context, edit);
    context.queue->counts.inside--;
    mark_unsaved(context, edit);
    const uint32_t gpu = EditGpuBits(edit) | take_settled_gpu(context);
    if (edit.step != EditStep_Shown && edit.show != EditShow_None)
        context.queue->events.push_back(EditEvent{edit.tier, EditGraph_None, edit.show, 0, edit.restart_ms, gpu});
    else QueueGpu(context, gpu); // shown already or not at all, but what the write changed still goes to the GPU
    check_entry(context, edit);
    return EditResult{true, recorded};
}

EditResult ApplyLibraryEdit(const EditContext& context, const Edit& edit) {
    Edit library = edit;
    library.kind = EditKind_Library;
    return apply_library_edit(context, library, false);
}

EditResult ApplyLibraryEditAfterWait(const EditContext& context, const Edit& edit) {
    Edit library = edit;
    library.kind = EditKind_Library;
    return apply_library_edit(context, library, true);
}

void QueueRestart(const EditContext& context, float time_ms) {
    context.queue->events.push_back(EditEvent{vyr_change_tier_restart, EditGraph_None, EditShow_Restart, 0, time_ms});
}

void QueueGpu(const EditContext& context, uint32_t gpu) {
    if (gpu) context.queue->events.push_back(EditEvent{vyr_change_tier_refresh, EditGraph_None, EditShow_None, 0, 0.0f, gpu});
}

void FreeRunningMemory(const EditContext& context, vyr_effect_descriptor_s* descriptor, bool effect) {
    const EditListeners* listeners = context.listeners;
    if (listeners->running_memory_freed) listeners->running_memory_freed(listeners->user, descriptor, effect);
}

void QueueShow(const EditContext& context, EditShow show, bool new_effect) {
    context.queue->events.push_back(EditEvent{vyr_change_tier_refresh, EditGraph_None, show, 0, 0.0f, 0, new_effect});
}

void LetGoOfEditStage(const EditContext& context) {
    const EditListeners* listeners = context.listeners;
    if (listeners->stage_let_go) listeners->stage_let_go(listeners->user);
    else WaitForEditStage(context);
}

// The most keys a revision of the lines an edit changed is chosen from.
constexpr uint32_t kMaxChangedKeys = 16;

// The text of the keys an EditRecord_ChangedProperties edit may change, before its write.
struct KeysBefore {
    vyr_str_t<256> text[kMaxChangedKeys];
    uint32_t count = 0;
};

static void keep_keys_before(const Edit& edit, KeysBefore* before) {
    if (edit.record != EditRecord_ChangedProperties || !edit.descriptor || !edit.keys) return;
    before->count = edit.key_count < kMaxChangedKeys ? edit.key_count : kMaxChangedKeys;
    for (uint32_t i = 0; i < before->count; i++) {
        const vyr_str_t<256> name(edit.keys[i] ? edit.keys[i] : "");
        before->text[i] = vyr_GetPropertyText(edit.descriptor, &name);
    }
}

// The revision an edit's record reads, as the door's write left the library: a graph written by node
// records the node the write left (clamped, its handles placed); a revision of changed lines holds
// the first key and those whose text the write and its derivations changed.
struct RecordedEdit {
    Edit edit;
    GraphChange changes[8];
    const char* keys[kMaxChangedKeys];
};

static const vyr_attribute_node_s* written_node(const Edit& edit, uint32_t graph_type) {
    auto of = [&](const EditGraphWrite& write) -> const vyr_attribute_node_s* {
        if (write.kind != EditGraphWrite_Node || !write.graph || write.graph->type != graph_type) return nullptr;
        return write.index < vyr_GraphNodeCount(write.graph) ? vyr_GraphNode(write.graph, write.index) : nullptr;
    };
    if (const vyr_attribute_node_s* node = of(edit.graph_write)) return node;
    for (uint32_t i = 0; edit.graph_writes && i < edit.graph_write_count; i++)
        if (const vyr_attribute_node_s* node = of(edit.graph_writes[i])) return node;
    return nullptr;
}

// The keys of a revision of changed lines: the first and those whose text the edit changed, with the
// EditDerive bits of the changed ones it did not write (a switch that cleared them), which follow as
// they follow when undo and redo write those lines.
static uint32_t changed_keys(const Edit& edit, const KeysBefore& before, const char** keys, uint32_t* count) {
    uint32_t derive = 0;
    *count = 0;
    for (uint32_t i = 0; i < before.count; i++) {
        if (!edit.keys[i]) continue;
        const vyr_str_t<256> name(edit.keys[i]);
        const bool changed = strcmp(vyr_GetPropertyText(edit.descriptor, &name).c_str(), before.text[i].c_str()) != 0;
        if (i != 0 && !changed) continue;
        keys[(*count)++] = edit.keys[i];
        if (changed && !(edit.values && edit.values[i])) derive |= DeriveBitsOfKey(edit.keys[i]);
    }
    return derive;
}

static void recorded_edit(const Edit& edit, const KeysBefore& before, RecordedEdit* out) {
    out->edit = edit;
    Edit& recorded = out->edit;
    if (edit.record == EditRecord_Graph) {
        if (const vyr_attribute_node_s* node = written_node(edit, edit.graph_change.graph_type)) recorded.graph_change.node = *node;
        if (edit.graph_changes && edit.graph_change_count <= sizeof out->changes / sizeof out->changes[0]) {
            for (uint32_t i = 0; i < edit.graph_change_count; i++) {
                out->changes[i] = edit.graph_changes[i];
                if (const vyr_attribute_node_s* node = written_node(edit, out->changes[i].graph_type)) out->changes[i].node = *node;
            }
            recorded.graph_changes = out->changes;
        }
    }
    if (edit.record == EditRecord_ChangedProperties) {
        changed_keys(edit, before, out->keys, &recorded.key_count);
        recorded.keys = out->keys;
    }
}

// Gives the revision the edit just committed to the root effect above `descriptor` the path slot
// the write made, so that replay gives the emitter that path again.
static void note_made_path(const EditContext& context, vyr_effect_descriptor_s* descriptor, uint32_t made_path) {
    EmitterData* root = GetRootEmitterData(context.history, descriptor);
    if (!root || root->current_revision < 0 || (uint32_t)root->current_revision >= root->revisions.size) return;
    root->revisions.data[root->current_revision].made_path = made_path;
}

// Adds a graph to derive, once.
static void add_graph(vyr_graph_s* graph, vyr_graph_s** graphs, uint32_t* count, uint32_t capacity) {
    if (!graph) return;
    for (uint32_t i = 0; i < *count; i++)
        if (graphs[i] == graph) return;
    if (*count < capacity) graphs[(*count)++] = graph;
}

// The door for a value edit; `waited`: the caller waited for the stage already (it wrote before).
static EditResult apply_value_edit(const EditContext& context, const Edit& edit, bool waited) {
    // A force write with no force to write (an index past the list, no room for a new force) is no edit.
    if (!ForceWriteApplies(edit)) return EditResult{false, false};
    context.queue->counts.door_entries++;
    // The stage's update thread reads the records an edit writes.
    if (!waited) WaitForEditStage(context);
    context.queue->counts.inside++;
    KeysBefore before;
    keep_keys_before(edit, &before);
    const EditWritten written = WriteEditValue(context, edit);
    bool moved_ramp = DeriveEditValue(context, edit);
    if (before.count) {
        const char* keys[kMaxChangedKeys];
        uint32_t count = 0;
        moved_ramp = DeriveEditBits(context, edit.descriptor, changed_keys(edit, before, keys, &count)) || moved_ramp;
    }
    // An edit may change which emitters an emitter spawns from or with, or how it moves its particles
    // (a graph that stretches them, a drag's step too): the selected effect's emitter states follow.
    const bool finished = edit.step != EditStep_Live;
    DeriveEditBits(context, edit.descriptor, EditDerive_EmitterStates);
    // The edited graph first, then every other graph the edit names or wrote, each derived once.
    vyr_graph_s* primary = edit.graph ? edit.graph : edit.graph_write.kind != EditGraphWrite_Copies && edit.graph_write.graph ? edit.graph_write.graph
                                                                                                                            : written.wave;
    const uint32_t graph_kind = derive_graph_of(context, edit.descriptor, primary);
    vyr_graph_s* others[16];
    uint32_t other_count = 0;
    for (uint32_t i = 0; edit.graphs && i < edit.graph_count; i++) add_graph(edit.graphs[i], others, &other_count, 16);
    for (uint32_t i = 0; edit.graph_writes && i < edit.graph_write_count; i++)
        if (edit.graph_writes[i].kind != EditGraphWrite_Copies) add_graph(edit.graph_writes[i].graph, others, &other_count, 16);
    add_graph(written.wave, others, &other_count, 16);
    uint32_t other_graph_kinds = 0;
    for (uint32_t i = 0; i < other_count; i++) {
        if (others[i] == primary) continue;
        const uint32_t kind = derive_graph_of(context, edit.descriptor, others[i]);
        if (kind != EditGraph_None && kind != graph_kind) other_graph_kinds |= 1u << kind;
    }
    RecordedEdit recorded;
    if (finished) recorded_edit(edit, before, &recorded);
    const bool recorded_one = finished && record_edit(context, recorded.edit);
    if (recorded_one && written.made_path != VYR_NONE) note_made_path(context, edit.descriptor, written.made_path);
    // Only with a revision: an edit that changed nothing leaves the copies, as undo and redo leave them.
    if (recorded_one && edit.descriptor && sets_colors_over_life(edit)) RestartColorCopies(context.history, edit.descriptor);
    context.queue->counts.inside--;
    mark_unsaved(context, edit);
    // A colour list that had to take a new ramp row runs on a row the preview has not seen: it restarts.
    const EditShow show = moved_ramp && edit.show != EditShow_None ? EditShow_Restart : edit.show;
    // What the write and its derivations changed of the GPU rows goes with the event, named by the door,
    // with what a commit inside the entry settled.
    const uint32_t settled = take_settled_gpu(context) | (EditGpuBits(edit) & ~edit.gpu);
    const uint32_t gpu = edit.gpu | settled;
    if (edit.step != EditStep_Shown && show != EditShow_None)
        context.queue->events.push_back(EditEvent{edit.tier, graph_kind, show, other_graph_kinds, moved_ramp ? 0.0f : edit.restart_ms, gpu});
    // Not shown in the stage, the edit still takes what it changed of the library to the GPU (a drag's
    // step the running effect follows when let go, drawn meanwhile from the ramps and graph lookups).
    else if (edit.step != EditStep_Shown)
        QueueGpu(context, gpu);
    else
        QueueGpu(context, settled); // shown already: what it derived and its commit settled still go to the GPU
    check_entry(context, edit);
    return EditResult{true, recorded_one};
}

// Undo, redo or a History jump: the effect moves to the revision (replay writes and derives it), then,
// as every edit, the library is marked and one event queued: the selection shown again with the
// effect restarted, after the library's colour ramps, particle properties and graph lookups went to
// the GPU. The command that moved selects again after it without queueing a scene of its own.
static EditResult apply_revision_edit(const EditContext& context, const Edit& edit) {
    context.queue->counts.door_entries++;
    if (!MoveToRevision(context, edit.descriptor, edit.revision)) return EditResult{false, false};
    take_settled_gpu(context); // the move's event takes all of it
    mark_unsaved(context, edit);
    context.queue->events.push_back(EditEvent{vyr_change_tier_restart, EditGraph_None, EditShow_Select, 0, 0.0f, EditGpu_All});
    check_entry(context, edit);
    return EditResult{true, false};
}

EditResult ApplyEdit(const EditContext& context, const Edit& edit) {
    if (edit.kind == EditKind_Revision) return apply_revision_edit(context, edit);
    if (edit.kind == EditKind_Library) return apply_library_edit(context, edit, false);
    return apply_value_edit(context, edit, false);
}

EditResult ApplyEditAfterWait(const EditContext& context, const Edit& edit) {
    if (edit.kind != EditKind_Value) return ApplyEdit(context, edit);
    return apply_value_edit(context, edit, true);
}

} // namespace vyr_editor
