// What the library window, its tree, the import window, the edit commands, the tree tasks and the
// presets reach: the edit door's context (the document, the selection, the history and the queue),
// the pane's own state and the tree's edits, and the records of other panes a row or a command reads
// or sets. The windows, the commands and the tree tasks the interface frame, the menus and the tool
// bar call make it from the editor with LibraryContextOf; the rows, the placement and the tasks take
// it, or the one or two records they need, instead of the whole editor.
#pragma once

#include "history/edit_door.h"

namespace vyr_editor {

struct App;
struct Curves;
struct Editor;
struct Gizmos;
struct Interface;
struct Jobs;
struct LibraryPane;
struct MainMenu;
struct Notifications;
struct PaneLayer;
struct Preview;
struct Properties;
struct Settings;
struct Shapes;
struct TreeEdits;

struct LibraryContext {
    EditContext edit;             // what the commands hand their edits to the door with
    LibraryPane* pane;            // the library and import windows' own state
    TreeEdits* tree_edits;        // the descriptor clipboard, undoing deletes and imports, the queued tree tasks
    Preview* preview;             // the stage a command clears or restarts, its render sets and graph lookups
    Curves* curves;               // the graph a command closes, a dropped graph's slot
    Shapes* shapes;               // the shapes the rows' thumbnails show, the import and preset shapes
    Notifications* notifications; // where a drop says what was copied
    Properties* properties;       // the dragged property group, the panel's search and scroll a click refreshes
    const Gizmos* gizmos;         // the path edit mode that sends Undo and Redo to the edited path
    MainMenu* main_menu;          // the export checkboxes' switch and whether a sprite-data export is possible
    Interface* ui;                // the interface scale and the request to close every popup
    const Settings* settings;     // whether the tooltips are shown
    const App* app;               // the update clocks: the thumbnails' ticks, the highlight, the effect lifetime
    Jobs* jobs;                   // whether a load or a request is pending, the import library's reset
    PaneLayer* panes;             // the panes the library and import windows are drawn in
    // Handed only to other panes' functions that still take the whole editor (the edited effect and
    // emitter, the revisions and drops of the history, the shape store, the preview's
    // preset and import previews, the author notes) and to the edit commands the menus call; the
    // library's functions read no record through it.
    Editor* other_panes;
};

// The library windows' context of the editor's open library.
LibraryContext LibraryContextOf(Editor* editor);

} // namespace vyr_editor
