// Opening a descriptor's graph in the curve editor: the slot of its graph type is bound to the
// descriptor and becomes the open one, with the X, Y and Z graphs of its group; selecting a
// descriptor opens again the graph last opened for it.
#include "curves/curves.h"

namespace vyr_editor {

// The graph-type table of a descriptor's kind; null for a folder.
static const vyr_vector_t<uint32_t>* kind_table(const GraphTables* tables, const vyr_effect_descriptor_s* descriptor) {
    // The three cases cover every kind that owns graphs. Any other type takes the default, and
    // graph_index turns that null into VYR_NONE, so callers need no folder check of their own.
    switch (descriptor->type) {
    case vyr_type_effect: return &tables->graph_type_indexes[GraphListKind_Effect];
    case vyr_type_emitter: return &tables->graph_type_indexes[GraphListKind_Emitter];
    case vyr_type_ribbon_emitter: return &tables->graph_type_indexes[GraphListKind_Ribbon];
    default: return nullptr;
    }
}

// The place of graph `type` in the descriptor kind's list; VYR_NONE when the kind lacks it.
static uint32_t graph_index(const GraphTables* tables, const vyr_effect_descriptor_s* descriptor, uint32_t type) {
    // A null descriptor, a kind without a table and a type past the end of the table all come out
    // as VYR_NONE, just like an entry that holds VYR_NONE itself. Callers therefore test one
    // value, and a result other than VYR_NONE also proves that the descriptor is not null.
    const vyr_vector_t<uint32_t>* table = descriptor ? kind_table(tables, descriptor) : nullptr;
    return table && type < table->size ? table->data[type] : VYR_NONE;
}

// The first type of the X, Y, Z group `type` belongs to, and the group's size; the type itself and
// 1 for a graph that opens alone. The spin groups are groups only for 3D spin.
static uint32_t group_of(uint32_t type, vyr_effect_descriptor_s* descriptor, uint32_t* count) {
    // A group is a run of consecutive type values, so `first` and `count` describe it completely.
    // Renumbering the graph types must keep the members of each group adjacent and in X, Y, Z
    // order.
    struct Group {
        uint32_t first, count;
        bool spin;
    };
    static constexpr Group kGroups[] = {
        {vyr_graph_property_emission_pitch, 2, false}, {vyr_graph_property_emitter_width, 3, false},
        {vyr_graph_base_pitch_spin, 3, true},          {vyr_graph_variation_pitch_spin, 3, true},
        {vyr_graph_overtime_pitch_spin, 3, true},      {vyr_graph_transform_roll, 3, false},
        {vyr_graph_transform_translate_x, 3, false},
    };
    for (const Group& group : kGroups) {
        // The range is half open: with a count of 3 it takes first, first + 1 and first + 2, and
        // passes over first + 3.
        if (type < group.first || type >= group.first + group.count) continue;
        if (group.spin) {
            const vyr_gpu_particle_properties_s* gpu = descriptor ? vyr_GetGPUParticleProperties(descriptor) : nullptr;
            // Leaving the loop here reaches the fallback below, so without 3D spin a spin graph
            // opens alone, with itself as first type and a count of 1.
            if (!gpu || !(gpu->flags & 1u)) break;
        }
        *count = group.count;
        return group.first;
    }
    *count = 1;
    return type;
}

// Works on the slot that is already current, so a caller must set curves->current_graph first. For
// the second type of a group of three, the ids become first, first + 1 and first + 2, id_count is
// 3 and shown_id is 1; a graph that opens alone gets one id and shown_id 0.
void SetGraphID(Curves* curves, const GraphTables* tables, uint32_t type, vyr_effect_descriptor_s* descriptor, uint32_t list_slot) {
    OpenGraph* slot = curves->current_graph;
    if (!slot) return;
    uint32_t count = 1;
    const uint32_t first = group_of(type, descriptor, &count);
    // The slot may have been opened before with a larger group. Clearing every id first keeps
    // those members from lingering behind the new id_count.
    for (vyr_graph_id_s& id : slot->graph_ids) id = {vyr_graph_none, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t member = first + k;
        uint32_t list = list_slot;
        // Each member looks up its own graph list, since the caller knows at most the list of the
        // type it asked for. The caller's list_slot is kept only for the force wave graph or when
        // there is no descriptor.
        if (member != vyr_graph_force_wave && descriptor) list = vyr_GetEffectGraphIndex(descriptor, member);
        const uint32_t index = graph_index(tables, descriptor, member);
        slot->graph_ids[k] = {member, index == VYR_NONE ? 0u : index, list};
    }
    slot->id_count = count;
    slot->shown_id = type - first;
}

// Only the four width types have a title here. For any other type the loop finds no match and the
// slot keeps the name and caption it already has.
void SetGraphTitle(OpenGraph* slot, const vyr_graph_s* graph, bool uniform) {
    struct Title {
        uint32_t type;
        const char* uniform_name;
        const char* uniform_caption;
        const char* name;
        const char* caption;
    };
    // Height types need no uniform wording: when width and height are one size,
    // GetNearestGraphType leads the base, variation and overtime heights to their width type.
    static constexpr Title kTitles[] = {
        {vyr_graph_global_width, "Global Size", "Size Multiplier %", "Global Width", "Width Multiplier %"},
        {vyr_graph_base_width, "Base Size", "Size (pixels)", "Base Width", "Width (pixels)"},
        {vyr_graph_variation_width, "Size Variation", "Size Variation (pixels)", "Width Variation", "Width Variation (pixels)"},
        {vyr_graph_overtime_width, "Size Overtime", "Size Multiplier", "Width Overtime", "Width Multiplier"},
    };
    if (!slot || !graph) return;
    for (const Title& title : kTitles) {
        if (title.type != graph->type) continue;
        slot->graph_name = uniform ? title.uniform_name : title.name;
        slot->y_caption = uniform ? title.uniform_caption : title.caption;
    }
}

vyr_graph_s* GetEditorGraph(vyr_library_s* library, vyr_graph_id_s id) {
    // The force wave type is the highest value accepted; anything above it gives null before the
    // library is asked.
    if (!library || id.type > vyr_graph_force_wave) return nullptr;
    return vyr_GetGraph(library, id);
}

vyr_graph_s* SlotGraph(const OpenGraph* slot, uint32_t k, vyr_library_s* library) {
    // id_count limits k to the ids that were filled, and kOpenGraphIds limits it again whatever
    // id_count says.
    if (!slot || k >= slot->id_count || k >= kOpenGraphIds) return nullptr;
    return GetEditorGraph(library, slot->graph_ids[k]);
}

vyr_graph_s* ShownGraph(const Curves* curves, vyr_library_s* library) {
    const OpenGraph* slot = curves->current_graph;
    return slot ? SlotGraph(slot, slot->shown_id, library) : nullptr;
}

// The three ranges are inclusive and adjoin without overlapping: 26 is a property graph, 27 a base
// graph, 35 still base and 36 a variation. The bounds are literal type values, so they must move
// together with the numbering of the graph types.
bool IsPropertyGraph(uint32_t type) { return type >= 17 && type <= 26; }
bool IsBaseGraph(uint32_t type) { return type >= 27 && type <= 35; }
bool IsVariationGraph(uint32_t type) { return type >= 36 && type <= 46; }

// What a slot shows once its ids are filled: the time-graph and angle flags, the editor's colour
// flags and the size titles.
static void describe_slot(Curves* curves, OpenGraph* slot, const vyr_graph_s* graph, bool uniform) {
    // Reads the graph's preset, so a caller that changes the preset must do so before calling
    // this. Without a graph both flags become 0.
    slot->time_graph = graph && vyr_GetMaxGraphValues(graph->preset).x > 1.0f ? 1 : 0;
    slot->angle = graph && vyr_IsAngleGraph(graph) ? 1 : 0;
    // With no graph to ask, the slot's own type still decides the colour flags. These live on
    // curves rather than on the slot, so each opening has to overwrite what the previous graph
    // left there.
    const uint32_t type = graph ? graph->type : slot->graph_type;
    curves->blend_or_heat_graph = type == vyr_graph_overtime_blendfactor || type == vyr_graph_overtime_heat_response;
    curves->gradient_mapper_graph = type == vyr_graph_overtime_gradient_mapper;
    SetGraphTitle(slot, graph, uniform);
}

// A fresh selection: no node, no handle, no context node, an empty node selection.
static void clear_selection(OpenGraph* slot) {
    // Node indexes start at 0, so -1 is what stands for none.
    slot->selected_node = -1;
    slot->left_handle_node = -1;
    slot->right_handle_node = -1;
    slot->context_node = -1;
    slot->node_selection.size = 0;
    slot->edit_buffer_filled = 0;
}

bool SetCurrentGraph(Curves* curves, const GraphTables* tables, vyr_effect_descriptor_s* owner, uint32_t type, uint32_t list_slot, bool uniform) {
    const uint32_t index = graph_index(tables, owner, type);
    // Checked before a slot is touched. A null owner also ends here, because graph_index gives
    // VYR_NONE for it, and the code below may then dereference owner. A refused request still
    // closes the open graph instead of leaving the old one showing.
    if (index == VYR_NONE || type >= curves->graph_slots.size) {
        UnSetCurrentGraph(curves);
        return false;
    }
    UnSetCurrentGraph(curves);
    // The slot is that of the requested type, not of the first type in its group; shown_id picks
    // the requested member among the ids.
    OpenGraph* slot = &curves->graph_slots.data[type];
    // Must come before SetGraphID, which fills whichever slot is current.
    curves->current_graph = slot;
    slot->descriptor = owner;
    slot->emitter_path = nullptr;
    slot->uniform = uniform ? 1 : 0;
    slot->descriptor_kind = owner->type;
    clear_selection(slot);
    SetGraphID(curves, tables, type, owner, list_slot);
    // The velocity-over-life graph of an emitter edits positions along its path when the path is
    // its trajectory.
    if (type == vyr_graph_overtime_velocity && owner->type == vyr_type_emitter) {
        // The preset is written into the graph itself, and before describe_slot, which derives the
        // time-graph flag from it.
        const uint32_t velocity = graph_index(tables, owner, vyr_graph_overtime_velocity);
        if (vyr_graph_s* graph = vyr_GetEffectGraph(owner, velocity)) {
            graph->preset = (owner->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) ? 33 : 32;
        }
    }
    describe_slot(curves, slot, SlotGraph(slot, slot->shown_id, owner->library), uniform);
    return true;
}

void SwitchCurrentGraph(Curves* curves, const GraphTables* tables, uint32_t type) {
    OpenGraph* old = curves->current_graph;
    if (!old || !old->descriptor || type >= curves->graph_slots.size) return;
    OpenGraph* next = &curves->graph_slots.data[type];
    // Switching to the type that is already open changes nothing, so its node selection survives.
    if (next == old) return;
    vyr_effect_descriptor_s* descriptor = old->descriptor;
    // SetGraphID uses this only for the force wave graph; for other types it looks the list up
    // again from the descriptor.
    const uint32_t list_slot = old->graph_ids[0].list_slot;
    old->graph_ids[0].type = vyr_graph_none;
    curves->current_graph = next;
    next->uniform = old->uniform;
    next->descriptor = descriptor;
    next->descriptor_kind = old->descriptor_kind;
    clear_selection(next);
    SetGraphID(curves, tables, type, descriptor, list_slot);
    describe_slot(curves, next, SlotGraph(next, next->shown_id, descriptor->library), old->uniform);
    next->angle = old->angle;
}

// Translates a graph type to the one this descriptor can show in its place, or to vyr_graph_none.
// A null descriptor counts as point emission with no flags set.
uint32_t GetNearestGraphType(uint32_t type, vyr_effect_descriptor_s* descriptor) {
    const vyr_shared_emitter_properties_s* shared = descriptor ? vyr_GetSharedProperties(descriptor) : nullptr;
    const uint32_t flags = descriptor ? descriptor->common.property_flags : 0;
    switch (type) {
    case vyr_graph_property_emitter_width:
    case vyr_graph_property_emitter_height:
    case vyr_graph_property_emitter_depth: {
        const uint32_t emission = shared ? shared->emission_type : vyr_emission_point;
        // Point and user emission offer no emitter size graph, and line emission has only the
        // height, so asking for width or depth on a line emitter gives the height graph.
        if (emission == vyr_emission_point || emission == vyr_emission_user) return vyr_graph_none;
        return emission == vyr_emission_line ? (uint32_t)vyr_graph_property_emitter_height : type;
    }
    case vyr_graph_base_width:
    case vyr_graph_base_height: return (flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) ? (uint32_t)vyr_graph_base_width : type;
    case vyr_graph_variation_width:
    case vyr_graph_variation_height: return (flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) ? (uint32_t)vyr_graph_variation_width : type;
    case vyr_graph_overtime_width:
    case vyr_graph_overtime_height: return (flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) ? (uint32_t)vyr_graph_overtime_width : type;
    case vyr_graph_property_emission_pitch:
    case vyr_graph_property_emission_yaw: return type;
    // Transform graphs carry over unchanged; every type not handled above has no counterpart.
    default: return vyr_IsTransformGraphType(type) ? type : (uint32_t)vyr_graph_none;
    }
}

uint32_t GetNearestGraphType(const Curves* curves, const GraphTables* tables, vyr_effect_descriptor_s* descriptor) {
    const OpenGraph* open = curves->current_graph;
    if (!open || open->graph_type == kNoGraphType) return kNoGraphType;
    const uint32_t nearest = GetNearestGraphType(open->graph_type, descriptor);
    // The translation above looks at flags and emission type but not at the tables, so its answer
    // counts only if the descriptor's kind lists that graph.
    return nearest != kNoGraphType && graph_index(tables, descriptor, nearest) != VYR_NONE ? nearest : kNoGraphType;
}

void SetMostRecentGraph(Curves* curves, const GraphTables* tables, History* history, vyr_effect_descriptor_s* descriptor) {
    EmitterData* data = descriptor ? GetEmitterData(history, descriptor) : nullptr;
    if (!data) {
        UnSetCurrentGraph(curves);
        return;
    }
    uint32_t type = data->recent_graph_type;
    if (type == vyr_graph_none) {
        // Nothing remembered: an emitter keeps the kind of graph that is open, when it has one.
        if (!curves->current_graph || !vyr_IsEmitter(descriptor)) {
            UnSetCurrentGraph(curves);
            return;
        }
        type = GetNearestGraphType(curves, tables, descriptor);
        if (type == vyr_graph_none) {
            UnSetCurrentGraph(curves);
            return;
        }
    }
    // The graph's owner, and whether width and height show as one size.
    vyr_effect_descriptor_s* owner = descriptor;
    // The root stored in the editor's data is preferred; the library is asked only when none is
    // stored.
    vyr_effect_descriptor_s* root = data->root ? data->root : vyr_GetRootEffect(descriptor);
    const bool emitter = descriptor->type == vyr_type_emitter;
    bool uniform = false;
    switch (type) {
    case vyr_graph_global_width:
        // An emitter shows its root effect's global graph, under the root effect's own setting.
        if (emitter) owner = root;
        // The flag is read after owner has been settled, so an emitter follows its root effect. A
        // ribbon emitter is neither case and stays non-uniform.
        uniform = (descriptor->type == vyr_type_effect || emitter) && (owner->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE);
        break;
    case vyr_graph_base_width:
    case vyr_graph_variation_width: uniform = descriptor->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE; break;
    case vyr_graph_overtime_width: uniform = descriptor->common.property_flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE; break;
    default:
        // Relies on the global types having the lowest type values, up to the global emitter
        // depth.
        if (emitter && type <= vyr_graph_global_emitter_depth) owner = root;
        break;
    }
    if (SetCurrentGraph(curves, tables, owner, type, vyr_GetEffectGraphIndex(owner, type), uniform)) {
        // Remembered only once the graph has really opened, and in the data of the selected
        // descriptor even when its root owns the graph.
        data->recent_graph_type = type;
    }
}

} // namespace vyr_editor
