// Shared pieces of the graph tests: making a graph, reading its nodes back, and evaluating a curve the
// way the multi-node sampler does (a cubic over the values and handle values, with the straight
// fraction of the frame span as its parameter).
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

#include "vyr/graph.h"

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

// m^3 p0 + 3 m^2 t p1 + 3 m t^2 p2 + t^3 p3 with m = 1 - t.
inline float Cubic(float p0, float p1, float p2, float p3, float t) {
    const float m = 1.0f - t;
    return m * m * m * p0 + 3.0f * m * m * t * p1 + 3.0f * m * t * t * p2 + t * t * t * p3;
}

// The value of a multi-node graph at a frame: the segment from the last node at or before the frame
// to the first node after it; past the last node its value. Two nodes on one frame form a segment of
// no length, which gives the value of the later one.
inline float SampleAtFrame(const vyr_graph_s* graph, float frame) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count == 0) return 0.0f;
    for (uint32_t i = 1; i < count; i++) {
        const vyr_attribute_node_s* n = vyr__graph_node(graph, i);
        if (n->frame <= frame) continue;
        const vyr_attribute_node_s* p = vyr__graph_node(graph, i - 1);
        const float span = n->frame - p->frame;
        const float t = span > 0.0f ? (frame - p->frame) / span : 1.0f;
        return Cubic(p->value, p->right_y, n->left_y, n->value, t);
    }
    return vyr__graph_node(graph, count - 1)->value;
}

} // namespace vyr_test
