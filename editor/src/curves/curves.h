// The curve editor: the graph it shows and its style. The Graph window, its plot layer and the
// graph editing are not built yet; the style already follows the interface scale.
#pragma once

#include <stdint.h>

#include <array>

#include "vyrelight.h"

namespace vyr_editor {

// One point of a plotted line, in plot coordinates.
struct PlotPoint {
    double x;
    double y;
};

constexpr uint32_t kNoGraphType = 101; // an open slot that shows no graph

constexpr uint32_t kOpenGraphIds = 5; // graphs one slot can show together

// The curve editor's slot for one graph type: the texts it shows for that type, made once at
// start-up, and the graph it is bound to while it is open.
struct OpenGraph {
    vyr_graph_id_s graph_ids[kOpenGraphIds]; // type 101 and indexes 0 while unbound
    uint32_t shown_id;                       // which of the ids is shown
    uint32_t id_count;
    vyr_effect_descriptor_s* descriptor;     // the descriptor whose graph is bound; null when none
    uint32_t graph_type;                     // the slot's own type
    int32_t selected_node;                   // -1 once the curve editor opens the slot
    vyr_graph_s working_graphs[kOpenGraphIds]; // node buckets of 8
    const char* y_caption;
    const char* alternative_y_caption;       // shown for a path trajectory (slot 59); null otherwise
    const char* x_caption;
    const char* graph_name;
    const char* plot_id;
    uint8_t uniform;
    uint8_t angle;
    uint8_t range;
    uint32_t descriptor_kind;
};

// The curve editor's sizes at interface scale 1; the style holds them times the interface scale.
constexpr std::array<float, 6> kGraphSizes = {60.0f, 40.0f, 4.0f, 4.0f, 5.0f, 5.0f};
constexpr std::array<float, 2> kGraphHandleSizes = {75.0f, 50.0f};
// Further values of the curve editor; the two at kScaledGraphValue follow the interface scale.
constexpr std::array<float, 9> kGraphValues = {10.0f, 500.0f, 500.0f, 0.0f, 0.0f, 20.0f, 10.0f, 0.1f, 100.0f};
constexpr uint32_t kScaledGraphValue = 5;

struct Curves {
    OpenGraph* current_graph = nullptr; // the slot being edited
    std::array<float, 6> graph_sizes = kGraphSizes;
    std::array<float, 2> graph_handle_sizes = kGraphHandleSizes;
    std::array<float, 9> graph_values = kGraphValues;
};

// Closes the graph being edited.
void UnSetCurrentGraph(Curves* curves);

struct Properties;
// Opens graph `type` of `owner` in the curve editor: the type's slot becomes the open one, bound to
// the owner and showing the graph of the owner's list `list_slot`; `uniform` shows one graph for
// width and height. False, with the open graph closed, when the owner's kind has no such graph.
bool SetCurrentGraph(Curves* curves, Properties* properties, vyr_effect_descriptor_s* owner, uint32_t type, uint32_t list_slot, bool uniform);
// The graph type of `descriptor` nearest to the open graph: the open graph's own type when the
// descriptor's kind has it; kNoGraphType when it lacks it or no graph is open.
uint32_t GetNearestGraphType(const Curves* curves, const Properties* properties, const vyr_effect_descriptor_s* descriptor);
// Sets the curve editor's sizes to their unscaled values times the interface scale.
void UpdateGraphDPI(Curves* curves, float ui_scale);

} // namespace vyr_editor
