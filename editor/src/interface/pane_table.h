// The editor's windows that live in the pane layer, as one table: each row names its window, the
// function that draws it. Each subsystem declares its window's draw function in its own header.
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct Editor;

// The panes, in the order of the table.
enum PaneId : int32_t {
    Pane_Graphs = 0,  // the curve editor
    Pane_Library,     // the library tree
    Pane_Import,      // the import library, shown while an import is open
    Pane_Export,      // the sprite-sheet exporter
    Pane_Preview,     // the particle preview
    Pane_Properties,  // the property panel
    Pane_Shapes,      // the shape list
    Pane_History,     // the history tab
    Pane_Count,
};

// Draws a pane's window (BeginPaneWindow to ImGui::End); true when its content was shown.
typedef bool (*PaneDrawFn)(Editor* editor);

// One row of the table.
struct PaneRow {
    PaneId id;
    const char* title;  // the window's name in the pane layer and the layouts
    PaneDrawFn draw;    // draws the window
};

// The editor's panes, indexed by PaneId.
extern const PaneRow kPanes[Pane_Count];

// Draws the pane through its row's draw function. True when its content showed, which is what the
// pane reports to the rest of the interface frame.
bool DrawPane(Editor* editor, PaneId pane);

} // namespace vyr_editor
