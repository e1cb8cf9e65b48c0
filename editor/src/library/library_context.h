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
struct Properties;
struct Settings;
struct TreeEdits;
struct UpdateRate;
struct vyr_library_render_resources_s;

// The preview's preset stage, in which a preset menu plays the emitter its item is hovered over; the
// composition root points it at the preview's. Null functions do nothing.
struct PresetPreviewHooks {
    void (*show)(void* user, vyr_effect_descriptor_s* emitter); // plays the preset emitter while hovered
    void (*forget)(void* user);                                 // drops what it plays: the presets go
    void* user;
};

// What of the preview the library's windows read or set themselves; the rest reaches the preview by
// the door's events and listeners. The composition root points each at the preview's own.
struct LibraryPreviewSeams {
    const bool* only_selected_emitter; // the preview plays only the selected emitter (the setting's copy)
    float* time_ms;                    // the play time: a click on the edited effect restarts at it, on another effect sets it to 0
    bool* paused;                      // a click on another effect or emitter plays the preview again
    uint32_t* loop_counter;            // the Import Library window's effect counts its loops from 0
    vyr_library_s** drawn_library;     // whose render resources draw the preview: the open library's again when the import goes
    vyr_library_render_resources_s* preset_resources; // the preset library's GPU set, which its set-up fills
    PresetPreviewHooks preset_preview; // the preset menus' preview
};

struct LibraryContext {
    EditContext edit;             // what the commands hand their edits to the door with
    LibraryPane* pane;            // the library and import windows' own state
    TreeEdits* tree_edits;        // the descriptor clipboard, undoing deletes and imports, the queued tree tasks
    LibraryPreviewSeams preview_seams; // the play time and pause a click sets, the import's loop counter, the presets' preview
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
