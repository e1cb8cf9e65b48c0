// Shared pieces of the graph tests: making a graph, reading its nodes back, and sampling it.
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

#include "vyr/graph.h"
#include "vyr/graph_sampling.h"

namespace vyr_test {

// A graph of the given preset and type whose nodes live in buckets of `bucket_size`.
inline vyr_graph_s MakeGraph(vyr_graph_preset preset, uint32_t type, uint32_t bucket_size = VYR_GRAPH_BUCKET_SIZE) {
    vyr_graph_s graph;
    vyr__init_graph(&graph, bucket_size);
    graph.preset = preset;
    graph.type = type;
    return graph;
}

inline std::vector<float> Frames(const vyr_graph_s* graph) {
    std::vector<float> frames;
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) frames.push_back(vyr__graph_node(graph, i)->frame);
    return frames;
}

inline std::vector<float> Values(const vyr_graph_s* graph) {
    std::vector<float> values;
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) values.push_back(vyr__graph_node(graph, i)->value);
    return values;
}

// The value of a multi-node graph at a frame, as the simulation samples it.
inline float SampleAtFrame(const vyr_graph_s* graph, float frame) {
    return vyr__sample_multi_node_graph(graph, frame, 0.0);
}

} // namespace vyr_test
