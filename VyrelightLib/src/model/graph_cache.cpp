// The wide cache of a graph: two-node graphs (types 55-93 and 100) keep their start, end and control
// values spread over four lanes for the 4-wide particle update, and every graph keeps its oscillator
// there. Also the whole-graph value edits that go with it.

#include <string.h>

#include "vyrelight.h"

void vyr__update_lerp_graph(vyr_graph_s* graph) {
    if (!vyr__is_lerp_graph(graph)) {
        graph->flags |= VYR_GRAPH_MULTI_NODE;
        graph->easing = vyr_easing_linear;
        return;
    }
    const uint32_t count = vyr__graph_node_count(graph);
    if (count == 0) return;
    if (count == 1) {
        // A lone node is held to the end: its copy at frame 1 makes the graph constant.
        vyr_attribute_node_s copy = *vyr__graph_node(graph, 0);
        copy.frame = 1.0f;
        copy.id = graph->node_id_counter++;
        graph->nodes.push_back(copy);
        graph->easing = vyr_easing_constant;
        vyr__sort_graph(graph);
        vyr__reindex_graph(graph);
    } else if (count > 2) {
        *vyr__graph_node(graph, 1) = *vyr__graph_node(graph, count - 1);
        vyr__truncate_graph_nodes(graph, 2);
    }
    vyr_attribute_node_s* start = vyr__graph_node(graph, 0);
    vyr_attribute_node_s* end = vyr__graph_node(graph, 1);
    end->index = 1;
    end->frame = 1.0f;
    vyr__constrain_graph_curves(graph);

    float first_control, second_control;
    if (graph->flags & VYR_GRAPH_BEZIER) {
        first_control = start->right_y;
        second_control = end->left_y;
    } else {
        first_control = start->value + (end->value - start->value) * 0.33333334f;
        second_control = start->value + (end->value - start->value) * 0.6666667f;
    }
    graph->cache[vyr_cache_start] = _mm_set1_ps(start->value);
    graph->cache[vyr_cache_end] = _mm_set1_ps(end->value);
    graph->cache[vyr_cache_control_1] = _mm_set1_ps(first_control);
    graph->cache[vyr_cache_control_2] = _mm_set1_ps(second_control);
    graph->flags &= ~VYR_GRAPH_MULTI_NODE;
}

void vyr__clear_lerp_graph(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count == 0) return; // every graph in use has a node; an empty one has nothing to clear
    graph->flags &= ~(VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR);
    memset(&graph->oscillator, 0, sizeof(graph->oscillator));
    vyr_attribute_node_s* start = vyr__graph_node(graph, 0);
    start->value = 0.0f;
    start->right_y = 0.0f;
    if (count > 1) {
        vyr_attribute_node_s* end = vyr__graph_node(graph, 1);
        end->value = 0.0f;
        end->left_y = 0.0f;
    }
}

void vyr__update_graph_wide_oscillator(vyr_graph_s* graph) {
    graph->cache[vyr_cache_frequency] = _mm_set1_ps(graph->oscillator.frequency);
    graph->cache[vyr_cache_amplitude] = _mm_set1_ps(graph->oscillator.amplitude);
    graph->cache[vyr_cache_offset_x] = _mm_set1_ps(graph->oscillator.offset_x);
    graph->cache[vyr_cache_offset_y] = _mm_set1_ps(graph->oscillator.offset_y);
}

void vyr__multiply_all_graph_values(vyr_graph_s* graph, float factor) {
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count; i++) {
        vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        node->value *= factor;
        node->left_y *= factor;
        node->right_y *= factor;
    }
}
