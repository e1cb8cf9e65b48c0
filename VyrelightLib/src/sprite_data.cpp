// Releasing the memory one sprite-data record owns. An uncompressed recording keeps its compressed
// buffer pointing at the recorded block (and possibly the recorded array table), so each block is
// returned once.

#include "vyr/sprite_data.h"

#include <string.h>

// Frees `recorded` and `compressed`, skipping whatever of `compressed` is `recorded`'s own.
static void vyr__free_recorded_pair(vyr_soa_buffer_s* recorded, vyr_soa_buffer_s* compressed) {
    if (compressed->data && compressed->data == recorded->data) compressed->data = nullptr;
    if (compressed->arrays.data && compressed->arrays.data == recorded->arrays.data) {
        memset((void*)&compressed->arrays, 0, sizeof(compressed->arrays));
    }
    vyr__free_soa_buffer(recorded);
    vyr__free_soa_buffer(compressed);
}

void vyr__free_sprite_data(vyr_sprite_data_s* sprite_data) {
    if (!sprite_data) return;
    vyr__free_recorded_pair(&sprite_data->recorded_sprites, &sprite_data->compressed_sprites);
    vyr__free_recorded_pair(&sprite_data->recorded_ribbons, &sprite_data->compressed_ribbons);
    sprite_data->ribbon_segments.free();
    sprite_data->ribbon_segment_starts.free();
    memset((void*)sprite_data, 0, sizeof(*sprite_data));
}
