// Resetting graphs to their defaults: one graph (its preset and default nodes), every graph of an
// effect, emitter, ribbon emitter, transform or force list, the fill-in of graphs a loaded library
// left empty, the quick lifetime clears, and the refresh of the two-node caches of an effect tree.
//
// A reset writes the graph's new preset before it adds the default nodes, so the nodes are clamped
// to the range they belong to (a variation noise resolution of 300 stays 300 on a fresh list, whose
// graphs still hold preset 0 with its maximum of 20).

#include "vyrelight.h"
#include "model/graph_handle_span.h"

namespace {


// A straight node: both handles on the node itself.
void add_point(vyr_graph_s* graph, float frame, float value) {
    vyr__add_graph_node_values(graph, frame, value, 0, frame, value, frame, value);
}

// The default nodes of a preset. `shaped_line` off treats preset 28 as an ordinary preset (the
// curve editor's node reset).
void add_default_nodes(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool shaped_line) {
    const uint32_t curved = VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    switch (preset) {
    case 34:
    case 36:
    case 37:
    case 38:
        add_point(graph, 0.0f, value);
        add_point(graph, 1.0f, value);
        return;
    case 28:
        if (!shaped_line) break;
        [[fallthrough]];
    case 39:
        add_point(graph, 0.0f, 0.0f);
        add_point(graph, 1.0f, 1.0f);
        return;
    case 22:
        add_point(graph, 0.0f, 0.0f);
        vyr__add_graph_node_values(graph, 1.0f, 1.0f, curved, 0.0f, 1.0f, 1.0f, 1.0f);
        return;
    case 35: // a bell that peaks at 1 half way
        vyr__add_graph_node_values(graph, 0.0f, 0.0f, curved, 0.0f, 0.0f, vyr__handle_third, 1.3333334f);
        vyr__add_graph_node_values(graph, 1.0f, 0.0f, curved, vyr__handle_two_thirds, 1.3333334f, 1.0f, 0.0f);
        graph->flags |= VYR_GRAPH_BEZIER;
        return;
    default:
        break;
    }
    add_point(graph, 0.0f, value);
}

// Resets each graph of a list of `kind` to its default and writes its type. With `only_empty`, graphs
// that hold nodes are left alone. A list of another kind is not touched.
void reset_list(vyr_library_s* library, uint32_t slot, uint32_t kind, bool add_nodes, bool only_empty, bool loaded) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list || list->kind != kind) return;
    for (uint32_t i = 0; i < list->graphs.size; i++) {
        const uint32_t type = vyr__graph_type_of_list_index(kind, i);
        if (type == vyr_graph_none) continue;
        vyr_graph_s* graph = &list->graphs.data[i];
        if (only_empty && vyr__graph_node_count(graph)) continue;
        const vyr_graph_default_s defaults = vyr__graph_default(kind, type, loaded);
        vyr__reset_graph(graph, defaults.value, defaults.preset, add_nodes, 0.0f);
        graph->type = type;
    }
}

// The wave list of a force slot, when it names a force list with its graph.
vyr_graph_s* force_wave_graph(vyr_library_s* library, uint32_t slot) {
    if (slot == VYR_NONE) return nullptr;
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list || list->kind != vyr_type_force || list->graphs.size == 0) return nullptr;
    return &list->graphs.data[0];
}

uint32_t forces_in_use(const vyr_particle_emitter_properties_s* properties) {
    return properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
}

float clear_life_graph(vyr_effect_descriptor_s* descriptor, float value, uint32_t type) {
    if (!descriptor || descriptor->tag != VYR_EFFECT_DESCRIPTOR_TAG) return 0.0f;
    if (descriptor->type != vyr_type_emitter && descriptor->type != vyr_type_ribbon_emitter) return 0.0f;
    vyr_graph_s* graph = vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(descriptor->type, type));
    if (!graph) return descriptor->common.max_life;
    vyr__reset_graph(graph, value, 8, true, 0.0f);
    return vyr__update_emitter_max_life(descriptor);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// One graph
// ------------------------------------------------------------------------------------------------

void vyr__reset_graph(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes, float unused) {
    graph->easing = vyr_easing_linear;
    vyr__free_graph(graph);
    graph->preset = preset;
    if (add_nodes) add_default_nodes(graph, value, preset, true);
    // A two-node type gets its cache (a lone node its copy at frame 1); any other is multi-node.
    vyr__update_lerp_graph(graph);
}

void vyr__reset_graph_nodes(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes) {
    vyr__free_graph(graph);
    if (add_nodes) add_default_nodes(graph, value, preset, false);
}

vyr_attribute_node_s* vyr__clear_graph_to_one(vyr_graph_s* graph, float value) {
    // The buckets stay for the next nodes.
    for (uint32_t b = 0; b < graph->nodes.buckets.size; b++) {
        if (graph->nodes.buckets.data[b]) graph->nodes.buckets.data[b]->size = 0;
    }
    graph->nodes.size = 0;
    return vyr__add_graph_node_values(graph, 0.0f, value, 0, 0.0f, value, 0.0f, value);
}

// ------------------------------------------------------------------------------------------------
// Whole lists
// ------------------------------------------------------------------------------------------------

void vyr__reset_effect_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) {
    reset_list(descriptor->library, descriptor->common.graph_list, vyr_type_effect, add_nodes, false, false);
}

void vyr__reset_transform_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) {
    reset_list(descriptor->library, descriptor->common.transform_graph_list, vyr_type_transform, add_nodes, false, false);
}

void vyr__reset_emitter_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) {
    reset_list(descriptor->library, descriptor->common.graph_list, vyr_type_emitter, add_nodes, false, false);
}

void vyr__reset_ribbon_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes) {
    reset_list(descriptor->library, descriptor->common.graph_list, vyr_type_ribbon_emitter, add_nodes, false, false);
}

void vyr__reset_force_graphs(vyr_library_s* library, uint32_t list_slot, bool add_nodes) {
    vyr_graph_s* graph = force_wave_graph(library, list_slot);
    if (!graph) return;
    graph->type = vyr_graph_force_wave;
    vyr__reset_graph(graph, 1.0f, 21, false, 0.0f);
    graph->flags &= ~(VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR);
    graph->easing = vyr_easing_constant;
    if (!add_nodes) return;
    // A constant profile of 1: the force acts at full strength over the whole wave.
    const uint32_t initialised = VYR_NODE_CURVES_INITIALISED;
    vyr__add_graph_node_values(graph, 0.0f, 1.0f, initialised, 0.0f, 1.0f, vyr__handle_third, 1.0f);
    vyr__add_graph_node_values(graph, 1.0f, 1.0f, initialised, vyr__handle_two_thirds, 1.0f, 1.0f, 1.0f);
    vyr__update_lerp_graph(graph);
}

void vyr__initialise_unitialised_graphs(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_library_s* library = descriptor->library;
    reset_list(library, descriptor->common.transform_graph_list, vyr_type_transform, true, true, true);
    switch (descriptor->type) {
    case vyr_type_effect:
        reset_list(library, descriptor->common.graph_list, vyr_type_effect, true, true, true);
        break;
    case vyr_type_emitter: {
        const vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
        if (properties) {
            for (uint32_t i = 0; i < forces_in_use(properties); i++) {
                const uint32_t slot = properties->forces[i].wave_list;
                const vyr_graph_s* wave = force_wave_graph(library, slot);
                if (wave && vyr__graph_node_count(wave) == 0) vyr__reset_force_graphs(library, slot, true);
            }
        }
        reset_list(library, descriptor->common.graph_list, vyr_type_emitter, true, true, true);
        break;
    }
    case vyr_type_ribbon_emitter:
        reset_list(library, descriptor->common.graph_list, vyr_type_ribbon_emitter, true, true, true);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------------
// Lifetime clears
// ------------------------------------------------------------------------------------------------

float vyr_ClearBaseLifetimeGraph(vyr_effect_descriptor_s* descriptor, float value) {
    return clear_life_graph(descriptor, value, vyr_graph_base_life);
}

float vyr_ClearVariationLifetimeGraph(vyr_effect_descriptor_s* descriptor, float value) {
    return clear_life_graph(descriptor, value, vyr_graph_variation_life);
}

// ------------------------------------------------------------------------------------------------
// Two-node caches of an effect tree
// ------------------------------------------------------------------------------------------------

void vyr__update_lerp_graphs_of_effect(vyr_effect_descriptor_s* descriptor, bool recurse) {
    if (!descriptor) return;
    if (descriptor->type != vyr_type_folder) {
        vyr_library_s* library = descriptor->library;
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, descriptor->common.graph_list);
        if (list) {
            for (uint32_t g = 0; g < list->graphs.size; g++) vyr__update_lerp_graph(&list->graphs.data[g]);
        }
        if (descriptor->type == vyr_type_emitter) {
            const vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
            for (uint32_t i = 0; properties && i < forces_in_use(properties); i++) {
                vyr_graph_s* wave = force_wave_graph(library, properties->forces[i].wave_list);
                if (wave) vyr__update_lerp_graph(wave);
            }
        }
    }
    if (!recurse && descriptor->type != vyr_type_folder) return;
    for (uint32_t c = 0; c < descriptor->children.size; c++) vyr__update_lerp_graphs_of_effect(descriptor->children.data[c], true);
}
