// A running stage's ribbons as a host draws them: ribbons started by a ribbon emitter over real
// ticks (inline and on the update thread with workers) are copied into a batch and walked dispatch
// by dispatch, and every dispatch names rows and segments of that batch; two Spawn on Ribbon
// emitters of the same effect put their particles on those ribbons, side by side on the workers.

#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

namespace {

class RibbonOutput : public test_kit::SpawnStageTest {
protected:
    // A ribbon graph made constant at `value`, whatever its preset's range.
    void SetRibbonGraph(vyr_effect_descriptor_s* ribbon, uint32_t index, float value) {
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, ribbon->common.graph_list);
        vyr_graph_s* graph = &list->graphs.data[index];
        vyr__clear_graph_to_one(graph, value);
        graph->nodes[0].value = value;
    }

    // Effect "Trail": ribbon emitter R starting 50 ribbons a second that live `life_ms` on a path up
    // the y axis with 5 segments, and particle emitters P and Q spawning 100 particles a second each
    // on R's ribbons, on its grid.
    vyr_effect_descriptor_s* Trail(float life_ms) {
        vyr_effect_descriptor_s* effect = Effect("Trail");
        vyr_effect_descriptor_s* riders[2] = {Emitter(effect, "P", 100.0f), Emitter(effect, "Q", 100.0f)};
        for (vyr_effect_descriptor_s* rider : riders) {
            SetGraph(rider, vyr_graph_base_life, 500.0f);
            SetGraph(rider, vyr_graph_variation_life, 0.0f);
            rider->common.state_flags |= VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE;
        }

        vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "R");
        ribbon->common.state_flags |= VYR_STATE_ENABLED | VYR_STATE_SPAWN_LOCATION_SOURCE;
        ribbon->ribbon_flags |= VYR_RIBBON_STATIC;
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = 5;
        vyr__reset_ribbon_graphs(ribbon, true);
        vyr__reset_transform_graphs(ribbon, true);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_base_amount, 50.0f);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_variation_amount, 0.0f);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_base_life, life_ms);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_variation_life, 0.0f);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_base_width, 1.0f);
        SetRibbonGraph(ribbon, vyr_ribbon_graph_overtime_overall_scale, 1.0f);
        vyr_emitter_path_s* path = vyr__get_library_path(library, ribbon->common.path);
        for (uint32_t k = 0; k < 6; k++) path->points.push_back({0.0f, (float)k, 0.0f});
        vyr__build_path_nodes(path);

        for (vyr_effect_descriptor_s* rider : riders) {
            Shared(rider)->emission_type = vyr_emission_spawn_on_ribbon;
            Shared(rider)->paired_emitter_hash = ribbon->path_hash;
        }
        vyr__update_all_library_graphs(library);
        trail_ribbon = ribbon;
        return effect;
    }

    // The stage's ribbons copied into a batch and walked: every dispatch must name rows of the batch.
    void ExpectBatchAndDispatchAgree(vyr_stage_s* s) {
        const vyr_ribbon_buffer_requirements_s all = vyr_GetRibbonBufferRequirements(); // waits, as the fields below need
        const vyr_ribbon_buffer_requirements_s needed = {s->segment_bytes, s->ribbon_bytes, s->ribbon_emitter_bytes};
        EXPECT_GE(all.ribbon_bytes, needed.ribbon_bytes) << "every stage's needs together";
        std::vector<uint8_t> segments(needed.segment_bytes), ribbons(needed.ribbon_bytes), emitters(needed.ribbon_emitter_bytes);
        vyr_ribbon_batch_s batch;
        vyr_BeginRibbonBatch(&batch, segments.data(), segments.size(), ribbons.data(), ribbons.size(), emitters.data(), emitters.size());
        vyr_ribbon_batch_totals_s totals;
        ASSERT_TRUE(vyr_AddStageToRibbonBatch(&batch, s, &totals)) << "the tick's requirements are what the batch needs";
        EXPECT_EQ((uint64_t)batch.segment_count * 16, needed.segment_bytes);
        EXPECT_EQ((uint64_t)batch.ribbon_count * 48, needed.ribbon_bytes);
        EXPECT_EQ((uint64_t)batch.emitter_count * 416, needed.ribbon_emitter_bytes);
        ASSERT_GT(batch.ribbon_count, 0u);

        const vyr_ribbon_row_s* rows = (const vyr_ribbon_row_s*)ribbons.data();
        const vyr_ribbon_segment_s* staged_segments = (const vyr_ribbon_segment_s*)segments.data();
        uint32_t alive = 0;
        vyr_ribbon_dispatch_s dispatch;
        vyr_CreateRibbonBatchDispatch(&dispatch, &totals);
        while (vyr_NextRibbonDispatch(s, &dispatch)) {
            const vyr_ribbon_dispatch_block_s* block = vyr_GetRibbonDispatchGlobals(&dispatch);
            ASSERT_LE(block->ribbon_offset + block->ribbon_span, batch.ribbon_count);
            for (uint32_t k = 0; k < block->ribbon_span; k++) {
                const vyr_ribbon_row_s& row = rows[block->ribbon_offset + k];
                if (!(row.segment & VYR_RIBBON_ROW_ALIVE)) continue;
                alive++;
                const uint32_t first = (row.segment & VYR_RIBBON_ROW_SEGMENT_MASK) + block->segment_rebase;
                ASSERT_LT(first, batch.segment_count) << "a live ribbon's path run is in the batch";
                EXPECT_EQ(staged_segments[first].position[1], 1.0f) << "its run starts at the path's first point";
                EXPECT_EQ(block->emitter_row_base, 0u);
                EXPECT_LT(row.uid_emitter & 0xFFFFu, batch.emitter_count);
            }
            EXPECT_EQ(dispatch.index_count, block->ribbon_span * (12u * 5 - 12));
            EXPECT_EQ(dispatch.vertex_count, block->ribbon_span * 4u * 5);
        }
        EXPECT_EQ(alive, s->ribbon_count);
        EXPECT_EQ(dispatch.total_ribbons, batch.ribbon_count);
        EXPECT_EQ(dispatch.total_indices, batch.index_count);
        EXPECT_EQ(dispatch.total_vertices, batch.vertex_count);
        EXPECT_EQ(dispatch.total_path_segments, batch.segment_count);
    }

    vyr_effect_descriptor_s* trail_ribbon = nullptr; // R of the last Trail
};

TEST_F(RibbonOutput, LiveRibbonsAreBatchedAndDispatchedAsTheTickLeftThem) {
    const uint32_t per_job = vyr__spawn_particles_per_job;
    for (uint32_t workers : {0u, 3u}) {
        SCOPED_TRACE(workers ? "update thread and workers" : "inline");
        StartWorkers(workers);
        vyr__spawn_particles_per_job = 0; // the riders' spawn jobs run side by side on the workers
        vyr_stage_s* s = NewStage(5000);
        const uint32_t handle = Add(Trail(150.0f), s);
        for (int tick = 0; tick < 20; tick++) vyr_UpdateStage(s, 20.0); // ribbons have started to die
        ASSERT_TRUE(vyr_HasRibbonsToDraw(s));
        ExpectBatchAndDispatchAgree(s);

        // The riders' particles sit on live ribbons of the path, within its one grid of N - 3 = 3.
        vyr_CompleteStageWork(s);
        const vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
        ASSERT_EQ(effect->emitters[s->active_list].size, 2u);
        for (uint32_t e : effect->emitters[s->active_list]) {
            const vyr_particle_emitter_state_s* rider = &s->particle_emitter_states.data[e];
            ASSERT_NE(rider->ribbon_source, VYR_NONE);
            const vyr_soa_buffer_s* bank = &s->particle_banks.data[rider->particle_bank];
            const vyr_particle_soa_s* particles = &s->particle_arrays[rider->particle_bank];
            ASSERT_GT(bank->size, 0u);
            for (uint32_t j = 0; j < bank->size; j++) {
                const uint32_t row = (bank->start_index + j) % bank->capacity;
                if (particles->flags[row] & VYR_PARTICLE_DEAD) continue;
                EXPECT_GE(particles->path_position[row], 0.0f);
                EXPECT_LE(particles->path_position[row], 3.0f);
                EXPECT_TRUE(isfinite(particles->position_y[row]));
            }
        }
    }
    vyr__spawn_particles_per_job = per_job;
}

TEST_F(RibbonOutput, ATickWhoseRibbonsAllDiedNeedsNoRibbonRows) {
    vyr_effect_descriptor_s* trail = Trail(150.0f);
    vyr_stage_s* s = NewStage(5000);
    Add(trail, s);
    for (int tick = 0; tick < 10; tick++) vyr_UpdateStage(s, 20.0);
    ASSERT_GT(s->ribbon_count, 0u);

    // R starts no more ribbons; its last ones die within the next ticks while the riders live on.
    SetRibbonGraph(trail_ribbon, vyr_ribbon_graph_base_amount, 0.0f);
    vyr__update_all_library_graphs(library);
    bool emptied = false;
    for (int tick = 0; tick < 20 && !emptied; tick++) {
        vyr_UpdateStage(s, 20.0);
        vyr_CompleteStageWork(s);
        ASSERT_EQ(s->ribbon_buckets.data.size, 1u);
        if (s->ribbon_buckets.data.data[0].live_ribbons) continue;
        emptied = true;
        EXPECT_EQ(s->ribbon_count, 0u);
        EXPECT_EQ(s->segment_bytes, 0u) << "no bucket has live ribbons to copy";
        EXPECT_EQ(s->ribbon_bytes, 0u);
        EXPECT_EQ(s->ribbon_emitter_bytes, s->ribbon_emitter_rows.size * 416u) << "the emitter rows are copied all the same";
        std::vector<uint8_t> emitters(s->ribbon_emitter_bytes);
        vyr_ribbon_batch_s batch;
        vyr_BeginRibbonBatch(&batch, nullptr, s->segment_bytes, nullptr, s->ribbon_bytes, emitters.data(), emitters.size());
        EXPECT_TRUE(vyr_AddStageToRibbonBatch(&batch, s, nullptr));
        EXPECT_EQ(batch.ribbon_count + batch.segment_count, 0u);
    }
    EXPECT_TRUE(emptied) << "R's ribbons died out";
}

} // namespace
