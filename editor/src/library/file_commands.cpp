// The File menu's commands: New, Open Library, Open Library Folder, Open Recent, Import Library,
// Save, Save As, Export Package, Convert to Folder Library, Export Sprite Data and Quit. None of
// them reads or writes a file: each queues the file operation that the modal "File" then runs on
// the file-operation thread, or first asks about unsaved changes through the confirm-save modal.
// The command guard keeps a held key chord from running a command twice.
#include "library/library.h"

#include <string.h>

#include <filesystem>
#include <string>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "platform/file_paths.h"
#include "preview/preview.h"
#include "settings/settings.h"

namespace vyr_editor {

constexpr const char* kSavingLibrary = "Saving library...";
constexpr const char* kSavingLibraryAs = "Saving library as...";
constexpr const char* kImportingLibrary = "Importing library...";
constexpr const char* kExportingPackage = "Exporting package...";
constexpr const char* kConvertingToFolder = "Converting to a folder library...";
constexpr const char* kExportingSpriteData = "Exporting Sprite Data...";
constexpr const char* kNewLibraryQuestion = "There are unsaved changes, do you want to save them before creating a new library?";
constexpr const char* kOpenQuestion = "There are unsaved changes, do you want to save them before opening?";
constexpr uint32_t kNotInPlaceNoticeMs = 10000; // the notice why Save asks where stays this much longer
constexpr const char* kNotInPlaceTitle = "Library not saved in place";
constexpr const char* kPackageNotInPlaceText = "\"%s\" cannot be saved where it is: its folder \"%s\" cannot be written (%s). Choose another place to save it.";
constexpr const char* kFolderNotInPlaceText = "The library folder \"%s\" cannot be written (%s). Choose another folder to save the library in.";

// ---- The command guard -------------------------------------------------------------------------------

bool BeginCommand(LibraryPane* pane, const Jobs& jobs, bool test_pending) {
    const bool blocked = pane->menu_command_done || (test_pending && jobs.file_op_pending);
    pane->menu_command_done = true;
    return !blocked;
}


static bool begin_file_command(const LibraryFilesContext& context) { return BeginCommand(context.library_pane, *context.jobs, true); }

// ---- What the library is -------------------------------------------------------------------------------

// The library's own path; empty when it has none (a path of only its terminating NUL is empty).
static std::string own_path(const vyr_library_s* library) {
    if (!library || !library->file_path.data || library->file_path.size <= 1) return std::string();
    return std::string(library->file_path.data, strnlen(library->file_path.data, (size_t)library->file_path.size));
}

// Whether the library came from a file: a has-a-file flag over an empty path (a cancelled first
// Save As) counts as never saved, so no save ever goes to an empty path.
static bool has_file(const vyr_library_s* library, const std::string& path) { return library && library->has_file && !path.empty(); }

static bool unsaved(const Document& document) { return document.library && document.library->unsaved_changes; }

// The operation of a first save: a folder library or a package, by the setting.
static int32_t first_save_op(const Settings& settings) {
    return SettingBool(settings, "new_library_saves_as_folder") ? vyrFileOp_SaveAsFolder : vyrFileOp_SaveAs;
}

static void ask_before(Interface* ui, ConfirmSaveAction action, const char* message) {
    ui->confirm_save_requested = true;
    ui->confirm_save_action = action;
    ui->confirm_save_message = message;
}

// ---- New, Open, Import ----------------------------------------------------------------------------------

void AskNewLibrary(const LibraryFilesContext& context) {
    if (unsaved(*context.document)) ask_before(context.ui, ConfirmSave_NewLibrary, kNewLibraryQuestion);
    else RequestNewLibrary(context.jobs);
}

void OpenLibrary(const LibraryFilesContext& context, bool folder) {
    if (!begin_file_command(context)) return;
    context.jobs->file_op_open_folder = folder;
    if (unsaved(*context.document)) ask_before(context.ui, ConfirmSave_Open, kOpenQuestion);
    else QueueFileOperation(context.jobs, vyrFileOp_Open, "", kLoadingLibraryMessage);
}

void MenuOpen(const LibraryFilesContext& context) { OpenLibrary(context, false); }
void MenuOpenFolder(const LibraryFilesContext& context) { OpenLibrary(context, true); }

void OpenRecentLibrary(const LibraryFilesContext& context, const char* path) {
    if (!path || !path[0]) return;
    Jobs* jobs = context.jobs;
    if (unsaved(*context.document)) {
        ask_before(context.ui, ConfirmSave_OpenRecent, kOpenQuestion);
        if (!jobs->file_op_pending) jobs->file_op_path = path; // the follow-up opens it
        return;
    }
    jobs->file_op_open_folder = false;
    QueueFileOperation(jobs, vyrFileOp_Open, path, kLoadingLibraryMessage);
}

void MenuImportLibrary(const LibraryFilesContext& context) {
    if (!begin_file_command(context)) return;
    // The old import library stays until the loaded one is swapped in on the main thread, so the
    // Import Library window never draws a freed library.
    LetGoOfEditStage(context.edit);
    context.jobs->file_op_open_folder = false;
    QueueFileOperation(context.jobs, vyrFileOp_Import, "", kImportingLibrary);
}

// ---- Saving ------------------------------------------------------------------------------------------

// A save in place over a library that did not load whole asks first; true when it asked.
static bool ask_before_saving_over_unloaded(const LibraryFilesContext& context, const std::string& path) {
    if (!SaveWouldLoseUnloaded(*context.staging, path)) return false;
    context.staging->partial_load.asking = true;
    return true;
}

// Says why Save asks where to save a library whose folder cannot be written: the folder and the
// system's reason, before the dialog comes up.
static void say_why_not_in_place(const LibraryFilesContext& context, const std::string& path, const std::string& folder,
                                 const std::string& reason, bool folder_library) {
    if (folder_library)
        AddNotification(context.notifications, kNotInPlaceNoticeMs, kIconWarning, kNotInPlaceTitle, kFolderNotInPlaceText, path.c_str(),
                        reason.c_str());
    else
        AddNotification(context.notifications, kNotInPlaceNoticeMs, kIconWarning, kNotInPlaceTitle, kPackageNotInPlaceText,
                        GetFileFromPath(path.c_str()).c_str(), folder.c_str(), reason.c_str());
}

void QueueSave(const LibraryFilesContext& context) {
    const vyr_library_s* library = context.document->library;
    const std::string path = own_path(library);
    Jobs* jobs = context.jobs;
    if (has_file(library, path) && vyr_PathIsFolder(path.c_str())) {
        const std::string problem = FolderWriteProblem(path);
        if (!problem.empty()) {
            say_why_not_in_place(context, path, path, problem, true);
            QueueFileOperation(jobs, vyrFileOp_SaveAsFolder, path.c_str(), kSavingLibraryAs);
        } else if (!ask_before_saving_over_unloaded(context, path)) {
            QueueFileOperation(jobs, vyrFileOp_SaveFolder, path.c_str(), kSavingLibrary);
        }
        return;
    }
    const bool recovery_file = library && IsRecoveryFile(library->name.c_str());
    const bool own_file = has_file(library, path) && !recovery_file;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const std::string problem = own_file ? FolderWriteProblem(folder) : std::string();
    if (own_file && problem.empty()) {
        if (ask_before_saving_over_unloaded(context, path)) return;
        QueueFileOperation(jobs, vyrFileOp_Save, path.c_str(), kSavingLibrary);
        UpdateRecent(context.settings, path.c_str());
        return;
    }
    if (own_file) say_why_not_in_place(context, path, folder.empty() ? std::string(".") : folder, problem, false);
    // No file yet, a recovery file or a location that cannot be written: the user picks a new
    // place; a recovered folder library is saved as a folder again. The recent files take the new
    // path once the save has succeeded (the file modal).
    int32_t op = path.empty() ? first_save_op(*context.settings) : vyrFileOp_SaveAs;
    if (RecoversAFolderLibrary(*jobs, library)) op = vyrFileOp_SaveAsFolder;
    QueueFileOperation(jobs, op, path.c_str(), kSavingLibraryAs);
}

void MenuSave(const LibraryFilesContext& context) {
    if (begin_file_command(context)) QueueSave(context);
}

void QueueSaveAs(const LibraryFilesContext& context) {
    const vyr_library_s* library = context.document->library;
    const std::string path = own_path(library);
    int32_t op = first_save_op(*context.settings);
    if ((has_file(library, path) && vyr_PathIsFolder(path.c_str())) || RecoversAFolderLibrary(*context.jobs, library)) op = vyrFileOp_SaveAsFolder;
    else if (!path.empty()) op = vyrFileOp_SaveAs;
    QueueFileOperation(context.jobs, op, path.c_str(), kSavingLibrary);
}

void MenuSaveAs(const LibraryFilesContext& context) {
    if (begin_file_command(context)) QueueSaveAs(context);
}

void MenuExportPackage(const LibraryFilesContext& context) {
    if (!begin_file_command(context)) return;
    QueueFileOperation(context.jobs, vyrFileOp_ExportPackage, own_path(context.document->library).c_str(), kExportingPackage);
}

void MenuConvertToFolder(const LibraryFilesContext& context) {
    if (!begin_file_command(context)) return;
    QueueFileOperation(context.jobs, vyrFileOp_SaveAsFolder, own_path(context.document->library).c_str(), kConvertingToFolder);
}

void MenuExportSpriteData(const LibraryFilesContext& context, int32_t op) {
    if (!begin_file_command(context)) return;
    QueueFileOperation(context.jobs, op, "", kExportingSpriteData);
}

} // namespace vyr_editor
