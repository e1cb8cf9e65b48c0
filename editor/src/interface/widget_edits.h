// How a widget tells the edit door what it did in this frame: the GUI library is asked whether the
// widget drawn last was edited in this frame or let go after an edit, and the answer becomes the
// step of the Edit the widget hands in. Only widgets ask; the door and the history never read the
// GUI's state.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

#include "document/edit_door.h"

namespace vyr_editor {

struct GraphChange;

// Each edit below is handed to the door through an EditContext (what a pane made of the records it
// reaches).

// When a widget's edit reaches the door.
enum vyr_change_trigger : uint32_t {
    vyr_change_trigger_edited = 0,      // the widget drawn last was edited in this frame (every step of a drag)
    vyr_change_trigger_deactivated = 1, // the widget drawn last was let go after an edit
    vyr_change_trigger_always = 2,      // the caller decided that an edit happened
    vyr_change_trigger_let_go = 3,      // the widget drawn last was let go after an edit its live steps showed: recorded only
    vyr_change_trigger_held = 4,        // one entry a frame: live while the widget drawn last is held and edited, finished when it is let go
};

// The step of the edit the widget drawn last made under `trigger`: false when it made none.
bool WidgetEditStep(vyr_change_trigger trigger, EditStep* step);

// A finished property edit of `key` of `descriptor` at `tier`, recording the key's line (named `name`).
Edit PropertyEditOf(vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, const char* name = "");

// A value as the library's text writes it ("%f", "%u", "%d", in every process locale), for the door to write.
using ValueText = vyr_str_t<64>;
ValueText FloatText(float value);
ValueText UIntText(uint32_t value);
ValueText IntText(int32_t value);

// A finished property edit of `key` of `descriptor` whose new value the door writes: `value` as the
// library's text, recording the key's line (named `name`).
Edit PropertyValueEditOf(vyr_effect_descriptor_s* descriptor, const char* key, const char* value, vyr_change_tier tier, const char* name = "");

// A finished edit of several values of `descriptor` that the door writes (`values`, one for each of
// `keys`, as the library's text), recorded as one revision of their lines named `name`, its value shown
// as `value_text`.
Edit PropertiesValueEditOf(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, const char* const* values, uint32_t count,
                           const char* name, const char* value_text);

// One entry a frame for the widget drawn last, which drew a copy of its value and put it in `edit`
// (a key's text, a graph's node, a force...): while it is held and edited, the door writes it and
// the preview runs on as it is; when it is let go, the door writes it once more and takes `edit` as
// it is (recorded, shown by its tier). True on the release.
bool HandHeldEdit(const EditContext& context, Edit edit);

// Hands a widget's edit of the selection's descriptor at `step` to the door, recording nothing (the
// caller records it). `graph` is the edited graph or null.
void ApplyWidgetEdit(const EditContext& context, vyr_change_tier tier, EditStep step, vyr_graph_s* graph);

// Hands the edit of the widget drawn last to the door when its trigger holds (ApplyWidgetEdit); true
// when the trigger held.
bool ProcessChange(const EditContext& context, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph);

// A finished property edit whose new value the door writes: `value` as the library's text of `key`,
// recorded as the revision of `key` of `descriptor` (named `name`, its value shown as `value_override`
// when not empty). True when a revision was added.
bool ApplyPropertyValue(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* value, vyr_change_tier tier,
                        const char* name = "", const char* value_override = "");

// A finished edit of several values of `descriptor`, recorded as one revision of the lines of `keys`
// named `name`, its value shown as `value_text`; `graph` is a graph the edit changed, or null. True
// when a revision was added.
bool ApplyPropertiesEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const* keys, uint32_t key_count,
                         const char* name, const char* value_text, vyr_graph_s* graph = nullptr);

// A finished edit of whole graphs of `descriptor`, recorded as one revision of `graphs` described by
// `text`; `graph` is the graph whose derived values the door updates, or null. True when a revision
// was added.
bool ApplyGraphsEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_graph_s* const* graphs,
                     uint32_t graph_count, const char* text, vyr_graph_s* graph);

// An edit after which the preview restarts the effect from its start, recording nothing (the edit
// itself was handed in already).
void ApplyRestartEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor);

// A library command's change, written already, handed to the door (ApplyLibraryEdit) recording
// nothing: the library is marked unsaved and the preview shows the change as `show` says, a restart
// brought to `restart_ms`.
void ApplyLibraryChange(const EditContext& context, EditShow show = EditShow_None, float restart_ms = 0.0f);

// An edit of `descriptor`'s `graph` at `step` (the curve editor's node, handle and menu edits): the
// door derives the graph, shows the edit unless it was shown already and, when it is finished,
// records the graph by `change` (nothing when `change` or `descriptor` is null). True when a revision
// was added.
bool ApplyGraphEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph,
                    const GraphChange* change);

// An edit of the setting `key` of `descriptor`'s `graph` (oscillator, easing, Bezier sampling) at
// `step`, recorded as that setting when it is finished (named `name`, its value shown as
// `value_override` when not empty; nothing without a descriptor). True when a revision was added.
bool ApplyGraphSettingEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph,
                           const char* key, const char* name = "", const char* value_override = "");
// The same for the edit of the widget drawn last, handed to the door when its trigger holds; true
// when the trigger held.
bool ProcessGraphSettingEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, vyr_change_trigger trigger,
                             vyr_graph_s* graph, const char* key);

// An edit of the colour-over-life graphs of `descriptor` at `step` (the gradient bar), recorded as one
// revision described by `text` when it is finished; with `colors_set` the colours were set anew, and
// the hue rows' colour copies start again from them. True when a revision was added.
bool ApplyColorEdit(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, EditStep step, const char* text,
                    bool colors_set);

// The undoable widgets (undoable_widgets.cpp).
// The widgets bind a GUI control to a value inside the descriptor named by its property key: every
// edit goes to change processing with the key's tier, and a finished edit that changed the value
// becomes one revision, described with `name` (the key when empty). Each returns true when it
// recorded a revision (the checkbox: when its click was processed). Each hands its edit to the door
// through `context` and reads the key's tier from `properties`.
// A float drag of `value` with the speed, limits and printf format given; a drag of an unsigned
// 32-bit value with the speed and limits given; a checkbox showing and toggling the bits `flag` of a
// flags word.
bool DragFloatProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                       const char* label, float* value, float speed, float min, float max, const char* format, const char* name);
bool DragUIntProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                      const char* label, uint32_t* value, float speed, uint32_t min, uint32_t max, const char* name);
// DragUIntProperty whose copy is brought into `min`..`max` before the door writes it, a typed value too.
bool DragUIntPropertyInRange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* label,
                             uint32_t* value, float speed, uint32_t min, uint32_t max, const char* name);
// The widgets draw a copy of the value and hand the door its text: a drag one entry a frame (written,
// not shown, while held; recorded once, when let go), a checkbox one when clicked, shown as `show` says.
bool CheckboxFlagProperty(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key,
                          const char* label, uint32_t* flags, uint32_t flag, const char* name, EditShow show = EditShow_Tier);

// The text of a widget label as it is shown: up to its "##" (the whole text when it has none).
vyr_str_t<64> ShownLabel(const char* label);

} // namespace vyr_editor
