// Ribbon emitters and GPU groups across the stage's own operations: clearing and re-adding,
// restarting in place, purging, moving an effect between ribbon buckets by its sort key, running out
// of ribbon emitter rows, and freeing a stage whose GPU groups are live. Each effect here has a ribbon
// emitter and a particle emitter that spawns on its ribbons.

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/ribbon_fixture.h"

#include "vyrelight.h"
#include "stage/effect_control.h"
#include "gpu/gpu_particles.h"

namespace {

using test_kit::RibbonStageTest;

class StageRibbonSeams : public RibbonStageTest {
protected:
    void SetUp() override {
        RibbonStageTest::SetUp();
        StartWorkers(0); // jobs run inline, in bucket order
    }

    // An effect whose ribbon emitter R starts `rate` ribbons a second, each living a second, and
    // whose particle emitter P spawns 200 particles a second on R's ribbons.
    vyr_effect_descriptor_s* RiderEffect(const char* name, float rate = 100.0f) {
        vyr_effect_descriptor_s* effect = Effect(name);
        vyr_effect_descriptor_s* rider = Emitter(effect, "P", 200.0f);
        SetGraph(rider, vyr_graph_base_life, 500.0f);
        SetGraph(rider, vyr_graph_variation_life, 0.0f);
        vyr_effect_descriptor_s* ribbon = Ribbon(effect, "R", rate, 1000.0f, 4);
        ribbon->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
        Shared(rider)->emission_type = vyr_emission_spawn_on_ribbon;
        Shared(rider)->paired_emitter_hash = ribbon->path_hash;
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        return effect;
    }

    void Run(vyr_stage_s* s, int ticks) {
        for (int tick = 0; tick < ticks; tick++) vyr_UpdateStageSubStep(s, 20.0, true);
    }

    // The particle emitter of an effect (its only one).
    vyr_particle_emitter_state_s* Rider(vyr_stage_s* s, uint32_t handle) {
        const vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
        EXPECT_EQ(effect->emitters[s->active_list].size, 1u);
        return &s->particle_emitter_states.data[effect->emitters[s->active_list].data[0]];
    }

    // Ribbon emitter rows in the current lists of every bucket.
    static uint32_t ListedRibbonEmitters(vyr_stage_s* s) {
        uint32_t n = 0;
        for (const vyr_ribbon_bucket_s& bucket : s->ribbon_buckets.data) n += bucket.emitter_lists[s->active_list].size;
        return n;
    }

    // Live particles of the rider that sit on a ribbon (not born expired).
    uint32_t RidingParticles(vyr_stage_s* s, uint32_t handle) {
        const vyr_particle_emitter_state_s* rider = Rider(s, handle);
        const vyr_soa_buffer_s* bank = &s->particle_banks.data[rider->particle_bank];
        const vyr_particle_soa_s* particles = (const vyr_particle_soa_s*)bank->user_structure;
        uint32_t n = 0;
        for (uint32_t i = 0; i < bank->size; i++) {
            const uint32_t row = (bank->start_index + i) % bank->capacity;
            if (!(particles->flags[row] & VYR_PARTICLE_DEAD)) n++;
        }
        return n;
    }

    // The rider is linked to its ribbon emitter, which sits in the bucket of caller key `key`, and
    // after a few ticks there are ribbons in that bucket and particles on them.
    void ExpectRidingInBucketOfKey(uint32_t handle, uint32_t key) {
        ExpectLinked(stage, handle);
        const vyr_ribbon_emitter_state_s* ribbon = &stage->ribbon_emitter_states.data[Rider(stage, handle)->ribbon_source];
        EXPECT_EQ(ribbon->bucket_key >> 32, key);
        EXPECT_EQ(BucketOf(stage, ribbon)->caller_key, key);
        Run(stage, 6);
        EXPECT_GT(BucketOf(stage, ribbon)->live_ribbons, 0u);
        EXPECT_GT(RidingParticles(stage, handle), 0u);
    }

    // The rider is linked to the effect's ribbon emitter and carries its bucket's key.
    void ExpectLinked(vyr_stage_s* s, uint32_t handle) {
        const vyr_particle_emitter_state_s* rider = Rider(s, handle);
        ASSERT_LT(rider->ribbon_source, s->ribbon_emitter_states.size);
        const vyr_ribbon_emitter_state_s* ribbon = &s->ribbon_emitter_states.data[rider->ribbon_source];
        EXPECT_EQ(ribbon->effect_slot, handle & 0xFFFFu);
        EXPECT_FALSE(ribbon->state_flags & VYR_RIBBON_STATE_RETIRED);
        EXPECT_EQ(vyr__state_ribbon_source_key(&rider->common), ribbon->bucket_key);
        EXPECT_NE(BucketOf(s, ribbon), nullptr);
    }
};

// Clearing (keeping or giving back the memory) and reconfiguring leave no bucket, row or counter
// behind, and the same effect added again starts ribbons and rides them as the first time did.
TEST_F(StageRibbonSeams, ClearingAndAddingAgainStartsFromNothing) {
    vyr_effect_descriptor_s* effect = RiderEffect("Rider");
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE(way);
        const uint32_t handle = Add(effect);
        Run(stage, 6);
        ExpectLinked(stage, handle);
        EXPECT_GT(LiveRibbons(stage), 0u);
        EXPECT_GT(RidingParticles(stage, handle), 0u);

        if (way == 0) vyr_ClearStage(stage, false);
        else if (way == 1) vyr_ClearStage(stage, true);
        else vyr_ReconfigureStage(stage, 0);
        EXPECT_EQ(stage->ribbon_buckets.data.size, 0u);
        EXPECT_EQ(stage->ribbon_emitter_states.size, 0u);
        EXPECT_EQ(stage->ribbon_emitter_rows.size, 0u);
        EXPECT_EQ(stage->free_ribbon_emitters.size, 0u);
        EXPECT_EQ(stage->free_ribbon_rows.size, 0u);
        for (uint32_t k = 1; k < 4; k++) EXPECT_EQ(stage->ribbon_job_counters[k], 0u) << "counter " << k;
        EXPECT_EQ(stage->ribbon_count, 0u);
        EXPECT_FALSE(vyr__effect_handle_valid(stage, handle));
    }
    const uint32_t handle = Add(effect);
    Run(stage, 6);
    ExpectLinked(stage, handle);
    EXPECT_GT(RidingParticles(stage, handle), 0u);
}

// A restart in place gives the ribbons back to their bucket and takes the freed rows again; the
// bucket's free slots are reused, so restarting over and over does not use up the stage's ribbons.
TEST_F(StageRibbonSeams, RestartingInPlaceReusesRowsAndRibbonSlots) {
    vyr_stage_info_s info = StageInfo(4);
    info.max_ribbons = 64;
    vyr_stage_s* s = KeptStage(info);
    const uint32_t handle = Add(RiderEffect("Rider"), s);
    Run(s, 6);
    const uint32_t rows = s->ribbon_emitter_states.size;
    const uint32_t gpu_rows = s->ribbon_emitter_rows.size;
    const uint32_t emitters = s->particle_emitter_states.size;
    uint32_t blocks = 0;
    for (int restart = 0; restart < 20; restart++) {
        SCOPED_TRACE(restart);
        if (restart == 5) blocks = vyrGetAllocator()->blocks_in_use;
        ASSERT_GT(LiveRibbons(s), 0u);
        vyr__restart_stage_effect(s, handle & 0xFFFF);
        EXPECT_EQ(LiveRibbons(s), 0u);
        EXPECT_EQ(ListedRibbonEmitters(s), 1u);
        EXPECT_EQ(s->ribbon_emitter_states.size, rows);
        EXPECT_EQ(s->ribbon_emitter_rows.size, gpu_rows);
        EXPECT_EQ(s->particle_emitter_states.size, emitters);
        EXPECT_EQ(s->free_ribbon_emitters.size, 0u);
        EXPECT_EQ(s->free_ribbon_rows.size, 0u);
        EXPECT_TRUE(vyr__effect_handle_valid(s, handle));
        ExpectLinked(s, handle);
        Run(s, 6);
        EXPECT_GT(RidingParticles(s, handle), 0u);
    }
    EXPECT_LE(s->ribbon_job_counters[VYR_RIBBON_COUNTER_RIBBONS], 64u);
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks) << "restarts keep taking memory";
}

// Purging gives back the rows of a hard-expired effect and its ribbons; the other effect keeps its
// ribbons and its rider stays linked through the flip of the lists.
TEST_F(StageRibbonSeams, PurgingReleasesOnlyTheExpiredEffect) {
    vyr_effect_descriptor_s* effect = RiderEffect("Rider");
    const uint32_t a = Add(effect);
    const uint32_t b = Add(effect);
    Run(stage, 6);
    const uint32_t live = LiveRibbons(stage);
    ASSERT_GT(live, 0u);
    vyr_HardExpireEffect(stage, a);
    vyr__purge_expired_effects(stage);
    EXPECT_FALSE(vyr__effect_handle_valid(stage, a));
    EXPECT_TRUE(vyr__effect_handle_valid(stage, b));
    EXPECT_EQ(ListedRibbonEmitters(stage), 1u);
    EXPECT_EQ(stage->free_ribbon_emitters.size, 1u);
    EXPECT_EQ(stage->free_ribbon_rows.size, 1u);
    EXPECT_EQ(stage->free_particle_emitters.size, 1u);
    EXPECT_GT(LiveRibbons(stage), 0u);
    EXPECT_LT(LiveRibbons(stage), live);
    ExpectLinked(stage, b);
    Run(stage, 3);
    ExpectLinked(stage, b);
    EXPECT_GT(RidingParticles(stage, b), 0u);

    const uint32_t c = Add(effect);
    EXPECT_EQ(stage->free_ribbon_emitters.size, 0u);
    EXPECT_EQ(stage->free_ribbon_rows.size, 0u);
    Run(stage, 6);
    ExpectLinked(stage, c);
    EXPECT_GT(RidingParticles(stage, c), 0u);
}

// The sort key is the ribbon bucket's caller key: a new key moves the effect's ribbon emitter to the
// bucket of that key and the rider follows it. With ribbons alive the key is refused.
TEST_F(StageRibbonSeams, ASortKeyMovesTheRibbonEmitterAndItsRider) {
    const uint32_t handle = Add(RiderEffect("Rider"));
    vyr_SetEffectSortKey(stage, handle, 7);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 7u);
    ExpectRidingInBucketOfKey(handle, 7);

    vyr_SetEffectSortKey(stage, handle, 9); // ribbons alive: refused
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 7u);
    ExpectLinked(stage, handle);

    // Once every ribbon has ended the key may change again, back to a bucket used before.
    Rider(stage, handle);
    vyr_SoftExpireEffect(stage, handle);
    Run(stage, 80);
    ASSERT_EQ(LiveRibbons(stage), 0u);
    vyr_SetEffectSortKey(stage, handle, 0);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 0u);
}

// A restart keeps the effect's sort key, and its ribbon emitters are built again in the bucket of
// that key, where the rider finds them.
TEST_F(StageRibbonSeams, ARestartBuildsTheRibbonsInTheBucketOfTheKeptSortKey) {
    const uint32_t handle = Add(RiderEffect("Rider"));
    vyr_SetEffectSortKey(stage, handle, 7);
    Run(stage, 6);
    vyr__restart_stage_effect(stage, handle & 0xFFFF);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 7u);
    ExpectRidingInBucketOfKey(handle, 7);
}

// A template's private copy keeps its rider paired with its own ribbon emitter, beside the effect it
// was copied from.
TEST_F(StageRibbonSeams, ATemplateCopyRidesItsOwnRibbons) {
    RiderEffect("Rider");
    vyr_effect_template_s* copy = vyr_CreateEffectTemplate(library, "Rider");
    ASSERT_NE(copy, nullptr);
    const uint32_t original = Add(vyr__get_library_effect_by_key(library, vyr_GetEffectFromTemplate(copy)->path_hash));
    const uint32_t handle = vyr_AddEffectTemplateToStage(stage, copy);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    Run(stage, 6);
    ExpectLinked(stage, original);
    ExpectLinked(stage, handle);
    const vyr_ribbon_emitter_state_s* ribbon = &stage->ribbon_emitter_states.data[Rider(stage, handle)->ribbon_source];
    EXPECT_EQ(ribbon->descriptor->library, library);
    EXPECT_EQ(ribbon->effect_slot, handle & 0xFFFFu);
    EXPECT_GT(RidingParticles(stage, handle), 0u);
    vyr_ClearStage(stage, false);
    vyr_FreeEffectTemplate(copy);
}

// An effect hard-expired while it waits for its warm-up, beside one that ends by its shortened idle
// timeout: each gives back its rider and its ribbon emitter together, and the rows serve the next
// effect.
TEST_F(StageRibbonSeams, ARiderAndItsRibbonEmitterRetireTogetherAcrossAWarmUp) {
    vyr_effect_descriptor_s* effect = RiderEffect("Rider");
    effect->warmup_time = 300.0f;
    const uint32_t warm = Add(effect);
    const uint32_t other = Add(effect);
    Run(stage, 2);
    const uint32_t again = Add(effect); // queued for warm-up while `other` ends
    vyr_HardExpireEffect(stage, other);
    vyr_HardExpireEffect(stage, again);
    Run(stage, 2); // the tick after the shortened idle timeout removes `other`
    EXPECT_FALSE(vyr__effect_handle_valid(stage, other));
    EXPECT_FALSE(vyr__effect_handle_valid(stage, again));
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    EXPECT_EQ(ListedRibbonEmitters(stage), 1u);
    EXPECT_EQ(stage->free_ribbon_emitters.size, 2u);
    EXPECT_EQ(stage->free_particle_emitters.size, 2u);
    ExpectLinked(stage, warm);
    const uint32_t next = Add(effect);
    Run(stage, 6);
    ExpectLinked(stage, warm);
    ExpectLinked(stage, next);
    EXPECT_GT(RidingParticles(stage, next), 0u);
}

// Whatever moves the effects between buckets, the ribbon rows, segments and emitter rows of every
// bucket together stay within the stage's maxima, which size the host's ribbon buffers.
TEST_F(StageRibbonSeams, BucketsStayWithinTheStageMaxima) {
    vyr_stage_info_s info = StageInfo(6);
    info.max_ribbons = 40;
    info.max_ribbon_segments = 600;
    vyr_stage_s* s = KeptStage(info);
    vyr_effect_descriptor_s* effect = RiderEffect("Rider", 400.0f);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 4; i++) handles.push_back(Add(effect, s));
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        Run(s, 3);
        const uint32_t h = handles[round % handles.size()];
        if (round % 3 == 0) vyr__restart_stage_effect(s, h & 0xFFFF);
        else if (round % 3 == 1) {
            vyr_HardExpireEffect(s, h);
            vyr__purge_expired_effects(s);
            handles[round % handles.size()] = Add(effect, s);
            vyr_SetEffectSortKey(s, handles[round % handles.size()], (uint32_t)round % 4);
        }
        uint64_t rows = 0, path_segments = 0;
        for (const vyr_ribbon_bucket_s& bucket : s->ribbon_buckets.data) {
            rows += bucket.ribbon_buffer.size;
            path_segments += bucket.path_segments.size;
            EXPECT_LE(bucket.live_ribbons, bucket.ribbon_buffer.size);
        }
        EXPECT_LE(rows, info.max_ribbons);
        EXPECT_LE(path_segments, info.max_ribbon_segments);
        EXPECT_LE(s->ribbon_job_counters[VYR_RIBBON_COUNTER_RIBBONS], info.max_ribbons);
        EXPECT_LE(s->ribbon_job_counters[VYR_RIBBON_COUNTER_SEGMENTS], info.max_ribbon_segments);
        EXPECT_LE(s->ribbon_job_counters[VYR_RIBBON_COUNTER_PATH_SEGMENTS], info.max_ribbon_segments);
        EXPECT_LE(s->ribbon_emitter_rows.size, s->info.max_ribbon_emitters);
    }
}

// With one ribbon emitter row, a second ribbon effect is refused until the first has gone; a
// restart that finds too few rows leaves its effect hard-expired instead of half built.
TEST_F(StageRibbonSeams, RunningOutOfRibbonEmitterRows) {
    vyr_stage_info_s info = StageInfo(4);
    info.max_ribbon_emitters = 1;
    vyr_stage_s* s = KeptStage(info);
    vyr_effect_descriptor_s* effect = RiderEffect("Rider");
    const uint32_t a = vyr__add_effect_to_stage(s, effect);
    ASSERT_NE(a, VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(vyr__add_effect_to_stage(s, effect), VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(vyr_GetEffectCount(s), 1u);
    Run(s, 3);
    vyr__remove_effect_from_stage(s, a);
    const uint32_t b = vyr__add_effect_to_stage(s, effect);
    ASSERT_NE(b, VYR_INVALID_EFFECT_HANDLE);
    Run(s, 6);
    ExpectLinked(s, b);
    EXPECT_GT(RidingParticles(s, b), 0u);

    // A second ribbon emitter in the descriptor needs two rows, which the stage has not got.
    Ribbon(effect, "R2", 10.0f, 1000.0f, 4);
    vyr__restart_stage_effect(s, b & 0xFFFF);
    EXPECT_EQ(vyr__effect_flags(&s->effect_states.data[b & 0xFFFF]) & (VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED),
              VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED);
    EXPECT_EQ(ListedRibbonEmitters(s), 0u);
    Run(s, 3);
    EXPECT_EQ(vyr_GetEffectCount(s), 0u);
    EXPECT_EQ(s->free_ribbon_emitters.size, 1u);
    EXPECT_EQ(s->free_ribbon_rows.size, 1u);
}

// A stage freed with live GPU groups, and with ribbons alive, gives every block of the library's
// allocator back.
TEST_F(StageRibbonSeams, FreeingAStageWithLiveGpuGroupsAndRibbons) {
    vyr_effect_descriptor_s* gpu = Fountain("Gpu", 1, 50.0f, 200.0f, 1.0f);
    gpu->children.data[0]->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    gpu->children.data[0]->common.gpu_particle_capacity = 128;
    vyr_effect_descriptor_s* rider = RiderEffect("Rider");
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    const uint32_t blocks = vyrGetAllocator()->blocks_in_use;
    vyr_stage_info_s info = StageInfo(8);
    info.gpu_particle_capacity = 512;
    vyr_stage_s* s = vyr_CreateStage(info);
    for (int i = 0; i < 3; i++) ASSERT_NE(vyr__add_effect_to_stage(s, gpu), VYR_INVALID_EFFECT_HANDLE);
    ASSERT_NE(vyr__add_effect_to_stage(s, rider), VYR_INVALID_EFFECT_HANDLE);
    Run(s, 5);
    EXPECT_EQ(s->gpu_groups.size, 3u);
    EXPECT_GT(LiveRibbons(s), 0u);
    vyr_FreeStage(s);
    EXPECT_EQ(vyrCurrentContext->stages.data.size, stages.size());
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks) << "a block of the stage was not given back";
}

// The same operations between updates that run on the stage's own thread and its workers: each one
// waits for the ticks in flight, so the rows, buckets and links stay whole.
TEST_F(StageRibbonSeams, HostOperationsBetweenThreadedUpdates) {
    StartWorkers(2);
    vyr_effect_descriptor_s* effect = RiderEffect("Rider");
    uint32_t a = Add(effect);
    uint32_t b = Add(effect);
    for (int round = 0; round < 40; round++) {
        vyr_UpdateStage(stage, 20.0); // returns at once; the update thread ticks
        switch (round % 5) {
        case 0: vyr_SetEffectSortKey(stage, b, (uint32_t)round); break;
        case 1: vyr__restart_stage_effect(stage, a & 0xFFFF); break;
        case 2:
            vyr_HardExpireEffect(stage, b);
            vyr__purge_expired_effects(stage);
            b = Add(effect);
            break;
        case 3:
            vyr__remove_effect_from_stage(stage, a);
            a = Add(effect);
            break;
        default: vyr_ClearStage(stage, round % 2 == 0); a = Add(effect); b = Add(effect); break;
        }
    }
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(vyr_GetEffectCount(stage), 2u);
    EXPECT_EQ(ListedRibbonEmitters(stage), 2u);
    for (uint32_t handle : {a, b}) {
        vyr_UpdateStage(stage, 20.0);
        vyr_CompleteStageWork(stage);
        ExpectLinked(stage, handle);
    }
}

} // namespace
