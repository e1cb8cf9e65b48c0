// How a widget tells the edit door what it did in this frame: the GUI library is asked whether the
// widget drawn last was edited in this frame or let go after an edit, and the answer becomes the
// step of the Edit the widget hands in. Only widgets ask; the door and the history never read the
// GUI's state.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

#include "history/edit_door.h"

namespace vyr_editor {

struct Editor;
struct GraphChange;

// When a widget's edit reaches the door.
enum vyr_change_trigger : uint32_t {
    vyr_change_trigger_edited = 0,      // the widget drawn last was edited in this frame (every step of a drag)
    vyr_change_trigger_deactivated = 1, // the widget drawn last was let go after an edit
    vyr_change_trigger_always = 2,      // the caller decided that an edit happened
};

// The step of the edit the widget drawn last made under `trigger`: false when it made none.
bool WidgetEditStep(vyr_change_trigger trigger, EditStep* step);

// Hands a widget's edit of the selection's descriptor at `step` to the door, recording nothing (the
// caller records it). `graph` is the edited graph or null.
void ApplyWidgetEdit(Editor* editor, vyr_change_tier tier, EditStep step, vyr_graph_s* graph);

// Hands the edit of the widget drawn last to the door when its trigger holds (ApplyWidgetEdit); true
// when the trigger held.
bool ProcessChange(Editor* editor, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph);

// A property row's edit: the edit of the widget drawn last, handed to the door when its trigger holds,
// with the revision of `key` of `descriptor` (named `name`, its value shown as `value_override` when
// not empty) recorded when the edit is finished; true when the trigger held.
bool ProcessPropertyEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, vyr_change_trigger trigger,
                         const char* name = "", const char* value_override = "");

// A finished property edit the caller decided on (a choice made, a button pressed), handed to the door
// with the revision of `key` of `descriptor`; `graph` is a graph the edit changed, or null. True when
// a revision was added.
bool ApplyPropertyEdit(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, const char* name = "",
                       const char* value_override = "", vyr_graph_s* graph = nullptr);

// A finished edit of an emitter's forces, handed to the door with the forces' revision described by
// `text` (with the noise settings when `noise`); `graph` is a graph the edit changed, or null.
bool ApplyForcesEdit(Editor* editor, vyr_effect_descriptor_s* emitter, vyr_change_tier tier, const char* text, bool noise = false,
                     vyr_graph_s* graph = nullptr);
// A force row's edit: the edit of the widget drawn last, handed to the door when its trigger holds,
// with the forces' revision described by `text` when it is finished; true when the trigger held.
bool ProcessForcesEdit(Editor* editor, vyr_effect_descriptor_s* emitter, vyr_change_tier tier, vyr_change_trigger trigger, const char* text);

// Appends a graph edit to a section's queue when the widget drawn last was let go after an edit, or
// always with `force`.
void QueueGraphChange(vyr_vector_t<GraphChange>* queue, uint32_t kind, uint32_t graph_type, const vyr_attribute_node_s& node, bool force,
                      bool angles);

} // namespace vyr_editor
