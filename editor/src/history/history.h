// The revision history: the editor's record of each descriptor of the open library with its undo
// history and base snapshot, what is selected for editing, and the emitter clipboard. Edits to the
// document go through this subsystem, so undo has one door; the change processing that records
// them and replays them is not built yet.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

struct Editor;

// One recorded change of an effect: what changed, the state before and after.
struct vyr_effect_change_t {
    uint64_t descriptor_key = 0;
    uint32_t change_type = 0;
    uint32_t graph_index = 0;
    float value_before = 0.0f;
    float value_after = 0.0f;
    float weight = 1.0f; // the one field that is not zero by default
    vyr_str_t<128> description;
};

// The editor's record of one descriptor: its revision history and the base snapshot it starts from.
struct EmitterData {
    vyr_effect_descriptor_s* descriptor;
    uint64_t user_data_key;
    vyr_vector_t<vyr_effect_change_t> revisions; // undo history, oldest first
    uint32_t revision_index;                     // the revision shown
    uint32_t saved_revision;                     // the revision the library file holds
    vyr_stream_s base_snapshot;                  // the descriptor's saved state at the first revision
    vyr_vector_t<vyr_vec3_t> path_undo;          // undo slots of the descriptor's path
};

// The emitter whose properties were copied.
struct EmitterPropertiesClipboard {
    vyr_effect_descriptor_s* emitter;
    uint64_t key;
    uint32_t kind;
};

struct History {
    vyr_storage_map_t<EmitterData> emitter_data = {};     // by the descriptor's user-data key
    vyr_effect_descriptor_s* history_snapshot = nullptr;  // the edited effect at the revision the History tab previews
    EmitterPropertiesClipboard emitter_properties_clipboard = {};
};

// What is selected for editing; every pointer is into the open library.
struct Selection {
    vyr_effect_descriptor_s* edited_effect = nullptr;
    vyr_effect_descriptor_s* edited_emitter = nullptr;
    vyr_effect_descriptor_s* edited_ribbon = nullptr;
    EmitterData* edited_emitter_data = nullptr;
};

// Where a restarted preview effect starts.
enum RestartFrom : int32_t {
    RestartFrom_Start = 0,     // time 0
    RestartFrom_PlayStart = 1, // the edited effect's play start time
};

// Releases the revision histories and base snapshots held in emitter_data; the map stays.
void FreeAllUserData(History* history);
// Releases every record kept for the open library's descriptors, the map and the history preview's
// copy included; nothing stays selected through them.
void ReleaseLibraryUserData(History* history, Selection* selection);
// Marks every effect's current revision as the saved one.
void MarkEffectVersionsSaved(History* history);
// Forgets the emitter whose properties were copied.
void ResetClipboard(History* history);
// Gives back everything the history holds.
void ReleaseHistory(History* history);

// Clears the preview stage and the edited effect, emitter, ribbon, path node and path.
void UnSetCurrentEffect(Editor* editor);
// Restarts the preview effect.
void RestartEffect(Editor* editor, RestartFrom from);
// Shows the open library's name and unsaved state in the window title.
void UpdateLibraryLabel(Editor* editor);

} // namespace vyr_editor
