// What belongs to a graph as a whole: the oscillator popup with its wave preview, the loop-length
// line of time graphs (dragged in steps of 5, stretching the node frames while left Ctrl is held)
// and the value limit of presets whose curves may overshoot.
#include <GLFW/glfw3.h>
#include <math.h>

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

void MoveGraphLoop(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d, float length, bool scale_nodes) {
    // The loop length moves in steps of 5 and never below one step, so the line stays drawn and
    // the drag ends with its revisions.
    const float stepped = roundf(length / 5.0f) * 5.0f;
    d->common.loop_length = stepped < kMinimumLoopLength ? kMinimumLoopLength : stepped;
    if (scale_nodes) slot->scale_nodes_with_loop = 1;
    if (!slot->loop_dragging) {
        for (uint32_t k = 0; k < slot->id_count; ++k) {
            if (const vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library)) vyr_CopyGraph(graph, &slot->working_graphs[k], true);
        }
    }
    slot->loop_dragging = 1;
    if (!slot->scale_nodes_with_loop) return;
    const float r = d->common.loop_length / slot->loop_length_at_drag_start;
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library);
        const vyr_graph_s& snapshot = slot->working_graphs[k];
        if (!graph) continue;
        const uint32_t count = ImMin(vyr_GraphNodeCount(graph), vyr_GraphNodeCount(&snapshot));
        for (uint32_t n = 0; n < count; ++n) {
            vyr_attribute_node_s* node = vyr_GraphNode(graph, n);
            const vyr_attribute_node_s* from = vyr_GraphNode(&snapshot, n);
            node->frame = from->frame * r;
            node->left_x = from->left_x * r;
            node->right_x = from->right_x * r;
        }
    }
}

// Calls `record` with the slot's graphs as they were when the loop drag began, and puts the
// scaled ones back afterwards.
template <typename Record>
static void with_graphs_before_the_drag(vyr_library_s* library, OpenGraph* slot, Record record) {
    vyr_graph_s scaled[kOpenGraphIds];
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        vyr_InitGraph(&scaled[k], VYR_GRAPH_BUCKET_SIZE);
        if (vyr_graph_s* graph = SlotGraph(slot, k, library)) {
            vyr_CopyGraph(graph, &scaled[k], true);
            vyr_CopyGraph(&slot->working_graphs[k], graph, true);
        }
    }
    record();
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        if (vyr_graph_s* graph = SlotGraph(slot, k, library)) vyr_CopyGraph(&scaled[k], graph, true);
        vyr_FreeGraph(&scaled[k]);
    }
}

void EndGraphLoopDrag(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d) {
    slot->loop_dragging = 0;
    if (d->common.loop_length != slot->loop_length_at_drag_start) {
        // Each revision holds the state its lines give: the loop length's the graphs as they were,
        // the scaled graphs' the new loop length.
        // The loop length and the scaled graphs are one edit shown once, when the last of its
        // revisions is recorded.
        Edit loop;
        loop.tier = vyr_change_tier_restart_when_single;
        loop.descriptor = d;
        loop.key = "loop_length";
        loop.record = EditRecord_Property;
        if (slot->scale_nodes_with_loop) {
            loop.step = EditStep_Shown;
            with_graphs_before_the_drag(context.edit.document->library, slot, [&] { ApplyEdit(context.edit, loop); });
            vyr_graph_s* scaled[kOpenGraphIds];
            uint32_t count = 0;
            for (uint32_t k = 0; k < slot->id_count; ++k) {
                if (vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library)) {
                    vyr_ClampGraphNodes(graph);
                    vyr_SortGraph(graph);
                    scaled[count++] = graph;
                }
            }
            ApplyGraphsEdit(context.edit, d, vyr_change_tier_restart_when_single, scaled, count, "Graph was scaled to loop length.", nullptr);
        } else {
            ApplyEdit(context.edit, loop);
        }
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
