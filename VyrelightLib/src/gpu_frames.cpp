// GPU particle frames: what the host takes once per tick, the upload layout, buffer sizes,
// statistics and the stage's GPU switch.

#include <string.h>

#include "vyr/gpu_particles.h"

void vyr__empty_gpu_frame(vyr_stage_s* stage) {
    stage->gpu_particle_rows.clear();
    stage->gpu_spawn_rows.clear();
    stage->gpu_emitter_rows.clear();
    stage->gpu_frame_rows.clear();
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) stage->gpu_groups.data[i].spawn_records.clear();
}
