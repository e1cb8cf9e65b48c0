// What a graph holds before anybody edits it: presets and default nodes per graph type, the per-kind
// resets, the fill-in of graphs a loaded library left empty, and the refresh passes that rebuild the
// two-node caches and the colour ramps after graphs change.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"

// The default a reset gives one graph type of a list kind.
struct vyr_graph_default_s {
    vyr_graph_preset preset;
    float value;
};

vyr_graph_default_s vyr__graph_default(uint32_t kind, uint32_t type, bool loaded); // loaded: the fill-in's default where it differs
void vyr__reset_graph(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes, float unused);
void vyr__reset_graph_nodes(vyr_graph_s* graph, float value, vyr_graph_preset preset, bool add_nodes); // nodes only
vyr_attribute_node_s* vyr__clear_graph_to_one(vyr_graph_s* graph, float value); // one node at frame 0, clamped
void vyr__reset_effect_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);
void vyr__reset_transform_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);
void vyr__reset_emitter_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);
void vyr__reset_ribbon_graphs(vyr_effect_descriptor_s* descriptor, bool add_nodes);
void vyr__reset_force_graphs(vyr_library_s* library, uint32_t list_slot, bool add_nodes);
void vyr__initialise_unitialised_graphs(vyr_effect_descriptor_s* descriptor); // default nodes for every empty graph
void vyr__update_lerp_graphs_of_effect(vyr_effect_descriptor_s* descriptor, bool recurse);
void vyr__update_all_library_graphs(vyr_library_s* library); // caches, colour ramps and GPU rows of a whole library
