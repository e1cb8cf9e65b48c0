// What the library's file work reaches: the document it loads into and saves from, the jobs record
// of the file operation (its path, the gathered save sources, the outcome and result), the shape
// maps, the notifications and the error modal a load or a shape file reports through (the error
// modal and the unsaved-changes question of the file commands too), the file dialogs, the open
// library's GPU set an adopted shape file's image goes to, the command guard of the library pane,
// the settings (the first save's kind, the recent files), the preview (the stage an import clears,
// the camera a sprite-data export records from, the GPU sets an import fills), the history's
// descriptor records (the author notes a save gathers) and the sprite export (the manager a
// sprite-data export hands the main thread for its boxes). The file commands' callers (the main
// menu, the shortcuts, the tool bar), the file-operation entries, the requests' and the file
// modal's ends, the frame's shape reloads and the unsaved-changes modal make it from the editor
// where they run (on the file-operation thread for a background save or load); the work underneath
// takes it, or the one record it needs, instead of the whole editor.
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct App;
struct Curves;
struct Document;
struct Editor;
struct History;
struct Interface;
struct Jobs;
struct LibraryPane;
struct Notifications;
struct Preview;
struct Settings;
struct Shapes;
struct SpriteExport;
struct vyr_library_render_resources_s;

struct LibraryFilesContext {
    Document* document;           // the open library, the libraries a load stages, the known shape files
    Jobs* jobs;                   // the queued path and folder flag, the save's sources and outcome, the result
    Shapes* shapes;               // the open and the import library's shapes
    Notifications* notifications; // what a load or an adopted shape file tells the user
    Interface* ui;                // the error modal of a failed load or save, the unsaved-changes question
    const App* app;               // the file dialogs, the free-space query, the main thread's id, the device
    vyr_library_render_resources_s* library_resources; // the open library's GPU set, for adopted shape images
    LibraryPane* library_pane;    // the command guard (menu_command_done)
    Settings* settings;           // the first save's kind, the recent files
    Preview* preview;             // the preview stage an import clears, the camera, the import's GPU set
    History* history;             // the descriptors' records: the author notes a save gathers
    SpriteExport* sprite_export;  // the sprite-data export's manager and its GPU boxes
    EditContext edit;             // the door's context: the records a swapped-out library's go with, the first effect selected
    Curves* curves;               // the graph New closes
};

// The file work's context of the editor's open library.
LibraryFilesContext LibraryFilesContextOf(Editor* editor);

} // namespace vyr_editor
