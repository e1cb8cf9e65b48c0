// The editor's per-descriptor records, the selection and the emitter clipboard.
#include "history/history.h"

#include "editor.h"

namespace vyr_editor {

void FreeAllUserData(History* history) {
    for (EmitterData& data : history->emitter_data.data) {
        data.revisions.free();
        data.base_snapshot.Free();
        data.path_undo.free();
    }
}

void ReleaseLibraryUserData(History* history, Selection* selection) {
    FreeAllUserData(history);
    history->emitter_data.data.free();
    history->emitter_data.map.free();
    selection->edited_emitter_data = nullptr;
    if (history->history_snapshot) vyr__free_effect(history->history_snapshot);
    history->history_snapshot = nullptr;
}

// After a save, the revision each record shows is the one on disk.
void MarkEffectVersionsSaved(History* history) {
    for (EmitterData& data : history->emitter_data.data) data.saved_revision = data.revision_index;
}

void ResetClipboard(History* history) { history->emitter_properties_clipboard = {}; }

void ReleaseHistory(History* history) {
    FreeAllUserData(history); // walks emitter_data: before the map goes
    history->emitter_data.data.free();
    history->emitter_data.map.free();
}

void UnSetCurrentEffect(Editor* editor) {
    if (editor->preview.preview_stage) vyr_ClearStage(editor->preview.preview_stage, false);
    editor->preview.gpu_particle_count = 0;
    editor->selection = Selection();
    editor->gizmos.selected_path_node = kNoPathNode;
    editor->gizmos.path_edit_mode = vyr_editor_path_mode_none;
}

// Restarting the preview waits for the change processing; nothing is playing yet.
void RestartEffect(Editor* editor, RestartFrom from) {}

// The window title follows the library once the library files are built.
void UpdateLibraryLabel(Editor* editor) {}

} // namespace vyr_editor
