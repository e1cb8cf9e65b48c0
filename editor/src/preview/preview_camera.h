// The preview camera's stored settings: putting a record back to the effect defaults and mending
// a damaged one before the camera takes it.
#pragma once

#include "vyrelight.h"

namespace vyr_editor {

// Beyond this magnitude a stored camera speed or floor height marks the record as damaged.
constexpr float kCameraSettingsDamageLimit = 1000000.0f;

// Puts every field of the record back to the effect defaults, keeping its view mode.
void ResetCameraSettings(vyr_preview_camera_settings_s& settings);
// Resets the record (view mode kept) when it is damaged: a float that is NaN or infinite, or a
// camera speed or floor height beyond the damage limit. True when it was reset.
bool MaybeResetCameraSettings(vyr_preview_camera_settings_s& settings);

} // namespace vyr_editor
