// The library tree's edits kept in the document: the queue of deferred tree tasks, and forgetting
// the clipboard and a frame's import when the tree changes under them.
#include "document/document.h"

namespace vyr_editor {

void QueueTreeTask(TreeEdits* edits, uint32_t kind, uint64_t source_key, uint64_t target_key, uint32_t position) {
    edits->tasks.push_back({source_key, target_key, position, kind});
}

void ForgetTreeEdits(TreeEdits* edits) {
    edits->clipboard = nullptr;
    edits->clipboard_has_content = false;
    edits->tasks.clear();
    ForgetCollectedImport(edits);
}

void ForgetCollectedImport(TreeEdits* edits) {
    edits->imported.clear();
    edits->imported_shapes.clear();
}

void ReleaseTreeEdits(TreeEdits* edits) {
    ForgetTreeEdits(edits);
    edits->tasks.free();
    edits->imported.free();
    edits->imported_shapes.free();
}

} // namespace vyr_editor
