// The view controls the Preview and Export windows share: the "View Mode" combo of their camera
// popups and the popup of an effect's post-processing settings.
#pragma once

#include <stdint.h>

#include "document/post_processing_settings.h"

namespace vyr_editor {

struct NameTables;

// The "View Mode" combo of a camera popup over the view-mode names; true, with the mode in *chosen,
// when the user picked another mode than `mode`.
bool ViewModeCombo(const NameTables* names, uint32_t mode, uint32_t* chosen);
// The popup "post_processing_controls" for a post-processing record (and the preview's bloom switch
// `bloom`), while it is open; its drags are as wide as the interface's scale `ui_scale` makes them.
void DrawPostProcessingControls(float ui_scale, bool* bloom, vyr_post_processing_t& settings);

} // namespace vyr_editor
