// What the app's orchestrators reach: each body takes one of these contexts instead of the editor.
// The composition root (app/composition.cpp) builds them from the editor's records; its entries
// (`ProcessRequests(Editor*)` and the others declared in app/app.h) build one and call the body;
// a body that reaches a pane or another orchestrator hands the editor on to the root's entry as a
// handle it never opens.
#pragma once

#include "app/frame_pacing.h"
#include "app/markdown_links.h"
#include "app/view_context.h"
#include "export/export_context.h"
#include "help/help_context.h"
#include "library/library_context.h"
#include "library/library_files_context.h"
#include "preview/preview_listener.h"
#include "properties/property_context.h"
#include "shapes/shape_context.h"
#include "viewport/preview_context.h"
#include "viewport/widget_update.h"

namespace vyr_editor {

struct App;
struct Colours;
struct CrashReports;
struct Curves;
struct Document;
struct Editor;
struct EditorLaunch;
struct Gizmos;
struct GraphTables;
struct Help;
struct History;
struct Interface;
struct Jobs;
struct LibraryPane;
struct LoadStaging;
struct MainMenu;
struct NameTables;
struct Notifications;
struct PaneLayer;
struct PathTools;
struct Preview;
struct Selection;
struct Settings;
struct Shapes;
struct SpriteExport;
struct WindowLayouts;

// The requests', the file modal's, the recovery save's and the save question's context: the file
// work and the records its main-thread ends reset, report to or keep.
struct RequestContext {
    Jobs* jobs;                   // the request word, the file operation, recovery saving
    App* app;                     // the clock and the main thread's id; the close flag after a save question
    Settings* settings;           // the recovery file's settings
    Notifications* notifications; // what a file operation or a recovery save reports
    CrashReports* crash;          // the crash notice a recovery load joins
    Document* document;           // the open library
    LoadStaging* load_staging;    // what a save leaves to apply, a partial load's left-out parts
    const Shapes* shapes;         // the shapes a save wrote
    Preview* preview;             // its stage and GPU graph data, paused while sprite data are written
    Selection* selection;         // reset before a load
    Curves* curves;               // the graph that is open, closed before a load
    LibraryPane* library_pane;    // the import window an import focuses
    History* history;             // the effect versions a save marks, the library label
    Interface* ui;                // the save question and its follow-up, the error modal
    LibraryFilesContext files;    // the file work itself
    SpriteExportContext sprite_export; // the export's bounding boxes a request computes
};

// The bodies of the root's entries of the same names (app/app.h, app/confirm_save.h).
void ProcessRequests(const RequestContext& context);
void DrawFileModal(const RequestContext& context);
void MaybeSaveRecoveryFile(const RequestContext& context);
void DrawConfirmSaveModal(const RequestContext& context);
void DrawUnloadedSaveModal(const RequestContext& context);

// The Markdown links' context: what a link in a help page, an insight or a note opens.
struct LinkContext {
    Help* help;                   // the help pages a help link opens
    Document* document;           // the library a library link names an entry of
    Settings* settings;           // "show_help_window"
    LibraryPane* library_pane;    // the tree's highlight
    History* history;             // the highlighted entry's versions
    PathTools* path_tools;        // the path tools' highlight
    Selection* selection;         // the edited emitter a library line is applied to
    PropertyContext property;     // the property rows a property or force-field link highlights
};

// The body of the root's `OpenMarkdownLink(Editor*, ...)` (app/markdown_links.h).
LinkAction OpenMarkdownLink(const LinkContext& context, const char* link, uint32_t length);

// The program's start-up and shutdown: the records it sets up before the editor starts and releases
// after it ends.
struct StartupContext {
    App* app;                     // the device, the window, the clocks, the launch's hooks
    Settings* settings;           // read, sanitised and kept in "config.cfg"
    WindowLayouts* window_layouts; // the layout files' paths, the first run
    CrashReports* crash;          // the log files a crash report attaches
    Preview* preview;             // the preview's settings, its stages and GPU resources released
    Document* document;           // the libraries released
    LoadStaging* load_staging;    // what the loads staged, released
    Jobs* jobs;                   // every background thread joined
    Help* help;                   // the Markdown images released
    Shapes* shapes;               // the import preview released
    SpriteExport* sprite_export;  // the sheet frame released
};

// The body of the root's `RunEditor(const EditorLaunch&)` (app/program.h): starts up, runs the
// root's `Init` and `MainLoop` with `editor` (a handle it only passes on) and shuts down.
int RunEditor(const StartupContext& startup, Editor* editor, const EditorLaunch& launch);
// The root's: the editor's memory released and the editor back in its construction state.
void ReleaseEditor(Editor* editor);

// Start-up's context: what `Init` sets up once the window and the device are there (tables, stages,
// the GUI, fonts, the new library, the start-up load, presets, view settings, help files).
struct InitContext {
    App* app;                     // the window, the device, the clocks, the update rate
    Settings* settings;           // read and written once more
    Jobs* jobs;                   // the loading and quit flags, the recovery timer, the start-up load
    WindowLayouts* window_layouts; // the layouts loaded, the first run
    NameTables* names;            // the enumerations' names and the easing curves
    GraphTables* graph_tables;    // the change tiers and graph-type tables
    Interface* ui;                // the tooltips
    Curves* curves;               // the graph slots
    Properties* properties;       // the property rows, conditions and maps
    Colours* colours;             // the preset gradients
    Preview* preview;             // the stages, render resources, pipelines, cursor lock, mouse sensitivity
    PaneLayer* panes;             // the pane layer's settings section
    Selection* selection;         // no path mode
    Notifications* notifications; // the folder and settings notices
    CrashReports* crash;          // the crash report found at start-up
    Document* document;           // the open library a recovery load renames, the first effect selected
    Help* help;                   // the help files and the About page
    ViewContext view;             // the fonts, the scale and the view settings
    LibraryFilesContext files;    // the new library
    LibraryContext library;       // the preset effects
};

// The bodies of the root's entries of the same names (app/app.h).
void Init(const InitContext& context);
void QueueStartupLoad(const InitContext& context);

// The close negotiation's context.
struct CloseContext {
    App* app;                     // the window and its close flag
    Settings* settings;           // the window geometry and the clean-quit mark, saved
    Jobs* jobs;                   // background work that defers the close, the recovery save joined
    Interface* ui;                // the popups closed, the save question asked
    const Document* document;     // whether the open library has unsaved changes
};

// The body of the root's `RequestClose(Editor*)` (app/app.h).
void RequestClose(const CloseContext& context);

// The commands' context: the main menu, the shortcuts and the bars run the library's, the files',
// the view's commands and the close from it.
struct CommandContext {
    MainMenu* main_menu;          // the menu's flags, the export checkboxes' switch
    LibraryPane* library_pane;    // the edit flags, the command guard
    Preview* preview;             // the single step, the preset preview, the status line, the background and update modes
    Settings* settings;           // the settings the menus show and change
    Interface* ui;                // the menus' popups, the menu bar's height, the scale
    const Document* document;     // the open library the menus and the status line read
    Help* help;                   // the help menu's pages
    WindowLayouts* window_layouts; // the layouts menu, the first run's layout
    Notifications* notifications; // the pause notice
    App* app;                     // the swap chain's vsync, the update rate, the frame rate shown
    const Jobs* jobs;             // the command guard, a pending file operation
    PaneLayer* panes;             // the bars' places
    LibraryContext library;       // the library's commands
    LibraryFilesContext files;    // the file commands
    ViewContext view;             // the view commands
    CloseContext close;           // Quit
};

// A library command run from the commands' context, on a fresh copy of its library context.
template <void (*Command)(LibraryContext&)>
void RunLibraryCommand(const CommandContext& context) {
    LibraryContext library = context.library;
    Command(library);
}

// The bodies of the root's entries of the same names (app/interface_frame.h).
void HandlekeyboardShortcuts(const CommandContext& context);
void MainMenuBar(const CommandContext& context);
void SettingsMenuItems(const CommandContext& context);
void DrawMenuBar(const CommandContext& context);
void DrawStatusBar(const CommandContext& context);


// The interface frame's context: the records the frame steps and the bars, modals and windows it
// draws itself reach, and the contexts of the library, the shapes, the help windows and the preview
// listener it hands on. The panes, the menus and the requests are the root's entries, reached with
// the editor the frame passes on as a handle.
struct FrameContext {
    App* app;                     // the key events, the GUI platform, the window, the display size
    Interface* ui;                // the popups, the modals, the debug values, the focus of the Properties window
    Preview* preview;             // what the panes report of it, its canvas and cursor lock, its stage
    Jobs* jobs;                   // a pending file operation, the postponed quit, the recording modal
    CrashReports* crash;          // a crash report announced, the notifications' crash button
    Notifications* notifications; // drawn at the lower right
    WindowLayouts* window_layouts; // a pending layout, the GUI's settings file
    Help* help;                   // the help and About windows placed again after a layout
    PaneLayer* panes;             // the host area, focus, the uncovered paint
    Gizmos* gizmos;               // what the rows ask the viewport to draw, cleared each frame
    LibraryPane* library_pane;    // the import window
    SpriteExport* sprite_export;  // a running recording, its modal
    Properties* properties;       // the notifications' links to property rows
    const Selection* selection;   // whether an effect is edited
    ShapeContext shapes;          // the frame's shape steps and modals
    LibraryContext library;       // the tree tasks and the key navigation
    LibraryFilesContext files;    // the queued shape reloads
    HelpContext help_windows;     // the help, Insights, notes and About windows
    PreviewListenerContext listener; // the frame's edits drained into the preview
};

// The body of the root's `DrawUI(Editor*)` (app/interface_frame.h); `editor` is only handed on to
// the root's entries (the panes, the menus, the requests, the modals, the close).
void DrawUI(const FrameContext& context, Editor* editor);


// The main loop's context: the records a rendered frame steps and feeds, and the contexts of the
// Preview window's press, the widget build, the view's scale and the preview listener.
struct LoopContext {
    App* app;                     // the window, the device, the clocks, the pacing, the hooks
    Preview* preview;             // the stages, the camera, the canvas, what the passes are fed
    Selection* selection;         // the edited effect the camera and spawn locations follow
    LibraryPane* library_pane;    // the held arrow keys' repeat
    Jobs* jobs;                   // background work, the request counts, the recovery timer
    SpriteExport* sprite_export;  // the sheet frame fed
    const Settings* settings;     // what the sheet frame is fed with
    const Interface* ui;          // the modals that keep the loop drawing
    const WindowLayouts* window_layouts; // a pending layout keeps the loop drawing
    const CrashReports* crash;    // a pending crash notice keeps the loop drawing
    Notifications* notifications; // notifications moving or running out
    ViewContext view;             // the interface scale applied after each interface frame
    PreviewContext preview_window; // the canvas press that places the effect
    WidgetUpdateContext widgets;  // the widget build
    PreviewListenerContext listener; // restarts the clock asks for (its interval taken afresh)
};

// The bodies of the root's entries of the same names (app/app.h); `editor` is only handed on to
// the root's `DrawUI` and `MainFrameGraph`.
void MainLoop(const LoopContext& context, Editor* editor);
FramePacingInput FramePacingState(const LoopContext& context, uint64_t since_frame_us);


// The main frame graph's context: what the passes of a rendered frame read.
struct FrameGraphContext {
    App* app;                     // the swap chain and the GUI's draw data
    Preview* preview;             // the preview's state, stages and render resources
    History* history;             // the edited and the exported emitters' data
    Selection* selection;         // what is edited
    const MainMenu* main_menu;    // the grid's scale and fade
    SpriteExport* sprite_export;  // the sheet camera and uniform, the recording
};

// The body of the root's `MainFrameGraph(Editor*)` (preview/preview.h).
vesk_frame_graph_t* MainFrameGraph(const FrameGraphContext& frame);

} // namespace vyr_editor
