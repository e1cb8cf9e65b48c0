// The preview camera's stored settings. A record read from a file may hold NaN or infinity in any
// float; the camera built from it would draw nothing and never recover, so such a record is reset
// like one whose speed or floor height is out of all reason.
#include "preview/preview_camera.h"

#include <math.h>

namespace vyr_editor {

void ResetCameraSettings(vyr_preview_camera_settings_s& settings) {
    const uint32_t view_mode = settings.preview_camera_view_mode;
    settings = vyr__default_preview_camera_settings(view_mode);
}

bool MaybeResetCameraSettings(vyr_preview_camera_settings_s& settings) {
    const vyr_camera_settings_s& c = settings.camera;
    const float floats[] = {c.position_x, c.position_y, c.position_z, c.pitch, c.yaw, c.fov, c.floor_height, c.isometric_scale,
                            settings.preview_effect_z_offset, settings.preview_camera_speed};
    bool damaged = fabsf(settings.preview_camera_speed) > kCameraSettingsDamageLimit || fabsf(c.floor_height) > kCameraSettingsDamageLimit;
    for (float value : floats) damaged = damaged || !isfinite(value);
    if (damaged) ResetCameraSettings(settings);
    return damaged;
}

} // namespace vyr_editor
