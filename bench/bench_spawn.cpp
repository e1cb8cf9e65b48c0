// The spawn job per emission type: one entry of 1,000 new particles run through the whole spawn
// pipeline (age, placement, velocity, weight, micro-update with splatter and a scattered direction,
// noise, image frame, size, spin) on a world-space emitter. Reports "per_particle", the time of one
// spawned particle. The bank is emptied between iterations, so every run writes the same rows. Path
// emitters spawn on a 32-point helix, drawn along it or (`path_instances` > 0) in that many rotated
// path instances.

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include "support/vyr/bench_libraries.h"
#include "support/vyr/spawn_entry.h"

#include "vyrelight.h"
#include "spawn/icospheres.h"
#include "spawn/path_sets.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_effects.h"

namespace {

// Times the spawn job alone, with no stage tick around it: BM_Spawn builds a one-emitter effect,
// adds it to a stage, then writes into the emitter's state the values the job will read. Emission
// types that draw on outside data get it prepared first: a built path, a list of source particles
// or a set of user locations. The timed loop then hands the job a fresh work entry over the same
// bank rows each time. The captures at the end each pick an emission type and its flags.
const uint32_t kParticles = 1000;

// `flags` replaces the emitter's shape bits, while `property_flags` is added to those already
// there. `path_instances` matters only to path emission, where 0 draws along the path itself.
void BM_Spawn(benchmark::State& state, uint32_t type, uint32_t flags, uint32_t property_flags, uint32_t path_instances = 0) {
    // Nothing has been created yet at this point, so the early return has nothing to release.
    if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr__make_icospheres();
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = test_kit::AddEffect(library, "Spawn");
    vyr_effect_descriptor_s* descriptor = test_kit::AddEmitter(effect, "Emitter");
    descriptor->common.state_flags |= VYR_STATE_ENABLED;
    test_kit::FillEmitterGraphs(descriptor, 1.0f);
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    shared->emission_type = type;
    shared->grid_rows = shared->grid_columns = shared->grid_depth = 8.0f;
    if (type == vyr_emission_user) effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    if (type == vyr_emission_path) {
        vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__create_emitter_path_attributes(descriptor));
        // Radius 1, climbing 0.25 per point: the last point, k = 31, sits at height 7.75 and angle
        // 9.3 radians, about one and a half turns.
        for (uint32_t k = 0; k < 32; k++) path->points.push_back({sinf(0.3f * (float)k), 0.25f * (float)k, cosf(0.3f * (float)k)});
        vyr__build_path_nodes(path);
        path->path_rotation_range = path_instances ? 1.0f : 0.0f;
        path->maximum_active_paths = path_instances;
        path->maximum_path_cycles = 0;
        // Runs after the path fields are written, so the profile is worked out from the final
        // rotation range and instance count.
        vyr__update_emitter_control_profile(descriptor);
    }

    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 2;
    info.max_emitters = 4;
    vyr_stage_s* stage = vyr_CreateStage(info);
    // No tick runs here to set the frame time, so it is written by hand.
    stage->frame_delta_ms = 16.0;
    const uint32_t handle = vyr__add_effect_to_stage(stage, effect);
    // The low 16 bits of the handle index the effect states.
    vyr_effect_state_s* effect_state = &stage->effect_states.data[handle & 0xFFFF];
    for (float& value : effect_state->global_values) value = 1.0f;
    const uint32_t row = effect_state->emitters[stage->active_list].data[0];
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[row];
    const uint32_t shape_flags = VYR_STATE_RELATIVE_POSITION | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_FILL_AREA |
                                 VYR_STATE_GRID_SPAWN_RANDOM | VYR_STATE_UNIFORM_DISTRIBUTION | VYR_STATE_SINGLE;
    // Clearing all the shape bits first leaves exactly those the case passes: area_fill ends with
    // VYR_STATE_FILL_AREA set and the other six clear. Bits outside the mask keep what adding the
    // effect gave them.
    emitter->common.state_flags = (emitter->common.state_flags & ~shape_flags) | flags;
    emitter->common.property_flags |= property_flags;
    emitter->common.control_profile |= vyr_profile_noise_simplex;
    emitter->rotation = vyr__euler_to_quaternion(0.3f, 0.2f, 0.1f);
    emitter->world_position = {10.0f, 0.0f, 0.0f};
    emitter->emitter_size[0] = emitter->emitter_size[1] = emitter->emitter_size[2] = 4.0f;
    vyr__get_particle_emitter_properties(descriptor)->emission_direction = 1; // Outwards
    if (path_instances) {
        // The fixed seed gives every run of this case the same starting random state.
        vyr_random_s random = {{1, 2}};
        vyr__refresh_spawn_path_set(emitter, shared, &random, 0, 0, 16.0, false);
    }

    // Other Emitter: 64 source particles; User: four locations sharing the particles.
    if (type == vyr_emission_other_emitter) {
        emitter->spawn_location_list = vyr__take_spawn_location_list(stage, 1);
        vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[emitter->spawn_location_list];
        vyr_spawn_location_soa_s* arrays = &stage->spawn_location_arrays[emitter->spawn_location_list];
        list->size = 64;
        // Positions and ages run from 0 to 63/64, so every source age stays below 1.
        for (uint32_t i = 0; i < 64; i++) arrays->position_x[i] = arrays->age_fraction[i] = (float)i / 64.0f;
    }
    vyr_user_spawn_locations_s* set = effect_state->spawn_locations;
    uint32_t first_run = 0;
    if (type == vyr_emission_user && set) {
        for (uint32_t i = 0; i < 4; i++) {
            vyr_user_spawn_location_s location = {};
            location.position = {(float)i, 0.0f, 0.0f};
            location.rotation = VYR_PACKED_IDENTITY_ROTATION;
            set->locations.push_back(location);
            // One settings entry is pushed per location, keeping the two arrays parallel.
            vyr_user_spawn_location_settings_s settings = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
            set->settings.push_back(settings);
            vyr_user_spawn_run_s run = {};
            run.location = i;
            // Four runs of 250 cover the 1,000 particles exactly; kParticles has to stay a
            // multiple of 4 for the runs to add up to it.
            run.count = kParticles / 4;
            stage->user_spawn_runs.push_back(run);
        }
    }

    vyr_soa_buffer_s* bank = &stage->particle_banks.data[emitter->particle_bank];
    // Growing the bank before the loop keeps allocation out of the timing.
    vyr__grow_soa_arrays(bank, bank->capacity, kParticles + 8, false, false);
    for (auto _ : state) {
        // The rows count as present before the job fills them, and a start index of 0 puts the new
        // particles in rows 0 to 999.
        bank->size = kParticles;
        bank->start_index = 0;
        vyr_spawn_work_entry_s entry = test_kit::SpawnEntry(stage, handle, row, kParticles);
        // Taken before the counter advances below, so each iteration's base is 1,000 above the
        // previous one.
        entry.uid_counter = emitter->spawn_counter;
        // Matches the 64 entries put in the source list for Other Emitter.
        entry.source_count = 64;
        if (type == vyr_emission_user && set) {
            entry.spawn_locations = set;
            entry.first_run = first_run;
            entry.run_count = 4;
            entry.run_end = kParticles / 4;
        }
        emitter->spawn_counter += kParticles;
        vyr__do_spawn_work(&stage->work_queue, &entry);
        benchmark::DoNotOptimize(entry.particles->position_x[kParticles - 1]);
    }
    if (type == vyr_emission_path && (stage->particle_arrays[emitter->particle_bank].flags[0] & VYR_PARTICLE_DEAD)) state.SkipWithError("path particles spawned expired");
    if (path_instances && emitter->path_sets.size == 0) state.SkipWithError("no path set");
    // The inverted rate gives seconds per particle: an iteration of 20 microseconds reports 20 ns.
    state.counters["per_particle"] = benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // Teardown reverses the setup: stage, library, icospheres, then the memory they were all made
    // under.
    vyr_FreeStage(stage);
    vyr_FreeLibrary(library);
    vyr__free_icospheres();
    vyr__release_context_memory(false);
}

// Arguments after the name are the emission type, shape flags and property flags; path_instances
// falls back to 0 when left out.
BENCHMARK_CAPTURE(BM_Spawn, point, vyr_emission_point, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, user_4_locations, vyr_emission_user, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, area_surface, vyr_emission_area, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, area_fill, vyr_emission_area, VYR_STATE_FILL_AREA, 0u);
BENCHMARK_CAPTURE(BM_Spawn, area_grid_surface, vyr_emission_area, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE, 0u);
BENCHMARK_CAPTURE(BM_Spawn, line, vyr_emission_line, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, ellipse_surface, vyr_emission_ellipse, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, ellipse_fill, vyr_emission_ellipse, VYR_STATE_FILL_AREA, 0u);
BENCHMARK_CAPTURE(BM_Spawn, ellipse_uniform, vyr_emission_ellipse, VYR_STATE_UNIFORM_DISTRIBUTION, 0u);
BENCHMARK_CAPTURE(BM_Spawn, cylinder_surface, vyr_emission_cylinder, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, cylinder_fill, vyr_emission_cylinder, VYR_STATE_FILL_AREA, 0u);
BENCHMARK_CAPTURE(BM_Spawn, icosphere, vyr_emission_icosphere, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, disc_rim, vyr_emission_disc, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, disc_fill, vyr_emission_disc, VYR_STATE_FILL_AREA, 0u);
BENCHMARK_CAPTURE(BM_Spawn, other_emitter, vyr_emission_other_emitter, 0u, 0u);
BENCHMARK_CAPTURE(BM_Spawn, path, vyr_emission_path, 0u, 0u);
// Alone in passing a fifth argument, so it alone refreshes a path set before timing.
BENCHMARK_CAPTURE(BM_Spawn, path_4_instances, vyr_emission_path, 0u, 0u, 4u);

} // namespace
