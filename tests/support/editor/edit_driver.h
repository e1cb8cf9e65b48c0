// The editor's edits as its panes make them, one named function per kind of edit: each calls what
// the pane calls today, in the pane's order, from the value the user sets to the revision that
// records it. The Properties panel's rows, the curve editor, the gradient bar, the hue rows and the
// viewport gizmos are all here, so the history's tests drive every edit through one small table
// and follow the panes when their edits move behind another door.
//
// No GUI runs: where a pane asks the GUI library whether its widget was edited or let go, the
// driver acts as in the frame where it was; values arrive as the widgets leave them (a row's drag
// rounded to its format, a plot drag or a picked colour as any float). Each edit is one interface
// frame: at its end the preview drains the edit queue, as the frame's end does.
#pragma once

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/composition.h"
#include "colours/colours.h"
#include "colours/colour_context.h"
#include "curves/curve_context.h"
#include "curves/curves.h"
#include "editor.h"
#include "gizmos/emitter_gizmo.h"
#include "gizmos/gizmo_context.h"
#include "paths/path_context.h"
#include "paths/paths.h"
#include "library/library.h"
#include "library/library_context.h"
#include "properties/properties.h"
#include "properties/row_widgets.h"

namespace test_kit {

struct EditDriver {
    vyr_editor::Editor* editor;
    // The contexts the curve editor and the door take, made from the editor as the panes make them.
    vyr_editor::CurveContext curve_context = {};
    vyr_editor::EditContext edit_context = {};
    vyr_editor::CurveContext& CurveEditor() { return curve_context = vyr_editor::CurveContextOf(editor); }
    vyr_editor::EditContext& Door() { return edit_context = vyr_editor::EditContextOf(editor); }

    // ---- Selection, as the library tree makes it ------------------------------------------------------
    void SelectEffect(vyr_effect_descriptor_s* effect) {
        editor->selection.selected_tree_node = effect;
        editor->selection.edited_emitter = editor->selection.edited_ribbon = nullptr;
        editor->selection.edited_emitter_data = nullptr;
        vyr_editor::SetCurrentEffect(EditContextOf(editor), effect);
    }
    void SelectEmitter(vyr_effect_descriptor_s* emitter) {
        const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor->history, emitter);
        vyr_editor::SetCurrentEmitter(EditContextOf(editor), emitter, data ? data->parent : emitter->parent);
    }

    // What ProcessChange does in the frame its trigger holds (the GUI library is not asked).
    void Process(vyr_change_tier tier, vyr_editor::vyr_change_trigger trigger, vyr_graph_s* graph) {
        const bool live = trigger == vyr_editor::vyr_change_trigger_edited;
        vyr_editor::ApplyWidgetEdit(Door(), tier, live ? vyr_editor::EditStep_Live : vyr_editor::EditStep_Done, graph);
    }
    // The interface frame an edit is made in: at its end the preview drains the edit queue.
    struct InterfaceFrame {
        vyr_editor::Editor* editor;
        ~InterfaceFrame() { vyr_editor::DrainEditQueue(PreviewListenerContextOf(editor)); }
    };

    // ---- Property rows ----------------------------------------------------------------------------------
    // A drag row of a number (DragFloatProperty, DragUIntProperty) let go at `text`, the value as the
    // row's format leaves it; true when a revision was recorded.
    bool RowValue(vyr_effect_descriptor_s* d, const char* key, const char* text) {
        const InterfaceFrame interface_frame{editor};
        const vyr_str_t<256> name(key);
        const vyr_str_t<256> before = vyr__get_property_as_string(d, &name);
        // As the row's release: one entry that writes the text, recorded when the value moved.
        vyr_editor::Edit edit;
        edit.tier = vyr_editor::GetPropertyChangeTier(&editor->graph_tables, key);
        edit.descriptor = d;
        edit.key = key;
        return vyr_editor::ApplyEdit(Door(), edit, [&] {
                   vyr__assign_property_from_string(d, name, text);
                   const bool moved = strcmp(vyr__get_property_as_string(d, &name).c_str(), before.c_str()) != 0;
                   edit.record = moved ? vyr_editor::EditRecord_Property : vyr_editor::EditRecord_None;
                   return true;
               }).recorded;
    }
    // A checkbox row (CheckboxFlagProperty) clicked: the bits `flag` of the flags word toggle.
    bool RowCheckbox(vyr_effect_descriptor_s* d, const char* key, uint32_t* flags, uint32_t flag) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::Edit edit;
        edit.tier = vyr_editor::GetPropertyChangeTier(&editor->graph_tables, key);
        edit.descriptor = d;
        edit.key = key;
        edit.record = vyr_editor::EditRecord_Property;
        return vyr_editor::ApplyEdit(Door(), edit, [&] {
                   *flags ^= flag;
                   return true;
               }).recorded;
    }
    // A graph row (DrawGraphDrag) let go at `value`, already rounded to the row's format (radians for
    // an angle graph): one entry whose first node the door writes and records as written. `trigger` is
    // the row's (the rows that follow the drag showed its steps already; a release is shown and recorded alike).
    bool RowGraphValue(vyr_effect_descriptor_s* d, uint32_t type, float value, vyr_editor::vyr_change_trigger trigger) {
        (void)trigger;
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* graph = vyr_editor::FindDescriptorGraph(&editor->graph_tables, d, type);
        if (!graph || !vyr__link_graph_first_value(graph)) return false;
        vyr_editor::Edit edit;
        edit.tier = vyr__get_graph_change_tier(type, d->type == vyr_type_effect);
        edit.descriptor = d;
        edit.graph = graph;
        edit.graph_write.kind = vyr_editor::EditGraphWrite_Node;
        edit.graph_write.graph = graph;
        edit.graph_write.node = *vyr__graph_node(graph, 0);
        edit.graph_write.node.value = value;
        edit.record = vyr_editor::EditRecord_Graph;
        edit.graph_change = {type, vyr_editor::Changes_NodeChanged, *vyr__graph_node(graph, 0), vyr__is_angle_graph(graph), {}};
        return vyr_editor::ApplyEdit(Door(), edit).recorded;
    }

    // ---- The curve editor ---------------------------------------------------------------------------------
    // Opens graph `type` of `d` in the curve editor; its graph, or null when `d` has none.
    vyr_graph_s* OpenGraph(vyr_effect_descriptor_s* d, uint32_t type) {
        if (!vyr_editor::SetCurrentGraph(&editor->curves, &editor->graph_tables, d, type, 0, false)) return nullptr;
        vyr_editor::OpenGraph* slot = editor->curves.current_graph;
        return slot ? vyr_editor::SlotGraph(slot, slot->shown_id, editor->document.library) : nullptr;
    }
    // A node dragged to (frame, value) and let go, as DrawGraphNodes drags and records it.
    bool CurveDragNode(vyr_effect_descriptor_s* d, uint32_t type, uint32_t node_index, float frame, float value, bool free_move) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || node_index >= vyr__graph_node_count(g)) return false;
        vyr_editor::OpenGraph* slot = editor->curves.current_graph;
        const bool constant = !(g->flags & VYR_GRAPH_MULTI_NODE) && g->easing == vyr_easing_constant;
        if (constant) node_index = 0;
        const vyr_attribute_node_s* node = vyr__graph_node(g, node_index);
        const uint32_t id = node->id;
        slot->selected_node = (int32_t)id;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::MoveGraphNode(CurveEditor(), slot, g, id, constant ? node->frame : vyr_editor::SnapNodeFrame(g, frame, free_move), value);
        if (!slot->node_dragging) return false;
        const uint32_t before = Revisions();
        vyr_editor::EndGraphDrag(CurveEditor(), slot, g, id, vyr_editor::Changes_NodeChanged);
        return Revisions() != before;
    }
    // A curve handle of a node dragged to (frame, value) and let go, as the handle drags of
    // DrawGraphNodeCurves (a curved node of a multi-node graph) and DrawGraphNodeCurvesBezier (the
    // two handles of a two-node graph) record it.
    bool CurveDragHandle(vyr_effect_descriptor_s* d, uint32_t type, uint32_t node_index, bool left, float frame, float value) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || node_index >= vyr__graph_node_count(g)) return false;
        vyr_editor::OpenGraph* slot = editor->curves.current_graph;
        if (g->flags & VYR_GRAPH_MULTI_NODE) {
            if (!vyr__is_node_curve(vyr__graph_node(g, node_index))) return false;
        } else {
            if (!(g->flags & VYR_GRAPH_BEZIER) || vyr__graph_node_count(g) < 2) return false;
            node_index = left ? 1 : 0; // the first handle is the first node's right one
        }
        const uint32_t id = vyr__graph_node(g, node_index)->id;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::MoveGraphHandle(CurveEditor(), slot, g, id, left, frame, value);
        if (!slot->node_dragging) return false;
        const uint32_t before = Revisions();
        vyr_editor::EndGraphDrag(CurveEditor(), slot, g, id, left ? vyr_editor::Changes_LeftCurve : vyr_editor::Changes_RightCurve);
        return Revisions() != before;
    }
    // The context menu's "Add Node" at a plot point of a multi-node graph.
    bool CurveAddNode(vyr_effect_descriptor_s* d, uint32_t type, float frame, float value) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || !(g->flags & VYR_GRAPH_MULTI_NODE)) return false;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        const uint32_t before = Revisions();
        if (!vyr_editor::AddGraphNodeAt(CurveEditor(), editor->curves.current_graph, g, vyr_editor::PlotPoint{frame, value})) return false;
        return Revisions() != before;
    }
    // The context menu's "Delete Node" on a node that is not the first (graphs over a particle's
    // life offer it for the blend factor and heat response only).
    bool CurveDeleteNode(vyr_effect_descriptor_s* d, uint32_t type, uint32_t node_index) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || node_index == 0 || node_index >= vyr__graph_node_count(g)) return false;
        if (vyr__is_overtime_graph(g) && g->type != vyr_graph_overtime_blendfactor && g->type != vyr_graph_overtime_heat_response) return false;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        const uint32_t before = Revisions();
        vyr_editor::DeleteGraphNodeOf(CurveEditor(), editor->curves.current_graph, g, vyr__graph_node(g, node_index));
        return Revisions() != before;
    }
    // The context menu's "Curve" checkbox on a node: a straight node becomes curved with handles of
    // its own, a curved one straight with automatic handles again.
    bool CurveToggleCurve(vyr_effect_descriptor_s* d, uint32_t type, uint32_t node_index) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || node_index >= vyr__graph_node_count(g)) return false;
        if (vyr__is_overtime_graph(g) && g->type != vyr_graph_overtime_blendfactor && g->type != vyr_graph_overtime_heat_response) return false;
        vyr_attribute_node_s* n = vyr__graph_node(g, node_index);
        vyr_editor::WaitForPreviewStage(&editor->preview);
        const uint32_t before = Revisions();
        // The checkbox flips the bit; the door writes it.
        vyr_editor::ApplyGraphNodeCurve(CurveEditor(), editor->curves.current_graph, g, n->id, !(n->flags & VYR_NODE_CURVED));
        return Revisions() != before;
    }

    // The loop line of the graph's descriptor dragged to `length` and let go, with the graph's nodes
    // scaled along when `scale_nodes` (Ctrl held), as DrawGraphLoop drags it.
    bool CurveLoopDrag(vyr_effect_descriptor_s* d, uint32_t type, float length, bool scale_nodes) {
        const InterfaceFrame interface_frame{editor};
        vyr_graph_s* g = OpenGraph(d, type);
        if (!g || d->type == vyr_type_folder || !(d->common.loop_length > 0.0f)) return false;
        vyr_editor::OpenGraph* slot = editor->curves.current_graph;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        const uint32_t before = Revisions();
        slot->loop_length_at_drag_start = d->common.loop_length;
        vyr_editor::MoveGraphLoop(CurveEditor(), slot, d, length, scale_nodes);
        vyr_editor::EndGraphLoopDrag(CurveEditor(), slot, d);
        return Revisions() != before;
    }

    // ---- The gradient bar of an emitter's or ribbon's colour over life -------------------------------------
    vyr_graph_s* ColorGraph(vyr_effect_descriptor_s* d, uint32_t channel) {
        const uint32_t red = d->type == vyr_type_emitter ? (uint32_t)vyr_emitter_graph_overtime_red : (uint32_t)vyr_ribbon_graph_overtime_red;
        return vyr__get_effect_graph_by_index(d, red + channel);
    }
    // What the bar does at the end of a frame with an action, and the colour row's hand-in of it.
    bool FinishGradientAction(vyr_effect_descriptor_s* d, uint32_t action) {
        vyr_editor::RefreshGradient(Door(), &editor->preview.render, d);
        const uint32_t before = Revisions();
        vyr_editor::RecordGradientAction(Door(), d, action);
        return Revisions() != before;
    }
    // What the bar does at the end of a frame of a drag (a held stop, the picker): the step is shown.
    void GradientStep(vyr_effect_descriptor_s* d) {
        vyr_editor::RefreshGradient(Door(), &editor->preview.render, d);
        vyr_editor::ApplyColorEdit(Door(), d, vyr_change_tier_refresh, vyr_editor::EditStep_Live, "", false);
    }
    // The stop's colour chosen in the picker (any float) or, with `swatch`, from the palette.
    bool GradientStopColor(vyr_effect_descriptor_s* d, uint32_t stop, const float rgb[3], bool swatch) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::SetGradientStopColor(ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2), stop, rgb);
        if (swatch) return FinishGradientAction(d, vyr_editor::GradientAction_Picked);
        GradientStep(d); // the picker's frames show the colour at once
        return FinishGradientAction(d, vyr_editor::GradientAction_Adjusted);
    }
    bool GradientAddStop(vyr_effect_descriptor_s* d, float time, const float rgb[3]) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::AddGradientStop(ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2), time, rgb);
        return FinishGradientAction(d, vyr_editor::GradientAction_Added);
    }
    bool GradientDeleteStop(vyr_effect_descriptor_s* d, uint32_t stop) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::DeleteGradientStop(ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2), stop);
        return FinishGradientAction(d, vyr_editor::GradientAction_Deleted);
    }
    // A stop dragged to `time` over `frames` interface frames (evenly between its time and `time`) and
    // let go in the last; the bar follows the stop by its time as it passes others.
    bool GradientMoveStop(vyr_effect_descriptor_s* d, uint32_t stop, float time, uint32_t frames = 1) {
        vyr_graph_s* graphs[3] = {ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2)};
        vyr_vector_t<float> times = {};
        vyr_editor::GetGradientTimes(graphs, &times);
        const bool known = stop < times.size;
        float at_time = known ? times.data[stop] : 0.0f;
        times.free();
        if (!known) return false;
        if (frames == 0) frames = 1;
        const float from = at_time;
        for (uint32_t k = 1;; ++k) {
            const InterfaceFrame interface_frame{editor};
            const float t = k == frames ? time : from + (time - from) * (float)k / (float)frames;
            vyr_editor::GetGradientTimes(graphs, &times);
            uint32_t at = 0;
            while (at < times.size && times.data[at] != at_time) ++at;
            times.free();
            vyr_editor::WaitForPreviewStage(&editor->preview);
            if (vyr_editor::MoveGradientStop(graphs[0], graphs[1], graphs[2], at, t)) at_time = t;
            GradientStep(d);
            if (k >= frames) return FinishGradientAction(d, vyr_editor::GradientAction_Moved);
        }
    }
    bool GradientFlip(vyr_effect_descriptor_s* d) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::FlipGradient(ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2));
        return FinishGradientAction(d, vyr_editor::GradientAction_Flipped);
    }
    bool GradientReset(vyr_effect_descriptor_s* d) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        vyr_editor::ResetGradient(ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2));
        return FinishGradientAction(d, vyr_editor::GradientAction_Reset);
    }
    // A preset applied as the presets popup shows it under the sliders' hue, brightness,
    // saturation and contrast.
    bool GradientPreset(vyr_effect_descriptor_s* d, uint32_t preset, const vyr_editor::PresetAdjustment& adjustment = {}) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::WaitForPreviewStage(&editor->preview);
        editor->colours.preset_adjustment = adjustment;
        vyr_editor::ApplyPresetGradient(&editor->colours, preset, ColorGraph(d, 0), ColorGraph(d, 1), ColorGraph(d, 2));
        return FinishGradientAction(d, vyr_editor::GradientAction_PresetApplied);
    }
    // The copy button: the gradient into the editor's gradient clipboard.
    void GradientCopy(vyr_effect_descriptor_s* d) {
        for (uint32_t c = 0; c < 3; c++) {
            if (editor->colours.clipboard[c].nodes.bucket_size == 0) vyr__init_graph(&editor->colours.clipboard[c], 8);
            vyr__copy_graph(ColorGraph(d, c), &editor->colours.clipboard[c], false);
        }
        editor->colours.clipboard_filled = true;
    }
    // The paste button: the clipboard's gradient (whose channels may hold nodes at other times) into `d`'s.
    bool GradientPaste(vyr_effect_descriptor_s* d) {
        if (!editor->colours.clipboard_filled) return false;
        vyr_editor::WaitForPreviewStage(&editor->preview);
        for (uint32_t c = 0; c < 3; c++) vyr__copy_graph(&editor->colours.clipboard[c], ColorGraph(d, c), false);
        vyr_editor::RefreshGradient(Door(), &editor->preview.render, d);
        return FinishGradientAction(d, vyr_editor::GradientAction_Pasted);
    }

    // ---- The hue rows -----------------------------------------------------------------------------------------
    // The emitter's "Hue" slider let go at `hue` (ParticleHue).
    bool EmitterHue(vyr_effect_descriptor_s* emitter, float hue) {
        if (!vyr__get_library_graph_list(emitter->library, emitter->common.graph_list)) return false;
        return HueLetGo(emitter, hue, vyr_editor::EditRecord_Color);
    }
    // The effect's "Hue" slider let go at `hue` (EffectGlobalHue).
    bool EffectHue(vyr_effect_descriptor_s* effect, float hue) { return HueLetGo(effect, hue, vyr_editor::EditRecord_EffectHue); }
    // What a hue row hands the door when its slider is let go at `hue`: the door writes the hue,
    // re-tints and records; true when a revision was added.
    bool HueLetGo(vyr_effect_descriptor_s* d, float hue, vyr_editor::EditRecord record) {
        const InterfaceFrame interface_frame{editor};
        const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor->history, d);
        if (!data) return false;
        vyr_editor::Edit edit;
        edit.step = vyr_editor::EditStep_Done;
        edit.descriptor = d;
        edit.tier = vyr_change_tier_refresh;
        edit.record = record;
        edit.text = "Hue was adjusted.";
        edit.hue = hue;
        edit.color_factor = data->color_factor;
        edit.hue_write = vyr_editor::EditHueWrite{d, hue, data->color_factor};
        edit.derive = vyr_editor::EditDerive_GpuRows;
        edit.gpu = vyr_editor::EditGpu_ColorRamps | vyr_editor::EditGpu_Properties;
        return vyr_editor::ApplyEdit(Door(), edit).recorded;
    }

    // ---- Viewport gizmos -------------------------------------------------------------------------------------
    // The edited emitter's position gizmo dragged along x (axis 0) or y (axis 1) by about `by` and
    // let go, in frames of UpdateGizmoInteraction with the camera ten units in front of the effect.
    bool GizmoMoveEmitter(uint32_t axis, float by) {
        vyr_effect_descriptor_s* emitter = editor->selection.edited_emitter ? editor->selection.edited_emitter : editor->selection.edited_ribbon;
        if (!emitter) return false;
        editor->preview.effect_position = {0, 0, 0};
        const vesk_vec3 centre = {emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z};
        editor->preview.camera.position = {centre.x, centre.y, centre.z + 10.0f};
        const uint32_t before = Revisions();
        const float along = 0.75f; // on the arrow: the gizmo is 1.5 long ten units away
        GizmoFrame(axis == 0 ? centre.x + along : centre.x, axis == 0 ? centre.y : centre.y + along, centre.z, true, true);
        GizmoFrame(axis == 0 ? centre.x + along + by : centre.x + 0.1f, axis == 0 ? centre.y + 0.1f : centre.y + along + by, centre.z, true, false);
        GizmoFrame(axis == 0 ? centre.x + along + by : centre.x + 0.1f, axis == 0 ? centre.y + 0.1f : centre.y + along + by, centre.z, false, false);
        return Revisions() != before;
    }
    void GizmoFrame(float x, float y, float z, bool down, bool pressed) {
        const InterfaceFrame interface_frame{editor};
        vyr_editor::emitter_gizmo_frame_t frame = {};
        frame.widget_toggle = frame.preview_drawn = frame.preview_hovered = true;
        frame.ray_origin = {x, y, z + 10.0f};
        frame.ray_direction = {0, 0, -1};
        frame.button_down = down, frame.button_pressed = pressed;
        vyr_editor::UpdateGizmoInteraction(vyr_editor::GizmoContextOf(editor), &editor->gizmos.emitter_gizmo, frame);
    }
    // The path tools' "set the offset to this node" on the edited emitter's path, in the path edit mode.
    bool PathOffsetToNode(int32_t node) {
        const InterfaceFrame interface_frame{editor};
        const vyr_editor::PathToolContext tools = vyr_editor::PathToolContextOf(editor);
        vyr_editor::SetPathEditMode(tools, vyr_editor::vyr_editor_path_mode_emitter);
        vyr_emitter_path_s* path = vyr_editor::GetCurrentEditingPath(tools);
        const uint32_t before = Revisions();
        if (path) vyr_editor::SetPathOffsetToNode(tools, path, node);
        vyr_editor::SetPathEditMode(tools, vyr_editor::vyr_editor_path_mode_none);
        return Revisions() != before;
    }

    // ---- Edit > Undo and Edit > Redo on what is selected ----------------------------------------------------
    void Undo() {
        const InterfaceFrame interface_frame{editor};
        editor->library_pane.menu_command_done = false; // a new frame: the command guard is open
        vyr_editor::LibraryContext library_context = vyr_editor::LibraryContextOf(editor);
        vyr_editor::MenuUndo(library_context);
    }
    void Redo() {
        const InterfaceFrame interface_frame{editor};
        editor->library_pane.menu_command_done = false;
        vyr_editor::LibraryContext library_context = vyr_editor::LibraryContextOf(editor);
        vyr_editor::MenuRedo(library_context);
    }

    // The number of revisions of the edited effect's history.
    uint32_t Revisions() {
        vyr_effect_descriptor_s* effect = editor->selection.edited_effect;
        const vyr_editor::EmitterData* data = effect ? vyr_editor::GetEmitterData(&editor->history, effect) : nullptr;
        return data ? data->revisions.size : 0;
    }
};

} // namespace test_kit
