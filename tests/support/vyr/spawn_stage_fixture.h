// A stage with effects in it for the tests of the spawn step: effects and emitters built in the test
// library with constant graphs (the kit's library builder), and a tick that does what the stage tick
// does around the spawn step (empties the per-tick records and the instance buffer, steps every
// effect of the current list into the next one, clears the teleport marks and makes the next list
// current).
#pragma once

#include <stdio.h>

#include <vector>

#include "support/vyr/library_fixture.h"

#include "simulation/control_policies.h"
#include "vyrelight.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_step.h"
#include "stage/stage_effects.h"

namespace test_kit {

class SpawnStageTest : public StagesTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        stage = NewStage(5000);
    }
    void TearDown() override {
        FreeStages();
        if (vyrCurrentContext->requested_worker_count) vyr_SuspendVyrelight();
        vyrCurrentContext->stages.free();
        LibraryTest::TearDown();
    }

    // Restarts the context's worker threads with `workers` of them (none: everything runs inline).
    void StartWorkers(uint32_t workers) {
        if (vyrCurrentContext->requested_worker_count) vyr_SuspendVyrelight();
        vyrCurrentContext->requested_worker_count = workers;
        if (workers) vyr_ResumeVyrelight();
    }

    // A stage for 8 effects of up to `max_emitters` emitters, freed with the fixture, stepping 20 ms.
    vyr_stage_s* NewStage(uint32_t max_particles, uint32_t gpu_particle_capacity = 0, uint32_t max_emitters = 8) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 8;
        info.max_emitters = max_emitters;
        info.max_particles = max_particles;
        info.gpu_particle_capacity = gpu_particle_capacity;
        vyr_stage_s* created = KeptStage(info);
        EXPECT_NE(created, nullptr);
        SetStep(created, 20.0);
        return created;
    }

    static void SetStep(vyr_stage_s* s, double ms) {
        s->frame_delta_ms = ms;
        s->frame_delta_s = ms / 1000.0;
    }

    // The kit's builders (library_builder.h) in the fixture's library.
    vyr_effect_descriptor_s* Effect(const char* name) { return NewEffect(library, name); }
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, const char* name, float rate) { return NewPointEmitter(effect, name, rate); }
    vyr_effect_descriptor_s* Fountain(const char* name, uint32_t emitters, float rate, float life_ms, float speed) {
        return test_kit::Fountain(library, name, emitters, rate, life_ms, speed);
    }
    void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) { test_kit::SetGraph(descriptor, type, value); }

    vyr_shared_emitter_properties_s* Shared(vyr_effect_descriptor_s* emitter) { return vyr__get_shared_emitter_properties(emitter); }
    vyr_particle_emitter_properties_s* Properties(vyr_effect_descriptor_s* emitter) { return vyr__get_particle_emitter_properties(emitter); }

    // Adds the effect to `on` (the fixture's stage by default) and expects it taken.
    uint32_t Add(vyr_effect_descriptor_s* effect, vyr_stage_s* on = nullptr) {
        const uint32_t handle = vyr__add_effect_to_stage(on ? on : stage, effect);
        EXPECT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        return handle;
    }

    vyr_effect_state_s* State(uint32_t handle) { return &stage->effect_states.data[handle & 0xFFFF]; }
    uint32_t EmitterRow(uint32_t handle, uint32_t i) { return State(handle)->emitters[stage->active_list].data[i]; }
    vyr_particle_emitter_state_s* EmitterState(uint32_t handle, uint32_t i) { return &stage->particle_emitter_states.data[EmitterRow(handle, i)]; }
    vyr_soa_buffer_s* Bank(uint32_t handle, uint32_t i) { return &stage->particle_banks.data[EmitterState(handle, i)->particle_bank]; }

    // Particles in the banks of an effect's emitters.
    static uint32_t BankedParticles(vyr_stage_s* s, uint32_t handle) {
        const vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
        uint32_t total = 0;
        for (uint32_t e : effect->emitters[s->active_list]) total += s->particle_banks.data[s->particle_emitter_states.data[e].particle_bank].size;
        return total;
    }

    // The instance rows of the last tick, as bytes.
    static std::vector<uint8_t> InstanceBytes(vyr_stage_s* s) {
        const uint32_t count = vyr_GetInstanceCount(s);
        const uint8_t* rows = (const uint8_t*)vyr_GetInstanceBuffer(s);
        return std::vector<uint8_t>(rows, rows + (size_t)count * VYR_INSTANCE_SIZE);
    }

    // The spawn work entry of an emitter row in the last tick; null when it had none.
    vyr_spawn_work_entry_s* EntryOf(uint32_t row) {
        for (vyr_spawn_work_entry_s& entry : stage->spawn_work_entries) {
            if (entry.emitter_index == row) return &entry;
        }
        return nullptr;
    }

    // One tick around the spawn step. `clear_instances` empties the instance buffer first, as a tick
    // does; tests of the buffer's room leave it as they set it.
    void Tick(bool clear_instances = true) {
        stage->spawn_work_entries.clear();
        stage->queued_spawn_entries.clear();
        stage->user_spawn_runs.clear();
        stage->control_emitters.clear();
        if (clear_instances) stage->instances[0].count = 0;
        memset(stage->layer_counts, 0, sizeof(stage->layer_counts));
        const uint32_t next = stage->active_list ^ 1u;
        stage->active_effects[next].clear();
        const vyr_vector_t<vyr_effect_index_s>& current = stage->active_effects[stage->active_list];
        for (uint32_t i = 0; i < current.size; i++) vyr__simulate_effect_spawn(stage, current.data[i], next);
        vyr__complete_work_queue(&stage->work_queue);
        for (const vyr_effect_index_s& row : stage->active_effects[next]) stage->effect_states.data[row.slot].state_flags &= ~VYR_EFFECT_TELEPORT;
        stage->active_list = next;
    }

    // Spawn counts of an emitter row over `ticks` ticks.
    std::vector<uint32_t> Counts(uint32_t row, uint32_t ticks) {
        std::vector<uint32_t> counts;
        for (uint32_t t = 0; t < ticks; t++) {
            Tick();
            const vyr_spawn_work_entry_s* entry = EntryOf(row);
            counts.push_back(entry ? entry->spawn_count : 0u);
        }
        return counts;
    }

    vyr_stage_s* stage = nullptr;
};

} // namespace test_kit
