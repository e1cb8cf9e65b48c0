// The editor's windows that live in the pane layer, by id: each pane's id and its window's name in
// the pane layer and the layouts. The pane table (app/pane_table.h) draws them.
#pragma once

#include <stdint.h>

namespace vyr_editor {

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

// Each pane's window name in the pane layer and the layouts, indexed by PaneId.
constexpr const char* kPaneTitles[Pane_Count] = {
    "Graphs###graphs1",
    "Library###effect_library_tab",
    "Import Library",
    "Export",
    "Preview",
    "Properties",
    "Shapes",
    "History",
};

// The width at interface scale 1 the Properties window's rows need, labels whole and buttons in
// sight (the widest rows at their narrowest widgets); its area is laid out at least this wide where
// the main window has room, but never given more than kPropertiesLargestShare of the host's width for
// it, so that in a small window the preview keeps its room.
constexpr float kPropertiesWidthNeed = 380.0f;
constexpr float kPropertiesLargestShare = 0.4f;

} // namespace vyr_editor
