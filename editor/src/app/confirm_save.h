// The questions asked before a save or a close: the unsaved-changes question ("Are you sure?":
// Yes saves on the spot, then the close, new library or open it was asked for follows; No drops the
// changes and their recovery file; Cancel) and the question before saving over a library that did
// not load whole ("Save As..." or "Save Over It"). Both reach the jobs, the document and the files,
// so they are drawn by the interface frame with the editor.
#pragma once

namespace vyr_editor {

struct Editor;

// The unsaved-changes modal, while the interface record's confirm_save_requested asks for it.
void DrawConfirmSaveModal(Editor* editor);
// The question before saving over a library that did not load whole, while the document's
// partial_load.asking asks it; its answer queues Save As or the save over the file.
void DrawUnloadedSaveModal(Editor* editor);

} // namespace vyr_editor
