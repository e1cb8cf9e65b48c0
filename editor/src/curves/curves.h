// The curve editor's records as the editor state holds them: the open graph slots, preset
// gradients, plot points and the plot rectangle. The curve-editing subsystem fills them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

// One point of a plotted line, in plot coordinates.
struct PlotPoint {
    double x;
    double y;
};

// One curve-editor slot: the graph shown, with up to five graphs edited together.
struct OpenGraph {
    uint32_t graph_type;
    uint32_t graph_index;
    vyr_vector_t<uint32_t> selected_nodes;
    vyr_graph_s graphs[5];
};

// A colour-gradient preset: red, green and blue graphs.
struct PresetGradient {
    vyr_graph_s graphs[3];
};

// Mapping between plot and screen coordinates of the curve editor.
struct GraphPlotRect {
    float min_x, min_y, max_x, max_y;             // screen rectangle
    double limit_min_x, limit_min_y, limit_max_x, limit_max_y; // plot limits
};

} // namespace vyr_editor
