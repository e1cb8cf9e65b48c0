// Releasing a set of colour-ramp bitmaps with their sharing map.

#include "vyr/color_ramp.h"

#include "vyr/context.h"

void vyr__free_color_ramps(vyr_color_ramp_bitmap_data_t* ramps) {
    for (uint32_t i = 0; i < ramps->color_ramp_bitmaps.size; i++) {
        vyr_bitmap_s* bitmap = &ramps->color_ramp_bitmaps.data[i];
        // Pixels the library did not make belong to someone else.
        if (bitmap->pixels && bitmap->owned) vyr_Free(vyrGetAllocator(), bitmap->pixels);
        bitmap->pixels = nullptr;
    }
    ramps->color_ramp_ids.free();
    ramps->color_ramp_bitmaps.free();
    ramps->row_count = 0;
}
