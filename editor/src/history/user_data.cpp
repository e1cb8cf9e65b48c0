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
