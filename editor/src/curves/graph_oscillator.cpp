// What belongs to a graph as a whole: the oscillator popup with its wave preview, the loop-length
// line of time graphs (dragged in steps of 5, stretching the node frames while left Ctrl is held)
// and the value limit of presets whose curves may overshoot.
#include <GLFW/glfw3.h>
#include <math.h>
#include <stdio.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "curves/curve_context.h"
#include "curves/curves.h"
#include "curves/graph_colors.h"
#include "interface/tooltips.h"
#include "interface/widget_edits.h"

namespace vyr_editor {

// One row of the oscillator popup.
struct OscillatorRow {
    const char* label;
    float vyr_oscillator_s::*field;
    float min, max; // both 0: no drag range
    const char* key;
};

static constexpr OscillatorRow kOscillatorRows[] = {
    {"Frequency", &vyr_oscillator_s::frequency, 0.0f, 0.0f, "oscillator_frequency"},
    {"Amplitude", &vyr_oscillator_s::amplitude, -0.5f, 0.5f, "oscillator_amplitude"},
    {"Offset X", &vyr_oscillator_s::offset_x, 0.0f, 0.0f, "oscillator_offset_x"},
    {"Offset Y", &vyr_oscillator_s::offset_y, 0.0f, 99999.0f, "oscillator_offset_y"},
};

// Hands the door the oscillator setting `key` of the shown graph as the widget drawn last left it: live
// steps while it is dragged, finished (recorded) when it is let go; `set` writes it into the door's copy.
template <typename Set>
static void hand_in_setting(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, const char* key, Set set) {
    Edit edit;
    if (!WidgetEditStep(vyr_change_trigger_held, &edit.step)) return;
    edit.tier = vyr_change_tier_restart_when_single;
    edit.descriptor = slot->descriptor;
    edit.graph = g;
    edit.key = key;
    edit.record = slot->descriptor ? EditRecord_GraphProperty : EditRecord_None;
    if (edit.step == EditStep_Live) edit.show = EditShow_None; // the preview restarts when it is let go
    edit.derive = EditDerive_GraphOscillator;
    ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
        set(copy);
        return true;
    });
}

void DrawOscillator(CurveContext& context, vyr_oscillator_s* oscillator) {
    if (!ImGui::BeginPopup("oscillator_popup")) return;
    Curves* curves = context.curves;
    OpenGraph* slot = curves->current_graph;
    vyr_graph_s* g = ShownGraph(curves, context.edit.document->library);
    if (!slot || !g) {
        ImGui::EndPopup();
        return;
    }
    // The popup shows copies of the switch and the settings; the door writes them.
    uint32_t flags = g->flags;
    ImGui::CheckboxFlags("Enable Oscillator", &flags, VYR_GRAPH_OSCILLATOR);
    hand_in_setting(context, slot, g, "enable_oscillator", [&](vyr_graph_s* copy) {
        copy->flags = (copy->flags & ~(uint32_t)VYR_GRAPH_OSCILLATOR) | (flags & VYR_GRAPH_OSCILLATOR);
    });
    ShowToolTip(context.ui, context.settings, ToolTip_GraphOscillatorToggle);
    ImGui::BeginDisabled(!(flags & VYR_GRAPH_OSCILLATOR));
    vyr_oscillator_s shown = *oscillator;
    for (const OscillatorRow& row : kOscillatorRows) {
        ImGui::SetNextItemWidth(150.0f);
        ImGui::DragFloat(row.label, &(shown.*row.field), 0.001f, row.min, row.max, "%.3f", 0);
        hand_in_setting(context, slot, g, row.key, [&](vyr_graph_s* copy) { copy->oscillator.*row.field = shown.*row.field; });
    }
    for (uint32_t i = 0; i < kOscillatorSamples; ++i) {
        const float x = (float)i / 100.0f;
        curves->oscillator_x[i] = x;
        curves->oscillator_y[i] = shown.amplitude * sinf((x + shown.offset_x) * shown.frequency * 6.28318f) + 0.5f + shown.offset_y;
    }
    PushPlotFont(context.ui);
    if (vyr_plot::BeginPlot("##Oscillator", ImVec2(300.0f, 150.0f), vyr_plot::PlotFlags_CanvasOnly)) {
        vyr_plot::SetupAxes("Frequency", "Amplitude", vyr_plot::AxisFlags_NoLabel | vyr_plot::AxisFlags_NoTickLabels, vyr_plot::AxisFlags_NoLabel);
        vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_X, 0.0, 1.0);
        vyr_plot::PlotLine("##oscillator_line", curves->oscillator_x, curves->oscillator_y, (int)kOscillatorSamples, ImGui::GetStyleColorVec4(ImGuiCol_PlotLines));
        vyr_plot::EndPlot();
    }
    PopPlotFont(context.ui);
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

// The loop length's edit of descriptor `d` at `length`, its text in `text`: live while the line is held, the
// preview restarting when it is let go.
static Edit loop_edit(vyr_effect_descriptor_s* d, float length, EditStep step, char (&text)[32]) {
    snprintf(text, sizeof text, "%.9g", (double)length);
    Edit edit;
    edit.step = step;
    edit.tier = vyr_change_tier_restart_when_single;
    edit.descriptor = d;
    edit.key = "loop_length";
    edit.value = text;
    edit.record = EditRecord_Property;
    if (step == EditStep_Live) edit.show = EditShow_None;
    return edit;
}

// The slot's graphs in copies the door writes (EditGraphWrite_Copies), with the library's graphs they
// are copies of; `before` the graphs as the loop drag found them.
struct LoopGraphs {
    vyr_graph_s* targets[kOpenGraphIds];
    const vyr_graph_s* sources[kOpenGraphIds];
    const vyr_graph_s* before[kOpenGraphIds];
    vyr_graph_s copies[kOpenGraphIds];
    uint32_t count;
};

// Copies of the slot's graphs with their node frames and handles scaled by `r` from the drag's start;
// with `settle`, clamped to the preset and re-sorted too.
static void scale_loop_graphs(const CurveContext& context, OpenGraph* slot, float r, bool settle, LoopGraphs* graphs) {
    graphs->count = 0;
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library);
        if (!graph) continue;
        const vyr_graph_s& snapshot = slot->working_graphs[k];
        vyr_graph_s* copy = &graphs->copies[graphs->count];
        vyr_InitGraph(copy, VYR_GRAPH_BUCKET_SIZE);
        vyr_CopyGraph(graph, copy, true);
        const uint32_t count = ImMin(vyr_GraphNodeCount(copy), vyr_GraphNodeCount(&snapshot));
        for (uint32_t n = 0; n < count; ++n) {
            vyr_attribute_node_s* node = vyr_GraphNode(copy, n);
            const vyr_attribute_node_s* from = vyr_GraphNode(&snapshot, n);
            node->frame = from->frame * r;
            node->left_x = from->left_x * r;
            node->right_x = from->right_x * r;
        }
        if (settle) {
            vyr_ClampGraphNodes(copy);
            vyr_SortGraph(copy);
        }
        graphs->targets[graphs->count] = graph;
        graphs->sources[graphs->count] = copy;
        graphs->before[graphs->count] = &snapshot;
        graphs->count++;
    }
}

static void free_loop_graphs(LoopGraphs* graphs) {
    for (uint32_t i = 0; i < graphs->count; ++i) vyr_FreeGraph(&graphs->copies[i]);
}

// Hands the door the scaled copies with the loop length's edit.
static void add_loop_graphs(LoopGraphs* graphs, Edit* edit) {
    edit->graph_write.kind = EditGraphWrite_Copies;
    edit->graph_write.targets = graphs->targets;
    edit->graph_write.sources = graphs->sources;
    edit->graph_write.count = graphs->count;
    edit->graphs = graphs->targets;
    edit->graph_count = graphs->count;
    edit->gpu = EditGpu_GraphLookups;
}

void MoveGraphLoop(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d, float length, bool scale_nodes) {
    // The loop length moves in steps of 5 and never below one step, so the line stays drawn and
    // the drag ends with its revisions.
    const float stepped = roundf(length / 5.0f) * 5.0f;
    const float loop_length = stepped < kMinimumLoopLength ? kMinimumLoopLength : stepped;
    const bool scaling_begins = scale_nodes && !slot->scale_nodes_with_loop;
    if (scale_nodes) slot->scale_nodes_with_loop = 1;
    if (!slot->loop_dragging) {
        for (uint32_t k = 0; k < slot->id_count; ++k) {
            if (const vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library)) vyr_CopyGraph(graph, &slot->working_graphs[k], true);
        }
    }
    slot->loop_dragging = 1;
    // The length, and the graphs scaled from the drag's start, are copies the door writes: a live
    // entry a frame while the length moves or the scaling begins.
    if (loop_length == d->common.loop_length && !scaling_begins) return;
    char text[32];
    Edit edit = loop_edit(d, loop_length, EditStep_Live, text);
    LoopGraphs graphs = {};
    if (slot->scale_nodes_with_loop) {
        scale_loop_graphs(context, slot, loop_length / slot->loop_length_at_drag_start, false, &graphs);
        add_loop_graphs(&graphs, &edit);
    }
    ApplyEdit(context.edit, edit);
    free_loop_graphs(&graphs);
}

void EndGraphLoopDrag(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d) {
    slot->loop_dragging = 0;
    if (d->common.loop_length != slot->loop_length_at_drag_start) {
        // One entry when let go, the scaled frames clamped to the preset and re-sorted. It records two
        // revisions, each holding the state its lines give: the loop length's the graphs as they were
        // before the drag, the scaled graphs' the new loop length.
        char text[32];
        Edit edit = loop_edit(d, d->common.loop_length, EditStep_Done, text);
        LoopGraphs graphs = {};
        if (slot->scale_nodes_with_loop) {
            scale_loop_graphs(context, slot, d->common.loop_length / slot->loop_length_at_drag_start, true, &graphs);
            add_loop_graphs(&graphs, &edit);
            edit.record = EditRecord_PropertyThenGraphs;
            edit.graphs_before = graphs.before;
            edit.text = "Graph was scaled to loop length.";
        }
        ApplyEdit(context.edit, edit);
        free_loop_graphs(&graphs);
    }
    slot->scale_nodes_with_loop = 0;
}

void DrawGraphLoop(CurveContext& context) {
    Curves* curves = context.curves;
    OpenGraph* slot = curves->current_graph;
    vyr_graph_s* g = ShownGraph(curves, context.edit.document->library);
    if (!slot || !g) return;
    vyr_effect_descriptor_s* d = slot->descriptor ? slot->descriptor : context.edit.selection->selected_tree_node;
    if (!d || d->type == vyr_type_folder || !(d->common.loop_length > 0.0f)) return;
    double v = d->common.loop_length;
    if (!slot->loop_dragging) slot->loop_length_at_drag_start = d->common.loop_length;

    // A node near the line, or one being hovered or dragged, comes before the line.
    uint32_t flags = 0;
    if (slot->selected_node != -1) flags = vyr_plot::DragToolFlags_NoInputs;
    if (const vyr_attribute_node_s* last = vyr_GetGraphLastNode(g)) {
        if (last->frame >= v - 15.0 && last->frame <= v + 15.0) {
            const vyr_plot::Point mouse = vyr_plot::GetPlotMousePos();
            const ImVec2 a = vyr_plot::PlotToPixels(mouse.x, mouse.y), b = vyr_plot::PlotToPixels(last->frame, last->value);
            if (sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) < 10.0f) flags = vyr_plot::DragToolFlags_NoInputs;
        }
    }
    bool hovered = false, held = false;
    ImGui::PushID(GraphItemScope(GraphItem_LoopLine, 0));
    vyr_plot::DragLineX(0, &v, ToColor(kLoopLineColor), 3.0f, flags, nullptr, &hovered, &held);
    ImGui::PopID();
    if (hovered || held) {
        ImGui::BeginTooltip();
        ImGui::Text("Loop Position: %.0f", d->common.loop_length);
        ImGui::Text("Hold CTRL to scale the nodes on this graph as well.");
        ImGui::EndTooltip();
        slot->loop_hovered = 1;
        if (held) MoveGraphLoop(context, slot, d, (float)v, ImGui::IsKeyDown(GLFW_KEY_LEFT_CONTROL));
    } else if (!curves->menu_open) {
        slot->loop_hovered = 0;
    }
    if (!held) EndGraphLoopDrag(context, slot, d);
}

void DrawGraphValueLimit(CurveContext& context) {
    vyr_graph_s* g = ShownGraph(context.curves, context.edit.document->library);
    if (!g || !vyr_GraphCurvesCanOvershoot(g->preset)) return;
    double y = vyr_GetMaxGraphValues(g->preset).y;
    ImGui::PushID(GraphItemScope(GraphItem_ValueLimit, 0));
    vyr_plot::DragLineY(0, &y, ToColor(kValueLimitColor), 2.0f, vyr_plot::DragToolFlags_NoFit | vyr_plot::DragToolFlags_NoInputs);
    ImGui::PopID();
}

} // namespace vyr_editor
