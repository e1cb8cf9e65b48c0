// Colour adjustment: an emitter's colour graphs recomputed from the colour copies its record keeps,
// shifted in hue and scaled, so that adjustments never pile up on one another; a gradient's colour
// read and set at a time, channel by channel.
#include "document/edit_door.h"

namespace vyr_editor {

uint32_t GradientNodeAt(const vyr_graph_s* graph, float time) {
    for (uint32_t i = 0; i < vyr_GraphNodeCount(graph); ++i) {
        if (vyr_GraphNode(graph, i)->frame == time) return i;
    }
    return VYR_NONE;
}

void GetGradientTimes(const vyr_graph_s* const graphs[3], vyr_vector_t<float>* times) {
    // The channels' nodes merged in time order, each time once.
    uint32_t next[3] = {0, 0, 0};
    for (;;) {
        bool any = false;
        float time = 0.0f;
        for (uint32_t c = 0; c < 3; ++c) {
            if (next[c] >= vyr_GraphNodeCount(graphs[c])) continue;
            const float frame = vyr_GraphNode(graphs[c], next[c])->frame;
            if (!any || frame < time) time = frame;
            any = true;
        }
        if (!any) return;
        times->push_back(time);
        // Past every node not after the time (a frame that is not a number moves the walk on too).
        for (uint32_t c = 0; c < 3; ++c) {
            while (next[c] < vyr_GraphNodeCount(graphs[c]) && !(vyr_GraphNode(graphs[c], next[c])->frame > time)) ++next[c];
        }
    }
}

float GradientChannelValue(const vyr_graph_s* graph, float time) {
    const uint32_t at = GradientNodeAt(graph, time);
    return at != VYR_NONE ? vyr_GraphNode(graph, at)->value : vyr_GetLinearGraphValue(graph, time);
}

void SetGradientChannelValue(vyr_graph_s* graph, float time, float value) {
    const uint32_t at = GradientNodeAt(graph, time);
    if (at != VYR_NONE) vyr_GraphNode(graph, at)->value = value;
    else vyr_AddGraphNode(graph, time, value, 0, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The place of the red over-life graph in a graph list of the descriptor's kind (green and blue
// follow it); VYR_NONE for kinds without colour graphs.
static uint32_t red_graph_place(uint32_t descriptor_type) {
    if (descriptor_type == vyr_type_emitter) return vyr_emitter_graph_overtime_red;
    if (descriptor_type == vyr_type_ribbon_emitter) return vyr_ribbon_graph_overtime_red;
    return VYR_NONE;
}

void AdjustColors(EmitterData* data, vyr_graph_list_s* list, float hue, float factor) {
    if (!data || !list) return;
    const uint32_t red = red_graph_place(list->kind); // a list's kind is numbered as its descriptor's type
    if (red == VYR_NONE || red + 2 >= list->graphs.size) return;
    vyr_graph_s* graphs[3] = {&list->graphs.data[red], &list->graphs.data[red + 1], &list->graphs.data[red + 2]};
    // The copies' colour at each of their times (every time any channel has a node at, each channel
    // read at that time), adjusted and set at that time in every channel: channels whose nodes sit
    // at other times get nodes there, so each time's colour is the adjusted colour the copies had.
    const vyr_graph_s* copies[3] = {&data->color_copies[0], &data->color_copies[1], &data->color_copies[2]};
    vyr_vector_t<float> times = {};
    GetGradientTimes(copies, &times);
    const bool unchanged = hue == 0.0f && factor == 1.0f; // the copies as they are, without a round trip through HSV
    for (float time : times) {
        float rgb[3];
        for (uint32_t c = 0; c < 3; c++) {
            const float scaled = factor * GradientChannelValue(copies[c], time);
            rgb[c] = scaled < 1.0f ? scaled : 1.0f;
        }
        if (!unchanged) {
            vyr_hsv_s hsv = vyr_RGBToHSV({rgb[0], rgb[1], rgb[2]});
            hsv.h += hue;
            if (hsv.h > 360.0f) hsv.h -= 360.0f;
            const vyr_rgb_s shifted = vyr_HSVToRGB(hsv);
            rgb[0] = shifted.r;
            rgb[1] = shifted.g;
            rgb[2] = shifted.b;
        }
        // At the precision the library text keeps: the colours undo, redo and a reload give back.
        for (uint32_t c = 0; c < 3; c++) SetGradientChannelValue(graphs[c], time, vyr_TextFloat(rgb[c]));
    }
    times.free();
    // The automatic handles follow the recoloured nodes, as they do after any node edit.
    for (uint32_t c = 0; c < 3; c++) vyr_ReindexGraph(graphs[c]);
}

bool AdjustEffectColors(const EditContext& context, vyr_effect_descriptor_s* descriptor, float hue, float factor) {
    if (!descriptor) return false;
    bool moved = false;
    const bool excluded = (descriptor->common.state_flags & VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE) != 0;
    if (red_graph_place(descriptor->type) != VYR_NONE && !excluded) {
        EmitterData* data = GetEmitterData(context.history, descriptor);
        vyr_graph_list_s* list = vyr_GetLibraryGraphList(descriptor->library, descriptor->common.graph_list);
        if (data && list) {
            data->hue = hue;
            AdjustColors(data, list, hue, factor);
            // A list that had to leave a shared ramp row runs on a row the preview has not seen.
            moved = vyr_UpdateLibraryColorGraphs(descriptor->library, descriptor->common.graph_list);
        }
    }
    for (vyr_effect_descriptor_s* child : descriptor->children) moved = AdjustEffectColors(context, child, hue, factor) || moved;
    return moved;
}

void UpdateColors(EmitterData* data, const vyr_graph_s* red, const vyr_graph_s* green, const vyr_graph_s* blue) {
    if (!data) return;
    const vyr_graph_s* graphs[3] = {red, green, blue};
    for (uint32_t c = 0; c < 3; c++) {
        if (graphs[c]) vyr_CopyGraph(graphs[c], &data->color_copies[c], false);
    }
}

} // namespace vyr_editor
