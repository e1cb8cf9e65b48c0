// The library-wide graph refresh run after a library is loaded or refreshed: the sampling state of
// every graph, then the colour ramps rebuilt with equal ramps sharing a row, then the GPU rows.

#include "vyrelight.h"

void vyr__update_all_library_graphs(vyr_library_s* library) {
    if (!library) return;
    for (uint32_t slot = 0; slot < library->graph_lists.size; slot++) {
        vyr_graph_list_s* list = &library->graph_lists.data[slot];
        for (uint32_t g = 0; g < list->graphs.size; g++) {
            vyr_graph_s* graph = &list->graphs.data[g];
            graph->flags |= VYR_GRAPH_MULTI_NODE;
            if (graph->type == vyr_graph_overtime_blendfactor) {
                graph->easing = vyr_easing_linear;
            } else if (vyr__is_color_graph_type(graph->type)) {
                // The other colour graphs keep their easing.
            } else if (vyr__is_lerp_graph(graph)) {
                // Rebuilding the two-node cache clears the multi-node bit again.
                vyr__update_lerp_graph(graph);
                vyr__update_graph_wide_oscillator(graph);
            }
        }
    }
    // Frees every bitmap, hands out rows afresh (sharing equal ramps) and refreshes the GPU rows.
    vyr__rebuild_library_color_ramps(library);
}
