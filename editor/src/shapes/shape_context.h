// What the shapes' operations reach: the edit door's context (the document with the open and the
// import library, the selection, the history and the queue), the shapes themselves, and the few
// records of other subsystems the Shapes window, the import dialog, the conversions and the store
// read or set. The Shapes window, the shape step of the interface frame, the modals and the loads
// make it from the editor when they run, and the Properties panel's context holds one for the image
// row's picker; an operation takes it, or the one record it needs, instead of the whole editor. Main
// thread only: the shape encoder's thread sees none of it (its jobs carry what they need,
// shape_encoder.h).
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct Editor;
struct FileDialogs;
struct Interface;
struct Jobs;
struct Notifications;
struct Preview;
struct Settings;
struct Shapes;
struct SpriteExport;
struct TreeEdits;

struct ShapeContext {
    EditContext edit;             // what the shape commands hand their changes to the door with
    Shapes* shapes;               // the shapes of the open, the import and the preset library, the panel's state
    Preview* preview;             // the stage cleared before an upload, the render resources and graph lookups the shapes go to
    Interface* ui;                // the error modal, the interface scale, the tooltips' texts, the popups' close request
    Notifications* notifications; // where an import, a rename, a conversion or a merge says what happened
    Settings* settings;           // the shape encoding settings, read and set by the options menu
    const Jobs* jobs;             // whether a file operation or a request holds library work off
    SpriteExport* sprite_export;  // whether a sprite recording reads the shape images, and its playback
    const FileDialogs* dialogs;   // the file dialog "Load" asks with
    TreeEdits* tree_edits;        // the tree tasks a dropped or an "Import All Shapes" import queues
    // Handed only to LibraryContextOf, for the preset menus of a shape's context menu, which add
    // effects and emitters as the library's commands do: the library's context holds this one, so
    // it cannot be held here. No shape operation reads a record through it.
    Editor* other_panes;
};

// The shapes' context of the editor's open library.
ShapeContext ShapeContextOf(Editor* editor);

} // namespace vyr_editor
