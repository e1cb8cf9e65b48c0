// The path tools' hold on the edited path. The gizmos themselves are not built yet; what undo and
// redo need of them is here: which path is edited, and a selection that stays inside it.
#include "editor.h"

namespace vyr_editor {

vyr_emitter_path_s* GetCurrentEditingPath(Editor* editor) {
    const int32_t mode = editor->gizmos.path_edit_mode;
    if (mode != vyr_editor_path_mode_emitter && mode != vyr_editor_path_mode_ribbon) return nullptr;
    if (!EffectIsBeingEdited(&editor->selection)) return nullptr;
    const uint32_t slot = editor->selection.current_path[mode == vyr_editor_path_mode_ribbon ? 1 : 0];
    return slot == VYR_NONE ? nullptr : vyr__get_library_path(editor->selection.edited_effect->library, slot);
}

void SyncPathTransformGizmoToSelection(Editor* editor, const vyr_emitter_path_s* path) {
    int32_t* node = &editor->gizmos.selected_path_node;
    if (!path || *node < 0 || (uint32_t)*node >= path->points.size) *node = kNoPathNode;
}

} // namespace vyr_editor
