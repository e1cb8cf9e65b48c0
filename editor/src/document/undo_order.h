// The one order behind Ctrl+Z: every undoable step of every kind (a revision of a root effect, a
// path snapshot of the path tools, a root effect or folder sent to the bin, an import) as it was made,
// so Undo takes the latest change of any kind and Redo walks back the steps undone. Steps name what
// they change by key, never by pointer; a step whose descriptor was freed, or whose history moved or
// was cut since, no longer matches the document and is passed over.
//
// Revisions stay per effect: Undo takes a revision step only of the edited root effect (a change of
// another effect that comes first holds back the steps behind it: Undo then steps the edited effect's
// own history), and in a path edit mode the edited path's snapshots come first (the path tools' own undo).
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct History;
struct TreeEdits;

// The kinds of step. Every switch over a kind names each one and has no default, so a new kind
// that a switch leaves out is a compiler warning (-Wswitch).
enum UndoStepKind : uint32_t {
    UndoStep_Revision = 0,     // a root effect moved from revision `from` to `to` by a commit
    UndoStep_PathSnapshot = 1, // a path slot's snapshot position moved from `from` to `to` by a path change
    UndoStep_Delete = 2,       // a root effect or folder went to the bin
    UndoStep_Import = 3,       // the import of one frame (its UndoImport, by id)
    UndoStepKind_Count = 4,    // the number of kinds; no step has it
};

// One step. `undone` is 0 while the step is in effect; an undone step holds the stamp of its undo,
// so Redo takes the step undone last.
struct UndoStep {
    UndoStepKind kind = UndoStep_Revision;
    uint32_t slot = 0;                 // the path slot of a path snapshot step
    uint64_t key = 0;                  // user-data key: the root effect, the path's emitter, the deleted descriptor; an import's id
    int32_t from = 0;                  // revision or snapshot position before the step
    int32_t to = 0;                    // after it
    uint64_t undone = 0;
};

// What one frame's import added: its Undo puts the roots in the bin and takes the shapes out, its Redo
// brings them back.
struct UndoImport {
    uint64_t id = 0;
    vyr_vector_t<uint64_t> roots = {};  // user-data keys of the effects and folders added as roots or into folders
    vyr_vector_t<uint64_t> shapes = {}; // keys of the shapes added to the library
};

struct UndoOrder {
    vyr_vector_t<UndoStep> steps = {};     // oldest first
    vyr_vector_t<UndoImport> imports = {}; // one per import step (owned)
    uint64_t stamp = 0;                    // the last undo stamp given
    uint64_t next_import = 1;
};

constexpr uint32_t kMaxUndoSteps = 4096; // the oldest steps go first; what they named stays in its own history

// What an undo or redo can reach now. Keys are user-data keys; 0 for none.
struct UndoReach {
    History* history = nullptr;             // the records, the bin and the order
    vyr_library_s* library = nullptr;       // where a restored descriptor is found again
    uint64_t edited_root = 0;               // the edited root effect
    uint64_t path_owner = 0;                // the emitter or ribbon whose path is edited in a path edit mode
    uint32_t path_slot = 0;                 // that path's slot
};

// The user-data key a prepared descriptor carries; 0 for none.
uint64_t DescriptorKey(const vyr_effect_descriptor_s* descriptor);

// A new step: the undone steps go (a change after an undo cuts the redo tail, of every kind), and past
// kMaxUndoSteps the oldest go.
void PushUndoStep(UndoOrder* order, const UndoStep& step);
// The import step of what this frame's import collected in `edits` (its lists are taken, empty after);
// nothing when it added no root.
void PushImportStep(UndoOrder* order, TreeEdits* edits);
// The import an import step names; null when it names none.
const UndoImport* ImportOf(const UndoOrder* order, const UndoStep& step);
// The live descriptors of an import: those shown in the library (`in_tree`) or those in the bin.
void ImportedDescriptors(const UndoReach& reach, const UndoImport& import, bool in_tree, vyr_vector_t<vyr_effect_descriptor_s*>* out);
// The step Undo takes: in a path edit mode the edited path's latest snapshot step, else the latest
// step in effect that still matches the document; VYR_NONE when none does or a revision of another
// effect comes first.
uint32_t PickUndoStep(const UndoOrder* order, const UndoReach& reach);
// The step Redo takes: the one undone last of those that match the document (so Redo walks back what
// Undo took, path changes included); VYR_NONE when none does.
uint32_t PickRedoStep(const UndoOrder* order, const UndoReach& reach);
// Notes that a step was undone (it gets the next stamp) or redone.
void MarkUndone(UndoOrder* order, uint32_t index);
void MarkRedone(UndoOrder* order, uint32_t index);
// The descriptor a delete step sent to the bin, while it is there; null otherwise.
vyr_effect_descriptor_s* BinnedDescriptor(const UndoReach& reach, const UndoStep& step);
// The descriptor a delete step names, shown in the library again after its undo; null otherwise.
vyr_effect_descriptor_s* RestoredDescriptor(const UndoReach& reach, const UndoStep& step);

// A root effect moved from revision `from` to `to` (undo, redo, a History jump): the steps it
// crossed are undone (latest first) or redone.
void NoteRevisionMove(UndoOrder* order, uint64_t key, int32_t from, int32_t to);
// The same for a path slot's snapshot position.
void NotePathMove(UndoOrder* order, uint64_t key, uint32_t slot, int32_t from, int32_t to);
// The slot's oldest snapshot was dropped: its steps' positions move down one.
void ShiftPathSteps(UndoOrder* order, uint64_t key, uint32_t slot);
// The slot's snapshot steps go: leaving the path edit mode folded them into one revision.
void ForgetPathSteps(UndoOrder* order, uint64_t key, uint32_t slot);
// Empties the order (the library it named is replaced); the memory is kept.
void ClearUndoOrder(UndoOrder* order);
void FreeUndoOrder(UndoOrder* order);

} // namespace vyr_editor
