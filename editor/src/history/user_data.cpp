// The editor's per-descriptor records: releasing what they own.
#include "editor.h"

namespace vyr_editor {

void Editor::FreeAllUserData() {
    for (EmitterData& data : emitter_data.data) {
        data.revisions.free();
        data.base_snapshot.Free();
        data.path_undo.free();
    }
}

void Editor::ReleaseLibraryUserData() {
    FreeAllUserData();
    emitter_data.data.free();
    emitter_data.map.free();
    highlight_node_data = nullptr;
    edited_emitter_data = nullptr;
    if (history_snapshot) vyr__free_effect(history_snapshot);
    history_snapshot = nullptr;
}

} // namespace vyr_editor

namespace vyr_editor {

// After a save, the revision each record shows is the one on disk.
void Editor::MarkEffectVersionsSaved() {
    for (EmitterData& data : emitter_data.data) data.saved_revision = data.revision_index;
}

void Editor::UnSetCurrentEffect() {
    if (preview_stage) vyr_ClearStage(preview_stage, false);
    gpu_particle_count = 0;
    gpu_instance_index = kNoIndex;
    edited_effect = nullptr;
    edited_emitter = nullptr;
    edited_ribbon = nullptr;
    edited_emitter_data = nullptr;
    path_node_indexes[1] = kNoIndex; // the selected path node
    path_edit_mode = vyr_editor_path_mode_none; // the edited path
}

// Restarting the preview waits for the preview subsystem; nothing is playing yet.
void Editor::RestartEffect(int32_t mode) {}

} // namespace vyr_editor
