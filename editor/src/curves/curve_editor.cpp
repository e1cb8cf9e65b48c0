// Closing the open graph, the curve editor's sizes at the interface scale and its release.
#include "curves/curves.h"

namespace vyr_editor {

void UnSetCurrentGraph(Curves* curves) {
    // The slot is marked closed before the pointer to it is dropped; its descriptor and other ids
    // stay.
    if (curves->current_graph) curves->current_graph->graph_ids[0].type = kNoGraphType;
    curves->current_graph = nullptr;
    curves->blend_or_heat_graph = false;
    curves->gradient_mapper_graph = false;
    curves->menu_open = false;
    curves->menu_hovered = false;
}

void UpdateGraphDPI(Curves* curves, float ui_scale) {
    // Scaling starts from the constants, not the current sizes, so repeated calls don't compound:
    // 60 at scale 1.5 is always 90.
    for (size_t i = 0; i < kGraphSizes.size(); ++i) curves->graph_sizes[i] = kGraphSizes[i] * ui_scale;
    for (size_t i = 0; i < kGraphHandleSizes.size(); ++i) curves->graph_handle_sizes[i] = kGraphHandleSizes[i] * ui_scale;
    // Only entries 5 and 6 scale: at 1.5, 20 and 10 become 30 and 15.
    for (uint32_t i = kScaledGraphValue; i < kScaledGraphValue + 2; ++i) curves->graph_values[i] = kGraphValues[i] * ui_scale;
}

void ReleaseCurves(Curves* curves) {
    vyr_FreeGraph(&curves->clipboard);
    curves->clipboard_filled = false;
    curves->curve_points.free();
    curves->base_curve_points.free();
    // The snapshots and selections are reached through the slots, so they are freed before the
    // slot array.
    for (OpenGraph& slot : curves->graph_slots) {
        for (vyr_graph_s& graph : slot.working_graphs) vyr_FreeGraph(&graph);
        slot.node_selection.free();
    }
    curves->graph_slots.free();
}

} // namespace vyr_editor
