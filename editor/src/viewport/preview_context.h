// What the Preview window reaches: the edit door's context (the document, the selection, the
// history and the queue), the preview's own record, and the few records of other panes the window
// reads or sets. DrawPreview makes it from the editor once a frame, and the main loop for the press
// on the canvas (HandlePreviewMouseDown); the window's parts take it, or the one record they need,
// instead of the whole editor. The sprite-data view it shows is drawn with the export's context.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct App;
struct Editor;
struct Gizmos;
struct Interface;
struct NameTables;
struct PaneLayer;
struct Preview;
struct Settings;

struct PreviewContext {
    EditContext edit;        // restarts, bookmark and seed changes handed to the door; its selection names the edited effect
    Preview* preview;        // the preview's own state
    Settings* settings;      // "preview_texture_scale", "draw_outlines", "resimulate_on_edit", the mouse sensitivity
    const Interface* ui;     // the tooltips' texts
    const NameTables* names; // the view modes' names
    const App* app;          // the update interval a step advances by
    PaneLayer* panes;        // the pane window the preview draws in
    Gizmos* gizmos;          // the path tools' state over the canvas
};

// The Preview window's context of the editor's open library.
PreviewContext PreviewContextOf(Editor* editor);

} // namespace vyr_editor
