// What the path tools reach: the edit door's context (the document, the selection, the history and
// the queue), the gizmos' record (the path edit mode), the path tools' own record, the preview they
// draw over and pick in (read only; free drawing turns its camera), and the few records of other
// panes they read. The Preview window makes it from the editor once a frame, as do the widget build,
// the revision commands and the library's path undo and redo for the calls they make; the path
// tools take it, or the one or two records they need, instead of the whole editor.
#pragma once

#include "document/edit_door.h"

struct vesk_camera_t;

namespace vyr_editor {

struct Curves;
struct Gizmos;
struct Interface;
struct NameTables;
struct Notifications;
struct PathTools;
struct Preview;
struct Settings;

struct PathToolContext {
    EditContext edit;             // the path offsets' revisions go to the door with it
    Gizmos* gizmos;               // the path edit mode: which path is edited
    PathTools* path_tools;        // the path tools' own state
    const Preview* preview;       // the camera, the canvas and where the effect stands, read as the tools draw over the preview
    vesk_camera_t* camera;        // the preview's camera, which free drawing turns to look at its plane
    Notifications* notifications; // where the path text popups say what happened
    const NameTables* names;      // the preset paths' names
    const Interface* ui;          // the interface scale the path tools' highlight is drawn at
    const Settings* settings;     // whether the tooltips are shown
    Curves* curves;               // the easing tooltip's curve
};

} // namespace vyr_editor
