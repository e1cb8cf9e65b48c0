// What the Preview window reaches: the edit door's context (the document, the selection, the
// history and the queue), the preview's own record, the few records of other panes the window
// reads or sets, and the contexts of what it draws over and beside the canvas (the emitter gizmo,
// the path tools, the sprite-data view). The composition root (app/composition.h) makes it once a
// frame for the window, and for the main loop's press on the canvas (HandlePreviewMouseDown); the
// window's parts take it, or the one record they need, instead of the whole editor.
#pragma once

#include "document/edit_door.h"
#include "export/export_context.h"
#include "gizmos/gizmo_context.h"
#include "paths/path_context.h"

namespace vyr_editor {

struct Gizmos;
struct Interface;
struct NameTables;
struct PaneLayer;
struct Preview;
struct Settings;
struct UpdateRate;

struct PreviewContext {
    EditContext edit;                // restarts, bookmark and seed changes handed to the door; its selection names the edited effect
    Preview* preview;                // the preview's own state
    Settings* settings;              // "preview_texture_scale", "draw_outlines", "resimulate_on_edit", the mouse sensitivity
    const Interface* ui;             // the tooltips' texts
    const NameTables* names;         // the view modes' names
    const UpdateRate* update_rate;   // the update interval a step advances by
    PaneLayer* panes;                // the pane window the preview draws in
    Gizmos* gizmos;                  // the path mode the canvas's press and the trail mode follow
    GizmoContext gizmo;              // the emitter gizmo over the canvas
    PathToolContext path_tools;      // the path tools over the canvas: tool bar, node menu, gizmos, free drawing
    SpriteExportContext sprite_data; // the sprite-data view the window shows in place of the stage
};

} // namespace vyr_editor
