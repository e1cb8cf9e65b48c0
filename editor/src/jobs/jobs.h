// Background work: the request word by which a background thread asks the main thread for work
// (requests.cpp; served by app/requests.cpp), the one file operation at a time (file_operations.cpp;
// started, reported and shown in its modal "File" by app/file_modal.cpp), and recovery saving
// (recovery.cpp; timed by app/recovery_save.cpp). The types a file operation hands over are file_ops.h.
//
// Threads: the atomics below are shared with the background threads (every store of the request
// word is a sequentially consistent exchange; request_counter grows by an atomic add). file_op_done
// and recovery_done are stored last by their thread, with release order, after every result it
// publishes (file_op_result, recovery_result and the file operation's other results), and loaded
// with acquire order by the main thread before it reads them. Everything else is the main thread's.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vyrelight_editing.h"

#include "interface/interface.h"
#include "jobs/file_ops.h"

namespace vyr_editor {

struct Editor;
struct Notifications;
struct Settings;

// A recovery snapshot: the library text in pieces (its head, each visible root item's section in
// order, its end line) and the saved shapes' entry names and file bytes, all copies the main thread
// took; the recovery thread joins them into the recovery package and writes it.
struct RecoverySnapshot {
    uint32_t library_version = 0;
    std::vector<vyr_stream_s*> text;                  // the text's pieces in order (owned)
    std::vector<vyr_package_entry_name_s> names;      // the saved shapes' entry names, in order
    std::vector<std::vector<char>> shape_files;       // their file bytes (a shape without bytes has none)
    std::vector<vyr_shape_bytes_s> shapes;            // each shape's key and its bytes in shape_files
};

// The recovery snapshot being taken on the main thread, a few root items a frame (library/
// recovery_snapshot.cpp): the text of each root item written so far, with the document's edit count
// when it was written, kept while no edit changed the item since.
struct RecoveryBuild {
    struct Piece {
        uint64_t key = 0;        // the root item's user-data key when its text was written
        uint64_t written_at = 0; // the document's edit count then
        vyr_stream_s* text = nullptr; // (owned)
    };
    const vyr_library_s* library = nullptr; // the library it is taken of; null while none is taken
    uint32_t frames = 0;                    // the frames it has gone on for
    std::unordered_map<const vyr_effect_descriptor_s*, Piece> pieces; // by root item
};

// The background file operations (file_op); at most one runs at a time.
enum vyrFileOpType : int32_t {
    vyrFileOp_None = 0,
    vyrFileOp_Open = 1,               // open a library (a dialog asks when file_op_path is empty)
    vyrFileOp_Save = 2,               // save the library as a package at its own path
    vyrFileOp_SaveAs = 3,             // save as a package under a new name
    vyrFileOp_Recover = 4,            // load the recovery file the last run left
    vyrFileOp_Import = 5,             // load a library into the import library
    vyrFileOp_ExportSpriteData = 6,   // export sprite data
    vyrFileOp_SaveFolder = 7,         // save the folder library into its own folder
    vyrFileOp_SaveAsFolder = 8,       // save as a folder library
    vyrFileOp_ExportPackage = 9,      // export a copy of the library as a package
    vyrFileOp_Count = 10,
};

// Codes of the request word (request_code): work a background thread asks the main thread to do.
enum vyrRequestCode : uint32_t {
    vyrRequest_None = 0,
    vyrRequest_NewLibrary = 1,          // replace the library with a new empty one
    vyrRequest_LoadLibrary = 2,         // release the open library's editor data before a load
    vyrRequest_ResetImportLibrary = 3,  // release the import library's editor data before an import
    vyrRequest_BoundingBoxes = 5,       // GPU bounding boxes for a sprite-data export
    vyrRequest_ClearPreviewStage = 6,   // clear the preview stage before a recording
    vyrRequest_FinishLoadLibrary = 7,   // swap the loaded library in and upload its data
    vyrRequest_FinishImportLibrary = 8, // upload the import library's data
};
constexpr uint32_t kRequestFramesBeforeRelease = 2; // rendered frames before the codes that free GPU images are served

// What a recovery save came to (recovery_result).
enum RecoveryResult : int32_t {
    Recovery_Saved = 0,
    Recovery_Failed = 1,
    Recovery_NoSpace = 2,
};
constexpr uint32_t kRecoveryIntervalMs = 120000;                   // between recovery saves, unless the settings say otherwise
constexpr const char* kRecoveryExtension = "vyr_r";                // of every recovery file
constexpr const char* kDefaultRecoveryFile = "unnamed_recovery.vyr"; // until a library names one

struct Jobs {
    // The request word (requests.cpp).
    std::atomic<uint32_t> request_code{vyrRequest_None}; // 0 when nothing is asked for
    std::atomic<uint32_t> request_counter{0};            // rendered frames since the request was posted
    std::atomic<bool> library_loading{false};            // a library is being loaded or replaced
    std::atomic<bool> quit_requested{false};             // a close waits for the background work to end

    // The file operation (file_operations.cpp): queued by the main thread, run on file_op_thread.
    bool file_op_pending = false;            // queued or running; the modal "File" shows
    std::atomic<bool> file_op_done{false};   // the thread has finished: stored last, release order
    int32_t file_op = vyrFileOp_Open;        // a vyrFileOpType
    int32_t file_op_result = vyrFileResult_Done; // vyrFileResult_Cancelled when a dialog was cancelled; else failed
    std::string file_op_path;                // the path the operation works on; empty: a dialog asks
    bool file_op_open_folder = false;        // the open operation asks for a folder library
    std::string file_op_message = kPleaseWait; // the modal's first line
    vyr_str_t<256> file_op_detail;           // the modal's second line: SetFileOpDetail / FileOpDetail
    std::mutex file_op_detail_lock;          // guards file_op_detail
    bool old_version_notice = false;         // the loaded file came from an older format...
    uint32_t loaded_file_version = 0;        // ...this one
    vyr_save_error_t folder_save_error;        // why a save failed (the file and the reason), when the writer says
    LibrarySaveSources save_sources;         // what a save reads besides the library (PrepareLibrarySave)
    LibrarySaveOutcome save_outcome;         // what a save wrote, applied at the join (ApplySaveOutcome)
    bool save_version_bumped = false;        // the save raised the library version; a cancel lowers it again
    FileOpEntries file_op_entries;           // the thread entry of each operation: the editor's own (Editor()), or a test's
    LibrarySavers savers;                    // the save entries the unsaved-changes modal calls: the editor's own, or a test's
    std::thread file_op_thread;

    // Recovery saving (recovery.cpp): the main thread takes a snapshot over a few frames (recovery_build),
    // recovery_thread makes the package of it and writes it.
    vyr_str_t<VYR_MAX_PATH> recovery_file_path{kDefaultRecoveryFile};
    std::string recovery_library;            // the library whose unsaved work the recovery file holds
    std::string recovery_load_error;         // why the recovery file the start-up loads could not be read (the load error's lines)
    uint32_t recovery_interval_ms = kRecoveryIntervalMs; // the setting "autorecovery_interval_seconds"
    uint32_t recovery_timer = 0;             // when the wait for the next save last restarted (ms)
    std::atomic<bool> recovery_done{false};  // the thread has finished: stored last, release order
    bool recovery_running = false;           // a save was started and not yet joined
    bool recovery_enabled = true;            // the recovery file's folder can be written
    int32_t recovery_result = Recovery_Saved; // a RecoveryResult
    std::atomic<bool> recovery_blocked{false}; // no save may start (file work, a recording, closing)
    RecoveryBuild recovery_build;            // the snapshot being taken, a few root items a frame
    RecoverySnapshot* recovery_snapshot = nullptr; // what the thread packs and writes; freed at the join
    std::thread recovery_thread;

    // Sprite recording runs on a thread of its own (the preview's sprite export); closing waits for it.
    std::thread sprite_recording_thread;
};

// ---- Requests to the main thread (requests.cpp) -----------------------------------------------------
// Each poster posts its code only when no other request is pending (false: refused, nothing changed).
// Posts `code` (the counter reset first for the codes that free GPU images).
bool PostRequest(Jobs* jobs, uint32_t code);
// Asks the main thread to replace the library with a new empty one; refused while a file operation
// or a load runs (its thread may read the open library).
bool RequestNewLibrary(Jobs* jobs);
// Asks the main thread to release the open library's editor data before a load replaces it.
bool RequestLoadLibrary(Jobs* jobs);
// Asks the main thread to release the import library's editor data before an import.
bool RequestResetImportLibrary(Jobs* jobs);
// Asks the main thread to swap the loaded library in and upload its data.
bool RequestFinishLoadLibrary(Jobs* jobs);
// Asks the main thread to upload the import library's data.
bool RequestFinishImportLibrary(Jobs* jobs);
// Posts `code` from a background thread, waiting for the word to be free first, then waits until served.
void PostRequestAndWait(Jobs* jobs, uint32_t code);
// Returns once no request is pending; sleeps between looks, so a long wait costs no CPU.
void WaitForRequest(Jobs* jobs);
// Returns once the word no longer holds `code`.
void WaitWhileRequest(Jobs* jobs, uint32_t code);
// Counts one rendered frame for the pending request; once per rendered frame.
void UpdateRequestCounts(Jobs* jobs);
// Whether the main thread's library work for the GPU holds off: a request or a load is pending.
bool LibraryWorkHeldOff(const Jobs& jobs);

// ---- Background file operations (file_operations.cpp) ----------------------------------------------
// Queues operation `op` (a vyrFileOpType) with its path and the modal's message; false while one is pending.
bool QueueFileOperation(Jobs* jobs, int32_t op, const char* path, const char* message);
// Sets the modal's second line; the running operation's thread may call it.
void SetFileOpDetail(Jobs* jobs, const char* text);
// A copy of the modal's second line.
vyr_str_t<256> FileOpDetail(Jobs* jobs);

// ---- Recovery saving (recovery.cpp) -----------------------------------------------------------------
// Milliseconds at `now` until MaybeSaveRecoveryFile would act on the recovery timer (0: at the next
// call); kRecoveryNeverDue while no save can come due (blocked, disabled, or one running).
uint32_t RecoverySaveDueInMs(const Jobs& jobs, uint32_t now);
constexpr uint32_t kRecoveryNeverDue = UINT32_MAX;
// Waits for a running recovery save and stops further ones: the editor is closing. The result
// is not reported (a clean quit leaves "try_autorecover" false).
void JoinRecoverySave(Jobs* jobs);
// Sets the recovery file from the library's path (extension "vyr_r") and whether it can be written;
// a path too long for one turns recovery off and says so. The library is what the recovery file
// stands for, unless the path is itself a recovery file: that keeps the library it stands for.
void SetAutoRecoveryFile(Jobs* jobs, Notifications* notifications, const char* path);
// Whether the path's name has the recovery extension ("vyr_r").
bool IsRecoveryFile(const char* path);
// Whether `library` was opened from a recovery file of a folder library: it is saved as a folder again.
bool RecoversAFolderLibrary(const Jobs& jobs, const vyr_library_s* library);
// Whether the recovery file at `recovery` holds work newer than `library`, the library it stands
// for: the file is there, and the library is not (never saved, or moved away) or was last saved
// before the recovery file was written. Only such a recovery file is offered at start-up.
bool RecoveryFileIsNewer(const char* recovery, const char* library);
// The interval of the setting "autorecovery_interval_seconds" in milliseconds (1 s to a day).
uint32_t RecoveryIntervalMs(const Settings& settings);
// Waits for a running recovery save and reports it as a frame would; before the main thread saves
// the library itself or drops its recovery file.
void FinishRecoverySave(Jobs* jobs, Notifications* notifications, Settings* settings);
// The open library's recovery file holds nothing the designer still wants: the library was saved
// (its work is in the library now) or its changes were discarded on purpose. The file is removed,
// and the settings no longer offer it at the next start.
void RetireRecoveryFile(Jobs* jobs, Notifications* notifications, Settings* settings);
// The recovery file at `path` could not be read: it is no longer offered at start-up, and it is set
// aside under its name with ".damaged-YYYYMMDD-HHMMSS" added, so that no recovery save writes over it
// and no save of its library removes it. Where it is kept: the new path, or `path` when it could not
// be moved (a folder that cannot be written, where nothing else can change it either).
std::string KeepUnreadableRecoveryFile(Settings* settings, const std::string& path);
// After a save that named the library's own file at `path`: the old recovery file goes, and recovery
// saves go beside the library as saved.
void RecoveryAfterSave(Jobs* jobs, Notifications* notifications, Settings* settings, const char* path);
// Starts the recovery thread on the snapshot of `library` (null: it could not be built, which is
// told), with a warning first when the library is itself a recovery file. The jobs record owns it.
void StartRecoverySave(Jobs* jobs, Notifications* notifications, const vyr_library_s* library, RecoverySnapshot* snapshot);
// The recovery thread: makes the recovery package of the snapshot and writes it safely at `path`,
// leaves the result and raises the done flag.
void SaveRecoveryPackage(Jobs* jobs, const RecoverySnapshot* snapshot, std::string path);
// The recovery package of a snapshot (vyr_DestroyStream it); null when it could not be made.
vyr_stream_s* BuildRecoveryPackage(const RecoverySnapshot& snapshot);
// Frees a snapshot and what it holds; nothing for null.
void FreeRecoverySnapshot(RecoverySnapshot* snapshot);
// Drops the snapshot being taken, with the text written for it.
void DropRecoveryBuild(RecoveryBuild* build);

// ---- All of it ---------------------------------------------------------------------------------------
// Whether a file operation or a sprite recording is running: the work a close waits for. Shape
// encoding is not waited for; stopping cuts it short (a shape keeps its format when its conversion
// is dropped).
bool BackgroundWorkRunning(const Jobs& jobs);
// Whether the jobs' background work waits for or keeps the main thread: a file operation queued or
// running, a request or a load pending, a recovery save running, a sprite recording, a quit waiting
// for them (the shape encoder aside: EditorWorkPending asks both).
bool BackgroundWorkPending(const Jobs& jobs);
// Joins every background thread of the jobs record (the shape encoder aside: JoinEditorThreads stops
// it too); before the editor's memory is released.
void JoinBackgroundThreads(Jobs* jobs);

} // namespace vyr_editor
