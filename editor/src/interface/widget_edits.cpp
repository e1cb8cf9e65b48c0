// The widgets' side of the edit door: what the GUI library says the widget drawn last did.
#include "interface/widget_edits.h"

#include <imgui.h>

#include "editor.h"

namespace vyr_editor {

bool WidgetEditStep(vyr_change_trigger trigger, EditStep* step) {
    switch (trigger) {
    case vyr_change_trigger_edited:
        if (!ImGui::IsItemEdited()) return false;
        *step = EditStep_Live; // its release is told by the deactivated trigger
        return true;
    case vyr_change_trigger_deactivated:
        if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
        *step = EditStep_Done;
        return true;
    case vyr_change_trigger_always:
        *step = EditStep_Done;
        return true;
    case vyr_change_trigger_let_go:
        if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
        *step = EditStep_Shown;
        return true;
    default:
        return false;
    }
}

void ApplyWidgetEdit(Editor* editor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph) {
    Edit edit;
    edit.step = step;
    edit.tier = tier;
    edit.graph = graph;
    const Selection& selection = editor->selection;
    edit.descriptor = selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon ? selection.edited_ribbon : selection.edited_effect;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
}

bool ProcessChange(Editor* editor, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph) {
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    ApplyWidgetEdit(editor, tier, step, graph);
    return true;
}

bool ProcessGraphEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph) {
    Edit edit;
    if (!WidgetEditStep(trigger, &edit.step)) return false;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.graph = graph;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
    return true;
}

// A property edit at `step`, recording `key` when it is finished.
static Edit property_edit(vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, EditStep step, const char* name,
                          const char* value_override) {
    Edit edit;
    edit.step = step;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.key = key;
    edit.record = EditRecord_Property;
    edit.name = name;
    edit.value_override = value_override;
    return edit;
}

bool ApplyPropertyEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, const char* name,
                       const char* value_override, vyr_graph_s* graph, uint32_t path_selector) {
    Edit edit = property_edit(descriptor, key, tier, EditStep_Done, name, value_override);
    edit.graph = graph;
    edit.path_selector = path_selector;
    EditContext context = EditContextOf(editor);
    return ApplyEdit(context, edit).recorded;
}

bool ApplyPropertyValue(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, const char* value, vyr_change_tier tier,
                        const char* name, const char* value_override) {
    Edit edit = property_edit(descriptor, key, tier, EditStep_Done, name, value_override);
    edit.value = value;
    EditContext context = EditContextOf(editor);
    return ApplyEdit(context, edit).recorded;
}

// A property-batch edit at `step`, recording the lines of `keys` when it is finished.
static Edit properties_edit(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, const char* const* keys, uint32_t key_count,
                            const char* name, const char* value_text) {
    Edit edit;
    edit.step = step;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.record = EditRecord_Properties;
    edit.keys = keys;
    edit.key_count = key_count;
    edit.name = name;
    edit.value_override = value_text;
    return edit;
}

bool ProcessPropertiesEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_change_trigger trigger,
                           const char* const* keys, uint32_t key_count, const char* name, const char* value_text) {
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, properties_edit(descriptor, tier, step, keys, key_count, name, value_text));
    return true;
}

bool ApplyPropertiesEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, uint32_t key_count,
                         const char* name, const char* value_text, vyr_graph_s* graph) {
    Edit edit = properties_edit(descriptor, tier, EditStep_Done, keys, key_count, name, value_text);
    edit.graph = graph;
    EditContext context = EditContextOf(editor);
    return ApplyEdit(context, edit).recorded;
}

bool ApplyGraphsEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_graph_s* const* graphs, uint32_t graph_count,
                     const char* text, vyr_graph_s* graph) {
    Edit edit;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.graph = graph;
    edit.record = EditRecord_Graphs;
    edit.graphs = graphs;
    edit.graph_count = graph_count;
    edit.text = text;
    EditContext context = EditContextOf(editor);
    return ApplyEdit(context, edit).recorded;
}

bool ProcessColorEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_change_trigger trigger, const char* text) {
    Edit edit;
    if (!WidgetEditStep(trigger, &edit.step)) return false;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.record = EditRecord_Color;
    edit.text = text;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
    return true;
}

bool ProcessEffectHueEdit(Editor* editor, vyr_effect_descriptor_s* effect, vyr_change_trigger trigger, float hue, float color_factor) {
    Edit edit;
    if (!WidgetEditStep(trigger, &edit.step)) return false;
    edit.tier = vyr_change_tier_refresh;
    edit.descriptor = effect;
    edit.record = EditRecord_EffectHue;
    edit.hue = hue;
    edit.color_factor = color_factor;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
    return true;
}

void ApplyRestartEdit(Editor* editor, vyr_effect_descriptor_s* descriptor) {
    Edit edit;
    edit.step = EditStep_Live;
    edit.tier = vyr_change_tier_restart;
    edit.descriptor = descriptor;
    edit.restart_from_start = true;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
}

bool ProcessPropertyEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, vyr_change_trigger trigger,
                         const char* name, const char* value_override) {
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, property_edit(descriptor, key, tier, step, name, value_override));
    return true;
}

// A forces edit at `step`.
static Edit forces_edit(vyr_effect_descriptor_s* emitter, vyr_change_tier tier, EditStep step, const char* text) {
    Edit edit;
    edit.step = step;
    edit.tier = tier;
    edit.descriptor = emitter;
    edit.record = EditRecord_Forces;
    edit.text = text;
    return edit;
}

bool ApplyForcesEdit(Editor* editor, vyr_effect_descriptor_s* emitter, vyr_change_tier tier, const char* text, bool noise, vyr_graph_s* graph) {
    Edit edit = forces_edit(emitter, tier, EditStep_Done, text);
    edit.noise = noise;
    edit.graph = graph;
    EditContext context = EditContextOf(editor);
    return ApplyEdit(context, edit).recorded;
}

bool ProcessForcesEdit(Editor* editor, vyr_effect_descriptor_s* emitter, vyr_change_tier tier, vyr_change_trigger trigger, const char* text,
                       vyr_graph_s* graph) {
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    Edit edit = forces_edit(emitter, tier, step, text);
    edit.graph = graph;
    EditContext context = EditContextOf(editor);
    ApplyEdit(context, edit);
    return true;
}

void QueueGraphChange(vyr_vector_t<GraphChange>* queue, uint32_t kind, uint32_t graph_type, const vyr_attribute_node_s& node, bool force,
                      bool angles) {
    if (!queue || (!force && !ImGui::IsItemDeactivatedAfterEdit())) return;
    queue->push_back(GraphChange{graph_type, kind, node, angles});
}

} // namespace vyr_editor
