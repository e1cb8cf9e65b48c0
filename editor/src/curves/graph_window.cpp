// The Graphs window: the hint while nothing is open, the toolbar of the open graph (reset,
// oscillator, easing, Bezier sampling, copy and paste, X/Y/Z, snapping, presets) and its plot.
//
// Sections
//   [SECTION] Helpers
//   [SECTION] Toolbar
//   [SECTION] Plot
//   [SECTION] Window
//   [SECTION] Moving nodes
#include <stdio.h>
#include <string.h>

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "curves/curve_context.h"
#include "curves/curves.h"
#include "curves/graph_colors.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/labels.h"
#include "interface/name_tables.h"
#include "interface/tooltips.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "panes/dock_host.h"
#include "preview/viewport_hints.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] Helpers
//-------------------------------------------------------------------------------------------------


static void tooltip(const CurveContext& context, EditorToolTip tip) { ShowToolTipIfDisabled(context.ui, context.settings, tip, true); }

// The easings of the easing combo, in the order it lists them, with their names.
struct EasingEntry {
    uint32_t easing;
    const char* name;
};
static constexpr EasingEntry kEasings[] = {
    {vyr_easing_constant, "Constant"},   {vyr_easing_in_cubic, "In Cubic"},      {vyr_easing_out_cubic, "Out Cubic"},
    {vyr_easing_in_out_cubic, "In Out Cubic"}, {vyr_easing_linear, "Linear"}, {vyr_easing_smoothstep, "Smooth Step"},
    {vyr_easing_out_in, "Out In Cubic"},
};

static const char* easing_name(const NameTables* names, uint32_t easing) {
    // The name tables come first. The built-in names in kEasings serve only when the tables do not
    // have the easing, and an easing found in neither gives an empty string rather than null, so
    // the result can go straight to ImGui.
    const uint32_t index = names->easing_names.GetIndex(easing);
    if (index != VYR_NONE) return names->easing_names.data[index];
    for (const EasingEntry& entry : kEasings)
        if (entry.easing == easing) return entry.name;
    return "";
}

// A toolbar separator: a faint bar with room on both sides.
static void separator(float ui_scale) {
    // Begins and ends with SameLine, so the caller can put its next button directly after it
    // without leaving the toolbar row. The colour pushed for the bar is popped before returning.
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 0.1f));
    ImGui::Dummy(ImVec2(10.0f * ui_scale, 5.0f));
    ImGui::SameLine();
    ImGui::TextUnformatted(kIconSeparator);
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10.0f * ui_scale, 5.0f));
    ImGui::SameLine();
    ImGui::PopStyleColor();
}

// Pushes three colours and one style variable; pop_transparent_buttons removes exactly that many.
// The two have to be called in pairs, and a push added here needs its pop added there, or ImGui's
// style stacks go out of balance.
static void push_transparent_buttons() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 6.0f));
}

static void pop_transparent_buttons() {
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
}

// Adds to an edit the work that has to follow a change of this graph: derived data to rebuild and
// GPU buffers to upload. Flags are only ever added, so what the caller has already asked for
// stays. Either pointer may be null; a null graph skips the colour part and a null slot skips the
// rest.
void AddGraphFollowUps(const OpenGraph* slot, const vyr_graph_s* graph, Edit* edit) {
    // Decided by the graph's own type, so it also works for a graph that is edited without a slot.
    if (graph && vyr_IsColorGraphType(graph->type)) {
        edit->derive |= EditDerive_ColorList | EditDerive_GpuRows;
        edit->gpu |= EditGpu_ColorRamps | EditGpu_Properties;
    }
    if (!slot) return;
    const vyr_effect_descriptor_s* d = slot->descriptor;
    // Decided by the slot's type and only with a descriptor. A ribbon emitter that has a path
    // needs the path upload on top of the lookups.
    if (d && vyr_IsGPUGraphType(slot->graph_type)) {
        edit->derive |= EditDerive_ComputeNodes;
        edit->gpu |= EditGpu_GraphLookups;
        if (d->type == vyr_type_ribbon_emitter && d->common.path != VYR_NONE) edit->gpu |= EditGpu_RibbonPath;
    }
    // A slot opened on an emitter path asks for the path upload whatever its graph type is.
    if (slot->emitter_path) {
        edit->path_write.path = slot->emitter_path; // neither points nor offset: the path's nodes built again
        edit->gpu |= EditGpu_RibbonPath;
    }
}

void PushPlotFont(const Interface* ui) {
    // Without the small font nothing is pushed, and PopPlotFont repeats the same test. The font
    // must therefore not change between the two calls, or the font stack would be left unbalanced.
    if (ImFont* font = ui->fonts.small_b) ImGui::PushFont(font);
}

void PopPlotFont(const Interface* ui) {
    if (ui->fonts.small_b) ImGui::PopFont();
}

void SetSlotRecord(const CurveContext& context, const OpenGraph* slot, uint32_t graph_type, uint32_t kind, const vyr_attribute_node_s* node,
                   Edit* edit) {
    // An edit without a descriptor or with a kind of zero still goes through, but leaves the
    // record fields as they were.
    if (!slot->descriptor || !kind) return;
    // Named as the window shows the graph: its title, or the title of the other graph of its group.
    const OpenGraph* named =
        graph_type == slot->graph_type || graph_type >= context.curves->graph_slots.size ? slot : &context.curves->graph_slots.data[graph_type];
    // The node is copied into the record by value, so the record does not depend on the graph's
    // node staying where it is. Without a node an empty one is stored.
    edit->record = EditRecord_Graph;
    edit->graph_change = {graph_type, kind, node ? *node : vyr_attribute_node_s{}, false, ShownLabel(named->graph_name)};
}

Edit SlotEdit(const CurveContext& context, const OpenGraph* slot, vyr_graph_s* g, vyr_change_tier tier, EditStep step, uint32_t graph_type,
              uint32_t kind, const vyr_attribute_node_s* node) {
    // The common way to build an edit of a slot's graph: target, record and follow-ups together.
    // The follow-ups are added to the edit's flags, so a caller can still add more to the returned
    // edit, as the paste button does with the graph lookups.
    Edit edit;
    edit.tier = tier;
    edit.step = step;
    edit.descriptor = slot->descriptor;
    edit.graph = g;
    SetSlotRecord(context, slot, graph_type, kind, node, &edit);
    AddGraphFollowUps(slot, g, &edit);
    return edit;
}

bool ApplySlotEdit(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, vyr_change_tier tier, EditStep step, uint32_t graph_type, uint32_t kind,
                   const vyr_attribute_node_s* node) {
    return ApplyEdit(context.edit, SlotEdit(context, slot, g, tier, step, graph_type, kind, node)).recorded;
}

EditResult ApplyGraphCopyEdit(const CurveContext& context, Edit edit, vyr_graph_s* g, bool (*change)(vyr_graph_s* copy, Edit* edit, void* user),
                              void* user) {
    // The change runs on a private copy and the graph itself is written only through ApplyEdit,
    // which gets the copy as the source of the write. If change returns false, nothing is applied
    // and both result flags stay false.
    vyr_graph_s copy;
    vyr_InitGraph(&copy, VYR_GRAPH_BUCKET_SIZE);
    vyr_CopyGraph(g, &copy, true);
    EditResult result = {false, false};
    // The edit is passed by value and handed to change by pointer, so the callback can still
    // adjust it before it is applied without touching the caller's edit.
    if (change(&copy, &edit, user)) {
        // These arrays and the copy live only in this call, so the pointers put into graph_write
        // are good only until it returns.
        vyr_graph_s* targets[1] = {g};
        const vyr_graph_s* sources[1] = {&copy};
        edit.graph_write.kind = EditGraphWrite_Copies;
        edit.graph_write.targets = targets;
        edit.graph_write.sources = sources;
        edit.graph_write.count = 1;
        if (!edit.graph) edit.graph = g;
        result = ApplyEdit(context.edit, edit);
    }
    // Reached on both paths, so the copy's nodes are freed whether or not the change was applied.
    vyr_FreeGraph(&copy);
    return result;
}

// The preset's ranges as the plot uses them: frames, values and curve handles.
struct GraphRange {
    // In each pair x is the frame and y the value. draw_plot takes its starting limits and the
    // bounds of the x axis from min and max, and the bounds of the y axis from the curve pair,
    // because curve handles have a range of their own.
    vyr_vec2_t min, max, curve_min, curve_max;
    bool path_position; // the velocity graph of a path trajectory: position along the path
};

static GraphRange graph_range(CurveContext& context, const vyr_graph_s* g) {
    GraphRange r = {vyr_GetMinGraphValues(g->preset), vyr_GetMaxGraphValues(g->preset), vyr_GetMinGraphCurveValues(g->preset),
                    vyr_GetMaxGraphCurveValues(g->preset), false};
    vyr_effect_descriptor_s* emitter = EmitterIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_emitter : nullptr;
    // The preset's own range is replaced only when all of this holds: an emitter is being edited,
    // the graph has this preset, the emitter uses its path as trajectory, and it emits from a
    // path. Both axes then run from 0 to 1, and draw_plot picks the slot's alternative y caption.
    if (emitter && g->preset == 33 && (emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY)) {
        const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
        if (shared && shared->emission_type == vyr_emission_path) {
            r.min = r.curve_min = vyr_vec2_t{0.0f, 0.0f};
            r.max = r.curve_max = vyr_vec2_t{1.0f, 1.0f};
            r.path_position = true;
        }
    }
    return r;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Toolbar
//-------------------------------------------------------------------------------------------------

static void reset_graph(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    // The remembered ids belong to nodes that the reset replaces, so they are dropped before the
    // edit is applied.
    slot->selected_node = slot->context_node = -1;
    const Edit edit = SlotEdit(context, slot, g, vyr_change_tier_restart, EditStep_Done, slot->graph_type, Changes_GraphReset, nullptr);
    ApplyGraphCopyEdit(context, edit, g, [](vyr_graph_s* copy) {
        vyr_ResetGraphNodes(copy, 0.0f, copy->preset, true);
        return true;
    });
}

// A finished edit of the setting `key` of the slot's graph `g` (the easing, Bezier sampling), recorded
// as that setting, its value shown as `value_override` when not empty.
static Edit setting_edit(const OpenGraph* slot, vyr_graph_s* g, vyr_change_tier tier, const char* key, const char* name, const char* value_override) {
    Edit edit;
    edit.tier = tier;
    edit.descriptor = slot->descriptor;
    edit.graph = g;
    // Without a descriptor the setting still changes, but the edit carries no record.
    edit.record = slot->descriptor ? EditRecord_GraphProperty : EditRecord_None;
    edit.key = key;
    edit.name = name;
    edit.value_override = value_override;
    return edit;
}

static void easing_combo(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    ImGui::SetNextItemWidth(150.0f);
    // ImGui wants EndCombo only after a BeginCombo that returned true, so the closed combo leaves
    // here.
    if (!ImGui::BeginCombo("Easing", easing_name(context.names, g->easing))) return;
    for (const EasingEntry& entry : kEasings) {
        const bool selected = entry.easing == g->easing;
        // Picking the easing that is already set makes no edit, so it adds no record and causes no
        // restart.
        if (ImGui::Selectable(easing_name(context.names, entry.easing), selected) && !selected) {
            // Kept in a local because the edit is given only a pointer to its text, which has to
            // stay valid until the edit has been applied.
            const vyr_str_t<32> shown = vyr_GraphEasingName(entry.easing);
            Edit edit = setting_edit(slot, g, vyr_change_tier_restart_when_single, "easing_type", "sampling type", shown.c_str());
            edit.derive = EditDerive_GraphLerp;
            ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
                copy->easing = entry.easing;
                return true;
            });
        }
        if (selected) ImGui::SetItemDefaultFocus();
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            DrawEasingToolTip(context.curves, context.names, entry.easing);
            ImGui::EndTooltip();
        }
    }
    ImGui::EndCombo();
}

// The drag-and-drop payload of a graph: the slot as it stands, without what it owns (the node
// selection and the snapshots), so that a drop can only read its ids and descriptor.
static OpenGraph graph_payload(const OpenGraph* slot) {
    OpenGraph payload;
    memcpy((void*)&payload, (const void*)slot, sizeof payload);
    // The bytes copied above include pointers to memory the slot owns, so those members are
    // emptied in the payload.
    payload.node_selection = {};
    for (vyr_graph_s& graph : payload.working_graphs) memset((void*)&graph, 0, sizeof graph);
    return payload;
}

static void copy_and_paste(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    Curves* curves = context.curves;
    separator(context.ui->ui_scale);
    if (ImGui::Button(std::string(kIconCopy).append("##drag_graph_copy").c_str())) {
        // A bucket size of zero shows that the clipboard graph has never been set up. It is
        // initialised on the first copy and reused by later ones.
        if (curves->clipboard.nodes.bucket_size == 0) vyr_InitGraph(&curves->clipboard, VYR_GRAPH_BUCKET_SIZE);
        vyr_CopyGraph(g, &curves->clipboard, false);
        // Type and preset are set apart from the node copy; the paste button hands this graph to
        // GraphsAreCompatible to decide whether it fits the open one.
        curves->clipboard.type = g->type;
        curves->clipboard.preset = g->preset;
        curves->clipboard_filled = true;
    }
    // ImGui attaches a drag source to the last item, so this has to follow the copy button
    // directly. The flags keep the button's hover state and stop the drag from opening other items
    // it rests on.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
        ImGui::Text("%s  %s graph of %s", kIconDragGroup, slot->graph_name, slot->descriptor->name.c_str());
        // ImGui keeps its own copy of the payload bytes, so this local may go out of scope while
        // the drag goes on.
        const OpenGraph payload = graph_payload(slot);
        ImGui::SetDragDropPayload("dragging_graph", &payload, sizeof payload);
        ImGui::EndDragDropSource();
    }
    tooltip(context, ToolTip_GraphCopy);

    ImGui::SameLine();
    // The filled flag is tested first, so the clipboard is not compared before anything has been
    // copied into it.
    const bool compatible = curves->clipboard_filled && GraphsAreCompatible(g, &curves->clipboard);
    if (!compatible) DisableNext();
    const ImVec2 at = ImGui::GetCursorPos();
    if (ImGui::Button(std::string(kIconPaste).append("##paste_graph").c_str()) && compatible) {
        // The paste replaces the nodes, so ids remembered from the old ones are dropped first.
        slot->selected_node = slot->context_node = -1;
        Edit edit = SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, Changes_NodesPasted, nullptr);
        edit.gpu |= EditGpu_GraphLookups;
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
            vyr_CopyGraph(&curves->clipboard, copy, false);
            // The nodes may come from a graph with other limits, so they are clamped after they
            // have arrived in the target's copy.
            vyr_ClampGraphNodes(copy);
            return true;
        });
    }
    const ImVec2 size = ImGui::GetItemRectSize();
    if (!compatible) EndDisable();
    // Goes back to where the paste button was drawn and lays an invisible button of the same size
    // over it. That one is now the last item for the tooltips, and it is submitted after
    // EndDisable, so it is not disabled with the button. An empty clipboard shows no tooltip.
    ImGui::SetCursorPos(at);
    ImGui::InvisibleButton("##paste_graph_invis", size);
    if (compatible) tooltip(context, ToolTip_GraphPaste);
    else if (curves->clipboard_filled) tooltip(context, ToolTip_GraphPasteIncompatible);
}

static void axis_buttons(CurveContext& context, OpenGraph* slot) {
    if (slot->id_count <= 1) return;
    separator(context.ui->ui_scale);
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    // The graphs of a group have consecutive types, so the type of an axis is the first type plus
    // its index. With a first type of 97, pressing Z (index 2) switches to type 99, the
    // Translation Z row of the slot table.
    const uint32_t first = slot->graph_ids[0].type;
    for (uint32_t k = 0; k < slot->id_count && k < 3; ++k) {
        if (k) ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Button, k == slot->shown_id ? kHighlightButtonColor : ImVec4(0, 0, 0, 0));
        const bool clicked = ImGui::Button(kAxes[k]);
        ImGui::PopStyleColor();
        if (clicked && k != slot->shown_id) {
            slot->shown_id = k;
            SwitchCurrentGraph(context.curves, context.edit.tables, first + k);
            // Stops at once, because after the switch this slot may no longer be the current one.
            return;
        }
    }
}

static void toolbar(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    Curves* curves = context.curves;
    const float ui_scale = context.ui->ui_scale;
    push_transparent_buttons();
    if (ImGui::Button(kIconResetGraph, ImVec2(30.0f * ui_scale, 0.0f))) reset_graph(context, slot, g);
    tooltip(context, ToolTip_GraphReset);
    ImGui::SameLine();
    // Read once and used for every DisableNext and EndDisable below. The easing combo can change
    // g->easing halfway through the toolbar, and testing it afresh each time could then leave a
    // disable without its end.
    const bool constant = g->easing == vyr_easing_constant;
    if (constant) DisableNext();
    if (ImGui::Button(std::string(kIconOscillator).append("##configure_oscillator").c_str())) ImGui::OpenPopup("oscillator_popup");
    if (constant) EndDisable();
    tooltip(context, constant ? ToolTip_GraphOscillatorUnavailable : ToolTip_GraphOscillator);
    ImGui::SameLine();
    if (ImGui::Button("Presets##open_graph_presets")) ImGui::OpenPopup("graph_preset_list");
    tooltip(context, ToolTip_GraphReplaceWithPreset);
    // The easing combo and the Bezier checkbox are drawn with the normal style, so the transparent
    // one is popped here and pushed again after them.
    pop_transparent_buttons();
    ImGui::SameLine();

    if (!(g->flags & VYR_GRAPH_MULTI_NODE)) {
        easing_combo(context, slot, g);
        ImGui::SameLine();
        if (constant) DisableNext();
        uint32_t flags = g->flags; // the door writes the switch
        ImGui::CheckboxFlags("Enable Bezier", &flags, VYR_GRAPH_BEZIER);
        Edit edit = setting_edit(slot, g, vyr_change_tier_restart_when_single, "use_bezier_sampling", "", "");
        // Supplies the edit's step from how the checkbox is being used and says whether there is
        // anything to apply this frame.
        if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) {
            edit.derive = EditDerive_GraphLerp;
            ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
                // Only the Bezier bit is taken from the local flags. The copy's other bits stay as
                // they are, so the edit cannot carry back anything else from the value read
                // earlier.
                copy->flags = (copy->flags & ~(uint32_t)VYR_GRAPH_BEZIER) | (flags & VYR_GRAPH_BEZIER);
                return true;
            });
        }
        if (constant) EndDisable();
        tooltip(context, constant ? ToolTip_GraphBezierUnavailable : ToolTip_GraphBezierPoints);
    }

    push_transparent_buttons();
    if (slot->descriptor) copy_and_paste(context, slot, g);
    axis_buttons(context, slot);
    // False for the rest of this frame when an axis button has just switched to another slot; the
    // snap button is back on the next frame.
    if (curves->current_graph == slot) {
        separator(ui_scale);
        ImGui::PushStyleColor(ImGuiCol_Button, curves->value_snapping ? kHighlightButtonColor : ImVec4(0, 0, 0, 0));
        if (ImGui::Button(std::string(kIconSnap).append("##snap_values").c_str())) curves->value_snapping = !curves->value_snapping;
        ImGui::PopStyleColor();
        tooltip(context, slot->angle ? ToolTip_GraphSnapAngles : ToolTip_GraphSnap);
    }
    pop_transparent_buttons();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Plot
//-------------------------------------------------------------------------------------------------

// The view a slot is framed to the first time: frames 0 to x2, values y1 to y2, by the preset.
static void default_view(uint32_t preset, float* x2, float* y1, float* y2) {
    *y1 = 0.0f;
    // Presets up to 15 are framed over 4000 frames, the others over 0 to 1. Preset 8 starts with
    // frames 0 to 4000 and values 0 to 3000, preset 23 with 0 to 1 and values -76 to 76. y1 stays
    // 0 unless a case lowers it.
    if (preset <= 15) {
        *x2 = 4000.0f;
        switch (preset) {
        case 0: case 10: *y2 = 5.0f; break;
        case 1: *y2 = 1.0f; break;
        case 2: case 7: *y1 = -5.0f, *y2 = 5.0f; break;
        case 3: case 4: case 5: *y2 = 7.0f; break;
        case 6: *y2 = 3.0f; break;
        case 8: *y2 = 3000.0f; break;
        case 9: *y2 = 2500.0f; break;
        case 11: case 12: case 14: *y1 = -10.0f, *y2 = 10.0f; break;
        default: *y2 = 10.0f; break; // 13, 15
        }
        return;
    }
    *x2 = 1.0f;
    switch (preset) {
    case 16: case 20: case 26: case 27: case 28: case 36: *y2 = 5.0f; break;
    case 17: *y2 = 200.0f; break;
    case 18: *y2 = 100.0f; break;
    case 21: case 22: *y1 = -2.5f, *y2 = 5.0f; break;
    case 23: case 29: *y1 = -76.0f, *y2 = 76.0f; break;
    case 30: *y1 = -10.0f, *y2 = 10.0f; break;
    case 33: *y1 = -100.0f, *y2 = 100.0f; break;
    case 34: *y1 = -1.0f, *y2 = 1.0f; break;
    case 35: *y2 = 1.4f; break;
    case 37: *y1 = -20.0f, *y2 = 20.0f; break;
    case 40: *y1 = -1.0f, *y2 = 1.5f; break;
    default: *y2 = 1.0f; break; // 19, 24, 25, 31, 32, 38, 39 and above 40
    }
}

// Each graph continued from its last node to the plot's right edge, straight or oscillating.
static void draw_last_lines(CurveContext& context, const OpenGraph* slot, const GraphRange& range) {
    Curves* curves = context.curves;
    const vyr_plot::Limits limits = vyr_plot::GetPlotLimits();
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        const vyr_graph_s* graph = SlotGraph(slot, k, context.edit.document->library);
        const vyr_attribute_node_s* last = graph ? vyr_GetGraphLastNode(graph) : nullptr;
        // No line is needed for a slot entry without a graph or nodes, or when the last node
        // already sits at the end of the range.
        if (!last || !(range.max.x > last->frame)) continue;
        const bool shown = k == slot->shown_id;
        const PlotPoint straight[2] = {{last->frame, last->value}, {limits.x_max, last->value}};
        if (!GraphOscillates(graph)) {
            vyr_plot::PlotLine("##last_line", straight, 2, CurveColor(k, shown), 2.0f);
            continue;
        }
        const vyr_oscillator_s& o = graph->oscillator;
        // One hundred steps from the last node to the right edge, however far the plot is zoomed.
        // If the view ends left of the node the step is not positive and the loop adds no points.
        const double step = (limits.x_max - last->frame) / 100.0;
        // All curves of the frame go into one buffer. The index is kept rather than a pointer,
        // since push_back may move the storage; data + start is formed only after the last point
        // is in.
        const uint32_t start = curves->curve_points.size;
        for (double x = last->frame; step > 0.0 && x < limits.x_max; x += step) {
            // Frames are divided by 1000 before the frequency applies. With amplitude 0.5,
            // frequency 1 and no offsets, frame 250 gives sin of a quarter turn, so the wave is
            // 0.5 + 0.5 = 1 and the full last value is drawn; frame 750 gives 0.
            const float wave = o.amplitude * sinf(((float)x / 1000.0f + o.offset_x) * o.frequency * 6.28318f) + 0.5f + o.offset_y;
            curves->curve_points.push_back(PlotPoint{x, last->value * wave});
        }
        vyr_plot::PlotLine("##bez", curves->curve_points.data + start, (int)(curves->curve_points.size - start), CurveColor(k, shown), 2.0f);
        vyr_plot::PlotLine("##connecting_line", straight, 2, shown ? ToColor(kConnectingLineColor) : ImVec4(0, 0, 0, 0), 2.0f);
    }
}

static void draw_curves(CurveContext& context, const vyr_graph_s* g) {
    // Multi-node graphs have their curves per node and ignore the graph's easing here, so they are
    // finished before the easing is looked at.
    if (g->flags & VYR_GRAPH_MULTI_NODE) {
        DrawGraphConnectingLines(context);
        DrawGraphCurve(context, vyr_easing_linear);
        DrawGraphNodeCurves(context);
        return;
    }
    const bool bezier = (g->flags & VYR_GRAPH_BEZIER) != 0;
    // Linear graphs need sampled curves only when Bezier handles or the oscillator bend them;
    // otherwise straight lines are enough. Constant easing draws no curve at all, leaving just the
    // nodes and the line from the last one.
    if (g->easing == vyr_easing_linear) {
        if (bezier || GraphOscillates(g)) {
            DrawGraphConnectingLine(context);
            DrawGraphCurve(context, vyr_easing_linear);
        } else {
            DrawGraphLinesLinear(context);
        }
    } else if (g->easing != vyr_easing_constant) {
        DrawGraphConnectingLine(context);
        DrawGraphCurve(context, g->easing);
    }
    if (bezier && g->easing != vyr_easing_constant) DrawGraphNodeCurvesBezier(context);
}

static void draw_plot(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, const GraphRange& range) {
    Curves* curves = context.curves;
    // The first drawing of a slot fits the axes to the default view. The flag is set only further
    // down, inside a plot that has really begun, so a frame in which BeginPlot fails does not use
    // up the fit.
    if (!slot->fitted) vyr_plot::SetNextAxesToFit();
    PushPlotFont(context.ui);
    if (!vyr_plot::BeginPlot(slot->plot_id, ImVec2(-1.0f, -1.0f), vyr_plot::PlotFlags_NoTitle | vyr_plot::PlotFlags_NoBoxSelect)) {
        PopPlotFont(context.ui);
        return;
    }
    vyr_plot::SetupAxes(slot->x_caption, range.path_position && slot->alternative_y_caption ? slot->alternative_y_caption : slot->y_caption);
    vyr_plot::SetupAxesLimits(range.min.x, range.max.x, range.min.y, range.max.y, vyr_plot::Condition_Once);
    vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_X, range.min.x, range.max.x);
    vyr_plot::SetupAxisLimitsConstraints(vyr_plot::Axis_Y, range.curve_min.y, range.curve_max.y);
    if (slot->time_graph) DrawGraphLoop(context);
    DrawGraphValueLimit(context);
    // Empties the buffer from the last frame before the curves and last lines append to it.
    curves->curve_points.clear();
    draw_curves(context, g);
    // These lines run to the plot's right edge, which is still being decided during the fitting
    // frame, so they wait for the next one.
    if (slot->fitted) draw_last_lines(context, slot, range);
    DrawGraphNodes(context);
    if (!slot->fitted) {
        float x2 = 1.0f, y1 = 0.0f, y2 = 1.0f;
        default_view(g->preset, &x2, &y1, &y2);
        vyr_plot::IncludeInFit(0.0, y1, x2, y2);
        slot->fitted = 1;
    }
    const ImVec2 pos = vyr_plot::GetPlotPos(), size = vyr_plot::GetPlotSize();
    const vyr_plot::Limits limits = vyr_plot::GetPlotLimits();
    // Stored as left, top, right, bottom, and the limits as x min, x max, y min, y max.
    // GraphPlotToScreen reads them in this order. They have to be taken before EndPlot, while
    // there is still a current plot to ask.
    curves->plot_rect[0] = pos.x, curves->plot_rect[1] = pos.y, curves->plot_rect[2] = pos.x + size.x, curves->plot_rect[3] = pos.y + size.y;
    curves->plot_limits[0] = limits.x_min, curves->plot_limits[1] = limits.x_max;
    curves->plot_limits[2] = limits.y_min, curves->plot_limits[3] = limits.y_max;
    // The mouse position is also read inside the plot, then handed to the context menu, which is
    // drawn after the plot has ended and the font is popped.
    const PlotPoint mouse = vyr_plot::GetPlotMousePos();
    vyr_plot::EndPlot();
    PopPlotFont(context.ui);
    GraphContextMenu(context, slot, mouse);
}

void DrawImPlotGraph(CurveContext& context) {
    Curves* curves = context.curves;
    OpenGraph* slot = curves->current_graph;
    vyr_graph_s* g = ShownGraph(curves, context.edit.document->library);
    if (!slot || !g) return;
    const GraphRange range = graph_range(context, g);
    toolbar(context, slot, g);
    // The toolbar may have switched to another graph of the group.
    slot = curves->current_graph;
    g = ShownGraph(curves, context.edit.document->library);
    // Tested again, because the switch may have left no current slot or one without a graph.
    if (!slot || !g) return;
    if (ImGui::IsPopupOpen("graph_preset_list")) DrawPresetGraphsList(context, slot);
    DrawOscillator(context, &g->oscillator);
    draw_plot(context, slot, g, range);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Window
//-------------------------------------------------------------------------------------------------

// Whether the open slot still names a live graph of a live descriptor; a slot whose descriptor was
// forgotten (deleted, or dropped by an undo) shows nothing.
static bool open_slot_is_live(CurveContext& context) {
    const OpenGraph* slot = context.curves->current_graph;
    // The descriptor and library are checked before ShownGraph is asked to look the graph up.
    if (!slot || !slot->descriptor || !context.edit.document->library) return false;
    return ShownGraph(context.curves, context.edit.document->library) != nullptr;
}

void AskForViewportHints(ViewportHints* hints, const Selection* selection, const OpenGraph* slot, bool hovered) {
    // The hint follows the graph that is shown, not the slot's first one, so switching between X,
    // Y and Z can change it.
    const vyr_graph_id_s& shown = slot->graph_ids[slot->shown_id];
    const uint32_t t = shown.type;
    // These range tests rely on the order of the graph type values. The flags are joined with |=,
    // so a graph that is not hovered never clears a hint another caller has set.
    if (t >= vyr_graph_property_emission_pitch && t <= vyr_graph_property_emission_range) hints->show_emission_direction_widget |= hovered;
    if ((t >= vyr_graph_property_emitter_width && t <= vyr_graph_property_emitter_depth) || t == vyr_graph_property_arc_size ||
        t == vyr_graph_property_arc_offset)
        hints->show_emitter_area_widget |= hovered;
    if (t != vyr_graph_force_wave || !hovered) return;
    vyr_effect_descriptor_s* emitter = selection->edited_emitter;
    const vyr_particle_emitter_properties_s* properties =
        emitter && emitter->type == vyr_type_emitter ? vyr_GetParticleEmitterProperties(emitter) : nullptr;
    if (!properties) return;
    // Keeps the loop inside the forces array even if the stored count is larger.
    const uint32_t count = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    for (uint32_t k = 0; k < count; ++k) {
        // The force is found by the list its wave graph lives in. The first match wins, and with
        // no match the active index is left as it was.
        if (properties->forces[k].wave_list != shown.list_slot) continue;
        hints->active_force_index = (int32_t)k;
        return;
    }
}

bool DrawGraph(CurveContext& context) {
    Curves* curves = context.curves;
    // A dead slot is dropped before anything reads its descriptor, so the window falls back to the
    // hint in the same frame.
    if (curves->current_graph && !open_slot_is_live(context)) UnSetCurrentGraph(curves);
    OpenGraph* slot = curves->current_graph;
    if (!slot || !EffectIsBeingEdited(context.edit.selection)) {
        // ImGui builds a window's id from the text after three number signs, so the visible title
        // can change without the window losing its place.
        const bool shown = BeginPaneWindow(context.panes, "Graphs###graphs1", nullptr, 0);
        if (shown) {
            ImGui::BeginGroupPanel(ImVec2(-1.0f, 0.0f), "%s", kIconUnavailable);
            ImGui::Dummy(ImVec2(0.0f, 1.0f));
            ImGui::TextWrapped("Select a graph to edit in the Attributes list for an Effect or Emitter.");
            ImGui::Dummy(ImVec2(0.0f, 1.0f));
            ImGui::EndGroupPanel();
        }
        // ImGui requires End after every Begin, even when it reports the window as collapsed or
        // hidden, so each way out of this function calls it.
        ImGui::End();
        return shown;
    }
    std::string title = slot->graph_name ? slot->graph_name : "";
    if (slot->descriptor) title.append(" (").append(slot->descriptor->name.c_str()).append(")");
    if (!BeginPaneWindow(context.panes, MakeLabel(title.c_str(), 1, "###graphs").c_str(), nullptr, 0)) {
        ImGui::End();
        return false;
    }
    DrawImPlotGraph(context);
    // Checked again, since drawing the toolbar and plot can change the current graph.
    if (curves->current_graph) {
        bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        // While the window has focus and the left button is held it still counts as hovered, so a
        // node dragged beyond the window's edge keeps its viewport hint.
        if (!hovered) hovered = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && ImGui::IsMouseDown(ImGuiMouseButton_Left);
        AskForViewportHints(context.hints, context.edit.selection, curves->current_graph, hovered);
    }
    ImGui::End();
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Moving nodes
//-------------------------------------------------------------------------------------------------

ImVec2 GraphPlotToScreen(const Curves* curves, double frame, double value) {
    // Uses the rectangle and limits draw_plot stored last, so it works outside the plot too. With
    // a rectangle of 100, 50, 500, 250 and limits 0 to 1000 and 0 to 10, frame 250 and value 5
    // give x = 200 and y = 150. Points outside the limits are not clamped and land outside the
    // rectangle.
    const float l = curves->plot_rect[0], t = curves->plot_rect[1], r = curves->plot_rect[2], b = curves->plot_rect[3];
    const double x_range = curves->plot_limits[1] - curves->plot_limits[0];
    const double y_range = curves->plot_limits[3] - curves->plot_limits[2];
    // An axis without extent, as before the first plot, would divide by zero, so the top left
    // corner is returned.
    if (x_range == 0.0 || y_range == 0.0) return ImVec2(l, t);
    const float fx = (float)((frame - curves->plot_limits[0]) / x_range);
    const float fy = (float)((value - curves->plot_limits[2]) / y_range);
    // Screen y grows downwards while values grow upwards, so the height is taken off the bottom
    // edge.
    return ImVec2(l + fx * (r - l), b - fy * (b - t));
}

void PositionSelectedNodeImPlot(vyr_graph_s* g, PlotPoint point, OpenGraph* slot) {
    vyr_attribute_node_s* node = g ? FindGraphNode(g, slot->selected_node) : nullptr;
    if (!node) return;
    float frame = (float)point.x, value = (float)point.y;
    vyr_SetGraphNode(g, node, &frame, &value);
    // Looked up again by id instead of trusting the old pointer after the node has been set. If it
    // is gone, the selection is cleared so that later calls do not look for it.
    node = FindGraphNode(g, slot->selected_node);
    if (!node) {
        printf("Node not found!\n");
        slot->selected_node = -1;
        return;
    }
    // Only multi-node graphs have handles on neighbouring nodes that must follow the move.
    if (g->flags & VYR_GRAPH_MULTI_NODE) vyr_SetAdjacentNodeCurves(g, node);
}

void PositionNode(vyr_graph_s* g, vyr_attribute_node_s* node, ImVec2 position, const OpenGraph* slot) {
    if (!g || !node) return;
    float frame = position.x, value = position.y;
    // For an angle slot the position's y is taken as degrees and the graph gets radians: 180
    // becomes about 3.1416 if the preset's limits let it through.
    if (slot->angle) {
        const float max = vyr_GetMaxGraphValues(g->preset).y, min = vyr_GetMinGraphValues(g->preset).y;
        value = vyr_DegreesToRadians(value > max ? max : value < min ? min : value);
    }
    // Saved before the node is set, because the pointer is not used again afterwards.
    const uint32_t id = node->id;
    vyr_SetGraphNode(g, node, &frame, &value);
    if (!(g->flags & VYR_GRAPH_MULTI_NODE)) return;
    // The neighbours' curves are adjusted around the selected node, or the context node when none
    // is selected. The node that was moved serves only if that one cannot be found.
    vyr_attribute_node_s* anchor = FindGraphNode(g, slot->selected_node >= 0 ? slot->selected_node : slot->context_node);
    if (!anchor) anchor = FindGraphNode(g, (int32_t)id);
    if (anchor) vyr_SetAdjacentNodeCurves(g, anchor);
}

} // namespace vyr_editor
