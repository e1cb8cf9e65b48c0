// The preview's running instances of the edited descriptors: finding the running emitter or ribbon
// of a descriptor, keeping the preview effect's user spawn location at the effect and the preview
// camera settings in use.
#pragma once

#include "vyrelight_editing.h"

namespace vyr_editor {

struct Preview;
struct Selection;

// The first running particle emitter of the preview stage that uses the descriptor's property slot;
// null when the stage runs no effect or no running emitter uses it.
const vyr_particle_emitter_state_s* GetPreviewEmitter(const Preview* preview, const vyr_effect_descriptor_s* descriptor);
// The first running ribbon emitter of the preview stage's ribbon buckets that uses the descriptor's
// property slot; null when none.
const vyr_ribbon_emitter_state_s* GetPreviewRibbon(const Preview* preview, const vyr_effect_descriptor_s* descriptor);
// Once per frame: keeps a user spawn location at the preview effect while it takes spawn locations,
// and forgets it otherwise.
void UpdatePreviewSpawnLocations(const Preview* preview, Selection* selection);
// The preview-camera settings in use: the edited effect's, or with no effect edited the record at
// the selection's camera settings index in the library of the effect that runs in the preview (the
// preview library when none runs); null when that library has no such record.
vyr_preview_camera_settings_s* GetPreviewCameraSettings(const Preview* preview, Selection* selection);

} // namespace vyr_editor
