// The file operations' main-thread side (jobs/file_operations.cpp queues them): DrawFileModal in
// the interface frame starts a queued operation on its thread, joins it in the frame that sees it
// done and turns its result into the library's bookkeeping, a notification or the error modal, and
// draws the modal "File" while it runs.
//
// [SECTION] Texts of the outcomes
// [SECTION] Starting an operation
// [SECTION] Reporting a finished operation
// [SECTION] The modal "File"
#include "app/app.h"

#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <imgui.h>

#include "app/orchestrator_contexts.h"
#include "curves/curves.h"
#include "document/document.h"
#include "document/history.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_files.h"
#include "platform/crash_reports.h"
#include "preview/preview.h"
#include "settings/settings.h"
#include "interface/crash_notice.h"
#include "interface/icons.h"
#include "interface/notifications.h"
#include "interface/screen.h"
#include "platform/crash_handler.h"
#include "platform/file_paths.h"
#include "platform/wake.h"

namespace vyr_editor {

// ------------------------------------------------------------------------------------------------
// [SECTION] Texts of the outcomes
// ------------------------------------------------------------------------------------------------

constexpr const char* kFileModalTitle = "File";
constexpr uint32_t kSavedNoticeMs = 2000;
constexpr uint32_t kRecoveredNoticeMs = 5000;
constexpr uint32_t kOldVersionNoticeMs = 5000;

constexpr const char* kFileSaveFailedText =
    "Could not save the file, make sure there's enough disk space and that the location your saving to is not readonly.";
constexpr const char* kFolderSaveFailedText = "Could not save the library folder.";
constexpr uint32_t kRecoveryFailedNoticeMs = 20000; // the notice naming where the unreadable recovery file is kept stays this much longer
constexpr const char* kRecoveryUnreadableOpenedText =
    "Failed to auto recover the last open file! The recovery file could not be read (%s). It is kept as \"%s\". \"%s\" was opened "
    "as it was last saved.";
constexpr const char* kRecoveryUnreadableText =
    "Failed to auto recover the last open file! The recovery file could not be read (%s). It is kept as \"%s\". A new library was "
    "started.";
constexpr const char* kRecoveryLoadedText =
    "Due to problems with the program not closing properly the last open file has been reloaded at its most recent auto save "
    "point.\n\nUse Save As from the file menu to resave the file, don't leave it as a vyr_r file to ensure you don't lose any "
    "changes!";

// What the editor tells about a file saved in an older format, newest notes last.
struct FileVersionNote {
    uint32_t version;
    bool needs_attention;
    const char* text;
};
const FileVersionNote vyr_file_version_notes[] = {
    {4, false, "Ribbon clipping changed from a start/end pair to an offset and size. Your ribbon clip graphs are converted for you on load."},
    {5, false, "Effects can store bookmarks: named times on the preview timeline that a game can read back to sync its own events."},
    {6, false, "Shapes record the image format they were imported as, so they can be re-encoded without going back to the source file."},
};

// ------------------------------------------------------------------------------------------------
// [SECTION] Starting an operation
// ------------------------------------------------------------------------------------------------

// The thread: the operation's entry, then the done flag (an entry may have raised it already).
static void run_file_operation(LibraryFilesContext files, Jobs* jobs, FileOpEntry entry) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    if (entry) entry(files);
    else jobs->file_op_result = vyrFileResult_Failed;
    jobs->file_op_done.store(true, std::memory_order_release);
    WakeMainLoop();
}

// Before a load: nothing of the open library stays selected, playing or open in the curve editor.
static void prepare_for_load(const RequestContext& context) {
    *context.selection = Selection();
    context.selection->path_node = kNoPathNode;
    context.selection->path_mode = vyr_editor_path_mode_none;
    if (context.preview->preview_stage) vyr_ClearStage(context.preview->preview_stage, false);
    UnSetCurrentGraph(context.curves);
    context.jobs->library_loading.exchange(true);
}

// A save of unsaved changes writes the next library version; true when it was raised.
static bool bump_version_when_unsaved(vyr_library_s* library) {
    if (!library || !library->unsaved_changes) return false;
    library->library_version += 1;
    return true;
}

// Whether `op` is one of `ops`.
static bool op_is(int32_t op, std::initializer_list<int32_t> ops) {
    for (int32_t o : ops)
        if (o == op) return true;
    return false;
}

// The operations that write the open library or its sprite data.
static bool op_is_save(int32_t op) {
    return op_is(op, {vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_ExportSpriteData, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder,
                      vyrFileOp_ExportPackage});
}

static void start_file_operation(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    context.app->main_thread_id = pthread_self();
    LibraryFilesContext files = context.files;
    files.seams.main_thread_id = context.app->main_thread_id; // the file work sees the thread that started it
    jobs->recovery_blocked.exchange(true);
    jobs->file_op_result = vyrFileResult_Done;
    jobs->folder_save_error = vyr_save_error_t(); // a reason left by an earlier save is not this one's
    ImGui::OpenPopup(kFileModalTitle);
    jobs->save_version_bumped = false;
    switch (jobs->file_op) {
    case vyrFileOp_Open:
    case vyrFileOp_Recover: prepare_for_load(context); break;
    case vyrFileOp_Save:
    case vyrFileOp_SaveAsFolder: jobs->save_version_bumped = bump_version_when_unsaved(context.document->library); break;
    case vyrFileOp_Import:
        context.library_pane->import_window_open = false;
        context.library_pane->focus_import_window = true;
        break;
    case vyrFileOp_ExportSpriteData: context.preview->paused = true; break;
    case vyrFileOp_SaveFolder:
        AdoptExternalShapeEdits(files);
        jobs->save_version_bumped = bump_version_when_unsaved(context.document->library);
        break;
    default: break;
    }
    // The save reads the library and the gathered shape bytes; the thread writes neither.
    if (op_is_save(jobs->file_op)) PrepareLibrarySave(files);
    FileOpEntry entry = jobs->file_op_entries.entries[jobs->file_op];
    jobs->file_op_thread = std::thread(run_file_operation, files, jobs, entry);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Reporting a finished operation
// ------------------------------------------------------------------------------------------------

static void raise_error(Interface* ui, Jobs* jobs, const char* text) {
    RaiseError(ui, text);
    jobs->file_op_result = vyrFileResult_Done;
}

// A successful operation's bookkeeping: the label, the saved revisions and the recent files.
static void record_success(const LibraryFilesContext& files, int32_t op) {
    Document* document = files.document;
    if (op_is(op, {vyrFileOp_Open, vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_Recover, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder}))
        UpdateLibraryLabel(document, files.history);
    if (op_is(op, {vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder})) MarkEffectVersionsSaved(files.history, document->library);
    const vyr_library_s* library = document->library;
    if (op_is(op, {vyrFileOp_Open, vyrFileOp_SaveAs, vyrFileOp_Recover, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder}) && library)
        UpdateRecent(files.settings, library->file_path.data);
    // The recent files and the last library reach the settings file now: after a crash the next
    // start opens the library that was open, not the one of the last clean quit.
    if (op_is(op, {vyrFileOp_Open, vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder})) SaveConfig(files.settings);
}

// The console names what a finished open or save of the library came to.
static void log_outcome(int32_t op, const vyr_library_s* library) {
    const char* what = op == vyrFileOp_Open     ? "Library opened"
                       : op == vyrFileOp_Recover ? "Recovery file loaded"
                       : op_is(op, {vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder}) ? "Library saved"
                                                                                                          : nullptr;
    if (!what || !library || !library->file_path.data) return;
    printf("%s: %s\n", what, library->file_path.data);
    fflush(stdout);
}

static void notify_recovered(CrashReports* crash, Notifications* notifications, const Jobs& jobs) {
    if (!crash->crash_notice_pending) {
        AddNotification(notifications, kRecoveredNoticeMs, kIconFileNotice, "Recovery file has been loaded", "%s", kRecoveryLoadedText);
        return;
    }
    // A crash last time: one notice tells both, with the button to the report's folder.
    AnnounceCrashReport(crash, notifications, crash_notice_recovered, jobs.file_op_pending);
}

// `written`: where a save or an export wrote, when it did.
static void report_outcome(const LibraryFilesContext& files, CrashReports* crash, int32_t op, int32_t result, const std::string& written) {
    Notifications* notifications = files.notifications;
    Jobs* jobs = files.jobs;
    const vyr_save_error_t& folder_error = jobs->folder_save_error;
    const bool failed = result != vyrFileResult_Done && result != vyrFileResult_Cancelled;
    if (op_is(op, {vyrFileOp_Save, vyrFileOp_SaveAs}) && result == vyrFileResult_Done)
        AddNotification(notifications, kSavedNoticeMs, kIconSave, "Effect library has been saved.", "");
    if (op == vyrFileOp_ExportSpriteData && result == vyrFileResult_Done)
        AddNotification(notifications, kSavedNoticeMs, kIconSave, "Sprite data has been exported.", "");
    // An export is a copy the library does not become: the notice names the file it wrote.
    if (op == vyrFileOp_ExportPackage && result == vyrFileResult_Done)
        AddNotification(notifications, kSavedNoticeMs, kIconSave, "Effect library package has been exported.", written.empty() ? "" : "Written to %s",
                        written.c_str());
    // A failed save names the file and the system's reason when the writer left them.
    if (op_is(op, {vyrFileOp_Save, vyrFileOp_SaveAs, vyrFileOp_ExportSpriteData, vyrFileOp_ExportPackage}) && failed)
        raise_error(files.ui, jobs, folder_error.characters() ? folder_error.c_str() : kFileSaveFailedText);
    if (op_is(op, {vyrFileOp_SaveFolder, vyrFileOp_SaveAsFolder}) && failed)
        raise_error(files.ui, jobs, folder_error.characters() ? folder_error.c_str() : kFolderSaveFailedText);
    if (op == vyrFileOp_Recover && result == vyrFileResult_Done) notify_recovered(crash, notifications, *jobs);
}

// The load error's lines as one sentence's part: "a; b".
static std::string joined_lines(const std::string& lines) {
    std::string text;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        if (end > at) text += (text.empty() ? "" : "; ") + lines.substr(at, end - at);
        at = end + 1;
    }
    return text.empty() ? std::string("it is damaged") : text;
}

// The recovery file of the last run could not be read: it is kept aside, the notice says why and
// where, and the library it stood for is opened as last saved (with none, the new library stays).
// Queued after the finished operation is cleared.
static void open_library_instead_of_recovery(const RequestContext& context, std::string recovery) {
    Jobs* jobs = context.jobs;
    const std::string kept = KeepUnreadableRecoveryFile(context.settings, recovery);
    const std::string why = joined_lines(jobs->recovery_load_error);
    const std::string library = jobs->recovery_library;
    jobs->recovery_load_error.clear();
    jobs->recovery_library.clear();
    printf("Recovery file not loaded: %s (kept as %s)\n", recovery.c_str(), kept.c_str());
    fflush(stdout);
    std::error_code error;
    if (library.empty() || !std::filesystem::exists(library, error)) {
        AddNotification(context.notifications, kRecoveryFailedNoticeMs, kIconFileNotice, "Error recovering file", kRecoveryUnreadableText,
                        why.c_str(), kept.c_str());
        return;
    }
    AddNotification(context.notifications, kRecoveryFailedNoticeMs, kIconFileNotice, "Error recovering file", kRecoveryUnreadableOpenedText,
                    why.c_str(), kept.c_str(), GetFileFromPath(library.c_str()).c_str());
    jobs->file_op_open_folder = false;
    QueueFileOperation(jobs, vyrFileOp_Open, library.c_str(), kLoadingLibraryMessage);
}

// The notice for a file saved in an older format: a sentence, then each newer version's note.
static void notify_old_version(Jobs* jobs, Notifications* notifications) {
    vyr_stream_s text = {};
    if (jobs->loaded_file_version != 0)
        text.Appendf("This file was saved in format version %u, the editor now saves version %u. Re-save it to bring it up to date.",
                     jobs->loaded_file_version, kCurrentFileVersion);
    else
        text.Appendf("This file predates the file format version numbering, the editor now saves version %u. Re-save it to bring it up to date.",
                     kCurrentFileVersion);
    bool attention = false;
    for (const FileVersionNote& note : vyr_file_version_notes) {
        if (note.version <= jobs->loaded_file_version) continue;
        text.Appendf("\n\n%s %s", note.needs_attention ? kIconWarning : kIconNote, note.text);
        attention = attention || note.needs_attention;
    }
    AddNotification(notifications, kOldVersionNoticeMs, attention ? kIconWarning : kIconFileNotice,
                    attention ? "Old File Version - Check Your Effects" : "Old File Version", "%s", text.data ? text.data : "");
    text.Free();
    jobs->old_version_notice = false;
    jobs->loaded_file_version = 0;
}

static void finish_file_operation(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    jobs->file_op_thread.join();
    jobs->library_loading.exchange(false); // the modal closes itself once nothing is pending
    jobs->file_op_pending = false;
    jobs->file_op_done.store(false, std::memory_order_release);
    jobs->recovery_blocked.exchange(false);
    jobs->recovery_timer = context.app->clock_ms();
    vesk_vyr_MarkGraphDataChanged(&context.preview->render.graph_lookups);
    const int32_t op = jobs->file_op;
    const int32_t result = jobs->file_op_result;
    if (op == vyrFileOp_ExportSpriteData) context.preview->paused = false;
    if (op == vyrFileOp_Import) context.library_pane->focus_import_window = true;
    const std::string written = jobs->save_outcome.saved ? jobs->save_outcome.path : std::string();
    if (ApplySaveOutcome(jobs, context.document, context.load_staging, *context.shapes))
        RecoveryAfterSave(jobs, context.notifications, context.settings, context.document->library->file_path.data);
    if (result == vyrFileResult_Cancelled && jobs->save_version_bumped && context.document->library)
        context.document->library->library_version -= 1; // nothing was written
    jobs->save_version_bumped = false;
    jobs->save_sources = LibrarySaveSources();
    const LibraryFilesContext& files = context.files;
    if (result == vyrFileResult_Done) record_success(files, op);
    if (result == vyrFileResult_Done) log_outcome(op, context.document->library);
    report_outcome(files, context.crash, op, result, written);
    if (jobs->old_version_notice) notify_old_version(jobs, context.notifications);
    jobs->file_op = vyrFileOp_None;
    jobs->file_op_result = vyrFileResult_Done;
    if (op == vyrFileOp_Recover && result != vyrFileResult_Done) open_library_instead_of_recovery(context, jobs->file_op_path);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The modal "File"
// ------------------------------------------------------------------------------------------------

void DrawFileModal(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    if (jobs->file_op_pending && !ImGui::IsPopupOpen(kFileModalTitle) && !jobs->file_op_thread.joinable() &&
        !jobs->recovery_thread.joinable())
        start_file_operation(context);
    if (jobs->file_op_done.load(std::memory_order_acquire) && jobs->file_op_thread.joinable()) finish_file_operation(context);

    ImGui::SetNextWindowPos(ImVec2(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kFileModalTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s", jobs->file_op_message.c_str());
    vyr_str_t<256> detail = FileOpDetail(jobs);
    if (detail.characters()) ImGui::Text("%s", detail.c_str());
    // Closed once the operation is over, also when the next one is already queued (an open that
    // follows an unreadable recovery file): that one opens the modal again as it starts.
    if (!jobs->file_op_pending || !jobs->file_op_thread.joinable()) {
        ImGui::CloseCurrentPopup();
        SetFileOpDetail(jobs, "");
    }
    ImGui::EndPopup();
}

} // namespace vyr_editor
