// The graph the curve editor shows, and its sizes at the interface scale.
#include "curves/curves.h"

namespace vyr_editor {

void UnSetCurrentGraph(Curves* curves) {
    if (curves->current_graph) curves->current_graph->graph_type = kNoGraphType;
    curves->current_graph = nullptr;
}

void UpdateGraphDPI(Curves* curves, float ui_scale) {
    for (size_t i = 0; i < kGraphSizes.size(); ++i) curves->graph_sizes[i] = kGraphSizes[i] * ui_scale;
    for (size_t i = 0; i < kGraphHandleSizes.size(); ++i) curves->graph_handle_sizes[i] = kGraphHandleSizes[i] * ui_scale;
    for (uint32_t i = kScaledGraphValue; i < kScaledGraphValue + 2; ++i) curves->graph_values[i] = kGraphValues[i] * ui_scale;
}

} // namespace vyr_editor
