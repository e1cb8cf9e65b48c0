// Ribbon rows for the editor's ribbon tests, without a device.
#pragma once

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

} // namespace test_kit
