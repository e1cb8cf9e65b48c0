// Replacing the open library with a new empty one (the New command and vyrRequest_NewLibrary).
#include "library/library.h"

#include "curves/curves.h"
#include "jobs/jobs.h"
#include "platform/user_folders.h"
#include "library/library_files.h"
#include "library/library_files_context.h"
#include "preview/preview_listener.h"
#include "shapes/default_shape.h"

namespace vyr_editor {

void MenuNew(const LibraryFilesContext& context) {
    vyr_library_s* fresh = vyr_CreateLibrary();
    if (!fresh) return; // without memory the open library stays
    Shapes* shapes = context.shapes;
    Document* document = context.document;
    UnSetCurrentEffect(context.edit);
    ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
    FreeLibraryImages(&shapes->library_shape_images, context.library_resources);
    ReleaseLibraryUserData(context.edit);
    ResetClipboard(context.history);
    if (document->library) vyr_FreeLibrary(document->library);
    document->library = fresh;
    context.staging->partial_load = PartialLoad();
    context.staging->library_files = LibraryFileStamps(); // a new library has no file to change
    fresh->has_file = 0;
    fresh->unsaved_changes = 0;
    context.edit.selection->camera_settings_index = vyr_AllocatePreviewCameraSettings(fresh);
    const EditListeners* listeners = context.edit.listeners;
    if (listeners->library_drawn) listeners->library_drawn(listeners->user, fresh);
    // The new library holds the built-in shape, with its image, as an opened one does.
    AddDefaultShapeToLibrary(fresh);
    AddDefaultShape(&shapes->library_shapes);
    document->default_shape_key = DefaultShapeKey();
    HandSwappedLibraryToPreview(context, false); // the preset preview is forgotten with it
    UnSetCurrentGraph(context.curves);
    RemovePreviewEffect(context.edit);
    SetAutoRecoveryFile(context.jobs, context.notifications, UnsavedRecoveryPath(*context.seams.base_folder).c_str());
    UpdateLibraryLabel(document, context.history);
}

} // namespace vyr_editor
