// What the curve editor's functions reach: the edit door's context (the document, the selection, the
// history and the queue), the curve editor's own record, and the few records of other panes the
// Graphs window reads or sets. The Graphs window makes it from the editor once a frame (so do the
// tests and the benchmarks, as the window would); a function takes it, or the one record it needs,
// instead of the whole editor.
#pragma once

#include "history/edit_door.h"

namespace vyr_editor {

struct Curves;
struct Editor;
struct Interface;
struct Preview;
struct NameTables;
struct Properties;
struct vyr_graph_lookup_buffers_s;

struct CurveContext {
    EditContext edit;                          // what the edits are handed to the door with; the library the graphs are in
    Curves* curves;                            // the curve editor's own state
    Properties* properties;                    // the graph ids of the descriptor's graphs (the X, Y and Z buttons)
    Interface* ui;                             // the interface scale, the plot font, Escape closing the context menu
    const NameTables* names;                   // the easings' names and curves
    vyr_graph_lookup_buffers_s* graph_lookups; // the GPU graph lookups a pasted or scaled graph marks changed
    Preview* preview;                          // the emitter path rebuilt after a graph edit
    // Handed only to other panes' functions that still take the whole editor (the path rebuild and
    // the colour ramps after a graph edit, the tooltips); the curve editor reads no record through it.
    Editor* other_panes;
};

// The curve editor's context of the editor's open library.
CurveContext CurveContextOf(Editor* editor);

} // namespace vyr_editor
