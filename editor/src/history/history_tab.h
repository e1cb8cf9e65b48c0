// The "History" window: the edited effect's revisions, each of which a click restores, previews in
// the preview stage, adds to the library as a new effect, or uses to select what it changed.
#pragma once

#include <stdint.h>

#include "document/history.h"
#include "vesk/vesk.h"

namespace vyr_editor {

// What the History window keeps between frames.
struct HistoryTab {
    bool scrolled = false;           // the list was scrolled to its end since the window was last hidden
    bool snapshot_previewed = false; // the preview shows a revision's copy (History::history_snapshot)
};

struct Editor;
struct HistoryTabContext;

// The History window; false while its tab is not the shown one.
bool DrawHistoryTab(Editor* editor);
// The rows' actions (history/history_tab_context.h holds what they reach).
// Moves the root effect to `revision` (an undo or a redo) and restarts the preview.
void JumpToRevision(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision);
// Shows a copy of the effect at `revision` in the preview, placed in view by its camera settings;
// the effect stays at its current revision.
void PreviewRevision(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision);
// Adds a copy of the effect at `revision` as a new root effect under a free name and selects it;
// null when it cannot.
vyr_effect_descriptor_s* AddRevisionAsEffect(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision);
// Selects the emitter or effect a revision changed (and opens its graph); nothing when it is gone or hidden.
void SelectRevisionTarget(HistoryTabContext& context, const vyr_effect_change_t& change);

} // namespace vyr_editor
