// A stage with effects in it for the tests of the spawn step: effects and emitters built in the test
// library with constant graphs, and a tick that does what the stage tick does around the spawn step
// (empties the per-tick records and the instance buffer, steps every effect of the current list into
// the next one, clears the teleport marks and makes the next list current).
#pragma once

#include <stdio.h>

#include <vector>

#include "vyr/library_fixture.h"

#include "simulation/control_policies.h"
#include "vyrelight.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_step.h"
#include "stage/stage_effects.h"

namespace vyr_test {

class SpawnStageTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        stage = NewStage(5000);
    }
    void TearDown() override {
        for (vyr_stage_s* s : stages) vyr_FreeStage(s);
        stages.clear();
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

    vyr_stage_s* NewStage(uint32_t max_particles, uint32_t gpu_particle_capacity = 0) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 8;
        info.max_emitters = 8;
        info.max_particles = max_particles;
        info.gpu_particle_capacity = gpu_particle_capacity;
        vyr_stage_s* created = vyr_CreateStage(info);
        EXPECT_NE(created, nullptr);
        stages.push_back(created);
        SetStep(created, 20.0);
        return created;
    }

    static void SetStep(vyr_stage_s* s, double ms) {
        s->frame_delta_ms = ms;
        s->frame_delta_s = ms / 1000.0;
    }

    // A root effect whose graphs hold their defaults (every global graph 1, transforms 0).
    vyr_effect_descriptor_s* Effect(const char* name) {
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, name);
        vyr__reset_effect_graphs(effect, true);
        vyr__reset_transform_graphs(effect, true);
        return effect;
    }

    // An enabled Point emitter of `rate` particles per second, no variation, emitter size 1.
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, const char* name, float rate) {
        vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, name);
        emitter->common.state_flags |= VYR_STATE_ENABLED;
        vyr__reset_emitter_graphs(emitter, true);
        vyr__reset_transform_graphs(emitter, true);
        SetGraph(emitter, vyr_graph_base_amount, rate);
        SetGraph(emitter, vyr_graph_variation_amount, 0.0f);
        SetGraph(emitter, vyr_graph_property_emitter_width, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_height, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_depth, 1.0f);
        vyr__update_emitter_max_life(emitter);
        return emitter;
    }

    // An effect with `emitters` Point emitters of `rate` particles per second, each living
    // `life_ms`, flying off at `speed` units per second in every direction.
    vyr_effect_descriptor_s* Fountain(const char* name, uint32_t emitters, float rate, float life_ms, float speed) {
        vyr_effect_descriptor_s* effect = Effect(name);
        for (uint32_t i = 0; i < emitters; i++) {
            char emitter_name[16];
            snprintf(emitter_name, sizeof emitter_name, "E%u", i);
            vyr_effect_descriptor_s* emitter = Emitter(effect, emitter_name, rate);
            SetGraph(emitter, vyr_graph_base_life, life_ms);
            SetGraph(emitter, vyr_graph_variation_life, 0.0f);
            SetGraph(emitter, vyr_graph_base_velocity, speed);
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), speed);
            SetGraph(emitter, vyr_graph_property_emission_range, 360.0f);
        }
        vyr__update_all_library_graphs(library); // the four-lane caches the control job samples
        return effect;
    }

    // An emitter graph (types 17 and up) or an effect's global graph (types 0 to 16) made constant.
    void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
        const uint32_t index = type >= vyr_graph_property_emission_pitch ? type - vyr_graph_property_emission_pitch : type;
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(descriptor, index), value);
        // The ageing trims by the emitter's longest life, which follows its life graphs.
        if (descriptor->type == vyr_type_emitter) vyr__update_emitter_max_life(descriptor);
    }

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
    std::vector<vyr_stage_s*> stages;
};

} // namespace vyr_test
