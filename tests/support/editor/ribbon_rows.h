// Ribbon rows for the editor's ribbon tests, without a device.
#pragma once

#include <math.h>
#include <stdint.h>

#include "vyrelight.h"

namespace test_kit {

// A live ribbon row of `width` whose path run starts at `first_segment` (dead when not alive), with
// the given image word (colour-ramp location above bit 13).
inline vyr_ribbon_row_s RibbonRow(uint32_t first_segment, float width, bool alive = true, uint32_t image = 0) {
    vyr_ribbon_row_s row = {};
    row.segment = first_segment | (alive ? VYR_RIBBON_ROW_ALIVE : 0u);
    row.life = (uint32_t)vyr__float_to_half(width) << 16;
    row.scale = vyr__float_to_half(1.0f);
    row.image = image;
    return row;
}

// How far `point` lies from the nearest of the `count` path samples from `first`.
inline float DistanceToRun(const vyr_ribbon_segment_s* path, uint32_t first, uint32_t count, const float point[3]) {
    float nearest = INFINITY;
    for (uint32_t i = first; i < first + count; ++i) {
        const float dx = point[0] - path[i].position[0], dy = point[1] - path[i].position[1], dz = point[2] - path[i].position[2];
        nearest = fminf(nearest, sqrtf(dx * dx + dy * dy + dz * dz));
    }
    return nearest;
}

} // namespace test_kit
