// Opening and importing a library on the file-operation thread. The path is checked first, so a
// file that cannot be a library changes nothing. The library is then read into a new library
// object that no frame draws, and the shape files it names are kept, as they are read, in a shape
// map of their own; only when the library has loaded whole does the thread ask the main thread to
// release the old library's editor data (vyrRequest_LoadLibrary or vyrRequest_ResetImportLibrary)
// and then to swap the new library and its shapes in (vyrRequest_FinishLoadLibrary or
// vyrRequest_FinishImportLibrary). The open library is never freed off the main thread, and a
// failed load leaves it exactly as it was. A failure is told in the load error's own words
// (ErrorCodeToString). A library that loaded, but not whole, is opened with a notice naming what
// was left out that stays until dismissed, and the file it came from is not saved over unasked
// (partial_load.cpp).
#include "library/library.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "library/library_files.h"
#include "library/library_files_context.h"
#include "interface/icons.h"
#include "platform/file_paths.h"
#include "shapes/default_shape.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

constexpr const char* kOpenDialogTitle = "Open Effect Library";
constexpr const char* kFolderDialogTitle = "Open Library Folder";
constexpr const char* kImportDialogTitle = "Import Effects From a Library";
constexpr const char* const kLibraryPatterns[] = {"*.vyr", "*.zip"};
constexpr size_t kShortestPath = 2; // a path this short or shorter asks with a dialog

// Flags of a load that still gave a library to open: parts of it left out (named in its load
// report), a converted old file, shapes whose images the editor makes itself, and shape files that
// changed on disk.
constexpr uint32_t kLoadNoticeFlags = kPartialLoadFlags | VYR_LOAD_CONVERTED | VYR_LOAD_SHAPE_NOT_SUPPLIED | VYR_LOAD_SHAPES_CHANGED;

// Words for the flags of a folder library that the load error's lines do not name.
constexpr const char* kNotLibraryTextLine = "effects.txt is not a library\n";
constexpr const char* kOutOfMemoryLine = "Out of memory\n";
constexpr uint32_t kNoticeReportLines = 8; // lines of the load report a notice lists; the question before a save lists them all
constexpr const char* kNotLoadedWholeAdvice =
    "\n\nThe file may be damaged, cut short or come from a newer editor. It is kept as it is: saving over it asks first.";
constexpr const char* kShapesChangedText =
    "One or more shape images were edited outside the editor since the library was saved. Emitters now use the edited images; save "
    "to keep the change.";

// What kept a folder library's "effects.txt" from being read, in words: missing, not a regular
// file, empty, or the system's reason it cannot be read.
static std::string effects_text_line(const std::string& folder) {
    const std::string path = folder + "/effects.txt";
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        const int reason = errno;
        if (reason == ENOENT) return "No effects.txt in the folder\n";
        return std::string("effects.txt in the folder cannot be read: ") + strerror(reason) + "\n";
    }
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) return "effects.txt in the folder is a link to nothing\n";
    if (!S_ISREG(info.st_mode)) return "effects.txt in the folder is not a regular file\n";
    if (info.st_size == 0) return "effects.txt in the folder is empty\n";
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::string("effects.txt in the folder cannot be read: ") + strerror(errno) + "\n";
    close(descriptor);
    return "effects.txt in the folder cannot be read\n";
}

// The error modal's text for a failed load: which library, then the load error's lines and the
// folder's.
static std::string load_error_text(const std::string& path, uint32_t flags) {
    std::string lines = ErrorCodeToString(flags);
    if (flags & VYR_LOAD_NO_EFFECTS_TEXT) lines += effects_text_line(path);
    if (flags & VYR_LOAD_NOT_LIBRARY_TEXT) lines += kNotLibraryTextLine;
    return "Could not load the library \"" + path + "\":\n" + (lines.empty() ? std::string(kOutOfMemoryLine) : lines);
}

// The loader's shape callback: keeps a copy of each shape file the library names in the staging map
// (the user data), keyed as the library keys the shape. The GPU image is the shape images' business.
static void keep_shape_file(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    vyr_storage_map_t<ParticleShape>* staged = (vyr_storage_map_t<ParticleShape>*)user_data;
    ParticleShape shape = {};
    shape.name = vyr_str_t<256>(name);
    shape.key = image->image_hash;
    shape.frame_count = image->frame_count > 1.0f ? (uint32_t)image->frame_count : 1u;
    shape.format = image->format;
    if (staged->GetIndex(shape.key) != VYR_NONE || !vyr_WriteBytesToStream(&shape.file_bytes, data, (uint64_t)size)) {
        shape.file_bytes.Free();
        return;
    }
    staged->SetIndex(shape.key, shape);
}

// The loaded library remembers where it came from.
static void name_library(vyr_library_s* library, const char* path) {
    library->file_path.SetText(path);
    library->name = GetFileFromPath(path);
    library->has_file = 1;
    library->unsaved_changes = 0;
}

// The path to load: the given one, or the dialog's; false when the dialog was cancelled. The dialog
// starts in the folder of the library open as it is asked (the user's home without one).
static bool choose_library_path(const LibraryFilesContext& context, const char* path, bool folder, bool import, std::string* chosen) {
    // A folder chosen with a separator at its end (as shell completion gives it) is the same folder.
    *chosen = WithoutTrailingSeparators(path);
    if (chosen->size() > kShortestPath) return true;
    const FileDialogs& dialogs = *context.seams.dialogs;
    const std::string start = GetLibraryFolder(context.document->library, *context.seams.dialog_folder);
    const bool picked = folder ? dialogs.select_folder(kFolderDialogTitle, start.c_str(), chosen)
                               : dialogs.open_file(import ? kImportDialogTitle : kOpenDialogTitle, start.c_str(), {kLibraryPatterns, 2}, chosen);
    if (!picked || chosen->empty()) return false;
    *chosen = WithoutTrailingSeparators(chosen->c_str());
    return true;
}

// The shapes the load read from files whose bytes are not those the library was saved with that the
// editor can draw: edited images. One that does not decode is damaged, not edited: it is told with the
// shapes that could not be read (the frame's unreadable-shape error), never as a change a save keeps.
static uint32_t edited_shape_count(const vyr_library_s* loaded, vyr_storage_map_t<ParticleShape>* staged) {
    uint32_t edited = 0;
    for (uint64_t key : loaded->load_report.changed_shapes) {
        const uint32_t file = staged->GetIndex(key);
        const uint32_t record = loaded->particle_shapes.GetIndex(key);
        if (file == VYR_NONE || record == VYR_NONE) continue;
        const vyr_stream_s& bytes = staged->data.data[file].file_bytes;
        vyr_image_data_s probe = loaded->particle_shapes.data.data[record];
        vesk_bitmap_t pixels = {};
        if (bytes.size <= (uint64_t)INT32_MAX && DecodeRecordedShape(&probe, bytes.data, (int)bytes.size, &pixels)) edited++;
        free(pixels.data);
    }
    return edited;
}

// The notices of a load that gave a library: what it left out (a notice that stays until dismissed),
// and (for an open) shape files edited on disk.
static void notify_load_notices(Notifications* notifications, const vyr_library_s* loaded, vyr_storage_map_t<ParticleShape>* staged, bool import) {
    const uint32_t status = vyr_GetLibraryErrorStatus(loaded);
    if (status & kPartialLoadFlags) {
        const std::string report = ShortLoadReport(LoadReportText(loaded), kNoticeReportLines);
        AddStickyNotification(notifications, kIconWarning, import ? "Imported library not loaded whole" : kNotLoadedWholeTitle, "%s%s",
                              report.c_str(), import ? "" : kNotLoadedWholeAdvice);
    }
    if (!import && (status & VYR_LOAD_SHAPES_CHANGED) && edited_shape_count(loaded, staged))
        AddNotification(notifications, kIconShapesChanged, "Shapes changed on disk", "%s", kShapesChangedText);
}

constexpr const char* kNotesPrefix = "notes_"; // author notes entries: "notes_<path hash>.md"
constexpr const char* kNotesSuffix = ".md";

// The path hash an author-notes entry name carries; false for any other name.
static bool notes_path_hash(const char* name, uint64_t* path_hash) {
    const size_t prefix = strlen(kNotesPrefix), suffix = strlen(kNotesSuffix), length = strlen(name);
    if (length <= prefix + suffix || strncmp(name, kNotesPrefix, prefix) != 0 || strcmp(name + length - suffix, kNotesSuffix) != 0) return false;
    uint64_t value = 0;
    for (size_t i = prefix; i < length - suffix; i++) {
        const char c = name[i];
        if (c < '0' || c > '9' || value > (UINT64_MAX - (uint64_t)(c - '0')) / 10) return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    *path_hash = value;
    return true;
}

// The author notes a library package holds, read from its inventory and entries only; a folder
// library keeps none.
static void read_author_notes(const std::string& path, std::vector<LoadedNotes>* notes) {
    notes->clear();
    if (vyr_PathIsFolder(path.c_str())) return;
    vyr_vector_t<vyr_str_t<256>> names = {};
    if (vyr_ListPackageEntries(path.c_str(), kNotesPrefix, &names) == VYR_PACKAGE_OK) {
        vyr_stream_s bytes = {};
        for (const vyr_str_t<256>& name : names) {
            LoadedNotes loaded;
            if (!notes_path_hash(name.c_str(), &loaded.path_hash)) continue;
            if (vyr_LoadPackageEntry(path.c_str(), name.c_str(), &bytes) != VYR_PACKAGE_OK || !bytes.size) continue;
            loaded.text.assign(bytes.data, (size_t)bytes.size);
            notes->push_back(std::move(loaded));
        }
        bytes.Free();
    }
    names.free();
}

// A loaded library holds the built-in default shape whether its emitters use it or not, in the
// library's shape map and with its file in the staged shapes. An emitter whose shape the load left
// out (and had no other shape to give it) draws the default shape, and a save writes it so.
static void add_default_shape(vyr_library_s* library, vyr_storage_map_t<ParticleShape>* staged) {
    if (!vyr_LibraryShapeExists(library, DefaultShapeKey())) AddDefaultShapeToLibrary(library);
    AddDefaultShape(staged);
    if (vyr_GetLibraryErrorStatus(library) & VYR_LOAD_CONTENT_NOT_LOADED) vyr_UpdateLibraryShapeReferences(library, DefaultShapeKey());
}

// Checks and loads the library at `path` with its shape files into `staged`; null (the error
// modal raised, the flags in file_op_result) when it failed.
static vyr_library_s* load_library(const LibraryFilesContext& context, const std::string& path, vyr_storage_map_t<ParticleShape>* staged,
                                   bool import) {
    Jobs* jobs = context.jobs;
    const LibraryFileStamps before = import ? LibraryFileStamps() : StampLibraryFiles(path, false);
    uint32_t flags = vyr_ValidateEffectPackage(path.c_str()) & ~kLoadNoticeFlags;
    vyr_library_s* loaded = nullptr;
    if (!flags) {
        loaded = vyr_LoadEffectLibrary(path.c_str(), keep_shape_file, nullptr, staged);
        flags = loaded ? vyr_GetLibraryErrorStatus(loaded) & ~kLoadNoticeFlags : 0;
    }
    if (loaded && !flags) {
        notify_load_notices(context.notifications, loaded, staged, import);
        if (!import) SweepSaveLeftovers(context.notifications, path); // what killed saves of it left
        name_library(loaded, path.c_str());
        if (!import) context.staging->loaded_files = StampLoadedLibrary(path, before); // what a save must find there
        add_default_shape(loaded, staged);
        read_author_notes(path, import ? &context.staging->loaded_import_notes : &context.staging->loaded_notes);
        const uint32_t version = vyr_GetLibraryFileVersion(loaded);
        if (version < kCurrentFileVersion) {
            jobs->old_version_notice = true;
            jobs->loaded_file_version = version;
        }
        return loaded;
    }
    if (loaded) vyr_FreeLibrary(loaded);
    ClearShapes(staged, nullptr);
    // A recovery file that cannot be read is told by the start-up's notice, with what it opens instead.
    if (jobs->file_op == vyrFileOp_Recover) jobs->recovery_load_error = ErrorCodeToString(flags);
    else RaiseError(context.ui, load_error_text(path, flags).c_str());
    jobs->file_op_result = flags ? (int32_t)flags : vyrFileResult_Failed;
    return nullptr;
}

static bool on_main_thread(const FileSeams& seams) { return pthread_equal(pthread_self(), seams.main_thread_id); }

// The library the user asked for, checked and read with its shape files into `staged`; null with
// the outcome in file_op_result (cancelled, or the load's error flags) when there is none.
static vyr_library_s* choose_and_load(const LibraryFilesContext& context, const char* path, bool folder, vyr_storage_map_t<ParticleShape>* staged,
                                      bool import) {
    std::string chosen;
    if (!choose_library_path(context, path, folder, import, &chosen)) {
        context.jobs->file_op_result = vyrFileResult_Cancelled;
        return nullptr;
    }
    return load_library(context, chosen, staged, import);
}

int32_t LoadEffectLibraryFromFile(const LibraryFilesContext& context, const char* path, bool use_requests) {
    Jobs* jobs = context.jobs;
    LoadStaging* staging = context.staging;
    vyr_library_s* loaded = choose_and_load(context, path, jobs->file_op_open_folder, &staging->loaded_shapes, false);
    if (!loaded) return jobs->file_op_result;

    if (use_requests && !on_main_thread(context.seams)) {
        PostRequestAndWait(jobs, vyrRequest_LoadLibrary);
        staging->loaded_library = loaded; // published by the post of vyrRequest_FinishLoadLibrary
        PostRequestAndWait(jobs, vyrRequest_FinishLoadLibrary);
    } else {
        Shapes* shapes = context.shapes;
        UnSetCurrentEffect(context.edit);
        ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
        FreeLibraryImages(&shapes->library_shape_images, context.library_resources);
        staging->loaded_library = loaded;
        SwapInLoadedLibrary(context);
        HandSwappedLibraryToPreview(context, false);
        SelectFirstEffectWhenAsked(context.edit);
    }
    jobs->file_op_result = vyrFileResult_Done;
    return vyrFileResult_Done;
}

// The staged shapes join `shapes` (which the release before the swap emptied); a key already there
// keeps its shape.
static void swap_in_shapes(vyr_storage_map_t<ParticleShape>* shapes, vyr_storage_map_t<ParticleShape>* staged) {
    for (uint32_t i = 0; i < staged->data.size; i++) {
        ParticleShape& shape = staged->data.data[i];
        if (shapes->GetIndex(shape.key) != VYR_NONE) continue;
        shapes->SetIndex(shape.key, shape);
        shape.file_bytes = {}; // owned by the map now
    }
    ClearShapes(staged, nullptr);
}

// The notes read with the library go to their descriptors' records (found by path hash).
static void give_author_notes(History* history, vyr_library_s* library, std::vector<LoadedNotes>* notes) {
    if (!notes->empty()) {
        vyr_WalkLibrary(library, [&](vyr_effect_descriptor_s* descriptor) {
            for (const LoadedNotes& loaded : *notes) {
                EmitterData* data = loaded.path_hash == descriptor->path_hash ? GetEmitterData(history, descriptor) : nullptr;
                if (!data) continue;
                data->author_notes.Free();
                if (vyr_WriteBytesToStream(&data->author_notes, loaded.text.data(), loaded.text.size())) data->notes_shown = 1;
                break;
            }
            return false;
        });
    }
    notes->clear();
}

void SwapInLoadedLibrary(const LibraryFilesContext& context) {
    Document* document = context.document;
    LoadStaging* staging = context.staging;
    if (!staging->loaded_library) return;
    vyr_library_s* old = document->library;
    ReleaseLibraryUserData(context.edit); // the old library's records and the history preview's copy go with it
    document->library = staging->loaded_library;
    staging->loaded_library = nullptr;
    const EditListeners* listeners = context.edit.listeners;
    if (listeners->library_drawn) listeners->library_drawn(listeners->user, document->library); // its render resources draw now
    swap_in_shapes(&context.shapes->library_shapes, &staging->loaded_shapes);
    if (old) vyr_FreeLibrary(old);
    MigrateRibbonEmissionTypes(document->library);
    ReIndexRootParent(context.history, document->library); // every descriptor's record, with revision 0 of each effect
    CreateInitialCommits(context.edit, document->library);
    give_author_notes(context.history, document->library, &staging->loaded_notes);
    document->default_shape_key = DefaultShapeKey();
    const char* path = document->library->file_path.data;
    RecordKnownShapeFiles(&staging->known_shape_files, *context.shapes, path && vyr_PathIsFolder(path) ? path : nullptr);
    staging->library_files = std::move(staging->loaded_files);
    staging->loaded_files = LibraryFileStamps();
    // A recovery file holds work its library never got: unsaved until it is saved or discarded.
    // One recovered at start-up stands for the library the settings named; one opened by hand for
    // none the editor knows.
    if (IsRecoveryFile(path)) {
        document->library->unsaved_changes = 1;
        if (context.jobs->file_op != vyrFileOp_Recover) context.jobs->recovery_library.clear();
    }
    SetAutoRecoveryFile(context.jobs, context.notifications, path ? path : "");
    RecordPartialLoad(staging, *document);
}

int32_t ImportEffectLibrary(const LibraryFilesContext& context, const char* path, bool use_requests) {
    Jobs* jobs = context.jobs;
    Document* document = context.document;
    LoadStaging* staging = context.staging;
    vyr_library_s* loaded = choose_and_load(context, path, false, &staging->loaded_import_shapes, true);
    if (!loaded) return jobs->file_op_result;

    if (use_requests && !on_main_thread(context.seams)) {
        PostRequestAndWait(jobs, vyrRequest_ResetImportLibrary);
        staging->loaded_import_library = loaded; // published by the post of vyrRequest_FinishImportLibrary
        PostRequestAndWait(jobs, vyrRequest_FinishImportLibrary);
    } else {
        ClearShapes(&context.shapes->import_shapes, nullptr);
        FreeLibraryImages(&context.shapes->import_shape_images, context.import_resources);
        staging->loaded_import_library = loaded;
        SwapInImportLibrary(document, staging, context.shapes);
        HandSwappedLibraryToPreview(context, true);
    }
    jobs->file_op_result = vyrFileResult_Done;
    return vyrFileResult_Done;
}

void HandSwappedLibraryToPreview(const LibraryFilesContext& context, bool import) {
    const EditListeners* listeners = context.edit.listeners;
    if (!listeners->library_opened) return;
    const Document* document = context.document;
    vyr_library_s* library = import ? document->import_library : document->library;
    listeners->library_opened(listeners->user, context.shapes, library, import, document->import_default_shape_key);
}

void SwapInImportLibrary(Document* document, LoadStaging* staging, Shapes* shapes) {
    if (!staging->loaded_import_library) return;
    vyr_library_s* old = document->import_library;
    document->import_library = staging->loaded_import_library;
    staging->loaded_import_library = nullptr;
    swap_in_shapes(&shapes->import_shapes, &staging->loaded_import_shapes);
    document->import_notes = std::move(staging->loaded_import_notes);
    staging->loaded_import_notes.clear();
    document->import_default_shape_key = DefaultShapeKey();
    if (old) vyr_FreeLibrary(old);
}

void ReleaseDocument(Document* document, LoadStaging* staging) {
    vyr_library_s** libraries[] = {&document->library, &document->import_library, &staging->loaded_library, &staging->loaded_import_library,
                                     &document->preset_library};
    for (vyr_library_s** library : libraries) {
        if (*library) vyr_FreeLibrary(*library);
        *library = nullptr;
    }
    ReleaseLoadStaging(staging);
    document->import_notes.clear();
    ReleaseShapeFileRecords(staging);
}

void ReleaseShapeFileRecords(LoadStaging* staging) {
    staging->known_shape_files.keys.data.free();
    staging->known_shape_files.keys.map.free();
    staging->known_shape_files.folder.clear();
}

void ReleaseLoadStaging(LoadStaging* staging) {
    ClearShapes(&staging->loaded_shapes, nullptr);
    ClearShapes(&staging->loaded_import_shapes, nullptr);
    staging->loaded_notes.clear();
    staging->loaded_import_notes.clear();
}

} // namespace vyr_editor
