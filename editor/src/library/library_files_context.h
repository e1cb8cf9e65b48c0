// What the library's file work reaches: the document it loads into and saves from, the jobs record
// of the file operation (its path, the gathered save sources, the outcome and result), the shape
// maps, the notifications and the error modal a load or a shape file reports through (the error
// modal and the unsaved-changes question of the file commands too), the file dialogs, the open
// library's GPU set an adopted shape file's image goes to, the command guard of the library pane,
// the settings (the first save's kind, the recent files), the preview camera's place (read: a
// sprite-data export records from it), the import library's GPU set an import frees, the history's
// descriptor records (the author notes a save gathers) and the sprite export (the manager a
// sprite-data export hands the main thread for its boxes). The file commands' callers (the main
// menu, the shortcuts, the tool bar), the file-operation entries, the requests' and the file
// modal's ends, the frame's shape reloads and the unsaved-changes modal make it from the editor
// where they run (on the file-operation thread for a background save or load); the work underneath
// takes it, or the one record it needs, instead of the whole editor.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/edit_door.h"
#include "jobs/file_ops.h"
#include "platform/dialogs.h"
#include "shapes/shapes.h"

struct vesk_vec3;

namespace vyr_editor {

// The shape files the editor has in the library folder as last opened or written: the keys of
// every shape it then had (a file holding any of them is the editor's own) and that folder (empty
// when the library did not live in a folder).
struct KnownShapeFiles {
    vyr_storage_map_t<uint8_t> keys = {};
    std::string folder;
};

// What the open library's load left out (the particle library's load report): while it is known,
// the file or folder it came from is not saved over until the designer chooses to, so a save never
// makes the loss permanent unasked. Set and cleared on the main thread; a save's thread reads it.
struct PartialLoad {
    std::string source;            // the file or folder the open library did not load whole from; empty: it loaded whole
    std::string report;            // what was left out, a line each (vyr_DescribeLibraryLoad)
    bool overwrite_chosen = false; // the designer chose to save over the source all the same
    bool asking = false;           // the question "save over it?" is up
};

// What the library's loads stage beside the document: the libraries the file thread read, with
// their shape files and author notes, until the main thread swaps them in (the import's notes go to the document); what the open library's
// folder held and what its load left out. Only the main thread swaps or frees them.
struct LoadStaging {
    vyr_library_s* loaded_library = nullptr;        // loaded on the file thread; the main thread swaps it in (vyrRequest_FinishLoadLibrary)
    vyr_library_s* loaded_import_library = nullptr; // loaded on the file thread; swapped in by vyrRequest_FinishImportLibrary
    // The shape files of a library being loaded, kept as the file thread reads them; they become
    // the editor's shape map when the library is swapped in.
    vyr_storage_map_t<ParticleShape> loaded_shapes = {};
    vyr_storage_map_t<ParticleShape> loaded_import_shapes = {};
    std::vector<LoadedNotes> loaded_notes;   // the author notes of a library being loaded; given to the records at the swap
    std::vector<LoadedNotes> loaded_import_notes; // the author notes of a library being imported; kept at its swap
    KnownShapeFiles known_shape_files;       // main thread only
    PartialLoad partial_load;                // what the open library's load left out
    LibraryFileStamps loaded_files;          // the files of a library being loaded, as read; they become library_files at the swap
    LibraryFileStamps library_files;         // the open library's files as loaded or last saved; main thread (a save reads its copy)
};

struct Curves;
struct Document;
struct History;
struct Interface;
struct Jobs;
struct LibraryPane;
struct Notifications;
struct Settings;
struct Shapes;
struct SpriteExport;
struct vyr_library_render_resources_s;

// What the file work reads of the program: its dialogs, folders, free-space query, main thread and
// device. The composition root points it at the program record's (app/app.h); set at start-up.
struct FileSeams {
    const FileDialogs* dialogs;                               // the native dialogs and message box, or a test's
    const std::string* base_folder;                           // the state folder: the new library's recovery file
    const std::string* dialog_folder;                         // where file dialogs start without a library folder
    bool (*free_bytes_at)(const char* path, uint64_t* bytes); // the free space a folder save asks for
    pthread_t main_thread_id;                                 // the thread that runs main
    vesk_device_t* device;                                    // the renderer device the export's boxes are computed on
};

struct LibraryFilesContext {
    Document* document;           // the open library and the libraries beside it
    LoadStaging* staging;         // the libraries a load stages, the known shape files, what a load left out
    Jobs* jobs;                   // the queued path and folder flag, the save's sources and outcome, the result
    Shapes* shapes;               // the open and the import library's shapes
    Notifications* notifications; // what a load or an adopted shape file tells the user
    Interface* ui;                // the error modal of a failed load or save, the unsaved-changes question
    FileSeams seams;              // the file dialogs, the folders, the free-space query, the main thread's id, the device
    vyr_library_render_resources_s* library_resources; // the open library's GPU set, for adopted shape images
    LibraryPane* library_pane;    // the command guard (menu_command_done)
    Settings* settings;           // the first save's kind, the recent files
    const vesk_vec3* camera_position; // the preview camera's place, which a sprite-data export records from
    History* history;             // the descriptors' records: the author notes a save gathers
    SpriteExport* sprite_export;  // the sprite-data export's manager and its GPU boxes
    EditContext edit;             // the door's context: the records a swapped-out library's go with, the first effect selected
    Curves* curves;               // the graph New closes
    vyr_library_render_resources_s* import_resources; // the import library's GPU set, its shape images freed before an import
};

} // namespace vyr_editor
