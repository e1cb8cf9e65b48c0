// The position-update variants of the control job on one thread, over one emitter's bank of 5,000,
// 50,000 and 500,000 particles cut into the stage's 4,096-particle blocks; the whole control job
// (position update and instance output) for the common variant; and a plain memory copy moving as
// many bytes per particle as that variant reads and writes, for scale.
//
// Counters: items_per_second (particle updates per second), time_per_particle (in seconds, so "4.6n"
// is 4.6 ns), bytes_read and bytes_written (per particle update: the bank arrays each variant's steps
// load and store, counted once per array), bytes_per_second (their sum per second).

#include <benchmark/benchmark.h>

#include <string.h>
#include <xmmintrin.h>

#include <vector>

#include "support/vyr/bench_libraries.h"

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "simulation/particle_control.h"
#include "simulation/position_update.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_effects.h"

namespace {

// Bank bytes per particle each variant reads and writes (4-byte arrays unless noted).
struct traffic_s {
    uint32_t read, written;
};
// By vyr_position_variant:
//   path trajectory: age fraction, base velocity, path position, extrusion, position x 3 | position x 3, path position
//   path loop, kill: the same plus flags | position x 3, path position, flags
//   line trajectory: age fraction, base velocity, position x 3, orientation (8) | position x 3
//   force variants: age fraction (path-life: path position), base velocity, base weight, position x 3,
//                   velocity normal, velocity x 3, age, uid | velocity x 3, position x 3
const traffic_s kTraffic[vyr_variant_count] = {{28, 16}, {32, 20}, {32, 20}, {28, 12}, {48, 24}, {48, 24}, {48, 24}, {48, 24}};

void SetPerParticleCounters(benchmark::State& state, uint32_t particles, traffic_s traffic) {
    state.SetItemsProcessed((int64_t)state.iterations() * particles);
    state.SetBytesProcessed((int64_t)state.iterations() * particles * (traffic.read + traffic.written));
    state.counters["time_per_particle"] =
        benchmark::Counter(particles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_read"] = traffic.read;
    state.counters["bytes_written"] = traffic.written;
}

// A stage with one emitter of `particles` live particles set up for `variant`.
struct bench_stage_s {
    vyr_library_s* library = nullptr;
    vyr_stage_s* stage = nullptr;
    uint32_t row = 0;
};

bool MakeStage(bench_stage_s* out, uint32_t particles, uint32_t variant) {
    if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) return false;
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = test_kit::AddEffect(library, "Update");
    vyr_effect_descriptor_s* descriptor = test_kit::AddEmitter(effect, "Emitter");
    descriptor->common.state_flags |= VYR_STATE_ENABLED;
    test_kit::FillEmitterGraphs(descriptor, 1.0f);
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    properties->drag_half_life = 0.5f;

    // A path of 32 nodes round a helix for the path variants.
    const bool path_variant = variant != vyr_variant_line_trajectory && variant != vyr_variant_inline_forces && variant != vyr_variant_generic_forces;
    if (path_variant) {
        descriptor->common.path = vyr__allocate_library_path(library);
        vyr_emitter_path_s* path = vyr__get_library_path(library, descriptor->common.path);
        for (uint32_t i = 0; i < 32; i++) path->points.push_back({cosf(0.4f * i), 0.25f * i, sinf(0.4f * i)});
        vyr__build_path_nodes(path);
        vyr__get_shared_emitter_properties(descriptor)->emission_type = vyr_emission_path;
    }

    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 2;
    info.max_emitters = 4;
    info.max_particles = particles;
    vyr_stage_s* stage = vyr_CreateStage(info);
    if (!stage) return false;
    const double tick_ms = 1000.0 / 60.0;
    stage->frame_delta_ms = tick_ms;
    stage->frame_delta_s = tick_ms / 1000.0;
    for (uint32_t lane = 0; lane < 4; lane++) {
        stage->frame_delta_ms4[lane] = (float)tick_ms;
        stage->frame_delta_s4[lane] = (float)(tick_ms / 1000.0);
    }
    const uint32_t handle = vyr__add_effect_to_stage(stage, effect);
    vyr_effect_state_s* effect_state = &stage->effect_states.data[handle & 0xFFFF];
    for (float& value : effect_state->global_values) value = 1.0f;
    effect_state->overall_scale = 1.0f;
    const uint32_t row = effect_state->emitters[stage->active_list].data[0];
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[row];
    emitter->rotation = vyr__euler_to_quaternion(0.3f, 0.2f, 0.1f);
    emitter->emitter_size[0] = emitter->emitter_size[1] = emitter->emitter_size[2] = 2.0f;
    emitter->common.control_profile = 0;
    emitter->common.property_flags = 0;
    switch (variant) {
    case vyr_variant_path_trajectory:
        emitter->common.control_profile = vyr_profile_path | vyr_profile_edge_traversal;
        emitter->common.property_flags = VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
        break;
    case vyr_variant_path_loop:
    case vyr_variant_path_kill:
        emitter->common.control_profile = vyr_profile_path | vyr_profile_edge_traversal;
        properties->end_behaviour = variant == vyr_variant_path_loop ? 0u : 1u;
        break;
    case vyr_variant_line_trajectory:
        emitter->common.control_profile = vyr_profile_path_trajectory | vyr_profile_line_moving;
        break;
    case vyr_variant_path_life_generic_forces:
    case vyr_variant_path_life_inline_forces:
        emitter->common.control_profile = vyr_profile_path;
        emitter->common.property_flags = VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING;
        break;
    default:
        break;
    }

    // The bank: live particles of random ages, places and directions.
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[emitter->particle_bank];
    vyr__grow_soa_arrays(bank, bank->capacity, particles + 8, false, true);
    bank->start_index = 0;
    bank->size = particles;
    vyr_particle_soa_s* p = &stage->particle_arrays[emitter->particle_bank];
    vyr_random_s random = vyr_CreateRandom(12345);
    for (uint32_t i = 0; i < particles; i++) {
        const vyr_vec3_t d = vyr__normalize_vec3({vyr_GenerateRandom(&random) - 0.5f, vyr_GenerateRandom(&random) - 0.5f, vyr_GenerateRandom(&random) - 0.5f});
        p->uid[i] = vyr__hash_mix32(i);
        p->instance_index[i] = i;
        p->age[i] = 20.0f + 1000.0f * vyr_GenerateRandom(&random);
        p->age_fraction[i] = vyr_GenerateRandom(&random);
        p->position_x[i] = vyr_GenerateRandom(&random) * 10.0f;
        p->position_y[i] = vyr_GenerateRandom(&random) * 10.0f;
        p->position_z[i] = vyr_GenerateRandom(&random) * 10.0f;
        p->velocity_x[i] = p->velocity_y[i] = p->velocity_z[i] = 0.0f;
        p->velocity_normal[i] = vyr__pack10bit_unsigned(d);
        p->orientation[i] = vyr__pack16bit_quaternion_for_gpu(vyr__euler_to_quaternion(d.x, d.y, d.z));
        p->rotations[i] = 0;
        p->path_position[i] = vyr_GenerateRandom(&random) * 29.0f;
        p->path_extrusion[i] = vyr_GenerateRandom(&random);
        p->flags[i] = 1;
        p->base_velocity[i] = 1.0f;
        p->base_weight[i] = 1.0f;
        p->base_width[i] = p->base_height[i] = 1.0f;
        p->intensity_factor[i] = 1.0f;
        p->image_frame[i] = 0.0f;
    }
    emitter->instance_offset = 0;
    emitter->instance_count = particles;
    effect_state->layer_ranges[VYR_LAYER_RANGE_COUNT] = particles;
    stage->instances[0].count = particles;

    stage->control_emitters.push_back(row);
    vyr__reserve_control_blocks(stage);
    vyr__append_control_entries(stage, row);
    for (vyr_control_work_entry_s& entry : stage->control_work_entries) vyr__prepare_control_entry(&entry);
    out->library = library;
    out->stage = stage;
    out->row = row;
    return true;
}

void FreeStage(bench_stage_s* s) {
    vyr_FreeStage(s->stage);
    vyr_FreeLibrary(s->library);
    vyr__release_context_memory(false);
}

// Jobs run with flush-to-zero and denormals-are-zero; so do the loops here.
struct flush_to_zero_s {
    uint32_t saved = _mm_getcsr();
    flush_to_zero_s() { _mm_setcsr(saved | 0x8040u); }
    ~flush_to_zero_s() { _mm_setcsr(saved); }
};

void BM_PositionUpdate(benchmark::State& state, uint32_t variant) {
    const uint32_t particles = (uint32_t)state.range(0);
    bench_stage_s s;
    if (!MakeStage(&s, particles, variant)) {
        state.SkipWithError("no stage");
        return;
    }
    flush_to_zero_s mxcsr;
    vyr_vector_t<vyr_control_work_entry_s>& entries = s.stage->control_work_entries;
    for (auto _ : state) {
        for (uint32_t e = 0; e < entries.size; e++) {
            alignas(16) vyr_position_policy_context context;
            memset((void*)&context, 0, sizeof(context));
            vyr__setup_position_update(&entries.data[e], context);
            vyr__run_position_update(variant, &entries.data[e], context);
        }
        benchmark::ClobberMemory();
    }
    SetPerParticleCounters(state, particles, kTraffic[variant]);
    FreeStage(&s);
}

// The whole job of the common variant: position update and instance output.
void BM_ControlJob(benchmark::State& state) {
    const uint32_t particles = (uint32_t)state.range(0);
    bench_stage_s s;
    if (!MakeStage(&s, particles, vyr_variant_inline_forces)) {
        state.SkipWithError("no stage");
        return;
    }
    flush_to_zero_s mxcsr;
    vyr_vector_t<vyr_control_work_entry_s>& entries = s.stage->control_work_entries;
    for (auto _ : state) {
        for (uint32_t e = 0; e < entries.size; e++) vyr__control_particles(&s.stage->work_queue, &entries.data[e]);
        benchmark::ClobberMemory();
    }
    // Besides the update: rotations, flags, instance index, the size, colour and frame arrays (11
    // arrays of 4 bytes) read; image frame, flags and instance index (12) and the 48-byte row written.
    SetPerParticleCounters(state, particles, {kTraffic[vyr_variant_inline_forces].read + 44, kTraffic[vyr_variant_inline_forces].written + 12 + 48});
    FreeStage(&s);
}

// memcpy of the bytes the common variant reads and writes per particle (36 read + 36 written = 72).
void BM_MemoryCopy(benchmark::State& state) {
    const uint32_t particles = (uint32_t)state.range(0);
    const size_t bytes = (size_t)particles * 36;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetPerParticleCounters(state, particles, {36, 36});
}

#define VYR_PARTICLE_SIZES ->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond)

BENCHMARK_CAPTURE(BM_PositionUpdate, path_trajectory, (uint32_t)vyr_variant_path_trajectory) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, path_loop, (uint32_t)vyr_variant_path_loop) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, path_kill, (uint32_t)vyr_variant_path_kill) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, line_trajectory, (uint32_t)vyr_variant_line_trajectory) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, path_life_generic_forces, (uint32_t)vyr_variant_path_life_generic_forces) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, path_life_inline_forces, (uint32_t)vyr_variant_path_life_inline_forces) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, generic_forces, (uint32_t)vyr_variant_generic_forces) VYR_PARTICLE_SIZES;
BENCHMARK_CAPTURE(BM_PositionUpdate, inline_forces, (uint32_t)vyr_variant_inline_forces) VYR_PARTICLE_SIZES;
BENCHMARK(BM_ControlJob) VYR_PARTICLE_SIZES;
BENCHMARK(BM_MemoryCopy) VYR_PARTICLE_SIZES;

} // namespace
