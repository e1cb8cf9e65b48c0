// Effects in a stage: adding an effect descriptor (or an effect template) to a stage takes an effect
// slot, resets its state and builds one run-time row per enabled emitter (a particle-emitter state
// with a pooled particle bank, or a ribbon-emitter state in a ribbon bucket). The steps of adding
// and removing are here; vyr__add_effect_to_stage (vyr/stage.h) and the host's per-effect keys,
// user data and instance reads by effect (vyrelight.h) are public.
//
// Effect handles are (generation << 16) | slot; a slot's generation grows each time its effect is
// removed, so a handle of an earlier life of the slot no longer matches.
#pragma once

#include "vyrelight.h"

// ---- Adding ------------------------------------------------------------------------------------
void vyr__reset_effect_state(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* descriptor); // resets a slot for (re)starting its effect; queues warm-up
void vyr__build_stage_effect_emitters(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* descriptor); // the emitter rows of one slot
void vyr__add_warmup_effect(vyr_stage_s* stage, uint32_t slot, float target_ms); // queues warm-up; queued twice keeps the larger target

// Enabled, not hidden children of an effect descriptor, by kind.
struct vyr_effect_emitter_counts_s {
    uint32_t particle_emitters;
    uint32_t ribbon_emitters;
};
vyr_effect_emitter_counts_s vyr__count_enabled_emitters(const vyr_effect_descriptor_s* descriptor); // enabled and not hidden particle and ribbon emitters
bool vyr__stage_has_emitter_rows_for(const vyr_stage_s* stage, const vyr_effect_descriptor_s* descriptor); // free rows for every enabled emitter (none needed without children)

// Removing one effect at once: its emitter rows, banks, lists and ribbon rows back to the free lists
// and pools, its slot (with a new generation) onto free_effects. Waits for the update thread.
void vyr__remove_effect_from_stage(vyr_stage_s* stage, uint32_t effect_handle);

// ---- Pieces of building --------------------------------------------------------------------------
// Particle banks and spawn-location lists (particle_banks.cpp). Taking one pops the pool kept under
// the emitter descriptor's path hash (emptying the buffer) or declares a new one; the index is returned.
uint32_t vyr__take_particle_bank(vyr_stage_s* stage, uint64_t path_hash);         // an empty bank for an emitter of that descriptor
uint32_t vyr__take_spawn_location_list(vyr_stage_s* stage, uint64_t path_hash); // an empty spawn-location list for a source of that descriptor
void vyr__declare_particle_bank(vyr_soa_buffer_s* buffer, vyr_particle_soa_s* arrays);          // 36 arrays, first capacity 104, hook run from row 0
void vyr__declare_spawn_location_list(vyr_soa_buffer_s* buffer, vyr_spawn_location_soa_s* arrays); // 9 arrays, first capacity 104, no hook

// Ribbon buckets (ribbon_buckets.cpp; the rest of them in ribbon_simulation.h).
uint32_t vyr__get_ribbon_samples_per_segment(vyr_graph_list_s* list); // 1, 2, 4 or 8, from the clip-size graph
vyr_ribbon_bucket_s* vyr__attach_ribbon_emitter_to_bucket(vyr_stage_s* stage, vyr_ribbon_emitter_state_s* state,
                                                          const vyr_ribbon_emitter_properties_s* properties, uint32_t caller_key); // the bucket of (caller key, segment count)

// GPU groups (gpu_groups.cpp).
bool vyr__emitter_can_take_gpu_group(const vyr_stage_s* stage, const vyr_effect_state_s* effect, const vyr_particle_emitter_state_s* emitter); // run_on_gpu, a GPU range, simulation on, not held, not a source, not a single shot shooting more than once; a relative one at user locations or not on a path or another emitter
uint32_t vyr__take_gpu_group(vyr_stage_s* stage, uint32_t emitter);            // the group index; VYR_NONE when none was taken
void vyr__release_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter); // nothing without a group

// User spawn-location sets (user_spawn_location_sets.cpp).
vyr_user_spawn_locations_s* vyr__create_user_spawn_location_set(vyr_stage_s* stage); // a zeroed set, registered with the stage
