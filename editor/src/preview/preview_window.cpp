// The preview and export windows and the preview stage's advance, as far as they are built: the
// stage advances with the fixed-step loop; nothing is drawn into it until effects reach it.
#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

void Editor::DrawPreview() {
    // The live preview's window counts as showing it, so the stage advances while it is visible.
    if (DrawPlaceholderPane(&panes, "Preview", "The particle preview is not built yet.")) preview_visible = true;
}

void Editor::DrawSpriteSheetExporter() {
    if (DrawPlaceholderPane(&panes, "Export", "Sprite-sheet export is not built yet.")) animation_visible = true;
}

void Editor::UpdatePreviewStage(float elapsed_ms) {
    if (preview_stage) vyr_UpdateStage(preview_stage, (double)elapsed_ms);
}

} // namespace vyr_editor
