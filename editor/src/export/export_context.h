// What the Export window and the sprite-data view reach: the edit door's context (the document, the
// selection, the history and the queue), the export's own record, and the few records of other
// panes they read or set. The composition root (app/composition.h) makes it once a frame for the
// Export window and for the sprite-data view the Preview window draws; the sheet export, the loading
// of a recording and the bounding-box request take it instead of the whole editor.
#pragma once

#include "document/edit_door.h"
#include "vesk/vesk.h"

namespace vyr_editor {

struct FileDialogs;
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
    vesk_device_t* device;        // the renderer device a recording's bounding boxes are computed on (null without one)
    vesk_context_t* renderer;     // the main window's renderer context a sheet is drawn with (null without one)
    const FileDialogs* dialogs;   // the save dialog a sheet export asks for its file with
    UpdateRate* update_rate;      // the update timing a sheet recording sets; a loop's length in update ticks
    Jobs* jobs;                   // the sprite-data export's bounding-box request
    Settings* settings;           // the tooltips, the magenta mask and the interpolation settings
    const Interface* ui;          // the interface scale and the tooltips' texts
    const NameTables* names;      // the view modes' and the interpolation modes' names
    PaneLayer* panes;             // the pane window the Export window draws in
    Notifications* notifications; // where an export or an empty recording says what happened
};

} // namespace vyr_editor
