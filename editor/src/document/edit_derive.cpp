// What the edit door writes and derives: the value a pane hands in (a key's text or several, graph
// nodes or a graph setting, path points or offset, a hue, the forces, an effect's export settings,
// rows copied from another descriptor) written into the library, and what follows from it by the
// key's own table and the bits a command names, so that no pane derives what it edited.
//
// [SECTION] The per-key table
// [SECTION] Property values
// [SECTION] Graphs, paths and hues
// [SECTION] Forces and export settings
// [SECTION] Copies
// [SECTION] The door's write and derivation
#include <stdlib.h>
#include <string.h>

#include "document/edit_door.h"

namespace vyr_editor {

namespace {

//-------------------------------------------------------------------------------------------------
// [SECTION] The per-key table
//-------------------------------------------------------------------------------------------------

// What follows from a property key, beside its value: the keys whose writes leave derived records
// behind, or that the preview takes to the GPU again.
struct KeyDerivation {
    const char* key;
    uint32_t derive; // EditDerive bits
    uint32_t gpu;    // EditGpu bits
};

constexpr KeyDerivation kKeyDerivations[] = {
    {"image_hash", EditDerive_ShapeLink, 0},                // the emitter draws the shape its key names
    {"ribbon_segment_count", EditDerive_RibbonBucket, 0},   // the bucket a ribbon's vertices go to follows its segments
    {"ribbon_shader_type", EditDerive_RibbonBucket, 0},     // and its compute shader
    {"emission_type", EditDerive_SourceFlags, 0},           // spawning on an emitter makes that emitter a source
    {"paired_emitter_hash", EditDerive_SourceFlags, 0},     // so does the emitter it spawns on
    // The list's ramp row is plotted in the new mode, and the particle row points at it.
    {"color_interpolation_mode", EditDerive_ColorListByTier | EditDerive_GpuRows, EditGpu_ColorRamps | EditGpu_Properties},
    {"use_path_as_trajectory", EditDerive_TrajectoryPreset, 0}, // the velocity graph reads as a place on the path, or as velocity
    {"run_on_gpu", EditDerive_GpuRules, 0},                 // a GPU emitter drops what the GPU cannot run
    {"ribbon_path_morph", EditDerive_MorphPath, 0},         // a morphing ribbon has a second path
    {"image_handle_x", 0, EditGpu_Properties},              // the GPU particle-properties row holds the handle
    {"image_handle_y", 0, EditGpu_Properties},
    {"billboard_option", 0, EditGpu_Properties},            // and the billboarding bits
};

// The derive bits that write into the GPU particle-properties rows (the image index, the colour-ramp row).
constexpr uint32_t kDerivedIntoParticleProperties = EditDerive_ShapeLink | EditDerive_ImageIndex | EditDerive_ShapeRefs | EditDerive_GpuRows;

// Keys of the path ("path_..."): a write builds the path's nodes again, as undo and redo build them,
// and the running ribbons take the path.
constexpr char kPathKeyPrefix[] = "path_";

bool is_path_key(const char* key) { return key && strncmp(key, kPathKeyPrefix, sizeof kPathKeyPrefix - 1) == 0; }

const KeyDerivation* derivation_of(const char* key) {
    if (!key) return nullptr;
    for (const KeyDerivation& entry : kKeyDerivations)
        if (strcmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

// Calls `visit(key, value)` for each key an edit names: its `key`, then its `keys` (a value null when
// the door does not write it).
template <typename Visit>
void for_edit_keys(const Edit& edit, Visit visit) {
    if (edit.key) visit(edit.key, edit.value);
    for (uint32_t i = 0; edit.keys && i < edit.key_count; i++)
        if (edit.keys[i]) visit(edit.keys[i], edit.values ? edit.values[i] : nullptr);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Property values
//-------------------------------------------------------------------------------------------------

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

// Runs `pass` with the descriptor's first path slot pointing at its second path when it has one, as
// undo and redo read a second path's lines.
template <typename Pass>
void through_second_path(vyr_effect_descriptor_s* descriptor, Pass pass) {
    const uint32_t own = descriptor->common.path;
    if (descriptor->common.second_path != VYR_NONE) descriptor->common.path = descriptor->common.second_path;
    pass();
    descriptor->common.path = own;
}

// Writes the values an edit names into `d`, on the path its selector names (the path the tools edit
// when it names none), building that path again after a path key: as replay writes a revision's lines.
bool write_keys(const EditContext& context, vyr_effect_descriptor_s* d, const Edit& edit) {
    bool any = false, path_key = false;
    for_edit_keys(edit, [&](const char* key, const char* value) {
        if (!value) return;
        any = true;
        path_key = path_key || is_path_key(key);
    });
    if (!any) return false;
    auto pass = [&] {
        for_edit_keys(edit, [&](const char* key, const char* value) {
            if (value) vyr_AssignPropertyText(d, key, value);
        });
        if (!path_key || d->common.path == VYR_NONE) return;
        if (vyr_emitter_path_s* path = vyr_GetLibraryPath(d->library, d->common.path)) vyr_BuildPathNodes(path);
    };
    const uint32_t selector = edit.path_selector == VYR_NONE ? CurrentPathSlot(context.selection) : edit.path_selector;
    if (selector == vyr_change_path_second) {
        through_second_path(d, pass);
    } else {
        pass();
        if (selector == vyr_change_path_both) through_second_path(d, pass);
    }
    return true;
}

// Gives a Path emitter without a path one of its own (linear extrusion, built); the slot it made, or VYR_NONE.
uint32_t give_path_emitter_a_path(vyr_effect_descriptor_s* emitter) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!shared || shared->emission_type != vyr_emission_path) return VYR_NONE;
    if (emitter->common.path != VYR_NONE && vyr_GetEmitterPath(emitter)) return VYR_NONE;
    vyr_library_s* library = emitter->library;
    if (!library) return VYR_NONE;
    const uint32_t index = vyr_AddLibraryPath(library);
    vyr_emitter_path_s* path = vyr_GetLibraryPath(library, index);
    if (!path) return VYR_NONE;
    path->path_extrusion_type = vyr_path_extrusion_linear;
    vyr_BuildPathNodes(path);
    emitter->common.path = index;
    return index;
}

// Whether an edit writes the emission type.
bool writes_emission_type(const Edit& edit) {
    bool written = false;
    for_edit_keys(edit, [&](const char* key, const char* value) { written = written || (value && strcmp(key, "emission_type") == 0); });
    return written;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Graphs, paths and hues
//-------------------------------------------------------------------------------------------------

void write_graph(vyr_effect_descriptor_s* descriptor, const EditGraphWrite& write) {
    if (write.kind == EditGraphWrite_Copies) {
        // As the copies stand: their node ids too, which the pane's selection and drags go by.
        for (uint32_t i = 0; write.targets && write.sources && i < write.count; i++) {
            if (!write.targets[i] || !write.sources[i]) continue;
            vyr_CopyGraph(write.sources[i], write.targets[i], false);
            if (write.clamp) vyr_ClampGraphNodes(write.targets[i]);
        }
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
        // Before the colour ramp is plotted from the graph.
        if (write.adjacent_curves) vyr_SetAdjacentNodeCurves(graph, node);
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
    if (write.spaced) vyr_SpacePathNodesEvenly(path, write.space_first, write.space_last); // builds the nodes too
    if (!write.unbuilt) vyr_BuildPathNodes(path);
}

// Re-tints the colours of the hue's descriptor from their copies; true when a colour list had to take
// a new ramp row (the preview restarts then).
bool write_hue(const EditContext& context, const EditHueWrite& write) {
    vyr_effect_descriptor_s* d = write.descriptor;
    if (!d) return false;
    EmitterData* data = GetEmitterData(context.history, d);
    if (!data) return false;
    data->hue = write.hue;
    data->color_factor = write.color_factor;
    if (d->type == vyr_type_effect) {
        AdjustEffectColors(context, d, write.hue, write.color_factor);
        return false;
    }
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(d->library, d->common.graph_list);
    if (!list) return false;
    AdjustColors(data, list, write.hue, write.color_factor);
    return vyr_UpdateLibraryColorGraphs(d->library, d->common.graph_list);
}

// Calls `derive` with each graph an edit wrote: its copies' targets, its written graphs, or else its `graph`.
template <typename Derive>
void for_written_graphs(const Edit& edit, Derive derive) {
    auto one = [&](const EditGraphWrite& write) {
        if (write.kind == EditGraphWrite_Copies) {
            for (uint32_t i = 0; write.targets && i < write.count; i++)
                if (write.targets[i]) derive(write.targets[i]);
            return true;
        }
        if (write.kind == EditGraphWrite_None || !write.graph) return false;
        derive(write.graph);
        return true;
    };
    bool wrote = one(edit.graph_write);
    for (uint32_t i = 0; edit.graph_writes && i < edit.graph_write_count; i++) wrote = one(edit.graph_writes[i]) || wrote;
    if (!wrote && edit.graph) derive(edit.graph);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Forces and export settings
//-------------------------------------------------------------------------------------------------

// The wave graph of a force; null when it has none.
vyr_graph_s* wave_graph_of(vyr_effect_descriptor_s* emitter, const vyr_force_s& force) {
    if (force.wave_list == VYR_NONE || !emitter->library) return nullptr;
    vyr_graph_list_s* list = vyr_GetLibraryGraphList(emitter->library, force.wave_list);
    return list && list->graphs.size ? &list->graphs.data[0] : nullptr;
}

// Whether a force write can be carried out on the emitter as it stands.
bool force_write_applies(vyr_effect_descriptor_s* emitter, const EditForceWrite& write) {
    const vyr_particle_emitter_properties_s* particle = emitter ? vyr_GetParticleEmitterProperties(emitter) : nullptr;
    if (!particle) return false;
    const uint32_t count = particle->force_count < VYR_MAX_FORCES ? particle->force_count : VYR_MAX_FORCES;
    switch (write.kind) {
    case EditForceWrite_None: return true;
    case EditForceWrite_Set:
    case EditForceWrite_Delete: return write.index < count;
    case EditForceWrite_Add: return count < VYR_MAX_FORCES;
    case EditForceWrite_Paste: return write.index == VYR_NONE ? count < VYR_MAX_FORCES : write.index < count;
    case EditForceWrite_Move: return write.index < count && write.to < count;
    }
    return false;
}

// Writes the force write; the wave graph it set, for the door to derive (null for none).
vyr_graph_s* write_force(vyr_effect_descriptor_s* emitter, const EditForceWrite& write) {
    vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter);
    if (!particle) return nullptr;
    switch (write.kind) {
    case EditForceWrite_None: return nullptr;
    case EditForceWrite_Add: vyr_AddEmitterForce(emitter, write.force.type); return nullptr;
    case EditForceWrite_Delete: vyr_DeleteEmitterForce(emitter, write.index); return nullptr;
    case EditForceWrite_Move: vyr_MoveEmitterForce(emitter, write.index, write.to); return nullptr;
    case EditForceWrite_Set:
    case EditForceWrite_Paste: {
        vyr_force_s* target = write.index == VYR_NONE ? vyr_AddEmitterForce(emitter, write.force.type) : &particle->forces[write.index];
        if (!target) return nullptr;
        const uint32_t own_list = target->wave_list;
        *target = write.force;
        target->wave_list = own_list;
        if (write.kind != EditForceWrite_Paste || !write.wave) return nullptr;
        vyr_graph_s* wave = wave_graph_of(emitter, *target);
        if (!wave) return nullptr;
        vyr_CopyGraph(write.wave, wave, false);
        vyr_ClampGraphNodes(wave);
        return vyr_GraphNodeCount(wave) ? wave : nullptr;
    }
    }
    return nullptr;
}

bool write_settings(const EditSettingsWrite& write) {
    bool wrote = false;
    if (write.sheet) {
        if (vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(write.effect)) *sheet = *write.sheet, wrote = true;
    }
    if (write.sprite_data) {
        if (vyr_sprite_data_settings_s* data = SpriteDataSettingsOf(write.effect)) *data = *write.sprite_data, wrote = true;
    }
    return wrote;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Copies
//-------------------------------------------------------------------------------------------------

// The path settings a copy of a path records beside its control points.
constexpr const char* kPathKeys[] = {"path_extrusion_type", "path_rotation_range", "path_rotation_pitch", "path_rotation_yaw",
                                     "path_rotation_lifetime", "path_rotation_stagger", "path_handle_x", "path_handle_y",
                                     "path_handle_z", "maximum_active_paths", "maximum_path_cycles", "path_node_count",
                                     "path_mode_origin", "path_mode_node", "path_rotation_range_yaw_only",
                                     "path_rotation_steps_restart", "path_rotation_distribution", "path_rotation_divisions",
                                     "path_rotation_jitter", "path_reverse_direction"};

// Gives the target the source's value of `key`, through the same text the library file holds.
void copy_key(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, const char* key) {
    const vyr_str_t<256> name(key);
    const vyr_str_t<256> value = vyr_GetPropertyText(source, &name);
    vyr_line_pieces_t pieces = {};
    pieces.push_back(name);
    pieces.push_back(value);
    vyr_AssignPropertyLine(target, &pieces);
    pieces.free();
}

// Gives the target a copy of the source's path, taking a path slot for it when it has none.
void copy_main_path(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    const vyr_emitter_path_s* from = vyr_GetEmitterPath(source);
    if (!from || source->library != target->library) return;
    if (!vyr_GetEmitterPath(target)) target->common.path = vyr_AllocateLibraryPath(target->library);
    from = vyr_GetEmitterPath(source); // taking a slot may have moved the store
    vyr_emitter_path_s* to = vyr_GetEmitterPath(target);
    vyr_CopyPath(from, "", to);
    vyr_BuildPathNodes(to);
}

// The morph path of a ribbon: the source's second path copied into the target's (made when it has
// none) with the morph switch, or the switch turned off when the source has no second path.
void copy_morph_path(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    if (source->common.second_path == VYR_NONE) {
        target->ribbon_flags &= ~VYR_RIBBON_PATH_MORPH;
        return;
    }
    if (target->common.second_path == VYR_NONE) target->common.second_path = vyr_AddLibraryPath(target->library);
    vyr_emitter_path_s* to = vyr_GetLibraryPath(target->library, target->common.second_path);
    vyr_CopyPath(vyr_GetLibraryPath(source->library, source->common.second_path), "", to);
    vyr_BuildPathNodes(to);
    target->ribbon_flags |= source->ribbon_flags & VYR_RIBBON_PATH_MORPH;
}

void write_copy(const EditContext& context, vyr_effect_descriptor_s* target, const EditCopyWrite& copy) {
    vyr_effect_descriptor_s* source = copy.source;
    for (uint32_t i = 0; copy.items && i < copy.count; i++) {
        const EditCopyItem& item = copy.items[i];
        switch (item.kind) {
        case EditCopy_Key:
            if (item.key) copy_key(source, target, item.key);
            break;
        case EditCopy_Graph: {
            const vyr_graph_s* from = FindDescriptorGraph(context.tables, source, item.graph_type);
            vyr_graph_s* to = FindDescriptorGraph(context.tables, target, item.graph_type);
            if (from && to) vyr_CopyGraph(from, to, false);
            break;
        }
        case EditCopy_Colors: UpdateDataColors(context.history, target); break;
        case EditCopy_Shape: {
            vyr_shared_emitter_properties_s* from = vyr_GetSharedProperties(source);
            vyr_shared_emitter_properties_s* to = vyr_GetSharedProperties(target);
            if (!from || !to) break;
            to->image_hash = from->image_hash; // linked to its shape by the key's derivation, as replay links it
            to->repeat_count = from->repeat_count; // the field after the grid's depth travels with the shape
            break;
        }
        case EditCopy_Path: copy_main_path(source, target); break;
        case EditCopy_MorphPath: copy_morph_path(source, target); break;
        case EditCopy_PathEmission: {
            vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(target);
            if (target->type == vyr_type_emitter && shared) shared->emission_type = vyr_emission_path;
            break;
        }
        }
    }
}

// The target's path settings and control points in the revision.
void record_path(vyr_effect_descriptor_s* target, vyr_effect_change_t* batch) {
    for (const char* key : kPathKeys) AddPropertyChange(target, batch, key);
    batch->path_points.clear();
    if (const vyr_emitter_path_s* path = vyr_GetEmitterPath(target)) {
        for (const vyr_vec3_t& point : path->points) batch->path_points.push_back(point);
    }
    batch->second_path_points.clear();
    if (target->common.second_path != VYR_NONE) {
        if (const vyr_emitter_path_s* second = vyr_GetLibraryPath(target->library, target->common.second_path)) {
            for (const vyr_vec3_t& point : second->points) batch->second_path_points.push_back(point);
        }
    }
}

// What a copy derives beside its keys' own bits: the copied graphs sampled again, the colours
// plotted and the GPU rows filled again, the target's lives and compute nodes.
uint32_t copy_derive_bits(const EditCopyWrite& copy) {
    uint32_t derive = copy.source ? (uint32_t)EditDerive_EmitterLives : 0u;
    for (uint32_t i = 0; copy.items && i < copy.count; i++) {
        const EditCopyItem& item = copy.items[i];
        if (item.kind == EditCopy_Graph) derive |= EditDerive_TreeLerp;
        if (item.kind == EditCopy_Colors) derive |= EditDerive_ColorGraphs | EditDerive_GpuRows;
        if (item.kind == EditCopy_Shape) derive |= EditDerive_ShapeLink;
        if (item.kind == EditCopy_Key) derive |= DeriveBitsOfKey(item.key);
    }
    return derive;
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] The door's write and derivation
//-------------------------------------------------------------------------------------------------

uint32_t DeriveBitsOfKey(const char* key) {
    const KeyDerivation* entry = derivation_of(key);
    return entry ? entry->derive : 0u;
}

uint32_t GpuBitsOfKey(const char* key) {
    const KeyDerivation* entry = derivation_of(key);
    return (entry ? entry->gpu : 0u) | (is_path_key(key) ? (uint32_t)EditGpu_RibbonPath : 0u);
}

uint32_t EditGpuBits(const Edit& edit) {
    uint32_t gpu = edit.gpu, derive = edit.derive | copy_derive_bits(edit.copy_write);
    for_edit_keys(edit, [&](const char* key, const char*) {
        gpu |= GpuBitsOfKey(key);
        derive |= DeriveBitsOfKey(key);
    });
    for (uint32_t i = 0; edit.copy_write.items && i < edit.copy_write.count; i++)
        if (edit.copy_write.items[i].kind == EditCopy_Key) gpu |= GpuBitsOfKey(edit.copy_write.items[i].key);
    // What the derivations write into the particle-properties rows goes to the GPU with them.
    return gpu | ((derive & kDerivedIntoParticleProperties) ? (uint32_t)EditGpu_Properties : 0u);
}

bool ForceWriteApplies(const Edit& edit) {
    return edit.force_write.kind == EditForceWrite_None || force_write_applies(edit.descriptor, edit.force_write);
}

EditWritten WriteEditValue(const EditContext& context, const Edit& edit) {
    EditWritten written;
    vyr_effect_descriptor_s* d = edit.descriptor;
    if (d && write_keys(context, d, edit)) {
        written.wrote = true;
        // A Path emitter runs on a path: one without gets its own with the type.
        if (writes_emission_type(edit)) written.made_path = give_path_emitter_a_path(d);
    }
    if (edit.graph_write.kind != EditGraphWrite_None) {
        write_graph(d, edit.graph_write);
        written.wrote = true;
    }
    for (uint32_t i = 0; edit.graph_writes && i < edit.graph_write_count; i++) {
        write_graph(d, edit.graph_writes[i]);
        written.wrote = true;
    }
    if (edit.path_write.path) {
        write_path(edit.path_write);
        written.wrote = true;
    }
    if (d && edit.force_write.kind != EditForceWrite_None) {
        written.wave = write_force(d, edit.force_write);
        written.wrote = true;
    }
    if (edit.settings_write.effect) written.wrote = write_settings(edit.settings_write) || written.wrote;
    if (d && edit.copy_write.source) {
        write_copy(context, d, edit.copy_write);
        written.wrote = true;
    }
    return written;
}

bool DeriveEditValue(const EditContext& context, const Edit& edit) {
    bool restart = false;
    if (edit.hue_write.descriptor) restart = write_hue(context, edit.hue_write);
    // A key's derivations follow whether the door wrote its value or a pane still does.
    uint32_t derive = edit.derive | copy_derive_bits(edit.copy_write);
    // Of the several keys, those the door wrote (what the write of one changes besides is derived by its caller).
    if (edit.key) derive |= DeriveBitsOfKey(edit.key);
    for (uint32_t i = 0; edit.keys && edit.values && i < edit.key_count; i++)
        if (edit.values[i]) derive |= DeriveBitsOfKey(edit.keys[i]);
    // The written graphs' caches come first: the compute nodes and ramps derived after read them.
    if (derive & EditDerive_GraphLerp) for_written_graphs(edit, [](vyr_graph_s* graph) { vyr_UpdateLerpGraph(graph); });
    if (derive & EditDerive_GraphOscillator) for_written_graphs(edit, [](vyr_graph_s* graph) { vyr_UpdateGraphOscillator(graph); });
    return DeriveEditBits(context, edit.descriptor, derive & ~(uint32_t)(EditDerive_GraphLerp | EditDerive_GraphOscillator)) || restart;
}

bool DeriveEditBits(const EditContext& context, vyr_effect_descriptor_s* d, uint32_t derive) {
    bool restart = false;
    if (!derive) return restart;
    vyr_library_s* library = d ? d->library : context.document->library;
    // What the switches' writes leave first: the values derived after read them.
    if ((derive & EditDerive_GpuRules) && d) vyr_SanitizeGPUEmitter(d);
    if ((derive & EditDerive_TrajectoryPreset) && d) ApplyTrajectoryVelocityPreset(d);
    if ((derive & EditDerive_MorphPath) && d && d->type == vyr_type_ribbon_emitter && (d->ribbon_flags & VYR_RIBBON_PATH_MORPH) &&
        !(d->common.second_path != VYR_NONE && vyr_GetLibraryPath(d->library, d->common.second_path))) {
        const uint32_t second = CreateRibbonMorphPath(d);
        if (second != VYR_NONE) d->common.second_path = second;
    }
    if ((derive & EditDerive_RibbonBucket) && d && d->type == vyr_type_ribbon_emitter) vyr_UpdateRibbonBucketId(d);
    if ((derive & EditDerive_SourceFlags) && d) vyr_UpdateSourceEmitterFlags(owning_effect(d));
    if ((derive & EditDerive_EffectPaths) && library) vyr_UpdateLibraryEffectPaths(library);
    if ((derive & EditDerive_ShapeRefs) && library) {
        vyr_UpdateLibraryShapeReferences(library, context.document->default_shape_key);
        vyr_UpdateLibraryImageIndexes(library);
    }
    if ((derive & EditDerive_ShapeLink) && d) RelinkEmitterImage(d, context.document->default_shape_key); // the image index with it
    if ((derive & EditDerive_ImageIndex) && d) vyr_UpdateEmitterImageIndex(d);
    if (derive & EditDerive_AllNodes) vyr_UpdateAllComputeNodes();
    if ((derive & EditDerive_PlacedNodes) && d) vyr_AddComputeNodesOfTree(d);
    if ((derive & EditDerive_TreeLerp) && d) vyr_UpdateLerpGraphsOfEffect(d, true);
    if ((derive & EditDerive_ComputeNodes) && d) vyr_UpdateEmitterComputeNodes(d);
    if ((derive & (EditDerive_ColorList | EditDerive_ColorListByTier)) && d && d->library && vyr_IsEmitter(d)) {
        const bool moved = vyr_UpdateLibraryColorGraphs(d->library, d->common.graph_list);
        if (derive & EditDerive_ColorList) restart = moved || restart;
    }
    if ((derive & EditDerive_EmitterLives) && d) {
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterMaxLife(d);
        vyr_UpdateEmitterComputeNodes(d);
    }
    if ((derive & EditDerive_ColorGraphs) && d) restart = vyr_UpdateEffectColorGraphs(owning_effect(d)) || restart;
    if ((derive & EditDerive_GpuRows) && d) {
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(d);
        else vyr_UpdateEffectGPUProperties(effect_of(d));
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

uint32_t CreateRibbonMorphPath(vyr_effect_descriptor_s* ribbon) {
    vyr_library_s* library = ribbon->library;
    if (!library) return VYR_NONE;
    const uint32_t index = vyr_AddLibraryPath(library);
    vyr_emitter_path_s* second = vyr_GetLibraryPath(library, index);
    if (!second) return VYR_NONE;
    if (const vyr_emitter_path_s* first = vyr_GetEmitterPath(ribbon)) vyr_CopyPath(first, "morph", second);
    vyr_BuildPathNodes(second);
    return index;
}

bool RecordEditCopy(const EditContext& context, const Edit& edit) {
    vyr_effect_descriptor_s* target = edit.descriptor;
    const EditCopyWrite& copy = edit.copy_write;
    vyr_effect_descriptor_s* root = target ? vyr_GetRootEffect(target) : nullptr;
    if (!root || !copy.source) return false;
    vyr_effect_change_t batch = BeginPropertyChanges(context.selection, target);
    batch.kind = vyr_change_dropped_copy;
    for (uint32_t i = 0; copy.items && i < copy.count; i++) {
        const EditCopyItem& item = copy.items[i];
        switch (item.kind) {
        case EditCopy_Key:
            if (item.key) AddPropertyChange(target, &batch, item.key);
            break;
        case EditCopy_Graph: {
            const vyr_graph_s* from = FindDescriptorGraph(context.tables, copy.source, item.graph_type);
            const vyr_graph_s* to = FindDescriptorGraph(context.tables, target, item.graph_type);
            if (from && to) AddGraphChange(&batch, to);
            break;
        }
        case EditCopy_Colors: batch.refresh_color_copies = 1; break;
        case EditCopy_Shape: AddPropertyChange(target, &batch, "image_hash"); break; // the line relinks the shape on replay
        case EditCopy_Path: record_path(target, &batch); break;
        case EditCopy_MorphPath:
            AddPropertyChange(target, &batch, "ribbon_path_morph");
            record_path(target, &batch);
            break;
        case EditCopy_PathEmission:
            if (target->type == vyr_type_emitter) AddPropertyChange(target, &batch, "emission_type");
            break;
        }
    }
    AppendNamePrefix(&batch.description, target);
    batch.description.Appendf("%s", copy.description ? copy.description : "");
    MarkInsightsStale(context.history, target);
    return CommitNewRevision(context, root, &batch) != nullptr;
}

} // namespace vyr_editor
