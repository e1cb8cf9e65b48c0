// Replacing the open library with a new empty one (the New command and request code 1).
#include "editor.h"

namespace vyr_editor {

constexpr const char* kUnsavedLibraryName = "UnsavedEffects"; // in the base folder: the new library's recovery file

void Editor::MenuNew() {
    vyr_library_s* fresh = vyr_CreateLibrary();
    if (!fresh) return; // without memory the open library stays
    UnSetCurrentEffect();
    ClearShapes(&library_shapes, &shape_generation);
    FreeLibraryImages(&library_shape_images, &library_render_resources);
    ReleaseLibraryUserData();
    ResetClipboard();
    if (library) vyr_FreeLibrary(library);
    library = fresh;
    SetAutoRecoveryFile((base_folder + kUnsavedLibraryName).c_str());
    UpdateLibraryLabel();
}

} // namespace vyr_editor
