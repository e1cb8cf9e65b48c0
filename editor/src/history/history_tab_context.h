// What the History window's rows reach: the edit door's context (the document, the selection, the
// history and the queue), the window's own state, and the few records of other panes a row reads or
// sets. The composition root (app/composition.h) makes it once a frame for the window; the row
// actions (history_tab.h) take it instead of the whole editor.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct Curves;
struct HistoryTab;
struct Interface;
struct LibraryPane;
struct PaneLayer;
struct Settings;

struct HistoryTabContext {
    EditContext edit;          // what a row moves the effect through (undo, redo) and restarts the preview with
    HistoryTab* tab;           // the window's own state
    PaneLayer* panes;          // the dock the window is a tab of
    bool preview_runs;         // the preview has a stage a revision's copy can be shown on
    Curves* curves;            // the graph a revision changed, opened when it is selected
    LibraryPane* library_pane; // scrolled to its end when a revision is added as an effect
    const Interface* ui;       // the tooltips' texts
    const Settings* settings;  // whether the tooltips are shown
};

} // namespace vyr_editor
