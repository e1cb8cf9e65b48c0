// What the curve editor's functions reach: the edit door's context (the document, the selection, the
// history and the queue), the curve editor's own record, and the few records of other panes the
// Graphs window reads or sets. The composition root (app/composition.h) makes it once a frame for
// the window (so do the tests and the benchmarks, as the window would); a function takes it, or the
// one record it needs, instead of the whole editor.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct Curves;
struct ViewportHints;
struct Interface;
struct NameTables;
struct PaneLayer;
struct Settings;

struct CurveContext {
    EditContext edit;                          // what the edits are handed to the door with; the library the graphs are in
    Curves* curves;                            // the curve editor's own state
    Interface* ui;                             // the interface scale, the plot font, Escape closing the context menu
    const Settings* settings;                  // whether the tooltips are shown
    const NameTables* names;                   // the easings' names and curves
    PaneLayer* panes;                          // the dock the Graphs window is a tab of
    ViewportHints* hints;                      // the viewport hints the open graph asks for while the window is hovered
};

// Opens in the curve editor the graph last opened for the descriptor, or the descriptor's graph
// nearest to the open one; closes the open graph when there is none to open (open_graph.cpp).
void SetMostRecentGraph(Curves* curves, const GraphTables* tables, History* history, vyr_effect_descriptor_s* descriptor);

} // namespace vyr_editor
