// The nodes of a graph: adding, inserting, finding, moving, sorting and reindexing them, automatic
// Bezier handles, and filling a node from a node line of the library text.
//
// Nodes sit in buckets, so a node's address never changes while nodes are added; sorting and deleting
// move node contents between storage places instead. Every edit leaves the nodes sorted by frame (a
// node equal in frame to others goes after them) and, on a preset whose handles may overshoot, every
// curve segment inside the value range.

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"
#include "model/graph_handle_span.h"

namespace {


vyr_attribute_node_s make_node(vyr_graph_s* graph, float frame, float value, uint32_t flags, float left_x,
                               float left_y, float right_x, float right_y) {
    vyr_attribute_node_s node;
    memset((void*)&node, 0, sizeof(node));
    node.frame = frame;
    node.value = value;
    node.left_x = left_x;
    node.left_y = left_y;
    node.right_x = right_x;
    node.right_y = right_y;
    node.flags = flags;
    node.id = graph->node_id_counter++;
    return node;
}

// The stored node with the given id (ids are unique within a graph).
vyr_attribute_node_s* node_with_id(vyr_graph_s* graph, uint32_t id) {
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = count; i-- > 0;) {
        vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        if (node->id == id) return node;
    }
    return nullptr;
}

// P - (P - Q) k for both coordinates: a handle of P toward Q.
inline void place_handle(float* x, float* y, const vyr_attribute_node_s* p, float qx, float qy, float k) {
    *x = p->frame - (p->frame - qx) * k;
    *y = p->value - (p->value - qy) * k;
}

// Appends a node and moves it to its place by frame, as a stable sort of the whole graph would.
vyr_attribute_node_s* store_sorted(vyr_graph_s* graph, const vyr_attribute_node_s& node) {
    graph->nodes.push_back(node);
    vyr__sort_graph(graph);
    vyr__reindex_graph(graph);
    vyr__constrain_graph_curves(graph);
    return node_with_id(graph, node.id);
}

// One field of a node line as a number, read in the "C" locale. A field that is not a number, or
// that is not finite once narrowed to float, reads 0: a file cannot put NaN or infinity into a graph.
float field_number(const char* const* fields, uint32_t field_count, uint32_t i) {
    if (i >= field_count || !fields[i]) return 0.0f;
    const double read = vyr__parse_double(fields[i], nullptr);
    const float value = (float)read;
    return isfinite(value) ? value : 0.0f;
}

long field_integer(const char* const* fields, uint32_t field_count, uint32_t i) {
    if (i >= field_count || !fields[i]) return 0;
    return vyr__parse_long(fields[i], nullptr);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Storage
// ------------------------------------------------------------------------------------------------

uint32_t vyr__graph_node_position(const vyr_graph_s* graph, const vyr_attribute_node_s* node) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (!node) return VYR_NONE;
    if (node->index < count && vyr__graph_node(graph, node->index) == node) return node->index;
    const uint32_t bucket_size = graph->nodes.bucket_size;
    const uintptr_t address = (uintptr_t)node;
    for (uint32_t b = 0; b < graph->nodes.buckets.size; b++) {
        const vyr_vector_t<vyr_attribute_node_s>* bucket = graph->nodes.buckets.data[b];
        if (!bucket || !bucket->data) continue;
        const uintptr_t first = (uintptr_t)bucket->data;
        if (address < first || address >= first + (uintptr_t)bucket_size * sizeof(vyr_attribute_node_s)) continue;
        if ((address - first) % sizeof(vyr_attribute_node_s)) return VYR_NONE;
        const uint32_t i = b * bucket_size + (uint32_t)((address - first) / sizeof(vyr_attribute_node_s));
        return i < count ? i : VYR_NONE;
    }
    return VYR_NONE;
}

void vyr__truncate_graph_nodes(vyr_graph_s* graph, uint32_t count) {
    vyr_bucket_array_t<vyr_attribute_node_s>& nodes = graph->nodes;
    if (count >= nodes.size) return;
    nodes.size = count;
    const uint32_t buckets_needed = (count + nodes.bucket_size - 1) / nodes.bucket_size;
    while (nodes.buckets.size > buckets_needed) {
        vyr_vector_t<vyr_attribute_node_s>* bucket = nodes.buckets.data[--nodes.buckets.size];
        if (bucket) {
            bucket->free();
            vyr__container_free(bucket);
        }
        nodes.capacity -= nodes.bucket_size;
    }
    if (buckets_needed) nodes.buckets.data[buckets_needed - 1]->size = count - (buckets_needed - 1) * nodes.bucket_size;
}

// ------------------------------------------------------------------------------------------------
// Adding nodes
// ------------------------------------------------------------------------------------------------

vyr_attribute_node_s* vyr__add_graph_node_values(vyr_graph_s* graph, float frame, float value, uint32_t flags,
                                                 float left_x, float left_y, float right_x, float right_y) {
    vyr_attribute_node_s node = make_node(graph, frame, value, flags, left_x, left_y, right_x, right_y);
    if (vyr__graph_node_count(graph) == 0) node.frame = 0.0f;
    vyr__clamp_node(graph, &node);
    // The node added, wherever the sort puts it (it is the last node when its frame is the largest).
    return store_sorted(graph, node);
}

vyr_attribute_node_s* vyr__append_graph_node_values(vyr_graph_s* graph, float frame, float value, uint32_t flags,
                                                    float left_x, float left_y, float right_x, float right_y) {
    vyr_attribute_node_s node = make_node(graph, frame, value, flags, left_x, left_y, right_x, right_y);
    node.index = vyr__graph_node_count(graph);
    if (node.index == 0) node.frame = 0.0f;
    vyr__clamp_node(graph, &node);
    vyr_attribute_node_s* stored = &graph->nodes.push_back(node);
    vyr__constrain_graph_curves(graph); // moves no node
    return stored;
}

vyr_attribute_node_s* vyr__add_graph_node(vyr_graph_s* graph, const vyr_attribute_node_s* node) {
    // A node that is not a number at its frame or value would break the order and every sampler.
    if (!isfinite(node->frame) || !isfinite(node->value)) return nullptr;
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count; i++) {
        if (vyr__graph_node(graph, i)->frame == node->frame) return nullptr;
    }
    vyr_attribute_node_s stored = *node;
    stored.id = graph->node_id_counter++;
    return store_sorted(graph, stored);
}

vyr_attribute_node_s* vyr__insert_graph_node(vyr_graph_s* graph, float frame, float value) {
    vyr_attribute_node_s node = make_node(graph, frame, value, 0, frame, value, frame, value);
    vyr__clamp_node(graph, &node);
    // Both handles at the clamped node; the first node of a graph lies at frame 0, its handles keep
    // the frame asked for.
    node.left_x = node.right_x = node.frame;
    node.left_y = node.right_y = node.value;
    if (vyr__graph_node_count(graph) == 0) node.frame = 0.0f;
    // Stored at its sorted place: after every node of a smaller or equal frame.
    return store_sorted(graph, node);
}

vyr_attribute_node_s* vyr__find_graph_node(vyr_graph_s* graph, const vyr_attribute_node_s* node) {
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count; i++) {
        vyr_attribute_node_s* candidate = vyr__graph_node(graph, i);
        if (candidate->frame == node->frame && candidate->value == node->value) return candidate;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Moving, sorting and reindexing
// ------------------------------------------------------------------------------------------------

bool vyr__set_node(vyr_graph_s* graph, vyr_attribute_node_s* node, float* frame, float* value) {
    const uint32_t position = vyr__graph_node_position(graph, node);
    if (position == VYR_NONE) return false;
    const float old_frame = node->frame, old_value = node->value;
    node->frame = *frame;
    node->value = *value;
    if (position == 0) node->frame = vyr__get_min_graph_values(graph->preset).x;
    vyr__clamp_node(graph, node);
    if (vyr__node_curves_are_initialised(node)) {
        const float dx = node->frame - old_frame, dy = node->value - old_value;
        node->left_x += dx;
        node->left_y += dy;
        node->right_x += dx;
        node->right_y += dy;
        vyr__set_node_curve_frames(graph);
    }
    *frame = node->frame;
    *value = node->value;
    const bool reordered = vyr__sort_graph(graph);
    if (reordered) vyr__reindex_graph(graph);
    // From here on the storage place passed in may hold another node.
    if (!vyr__node_curves_are_initialised(node) && (reordered || (graph->flags & VYR_GRAPH_MULTI_NODE))) {
        vyr__unset_curves(graph, position);
    }
    vyr__constrain_graph_curves(graph);
    return reordered;
}

bool vyr__sort_graph(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count < 2) return false;
    bool moved = false;
    for (uint32_t i = 1; i < count; i++) {
        const vyr_attribute_node_s key = *vyr__graph_node(graph, i);
        uint32_t j = i;
        while (j > 0 && key.frame < vyr__graph_node(graph, j - 1)->frame) {
            *vyr__graph_node(graph, j) = *vyr__graph_node(graph, j - 1);
            j--;
        }
        if (j != i) {
            *vyr__graph_node(graph, j) = key;
            moved = true;
        }
    }
    return moved;
}

void vyr__flip_graph(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0, j = count ? count - 1 : 0; i < j; i++, j--) {
        const float value = vyr__graph_node(graph, i)->value;
        vyr__graph_node(graph, i)->value = vyr__graph_node(graph, j)->value;
        vyr__graph_node(graph, j)->value = value;
    }
    vyr__constrain_graph_curves(graph);
}

void vyr__reindex_graph(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count; i++) vyr__graph_node(graph, i)->index = i;
    if (vyr__is_lerp_graph(graph)) return;
    for (uint32_t i = 0; i < count; i++) {
        if (!vyr__node_curves_are_initialised(vyr__graph_node(graph, i))) vyr__unset_curves(graph, i);
    }
}

// ------------------------------------------------------------------------------------------------
// Automatic handles
// ------------------------------------------------------------------------------------------------

void vyr__unset_curves(vyr_graph_s* graph, uint32_t i) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (i >= count) return;
    vyr_attribute_node_s* node = vyr__graph_node(graph, i);
    if (count == 1) {
        node->left_x = node->right_x = node->frame;
        node->left_y = node->right_y = node->value;
        return;
    }
    // Toward an initialised neighbour's facing handle by half, else a third of the way to it.
    if (i + 1 < count) {
        const vyr_attribute_node_s* next = vyr__graph_node(graph, i + 1);
        if (vyr__node_curves_are_initialised(next)) place_handle(&node->right_x, &node->right_y, node, next->left_x, next->left_y, 0.5f);
        else place_handle(&node->right_x, &node->right_y, node, next->frame, next->value, vyr__handle_third);
    }
    if (i > 0) {
        const vyr_attribute_node_s* previous = vyr__graph_node(graph, i - 1);
        if (vyr__node_curves_are_initialised(previous)) place_handle(&node->left_x, &node->left_y, node, previous->right_x, previous->right_y, 0.5f);
        else place_handle(&node->left_x, &node->left_y, node, previous->frame, previous->value, vyr__handle_third);
    } else {
        // The first node's left handle shapes no segment: it sits on the node, where the node's
        // first placement (alone in its graph, as a graph read line by line has it) put it, so a
        // moved first node and the same node read back have the same handles.
        node->left_x = node->frame;
        node->left_y = node->value;
    }
}

void vyr__set_adjacent_node_curves(vyr_graph_s* graph, vyr_attribute_node_s* node) {
    const uint32_t i = vyr__graph_node_position(graph, node);
    if (i == VYR_NONE) return;
    const uint32_t count = vyr__graph_node_count(graph);
    if (i > 0 && !vyr__node_curves_are_initialised(vyr__graph_node(graph, i - 1))) vyr__unset_curves(graph, i - 1);
    if (i + 1 < count && !vyr__node_curves_are_initialised(vyr__graph_node(graph, i + 1))) vyr__unset_curves(graph, i + 1);
    if (!vyr__node_curves_are_initialised(node)) vyr__unset_curves(graph, i);
    vyr__constrain_graph_curves(graph);
}

// ------------------------------------------------------------------------------------------------
// Reading
// ------------------------------------------------------------------------------------------------

float vyr__graph_value_by_index(const vyr_graph_s* graph, uint32_t i) {
    VYR_ASSERT(i < vyr__graph_node_count(graph));
    if (i >= vyr__graph_node_count(graph)) return 0.0f;
    return vyr__graph_node(graph, i)->value;
}

void vyr__assign_node_data(vyr_attribute_node_s* node, const char* const* fields, uint32_t field_count) {
    node->frame = field_number(fields, field_count, 1);
    node->value = field_number(fields, field_count, 2);
    node->flags = field_integer(fields, field_count, 3) != 0 ? (VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED) : 0;
    node->left_x = field_number(fields, field_count, 4);
    node->left_y = field_number(fields, field_count, 5);
    node->right_x = field_number(fields, field_count, 6);
    node->right_y = field_number(fields, field_count, 7);
    node->index = 0;
    node->id = 0;
}
