// The preview stage's advance, as far as it is built: the stage advances with the main loop's
// ticks while the Preview window shows; nothing is drawn into it until effects reach it.
#include "preview/preview.h"

namespace vyr_editor {

void UpdatePreviewStage(Preview* preview, float elapsed_ms) {
    if (preview->preview_stage) vyr_UpdateStage(preview->preview_stage, (double)elapsed_ms);
}

void ReleasePreview(Preview* preview) {
    vyr_FreeAnimationManager(preview->playback_manager);
    preview->playback_manager = nullptr;
}

} // namespace vyr_editor
