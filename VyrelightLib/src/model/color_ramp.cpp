// Releasing a set of colour-ramp bitmaps with their sharing map.

#include "vyrelight.h"


void vyr__free_color_ramps(vyr_color_ramp_bitmap_data_t* ramps) {
    vyr__clear_color_ramps(ramps);
    ramps->color_ramp_ids.free();
    ramps->color_ramp_bitmaps.free();
    ramps->row_count = 0;
}
