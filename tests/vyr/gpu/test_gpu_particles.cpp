// GPU particles of a stage: the range allocator and its groups (taking, releasing, merging ranges,
// groups without a range), the tracking ring and retirement by expiry, the buffer sizes and the
// upload layout of a frame, and frames taken after several ticks: tick records with their time
// sums and rebased indexes, handed-over CPU particles (a Path Gradient emitter's tilted directions
// among them), force rows, and one frame per tick.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "maths/gpu_packing.h"
#include "gpu/gpu_particles.h"
#include "spawn/spawn_frame.h"
#include "stage/spawn_locations.h"
#include "stage/stage_update.h"

namespace {

class GpuParticles : public test_kit::SpawnStageTest {
protected:
    vyr_stage_s* GpuStage(uint32_t capacity) { return NewStage(5000, capacity); }

    // An effect with one GPU Point emitter of `rate` particles per second living `life_ms`, whose
    // group asks for `capacity` slots. A GPU emitter makes its effect spawn at user spawn locations,
    // where the GPU generates the particles itself; without `at_locations` the effect spawns at its
    // own place, so the CPU spawns them and the recorder hands them over.
    vyr_effect_descriptor_s* GpuFountain(const char* name, float rate, float life_ms, uint32_t capacity, bool at_locations = false) {
        vyr_effect_descriptor_s* effect = Fountain(name, 1, rate, life_ms, 10.0f);
        vyr_effect_descriptor_s* emitter = Child(effect);
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        emitter->common.gpu_particle_capacity = capacity;
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        if (!at_locations) effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        return effect;
    }

    // One tick of `ms`, finished before the test reads the stage.
    static void Update(vyr_stage_s* s, double ms = 20.0) {
        vyr_UpdateStage(s, ms);
        vyr_CompleteStageWork(s);
    }

    static vyr_effect_descriptor_s* Child(vyr_effect_descriptor_s* effect) { return effect->children.data[0]; }

    vyr_gpu_particle_group_s* GroupOf(vyr_stage_s* s, uint32_t handle) {
        const vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
        const uint32_t row = effect->emitters[s->active_list].data[0];
        return vyr__emitter_gpu_group(s, &s->particle_emitter_states.data[row]);
    }
};

// ------------------------------------------------------------------------------------------------
// Capacity, buffer sizes and the upload layout
// ------------------------------------------------------------------------------------------------

TEST_F(GpuParticles, CapacityIsRoundedToSixtyFourAndSizesTheThreeRegions) {
    vyr_stage_s* s = GpuStage(100);
    EXPECT_EQ(s->info.gpu_particle_capacity, 128u);
    EXPECT_TRUE(vyr_StageGPUSimulationIsOn(s));
    vyr_gpu_particle_buffer_sizes_s sizes;
    vyr_GetGPUParticleBufferSizes(&sizes, s);
    EXPECT_EQ(sizes.region1_size, 4096u);
    EXPECT_EQ(sizes.region2_offset, 4096u);
    EXPECT_EQ(sizes.region2_size, 8192u);
    EXPECT_EQ(sizes.region3_offset, 12288u);
    EXPECT_EQ(sizes.region3_size, 2048u);
    EXPECT_EQ(sizes.total, 14336u);
    EXPECT_EQ(sizes.region2_index, 64u);
    EXPECT_EQ(sizes.region3_index, 768u);

    vyr_SetStageGPUSimulation(s, false);
    EXPECT_FALSE(vyr_StageGPUSimulationIsOn(s));
    vyr_SetStageGPUSimulation(s, true);
    EXPECT_TRUE(vyr_StageGPUSimulationIsOn(s));

    // Without GPU capacity: no allocator, no frames, no sizes.
    EXPECT_EQ(stage->gpu_allocator, nullptr);
    EXPECT_FALSE(vyr_StageGPUSimulationIsOn(stage));
    vyr_GetGPUParticleBufferSizes(&sizes, stage);
    const vyr_gpu_particle_buffer_sizes_s zero = {};
    EXPECT_EQ(memcmp(&sizes, &zero, sizeof(sizes)), 0);
    vyr_gpu_particle_frame_s frame;
    memset(&frame, 0x5A, sizeof(frame));
    EXPECT_FALSE(vyr_GetGPUParticleFrame(stage, &frame));
    EXPECT_EQ(frame.emitter_rows, nullptr);
    EXPECT_EQ(frame.upload_size, 0u);
}

TEST_F(GpuParticles, TheUploadPlacesEachRegionAtItsAlignedOffsetAndSkipsEmptyOnes) {
    std::vector<vyr_gpu_emitter_row_s> emitters(3);
    std::vector<vyr_gpu_row64_s> rows(9);
    std::vector<vyr_gpu_particle_spawn_s> particles(4);
    for (auto& r : emitters) memset(&r, 0x11, sizeof(r));
    for (auto& r : rows) memset(&r, 0x22, sizeof(r));
    for (auto& r : particles) memset(&r, 0x44, sizeof(r));
    vyr_gpu_particle_frame_s frame = {};
    frame.emitter_rows = emitters.data();
    frame.tick_rows = (const vyr_gpu_tick_record_s*)rows.data();
    frame.spawn_rows = rows.data() + 2;
    frame.particle_rows = particles.data();
    frame.emitter_count = 3;
    frame.tick_count = 2;
    frame.spawn_count = 7;
    frame.location_count = 0; // an empty region copies nothing
    frame.particle_count = 4;
    vyr__layout_gpu_frame(&frame);
    EXPECT_EQ(frame.spawn_offset, 512u);      // 3 x 128 = 384, to 256
    EXPECT_EQ(frame.location_offset, 1280u);  // 512 + 9 x 64 = 1088, to 256
    EXPECT_EQ(frame.particle_offset, 1792u);  // a multiple of 1,792
    EXPECT_EQ(frame.upload_size, 1792u + 4 * 112u);
    EXPECT_EQ(frame.spawn_index, 8u);
    EXPECT_EQ(frame.location_index, 40u);
    EXPECT_EQ(frame.particle_index, 16u);

    frame.location_count = 5;
    vyr__layout_gpu_frame(&frame);
    EXPECT_EQ(frame.particle_offset, 1792u); // 1280 + 160 still fits below 1,792
    frame.location_count = 20;
    vyr__layout_gpu_frame(&frame);
    EXPECT_EQ(frame.particle_offset, 3584u); // 1280 + 640 = 1920 goes to the next multiple
    EXPECT_EQ(frame.particle_offset % 256u, 0u);
    EXPECT_EQ(frame.particle_offset % 112u, 0u);

    frame.location_count = 0;
    vyr__layout_gpu_frame(&frame);
    std::vector<uint8_t> upload(frame.upload_size, 0xEE);
    vyr_CopyGPUParticleUpload(&frame, upload.data());
    for (uint64_t i = 0; i < upload.size(); i++) {
        uint8_t expected = 0xEE;
        if (i < 384) expected = 0x11;
        else if (i >= 512 && i < 512 + 9 * 64) expected = 0x22;
        else if (i >= 1792) expected = 0x44;
        ASSERT_EQ(upload[i], expected) << "byte " << i;
    }
}

// ------------------------------------------------------------------------------------------------
// Ranges and tracking
// ------------------------------------------------------------------------------------------------

TEST_F(GpuParticles, RangesAreGivenBackAndMergedSoALargerGroupFitsAgain) {
    vyr_stage_s* s = GpuStage(256);
    const uint32_t a = Add(GpuFountain("A", 10.0f, 100.0f, 64), s);
    const uint32_t b = Add(GpuFountain("B", 10.0f, 100.0f, 64), s);
    const uint32_t c = Add(GpuFountain("C", 10.0f, 100.0f, 128), s);
    const uint32_t d = Add(GpuFountain("D", 10.0f, 100.0f, 100), s); // 128: nothing left
    EXPECT_EQ(GroupOf(s, a)->range_start, 0u);
    EXPECT_EQ(GroupOf(s, b)->range_start, 64u);
    EXPECT_EQ(GroupOf(s, c)->range_start, 128u);
    EXPECT_EQ(GroupOf(s, c)->range_capacity, 128u);
    EXPECT_EQ(GroupOf(s, d)->range_capacity, 0u);
    vyr_gpu_particle_stats_s stats;
    EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s), &stats);
    EXPECT_EQ(stats.capacity, 256u);
    EXPECT_EQ(stats.range_slots, 256u);
    EXPECT_EQ(stats.groups_with_range, 3u);
    EXPECT_EQ(stats.groups_without_range, 1u);

    // Releasing A and B leaves one free range of 128 at 0, which a new 128 group takes.
    vyr_HardExpireEffect(s, a);
    vyr_HardExpireEffect(s, b);
    vyr__purge_expired_effects(s);
    EXPECT_EQ(s->free_gpu_groups.size, 2u);
    const uint32_t e = Add(GpuFountain("E", 10.0f, 100.0f, 128), s);
    EXPECT_EQ(GroupOf(s, e)->range_start, 0u);
    EXPECT_EQ(GroupOf(s, e)->range_capacity, 128u);
    EXPECT_EQ(s->free_gpu_groups.size, 1u); // a freed record was reused

    vyr_ClearStage(s, false); // every range goes back
    const uint32_t f = Add(GpuFountain("F", 10.0f, 100.0f, 256), s);
    EXPECT_EQ(GroupOf(s, f)->range_start, 0u);
    EXPECT_EQ(GroupOf(s, f)->range_capacity, 256u);
}

TEST_F(GpuParticles, EveryFreeSixtyFourSlotsCanBeARangeOfItsOwn) {
    // Each case takes groups of the given sizes in order (0 = release the group taken at that
    // step before), then checks where every group's range starts.
    struct Case {
        std::vector<int> steps;      // > 0: take a group asking for so many slots; -i: release group i
        std::vector<uint32_t> starts; // one per group taken, in order
    } cases[] = {
        {{64, 64, 64, 64}, {0, 64, 128, 192}},                 // the whole buffer in single ranges
        {{128, 64, 64, -0, 64, 64}, {0, 128, 192, 0, 64}},     // a freed double range serves two singles
        {{64, 128, 64, -1, 64, 64}, {0, 64, 192, 64, 128}},    // the same between two taken ranges
    };
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (const Case& test : cases) {
        vyr_stage_s* s = GpuStage(256);
        std::vector<uint32_t> handles;
        for (int step : test.steps) {
            if (step > 0) {
                handles.push_back(Add(GpuFountain(names[handles.size()], 10.0f, 100.0f, (uint32_t)step), s));
            } else {
                vyr_HardExpireEffect(s, handles[(size_t)-step]);
                vyr__purge_expired_effects(s);
                handles[(size_t)-step] = VYR_NONE;
            }
        }
        size_t checked = 0;
        for (size_t i = 0; i < handles.size(); i++) {
            if (handles[i] == VYR_NONE) {
                checked++; // a released group still counts its place in `starts`
                continue;
            }
            const vyr_gpu_particle_group_s* group = GroupOf(s, handles[i]);
            ASSERT_NE(group, nullptr);
            EXPECT_NE(group->range_capacity, 0u) << "group " << i;
            EXPECT_EQ(group->range_start, test.starts[checked]) << "group " << i;
            checked++;
        }
        vyr_ClearStage(s, false);
    }
}

TEST_F(GpuParticles, BatchesRetireOnceTheirExpiryPassesAndTheRingGrowsInOrder) {
    vyr_stage_s* s = GpuStage(128);
    const uint32_t handle = Add(GpuFountain("A", 10.0f, 100.0f, 64), s);
    vyr_gpu_particle_group_s* group = GroupOf(s, handle);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->tracking_capacity, 64u);
    SetStep(s, 20.0);
    group->head = 60;
    group->alive = 8;
    group->clock = 20.0;
    vyr__push_gpu_tracking(group, 30.0, 5);
    vyr__push_gpu_tracking(group, 50.0, 3);

    struct Step {
        uint32_t alive, retired, head;
        double clock;
    } steps[] = {{8, 0, 60, 40.0}, {3, 5, 1, 60.0}, {0, 8, 4, 80.0}}; // the head wraps at 64
    for (const Step& step : steps) {
        vyr__age_gpu_group(s, group, false);
        EXPECT_EQ(group->alive, step.alive);
        EXPECT_EQ(group->retired, step.retired);
        EXPECT_EQ(group->head, step.head);
        EXPECT_EQ(group->clock, step.clock);
        EXPECT_TRUE(group->flags & VYR_GPU_GROUP_RECORD);
    }
    EXPECT_EQ(group->tracking_count, 0u);

    // A full ring whose start is not at 0 doubles and keeps its entries oldest first.
    group->tracking_start = 60;
    for (uint32_t i = 0; i < 64; i++) vyr__push_gpu_tracking(group, 100.0 + i, i);
    EXPECT_EQ(group->tracking_capacity, 64u);
    vyr__push_gpu_tracking(group, 164.0, 64);
    EXPECT_EQ(group->tracking_capacity, 128u);
    EXPECT_EQ(group->tracking_start, 0u);
    ASSERT_EQ(group->tracking_count, 65u);
    for (uint32_t i = 0; i < 65; i++) EXPECT_EQ(group->tracking[i].count, i);
}

// ------------------------------------------------------------------------------------------------
// Recording ticks and taking frames
// ------------------------------------------------------------------------------------------------

TEST_F(GpuParticles, ThreeTicksBetweenFramesGiveThreeRebasedTickRecords) {
    StartWorkers(2); // the pack jobs run on the workers
    vyr_stage_s* s = GpuStage(1024);
    const uint32_t handle = Add(GpuFountain("A", 100.0f, 1000.0f, 256), s);
    vyr_effect_descriptor_s* wind_effect = GpuFountain("W", 100.0f, 1000.0f, 256);
    vyr_force_s* wind = vyr__add_emitter_force(Child(wind_effect), vyr_force_wind);
    ASSERT_NE(wind, nullptr);
    wind->direction = {0.0f, 2.0f, 0.0f};
    wind->strength = 3.0f;
    vyr__update_library_control_profiles(library);
    const uint32_t windy = Add(wind_effect, s);

    for (int t = 0; t < 3; t++) Update(s);
    vyr_gpu_particle_group_s* group = GroupOf(s, handle);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->spawn_records.size, 3u);
    EXPECT_GT(group->alive, 0u);
    EXPECT_EQ(group->alive, group->added);
    EXPECT_EQ(BankedParticles(s, handle), 0u); // handed over

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.emitter_count, 2u);
    ASSERT_EQ(frame.tick_count, 6u);
    EXPECT_EQ(frame.particle_count, group->alive + GroupOf(s, windy)->alive);
    EXPECT_EQ(frame.spawn_count, 3u); // one wind row per tick of the windy emitter
    EXPECT_EQ(frame.spawn_rows, (const vyr_gpu_row64_s*)frame.tick_rows + 6);
    EXPECT_EQ(frame.instance_total, frame.particle_count);

    // Newest last; bytes 60-63 sum the newer ticks' milliseconds.
    const float newer[3] = {40.0f, 20.0f, 0.0f};
    std::vector<std::pair<uint32_t, uint32_t>> batches; // handed-over rows of each record
    for (uint32_t e = 0; e < 2; e++) {
        const vyr_gpu_emitter_row_s& row = frame.emitter_rows[e];
        EXPECT_EQ(row.tick_record_count, 3u);
        EXPECT_EQ(row.first_tick_record, 3u * e);
        EXPECT_TRUE(row.flags & VYR_GPU_EMITTER_ALWAYS);
        for (uint32_t r = 0; r < 3; r++) {
            const vyr_gpu_tick_record_s& record = frame.tick_rows[row.first_tick_record + r];
            float bytes_60;
            memcpy(&bytes_60, (const uint8_t*)&record + 60, 4);
            EXPECT_EQ(bytes_60, newer[r]);
            EXPECT_EQ(record.delta_ms, 20.0f);
            EXPECT_FLOAT_EQ(record.delta_s, 0.02f);
            EXPECT_EQ(record.flags, 0u); // handed over, no spawn block
            batches.push_back({record.first_row, record.added});
            if (e == 0) {
                EXPECT_EQ(record.force_row_count, 0u);
            } else {
                ASSERT_EQ(record.force_row_count, 1u);
                EXPECT_EQ(record.first_force_row, 6u + r); // rebased behind the six tick records
                const vyr_gpu_force_row_s* force = (const vyr_gpu_force_row_s*)frame.tick_rows + record.first_force_row;
                EXPECT_EQ(force->kind, VYR_GPU_FORCE_WIND);
                EXPECT_FLOAT_EQ(force->axis[1], 3.0f); // overall scale 1 x strength, along the unit direction
            }
        }
    }
    // The ticks' batches tile the 112-byte rows: tick by tick, group by group.
    std::sort(batches.begin(), batches.end());
    uint32_t packed = 0;
    for (const auto& batch : batches) {
        EXPECT_EQ(batch.first, packed);
        packed += batch.second;
    }
    EXPECT_EQ(packed, frame.particle_count);
    ASSERT_GT(frame.particle_count, 0u);
    EXPECT_EQ(frame.particle_rows[0].inverse_max_age, 0.001f);
    EXPECT_EQ(frame.particle_rows[0].zero, 0u);

    // One frame per tick; the next tick empties the records.
    vyr_gpu_particle_frame_s again;
    EXPECT_FALSE(vyr_GetGPUParticleFrame(s, &again));
    EXPECT_EQ(again.emitter_count, 0u);
    Update(s);
    EXPECT_EQ(group->spawn_records.size, 1u);
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &again));
    EXPECT_EQ(again.tick_count, 2u);
}

TEST_F(GpuParticles, AGroupWithoutARangeDropsWhatIsSpawnedForIt) {
    vyr_stage_s* s = GpuStage(64);
    const uint32_t fits = Add(GpuFountain("A", 100.0f, 1000.0f, 64), s);
    const uint32_t left_out = Add(GpuFountain("B", 100.0f, 1000.0f, 64), s);
    ASSERT_EQ(GroupOf(s, left_out)->range_capacity, 0u);
    for (int t = 0; t < 3; t++) Update(s);
    EXPECT_EQ(BankedParticles(s, left_out), 0u);
    EXPECT_EQ(GroupOf(s, left_out)->spawn_records.size, 0u);
    EXPECT_EQ(GroupOf(s, left_out)->alive, 0u);
    EXPECT_GT(GroupOf(s, fits)->alive, 0u);
    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    EXPECT_EQ(frame.emitter_count, 1u);
    vyr_gpu_particle_stats_s stats;
    vyr_GetGPUParticleStats(&stats, s);
    EXPECT_EQ(stats.groups_without_range, 1u);
    EXPECT_EQ(stats.alive, GroupOf(s, fits)->alive);
}

TEST_F(GpuParticles, AtUserLocationsTheGpuGetsASpawnBlockAndOneRunPerLocation) {
    vyr_stage_s* s = GpuStage(1024);
    const uint32_t handle = Add(GpuFountain("A", 1000.0f, 500.0f, 256, true), s);
    const vyr_vec3_t places[2] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
    for (const vyr_vec3_t& place : places) ASSERT_NE(vyr_AddSpawnLocation(s, handle, &place, 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    Update(s);
    Update(s);
    vyr_gpu_particle_group_s* group = GroupOf(s, handle);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(BankedParticles(s, handle), 0u); // nothing spawned on the CPU
    ASSERT_EQ(group->spawn_records.size, 2u);

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    EXPECT_EQ(frame.particle_count, 0u);
    uint32_t spawned = 0;
    for (uint32_t r = 0; r < 2; r++) {
        const vyr_gpu_tick_record_s& record = frame.tick_rows[r];
        ASSERT_EQ(record.flags, VYR_GPU_TICK_HAS_SPAWN_BLOCK);
        spawned += record.added;
        // Five block rows, then one run per location that got particles.
        const uint32_t* block = ((const vyr_gpu_row64_s*)frame.tick_rows)[record.first_row].words;
        ASSERT_GE(record.first_row, frame.tick_count);
        const uint32_t runs = block[3];
        EXPECT_GE(runs, 1u);
        EXPECT_LE(runs, 2u);
        uint32_t in_runs = 0;
        for (uint32_t k = 0; k < runs; k++) {
            const vyr_gpu_spawn_run_s* run = (const vyr_gpu_spawn_run_s*)&((const vyr_gpu_row64_s*)frame.tick_rows)[record.first_row + 5 + k];
            EXPECT_EQ(run->first_particle, in_runs);
            in_runs += run->count;
        }
        EXPECT_EQ(in_runs, record.added);
    }
    EXPECT_EQ(spawned, group->alive);
    EXPECT_GT(spawned, 0u);
    EXPECT_EQ(group->tracking_count, 2u);
    // The emitter row of a world-space emitter without located forces packs no locations.
    EXPECT_EQ(frame.emitter_rows[0].location_count, 0u);
}

// The estimate of particles in flight counts one place; at three user locations the group's range
// is sized for all three before the first spawn, so no spawn is dropped, while a capacity set on
// the emitter stays the whole range.
TEST_F(GpuParticles, AtThreeUserLocationsTheRangeHoldsEveryLocationsSpawns) {
    vyr_stage_s* s = GpuStage(8192);
    vyr_effect_descriptor_s* uncapped = GpuFountain("A", 500.0f, 1000.0f, 0, true);
    const uint32_t handle = Add(uncapped, s);
    const uint32_t capped = Add(GpuFountain("B", 500.0f, 1000.0f, 128, true), s);
    const uint32_t one = vyr__gpu_group_range_request(Child(uncapped));
    ASSERT_EQ(GroupOf(s, handle)->range_capacity, one);
    for (uint32_t i = 0; i < 3; i++) {
        const vyr_vec3_t place = {2.0f * (float)i, 0.0f, 0.0f};
        ASSERT_NE(vyr_AddSpawnLocation(s, handle, &place, 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
        ASSERT_NE(vyr_AddSpawnLocation(s, capped, &place, 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    }
    uint64_t capped_drops = 0;
    for (int t = 0; t < 75; t++) { // 1.5 s: past a life, the ring has wrapped
        Update(s);
        vyr_gpu_particle_frame_s frame;
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
        capped_drops = s->gpu_unplaced_spawns;
    }
    vyr_gpu_particle_group_s* group = GroupOf(s, handle);
    EXPECT_EQ(group->range_capacity, vyr__gpu_group_range_for_locations(Child(uncapped), 3));
    EXPECT_GE(group->range_capacity, 3 * one);
    EXPECT_GT(group->alive, one) << "more live than one location's estimate";
    EXPECT_LE(group->alive, group->range_capacity);
    EXPECT_EQ(GroupOf(s, capped)->range_capacity, 128u);
    EXPECT_GT(capped_drops, 0u) << "the capped emitter drops what its own capacity cannot hold";
}

// Only the capped emitter drops spawns: alone at three locations the uncapped one keeps them all.
TEST_F(GpuParticles, AnUncappedEmitterAtThreeLocationsDropsNoSpawn) {
    vyr_stage_s* s = GpuStage(8192);
    const uint32_t handle = Add(GpuFountain("A", 500.0f, 1000.0f, 0, true), s);
    for (uint32_t i = 0; i < 3; i++) {
        const vyr_vec3_t place = {2.0f * (float)i, 0.0f, 0.0f};
        ASSERT_NE(vyr_AddSpawnLocation(s, handle, &place, 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    }
    for (int t = 0; t < 75; t++) {
        Update(s);
        vyr_gpu_particle_frame_s frame;
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    }
    EXPECT_EQ(s->gpu_unplaced_spawns, 0u);
    EXPECT_GT(GroupOf(s, handle)->alive, 0u);
}

// A steady emitter never empties, so locations added while its particles live move its range: the
// next frame reports the move (the old and new ranges, the oldest live slot and how many live), the
// group goes on at the new range's start, and the old range stays held, never handed to another
// group, until the host releases the frame that reported it.
TEST_F(GpuParticles, LocationsAddedWhileParticlesLiveMoveTheRangeAndHoldTheOldOne) {
    vyr_stage_s* s = GpuStage(8192);
    vyr_effect_descriptor_s* fountain = GpuFountain("A", 500.0f, 1000.0f, 0, true);
    const uint32_t handle = Add(fountain, s);
    const uint32_t one = vyr__gpu_group_range_request(Child(fountain));
    const vyr_vec3_t places[3] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}};
    ASSERT_NE(vyr_AddSpawnLocation(s, handle, &places[0], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    uint32_t moves = 0, locations = 1;
    for (int t = 0; t < 120; t++) {
        if (t == 30 || t == 70) {
            ASSERT_NE(vyr_AddSpawnLocation(s, handle, &places[locations++], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
        }
        const vyr_gpu_particle_group_s before = *GroupOf(s, handle);
        Update(s);
        vyr_gpu_particle_frame_s frame;
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
        const vyr_gpu_particle_group_s* group = GroupOf(s, handle);
        if (frame.range_move_count == 0) {
            EXPECT_EQ(group->range_start, before.range_start) << "tick " << t;
            vyr_ReleaseGPUParticleRanges(s, frame.frame_number);
            continue;
        }
        SCOPED_TRACE(moves);
        moves++;
        EXPECT_TRUE(t == 30 || t == 70) << "moved at tick " << t;
        ASSERT_EQ(frame.range_move_count, 1u);
        const vyr_gpu_range_move_s move = frame.range_moves[0];
        EXPECT_EQ(move.old_start, before.range_start);
        EXPECT_EQ(move.old_capacity, before.range_capacity);
        EXPECT_EQ(move.new_start, group->range_start);
        EXPECT_EQ(move.new_capacity, group->range_capacity);
        EXPECT_EQ(group->range_capacity, vyr__gpu_group_range_for_locations(Child(fountain), locations));
        EXPECT_EQ(move.emitter, group->emitter);
        // The live particles as this tick's retirements left them, oldest first.
        EXPECT_GT(move.count, 0u);
        EXPECT_LE(move.count, before.alive);
        EXPECT_EQ((move.first + move.count) % move.old_capacity, before.tail);
        EXPECT_EQ(frame.tick_rows[0].head, 0u) << "the group goes on at the new range's start";
        EXPECT_EQ(frame.emitter_rows[0].oldest_head, 0u);
        EXPECT_EQ(frame.emitter_rows[0].range_start, move.new_start);

        // Held: a group taken now gets no slot of the old range, and releasing an earlier frame
        // gives nothing back.
        vyr_gpu_particle_stats_s stats;
        EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s)->held_ranges, 1u);
        EXPECT_EQ(stats.range_moves, moves);
        ASSERT_EQ(s->gpu_old_ranges.size, 1u);
        EXPECT_EQ(s->gpu_old_ranges.data[0].start, move.old_start) << "the held range keeps the place the move reported";
        EXPECT_EQ(s->gpu_old_ranges.data[0].capacity, move.old_capacity);
        EXPECT_EQ(s->gpu_old_ranges.data[0].frame, frame.frame_number);
        EXPECT_EQ(vyr_ReleaseGPUParticleRanges(s, frame.frame_number - 1), 0u);
        const uint32_t other = Add(GpuFountain(moves == 1 ? "B" : "C", 10.0f, 100.0f, move.old_capacity), s);
        const vyr_gpu_particle_group_s* taken = GroupOf(s, other);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->range_capacity, move.old_capacity);
        EXPECT_TRUE(taken->range_start >= move.old_start + move.old_capacity || taken->range_start + taken->range_capacity <= move.old_start)
            << "the held range was handed out";
        EXPECT_EQ(vyr_ReleaseGPUParticleRanges(s, frame.frame_number), 1u);
        EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s)->held_ranges, 0u);
    }
    EXPECT_EQ(moves, 2u);
    EXPECT_EQ(s->gpu_unplaced_spawns, 0u) << "no spawn dropped while the locations were added";
    EXPECT_GT(GroupOf(s, handle)->alive, 2 * one) << "three locations' particles live";
}

// A group released before the frame reporting its move is taken: the move is dropped (nothing
// copies into its range) and the old range given back at once; clearing the stage gives back one
// already reported.
TEST_F(GpuParticles, AMoveNoFrameReportedGoesWithItsGroup) {
    vyr_stage_s* s = GpuStage(8192);
    const uint32_t a = Add(GpuFountain("A", 500.0f, 1000.0f, 0, true), s);
    const uint32_t b = Add(GpuFountain("B", 500.0f, 1000.0f, 0, true), s);
    const vyr_vec3_t places[2] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};
    for (const uint32_t handle : {a, b}) ASSERT_NE(vyr_AddSpawnLocation(s, handle, &places[0], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    vyr_gpu_particle_frame_s frame;
    for (int t = 0; t < 10; t++) {
        Update(s);
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    }
    for (const uint32_t handle : {a, b}) ASSERT_NE(vyr_AddSpawnLocation(s, handle, &places[1], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    Update(s); // both move
    vyr_gpu_particle_stats_s stats;
    EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s)->held_ranges, 2u);
    EXPECT_EQ(stats.range_moves, 2u);
    vyr_HardExpireEffect(s, a);
    vyr__purge_expired_effects(s);
    EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s)->held_ranges, 1u) << "A's old range went back with it";
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.range_move_count, 1u);
    EXPECT_EQ(frame.range_moves[0].emitter, GroupOf(s, b)->emitter);
    vyr_ClearStage(s, false);
    EXPECT_EQ(vyr_GetGPUParticleStats(&stats, s)->held_ranges, 0u);
    EXPECT_EQ(vyr_ReleaseGPUParticleRanges(s, frame.frame_number), 0u);
}

TEST_F(GpuParticles, ARunsMultipliersRowIsRebasedWithTheSpawnRows) {
    vyr_stage_s* s = GpuStage(1024);
    const uint32_t other = Add(GpuFountain("O", 100.0f, 500.0f, 64), s); // its tick records come first
    const uint32_t handle = Add(GpuFountain("A", 1000.0f, 500.0f, 256, true), s);
    const vyr_vec3_t places[2] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
    const uint64_t scaled = vyr_AddSpawnLocation(s, handle, &places[0], 0);
    ASSERT_NE(vyr_AddSpawnLocation(s, handle, &places[1], 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    vyr_SetSpawnLocationLifeMultiplier(s, scaled, 0.5f);
    Update(s);
    Update(s);

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.emitter_count, 2u);
    const vyr_gpu_row64_s* rows = (const vyr_gpu_row64_s*)frame.tick_rows;
    const uint32_t total = frame.tick_count + frame.spawn_count;
    uint32_t with_multipliers = 0;
    for (uint32_t r = 0; r < frame.tick_count; r++) {
        const vyr_gpu_tick_record_s& record = frame.tick_rows[r];
        if (!(record.flags & VYR_GPU_TICK_HAS_SPAWN_BLOCK)) continue;
        ASSERT_LT(record.first_row + 5, total);
        for (uint32_t k = 0; k < rows[record.first_row].words[3]; k++) {
            const vyr_gpu_spawn_run_s* run = (const vyr_gpu_spawn_run_s*)&rows[record.first_row + 5 + k];
            if (run->none == 0xFFFFFFFFu) continue;
            ASSERT_GE(run->none, frame.tick_count);
            ASSERT_LT(run->none, total);
            const vyr_gpu_spawn_multipliers_s* multipliers = (const vyr_gpu_spawn_multipliers_s*)&rows[run->none];
            EXPECT_FLOAT_EQ(multipliers->inverse_life, 2.0f);
            with_multipliers++;
        }
    }
    EXPECT_GE(with_multipliers, 1u);
    (void)other;
}

TEST_F(GpuParticles, RelativeEmittersPackTheirEffectsLocationsOncePerFrame) {
    vyr_stage_s* s = GpuStage(1024);
    vyr_effect_descriptor_s* effect = Fountain("R", 2, 100.0f, 500.0f, 10.0f);
    for (vyr_effect_descriptor_s* emitter : effect->children) {
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        emitter->common.gpu_particle_capacity = 64;
    }
    vyr__update_library_control_profiles(library);
    const uint32_t handle = Add(effect, s);
    const vyr_vec3_t places[3] = {{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
    uint64_t locations[3];
    for (int i = 0; i < 3; i++) locations[i] = vyr_AddSpawnLocation(s, handle, &places[i], 0);
    Update(s);
    vyr_RemoveSpawnLocation(s, locations[1]);
    vyr_PauseSpawnLocation(s, locations[2]);
    Update(s);

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.emitter_count, 2u);
    ASSERT_EQ(frame.location_count, 3u); // one row per record, live or not, packed once for both emitters
    for (uint32_t e = 0; e < 2; e++) {
        EXPECT_EQ(frame.emitter_rows[e].first_location_row, 0u);
        EXPECT_EQ(frame.emitter_rows[e].location_count, 3u);
        EXPECT_FALSE(frame.emitter_rows[e].flags & VYR_GPU_EMITTER_LOCATION_CLOCKS);
        EXPECT_FALSE(frame.emitter_rows[e].flags & VYR_GPU_EMITTER_LOCATION_FRAMES); // kind (a): no force acts in a location's frame
    }
    EXPECT_EQ(frame.location_rows[0].id, (uint32_t)locations[0] & 0xFFFFFFFFu);
    EXPECT_EQ(frame.location_rows[0].position[0], 1.0f);
    EXPECT_EQ(frame.location_rows[0].paused, 0u);
    EXPECT_EQ(frame.location_rows[0].rotation, VYR_PACKED_IDENTITY_ROTATION);
    EXPECT_EQ(frame.location_rows[1].id, 0xFFFFFFFFu); // removed
    EXPECT_EQ(frame.location_rows[2].paused, 1u);
    EXPECT_GT(frame.location_rows[0].age, 0.0f);
}

// A relative emitter at its own place runs on the GPU: its row carries its handle and rotation, and
// one location row of its own its world position (no spawn location's id); one emitting along its
// path stays on the CPU.
TEST_F(GpuParticles, ARelativeEmitterWithoutLocationsCarriesItsFrameInItsRow) {
    const struct {
        const char* name;
        uint32_t emission_type;
        bool on_gpu;
    } cases[] = {{"area", vyr_emission_area, true}, {"point", vyr_emission_point, true}, {"path", vyr_emission_path, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_stage_s* s = GpuStage(1024);
        vyr_effect_descriptor_s* effect = GpuFountain(c.name, 100.0f, 500.0f, 64);
        vyr_effect_descriptor_s* emitter = Child(effect);
        emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        vyr__get_shared_emitter_properties(emitter)->emission_type = c.emission_type;
        vyr__update_library_control_profiles(library);
        effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        const uint32_t handle = Add(effect, s);
        vyr_SetEffectPosition(s, handle, 3.0f, -2.0f, 0.5f);
        const float turn[4] = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
        vyr_SetEffectRotation(s, handle, turn);
        Update(s);
        Update(s);
        EXPECT_EQ(GroupOf(s, handle) != nullptr, c.on_gpu);
        vyr_gpu_particle_frame_s frame;
        if (!c.on_gpu) {
            EXPECT_FALSE(vyr_GetGPUParticleFrame(s, &frame));
            continue;
        }
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
        ASSERT_EQ(frame.emitter_count, 1u);
        const vyr_gpu_emitter_row_s& row = frame.emitter_rows[0];
        const vyr_particle_emitter_state_s* state = &s->particle_emitter_states.data[GroupOf(s, handle)->emitter];
        EXPECT_TRUE(row.flags & VYR_GPU_EMITTER_RELATIVE_FRAME);
        EXPECT_EQ(row.location_count, 0u) << "no spawn location's clock or frame";
        ASSERT_LT(row.first_location_row, frame.location_count);
        const vyr_gpu_location_row_s& place = frame.location_rows[row.first_location_row];
        EXPECT_EQ(place.id, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(place.position[0], state->world_position.x);
        EXPECT_FLOAT_EQ(place.position[1], state->world_position.y);
        EXPECT_FLOAT_EQ(place.position[2], state->world_position.z);
        EXPECT_FLOAT_EQ(state->world_position.x, 3.0f);
        EXPECT_FLOAT_EQ(row.location_offset[0], state->handle.x);
        EXPECT_FLOAT_EQ(row.location_offset[1], state->handle.y);
        EXPECT_FLOAT_EQ(row.location_offset[2], state->handle.z);
        EXPECT_FLOAT_EQ(row.rotation[1], state->rotation.y);
        EXPECT_FLOAT_EQ(row.rotation[3], state->rotation.w);
    }
}

TEST_F(GpuParticles, AWorldEmitterWithAPlacedForceGetsPerLocationRowsRelativeToItsLocations) {
    vyr_stage_s* s = GpuStage(1024);
    vyr_effect_descriptor_s* effect = GpuFountain("P", 100.0f, 500.0f, 64, true);
    vyr_force_s* attract = vyr__add_emitter_force(Child(effect), vyr_force_attract);
    ASSERT_NE(attract, nullptr);
    attract->origin = {1.0f, 2.0f, 3.0f};
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    const uint32_t handle = Add(effect, s);
    const vyr_vec3_t place = {4.0f, 0.0f, 0.0f};
    vyr_AddSpawnLocation(s, handle, &place, 0);
    Update(s);

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.emitter_count, 1u);
    const vyr_gpu_emitter_row_s& row = frame.emitter_rows[0];
    EXPECT_EQ(row.location_count, 1u);
    EXPECT_TRUE(row.flags & VYR_GPU_EMITTER_LOCATION_CLOCKS); // kind (b): forces placed per location
    EXPECT_TRUE(row.flags & VYR_GPU_EMITTER_LOCATION_FRAMES);
    EXPECT_EQ(frame.location_count, 1u);
    const vyr_gpu_tick_record_s& record = frame.tick_rows[0];
    ASSERT_EQ(record.force_row_count, 1u);
    const vyr_gpu_force_row_s* force = (const vyr_gpu_force_row_s*)frame.tick_rows + record.first_force_row;
    EXPECT_EQ(force->kind & 0xFFu, VYR_GPU_FORCE_ATTRACT);
    EXPECT_TRUE(force->kind & VYR_GPU_FORCE_PER_LOCATION);
    EXPECT_FLOAT_EQ(force->strength, -1.0f);
    EXPECT_FLOAT_EQ(force->inverse_radius, 0.2f);
    // The origin in emitter space, then taken relative to the emitter's place among its locations.
    const vyr_particle_emitter_state_s* emitter = &s->particle_emitter_states.data[s->effect_states.data[handle & 0xFFFF].emitters[s->active_list].data[0]];
    const vyr_vec3_t origin = vyr__rotate_vector_quaternion(emitter->rotation, attract->origin);
    EXPECT_FLOAT_EQ(force->position[0], origin.x + emitter->location_offset.x);
    EXPECT_FLOAT_EQ(force->position[1], origin.y + emitter->location_offset.y);
    EXPECT_FLOAT_EQ(force->position[2], origin.z + emitter->location_offset.z);
}

// A shockwave placed per location runs its front on each location's clock: its row is marked per
// location and holds the front at location age 0 (less the speed times the delay), its speed per
// millisecond and its limit; a shockwave in World space stays one shared row with its front now.
TEST_F(GpuParticles, APerLocationShockwaveRowHoldsItsFrontAtLocationAgeZero) {
    vyr_stage_s* s = GpuStage(1024);
    vyr_effect_descriptor_s* effect = GpuFountain("S", 100.0f, 500.0f, 64, true);
    vyr_force_s* placed = vyr__add_emitter_force(Child(effect), vyr_force_shockwave);
    vyr_force_s* world = vyr__add_emitter_force(Child(effect), vyr_force_shockwave);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(world, nullptr);
    for (vyr_force_s* force : {placed, world}) {
        force->shockwave_speed = 2.0f;
        force->shockwave_thickness = 0.5f;
        force->radius = 3.0f;
    }
    placed->delay = 50.0f;
    world->space = vyr_force_space_world;
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    const uint32_t handle = Add(effect, s);
    const vyr_vec3_t place = {1.0f, 0.0f, 0.0f};
    vyr_AddSpawnLocation(s, handle, &place, 0);
    for (int t = 0; t < 4; t++) Update(s); // the location's clock past the delay: its front is out

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    const vyr_gpu_tick_record_s& record = frame.tick_rows[frame.tick_count - 1];
    ASSERT_EQ(record.force_row_count, 2u);
    const vyr_gpu_force_row_s* rows = (const vyr_gpu_force_row_s*)frame.tick_rows + record.first_force_row;
    const vyr_gpu_force_row_s* shared = &rows[0];
    const vyr_gpu_force_row_s* located = &rows[1];
    EXPECT_EQ(shared->kind, VYR_GPU_FORCE_SHOCKWAVE);
    EXPECT_GT(shared->delay_or_front, 0.0f); // the front now
    EXPECT_EQ(located->kind & 0xFFu, VYR_GPU_FORCE_SHOCKWAVE);
    EXPECT_TRUE(located->kind & VYR_GPU_FORCE_PER_LOCATION);
    EXPECT_FLOAT_EQ(located->radial_or_front_speed, 0.002f);
    EXPECT_FLOAT_EQ(located->delay_or_front, -0.002f * 50.0f);
    EXPECT_FLOAT_EQ(located->axial_or_front_limit, 3.0f);
}

// A single shot's particles get their spawn impulse as they are spawned (the control step gives it
// again only to a particle whose age is exactly 0, the same velocity): handed over to the GPU, they
// carry it, the packed direction times the impulse varied by each particle's id, whatever their age
// within the spawning tick.
TEST_F(GpuParticles, ASingleShotHandsOverItsParticlesWithTheirSpawnImpulse) {
    vyr_stage_s* s = GpuStage(1024);
    vyr_effect_descriptor_s* effect = GpuFountain("I", 100.0f, 500.0f, 256);
    vyr_effect_descriptor_s* emitter = Child(effect);
    emitter->common.state_flags |= VYR_STATE_SINGLE;
    vyr__get_shared_emitter_properties(emitter)->spawn_amount = 60;
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
    properties->spawn_impulse = 3.0f;
    properties->spawn_impulse_variation = 1.0f;
    vyr__update_library_control_profiles(library);
    effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
    Add(effect, s);
    Update(s);

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_EQ(frame.particle_count, 60u);
    for (uint32_t i = 0; i < frame.particle_count; i++) {
        const vyr_gpu_particle_spawn_s& row = frame.particle_rows[i];
        const uint32_t n = row.velocity_normal;
        const float d[3] = {(float)((n >> 20) & 0x3FF) * 0.0019569471f - 1.0f, (float)((n >> 10) & 0x3FF) * 0.0019569471f - 1.0f,
                            (float)(n & 0x3FF) * 0.0019569471f - 1.0f};
        const float m = 3.0f + 2.0f * vyr__uid_signed_unit(row.uid ^ 0x2545F491u) * 1.0f;
        EXPECT_GE(m, 2.0f);
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(row.velocity[axis], d[axis] * m, 1e-5f) << "row " << i << " axis " << axis;
    }
}

// A single shot runs on the GPU only while it shoots once, as the profile update leaves a GPU
// emitter; given another shot limit afterwards (with no update), it stays on the CPU, whose ageing
// restarts its particles' lives. The limit means nothing to an emitter that does not shoot singly.
TEST_F(GpuParticles, OnlyASingleShotThatShootsOnceTakesAGpuGroup) {
    const struct {
        const char* name;
        bool single;
        uint32_t limit;
        bool on_gpu;
    } cases[] = {
        {"once", true, 1, true}, {"without end", true, 0, false}, {"three times", true, 3, false}, {"not single", false, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_stage_s* s = GpuStage(1024);
        vyr_effect_descriptor_s* effect = GpuFountain(c.name, 100.0f, 200.0f, 256);
        vyr_effect_descriptor_s* emitter = Child(effect);
        if (c.single) emitter->common.state_flags |= VYR_STATE_SINGLE;
        vyr__get_shared_emitter_properties(emitter)->spawn_amount = 20;
        vyr__update_library_control_profiles(library);
        effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        if (c.single) { EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->single_shot_limit, 1u) << "the update shoots a GPU single shot once"; }
        vyr__get_shared_emitter_properties(emitter)->single_shot_limit = c.limit;
        const uint32_t handle = Add(effect, s);
        EXPECT_EQ(GroupOf(s, handle) != nullptr, c.on_gpu);
        if (!c.single || c.on_gpu) continue;
        // On the CPU its particles live on past their first life (200 ms).
        for (int tick = 0; tick < 15; tick++) Update(s);
        EXPECT_EQ(vyr_TotalSpriteCount(s), 20u);
    }
}

TEST_F(GpuParticles, TheNoiseSpeedBiasRangeOfTheEmitterRow) {
    vyr_stage_s* s = GpuStage(256);
    vyr_effect_descriptor_s* effect = GpuFountain("N", 100.0f, 500.0f, 64);
    vyr_force_s* noise = vyr__add_emitter_force(Child(effect), vyr_force_noise);
    ASSERT_NE(noise, nullptr);
    noise->noise_algorithm = 2;
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    const uint32_t handle = Add(effect, s);
    vyr_particle_emitter_properties_s* properties = &library->particle_emitter_properties.data[Child(effect)->common.emitter_properties];

    struct Case {
        float bias;
        float low, high;
        bool flagged;
    } cases[] = {{0.0f, 0.0f, 0.0f, false}, {0.5f, -0.5f, 0.5f, true}, {-0.5f, 0.0f, -0.5f, true}, {-2.0f, 0.0f, -1.0f, true}, {3.0f, -1.0f, 1.0f, true}};
    for (const Case& test : cases) {
        properties->noise_speed_bias = test.bias;
        Update(s);
        vyr_gpu_particle_frame_s frame;
        ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
        ASSERT_EQ(frame.emitter_count, 1u);
        const vyr_gpu_emitter_row_s& row = frame.emitter_rows[0];
        EXPECT_TRUE(row.flags & VYR_GPU_EMITTER_NOISE);
        EXPECT_EQ((row.flags >> VYR_GPU_EMITTER_NOISE_ALGORITHM_SHIFT) & 0x7u, 1u); // algorithm 2, less 1
        EXPECT_EQ((row.flags & VYR_GPU_EMITTER_NOISE_SPEED_BIAS) != 0, test.flagged) << test.bias;
        // Byte for byte: a bias of 0 leaves both values +0.0.
        const float expected[2] = {test.low, test.high};
        EXPECT_EQ(memcmp(row.noise_speed_bias, expected, sizeof(expected)), 0) << test.bias << ": " << row.noise_speed_bias[0] << ", " << row.noise_speed_bias[1];
    }
    (void)handle;
}

// A Path Gradient emitter on the GPU is spawned by the CPU and handed over: the packed rows carry its
// tangent (0, 1, 0) tilted by the emission pitch 0.4 and yaw -0.7 about the tangent's own frame,
// worked by hand as 0.7 about (0, 0, 1), then -0.4 about (-1, 0, 0).
TEST_F(GpuParticles, APathEmitterOnTheGpuHandsOverItsTiltedDirections) {
    vyr_stage_s* s = GpuStage(1024);
    vyr_effect_descriptor_s* effect = GpuFountain("P", 250.0f, 1000.0f, 256);
    vyr_effect_descriptor_s* emitter = Child(effect);
    emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
    vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
    vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__create_emitter_path_attributes(emitter));
    for (uint32_t k = 0; k < 5; k++) path->points.push_back({0.0f, (float)k, 0.0f});
    vyr__build_path_nodes(path);
    vyr__get_particle_emitter_properties(emitter)->emission_direction = vyr_direction_path_gradient;
    SetGraph(emitter, vyr_graph_property_arc_size, 0.0f);
    SetGraph(emitter, vyr_graph_property_arc_offset, 0.0f);
    SetGraph(emitter, vyr_graph_property_emission_range, 0.0f);
    SetGraph(emitter, vyr_graph_property_emission_pitch, 0.4f);
    SetGraph(emitter, vyr_graph_property_emission_yaw, -0.7f);
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS; // spawned at the effect's place, by the CPU
    const uint32_t handle = Add(effect, s);
    for (int t = 0; t < 2; t++) Update(s);
    EXPECT_EQ(BankedParticles(s, handle), 0u); // handed over

    vyr_gpu_particle_frame_s frame;
    ASSERT_TRUE(vyr_GetGPUParticleFrame(s, &frame));
    ASSERT_GT(frame.particle_count, 0u);
    for (uint32_t i = 0; i < frame.particle_count; i++) {
        const vyr_vec3_t d = vyr__unpack10bit_unsigned(frame.particle_rows[i].velocity_normal);
        EXPECT_NEAR(d.x, -0.6442f, 0.01f) << "row " << i;
        EXPECT_NEAR(d.y, 0.7045f, 0.01f) << "row " << i;
        EXPECT_NEAR(d.z, 0.2978f, 0.01f) << "row " << i;
    }
}

TEST_F(GpuParticles, TheSpawnPathOfAnEmitterOnTheGpu) {
    vyr_effect_descriptor_s* emitter = Child(GpuFountain("S", 10.0f, 100.0f, 64));
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    ASSERT_NE(shared, nullptr);
    struct Case {
        uint32_t type;
        bool source;
        uint32_t path;
    } cases[] = {{0, false, 0}, {4, false, 0}, {9, true, 2}, {10, false, 0}, {6, false, 1}, {7, true, 1}, {8, false, 1}};
    for (const Case& test : cases) {
        shared->emission_type = test.type;
        if (test.source) emitter->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
        else emitter->common.state_flags &= ~VYR_STATE_SPAWN_LOCATION_SOURCE;
        EXPECT_EQ(vyr__get_emitter_gpu_spawn_path(emitter), test.path) << test.type;
    }
    EXPECT_EQ(vyr__get_emitter_gpu_spawn_path(nullptr), 1u); // no emitter: nothing the GPU could generate
}

} // namespace
