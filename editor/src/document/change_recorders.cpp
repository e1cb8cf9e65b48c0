// Change recorders: an edit that has ended, written as a revision holding the new state in the
// library's own text lines, with the description the History window lists. The commit keeps the
// revision only when the effect's state hash changed.
#include <stdio.h>
#include <string.h>

#include "document/change_commit.h"
#include "document/edit_door.h"

namespace vyr_editor {

static constexpr float kDegreesPerRadian = 57.29577951308232f;

// A record of the descriptor as every recorder starts it.
static vyr_effect_change_t fresh_change(vyr_effect_descriptor_s* descriptor, uint32_t kind, int32_t graph_index, uint32_t graph_type) {
    vyr_effect_change_t change;
    change.descriptor = descriptor;
    change.kind = kind;
    change.graph_index = graph_index;
    change.graph_type = graph_type;
    return change;
}

static bool is_empty(const char* text) { return !text || !text[0]; }

// The data type of a key; false when the dictionary does not hold it.
static bool key_data_type(const char* key, vyr_data_type* kind) {
    vyr_data_types_dictionary_s* dictionary = vyr_GetDataDictionary();
    return dictionary && vyr_GetDataType(dictionary, key, strlen(key), kind);
}

// Appends the value part of a property description; `lead` is "<graph name>: " for graph settings.
static void append_value_text(vyr_str_t<512>* text, const char* lead, const char* key, const char* value, const char* name,
                              const char* value_override) {
    const char* shown_name = is_empty(name) ? key : name;
    const bool has_override = !is_empty(value_override);
    const char* shown_value = has_override ? value_override : value;
    vyr_data_type kind;
    if (!key_data_type(key, &kind)) return; // an unknown key: the prefix alone
    switch (kind) {
    case vyr_data_type_text:
    case vyr_data_type_int:
    case vyr_data_type_uint:
    case vyr_data_type_float:
    case vyr_data_type_unused:
    case vyr_data_type_u64: text->Appendf("%s%s changed to %s.", lead, shown_name, shown_value); break;
    case vyr_data_type_bool: {
        const bool on = vyr_ReadLeadingInteger(value) != 0;
        if (!has_override) text->Appendf(on ? "%s%s toggled on." : "%s%s toggled off.", lead, shown_name);
        else text->Appendf(on ? "%s%s %s" : "%s%s %s.", lead, shown_name, value_override);
        break;
    }
    default: break; // colours, vectors and graph lines: the prefix alone
    }
}

vyr_str_t<512> CreatePropertyChangeText(const vyr_effect_descriptor_s* descriptor, const char* key, const char* value,
                                        const char* name, const char* value_override) {
    vyr_str_t<512> text;
    AppendNamePrefix(&text, descriptor);
    append_value_text(&text, "", key, value, name, value_override);
    text.Appendf("###");
    return text;
}

vyr_str_t<512> CreateGraphPropertyChangeText(const vyr_effect_descriptor_s* descriptor, const char* graph_name, const char* key,
                                             const char* value, const char* name, const char* value_override) {
    vyr_str_t<512> text;
    AppendNamePrefix(&text, descriptor);
    char lead[80];
    snprintf(lead, sizeof lead, "%s: ", graph_name ? graph_name : "");
    append_value_text(&text, lead, key, value, name, value_override);
    text.Appendf("###");
    return text;
}

// The words of the preset shapes, from Changes_PresetLinearAscending on.
static const char* const kPresetWords[] = {
    "linear ascending", "linear descending", "circle ascending", "circle descending", "exponential ascending",
    "exponential descending", "bell curve", "bell curve inverse", "s curve ascending", "s curve descending",
    "rise and fall", "fall and rise",
};
static_assert(sizeof kPresetWords / sizeof *kPresetWords == Changes_PresetFallAndRise - Changes_PresetLinearAscending + 1);

vyr_str_t<512> CreateGraphChangeText(const vyr_effect_descriptor_s* descriptor, const GraphChange& change) {
    vyr_str_t<512> text;
    AppendNamePrefix(&text, descriptor);
    const vyr_str_t<64> graph_name = change.name.characters() ? change.name : vyr_GraphTypeName(change.graph_type);
    const char* n = graph_name.c_str();
    const vyr_attribute_node_s& node = change.node;
    const double scale = change.angles ? kDegreesPerRadian : 1.0;
    const double f = node.frame, v = node.value * scale;
    const double lx = node.left_x, ly = node.left_y * scale, rx = node.right_x, ry = node.right_y * scale;
    switch (change.kind) {
    case Changes_NodeChanged: text.Appendf("%s graph node changed to %f, %f.", n, f, v); break;
    case Changes_FramesScaled: text.Appendf("%s node frames were scaled to loop length.", n); break;
    case Changes_NodeAdded: text.Appendf("Added node to %s graph at %f, %f.", n, f, v); break;
    case Changes_NodeMatchedToStart: text.Appendf("%s graph node was matched to start node.", n); break;
    case Changes_LeftCurve: text.Appendf("%s graph left curve changed to %f, %f.", n, lx, ly); break;
    case Changes_RightCurve: text.Appendf("%s graph right curve changed to %f, %f.", n, rx, ry); break;
    case Changes_NodeDeleted: text.Appendf("node on %s graph was deleted.", n); break;
    case Changes_NodesDeleted: text.Appendf("nodes on %s graph were deleted.", n); break;
    case Changes_CurveToggled: text.Appendf("%s graph node curve was toggled %s.", n, (node.flags & 1u) ? "on" : "off"); break;
    case Changes_GraphReset: text.Appendf("%s graph was reset", n); break;
    case Changes_NodesPasted: text.Appendf("pasted nodes on %s graph.", n); break;
    default:
        if (change.kind >= Changes_PresetLinearAscending && change.kind <= Changes_PresetFallAndRise) {
            text.Appendf("%s preset graph %s was applied.", n, kPresetWords[change.kind - Changes_PresetLinearAscending]);
        }
        break;
    }
    text.Appendf("###");
    return text;
}

// Commits a recorder's record to `effect`, marking the descriptor's insights first.
static vyr_effect_change_t* commit(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change, bool insights) {
    if (insights) MarkInsightsStale(context.history, change->descriptor);
    return CommitNewRevision(context, effect, change);
}

// The property revision of a recorder, committed to `effect`.
static bool record_property(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* descriptor, const char* key,
                            const char* name, const char* value_override, uint32_t path_selector) {
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_property_lines, -1, 0);
    const vyr_str_t<256> key_text(key);
    const vyr_str_t<256> value = vyr_GetPropertyText(descriptor, &key_text);
    change.lines.AddLine("%s=%s", key, value.c_str());
    if (strcmp(key, "image_hash") == 0) change.relink_shape = 1; // replay links the emitter to the shape the line names
    change.path_selector = path_selector;
    change.description = CreatePropertyChangeText(descriptor, key, value.c_str(), name, value_override);
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordPropertyChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* name,
                          const char* value_override, uint32_t path_selector) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    const uint32_t selector = path_selector == VYR_NONE ? CurrentPathSlot(context.selection) : path_selector;
    return record_property(context, effect, descriptor, key, name, value_override, selector);
}

bool RecordCopy(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* descriptor, const char* key,
                const char* name, const char* value_override) {
    EffectIsBeingEdited(context.selection);
    return record_property(context, effect, descriptor, key, name, value_override, vyr_change_path_emitter);
}

// The keys of the uniform padlocks of the size graphs that carry one.
static const char* uniform_size_key(uint32_t graph_type) {
    switch (graph_type) {
    case vyr_graph_base_width: return "base_uniform_size";
    case vyr_graph_overtime_width: return "lifetime_uniform_size";
    case vyr_graph_global_width: return "global_uniform_size";
    default: return nullptr;
    }
}

// The descriptor's graph of a type and its index in its list (through the graph-type tables of its
// kind); null when its kind has no such graph.
static vyr_graph_s* graph_of_type(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, uint32_t type, int32_t* index) {
    if (descriptor->type >= GraphListKind_Count) return nullptr;
    const vyr_vector_t<uint32_t>& table = tables->graph_type_indexes[descriptor->type];
    if (type >= table.size || table.data[type] == VYR_NONE) return nullptr;
    const uint32_t i = table.data[type];
    *index = (int32_t)i;
    return vyr_IsTransformGraphType(type) ? vyr_GetEffectTransformGraph(descriptor, i)
                                              : vyr_GetEffectGraph(descriptor, i);
}

// The name the Graphs window shows for a graph type (its property key for a type it has no slot of).
// The graph's name as the Graphs window shows it (the listeners know it), else its type's own name.
static vyr_str_t<64> shown_graph_name(const EditContext& context, uint32_t graph_type) {
    const EditListeners* listeners = context.listeners;
    const char* title = listeners->graph_title ? listeners->graph_title(listeners->user, graph_type) : nullptr;
    return title ? vyr_str_t<64>(title) : vyr_GraphTypeName(graph_type);
}

bool RecordGraphChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const GraphChange& edited) {
    // The History row names the graph as the row or window that edited it does.
    GraphChange graph_change = edited;
    if (!graph_change.name.characters()) graph_change.name = shown_graph_name(context, graph_change.graph_type);
    if (graph_change.kind == Changes_UniformToggled) {
        if (const char* key = uniform_size_key(graph_change.graph_type)) return RecordPropertyChange(context, descriptor, key, "uniform size", "", VYR_NONE);
    }
    if (graph_change.graph_type == vyr_graph_force_wave) {
        // A force's wave graph lives in the force's own list, not the emitter's: the whole forces
        // section is recorded, so undo restores the graph of the force it belongs to.
        const vyr_str_t<512> text = CreateGraphChangeText(descriptor, graph_change);
        const char* body = text.c_str();
        vyr_str_t<512> prefix;
        AppendNamePrefix(&prefix, descriptor);
        if (strncmp(body, prefix.c_str(), prefix.characters()) == 0) body += prefix.characters();
        return RecordForcesChange(context, descriptor, body, false, nullptr);
    }
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    int32_t index = -1;
    vyr_graph_s* graph = graph_of_type(context.tables, descriptor, graph_change.graph_type, &index);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_graph_nodes, index, graph_change.graph_type);
    if (graph) vyr_WriteGraphLines(descriptor, &change.lines, graph, true);
    // A two-node graph's settings follow its nodes: left with one node it turns constant, and undo
    // and redo give that back with the nodes.
    if (graph && vyr_IsLerpGraph(graph)) {
        vyr_WriteGraphSettingsLine(vyr_GraphTypeName(graph->type).c_str(), descriptor, graph, &change.lines);
    }
    change.description = CreateGraphChangeText(descriptor, graph_change);
    // A colour channel set anew: undo and redo take new colour copies after it, as the edit did.
    if (graph_change.graph_type >= vyr_graph_overtime_red && graph_change.graph_type <= vyr_graph_overtime_blue) change.refresh_color_copies = 1;
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordGraphPropertyChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, const char* key,
                               const char* name, const char* value_override) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_graph_settings, 0, 0);
    const vyr_str_t<256> key_text(key);
    const vyr_str_t<256> value = vyr_GetGraphPropertyText(graph, &key_text);
    change.lines.AddLine("%s,%s=%s", vyr_GraphTypeName(graph->type).c_str(), key, value.c_str());
    change.description = CreateGraphPropertyChangeText(descriptor, shown_graph_name(context, graph->type).c_str(), key, value.c_str(), name,
                                                       value_override);
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordColorChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* text, bool refresh_color_copies) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    int32_t index = -1;
    graph_of_type(context.tables, descriptor, vyr_graph_overtime_red, &index);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_graph_nodes, index, vyr_graph_overtime_red);
    for (int32_t i = 0; index >= 0 && i < 3; i++) {
        if (const vyr_graph_s* graph = vyr_GetEffectGraph(descriptor, (uint32_t)(index + i))) {
            vyr_WriteGraphLines(descriptor, &change.lines, graph, true);
        }
    }
    change.refresh_color_copies = refresh_color_copies ? 1 : 0;
    const EmitterData* data = refresh_color_copies ? nullptr : GetEmitterData(context.history, descriptor);
    if (data) {
        change.sets_hue = 1;
        change.hue = data->hue;
        change.color_factor = data->color_factor;
    }
    change.description.Setf("%s###", text);
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordForcesChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* text, bool noise, const vyr_stream_s* extra) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_forces, -1, vyr_graph_none);
    vyr_WriteForceLines(descriptor, &change.lines);
    vyr_WriteForceGraphNodeLines(descriptor, &change.lines);
    vyr_WriteForceGraphSettingsLines(descriptor, &change.lines);
    if (noise || extra) {
        change.lines.AddLine("emitter_noise_settings");
        if (noise) StreamEmitterNoiseSettings(descriptor, &change.lines);
        if (extra && extra->size) change.lines.Appendf("%.*s", (int)strnlen(extra->data, extra->size), extra->data);
    }
    change.description.Setf("%s (particle emitter): %s###", descriptor->name.c_str(), text);
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordEffectHueChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, float hue, float color_factor) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_effect_hue, -1, vyr_graph_none);
    change.hue = hue;
    change.color_factor = color_factor;
    change.description.Setf("%s (effect): hue adjusted to %.1f.###", descriptor->name.c_str(), (double)hue);
    return commit(context, effect, &change, true) != nullptr;
}

bool RecordEmitterMove(const EditContext& context, vyr_effect_descriptor_s* descriptor) {
    vyr_effect_descriptor_s* effect = context.selection->edited_effect;
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_child_order, -1, vyr_graph_none);
    change.description.Setf("%s: was moved.###", descriptor->name.c_str());
    vyr_effect_change_t* added = commit(context, effect, &change, true);
    if (!added) return false;
    added->child_order.clear();
    if (descriptor->parent) {
        for (vyr_effect_descriptor_s* child : descriptor->parent->children) added->child_order.push_back(child);
    }
    return true;
}

bool RecordPathChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path) {
    vyr_effect_descriptor_s* effect = EditedEffect(context.selection);
    vyr_effect_change_t change = fresh_change(descriptor, vyr_change_path_points, -1, 0);
    change.path_selector = PathSlotOf(descriptor, path);
    AppendNamePrefix(&change.description, descriptor);
    change.description.Appendf("Recorded all path changes.##");
    vyr_effect_change_t* added = commit(context, effect, &change, false);
    if (!added) return false; // nothing changed: the current, older revision keeps its points
    added->path_points.clear();
    if (path) {
        for (const vyr_vec3_t& point : path->points) added->path_points.push_back(point);
    }
    return true;
}

bool RecordPathOffsetChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path) {
    const uint32_t slot = PathSlotOf(descriptor, path);
    vyr_effect_change_t change = BeginPropertyChanges(context.selection, descriptor);
    change.path_selector = slot;
    // The handle keys read the path in the descriptor's first slot: point it at the slot's path.
    const uint32_t own_path = descriptor->common.path;
    if (slot == 1) descriptor->common.path = descriptor->common.second_path;
    AddPropertyChange(descriptor, &change, "path_handle_x");
    AddPropertyChange(descriptor, &change, "path_handle_y");
    AddPropertyChange(descriptor, &change, "path_handle_z");
    descriptor->common.path = own_path;
    const vyr_vec3_t handle = path ? path->offset : vyr_vec3_t{};
    return EndPropertyChanges(context, descriptor, &change, slot == 1 ? "morph path handle" : "path handle", "%f, %f, %f", (double)handle.x,
                       (double)handle.y, (double)handle.z);
}

void CommitPathSlot(const EditContext& context, uint32_t slot) {
    EmitterData* data = context.selection->edited_emitter_data;
    if (!data || slot > 1) return;
    EmitterPanelSettings* settings = &data->panel_settings;
    PathSnapshots* snapshots = &data->path_history[slot];
    vyr_effect_descriptor_s* emitter = EmitterIsBeingEdited(context.selection) ? context.selection->edited_emitter
                                       : RibbonIsBeingEdited(context.selection)  ? context.selection->edited_ribbon
                                                                                  : nullptr;
    // The slot's snapshot steps leave the undo order: the revision recorded here stands for them.
    if (emitter) ForgetPathSteps(&context.history->order, DescriptorKey(emitter), slot);
    const bool moved = snapshots->snapshots.size && snapshots->position != snapshots->committed;
    if (!moved && settings->path_change_counter[slot] == settings->path_commit_counter[slot]) return;
    if (!emitter) return;
    const uint32_t index = slot == 1 ? emitter->common.second_path : emitter->common.path;
    if (index == VYR_NONE) return;
    // The edits were shown as they were made: the door records them and marks the library unsaved.
    Edit edit = LibraryEdit(EditShow_None);
    edit.step = EditStep_Shown;
    edit.descriptor = emitter;
    edit.record = EditRecord_Path;
    edit.path = vyr_GetLibraryPath(emitter->library, index);
    ApplyLibraryEdit(context, edit);
    settings->path_commit_counter[slot] = settings->path_change_counter[slot];
    snapshots->committed = snapshots->position;
}

void FreePathSnapshots(PathSnapshots* history) {
    for (vyr_vector_t<vyr_vec3_t>& snapshot : history->snapshots) snapshot.free();
    history->snapshots.free();
    history->position = 0;
    history->committed = -1;
}

} // namespace vyr_editor
