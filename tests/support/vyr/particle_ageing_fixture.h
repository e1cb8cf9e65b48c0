// A stage for the tests of ageing and depth ordering: banks filled by hand (ring start, ages, lives,
// flags, an ordering pair per particle) or by the real spawn step, the tick's steps around them run
// in the tick's order, and the checks that every ordering list agrees with its banks.
#pragma once

#include <math.h>

#include <vector>

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "simulation/depth_ordering.h"
#include "simulation/particle_ageing.h"
#include "spawn/spawn_pipeline.h"

namespace test_kit {

class AgeingTest : public SpawnStageTest {
protected:
    void TearDown() override {
        if (vyrCurrentContext->requested_worker_count) {
            vyr_SuspendVyrelight();
            vyrCurrentContext->requested_worker_count = 0;
        }
        SpawnStageTest::TearDown();
    }

    void StartWorkers(uint32_t workers = 3) {
        vyrCurrentContext->requested_worker_count = workers;
        vyr_ResumeVyrelight();
    }

    // The tick's step in milliseconds, also in its four lanes.
    void Step(double ms) {
        SetStep(stage, ms);
        for (uint32_t lane = 0; lane < 4; lane++) stage->frame_delta_ms4[lane] = (float)ms;
    }

    // An effect of one Point emitter whose particles live `life` ms, added to the stage.
    uint32_t AddEffect(uint32_t effect_flags, float life, float rate = 0.0f, uint32_t emitter_flags = 0) {
        vyr_effect_descriptor_s* effect = Effect("Fx");
        effect->effect_flags |= effect_flags;
        vyr_effect_descriptor_s* emitter = Emitter(effect, "E", rate);
        emitter->common.state_flags |= emitter_flags;
        SetGraph(emitter, vyr_graph_base_life, life);
        SetGraph(emitter, vyr_graph_variation_life, 0.0f);
        vyr__update_emitter_max_life(emitter);
        vyr__update_emitter_states_of_effect(effect);
        return Add(effect);
    }

    vyr_particle_soa_s* Arrays(uint32_t handle, uint32_t i = 0) { return &stage->particle_arrays[EmitterState(handle, i)->particle_bank]; }
    uint32_t BankIndex(uint32_t handle, uint32_t i = 0) { return EmitterState(handle, i)->particle_bank; }
    vyr_vector_t<vyr_depth_entry_s>* List(uint32_t handle, uint32_t layer = 0) { return vyr__effect_ordering_list(State(handle), layer); }

    // Fills emitter i's bank with one particle per age from ring row `start`: particle k has uid
    // k + 1, life `life` ms, the flags given (0 by default) and, in an ordered effect, an ordering
    // pair at place k whose key is k. Rows before the ring start (up to the block's start) get an
    // age far past every life, as rows left by earlier trims have.
    void Fill(uint32_t handle, uint32_t start, const std::vector<float>& ages, float life, const std::vector<uint32_t>& flags = {}, uint32_t i = 0) {
        vyr_soa_buffer_s* bank = Bank(handle, i);
        vyr_particle_soa_s* p = Arrays(handle, i);
        ASSERT_LE(ages.size() + 4, bank->capacity);
        bank->start_index = start;
        bank->size = (uint32_t)ages.size();
        for (uint32_t row = start & ~3u; row < start; row++) p->age[row] = 1e6f;
        vyr_vector_t<vyr_depth_entry_s>* list = List(handle, Shared(EmitterState(handle, i)->descriptor)->layer);
        if (i == 0) list->clear();
        for (uint32_t k = 0; k < ages.size(); k++) {
            const uint32_t row = (start + k) % bank->capacity;
            p->uid[row] = k + 1;
            p->age[row] = ages[k];
            p->inverse_max_age[row] = 1.0f / life;
            p->age_fraction[row] = ages[k] / life;
            p->flags[row] = k < flags.size() ? flags[k] : 0u;
            if (State(handle)->effect_flags & (VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_DRAW_ORDER_BY_AGE)) {
                p->depth_index[row] = list->size;
                list->push_back({(BankIndex(handle, i) << 20) | row, (float)k});
            }
        }
    }

    // The fixture's tick around the spawn step, with the spawn jobs it parks (ordered effects, user
    // spawn locations) queued after the last effect, as the stage tick queues them.
    void SpawnTick() {
        stage->spawn_work_entries.clear();
        stage->queued_spawn_entries.clear();
        stage->user_spawn_runs.clear();
        stage->control_emitters.clear();
        stage->instances[0].count = 0;
        memset(stage->layer_counts, 0, sizeof(stage->layer_counts));
        const uint32_t next = stage->active_list ^ 1u;
        stage->active_effects[next].clear();
        const vyr_vector_t<vyr_effect_index_s>& current = stage->active_effects[stage->active_list];
        for (uint32_t i = 0; i < current.size; i++) vyr__simulate_effect_spawn(stage, current.data[i], next);
        for (vyr_spawn_work_entry_s* entry : stage->queued_spawn_entries) vyr__add_work_queue_entry(&stage->work_queue, entry, vyr__do_spawn_work);
        vyr__complete_work_queue(&stage->work_queue);
        stage->queued_spawn_entries.clear();
        for (const vyr_effect_index_s& row : stage->active_effects[next]) stage->effect_states.data[row.slot].state_flags &= ~VYR_EFFECT_TELEPORT;
        stage->active_list = next;
    }

    // Runs the age job of every particle emitter of the effect and completes the queue.
    void Age(uint32_t handle) {
        stage->age_work_entries.clear();
        const vyr_vector_t<uint32_t>& rows = State(handle)->emitters[stage->active_list];
        for (uint32_t k = 0; k < rows.size; k++) vyr__simulate_emitter_age(stage, rows.data[k]);
        vyr__complete_work_queue(&stage->work_queue);
        stage->age_work_entries.clear();
    }

    // Uids of the bank's live rows in ring order.
    std::vector<uint32_t> Uids(uint32_t handle, uint32_t i = 0) {
        std::vector<uint32_t> uids;
        vyr_soa_buffer_s* bank = Bank(handle, i);
        for (uint32_t k = 0; k < bank->size; k++) uids.push_back(Arrays(handle, i)->uid[(bank->start_index + k) % bank->capacity]);
        return uids;
    }

    // One tick of the steps that bear on ordering, in the tick's order: the spawn step and jobs,
    // the merge of new particles, the ages, the compaction of the lists and the depth sort.
    void OrderedTick() {
        SpawnTick();
        const vyr_vector_t<vyr_effect_index_s>& effects = stage->active_effects[stage->active_list];
        for (const vyr_effect_index_s& row : effects) vyr__merge_new_depth_entries(stage, &stage->effect_states.data[row.slot]);
        stage->age_work_entries.clear();
        for (uint32_t e : stage->control_emitters) vyr__simulate_emitter_age(stage, e);
        vyr__complete_work_queue(&stage->work_queue);
        stage->age_work_entries.clear();
        for (const vyr_effect_index_s& row : effects) vyr__compact_depth_lists(stage, &stage->effect_states.data[row.slot]);
        vyr__begin_depth_sort(stage, effects.size);
        for (const vyr_effect_index_s& row : effects) vyr__sort_effect_depth_lists(stage, &stage->effect_states.data[row.slot]);
        vyr__complete_work_queue(&stage->work_queue);
    }

    // Every live particle of the effect's emitters has exactly one pair in its layer's current list,
    // at its depth_index, and the list holds nothing else but (when `removed_allowed`) pairs marked
    // removed. Returns the number of live pairs.
    uint32_t CheckLists(uint32_t handle, bool removed_allowed = false) {
        vyr_effect_state_s* state = State(handle);
        uint32_t pairs = 0;
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(state, layer);
            for (uint32_t k = 0; k < list->size; k++) {
                const uint32_t id = list->data[k].particle_id;
                if (id == VYR_NONE) {
                    EXPECT_TRUE(removed_allowed) << "a removed pair at " << k << " of layer " << layer;
                    continue;
                }
                pairs++;
                const uint32_t bank_index = id >> 20, row = id & 0xFFFFF;
                EXPECT_LT(bank_index, stage->particle_banks.size);
                if (bank_index >= stage->particle_banks.size) continue;
                const vyr_soa_buffer_s* bank = &stage->particle_banks.data[bank_index];
                const uint32_t ring = (row + bank->capacity - bank->start_index) % bank->capacity;
                EXPECT_LT(ring, bank->size) << "pair " << k << " names a row outside the ring";
                EXPECT_EQ(stage->particle_arrays[bank_index].depth_index[row], k) << "pair " << k << " of layer " << layer;
            }
        }
        uint32_t live = 0;
        for (uint32_t i = 0; i < state->emitters[stage->active_list].size; i++) live += Bank(handle, i)->size;
        EXPECT_EQ(pairs, live) << "every live particle has one pair";
        return pairs;
    }
};

} // namespace test_kit
