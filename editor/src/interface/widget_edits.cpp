// The widgets' side of the edit door: what the GUI library says the widget drawn last did.
#include "interface/widget_edits.h"

#include <stddef.h>
#include <string.h>

#include <imgui.h>

#include "document/history.h"

namespace vyr_editor {

// Turns what the last submitted ImGui item did into an EditStep, and builds the Edit records that
// carry a change to the edit door. The file-local helpers fill in descriptor, tier, record kind
// and keys; the public functions add the step, values, graph or text, then hand the record in or
// return it to the caller. The functions that take a trigger, and HandHeldEdit, query the GUI
// through WidgetEditStep, so they must be called before another item is submitted. The others take
// the step from their caller or settle it without asking the GUI.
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
    case vyr_change_trigger_held:
        // The release is tested before the edit because both can be true in one frame, and testing
        // the edit first would report that frame as live and lose the finish. A drag that moves,
        // rests, moves and is let go gives Live, false, Live, Done.
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            *step = EditStep_Done; // the release, whether or not its frame moved the value too
            return true;
        }
        if (!ImGui::IsItemEdited()) return false;
        *step = EditStep_Live;
        return true;
    case vyr_change_trigger_let_go:
        // Same query as the deactivated trigger, but the step differs: Shown tells the door that
        // the live steps have already displayed this value.
        if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
        *step = EditStep_Shown;
        return true;
    default:
        // `*step` is written only on the paths that return true, so after false the caller's value
        // is unchanged.
        return false;
    }
}

namespace {

// Hands `edit` to the door; true when a revision was added.
bool hand_in(const EditContext& context, const Edit& edit) { return ApplyEdit(context, edit).recorded; }

// Hands `edit` in at the step the widget drawn last made under `trigger`; false when it made none.
bool hand_in_at(const EditContext& context, vyr_change_trigger trigger, Edit edit) {
    // `edit` is a by-value copy, so the step can be written straight into it without touching the
    // caller's record.
    if (!WidgetEditStep(trigger, &edit.step)) return false;
    // The door's answer is dropped: the result here says that the trigger held, not that a
    // revision was added.
    hand_in(context, edit);
    return true;
}

// An edit of `descriptor` at `tier` that records as `record` says.
Edit edit_of(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditRecord record) {
    // Fields not set here, among them the step and how the edit is shown, keep Edit's defaults
    // until a caller overrides them.
    Edit edit;
    edit.tier = tier;
    edit.descriptor = descriptor;
    edit.record = record;
    return edit;
}

// A property edit, recording `key` when it is finished.
Edit property_edit(vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, const char* name, const char* value_override) {
    Edit edit = edit_of(descriptor, tier, EditRecord_Property);
    edit.key = key;
    edit.name = name;
    edit.value_override = value_override;
    return edit;
}

// A property-batch edit, recording the lines of `keys` when it is finished.
Edit properties_edit(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, uint32_t key_count, const char* name,
                     const char* value_text) {
    Edit edit = edit_of(descriptor, tier, EditRecord_Properties);
    edit.keys = keys;
    edit.key_count = key_count;
    edit.name = name;
    // A batch has no single value to display, so the caller's summary text goes into the field a
    // single property uses for its override.
    edit.value_override = value_text;
    return edit;
}

} // namespace

Edit PropertyEditOf(vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, const char* name) {
    return property_edit(descriptor, key, tier, name, "");
}

ValueText FloatText(float value) {
    ValueText text;
    // "%f" keeps six decimals: 0.25 becomes "0.250000", while 0.0000001 becomes "0.000000", so a
    // smaller difference is lost in the text. The longest finite float takes 47 characters with
    // its sign.
    text.Setf("%f", (double)value);
    return text;
}

ValueText UIntText(uint32_t value) {
    ValueText text;
    text.Setf("%u", value);
    return text;
}

ValueText IntText(int32_t value) {
    ValueText text;
    text.Setf("%d", value);
    return text;
}

Edit PropertyValueEditOf(vyr_effect_descriptor_s* descriptor, const char* key, const char* value, vyr_change_tier tier, const char* name) {
    Edit edit = property_edit(descriptor, key, tier, name, "");
    // This is the sole difference from PropertyEditOf, which leaves `value` at its default.
    edit.value = value;
    return edit;
}

Edit PropertiesValueEditOf(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, const char* const* values, uint32_t count,
                           const char* name, const char* value_text) {
    Edit edit = properties_edit(descriptor, tier, keys, count, name, value_text);
    edit.values = values;
    return edit;
}

bool HandHeldEdit(const EditContext& context, Edit edit) {
    // Overwrites whatever step the caller put in `edit`; with no edit and no release in this
    // frame, nothing reaches the door.
    if (!WidgetEditStep(vyr_change_trigger_held, &edit.step)) return false;
    // Applies to live frames alone; on the release `edit.show` stays as the caller chose it.
    if (edit.step == EditStep_Live) edit.show = EditShow_None;
    ApplyEdit(context, edit);
    // Reports the release itself, whether or not the door added a revision, unlike the functions
    // that return `recorded`.
    return edit.step == EditStep_Done;
}

void ApplyWidgetEdit(const EditContext& context, vyr_change_tier tier, EditStep step, vyr_graph_s* graph) {
    const Selection& selection = *context.selection;
    // The first one set wins, in the order emitter, ribbon, effect: with both an emitter and an
    // effect set, the edit goes to the emitter. With neither emitter nor ribbon, the effect
    // pointer is passed on as it is, null included.
    Edit edit = edit_of(selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon ? selection.edited_ribbon : selection.edited_effect,
                        tier, EditRecord_None);
    edit.step = step;
    edit.graph = graph;
    hand_in(context, edit);
}

bool ProcessChange(const EditContext& context, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph) {
    // Live is just a starting value; WidgetEditStep replaces it whenever it returns true.
    EditStep step = EditStep_Live;
    if (!WidgetEditStep(trigger, &step)) return false;
    ApplyWidgetEdit(context, tier, step, graph);
    return true;
}

bool ApplyPropertyValue(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* value, vyr_change_tier tier,
                        const char* name, const char* value_override) {
    Edit edit = property_edit(descriptor, key, tier, name, value_override);
    edit.value = value;
    return hand_in(context, edit);
}

bool ApplyPropertiesEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, uint32_t key_count,
                         const char* name, const char* value_text, vyr_graph_s* graph) {
    Edit edit = properties_edit(descriptor, tier, keys, key_count, name, value_text);
    edit.graph = graph;
    return hand_in(context, edit);
}

bool ApplyGraphsEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_graph_s* const* graphs,
                     uint32_t graph_count, const char* text, vyr_graph_s* graph) {
    Edit edit = edit_of(descriptor, tier, EditRecord_Graphs);
    // `graph` and `graphs` are separate fields: naming a graph here does not add it to the list
    // that is recorded.
    edit.graph = graph;
    edit.graphs = graphs;
    edit.graph_count = graph_count;
    edit.text = text;
    return hand_in(context, edit);
}

bool ApplyGraphEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph,
                    const GraphChange* change) {
    // Recording needs both the descriptor and the change. If either is null the edit is still
    // handed in with its step and graph, but leaves no revision.
    Edit edit = edit_of(descriptor, tier, descriptor && change ? EditRecord_Graph : EditRecord_None);
    edit.step = step;
    edit.graph = graph;
    if (change) edit.graph_change = *change;
    return hand_in(context, edit);
}

// A graph-setting edit, recording `key` of `graph` when it is finished.
static Edit graph_setting_edit(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_graph_s* graph, const char* key, const char* name,
                               const char* value_override) {
    // Without a descriptor the setting edit still goes to the door, as one that records nothing.
    Edit edit = edit_of(descriptor, tier, descriptor ? EditRecord_GraphProperty : EditRecord_None);
    edit.graph = graph;
    edit.key = key;
    edit.name = name;
    edit.value_override = value_override;
    return edit;
}

bool ApplyGraphSettingEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph,
                           const char* key, const char* name, const char* value_override) {
    Edit edit = graph_setting_edit(descriptor, tier, graph, key, name, value_override);
    edit.step = step;
    return hand_in(context, edit);
}

bool ProcessGraphSettingEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_change_trigger trigger,
                             vyr_graph_s* graph, const char* key) {
    // The edit is built before the trigger is checked, which is harmless because building it only
    // fills a local record. The empty name and override leave the revision's description to the
    // key and its value.
    return hand_in_at(context, trigger, graph_setting_edit(descriptor, tier, graph, key, "", ""));
}

bool ApplyColorEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, const char* text,
                    bool colors_set) {
    Edit edit = edit_of(descriptor, tier, EditRecord_Color);
    edit.step = step;
    edit.text = text;
    edit.refresh_color_copies = colors_set;
    return hand_in(context, edit);
}

void ApplyRestartEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor) {
    Edit edit = edit_of(descriptor, vyr_change_tier_restart, EditRecord_None);
    // A live step paired with an explicit restart: the preview starts over without this call
    // counting as a second finished edit.
    edit.step = EditStep_Live;
    edit.show = EditShow_Restart;
    hand_in(context, edit);
}

void ApplyLibraryChange(const EditContext& context, EditShow show, float restart_ms) {
    ApplyLibraryEdit(context, LibraryEdit(show, restart_ms));
}

vyr_str_t<64> ShownLabel(const char* label) {
    // A null label gives an empty string, so strstr and strlen below never receive null.
    if (!label) return vyr_str_t<64>();
    const char* end = strstr(label, "##");
    vyr_str_t<64> shown;
    // The precision limits the copy to the characters before the first "##": "Rate##emitter" gives
    // 4 and "Rate", "##id" gives 0 and an empty text. It is cast because "%.*s" expects an int.
    shown.Setf("%.*s", (int)(end ? end - label : (ptrdiff_t)strlen(label)), label);
    return shown;
}

} // namespace vyr_editor
