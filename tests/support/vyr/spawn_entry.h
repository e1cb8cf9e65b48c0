// A spawn work entry built by hand, as the per-effect spawn step fills it, for the spawn tests and
// benchmarks. It needs no test framework.
#pragma once

#include <string.h>

#include "vyrelight.h"

namespace test_kit {

// The entry of emitter state `row` of effect `handle` on `stage` for `count` new particles: the fixed
// seeds, the stage, the emitter's records and emission type, the effect's global values and slot, the
// emitter's particle arrays and rotation, unit size multipliers and scale, and the interval and
// amounts of `count` particles. The caller adds the bank start, counters and runs its case needs.
inline vyr_spawn_work_entry_s SpawnEntry(vyr_stage_s* stage, uint32_t handle, uint32_t row, uint32_t count) {
    const vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[row];
    vyr_effect_state_s* effect_state = &stage->effect_states.data[handle & 0xFFFF];
    vyr_spawn_work_entry_s entry;
    memset((void*)&entry, 0, sizeof entry);
    entry.random.seeds[0] = 0x9E3779B97F4A7C15ull;
    entry.random.seeds[1] = 0x2545F4914F6CDD1Dull;
    entry.stage = stage;
    entry.emitter_properties = vyr__get_particle_emitter_properties(emitter->descriptor);
    entry.shared_properties = vyr__get_shared_emitter_properties(emitter->descriptor);
    entry.global_values = effect_state->global_values;
    entry.emitter_index = row;
    entry.effect_slot = handle & 0xFFFF;
    entry.emission_type = entry.shared_properties->emission_type;
    entry.particles = &stage->particle_arrays[emitter->particle_bank];
    entry.rotation = emitter->rotation;
    entry.size_multipliers[0] = entry.size_multipliers[1] = entry.size_multipliers[2] = 1.0f;
    entry.spawn_interval = count ? 1.0 / count : 1.0;
    entry.amount = entry.spawn_count = count;
    entry.overall_scale = 1.0f;
    return entry;
}

} // namespace test_kit
