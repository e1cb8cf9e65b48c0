// What the benchmarks of one window share: the window-less editor they draw with is given back,
// with its library, its GUI context and the particle library's memory, in one call.
#pragma once

#include <memory>

#include <imgui.h>

#include "editor.h"

namespace editor_bench {

// Destroys the current GUI context, then the editor and its library, then the library's memory.
inline void ReleaseWindowBench(std::unique_ptr<vyr_editor::Editor>* editor, vyr_library_s* library) {
    ImGui::DestroyContext();
    vyr_editor::ReleaseLibraryUserData(EditContextOf(editor->get()));
    vyr_editor::vyr_CleanupEditorMemory(editor->get());
    vyr_FreeLibrary(library);
    editor->reset();
    vyr__release_context_memory(false);
}

} // namespace editor_bench
