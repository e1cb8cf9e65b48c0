// The editor's state: one object, the global vyr_editor::editor, composed of one record per
// subsystem. Each record is declared in its subsystem's folder with its defaults and its release;
// this header only puts them together, so the list below (the folders in their layers' order,
// lowest first: editor/README.md) is also the map of the editor:
//
//   document/    the edit door, the revision history, the selection and the emitter clipboard
//   platform/    dialogs, starting programs, crash reports, file names and folders, the clock, the
//                resource package
//   settings/    "config.cfg", the preview's mode words and the window layouts
//   panes/       the pane layer: the main window's areas and their tabs, the panes' ids
//   shape_files/ shape image files, shape formats and the block codec
//   interface/   modals, notifications, fonts, tooltips, name tables, small widgets and the plot layer
//   jobs/        background work: requests to the main thread, file operations, recovery saving
//   render/      the GPU resources that draw a library, shaders, pipelines and passes
//   gpu_particles/  the GPU particle simulation and the GPU-versus-CPU check
//   preview/     the preview stages and the edits reaching them, the camera, sprite-data playback,
//                each frame's GPU particles
//   shapes/      particle shapes and the shape encoder
//   curves/      the curve editor
//   gizmos/      viewport gizmos and widgets, and what they keep
//   paths/       emitter paths in the viewport: drawing, picking, editing tools, generators, and what they keep
//   colours/     colour conversions, the colour picker, the gradient editor and its presets
//   properties/  the property editor
//   export/      the Export window, sprite recording, sprite-sheet export, the sprite-data view
//   insights/    what an effect, emitter or ribbon does, in sentences
//   help/        the help pages and their index, author notes, the About page and the Insights window
//   library/     the open library, its windows and files
//   history/     the History window
//   viewport/    the Preview window: canvas, camera popup, playback tool bar, widget build, debug window
//   app/         start-up, the main loop and closing; the renderer objects and the main window; the
//                interface frame, bars, menus and shortcuts, view commands, the pane table, the frame
//                graph
//
// An operation takes the records it needs, or its pane's context: a record of pointers to the
// records that pane reaches, with the edit door's context (properties/property_context.h and its
// kind in each pane's folder), made by the composition root (app/composition.h). Only what orchestrates several
// subsystems takes the editor: start-up, the main loop, the interface frame and the pane table's
// entries, the command tables of the menus, the shortcuts and the tool bar, the help's link
// handler, closing and the background jobs. Threads: everything belongs to the main thread but what each background thread's own
// header marks as shared with it: the file operation and recovery saving (jobs/jobs.h, with the
// request word), the sprite-data recording (export/sprite_export.h) and the shape encoder
// (shapes/shape_encoder.h); besides those, the error modal's request (interface/interface.h), the
// notification list under its lock and the main loop's wake (platform/wake.h) are set from any thread.
#pragma once

#include "app/app.h"
#include "app/composition.h"
#include "colours/colours.h"
#include "curves/curves.h"
#include "document/edit_door.h"
#include "document/graph_tables.h"
#include "document/history.h"
#include "gizmos/gizmos.h"
#include "help/help.h"
#include "history/history_tab.h"
#include "interface/interface.h"
#include "interface/name_tables.h"
#include "interface/notifications.h"
#include "interface/widget_edits.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_files.h"
#include "library/main_menu.h"
#include "panes/pane_layer.h"
#include "paths/paths.h"
#include "platform/crash_reports.h"
#include "platform/file_paths.h"
#include "preview/preview.h"
#include "export/sprite_export.h"
#include "properties/properties.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "shapes/shapes.h"

namespace vyr_editor {

struct Editor {
    // The jobs record takes the library's file entries and savers (a test puts its own in after);
    // the edit door's listeners are made once, for this editor.
    Editor() {
        jobs.file_op_entries = DefaultFileOpEntries();
        jobs.savers = DefaultLibrarySavers();
        edit_listeners = EditListenersOf(this);
    }

    App app;                        // the renderer, the main window, the GUI backend, the main loop's clocks
    Settings settings;              // the settings of "config.cfg"
    WindowLayouts window_layouts;   // the shipped and the user's window layouts
    Jobs jobs;                      // the request word, the file operation, recovery saving
    Interface ui;                   // the interface frame's state: scale, modals, debug values
    Notifications notifications;    // the messages at the lower right
    NameTables names;               // display names of the library's enumerations
    CrashReports crash;             // a crash report found at start-up
    PaneLayer panes;                // the main window's areas and the windows each holds as tabs
    Document document;              // the open library and the libraries beside it, the tree's clipboard and tasks
    LoadStaging load_staging;       // what the file thread's loads stage, the known shape files, what a load left out
    EditQueue edits;                // the change events of this frame's edits, drained by the preview
    EditListeners edit_listeners;   // what the edit door tells the preview, the curve editor and the path tools
    LibraryPane library_pane;       // the library and import windows, the menus' edit states
    MainMenu main_menu;             // the main menu bar's flags and the settings only it edits
    Selection selection;            // what is being edited
    History history;                // the revision history and the emitter clipboard
    HistoryTab history_tab;         // the History window's scroll and preview state
    GraphTables graph_tables;       // the change tiers and graph-type tables, built by start-up, read-only
    Properties properties;          // the property editor
    Curves curves;                  // the curve editor
    Colours colours;                // the gradient editor, its clipboard, the preset gradients
    Preview preview;                // the preview stages and what the preview shows
    SpriteExport sprite_export;     // sprite recording and the sprite-data and sprite-sheet exports
    Gizmos gizmos;                  // the viewport's widgets
    PathTools path_tools;           // the path tools
    Shapes shapes;                  // the particle shapes of the open and the import library
    Help help;                      // the help pages and the About window
};

// The one editor of the process, constructed once before main.
inline Editor editor;

// Gives back everything the editor's records took from the particle library's allocator; call it
// while the library still runs, after the main loop and before the library ends. The shape encoder
// stops first; the libraries, the stages and the renderer are shutdown's.
void vyr_CleanupEditorMemory(Editor* editor);

// Puts the editor back into its construction state in place, after vyr_CleanupEditorMemory: the
// strings and lists of the standard library give their storage back now. Every thread must have
// been joined (a joinable one ends the process, as at exit).
void ResetEditorObject(Editor* editor);

} // namespace vyr_editor
