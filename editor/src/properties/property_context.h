// What the Properties panel's rows reach: the edit door's context (the document, the selection, the
// history and the queue), the panel's own state, and the few records of other panes a row reads or
// sets. The panel makes it from the editor once a frame; a row takes it, or the one record it needs,
// instead of the whole editor.
#pragma once

#include "history/edit_door.h"

namespace vyr_editor {

struct App;
struct Curves;
struct Editor;
struct Gizmos;
struct Interface;
struct NameTables;
struct Notifications;
struct Preview;
struct Properties;
struct Shapes;

struct PropertyContext {
    EditContext edit;             // what the rows hand their edits to the door with
    Properties* properties;       // the panel's own state
    NameTables* names;            // the display names the combos show
    Curves* curves;               // the graph a graph row's button opens in the curve editor
    Gizmos* gizmos;               // the viewport widgets a hovered row shows
    Notifications* notifications; // where a refused highlight or a drop says what happened
    Shapes* shapes;               // the shapes the image row shows and picks from
    const App* app;               // the update interval the spinners and step buttons go by
    Preview* preview;             // the stage the rows wait for before writing records, its graph lookups, its render set
    Interface* ui;                // the request to close every popup that ends the image row's menu
    // Handed only to other panes' functions that still take the whole editor (the gradient refresh,
    // the shape list); the rows read no record through it.
    Editor* other_panes;
};

// The rows' context of the editor's open library.
PropertyContext PropertyContextOf(Editor* editor);

} // namespace vyr_editor
