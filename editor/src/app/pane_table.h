// The editor's windows that live in the pane layer, as one table: each row names its pane and the
// function that draws its window (the panes' ids and window names are in panes/pane_ids.h). Each
// subsystem declares its window's draw function in its own header; the rows, which build each
// pane's context, are in the composition root (app/composition.cpp).
#pragma once

#include <stdint.h>

#include "panes/pane_ids.h"

namespace vyr_editor {

struct Editor;

// Draws a pane's window (BeginPaneWindow to ImGui::End); true when its content was shown.
typedef bool (*PaneDrawFn)(Editor* editor);

// One row of the table.
struct PaneRow {
    PaneId id;
    PaneDrawFn draw; // draws the window
};

// The editor's panes, indexed by PaneId.
extern const PaneRow kPanes[Pane_Count];

// Draws the pane through its row's draw function. True when its content showed, which is what the
// pane reports to the rest of the interface frame.
bool DrawPane(Editor* editor, PaneId pane);

} // namespace vyr_editor
