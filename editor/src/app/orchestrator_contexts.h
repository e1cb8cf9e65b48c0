// What the app's orchestrators reach: each body takes one of these contexts instead of the editor.
// The composition root (app/composition.cpp) builds them from the editor's records; its entries
// (`ProcessRequests(Editor*)` and the others declared in app/app.h) build one and call the body.
#pragma once

#include "app/markdown_links.h"
#include "export/export_context.h"
#include "library/library_files_context.h"
#include "properties/property_context.h"

namespace vyr_editor {

struct App;
struct CrashReports;
struct Curves;
struct Document;
struct Help;
struct History;
struct Interface;
struct Jobs;
struct LibraryPane;
struct LoadStaging;
struct Notifications;
struct PathTools;
struct Preview;
struct Selection;
struct Settings;
struct Shapes;
struct SpriteExport;
struct WindowLayouts;
struct Editor;
struct EditorLaunch;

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

} // namespace vyr_editor
