// A camera for the editor's drawing tests: at a given place, upright, looking along -z with a
// 60 degree field of view.
#pragma once

#include "vesk/vesk.h"

namespace test_kit {

// Points `camera` along -z from `position`, upright, with a 60 degree field of view.
inline void look_along_minus_z(vesk_camera_t* camera, vesk_vec3 position) {
    camera->position = position;
    camera->up = {0.0f, 1.0f, 0.0f};
    camera->yaw = -1.5707963f;
    camera->pitch = 0.0f;
    camera->fov = 1.0471976f;
    vesk_CameraUpdateFront(camera);
}

} // namespace test_kit
