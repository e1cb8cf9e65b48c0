// Transient placement: gives a compiled graph's transients their memory when the graph executes,
// and retires or hands back what a graph placed when it is dropped.
//
// Placement of transient memory is not built yet: a graph without transients places nothing and
// runs; a graph with transients fails placement (result bit 0x10) instead of running without
// memory. No graph holds placed images or checked-out arenas, so retiring and returning find nothing.

#include "graph/frame_graph.h"

void vesk__retire_frame_graph_images(vesk_context_t*, vesk_frame_graph_t*) {}

uint32_t vesk__return_frame_graph_arenas(vesk_context_t*, vesk_frame_graph_t*) { return 0; }

bool vesk__place_transient_resources(vesk_context_t*, vesk_frame_graph_t* graph) { return vesk__vec_count(graph->transient_allocations) == 0; }
