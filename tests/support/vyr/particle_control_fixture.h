// A stage with one effect of particle emitters whose banks are filled by hand, for the tests of the
// control job: each particle starts as an old, live, world-space particle standing still, with unit
// sizes and factors; the emitter's graphs are set as straight two-node lookups (velocity and weight
// 0, width, height, intensity and alpha 1, the gradient mapper 0 to 1), its velocity adjuster 1, and
// the tick is 20 ms. Run() cuts the bank the way the tick does and runs every entry's job.
#pragma once

#include <math.h>
#include <string.h>

#include <vector>

#include "support/vyr/spawn_fixture.h"

#include "simulation/control_policies.h"
#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "simulation/instance_output.h"
#include "simulation/particle_control.h"
#include "simulation/position_update.h"
#include "spawn/spawn_step.h"

namespace test_kit {

class ControlTest : public SpawnTest {
protected:
    void SetUp() override {
        SpawnTest::SetUp();
        SetTick(20.0, 0.020);
    }

    // Elapsed time of the tick: clamped milliseconds and unclamped seconds, scalar and in four lanes.
    void SetTick(double ms, double seconds) {
        stage->frame_delta_ms = ms;
        stage->frame_delta_s = seconds;
        for (uint32_t lane = 0; lane < 4; lane++) {
            stage->frame_delta_ms4[lane] = (float)ms;
            stage->frame_delta_s4[lane] = (float)seconds;
        }
    }

    // Adds the effect with `emitters` Point emitters and sets their defaults.
    void StartEmitters(uint32_t emitters) {
        for (uint32_t i = 0; i < emitters; i++) AddEmitter(0);
        Start();
        if (HasFatalFailure()) return;
        for (uint32_t i = 0; i < emitters; i++) {
            vyr_particle_emitter_state_s* emitter = Emitter(i);
            emitter->common.control_profile = 0;
            emitter->state_flags = 0;
            emitter->common.state_flags &= VYR_STATE_ENABLED;
            emitter->common.property_flags = 0;
            emitter->handle = {0.0f, 0.0f, 0.0f};
            emitter->world_position = emitter->previous_world_position = {0.0f, 0.0f, 0.0f};
            Lerp(i, vyr_emitter_graph_overtime_velocity, 0.0f, 0.0f);
            Lerp(i, vyr_emitter_graph_overtime_weight, 0.0f, 0.0f);
            Lerp(i, vyr_emitter_graph_overtime_width, 1.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_height, 1.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_intensity, 1.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_curved_alpha, 1.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_alpha_sharpness, 1.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_gradient_mapper, 0.0f, 1.0f);
            Lerp(i, vyr_emitter_graph_overtime_stretch, 0.0f, 0.0f);
            SetGraph(i, vyr_emitter_graph_overtime_velocity_adjuster, 1.0f);
        }
        EffectState()->overall_scale = 1.0f;
    }

    // One emitter of four particles that move by their velocity alone: no drag, no spawn impulse,
    // no end behaviour.
    void StartDriftingEmitter() {
        StartEmitters(1);
        Fill(0, 4, 0);
        vyr_particle_emitter_properties_s* properties = Properties(0);
        properties->drag_half_life = properties->drag_variation = 0.0f;
        properties->spawn_impulse = properties->spawn_impulse_variation = 0.0f;
        properties->end_behaviour = 0;
    }

    // One tick of the position update of emitter 0: the variant the emitter chooses, or `variant`.
    // Returns the variant that ran; `position_flags` keeps the flags its set-up left in the context.
    uint32_t StepPositions(uint32_t variant = VYR_NONE) {
        stage->control_work_entries.clear();
        vyr__append_control_entries(stage, EmitterRow(0));
        uint32_t ran = VYR_NONE;
        for (vyr_control_work_entry_s& entry : stage->control_work_entries) {
            if (!vyr__prepare_control_entry(&entry)) continue;
            alignas(16) vyr_position_policy_context context;
            memset((void*)&context, 0, sizeof(context));
            ran = vyr__setup_position_update(&entry, context);
            position_flags = context.flags;
            if (variant != VYR_NONE) ran = variant;
            vyr__run_position_update(ran, &entry, context);
        }
        return ran;
    }

    // A two-node lookup of emitter i's graph `index`, straight from `start` at 0 to `end` at 1 (the
    // cached values the 4-wide lookups read), with an easing and graph flags.
    void Lerp(uint32_t i, uint32_t index, float start, float end, uint32_t easing = vyr_easing_linear, uint32_t flags = 0) {
        vyr_graph_s* graph = Graph(i, index);
        graph->easing = easing;
        graph->flags = flags;
        graph->cache[vyr_cache_start] = _mm_set1_ps(start);
        graph->cache[vyr_cache_end] = _mm_set1_ps(end);
        graph->cache[vyr_cache_control_1] = _mm_set1_ps(start + (end - start) / 3.0f);
        graph->cache[vyr_cache_control_2] = _mm_set1_ps(start + (end - start) * 2.0f / 3.0f);
        for (uint32_t lane = 0; lane < 4; lane++) graph->cache[lane] = _mm_setzero_ps();
    }

    // Fills emitter i's bank with `count` particles from ring row `start` (growing the bank to hold
    // `capacity` rows when given) and reserves their instances at the start of layer 0.
    void Fill(uint32_t i, uint32_t count, uint32_t start = 0, uint32_t capacity = 0) {
        vyr_soa_buffer_s* bank = Bank(i);
        if (capacity > bank->capacity) vyr__grow_soa_arrays(bank, bank->capacity, capacity, false, true);
        ASSERT_LT(start, bank->capacity);
        ASSERT_LE(count + 5, bank->capacity);
        bank->start_index = start;
        bank->size = count;
        vyr_particle_soa_s* p = Particles(i);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t row = Row(i, k);
            p->uid[row] = 1000 + k;
            p->instance_index[row] = VYR_NONE;
            p->age[row] = 100.0f;
            p->inverse_max_age[row] = 0.001f;
            p->age_fraction[row] = 0.5f;
            p->position_x[row] = (float)k;
            p->position_y[row] = 0.0f;
            p->position_z[row] = 0.0f;
            p->velocity_x[row] = p->velocity_y[row] = p->velocity_z[row] = 0.0f;
            p->rotations[row] = 0;
            p->velocity_normal[row] = vyr__pack10bit_unsigned({0.0f, 1.0f, 0.0f});
            p->orientation[row] = VYR_PACKED_IDENTITY_ROTATION;
            p->depth_index[row] = k;
            p->path_position[row] = 0.0f;
            p->path_extrusion[row] = 0.0f;
            p->spawn_location_id[row] = 0;
            p->flags[row] = 0;
            p->base_velocity[row] = 1.0f;
            p->base_weight[row] = 1.0f;
            p->base_width[row] = 1.0f;
            p->base_height[row] = 1.0f;
            p->base_spin_roll[row] = p->base_spin_pitch[row] = p->base_spin_yaw[row] = 0.0f;
            p->intensity_factor[row] = 1.0f;
            p->gradient_position[row] = 0.0f;
            p->image_frame[row] = 0.0f;
        }
        Reserve(i, count);
    }

    // Emitter i's instances: `count` rows at the start of its layer, after the emitters before it.
    void Reserve(uint32_t i, uint32_t count) {
        vyr_effect_state_s* effect = EffectState();
        const uint32_t layer = Shared(i)->layer & 3;
        vyr_particle_emitter_state_s* emitter = Emitter(i);
        emitter->instance_offset = effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer];
        emitter->instance_count = count;
        effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] += count;
        effect->layer_ranges[VYR_LAYER_RANGE_FIRST + layer] = 0;
        stage->instances[0].count += count;
    }

    // Bank row of emitter i's particle k.
    uint32_t Row(uint32_t i, uint32_t k) {
        const vyr_soa_buffer_s* bank = Bank(i);
        return (uint32_t)(((uint64_t)bank->start_index + k) % bank->capacity);
    }

    // Cuts emitter i's bank into entries and runs each entry's job; the entries stay for inspection.
    void Run(uint32_t i) {
        stage->control_work_entries.clear();
        stage->control_emitters.clear();
        stage->control_emitters.push_back(EmitterRow(i));
        vyr__reserve_control_blocks(stage);
        vyr__append_control_entries(stage, EmitterRow(i));
        for (vyr_control_work_entry_s& entry : stage->control_work_entries) vyr__control_particles(&stage->work_queue, &entry);
    }

    // Instance `slot` of the current buffer.
    vyr_instance_s* Instance(uint32_t slot) { return (vyr_instance_s*)stage->instances[0].data + slot; }

    // Fills the whole instance buffer with a byte that no instance field of these tests holds.
    void PoisonInstances() { memset(stage->instances[0].data, 0xAB, (size_t)stage->instances[0].capacity * VYR_INSTANCE_SIZE); }
    bool Untouched(uint32_t slot) {
        const uint8_t* bytes = (const uint8_t*)Instance(slot);
        for (uint32_t b = 0; b < VYR_INSTANCE_SIZE; b++) {
            if (bytes[b] != 0xAB) return false;
        }
        return true;
    }

    // Emitter i's particle k.
    vyr_vec3_t Position(uint32_t i, uint32_t k) {
        const uint32_t row = Row(i, k);
        return {Particles(i)->position_x[row], Particles(i)->position_y[row], Particles(i)->position_z[row]};
    }
    vyr_vec3_t Velocity(uint32_t i, uint32_t k) {
        const uint32_t row = Row(i, k);
        return {Particles(i)->velocity_x[row], Particles(i)->velocity_y[row], Particles(i)->velocity_z[row]};
    }

    uint32_t position_flags = 0;
};

} // namespace test_kit
