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

bool ProcessPropertyEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, vyr_change_trigger trigger,
                         const char* name, const char* value_override) {
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    Edit edit;
    edit.step = step;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.key = key;
    edit.record = EditRecord_Property;
    edit.name = name;
    edit.value_override = value_override;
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
