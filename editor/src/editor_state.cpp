// The editor state's own operations: the default graph, the update timing and the curve editor's
// interface scaling.
#include "editor.h"

namespace vyr_editor {

// Keeps small groups of editor fields in step: one frequency gives the three intervals, and one
// interface scale gives the curve editor's sizes. DefaultGraph reads no editor state.
vyr_graph_s Editor::DefaultGraph() {
    vyr_graph_s graph = {};
    graph.nodes.bucket_size = VYR_GRAPH_BUCKET_SIZE;
    return graph;
}

// f is a divisor, so it must be above zero; 60 gives about 16.67 ms, or 16667 us.
void Editor::SetUpdateFrequency(float f) {
    update_frequency = f;
    update_interval_ms = 1000.0f / f;
    update_interval_seconds = 1.0f / f;
    update_interval_us = 1000.0f * (1000.0f / f);
}

void Editor::ResetClipboard() {
    emitter_properties_clipboard.emitter = nullptr;
    emitter_properties_clipboard.key = 0;
    emitter_properties_clipboard.kind = 0;
}

// Starts from the unscaled constants, so repeated calls never compound; at scale 1.5, 60 becomes
// 90.
void Editor::UpdateGraphDPI() {
    static const float unscaled_sizes[6] = {60.0f, 40.0f, 4.0f, 4.0f, 5.0f, 5.0f};
    static const float unscaled_handles[2] = {75.0f, 50.0f};
    static const float unscaled_values[2] = {20.0f, 10.0f};
    for (int i = 0; i < 6; ++i) graph_sizes[i] = unscaled_sizes[i] * ui_scale;
    for (int i = 0; i < 2; ++i) graph_handle_sizes[i] = unscaled_handles[i] * ui_scale;
    graph_values[5] = unscaled_values[0] * ui_scale;
    graph_values[6] = unscaled_values[1] * ui_scale;
}

} // namespace vyr_editor
