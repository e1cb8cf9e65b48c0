// The life of one graph record: making, freeing and copying it with its nodes.

#include <string.h>

#include "vyrelight.h"

void vyr__init_graph(vyr_graph_s* graph, uint32_t bucket_size) {
    memset((void*)graph, 0, sizeof(*graph));
    graph->nodes.bucket_size = bucket_size ? bucket_size : 1;
}

void vyr__free_graph(vyr_graph_s* graph) {
    graph->nodes.free();
}

void vyr__copy_graph(const vyr_graph_s* source, vyr_graph_s* target, bool copy_all) {
    if (source == target) return;
    // The target's buckets are kept and refilled in its own bucket size.
    target->nodes.size = 0;
    if (target->nodes.bucket_size == 0) target->nodes.bucket_size = source->nodes.bucket_size ? source->nodes.bucket_size : 1;
    for (uint32_t i = 0; i < source->nodes.size; i++) target->nodes.push_back(source->nodes[i]);
    target->node_id_counter = source->node_id_counter;
    target->oscillator = source->oscillator;
    target->oscillator_type = source->oscillator_type;
    target->easing = source->easing;
    memcpy((void*)target->cache, (const void*)source->cache, sizeof(target->cache));
    const uint32_t sampling_bits = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR;
    if (copy_all) {
        target->preset = source->preset;
        target->type = source->type;
        target->flags = source->flags;
    } else {
        target->flags = (target->flags & ~sampling_bits) | (source->flags & sampling_bits);
    }
}
