// What the edit door writes and derives: the value a pane hands in (a key's text, graph nodes or a
// graph setting, path points or offset, a hue) written into the library, and what follows from it by
// the key's own table and the bits a command names, so that no pane derives what it edited.
#include <string.h>

#include "document/edit_door.h"

namespace vyr_editor {

namespace {

// What follows from a property key, beside its value: the keys whose writes leave derived records behind.
struct KeyDerivation {
    const char* key;
    uint32_t derive; // EditDerive bits
};

constexpr KeyDerivation kKeyDerivations[] = {
    {"ribbon_segment_count", EditDerive_RibbonBucket}, // the bucket a ribbon's vertices go to follows its segments
    {"ribbon_shader_type", EditDerive_RibbonBucket},   // and its compute shader
    {"emission_type", EditDerive_SourceFlags},         // spawning on an emitter makes that emitter a source
    {"paired_emitter_hash", EditDerive_SourceFlags},   // so does the emitter it spawns on
    {"image_hash", EditDerive_ShapeRefs | EditDerive_ImageIndex}, // the shape the key names is linked, its image in the GPU row
};

// The root effect above `descriptor` (itself for a root).
vyr_effect_descriptor_s* effect_of(vyr_effect_descriptor_s* descriptor) {
    vyr_effect_descriptor_s* effect = descriptor;
    while (effect && effect->type != vyr_type_effect && effect->parent) effect = effect->parent;
    return effect;
}

// The effect whose emitters' records follow an edit of `descriptor`: the descriptor itself for an effect,
// else its parent effect.
vyr_effect_descriptor_s* owning_effect(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return nullptr;
    if (descriptor->type == vyr_type_effect) return descriptor;
    return descriptor->parent ? descriptor->parent : nullptr;
}

// The GPU rows of every particle emitter of a tree (sub-effects' emitters too).
void update_tree_gpu_rows(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    if (descriptor->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(descriptor);
    for (vyr_effect_descriptor_s* child : descriptor->children) update_tree_gpu_rows(child);
}

void write_graph(vyr_effect_descriptor_s* descriptor, const EditGraphWrite& write) {
    if (write.kind == EditGraphWrite_Copies) {
        // As the copies stand: their node ids too, which the pane's selection and drags go by.
        for (uint32_t i = 0; write.targets && write.sources && i < write.count; i++)
            if (write.targets[i] && write.sources[i]) vyr_CopyGraph(write.sources[i], write.targets[i], false);
        return;
    }
    vyr_graph_s* graph = write.graph;
    if (!graph) return;
    switch (write.kind) {
    case EditGraphWrite_Node: {
        if (write.index >= vyr_GraphNodeCount(graph)) return;
        vyr_attribute_node_s* node = vyr_GraphNode(graph, write.index);
        float frame = write.node.frame, value = write.node.value;
        vyr_SetGraphNode(graph, node, &frame, &value);
        return;
    }
    case EditGraphWrite_Nodes:
        if (!write.nodes || !write.count) return;
        vyr_TruncateGraphNodes(graph, 0);
        for (uint32_t i = 0; i < write.count; i++) {
            const vyr_attribute_node_s& n = write.nodes[i];
            vyr_AppendGraphNode(graph, n.frame, n.value, n.flags, n.left_x, n.left_y, n.right_x, n.right_y);
        }
        vyr_ReindexGraph(graph);
        return;
    case EditGraphWrite_Setting: {
        // The setting as a line of the library's text ("<graph>,<setting>,<value>...").
        if (!descriptor || !write.value) return;
        vyr_line_pieces_t pieces = {};
        vyr_SplitLinePieces(write.value, strlen(write.value), &pieces, ',', 16);
        vyr_AssignGraphProperties(descriptor, &pieces);
        return;
    }
    default: return;
    }
}

void write_path(const EditPathWrite& write) {
    vyr_emitter_path_s* path = write.path;
    if (!path) return;
    if (write.points) {
        path->points.clear();
        for (uint32_t i = 0; i < write.count; i++) path->points.push_back(write.points[i]);
    }
    if (write.offset) path->offset = *write.offset;
    if (write.node_count) path->editor_node_count = *write.node_count;
    if (!write.unbuilt) vyr_BuildPathNodes(path);
}

// Re-tints the colours of the hue's descriptor from their copies, and points the GPU rows of what it
// re-tinted at their ramp rows; true when a colour list had to take a new ramp row (the preview
// restarts then).
bool write_hue(const EditContext& context, const EditHueWrite& write) {
    vyr_effect_descriptor_s* d = write.descriptor;
    if (!d) return false;
    EmitterData* data = GetEmitterData(context.history, d);
    if (!data) return false;
    data->hue = write.hue;
    data->color_factor = write.color_factor;
    if (d->type == vyr_type_effect) {
        const bool moved = AdjustEffectColors(context, d, write.hue, write.color_factor);
        update_tree_gpu_rows(d);
        return moved;
    }
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(d->library, d->common.graph_list);
    if (!list) return false;
    AdjustColors(data, list, write.hue, write.color_factor);
    const bool moved = vyr_UpdateLibraryColorGraphs(d->library, d->common.graph_list);
    vyr_UpdateEmitterGPUProperties(d);
    return moved;
}

// Calls `derive` with each graph an edit wrote: its copies' targets, its written graph, or else its `graph`.
template <typename Derive>
void for_written_graphs(const Edit& edit, Derive derive) {
    const EditGraphWrite& write = edit.graph_write;
    if (write.kind == EditGraphWrite_Copies) {
        for (uint32_t i = 0; write.targets && i < write.count; i++)
            if (write.targets[i]) derive(write.targets[i]);
        return;
    }
    if (vyr_graph_s* graph = write.kind != EditGraphWrite_None && write.graph ? write.graph : edit.graph) derive(graph);
}

} // namespace

uint32_t DeriveBitsOfKey(const char* key) {
    if (!key) return 0;
    for (const KeyDerivation& entry : kKeyDerivations)
        if (strcmp(entry.key, key) == 0) return entry.derive;
    return 0;
}

bool WriteEditValue(const EditContext& context, const Edit& edit) {
    bool wrote = false;
    if (edit.descriptor && edit.key && edit.value) {
        vyr_AssignPropertyText(edit.descriptor, edit.key, edit.value);
        wrote = true;
    }
    if (edit.graph_write.kind != EditGraphWrite_None) {
        write_graph(edit.descriptor, edit.graph_write);
        wrote = true;
    }
    if (edit.path_write.path) {
        write_path(edit.path_write);
        wrote = true;
    }
    (void)context;
    return wrote;
}

bool DeriveEditValue(const EditContext& context, const Edit& edit) {
    bool restart = false;
    if (edit.hue_write.descriptor) restart = write_hue(context, edit.hue_write);
    // A key's derivations follow whether the door wrote its value or a pane still does.
    const uint32_t derive = edit.derive | DeriveBitsOfKey(edit.key);
    // The written graphs' caches come first: the compute nodes and ramps derived after read them.
    if (derive & EditDerive_GraphLerp) for_written_graphs(edit, [](vyr_graph_s* graph) { vyr_UpdateLerpGraph(graph); });
    if (derive & EditDerive_GraphOscillator) for_written_graphs(edit, [](vyr_graph_s* graph) { vyr_UpdateGraphOscillator(graph); });
    return DeriveEditBits(context, edit.descriptor, derive & ~(uint32_t)(EditDerive_GraphLerp | EditDerive_GraphOscillator)) || restart;
}

bool DeriveEditBits(const EditContext& context, vyr_effect_descriptor_s* d, uint32_t derive) {
    bool restart = false;
    if (!derive) return restart;
    vyr_library_s* library = d ? d->library : context.document->library;
    if ((derive & EditDerive_RibbonBucket) && d && d->type == vyr_type_ribbon_emitter) vyr_UpdateRibbonBucketId(d);
    if ((derive & EditDerive_SourceFlags) && d) vyr_UpdateSourceEmitterFlags(owning_effect(d));
    if ((derive & EditDerive_EffectPaths) && library) vyr_UpdateLibraryEffectPaths(library);
    if ((derive & EditDerive_ShapeRefs) && library) {
        vyr_UpdateLibraryShapeReferences(library, context.document->default_shape_key);
        vyr_UpdateLibraryImageIndexes(library);
    }
    if ((derive & EditDerive_ImageIndex) && d) vyr_UpdateEmitterImageIndex(d);
    if (derive & EditDerive_AllNodes) vyr_UpdateAllComputeNodes();
    if ((derive & EditDerive_TreeLerp) && d) vyr_UpdateLerpGraphsOfEffect(d, true);
    if ((derive & EditDerive_ComputeNodes) && d) vyr_UpdateEmitterComputeNodes(d);
    if ((derive & (EditDerive_ColorList | EditDerive_ColorListByTier)) && d && d->library && vyr_IsEmitter(d)) {
        const bool moved = vyr_UpdateLibraryColorGraphs(d->library, d->common.graph_list);
        if (derive & EditDerive_ColorList) restart = moved || restart;
        vyr_UpdateEmitterGPUProperties(d); // its GPU row names the row its list plots into
    }
    if ((derive & EditDerive_EmitterLives) && d) {
        if (vyr_IsEmitter(d)) vyr_UpdateEmitterMaxLife(d);
        vyr_UpdateEmitterComputeNodes(d);
    }
    if ((derive & EditDerive_ColorGraphs) && d) {
        // The lists that left a shared row take their GPU rows along.
        restart = vyr_UpdateEffectColorGraphs(owning_effect(d)) || restart;
        update_tree_gpu_rows(owning_effect(d));
    }
    if ((derive & EditDerive_GpuRows) && d) {
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(d);
        else update_tree_gpu_rows(effect_of(d));
    }
    if ((derive & EditDerive_ColorRamps) && library) vyr_RebuildLibraryColorRamps(library);
    if (derive & EditDerive_EmitterStates) {
        Selection* selection = context.selection;
        vyr_UpdateEmitterStatesOfEffect(EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr);
    }
    return restart;
}

void DeriveLibraryEditBits(const EditContext& context, const Edit& edit) {
    DeriveEditBits(context, edit.descriptor, edit.derive);
    // What derives for the whole library was derived once above; each further descriptor takes its own part.
    constexpr uint32_t library_wide =
        EditDerive_ColorRamps | EditDerive_ShapeRefs | EditDerive_EffectPaths | EditDerive_AllNodes | EditDerive_EmitterStates;
    for (uint32_t i = 0; edit.descriptors && i < edit.descriptor_count; i++)
        if (edit.descriptors[i]) DeriveEditBits(context, edit.descriptors[i], edit.derive & ~library_wide);
}

} // namespace vyr_editor
