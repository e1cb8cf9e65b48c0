// Replacing the open library with a new empty one (the New command and vyrRequest_NewLibrary).
#include "library/library.h"

#include "editor.h"
#include "shapes/default_shape.h"

namespace vyr_editor {

constexpr const char* kUnsavedLibraryName = "UnsavedEffects"; // in the base folder: the new library's recovery file

void MenuNew(Editor* editor) {
    vyr_library_s* fresh = vyr_CreateLibrary();
    if (!fresh) return; // without memory the open library stays
    Shapes* shapes = &editor->shapes;
    UnSetCurrentEffect(EditContextOf(editor));
    ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
    FreeLibraryImages(&shapes->library_shape_images, &editor->preview.render.library_render_resources);
    ReleaseLibraryUserData(editor);
    ResetClipboard(&editor->history);
    if (editor->document.library) vyr_FreeLibrary(editor->document.library);
    editor->document.library = fresh;
    editor->history.delete_undo = false;
    fresh->has_file = 0;
    fresh->unsaved_changes = 0;
    editor->selection.camera_settings_index = vyr_AllocatePreviewCameraSettings(fresh);
    if (editor->preview.preset_stage) vyr_ClearStage(editor->preview.preset_stage, false);
    editor->preview.preview_library = fresh;
    // The new library holds the built-in shape, with its image, as an opened one does.
    AddDefaultShapeToLibrary(fresh);
    AddDefaultShape(&shapes->library_shapes);
    shapes->default_shape_key = DefaultShapeKey();
    FinishLoadingLibrary(&editor->shapes, editor->document.library, &editor->preview);
    UnSetCurrentGraph(&editor->curves);
    RemovePreviewEffect(&editor->selection, &editor->preview);
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, (editor->app.base_folder + kUnsavedLibraryName).c_str());
    UpdateLibraryLabel(&editor->document, &editor->history);
}

} // namespace vyr_editor
