// Turning graphs into values: multi-node graphs by frame (a time or an age in milliseconds), two-node
// graphs by a fraction of a particle's life or a ribbon's length with easing, one value or four lanes at
// once, and the first, last, largest and peak readers the lifetime estimates use. Samplers only read.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/easing.h"
#include "vyr/graph.h"

#define VYR_FRAME_LENGTH_MS 16.666666f // one 60 Hz frame in milliseconds

// What the 4-wide sampler reads for one two-node graph.
struct vyr_wide_graph_sampler_s {
    const vyr_graph_s* graph;
    vyr_wide_easing_function easing;
    bool curved;    // sample the cubic Bezier (graph flag VYR_GRAPH_BEZIER)
    bool oscillate; // apply the oscillator
};

void vyr__init_wide_graph_sampler(vyr_wide_graph_sampler_s* sampler, const vyr_graph_s* graph); // from the graph's easing and flags

float vyr__sample_multi_node_graph(const vyr_graph_s* graph, float frame, double oscillator_time); // 0 when empty
float vyr__sample_list_graph(const vyr_graph_list_s* list, uint32_t index, float frame, double oscillator_time); // graph `index` of a list as above; 0 for a missing list or graph
float vyr__get_graph_value_by_age(const vyr_graph_s* graph, float age); // the same without the oscillator; 0 when empty
float vyr__get_linear_graph_value_by_percent_of_life(const vyr_graph_s* graph, float fraction); // straight between the enclosing nodes; 0 when empty
float vyr__sample_graph(const vyr_graph_s* graph, float fraction); // a two-node graph at an eased fraction, from its nodes
__m128 vyr__sample_wide_graph(const vyr_wide_graph_sampler_s* sampler, __m128 fractions); // four fractions at once, from the wide cache

const vyr_attribute_node_s* vyr__get_graph_first_node(const vyr_graph_s* graph); // null when empty
const vyr_attribute_node_s* vyr__get_graph_last_node(const vyr_graph_s* graph);  // null when empty
float vyr__get_graph_first_value(const vyr_graph_s* graph);                      // 0 when empty
float vyr__get_graph_last_value(const vyr_graph_s* graph);                       // 0 when empty
float* vyr__link_graph_first_value(vyr_graph_s* graph);                          // null when empty
float vyr__get_graph_max_value(const vyr_graph_s* graph);                        // largest node value (a constant two-node graph: its first); 0 when empty
float vyr__get_graph_last_frame(const vyr_graph_s* graph, float frame_length);   // last node's frame; frame_length when several nodes end at 0
float vyr__peak_graph_sum(const vyr_graph_s* a, const vyr_graph_s* b, const vyr_graph_s* c, float limit); // c may be null
