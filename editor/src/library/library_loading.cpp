// Opening a library on the file-operation thread. The library is read into a new library object
// that no frame draws; only when it has loaded whole does the thread ask the main thread to release
// the open library's editor data (vyrRequest_LoadLibrary) and then to swap the new library in and
// upload its data (vyrRequest_FinishLoadLibrary). The open library is never freed off the main thread, and a failed load leaves
// it exactly as it was.
#include "library/library.h"

#include <string.h>

#include <string>

#include "editor.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kLoadDialogTitle = "Load Effect Library";
constexpr const char* kFolderDialogTitle = "Open Library Folder";
constexpr const char* const kLibraryPatterns[] = {"*.vyr", "*.zip"};
constexpr size_t kShortestPath = 2; // a path this short or shorter asks with a dialog

// Flags of a load that still gave a whole library: a converted old file, shapes the editor loads
// itself, and shape files that changed on disk.
constexpr uint32_t kLoadNoticeFlags = VYR_LOAD_CONVERTED | VYR_LOAD_SHAPE_NOT_SUPPLIED | VYR_LOAD_SHAPES_CHANGED;

// The names of the load error flags, in flag order.
struct LoadFlagName {
    uint32_t flag;
    const char* text;
};
constexpr LoadFlagName kLoadFlagNames[] = {
    {VYR_LOAD_INCORRECT_PACKAGE, "Incorrect package format"},
    {VYR_LOAD_NO_DATA, "Data could not be loaded"},
    {VYR_LOAD_SHAPE_ERROR, "Error loading shapes"},
    {VYR_LOAD_SOME_DATA_NOT_LOADED, "Some data not loaded"},
    {VYR_LOAD_CANNOT_OPEN, "Unable to open file"},
    {VYR_LOAD_CANNOT_READ, "Unable to read file"},
    {VYR_LOAD_WRONG_SIZE, "Wrong file size"},
    {VYR_LOAD_INVALID_FORMAT, "Invalid format"},
    {VYR_LOAD_NO_EFFECTS_TEXT, "No effects.txt in the folder"},
    {VYR_LOAD_NOT_LIBRARY_TEXT, "effects.txt is not a library"},
};

// The error modal's text for a failed load.
static std::string load_error_text(const char* path, uint32_t flags) {
    std::string text = std::string("Could not load the library \"") + path + "\":";
    const char* separator = " ";
    for (const LoadFlagName& name : kLoadFlagNames) {
        if (!(flags & name.flag)) continue;
        text += separator;
        text += name.text;
        separator = ", ";
    }
    if (*separator == ' ') text += " Out of memory";
    return text + ".";
}

// The loaded library remembers where it came from.
static void name_library(vyr_library_s* library, const char* path) {
    library->file_path.SetText(path);
    library->name = GetFileFromPath(path);
    library->has_file = 1;
    library->unsaved_changes = 0;
}

int32_t LoadEffectLibraryFromFile(Editor* editor, const char* path, bool use_requests) {
    Jobs* jobs = &editor->jobs;
    const FileDialogs& dialogs = editor->app.dialogs;
    // A folder chosen with a separator at its end (as shell completion gives it) is the same folder.
    std::string chosen = WithoutTrailingSeparators(path);
    if (chosen.size() <= kShortestPath) {
        const char* start = jobs->file_op_start_folder.c_str();
        bool picked = jobs->file_op_open_folder ? dialogs.select_folder(kFolderDialogTitle, start, &chosen)
                                                : dialogs.open_file(kLoadDialogTitle, start, {kLibraryPatterns, 2}, &chosen);
        if (!picked) {
            jobs->file_op_result = vyrFileResult_Cancelled;
            return vyrFileResult_Cancelled;
        }
        chosen = WithoutTrailingSeparators(chosen.c_str());
    }

    vyr_library_s* loaded = vyr_LoadEffectLibrary(chosen.c_str(), nullptr, nullptr, nullptr);
    uint32_t flags = loaded ? vyr_GetLibraryErrorStatus(loaded) & ~kLoadNoticeFlags : 0;
    if (!loaded || flags) {
        if (loaded) vyr_FreeLibrary(loaded);
        RaiseError(&editor->ui, load_error_text(chosen.c_str(), flags).c_str());
        jobs->file_op_result = flags ? (int32_t)flags : vyrFileResult_Failed;
        return jobs->file_op_result;
    }
    name_library(loaded, chosen.c_str());
    uint32_t version = vyr_GetLibraryFileVersion(loaded);
    if (version < kCurrentFileVersion) {
        jobs->old_version_notice = true;
        jobs->loaded_file_version = version;
    }

    if (use_requests && !pthread_equal(pthread_self(), editor->app.main_thread_id)) {
        PostRequestAndWait(jobs, vyrRequest_LoadLibrary);
        editor->document.loaded_library = loaded; // published by the post of vyrRequest_FinishLoadLibrary
        PostRequestAndWait(jobs, vyrRequest_FinishLoadLibrary);
    } else {
        Shapes* shapes = &editor->shapes;
        UnSetCurrentEffect(editor);
        ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
        FreeLibraryImages(&shapes->library_shape_images, &editor->preview.library_render_resources);
        editor->document.loaded_library = loaded;
        SwapInLoadedLibrary(editor);
        FinishLoadingLibrary(editor);
    }
    jobs->file_op_result = vyrFileResult_Done;
    return vyrFileResult_Done;
}

void SwapInLoadedLibrary(Editor* editor) {
    Document* document = &editor->document;
    if (!document->loaded_library) return;
    vyr_library_s* old = document->library;
    ReleaseLibraryUserData(editor); // the old library's records and the history preview's copy go with it
    document->library = document->loaded_library;
    document->loaded_library = nullptr;
    if (old) vyr_FreeLibrary(old);
    MigrateRibbonEmissionTypes(document->library);
    ReIndexRootParent(&editor->history, document->library); // every descriptor's record, with revision 0 of each effect
    CreateInitialCommits(editor, document->library);
    const char* path = document->library->file_path.data;
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, path ? path : "");
}

} // namespace vyr_editor
