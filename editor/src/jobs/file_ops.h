// What the file operations hand between the main thread and a file operation's thread: the sources
// a save reads besides the library, what a finished save leaves to apply, the entries' result codes,
// and the tables of thread entries and save entries the jobs record holds. The editor's own entries
// are the library's (DefaultFileOpEntries, DefaultLibrarySavers): the editor puts them in when it is
// made, tests their own.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "vyrelight_editing.h"

#include "platform/file_stamps.h"

namespace vyr_editor {

struct LibraryFilesContext;

// The open library's files as this editor loaded or last saved them: a package's file, or a folder
// library's "effects.txt" and the files of its "shapes" folder (by name). A save over the library
// first checks that they are still so (LibraryChangesOnDisk).
struct LibraryFileStamps {
    std::string path;      // the package or the folder stamped; empty: none (a library never saved)
    bool folder = false;   // a folder library
    bool settled = true;   // false: the files changed while they were read, so they count as changed
    FileStamp file;        // the package, or the folder's "effects.txt"
    std::vector<std::pair<std::string, FileStamp>> shape_files; // a folder library's shape files, not hashed
};

// What a save reads besides the library, gathered on the main thread before the save starts: the
// shape files' bytes by key and the descriptors' author notes (borrowed from the editor's shape map
// and the history's records, which hold still while the file modal is up), the built-in shape's
// key, the known shape files and the preview camera a sprite-data export records from.
struct LibrarySaveSources {
    std::vector<vyr_shape_bytes_s> shapes;
    std::vector<vyr_author_notes_s> notes;
    uint64_t default_shape_key = 0;
    std::vector<uint64_t> known_shape_keys; // shapes whose files in known_folder are the editor's own
    std::string known_folder;
    LibraryFileStamps stamps; // the library's files as this editor loaded or last saved them
    float camera_position[3] = {};
};

// What a finished save leaves for the main thread to apply to the library (ApplySaveOutcome).
struct LibrarySaveOutcome {
    bool saved = false;         // a package or folder was written
    bool names_library = false; // it is the library's own file from now on (an export is not)
    bool folder = false;        // a folder library was written
    std::string path;           // where it was written
    LibraryFileStamps stamps;   // what was written there, as it now is on disk
};

// Result codes of the file entries.
enum vyrFileResult : int32_t {
    vyrFileResult_Done = 0,
    vyrFileResult_Failed = 1,
    vyrFileResult_Cancelled = 3,
};

// One save entry.
typedef int32_t (*LibrarySaveFn)(const LibraryFilesContext& context);

// One thread entry of a file operation: the file operations' orchestrator runs it on the operation's
// thread with the library files' context it makes there.
typedef int32_t (*FileOpEntry)(const LibraryFilesContext& context);
// The thread entry of each file operation (index: vyrFileOpType); none until the editor or a test puts them in.
struct FileOpEntries {
    FileOpEntry entries[10] = {};
};

// The save entries a caller uses; none until the editor or a test puts them in.
struct LibrarySavers {
    LibrarySaveFn folder = nullptr;
    LibrarySaveFn as_folder = nullptr;
    LibrarySaveFn package = nullptr;
    LibrarySaveFn save_as = nullptr;
};

} // namespace vyr_editor
