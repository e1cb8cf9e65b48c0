// What the curve editor's functions reach: the edit door's context (the document, the selection, the
// history and the queue), the curve editor's own record, and the few records of other panes the
// Graphs window reads or sets. The Graphs window makes it from the editor once a frame (so do the
// tests and the benchmarks, as the window would); a function takes it, or the one record it needs,
// instead of the whole editor.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct Curves;
struct Editor;
struct Interface;
struct NameTables;
struct Preview;
struct Properties;
struct Settings;
struct vyr_graph_lookup_buffers_s;

struct CurveContext {
    EditContext edit;                          // what the edits are handed to the door with; the library the graphs are in
    Curves* curves;                            // the curve editor's own state
    Properties* properties;                    // the graph ids of the descriptor's graphs (the X, Y and Z buttons)
    Interface* ui;                             // the interface scale, the plot font, Escape closing the context menu
    const Settings* settings;                  // whether the tooltips are shown
    const NameTables* names;                   // the easings' names and curves
    vyr_graph_lookup_buffers_s* graph_lookups; // the GPU graph lookups a pasted or scaled graph marks changed
    Preview* preview;                          // the emitter path rebuilt after a graph edit
};

// The curve editor's context of the editor's open library.
CurveContext CurveContextOf(Editor* editor);

} // namespace vyr_editor
