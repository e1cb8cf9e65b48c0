// What a graph holds, fed to a hasher: its nodes (place, value, handles, flags), its flags, easing
// and oscillator. The history tests compare effects' states by these hashes.
#pragma once

#include "vyrelight.h"

namespace test_kit {

inline void FeedGraph(vyr_hasher_s* hasher, const vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    vyr__hasher_add(hasher, &count, sizeof count);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* n = vyr__graph_node(graph, i);
        const float values[6] = {n->frame, n->value, n->left_x, n->left_y, n->right_x, n->right_y};
        vyr__hasher_add(hasher, values, sizeof values);
        vyr__hasher_add(hasher, &n->flags, sizeof n->flags);
    }
    vyr__hasher_add(hasher, &graph->flags, sizeof graph->flags);
    vyr__hasher_add(hasher, &graph->easing, sizeof graph->easing);
    vyr__hasher_add(hasher, &graph->oscillator, sizeof graph->oscillator);
}

// Every graph of the library's graph list in `slot` (none for VYR_NONE).
inline void FeedGraphList(vyr_hasher_s* hasher, vyr_library_s* library, uint32_t slot) {
    const vyr_graph_list_s* list = slot == VYR_NONE ? nullptr : vyr__get_library_graph_list(library, slot);
    for (uint32_t i = 0; list && i < list->graphs.size; i++) FeedGraph(hasher, &list->graphs.data[i]);
}

} // namespace test_kit
