// Transient placement: gives a compiled graph's transients their memory when the graph executes,
// and retires or hands back what a graph placed when it is dropped.
//
// Placement comes with execution. Until then no graph holds placed images or checked-out arenas, so
// retiring and returning find nothing; the cache already calls both where a graph is dropped.

#include "graph/frame_graph.h"

void vesk__retire_frame_graph_images(vesk_context_t*, vesk_frame_graph_t*) {}

uint32_t vesk__return_frame_graph_arenas(vesk_context_t*, vesk_frame_graph_t*) { return 0; }
