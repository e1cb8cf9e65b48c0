// What the Export window and the sprite-data view reach: the edit door's context (the document, the
// selection, the history and the queue), the export's own record, and the few records of other
// panes they read or set. The Export window makes it from the editor once a frame, the Preview
// window for the sprite-data view it draws, and the sheet export, the loading of a recording and the
// bounding-box request take it instead of the whole editor.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct App;
struct Editor;
struct Interface;
struct Jobs;
struct NameTables;
struct Notifications;
struct PaneLayer;
struct Preview;
struct Settings;
struct UpdateRate;
struct SpriteExport;

struct SpriteExportContext {
    EditContext edit;             // the settings changes and restarts handed to the door; its selection names the edited effect
    SpriteExport* sprite_export;  // the export views' own state
    Preview* preview;             // the stage a recording borrows, the render set, the canvas's camera clipboard, the preview mode
    App* app;                     // the device, the render context, the save dialog
    UpdateRate* update_rate;      // the update timing a sheet recording sets; a loop's length in update ticks
    Jobs* jobs;                   // the sprite-data export's bounding-box request
    Settings* settings;           // the tooltips, the magenta mask and the interpolation settings
    const Interface* ui;          // the interface scale and the tooltips' texts
    const NameTables* names;      // the view modes' and the interpolation modes' names
    PaneLayer* panes;             // the pane window the Export window draws in
    Notifications* notifications; // where an export or an empty recording says what happened
};

// The export views' context of the editor's open library.
SpriteExportContext SpriteExportContextOf(Editor* editor);

} // namespace vyr_editor
