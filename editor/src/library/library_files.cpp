// Saving the open library: as a package at its own path (Save), under a new name (Save As), as a
// copy that does not rename the library (Export), and as a folder library (Save Folder, Save As
// Folder). The entries run on the file-operation thread, or on the main thread from the
// unsaved-changes modal; either way they read the library and the sources PrepareLibrarySave
// gathered, write the files through the safe save, and leave what the library should now say in
// save_outcome for the main thread (ApplySaveOutcome).
#include "library/library.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "jobs/jobs.h"
#include "library/library_files_context.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kSaveAsTitle = "Save effect library";
constexpr const char* kExportTitle = "Export Effect Library Package";
constexpr const char* kSaveAsFolderTitle = "Save Library As Folder";
constexpr const char* kConvertTitle = "Convert to Folder Library";
constexpr const char* kUntitledName = "Untitled";
constexpr const char* kPackageExtension = ".vyr";
constexpr const char* const kPackagePatterns[] = {"*.vyr"};
// The system's reason comes before the file, so a message cut at its capacity keeps it.
constexpr const char* kPackageNotWrittenMessage =
    "Could not save the library (%s) to \"%s\". Make sure there's enough disk space and that the location you're saving to is not read-only.";
constexpr const char* kNoFileMessage = "Could not save the library: it has no file to save to.";
constexpr const char* kPackageNotBuiltMessage = "Could not save the file \"%s\": the library could not be put together in memory.";

// Leaves the entry's result in the editor and returns it.
static int32_t finish_save(Jobs* jobs, int32_t result) {
    jobs->file_op_result = result;
    return result;
}

// Records a written file, with its stamps, for the main thread.
static void record_written(Jobs* jobs, const std::string& path, bool names_library, bool folder, LibraryFileStamps stamps) {
    jobs->save_outcome.saved = true;
    jobs->save_outcome.names_library = names_library;
    jobs->save_outcome.folder = folder;
    jobs->save_outcome.path = path;
    jobs->save_outcome.stamps = std::move(stamps);
}

// The library's own path; empty when it has none.
static std::string library_path(const vyr_library_s* library) {
    return library && library->has_file && library->file_path.data ? std::string(library->file_path.data) : std::string();
}

// Where a save dialog starts, taken when it is asked (the library may have been opened or saved
// elsewhere since the last file operation began): the library's own folder, also when it cannot be
// written (the designer sees where the library is and goes on from there), else the user's home.
// Never the editor's own state folder.
static std::string save_dialog_folder(const LibraryFilesContext& context) {
    return GetLibraryFolder(context.document->library, *context.seams.dialog_folder);
}

std::string SuggestedSaveFile(const LibraryFilesContext& context, const char* extension) {
    const vyr_library_s* library = context.document->library;
    std::string stem = library && library->name.characters() ? std::string(library->name.c_str()) : std::string(kUntitledName);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string folder = save_dialog_folder(context);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + stem + extension;
}

// Writes the package through the safe save; true when the file at `path` is now the library's (its
// stamp, taken after the last write and before the rename, in `stamps`), else false with the file
// and the system's reason in save_error.
static bool write_package(const LibraryFilesContext& context, const std::string& path, LibraryFileStamps* stamps) {
    vyr_save_error_t* error = &context.jobs->folder_save_error;
    const vyr_library_save_info_s info = SaveInfo(context.jobs->save_sources, false);
    if (path.empty()) {
        error->Setf("%s", kNoFileMessage);
        return false;
    }
    vyr_stream_s* image = vyr_BuildEffectLibraryPackage(context.document->library, &info);
    if (!image) {
        error->Setf(kPackageNotBuiltMessage, path.c_str());
        return false;
    }
    vyr_safe_file_s file;
    bool saved = vyr_BeginSafeFile(&file, path.c_str()) && vyr_WriteSafeFile(&file, image->data, (size_t)image->size);
    if (saved && fflush(file.file) == 0) {
        vyr_hasher_s hasher;
        stamps->path = path;
        stamps->file = StampOpenFile(fileno(file.file), vyr_Hash(&hasher, image->data, image->size, 0));
    }
    saved = saved && vyr_CommitSafeFile(&file);
    if (!saved) {
        vyr_AbandonSafeFile(&file);
        error->Setf(kPackageNotWrittenMessage, strerror(file.error_number ? file.error_number : EIO), path.c_str());
    }
    vyr_DestroyStream(image);
    return saved;
}

// Asks for a package path; false when cancelled.
static bool ask_package_path(const LibraryFilesContext& context, const char* title, std::string* path) {
    const std::string start = SuggestedSaveFile(context, kPackageExtension);
    return context.seams.dialogs->save_file(title, start.c_str(), {kPackagePatterns, 1}, path) && !path->empty();
}

constexpr const char* kNoRoomMessage = "\"%s\" does not have enough free space for the library, so nothing was written.";

// The free bytes an unprivileged writer has where `path` is or would be created (its nearest
// existing folder); false when that cannot be asked.
static bool free_bytes_for(const FileSeams& seams, const std::string& path, uint64_t* bytes) {
    std::filesystem::path folder = path.empty() ? std::filesystem::path(".") : std::filesystem::path(path);
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error)) folder = folder.parent_path();
    return seams.free_bytes_at(folder.empty() ? "." : folder.string().c_str(), bytes);
}

// The size of the file at `path`; 0 when there is none.
static uint64_t existing_size(const std::string& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

uint64_t FolderSaveBytesNeeded(vyr_library_s* library, const LibrarySaveSources& sources, const std::string& folder) {
    const vyr_library_save_info_s info = SaveInfo(sources, false);
    vyr_stream_s* text = StreamLibraryData(library, sources, true);
    if (!text) return UINT64_MAX;
    // Each file is written beside the one it replaces, which is freed when the new one takes its
    // name: the save needs what the files grow by, and room for the largest file written.
    uint64_t growth = 0, largest = 0;
    auto count = [&](const std::string& path, uint64_t size) {
        const uint64_t old = existing_size(path);
        growth += size > old ? size - old : 0;
        largest = size > largest ? size : largest;
    };
    count(folder + "/effects.txt", text->size ? text->size - 1 : 0);
    vyr_DestroyStream(text);
    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_NameShapeFiles(library, &info, &names);
    for (const vyr_package_entry_name_s& name : names)
        for (const vyr_shape_bytes_s& shape : sources.shapes)
            if (shape.key == name.key) count(folder + "/shapes/" + name.name.c_str(), shape.size);
    names.free();
    return growth + largest;
}

// Whether the folder's file system has room for the folder library; a file system that cannot
// say is tried.
static bool folder_has_room(const LibraryFilesContext& context, const std::string& folder) {
    uint64_t available = 0;
    return !free_bytes_for(context.seams, folder, &available) ||
           available >= FolderSaveBytesNeeded(context.document->library, context.jobs->save_sources, folder);
}

// Writes the folder library, its files stamped in `stamps` as written; false with the reason in
// folder_save_error.
static bool write_folder(const LibraryFilesContext& context, const std::string& folder, LibraryFileStamps* stamps) {
    Jobs* jobs = context.jobs;
    vyr_library_save_info_s info = SaveInfo(jobs->save_sources, false);
    // In the folder the known shape files belong to, a shape file changed outside the editor is kept.
    info.keep_unknown_shape_files = FoldersMatch(folder.c_str(), jobs->save_sources.known_folder.c_str());
    if (!folder_has_room(context, folder)) {
        jobs->folder_save_error.Setf(kNoRoomMessage, folder.c_str());
        return false;
    }
    if (!vyr_SaveEffectLibraryFolder(context.document->library, folder.c_str(), &info, &jobs->folder_save_error)) return false;
    *stamps = StampLibraryFiles(folder, true);
    return true;
}

// Asks for another place to save to after the question about a library changed on disk; false
// when cancelled.
static bool ask_another_place(const LibraryFilesContext& context, bool folder, bool names_library, std::string* path) {
    if (!folder) return ask_package_path(context, names_library ? kSaveAsTitle : kExportTitle, path);
    const std::string start = SaveAsFolderStartFolder(context.document->library, save_dialog_folder(context));
    if (!context.seams.dialogs->select_folder(kSaveAsFolderTitle, start.c_str(), path) || path->empty()) return false;
    *path = WithoutTrailingSeparators(path->c_str());
    return true;
}

// Writes the library to `path` as a package or a folder library and leaves the outcome; with
// names_library the written file is the library's own from now on. Over the library's own files
// changed on disk by another program it asks first, and writes nothing until answered.
static int32_t save_to(const LibraryFilesContext& context, const std::string& path, bool folder, bool names_library) {
    Jobs* jobs = context.jobs;
    jobs->folder_save_error = vyr_save_error_t();
    if (SaveWouldLoseUnloaded(*context.staging, path)) {
        jobs->folder_save_error.Setf("%s", UnloadedSaveRefusal(*context.staging).c_str());
        return finish_save(jobs, vyrFileResult_Failed);
    }
    const std::vector<std::string> changes = LibraryChangesOnDisk(context, path, folder);
    if (!changes.empty()) {
        const ChangedLibraryAnswer answer = AskAboutLibraryChanges(context, path, changes);
        if (answer == ChangedLibrary_Cancel) return finish_save(jobs, vyrFileResult_Cancelled);
        if (answer == ChangedLibrary_SaveAs) {
            std::string elsewhere;
            if (!ask_another_place(context, folder, names_library, &elsewhere)) return finish_save(jobs, vyrFileResult_Cancelled);
            return save_to(context, elsewhere, folder, names_library);
        }
    }
    LibraryFileStamps stamps;
    if (!(folder ? write_folder(context, path, &stamps) : write_package(context, path, &stamps))) return finish_save(jobs, vyrFileResult_Failed);
    SweepSaveLeftovers(context.notifications, path); // what killed saves to the same place left
    record_written(jobs, path, names_library, folder, std::move(stamps));
    return finish_save(jobs, vyrFileResult_Done);
}

// The queued path, or the library's own.
static std::string queued_or_own_path(const Jobs& jobs, const Document& document) {
    const std::string& queued = jobs.file_op_path;
    return WithoutTrailingSeparators((queued.empty() ? library_path(document.library) : queued).c_str());
}

int32_t SaveEffectLibraryPackage(const LibraryFilesContext& context) {
    return save_to(context, queued_or_own_path(*context.jobs, *context.document), false, true);
}

int32_t SaveEffectLibraryAs(const LibraryFilesContext& context) {
    Jobs* jobs = context.jobs;
    std::string path;
    if (!ask_package_path(context, kSaveAsTitle, &path)) return finish_save(jobs, vyrFileResult_Cancelled);
    // Unsaved changes are written as the next library version (once: the unsaved-changes modal may
    // have raised it already). Nothing else reads the version while the file modal is up.
    vyr_library_s* library = context.document->library;
    if (library && library->unsaved_changes && !jobs->save_version_bumped) {
        library->library_version += 1;
        jobs->save_version_bumped = true;
    }
    return save_to(context, path, false, true);
}

int32_t ExportEffectLibraryPackage(const LibraryFilesContext& context) {
    std::string path;
    if (!ask_package_path(context, kExportTitle, &path)) return finish_save(context.jobs, vyrFileResult_Cancelled);
    return save_to(context, path, false, false); // a copy: the library keeps its own path, name and unsaved flag
}

int32_t SaveEffectLibraryFolder(const LibraryFilesContext& context) {
    return save_to(context, queued_or_own_path(*context.jobs, *context.document), true, true);
}

int32_t SaveEffectLibraryAsFolder(const LibraryFilesContext& context) {
    Jobs* jobs = context.jobs;
    const vyr_library_s* library = context.document->library;
    std::string folder;
    // A recovered folder library starts at the folder it stands for.
    const bool recovered = RecoversAFolderLibrary(*jobs, library);
    const std::string start = recovered ? jobs->recovery_library : SaveAsFolderStartFolder(library, save_dialog_folder(context));
    // A library saved as a package becomes a folder library: the dialog says so.
    const std::string own = library_path(library);
    const bool converts = !recovered && !own.empty() && !vyr_PathIsFolder(own.c_str()) && !IsRecoveryFile(own.c_str());
    if (!context.seams.dialogs->select_folder(converts ? kConvertTitle : kSaveAsFolderTitle, start.c_str(), &folder) || folder.empty())
        return finish_save(jobs, vyrFileResult_Cancelled);
    return save_to(context, WithoutTrailingSeparators(folder.c_str()), true, true);
}

bool ApplySaveOutcome(Jobs* jobs, Document* document, LoadStaging* staging, const Shapes& shapes) {
    LibrarySaveOutcome& outcome = jobs->save_outcome;
    vyr_library_s* library = document->library;
    const bool named = outcome.saved && outcome.names_library && library;
    // The library's files are as this editor wrote them: its own new file, or (an export over it)
    // the file it already had.
    if (named || (outcome.saved && FoldersMatch(outcome.path.c_str(), staging->library_files.path.c_str())))
        staging->library_files = std::move(outcome.stamps);
    if (named) {
        library->file_path.SetText(outcome.path.c_str());
        library->name = GetFileFromPath(outcome.path.c_str());
        library->has_file = 1;
        library->unsaved_changes = 0;
        if (outcome.folder) RecordKnownShapeFiles(&staging->known_shape_files, shapes, outcome.path.c_str());
    }
    // Saved over the file it did not load whole from (the designer chose to): nothing is left to keep.
    if (outcome.saved && staging->partial_load.overwrite_chosen && FoldersMatch(outcome.path.c_str(), staging->partial_load.source.c_str()))
        staging->partial_load = PartialLoad();
    outcome = LibrarySaveOutcome();
    return named;
}

// The thread entries by operation: the savers themselves; the loaders take the queued path. An open
// run on the main thread (a test's direct call) swaps the library in on the spot.
static int32_t open_entry(const LibraryFilesContext& context) { return LoadEffectLibraryFromFile(context, context.jobs->file_op_path.c_str(), true); }
static int32_t import_entry(const LibraryFilesContext& context) { return ImportEffectLibrary(context, context.jobs->file_op_path.c_str(), true); }

FileOpEntries DefaultFileOpEntries() {
    FileOpEntries table = {};
    table.entries[vyrFileOp_Open] = open_entry;
    table.entries[vyrFileOp_Save] = SaveEffectLibraryPackage;
    table.entries[vyrFileOp_SaveAs] = SaveEffectLibraryAs;
    table.entries[vyrFileOp_Recover] = open_entry;
    table.entries[vyrFileOp_Import] = import_entry;
    table.entries[vyrFileOp_ExportSpriteData] = SaveEffectSpriteDataAs;
    table.entries[vyrFileOp_SaveFolder] = SaveEffectLibraryFolder;
    table.entries[vyrFileOp_SaveAsFolder] = SaveEffectLibraryAsFolder;
    table.entries[vyrFileOp_ExportPackage] = ExportEffectLibraryPackage;
    return table;
}

LibrarySavers DefaultLibrarySavers() {
    return LibrarySavers{SaveEffectLibraryFolder, SaveEffectLibraryAsFolder, SaveEffectLibraryPackage, SaveEffectLibraryAs};
}

} // namespace vyr_editor
