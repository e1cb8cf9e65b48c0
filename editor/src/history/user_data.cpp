// The editor's per-descriptor records: releasing what they own.
#include "core/editor.h"

namespace vyr_editor {

void Editor::FreeAllUserData() {
    for (EmitterData& data : emitter_data.data) {
        data.revisions.free();
        data.base_snapshot.Free();
        data.path_undo.free();
    }
}

} // namespace vyr_editor

namespace vyr_editor {

// Revision tracking is not built yet: there is no saved revision to mark.
void Editor::MarkEffectVersionsSaved() {}

// Restarting the preview waits for the preview subsystem; nothing is playing yet.
void Editor::RestartEffect(int32_t mode) {}

} // namespace vyr_editor
