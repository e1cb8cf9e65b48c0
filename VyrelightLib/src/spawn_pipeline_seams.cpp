// What the spawn pipeline calls in modules still to come: the placement stages of ribbons and
// generated spawning, which until they land spawn their particles dead so that the next ageing
// removes them. Each module that lands takes its function out of this file.

#include "vyr/gpu_packing.h"
#include "vyr/spawn_pipeline.h"

namespace {

// A placement stage that has not landed: its particles are spawned dead and leave at the next ageing.
void spawn_dead(vyr_spawn_work_entry_s* entry) {
    const vyr_soa_buffer_s* bank = vyr__spawn_bank(entry);
    if (!bank->capacity || !entry->particles) return;
    for (uint32_t j = 0; j < entry->spawn_count; j++) {
        const uint32_t row = vyr__spawn_row(bank, entry, j);
        entry->particles->flags[row] |= VYR_PARTICLE_NO_PREVIOUS | VYR_PARTICLE_DEAD;
        entry->particles->position_x[row] = 0.0f;
        entry->particles->position_y[row] = 0.0f;
        entry->particles->position_z[row] = 0.0f;
    }
}

} // namespace

void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
float vyr__ribbon_source_progress(vyr_stage_s*, const vyr_particle_emitter_state_s&, uint32_t) { return 0.0f; }
