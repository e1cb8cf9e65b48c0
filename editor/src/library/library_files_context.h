// What the library's file work reaches: the document it loads into and saves from, the jobs record
// of the file operation (its path, the gathered save sources, the outcome and result), the shape
// maps, the notifications and the error modal a load or a shape file reports through, the file
// dialogs, and the open library's GPU set an adopted shape file's image goes to. The file-operation
// entries, the frame's shape reloads and the unsaved-changes modal make it from the editor where
// they run (on the file-operation thread for a background save or load); the work underneath takes
// it, or the one record it needs, instead of the whole editor.
#pragma once

namespace vyr_editor {

struct App;
struct Document;
struct Editor;
struct Interface;
struct Jobs;
struct Notifications;
struct Shapes;
struct vyr_library_render_resources_s;

struct LibraryFilesContext {
    Document* document;           // the open library, the libraries a load stages, the known shape files
    Jobs* jobs;                   // the queued path and folder flag, the save's sources and outcome, the result
    Shapes* shapes;               // the open and the import library's shapes
    Notifications* notifications; // what a load or an adopted shape file tells the user
    Interface* ui;                // the error modal of a failed load
    const App* app;               // the file dialogs, the free-space query, the main thread's id
    vyr_library_render_resources_s* library_resources; // the open library's GPU set, for adopted shape images
};

// The file work's context of the editor's open library.
LibraryFilesContext LibraryFilesContextOf(Editor* editor);

} // namespace vyr_editor
