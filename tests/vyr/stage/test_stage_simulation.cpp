// The whole simulation of a stage, tick after tick, with effects built in a library: particles are
// born, move, age and die; seeded runs give the same instances byte for byte whatever the number of
// worker threads; a steady tick takes no memory; depth-ordered effects keep their ordering lists in
// step with their particles; and ten thousand particles run on four workers.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/ribbon_fixture.h"

#include "simulation/control_policies.h"
#include "simulation/depth_ordering.h"
#include "simulation/instance_output.h"
#include "core/vector_level.h"
#include "support/vyr/seeded_hash.h"
#include "vyrelight.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

namespace {

class StageSimulation : public test_kit::RibbonStageTest {
protected:
    // A fresh stage holding `effect`, seeded.
    vyr_stage_s* SeededStage(vyr_effect_descriptor_s* effect, uint32_t max_particles, uint64_t seed) {
        vyr_stage_s* s = NewStage(max_particles);
        s->control_block_size = 64; // many control jobs per bank
        Add(effect, s);
        vyr_SetStageSeed(s, seed);
        return s;
    }

    // Every particle of an ordered effect's emitters has exactly one pair in its layer's current
    // list, at the place its depth_index names, and every pair names a live particle. With
    // `sorted`, the list runs from the deepest to the nearest.
    static void ExpectOrderingMatchesParticles(vyr_stage_s* s, uint32_t handle, bool sorted) {
        vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
        std::set<uint32_t> banks;
        uint32_t live = 0;
        for (uint32_t e : effect->emitters[s->active_list]) {
            const uint32_t bank = s->particle_emitter_states.data[e].particle_bank;
            banks.insert(bank);
            live += s->particle_banks.data[bank].size;
        }
        const vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(effect, 0);
        ASSERT_EQ(list->size, live) << "one pair per particle";
        std::set<uint32_t> seen;
        for (uint32_t k = 0; k < list->size; k++) {
            const vyr_depth_entry_s pair = list->data[k];
            ASSERT_NE(pair.particle_id, VYR_NONE) << "pair " << k;
            const uint32_t bank = pair.particle_id >> 20;
            const uint32_t row = pair.particle_id & 0xFFFFF;
            ASSERT_TRUE(banks.count(bank)) << "pair " << k << " names a bank of the effect";
            const vyr_soa_buffer_s* ring = &s->particle_banks.data[bank];
            const uint32_t place = (uint32_t)(((uint64_t)row + ring->capacity - ring->start_index % ring->capacity) % ring->capacity);
            ASSERT_LT(place, ring->size) << "pair " << k << " names a live row";
            ASSERT_TRUE(seen.insert(pair.particle_id).second) << "pair " << k << " is the particle's only one";
            ASSERT_EQ(s->particle_arrays[bank].depth_index[row], k) << "pair " << k;
            if (sorted && k > 0) {
                ASSERT_FALSE(vyr__deeper(pair.depth, list->data[k - 1].depth)) << "pair " << k << " is in order";
            }
        }
    }
};

// A 500 ms life at 100 particles a second settles at about 50 particles: each tick's births and
// deaths balance, and every live particle is drawn once.
TEST_F(StageSimulation, ParticlesAreBornMoveAgeAndDie) {
    const uint32_t handle = Add(Fountain("Fountain", 1, 100.0f, 500.0f, 50.0f));
    std::vector<uint32_t> counts;
    for (int tick = 0; tick < 150; tick++) {
        vyr_UpdateStage(stage, 20.0);
        // The tick draws its particles before the age jobs remove the ones whose life ends in it.
        const uint32_t particles = vyr_GetParticleCount(stage);
        const uint32_t banked = BankedParticles(stage, handle);
        ASSERT_EQ(vyr_GetInstanceCount(stage), particles) << "tick " << tick;
        ASSERT_LE(banked, particles) << "tick " << tick;
        ASSERT_LE(particles - banked, 3u) << "tick " << tick << ": at most a tick's deaths";
        counts.push_back(particles);
    }
    EXPECT_LT(counts[10], counts[20]) << "the first half second only adds particles";
    for (int tick = 50; tick < 150; tick++) {
        EXPECT_GE(counts[tick], 48u) << "tick " << tick;
        EXPECT_LE(counts[tick], 52u) << "tick " << tick;
    }

    // The oldest particle ages by the tick and moves.
    const vyr_soa_buffer_s* bank = Bank(handle, 0);
    const vyr_particle_soa_s* p = &stage->particle_arrays[EmitterState(handle, 0)->particle_bank];
    const uint32_t row = bank->start_index % bank->capacity;
    const float age = p->age[row];
    const float x = p->position_x[row], y = p->position_y[row], z = p->position_z[row];
    EXPECT_LT(age, 500.0f);
    vyr_UpdateStage(stage, 20.0);
    EXPECT_FLOAT_EQ(p->age[row], age + 20.0f);
    const float moved = sqrtf((p->position_x[row] - x) * (p->position_x[row] - x) + (p->position_y[row] - y) * (p->position_y[row] - y) +
                              (p->position_z[row] - z) * (p->position_z[row] - z));
    EXPECT_GT(moved, 0.1f) << "a particle with speed moves every tick";
}

// Seeded stages give the same instances and ribbons, byte for byte, on every tick, whether the jobs
// run inline or on worker threads.
TEST_F(StageSimulation, ASeededRunIsTheSameWithAndWithoutWorkers) {
    vyr_effect_descriptor_s* effect = Fountain("Seeded", 3, 400.0f, 700.0f, 30.0f);
    vyr_effect_descriptor_s* ordered = Fountain("SeededOrdered", 2, 300.0f, 600.0f, 20.0f);
    ordered->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
    // Ribbons in two buckets, from an area, with lives and widths drawn at random.
    vyr_effect_descriptor_s* ribbons = Effect("SeededRibbons");
    for (uint32_t segments : {4u, 6u}) {
        vyr_effect_descriptor_s* ribbon = Ribbon(ribbons, segments == 4 ? "R4" : "R6", 60.0f, 400.0f, segments);
        Shared(ribbon)->emission_type = vyr_emission_area;
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_width, 2.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_height, 1.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_depth, 3.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_life, 300.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_width, 0.5f);
    }
    vyr__update_all_library_graphs(library);

    std::vector<std::vector<uint8_t>> inline_ticks, inline_ribbons;
    {
        vyr_stage_s* s = SeededStage(effect, 5000, 1234);
        Add(ordered, s);
        Add(ribbons, s);
        vyr_SetStageSeed(s, 1234);
        for (int tick = 0; tick < 300; tick++) {
            vyr_UpdateStage(s, 16.0 + (tick % 7));
            inline_ticks.push_back(InstanceBytes(s));
            inline_ribbons.push_back(RibbonBytes(s));
        }
        ASSERT_GT(inline_ticks.back().size(), 0u);
        ASSERT_GT(LiveRibbons(s), 20u);
    }
    // These phases are small enough to stay on the tick thread; with any work worth a hand-off, the
    // workers take part in the spawn, control and age phases too.
    struct ShareSizes {
        const uint64_t control = vyr__control_particles_per_thread, age = vyr__age_particles_per_thread;
        const uint32_t spawn = vyr__spawn_particles_per_job;
        ~ShareSizes() { Set(false); }
        void Set(bool every_particle) const {
            vyr__control_particles_per_thread = every_particle ? 0 : control;
            vyr__age_particles_per_thread = every_particle ? 0 : age;
            vyr__spawn_particles_per_job = every_particle ? 0 : spawn;
        }
    } share_sizes;
    for (bool shared_out : {false, true}) {
        share_sizes.Set(shared_out);
        for (uint32_t workers : {2u, 4u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers" << (shared_out ? ", phases shared out" : ""));
            StartWorkers(workers);
            vyr_stage_s* s = SeededStage(effect, 5000, 1234);
            Add(ordered, s);
            Add(ribbons, s);
            vyr_SetStageSeed(s, 1234);
            for (int tick = 0; tick < 300; tick++) {
                vyr_UpdateStage(s, 16.0 + (tick % 7));
                const std::vector<uint8_t> bytes = InstanceBytes(s);
                ASSERT_EQ(bytes.size(), inline_ticks[tick].size()) << "tick " << tick;
                ASSERT_TRUE(bytes == inline_ticks[tick]) << "tick " << tick;
                vyr_CompleteStageWork(s);
                ASSERT_TRUE(RibbonBytes(s) == inline_ribbons[tick]) << "ribbons, tick " << tick;
            }
        }
    }
}

// Once banks, lists and buffers have grown to their size, whole ticks take and give back nothing.
// A fresh emitter's particles move, write their rows and age in one loop, and the per-particle loops
// run their AVX-512 build where the processor has it (moving and ageing two groups at a time): each
// way, with or without a wind, with constant, straight or sampled graphs, every tick's rows and the
// banks at the end are those of the separate SSE 4.1 passes.
TEST_F(StageSimulation, OneLoopAndTheWiderBuildGiveTheBytesOfTwoPasses) {
    vyr_effect_descriptor_s* effect = Fountain("OneLoop", 3, 400.0f, 700.0f, 30.0f);
    vyr_force_s* wind = vyr__add_emitter_force(effect->children.data[0], vyr_force_wind);
    wind->strength = 3.0f;
    wind->direction = {1.0f, 0.5f, 0.0f};
    // A straight intensity graph on the second emitter: the writer's kinds differ from a fresh one's.
    vyr_graph_s* intensity = vyr__get_effect_graph_by_index(effect->children.data[1], vyr_emitter_graph_overtime_intensity);
    vyr__clear_graph_to_one(intensity, 1.0f);
    vyr__insert_graph_node(intensity, 1.0f, 0.25f);
    // Straight velocity and weight graphs on the third emitter (the widest build moves its groups two
    // at a time, with straight lookups); a velocity graph of three nodes on the second (a sampled
    // lookup: the move takes one group at a time).
    vyr_graph_s* velocity = vyr__get_effect_graph_by_index(effect->children.data[2], vyr_emitter_graph_overtime_velocity);
    vyr__clear_graph_to_one(velocity, 1.0f);
    vyr__insert_graph_node(velocity, 1.0f, 0.4f);
    vyr_graph_s* weight = vyr__get_effect_graph_by_index(effect->children.data[2], vyr_emitter_graph_overtime_weight);
    vyr__clear_graph_to_one(weight, 0.5f);
    vyr__insert_graph_node(weight, 1.0f, 2.0f);
    vyr_graph_s* curved = vyr__get_effect_graph_by_index(effect->children.data[1], vyr_emitter_graph_overtime_velocity);
    vyr__clear_graph_to_one(curved, 1.0f);
    vyr__insert_graph_node(curved, 0.5f, 0.2f);
    vyr__insert_graph_node(curved, 1.0f, 0.7f);
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);

    struct Way {
        bool one_loop, ageing, level4;
    };
    const Way ways[] = {{false, false, false}, {true, true, false}, {true, false, false}, {false, false, true}, {true, true, true}, {true, false, true}};
    const bool one_loop = vyr__move_with_writer, ageing = vyr__move_with_ageing, allowed = vyr__level4_allowed;
    std::vector<std::vector<uint8_t>> reference;
    uint64_t reference_banks = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(testing::Message() << (way.one_loop ? "one loop" : "two passes") << (way.ageing ? " with ageing" : "")
                                        << (way.level4 ? ", widest build" : ", SSE 4.1"));
        vyr__move_with_writer = way.one_loop;
        vyr__move_with_ageing = way.ageing;
        vyr__level4_allowed = way.level4;
        vyr_stage_s* s = SeededStage(effect, 5000, 77);
        std::vector<std::vector<uint8_t>> ticks;
        for (int tick = 0; tick < 90; tick++) {
            vyr_UpdateStage(s, 16.0 + (tick % 5));
            ticks.push_back(InstanceBytes(s));
        }
        test_kit::Fnv banks;
        test_kit::AddBanks(&banks, s);
        if (reference.empty()) {
            reference = ticks;
            reference_banks = banks.h;
            ASSERT_GT(reference.back().size(), 500u * VYR_INSTANCE_SIZE);
            continue;
        }
        for (size_t tick = 0; tick < ticks.size(); tick++) ASSERT_EQ(reference[tick], ticks[tick]) << "tick " << tick;
        EXPECT_EQ(reference_banks, banks.h);
    }
    vyr__move_with_writer = one_loop;
    vyr__move_with_ageing = ageing;
    vyr__level4_allowed = allowed;
}

TEST_F(StageSimulation, ASteadyTickTakesNoMemory) {
    for (uint32_t workers : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        StartWorkers(workers);
        vyr_stage_s* s = NewStage(5000);
        s->control_block_size = 64;
        Add(Fountain(workers ? "Steady2" : "Steady0", 2, 200.0f, 500.0f, 10.0f), s);
        vyr_effect_descriptor_s* ordered = Fountain(workers ? "SteadyOrdered2" : "SteadyOrdered0", 1, 200.0f, 500.0f, 10.0f);
        ordered->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
        Add(ordered, s);
        for (int tick = 0; tick < 100; tick++) vyr_UpdateStage(s, 20.0);
        vyr_CompleteStageWork(s);

        const vyr_allocator* allocator = vyrGetAllocator();
        const int32_t used = allocator->blocks_in_use;
        const int32_t free_blocks = allocator->blocks_free;
        const uint64_t free_size = allocator->total_free_size;
        for (int tick = 0; tick < 50; tick++) {
            vyr_UpdateStage(s, 20.0);
            vyr_CompleteStageWork(s);
            ASSERT_EQ(allocator->blocks_in_use, used) << "tick " << tick;
            ASSERT_EQ(allocator->blocks_free, free_blocks) << "tick " << tick;
            ASSERT_EQ(allocator->total_free_size, free_size) << "tick " << tick;
        }
        EXPECT_GT(vyr_GetParticleCount(s), 0u);
    }
}

// The most library memory in use while a bank grew: the bytes in use just after the move (new block
// held, old one given back) plus the old block, which was held beside the new one. Chained in front
// of the banks' own grow hook.
uint64_t g_growth_peak = 0;
void NoteGrowthPeak(vyr_soa_buffer_s* buffer, uint32_t previous_capacity) {
    const vyr_allocator* allocator = vyrGetAllocator();
    const uint64_t old_block = previous_capacity ? vyr__soa_array_offset(buffer, buffer->arrays.size, previous_capacity) + VYR_BLOCK_HEADER_SIZE : 0;
    g_growth_peak = std::max(g_growth_peak, allocator->total_pool_size - allocator->total_free_size + old_block);
    vyr__resize_particle_soa_callback(buffer, previous_capacity);
}

// A filling bank grows by half again while the library's pools have room, so it moves a few times
// rather than every tick, and the pool's use while it grows stays under three quarters; with the
// pools nearly full (a hog leaves a quarter of them and a little more) it grows to exactly what it
// needs. Either way no pool is added and the particles come out byte for byte the same.
TEST_F(StageSimulation, AFillingBankGrowsWithinThePools) {
    struct Run {
        uint32_t moves = 0;
        uint32_t pools_added = 0;
        uint64_t peak = 0;
        std::vector<std::vector<uint8_t>> ticks;
    };
    vyr_effect_descriptor_s* fountain = Fountain("Filling", 1, 10000.0f, 400.0f, 10.0f); // 200 a tick for 20 ticks
    vyr_allocator* allocator = vyrGetAllocator();
    auto fill = [&](uint64_t slack) {
        Run run;
        void* hog = nullptr;
        if (slack) {
            const uint64_t keep = allocator->total_pool_size / 4 + slack;
            if (allocator->total_free_size > keep + 64) hog = vyrAllocate((size_t)(allocator->total_free_size - keep - 64));
            EXPECT_NE(hog, nullptr);
        }
        const uint32_t pools = vyrCurrentContext->memory_pool_count;
        vyr_stage_s* s = SeededStage(fountain, 8000, 99);
        g_growth_peak = 0;
        std::vector<void*> blocks(s->particle_banks.size, nullptr);
        for (int tick = 0; tick < 30; tick++) {
            for (uint32_t b = 0; b < s->particle_banks.size; b++) {
                vyr_soa_buffer_s* bank = &s->particle_banks.data[b];
                if (bank->resize_callback == vyr__resize_particle_soa_callback) bank->resize_callback = NoteGrowthPeak;
            }
            vyr_UpdateStage(s, 20.0);
            vyr_CompleteStageWork(s);
            run.ticks.push_back(InstanceBytes(s));
            for (uint32_t b = 0; b < s->particle_banks.size; b++) {
                const vyr_soa_buffer_s* bank = &s->particle_banks.data[b];
                if (bank->size && blocks[b] && bank->data != blocks[b]) run.moves++;
                blocks[b] = bank->data;
            }
        }
        run.peak = g_growth_peak;
        run.pools_added = vyrCurrentContext->memory_pool_count - pools;
        EXPECT_GT(vyr_GetParticleCount(s), 3000u);
        for (uint32_t b = 0; b < s->particle_banks.size; b++) {
            vyr_soa_buffer_s* bank = &s->particle_banks.data[b];
            if (bank->resize_callback == NoteGrowthPeak) bank->resize_callback = vyr__resize_particle_soa_callback;
        }
        if (hog) vyr__container_free(hog);
        return run;
    };
    const Run roomy = fill(0);
    const Run tight = fill(64 << 10);
    EXPECT_EQ(roomy.pools_added, 0u);
    EXPECT_EQ(tight.pools_added, 0u);
    EXPECT_LE(roomy.moves, 10u) << "half again each time, not a move a tick";
    EXPECT_GT(tight.moves, roomy.moves) << "exact growth once the pools are nearly full";
    EXPECT_GT(roomy.peak, 0u);
    EXPECT_LE(roomy.peak, allocator->total_pool_size * 3 / 4);
    EXPECT_LE(tight.peak, allocator->total_pool_size);
    ASSERT_EQ(roomy.ticks.size(), tight.ticks.size());
    for (size_t tick = 0; tick < roomy.ticks.size(); tick++) ASSERT_TRUE(roomy.ticks[tick] == tight.ticks[tick]) << "tick " << tick;
}

// Particles moving every which way change depth all the time; after many ticks of births, deaths
// and sorting, the ordering list still holds exactly the live particles, each where its depth
// index says, in order when the effect guarantees it.
TEST_F(StageSimulation, ADepthOrderedEffectKeepsItsListInStepWithItsParticles) {
    for (bool guaranteed : {true, false}) {
        SCOPED_TRACE(guaranteed ? "guaranteed order" : "bubble passes");
        vyr_effect_descriptor_s* effect = Fountain(guaranteed ? "Sorted" : "Passes", 2, 300.0f, 400.0f, 40.0f);
        effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | (guaranteed ? VYR_EFFECT_GUARANTEED_DRAW_ORDER : 0u);
        const uint32_t handle = Add(effect);
        if (!guaranteed) State(handle)->sort_passes = 2;
        for (int tick = 0; tick < 200; tick++) {
            vyr_UpdateStage(stage, 15.0 + (tick % 11));
            ASSERT_NO_FATAL_FAILURE(ExpectOrderingMatchesParticles(stage, handle, guaranteed)) << "tick " << tick;
        }
        EXPECT_GT(BankedParticles(stage, handle), 150u);
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// Ten thousand particles a tick over two banks cut into many control blocks, on four workers: the
// same instances as inline, and nothing for the thread sanitizer to report.
TEST_F(StageSimulation, TenThousandParticlesOnFourWorkers) {
    vyr_effect_descriptor_s* effect = Fountain("Crowd", 2, 250000.0f, 50.0f, 20.0f);
    ASSERT_EQ(effect->children.size, 2u);
    std::vector<std::vector<uint8_t>> inline_ticks;
    {
        vyr_stage_s* s = NewStage(40000);
        Add(effect, s);
        vyr_SetStageSeed(s, 99);
        for (int tick = 0; tick < 4; tick++) {
            vyr_UpdateStage(s, 20.0);
            EXPECT_GE(vyr_GetParticleCount(s), 10000u) << "tick " << tick;
            inline_ticks.push_back(InstanceBytes(s));
        }
    }
    StartWorkers(4);
    vyr_stage_s* s = NewStage(40000);
    Add(effect, s);
    vyr_SetStageSeed(s, 99);
    for (int tick = 0; tick < 4; tick++) {
        vyr_UpdateStage(s, 20.0);
        vyr_CompleteStageWork(s);
        EXPECT_GE(vyr_GetParticleCount(s), 10000u) << "tick " << tick;
        ASSERT_TRUE(InstanceBytes(s) == inline_ticks[tick]) << "tick " << tick;
    }
    EXPECT_GT(s->control_work_entries.capacity, 4u) << "several control jobs a tick";
}

} // namespace

namespace {

// The counts the host reads without waiting are written with atomic stores by the tick, also where
// the spawn step appends to the active list, the controlled emitters and the free slots.
TEST_F(StageSimulation, CountsReadWithoutWaitingBesideRealTicks) {
    StartWorkers(2);
    Add(Fountain("Polled", 2, 300.0f, 300.0f, 20.0f));
    vyr_effect_descriptor_s* brief = Fountain("Brief", 1, 300.0f, 50.0f, 20.0f);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        uint64_t seen = 0;
        while (!stop) {
            seen += vyr_TotalSpriteCount(stage) + vyr_GetParticleCount(stage) + vyr_GetEffectCount(stage) + vyr_GetEmitterCount(stage) +
                    vyr_GetFreeEffectCount(stage) + (uint64_t)vyr_GetUpdateTime(stage);
        }
        EXPECT_GE(seen, 0u);
    });
    for (int i = 0; i < 200; i++) {
        if (i % 50 == 0) vyr_HardExpireEffect(stage, Add(brief)); // ends within the run: its slot is freed by a tick
        vyr_UpdateStage(stage, 16.0);
    }
    stop = true;
    host.join();
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    EXPECT_EQ(vyr_GetEmitterCount(stage), 2u);
    EXPECT_GE(vyr_GetFreeEffectCount(stage), 1u);
}
} // namespace
