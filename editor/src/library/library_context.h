// What the library window, its tree, the import window, the edit commands, the tree tasks and the
// presets reach: the edit door's context (the document, the selection, the history and the queue),
// the pane's own state and the tree's edits, the shapes', the path tools' and the property rows'
// contexts, and the records of other panes a row or a command reads or sets. The composition root
// (app/composition.cpp) builds it for the windows the pane table draws, the interface frame, the
// menus, the shortcuts and the tool bar; the commands, the rows, the placement and the tasks take
// it, or the one or two records they need, instead of the whole editor.
#pragma once

#include <stdint.h>

#include "document/edit_door.h"
#include "paths/path_context.h"
#include "properties/property_context.h"
#include "shapes/shape_context.h"

namespace vyr_editor {

struct Curves;
struct Interface;
struct Jobs;
struct LibraryPane;
struct MainMenu;
struct Notifications;
struct PaneLayer;
struct Preview;
struct Properties;
struct Settings;
struct TreeEdits;
struct UpdateRate;

struct LibraryContext {
    EditContext edit;             // what the commands hand their edits to the door with
    LibraryPane* pane;            // the library and import windows' own state
    TreeEdits* tree_edits;        // the descriptor clipboard, undoing deletes and imports, the queued tree tasks
    Preview* preview;             // the stage a command clears or restarts, its render sets and graph lookups
    Curves* curves;               // the graph a command closes, a dropped graph's slot
    ShapeContext shapes;          // the shapes the rows' thumbnails show, and what an import's, a preset's or an undone import's shapes go through
    Notifications* notifications; // where a drop says what was copied
    Properties* properties;       // the dragged property group, the panel's search and scroll a click refreshes
    PathToolContext path_tools;   // the path tools Undo and Redo step while a path edit mode is on
    MainMenu* main_menu;          // the export checkboxes' switch and whether a sprite-data export is possible
    Interface* ui;                // the interface scale and the request to close every popup
    const Settings* settings;     // whether the tooltips are shown
    const UpdateRate* update_rate; // the update interval: the highlight, the effect lifetime
    const uint64_t* animation_ticks; // the update intervals counted, which the thumbnails' frames follow
    Jobs* jobs;                   // whether a load or a request is pending, the import library's reset
    PaneLayer* panes;             // the panes the library and import windows are drawn in
    PropertyContext property_rows; // the Properties panel's rows, which copy a property group dropped on a row
};

} // namespace vyr_editor
