// Sprite data: one effect recorded frame by frame, held by a library (keyed by the effect's path hash)
// or by an animation manager. The recorder fills it; its owner frees it with vyr__free_sprite_data.
#pragma once

#include "vyr/containers.h"
#include "vyr/soa_buffer.h"

struct vyr_sprite_data_s {
    float playback_speed;
    uint32_t gap;
    vyr_soa_buffer_s recorded_sprites;
    vyr_soa_buffer_s compressed_sprites;  // shares the recorded block when not compressed
    vyr_soa_buffer_s recorded_ribbons;
    vyr_soa_buffer_s compressed_ribbons;  // shares the recorded block when not compressed
    vyr_vector_t<uint8_t> ribbon_segments;
    vyr_vector_t<uint32_t> ribbon_segment_starts;
    uint32_t spare;
    uint8_t spare_byte;
};

// Frees every block the record owns and leaves it empty; the record itself lives in its owner's array.
void vyr__free_sprite_data(vyr_sprite_data_s* sprite_data);
