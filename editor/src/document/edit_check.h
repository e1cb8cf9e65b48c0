// The door's checked mode: after each door entry (a value edit, undo, redo or a History jump) and
// each library command the document's derived data is derived afresh from the records alone and compared
// with what the entry's own derivation left: the two-node forms and oscillator caches of the graphs,
// the emitters' states and spawn-source marks, the ribbons' bucket keys, the maximum lives, the
// shape links and the GPU rows' ramp and image words, the colour lists' ramp rows, the context's
// compute nodes (the graph lookups) and the descriptors' paths. The preview's side (its GPU rows at
// the frame's drain) is checked by preview/gpu_rows_check.h.
//
// The mode is a switch of the process: every test program and fuzz target turns it on with a
// failure hook of its own (the test kit's fails the running test); the editor leaves it off. A
// difference is reported once per check, with the edit's kind and the first field that differs;
// nothing is aborted, and a check that finds nothing changes nothing.
#pragma once

#include <stdint.h>

#include "document/edit_door.h"

namespace vyr_editor {

// Where the checked mode reports a difference: `message` names the edit and the first field that differs.
typedef void (*EditCheckFailure)(void* user, const char* message);

// The checked mode's switch, where it reports, and how often it looked and found a difference.
struct EditCheckMode {
    bool on = false;
    EditCheckFailure failure = nullptr; // null: the message goes to stderr
    void* user = nullptr;
    uint64_t checks = 0;   // checks made (door entries and drains)
    uint64_t failures = 0; // checks that found a difference
};

// Turns the checked mode on or off; differences go to `failure` (null: printed to stderr).
void SetEditCheckMode(bool on, EditCheckFailure failure = nullptr, void* user = nullptr);
// The mode as it stands, with its counts.
const EditCheckMode& EditCheck();
// Whether the checked mode is on.
bool EditCheckIsOn();
// Counts a check made outside the door (the preview's drain).
void CountEditCheck();
// Reports a difference the checked mode found: counted, then handed to the failure hook.
void ReportEditCheckFailure(const char* message);

// After the outermost door entry `edit` (in the checked mode; nothing otherwise): the derived data of
// the root effects a value edit or a revision move reaches and the selected effect's, the context's
// compute nodes and the library's paths, derived afresh and compared; true when nothing differs. A
// library command may hand the door several entries, the last deriving for all of them: its entries
// are checked together, over every root of the library, before the next value edit or revision
// move, or at the frame's drain (CheckPendingLibraryCommands).
bool CheckEditDerivedData(const EditContext& context, const Edit& edit);
// The library commands entered since the last check, checked whole (the preview's drain calls it
// first); true when nothing differs or none was entered.
bool CheckPendingLibraryCommands(const EditContext& context);

// The words "a value edit of ...", "a move of ... to revision N", "a library command ..." that name
// `edit` in the checked mode's messages.
void DescribeEdit(const Edit& edit, char* text, uint32_t capacity);

} // namespace vyr_editor
