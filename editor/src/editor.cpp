// Release of the editor's memory at shutdown: each record gives back what it took from the
// particle library's allocator while that library still runs. Two orders matter: the shape encoder
// stops before any shape data goes, and the per-descriptor records release what they own before
// their map is emptied. Every release skips what is already empty, so an editor that never loaded
// anything releases cleanly; the renderer, the libraries, the stages and the members of
// standard-library types are not touched.
#include "editor.h"

#include <new>

#include "shapes/shape_encoder.h"

namespace vyr_editor {

void vyr_CleanupEditorMemory(Editor* editor) {
    StopShapeEncoder(); // before any shape data is released
    ReleaseNotifications(&editor->notifications);
    ReleaseNameTables(&editor->names);
    ReleaseHistory(&editor->history);
    ReleaseEditQueue(&editor->edits);
    ReleaseTreeEdits(&editor->document.tree_edits);
    ReleaseLibraryPane(&editor->library_pane);
    editor->selection.edited_emitter_data = nullptr; // its record went with the history
    ReleaseCurves(&editor->curves);
    ReleaseProperties(&editor->properties);
    ReleaseGraphTables(&editor->graph_tables);
    ReleaseColours(&editor->colours);
    ReleaseInterface(&editor->ui);
    ReleaseShapes(&editor->shapes);
    ReleaseLoadStaging(&editor->load_staging);
    editor->document.import_notes.clear();
    ReleaseShapeFileRecords(&editor->load_staging);
    ReleaseWindowLayouts(&editor->window_layouts);
    ReleaseSettings(&editor->settings);
    ReleaseHelp(&editor->help);
    ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
    ReleasePreview(&editor->preview);
}

void ResetEditorObject(Editor* editor) {
    editor->~Editor();
    new (editor) Editor();
}

} // namespace vyr_editor
