// Shared pieces of the graph tests: making a graph, reading its nodes back, and sampling it.
#pragma once

#include <math.h>
#include <stdint.h>

#include <initializer_list>
#include <vector>

#include "vyrelight.h"

namespace test_kit {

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

struct GraphPoint {
    float frame, value;
};

// A node with explicit flags and handles (left x, y and right x, y); its index and id are left 0.
inline vyr_attribute_node_s HandleNode(float frame, float value, uint32_t flags, float lx, float ly, float rx, float ry) {
    vyr_attribute_node_s node = {};
    node.frame = frame;
    node.value = value;
    node.flags = flags;
    node.left_x = lx;
    node.left_y = ly;
    node.right_x = rx;
    node.right_y = ry;
    return node;
}

// Appends nodes with automatic handles: each handle lies one third of the way toward the neighbour on
// its side (a node without that neighbour keeps the handle on itself), so every segment is straight.
inline void AddStraightPoints(vyr_graph_s* graph, std::initializer_list<GraphPoint> points) {
    const GraphPoint* p = points.begin();
    const uint32_t count = (uint32_t)points.size();
    for (uint32_t i = 0; i < count; i++) {
        vyr_attribute_node_s node = {};
        node.frame = node.left_x = node.right_x = p[i].frame;
        node.value = node.left_y = node.right_y = p[i].value;
        if (i > 0) {
            node.left_x = p[i].frame - (p[i].frame - p[i - 1].frame) * 0.33333334f;
            node.left_y = p[i].value - (p[i].value - p[i - 1].value) * 0.33333334f;
        }
        if (i + 1 < count) {
            node.right_x = p[i].frame - (p[i].frame - p[i + 1].frame) * 0.33333334f;
            node.right_y = p[i].value - (p[i].value - p[i + 1].value) * 0.33333334f;
        }
        node.index = graph->nodes.size;
        node.id = graph->node_id_counter++;
        graph->nodes.push_back(node);
    }
}

// The value of a multi-node graph at a frame, as the simulation samples it.
inline float SampleAtFrame(const vyr_graph_s* graph, float frame) {
    return vyr__sample_multi_node_graph(graph, frame, 0.0);
}

} // namespace test_kit
