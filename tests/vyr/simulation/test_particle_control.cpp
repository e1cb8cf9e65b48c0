// The particle control job: cutting banks into blocks and entries over a misaligned and wrapping
// ring, the 4-wide walk with tails of 1 to 3 particles, several entries (also at once on several
// threads), line edge traversal, ticks without output, spawn-source lists, capture records, the choice of the
// position-update variant, the setup policies, and a steady-state job that takes no memory.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/particle_control_fixture.h"

// Compares field by field, which lets EXPECT_EQ and std::vector's own == work on cut blocks. It
// stands outside the unnamed namespace below so that argument-dependent lookup can find it from
// inside the library templates; PrintTo needs the same place to be picked up by googletest when a
// comparison fails.
static bool operator==(const vyr_control_block_s& a, const vyr_control_block_s& b) {
    return a.block_start == b.block_start && a.block_end == b.block_end && a.block_end_aligned == b.block_end_aligned &&
           a.ring_misalignment == b.ring_misalignment && a.instance_offset == b.instance_offset;
}

// Prints the fields in the order the brace lists of the case tables use, so a failed comparison
// can be read directly against its row.
static void PrintTo(const vyr_control_block_s& b, std::ostream* out) {
    *out << "(" << b.block_start << ", " << b.block_end << ", " << b.block_end_aligned << ", " << b.ring_misalignment << ", " << b.instance_offset << ")";
}

namespace {

using test_kit::ControlTest;

// The numeric part of a work entry, in the order of the brace lists in the table below. The
// instance target and the emitter index are the same for each entry of one emitter and are checked
// separately.
struct expected_entry_s {
    uint32_t start, end, aligned, misalignment, instance_offset;
};

class ParticleControl : public ControlTest {
protected:
    // Shrinks emitter i's bank to `capacity` rows (the trim keeps 4 rows above the size).
    void Shrink(uint32_t i, uint32_t capacity) {
        // The trim sizes the bank to its rows plus trim_extra, so the size is first set that much
        // lower: with 4 extra rows, a wanted capacity of 16 needs a size of 12. The capacity must
        // not be below trim_extra, since the unsigned subtraction would wrap.
        vyr_soa_buffer_s* bank = Bank(i);
        bank->start_index = 0;
        bank->size = capacity - bank->trim_extra;
        vyr__trim_soa_buffer(bank);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(bank->capacity, capacity);
        // The rows were counted as used just to steer the trim; the bank is handed back empty,
        // ready for Fill.
        bank->size = 0;
    }
};

// ------------------------------------------------------------------------------------------------
// Cutting banks into blocks
// ------------------------------------------------------------------------------------------------

struct BlockCase {
    // One call of the cutter and the exact blocks it must give. The misalignment is given
    // directly, so these cases need no bank or stage.
    uint32_t particles, misalignment, block_size;
    std::vector<vyr_control_block_s> blocks;
};

// Runs the cutter the way a caller has to: once with a null output to learn the count, then again
// into storage of that size. Both calls must return the same count, or the caller's storage would
// not fit.
std::vector<vyr_control_block_s> Cut(uint32_t particles, uint32_t misalignment, uint32_t block_size) {
    const uint32_t count = vyr__cut_control_blocks(particles, misalignment, block_size, nullptr);
    // One block more than counted, all filled with 7s. The extra one at the back shows a write
    // past the end, and it also gives the zero-particle case a real element to check.
    std::vector<vyr_control_block_s> blocks(count + 1, vyr_control_block_s{7, 7, 7, 7, 7});
    EXPECT_EQ(vyr__cut_control_blocks(particles, misalignment, block_size, blocks.data()), count) << "counting and cutting agree";
    EXPECT_EQ(blocks.back(), (vyr_control_block_s{7, 7, 7, 7, 7})) << "nothing written past the counted blocks";
    blocks.pop_back();
    return blocks;
}

TEST(ControlBlocks, BanksAreCutIntoBlocksFromTheRingStartsLane) {
    // Blocks are cut in lanes, which start at the misalignment. With 10000 particles and
    // misalignment 2 the lanes are 2 to 10001: the first block takes 4096 - 2 = 4094 particles,
    // which is the second block's instance offset, and the last ends at 10002, rounded up to
    // 10004. A bank of no more particles than the block size stays one block, whose end is the
    // particle count instead: 4096 particles at misalignment 2 end at 4096, with the aligned end
    // at 4098 rounded up to 4100.
    const BlockCase cases[] = {
        {10000, 2, 4096, {{0, 4096, 4096, 2, 0}, {4096, 8192, 8192, 0, 4094}, {8192, 10002, 10004, 0, 8190}}},
        {10, 3, 4096, {{0, 10, 16, 3, 0}}},
        {0, 2, 4096, {}},
        {4096, 0, 4096, {{0, 4096, 4096, 0, 0}}},
        {4096, 2, 4096, {{0, 4096, 4100, 2, 0}}},
        {8192, 1, 4096, {{0, 4096, 4096, 1, 0}, {4096, 8192, 8192, 0, 4095}, {8192, 8193, 8196, 0, 8191}}},
        // Block sizes that are not whole groups of four lanes are cut down to them.
        {6, 0, 0, {{0, 4, 4, 0, 0}, {4, 6, 8, 0, 4}}},
        {6, 0, 6, {{0, 4, 4, 0, 0}, {4, 6, 8, 0, 4}}},
    };
    for (const BlockCase& c : cases) {
        EXPECT_EQ(Cut(c.particles, c.misalignment, c.block_size), c.blocks) << c.particles << " particles, m " << c.misalignment << ", blocks of " << c.block_size;
    }
}

// Whatever the sizes, the blocks take every particle's lane exactly once, each job walks whole
// groups of four lanes, and no job reaches into the next one's lanes.
TEST(ControlBlocks, BlocksCoverEveryParticleOnceInWholeLaneGroups) {
    // Block sizes here are whole groups of four already, so block i must start at exactly i *
    // block_size. Up to 299 particles give anything from a single block to 76 blocks of 4 (302
    // lanes at misalignment 3).
    for (uint32_t block_size : {4u, 8u, 12u, 64u}) {
        for (uint32_t m = 0; m < 4; m++) {
            for (uint32_t particles = 0; particles < 300; particles++) {
                const std::vector<vyr_control_block_s> blocks = Cut(particles, m, block_size);
                SCOPED_TRACE(testing::Message() << particles << " particles, m " << m << ", blocks of " << block_size);
                if (particles == 0) {
                    EXPECT_TRUE(blocks.empty());
                    continue;
                }
                ASSERT_FALSE(blocks.empty());
                // The end of a lone block counts particles, while the ends of several blocks count
                // lanes including the misalignment. The two must be told apart before ends can be
                // compared.
                const bool single = blocks.size() == 1;
                // The next lane not yet taken by a block. Lanes below the misalignment hold no
                // particle of this bank, so the count starts there and must finish at particles +
                // m.
                uint64_t lane = m;
                for (size_t i = 0; i < blocks.size(); i++) {
                    const vyr_control_block_s& b = blocks[i];
                    // The first block is stored with start 0 although its first particle sits at
                    // lane m; later blocks begin with a particle at their very start.
                    const uint64_t begin = i == 0 ? m : b.block_start;
                    const uint64_t end = single ? (uint64_t)b.block_end + m : b.block_end;
                    EXPECT_EQ(b.block_start, i * block_size);
                    EXPECT_EQ(b.ring_misalignment, i == 0 ? m : 0u);
                    EXPECT_EQ(begin, lane) << "block " << i << " follows on";
                    // Particles before this block equal its first lane less the empty lanes in
                    // front of the ring start, which keeps instances gapless across blocks.
                    EXPECT_EQ(b.instance_offset, begin - m);
                    EXPECT_EQ(b.block_end_aligned % 4, 0u);
                    // Together with the two neighbouring checks this pins the aligned end to the
                    // smallest multiple of four that is not below the real end.
                    EXPECT_GE(b.block_end_aligned, end);
                    EXPECT_LT(b.block_end_aligned, end + 4);
                    // Rounding up may only reach unused lanes. If a block's last group ran into
                    // the next block, two jobs would walk and write the same rows at once.
                    if (i + 1 < blocks.size()) {
                        EXPECT_LE(b.block_end_aligned, blocks[i + 1].block_start);
                    }
                    lane = end;
                }
                EXPECT_EQ(lane, (uint64_t)particles + m) << "the last particle's lane ends the last block";
            }
        }
    }
}

TEST(ControlBlocks, TheMisalignmentIsTheRingStartsLane) {
    vyr_soa_buffer_s bank = {};
    // A bank without rows must be answered before any modulo by its capacity, as dividing by zero
    // is undefined.
    EXPECT_EQ(vyr__bank_ring_misalignment(&bank), 0u) << "no capacity";
    bank.capacity = 16384;
    // Row 6 is the third of the group 4 to 7, so the ring starts in lane 2.
    bank.start_index = 6;
    EXPECT_EQ(vyr__bank_ring_misalignment(&bank), 2u);
    bank.start_index = 16384 + 7;
    EXPECT_EQ(vyr__bank_ring_misalignment(&bank), 3u) << "taken modulo the capacity";
}

// ------------------------------------------------------------------------------------------------
// Cutting banks into entries
// ------------------------------------------------------------------------------------------------

TEST_F(ParticleControl, BanksAreCutIntoEntriesAlignedToTheRingsBlocksOfFour) {
    // Start is the ring's first row, and the expected misalignment follows from it: row 6 gives 6
    // mod 4 = 2, so three particles take lanes 2 to 4 and the aligned end is 8.
    struct case_s {
        uint32_t count, start, capacity, block;
        std::vector<expected_entry_s> entries;
    };
    const case_s cases[] = {
        {10000, 2, 10008, 4096, {{0, 4096, 4096, 2, 0}, {4096, 8192, 8192, 0, 4094}, {8192, 10002, 10004, 0, 8190}}},
        {10, 3, 0, 4096, {{0, 10, 16, 3, 0}}},
        {3, 6, 0, 4096, {{0, 3, 8, 2, 0}}},
        {8, 0, 0, 4, {{0, 4, 4, 0, 0}, {4, 8, 8, 0, 4}}},
        {8, 1, 0, 8, {{0, 8, 12, 1, 0}}},                   // every particle in the misaligned first entry
        {9, 1, 0, 8, {{0, 8, 8, 1, 0}, {8, 10, 12, 0, 7}}}, // the lane before the ring start counts in the first entry
        {8, 0, 0, 6, {{0, 4, 4, 0, 0}, {4, 8, 8, 0, 4}}},   // a block size that is no multiple of 4 is rounded down
        {0, 5, 0, 4096, {}},
    };
    StartEmitters(1);
    for (const case_s& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " particles from row " << c.start << ", blocks of " << c.block);
        stage->control_block_size = c.block;
        ResetBank(0);
        // These counters carry over from one case to the next. Zeroing them along with the bank
        // makes each case reserve its instances from slot 0 again.
        EffectState()->layer_ranges[VYR_LAYER_RANGE_COUNT] = 0;
        stage->instances[0].count = 0;
        Fill(0, c.count, c.start, c.capacity);
        // Appending adds to what the vector holds, so it is emptied for the size and the indices
        // to belong to this case alone.
        stage->control_work_entries.clear();
        // The count made ahead and the number really appended must agree, since the first can be
        // used to plan for the second.
        EXPECT_EQ(vyr__control_block_count(stage, EmitterRow(0)), (uint32_t)c.entries.size());
        EXPECT_EQ(vyr__append_control_entries(stage, EmitterRow(0)), (uint32_t)c.entries.size());
        ASSERT_EQ(stage->control_work_entries.size, (uint32_t)c.entries.size());
        for (uint32_t e = 0; e < c.entries.size(); e++) {
            const vyr_control_work_entry_s& got = stage->control_work_entries.data[e];
            const expected_entry_s& want = c.entries[e];
            EXPECT_EQ(got.block_start, want.start) << "entry " << e;
            EXPECT_EQ(got.block_end, want.end) << "entry " << e;
            EXPECT_EQ(got.block_end_aligned, want.aligned) << "entry " << e;
            EXPECT_EQ(got.ring_misalignment, want.misalignment) << "entry " << e;
            EXPECT_EQ(got.instance_offset, want.instance_offset) << "entry " << e;
            // All entries of an emitter point at the same buffer; only the instance offset
            // separates their output.
            EXPECT_EQ(got.instance_target, &stage->instances[0]);
            EXPECT_EQ(got.emitter_index, EmitterRow(0));
        }
    }
}

// The smallest misaligned ring: capacity 16, ring start 6, three particles. The job walks rows 4-7
// and 8-11 (their image frames advance) and writes exactly three instances, from rows 6, 7 and 8.
TEST_F(ParticleControl, AMisalignedRingWalksTwoBlocksAndWritesOnlyItsParticles) {
    StartEmitters(1);
    Shrink(0, 16);
    // Any walked row gains a whole frame in the tick, so a frame other than zero marks a row the
    // job passed over. The end frame of 100 is far enough away for the animation not to run out.
    vyr__set_state_image_frame_rate(&Emitter(0)->common, 50.0f); // one frame per 20 ms tick
    Emitter(0)->common.image_end_frame = 100.0f;
    Fill(0, 3, 6);
    // Every row is zeroed, not just the three with particles, because rows 4, 5 and 9 to 11 are
    // walked as unused lanes and must be recognisable too.
    for (uint32_t row = 0; row < 16; row++) Particles(0)->image_frame[row] = 0.0f;
    PoisonInstances();
    Run(0);
    ASSERT_EQ(stage->control_work_entries.size, 1u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(Instance(k)->position[0], (float)k) << "instance " << k << " from row " << 6 + k;
        EXPECT_EQ(Particles(0)->instance_index[6 + k], k);
    }
    EXPECT_TRUE(Untouched(3));
    for (uint32_t row = 0; row < 16; row++) {
        // The walk begins at the ring start less its misalignment, 6 - 2 = 4, and covers the
        // aligned end of 8 lanes (2 + 3 rounded up), hence rows 4 to 11.
        const bool walked = row >= 4 && row < 12;
        EXPECT_EQ(Particles(0)->image_frame[row] != 0.0f, walked) << "row " << row;
    }
}

TEST_F(ParticleControl, TailsOfOneTwoAndThreeParticlesWriteExactlyTheirInstances) {
    StartEmitters(1);
    for (uint32_t count : {1u, 2u, 3u, 5u, 7u}) {
        // These starts give misalignments 0, 1, 3 and 2, so each tail length is tried from every
        // lane of a group.
        for (uint32_t start : {0u, 1u, 3u, 98u}) {
            SCOPED_TRACE(testing::Message() << count << " particles from row " << start);
            ResetBank(0);
            EffectState()->layer_ranges[VYR_LAYER_RANGE_COUNT] = 0;
            stage->instances[0].count = 0;
            Fill(0, count, start);
            PoisonInstances();
            Run(0);
            for (uint32_t k = 0; k < count; k++) {
                ASSERT_FALSE(Untouched(k)) << "particle " << k;
                EXPECT_EQ(Instance(k)->position[0], (float)k);
                EXPECT_EQ(Instance(k)->size, 511u | 511u << 16) << "width and height 1";
            }
            // Eight slots are two whole groups, enough to show a four-wide write that ran on past
            // the last particle.
            for (uint32_t slot = count; slot < count + 8; slot++) EXPECT_TRUE(Untouched(slot)) << "slot " << slot;
        }
    }
}

// Whole groups of four go out four rows at a time; the emitter's reserved instances, the buffer's
// capacity and the block edges each cut the groups somewhere, and exactly the rows below the cut are
// written, in particle order, with the particles' slots noted.
TEST_F(ParticleControl, GroupsCutByTheReservedCountTheBufferOrABlockWriteExactlyTheirRows) {
    // A capacity of 0 leaves the instance buffer at its full size; any other value lowers it for
    // the run.
    struct case_s {
        const char* name;
        uint32_t count, start, reserved, capacity, block;
    };
    // In the third case the ring starts in lane 1, so the groups write slots 0-2, 3-6, 7-10 and
    // 11-14; a reserve of 13 lets only slots 11 and 12 of the last one through. In the final case
    // the buffer's 22 is below the reserve of 26, and the block that covers slots 21 to 28 may
    // write just slot 21.
    const case_s cases[] = {
        {"whole groups", 24, 0, 24, 0, 4096},
        {"a misaligned ring", 23, 3, 23, 0, 4096},
        {"the reserved count ends inside a group", 24, 1, 13, 0, 4096},
        {"the buffer ends inside a group", 24, 2, 24, 20, 4096},
        {"blocks of 8 over a misaligned ring", 21, 1, 21, 0, 8},
        {"blocks of 8, the count and the buffer both cut", 30, 3, 26, 22, 8},
    };
    StartEmitters(1);
    vyr_buffer_t* buffer = &stage->instances[0];
    const uint32_t full_capacity = buffer->capacity;
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        stage->control_block_size = c.block;
        ResetBank(0);
        EffectState()->layer_ranges[VYR_LAYER_RANGE_COUNT] = 0;
        buffer->count = 0;
        Fill(0, c.count, c.start);
        Emitter(0)->instance_count = c.reserved;
        PoisonInstances();
        // The checks read eight slots past the particles, which must still lie within the memory
        // the buffer really has.
        ASSERT_LE(c.count + 8, full_capacity);
        // Only the capacity field is lowered, the memory stays as it is. That way slots beyond the
        // cut can be inspected, and the field is put back before anything is checked.
        if (c.capacity) buffer->capacity = c.capacity;
        Run(0);
        buffer->capacity = full_capacity;
        // The smallest of particles, reserve and capacity decides how many instances appear.
        uint32_t written = c.count < c.reserved ? c.count : c.reserved;
        if (c.capacity && c.capacity < written) written = c.capacity;
        for (uint32_t k = 0; k < written; k++) {
            ASSERT_FALSE(Untouched(k)) << "particle " << k;
            EXPECT_EQ(Instance(k)->position[0], (float)k) << "slot " << k;
            // The slot is noted on the particle's row in the ring, which Row finds from the
            // particle's place in spawn order.
            EXPECT_EQ(Particles(0)->instance_index[Row(0, k)], k);
        }
        for (uint32_t slot = written; slot < c.count + 8; slot++) EXPECT_TRUE(Untouched(slot)) << "slot " << slot;
    }
}

// Several entries over a ring that wraps: every particle is written once, in particle order, after
// the instances of the emitter before it in the layer.
TEST_F(ParticleControl, EntriesOfAWrappingRingShareTheEmittersInstanceRange) {
    StartEmitters(2);
    stage->control_block_size = 8;
    Fill(0, 6, 0);    // the first emitter's instances come first
    // Row 97 is lane 1, so the first block of 8 holds the seven particles up to row 103 and the
    // second begins at row 0. The 90 particles take 91 lanes, which makes 12 entries.
    Fill(1, 90, 97);  // rows 97 .. 103, then 0 .. 82
    PoisonInstances();
    Run(1);
    EXPECT_EQ(stage->control_work_entries.size, vyr__control_block_count(stage, EmitterRow(1)));
    EXPECT_GT(stage->control_work_entries.size, 10u);
    // Only the second emitter's jobs run, so the first emitter's reserved slots must keep their
    // poison.
    for (uint32_t slot = 0; slot < 6; slot++) EXPECT_TRUE(Untouched(slot));
    for (uint32_t k = 0; k < 90; k++) {
        EXPECT_EQ(Instance(6 + k)->position[0], (float)k) << "particle " << k;
        // The noted slot counts from the start of the layer's buffer, not of the emitter's own
        // range.
        EXPECT_EQ(Particles(1)->instance_index[Row(1, k)], 6 + k);
        EXPECT_EQ(Particles(1)->flags[Row(1, k)] & VYR_PARTICLE_NO_PREVIOUS, 0u);
    }
    EXPECT_TRUE(Untouched(96));
}

// An emitter that got fewer instance rows than particles (a full buffer) writes no further.
TEST_F(ParticleControl, AnEmitterWritesNoMoreInstancesThanItReserved) {
    StartEmitters(2);
    Fill(0, 10, 0);
    Fill(1, 4, 0);
    // Lowered after both emitters have been filled, so the second one's range stays behind ten
    // slots. Slots 6 to 9 belong to the first emitter's unreserved particles and must stay empty
    // as well.
    Emitter(0)->instance_count = 6;
    PoisonInstances();
    Run(0);
    for (uint32_t slot = 0; slot < 6; slot++) EXPECT_EQ(Instance(slot)->position[0], (float)slot);
    for (uint32_t slot = 6; slot < 14; slot++) EXPECT_TRUE(Untouched(slot)) << "the second emitter's slot " << slot;
}

TEST_F(ParticleControl, TheJobsOfOneEmitterRunTogetherOnSeveralThreads) {
    StartEmitters(1);
    vyr__stage_set_flags(stage, VYR_STAGE_KEEP_BOUNDING_BOXES);
    stage->control_block_size = 64;
    Fill(0, 1000, 50, 1100);
    // The lowest y belongs to the very last particle, which falls into the last entry. The
    // emitter's bounds can only show it if the jobs' results are merged instead of overwritten.
    Particles(0)->position_y[Row(0, 999)] = -7.0f;
    // Minimum and maximum start at the opposite ends of the float range, so the first position
    // merged replaces them. Old bounds would otherwise stay in the result.
    Emitter(0)->bounds_min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Emitter(0)->bounds_max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    // The entries are made here instead of through Run so that they can be dealt out to threads.
    // Nothing is appended once the threads start, which keeps their pointers into the vector
    // valid.
    stage->control_work_entries.clear();
    vyr__append_control_entries(stage, EmitterRow(0));
    std::vector<std::thread> threads;
    const uint32_t entries = stage->control_work_entries.size;
    for (uint32_t t = 0; t < 4; t++) {
        threads.emplace_back([this, t, entries] {
            // Thread t takes entries t, t + 4, t + 8 and so on. Each entry is run exactly once and
            // neighbouring blocks fall to different threads. The 1002 lanes in blocks of 64 make
            // 16 entries, four per thread.
            for (uint32_t e = t; e < entries; e += 4) vyr__control_particles(&stage->work_queue, &stage->control_work_entries.data[e]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (uint32_t k = 0; k < 1000; k++) ASSERT_EQ(Instance(k)->position[0], (float)k);
    // Particle k sits at x = k, so the merged range must reach from the first entry's 0 to the
    // last entry's 999.
    EXPECT_EQ(Emitter(0)->bounds_min.x, 0.0f);
    EXPECT_EQ(Emitter(0)->bounds_max.x, 999.0f);
    EXPECT_EQ(Emitter(0)->bounds_min.y, -7.0f);
    EXPECT_EQ(Emitter(0)->bounds_max.y, 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Phases of the job
// ------------------------------------------------------------------------------------------------

TEST_F(ParticleControl, LineEdgeTraversalKillsOrLoopsParticlesPastTheLinesEnds) {
    StartEmitters(1);
    Emitter(0)->emitter_size[1] = 4.0f;
    // On a line of length 4 these are below the start, inside, past the end and exactly on the
    // end. Killing takes the first and third; looping moves only the third, to 4.5 - 4 = 0.5.
    const float ys[] = {-0.5f, 2.0f, 4.5f, 4.0f};
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "kill");
        ResetBank(0);
        EffectState()->layer_ranges[VYR_LAYER_RANGE_COUNT] = 0;
        stage->instances[0].count = 0;
        Fill(0, 4, 0);
        for (uint32_t k = 0; k < 4; k++) Particles(0)->position_y[k] = ys[k];
        Emitter(0)->common.control_profile = vyr_profile_line_still | vyr_profile_edge_traversal | (loop ? vyr_profile_edge_loop : vyr_profile_edge_kill);
        Run(0);
        const uint32_t* flags = Particles(0)->flags;
        if (!loop) {
            EXPECT_EQ(flags[0] & VYR_PARTICLE_DEAD, VYR_PARTICLE_DEAD);
            EXPECT_EQ(flags[1] & VYR_PARTICLE_DEAD, 0u);
            EXPECT_EQ(flags[2] & VYR_PARTICLE_DEAD, VYR_PARTICLE_DEAD);
            EXPECT_EQ(flags[3] & VYR_PARTICLE_DEAD, 0u) << "the end itself is on the line";
            EXPECT_EQ(Instance(0)->size, 0u) << "a dead particle is written with size 0";
            EXPECT_EQ(Instance(1)->size, 511u | 511u << 16);
        } else {
            EXPECT_FLOAT_EQ(Particles(0)->position_y[2], 0.5f);
            EXPECT_FLOAT_EQ(Particles(0)->position_y[0], -0.5f) << "a particle below the start is left";
            EXPECT_EQ(flags[0] & VYR_PARTICLE_DEAD, 0u);
            // The looped particle's instance of this tick carries no link.
            EXPECT_EQ(Instance(2)->frame & VYR_INSTANCE_LINK_MARK, 0u);
            EXPECT_EQ(Instance(1)->frame & VYR_INSTANCE_LINK_MARK, VYR_INSTANCE_LINK_MARK);
        }
    }
}

// A tick without output advances image frames as an output tick does and still keeps a spawn
// source's list; the previous positions are those before the particles moved.
TEST_F(ParticleControl, TicksWithoutOutputAdvanceFramesAndKeepTheSpawnLocationList) {
    StartEmitters(1);
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    // With relative positions the particles are stored in the emitter's space, so the list must
    // add the emitter's place: particle k at x = k is listed at 100 + k now and at 90 + k for the
    // tick before.
    emitter->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE | VYR_STATE_RELATIVE_POSITION;
    emitter->spawn_location_list = vyr__take_spawn_location_list(stage, 77);
    emitter->world_position = {100.0f, 0.0f, 0.0f};
    emitter->previous_world_position = {90.0f, 0.0f, 0.0f};
    // 25 frames per second over a 20 ms tick is an advance of half a frame.
    vyr__set_state_image_frame_rate(&emitter->common, 25.0f);
    emitter->common.image_end_frame = 1000.0f;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 10.0f, 10.0f); // pushes up the y axis
    Fill(0, 5, 2);
    // One particle past the end of its life, to show that the list stores its age fraction cut to
    // 1 while the others pass through at 0.5.
    Particles(0)->age_fraction[Row(0, 4)] = 1.5f;

    // Points at the stage's own record and not at a copy, so its array pointers are read afresh
    // after each run. The list is indexed by bank row, not by particle order.
    const vyr_spawn_location_soa_s* list = &stage->spawn_location_arrays[emitter->spawn_location_list];
    for (bool output : {true, false}) {
        SCOPED_TRACE(output ? "output" : "no output");
        if (output) vyr__stage_clear_flags(stage, VYR_STAGE_NO_OUTPUT);
        else vyr__stage_set_flags(stage, VYR_STAGE_NO_OUTPUT);
        // Particles move and frames advance in both passes, so the second pass starts where the
        // first stopped. The checks compare with values noted just before each run instead of
        // fixed numbers.
        std::vector<float> frames, ys;
        for (uint32_t k = 0; k < 5; k++) {
            frames.push_back(Particles(0)->image_frame[Row(0, k)]);
            ys.push_back(Particles(0)->position_y[Row(0, k)]);
        }
        PoisonInstances();
        Run(0);
        EXPECT_EQ(stage->spawn_location_lists.data[emitter->spawn_location_list].size, 5u) << "the list follows its bank";
        EXPECT_EQ(Untouched(0), !output);
        for (uint32_t k = 0; k < 5; k++) {
            const uint32_t row = Row(0, k);
            EXPECT_FLOAT_EQ(Particles(0)->image_frame[row], frames[k] + 0.5f) << "particle " << k;
            EXPECT_FLOAT_EQ(list->previous_position_x[row], 90.0f + (float)k) << "last tick's emitter place";
            EXPECT_FLOAT_EQ(list->previous_position_y[row], ys[k]) << "before moving";
            EXPECT_FLOAT_EQ(list->position_x[row], 100.0f + (float)k);
            EXPECT_FLOAT_EQ(list->position_y[row], Particles(0)->position_y[row]) << "after moving";
            EXPECT_GT(list->position_y[row], ys[k]);
            EXPECT_FLOAT_EQ(list->age_fraction[row], k == 4 ? 1.0f : 0.5f) << "capped at 1";
        }
    }
    vyr__stage_clear_flags(stage, VYR_STAGE_NO_OUTPUT);
}

TEST_F(ParticleControl, CaptureRecordsNameEachInstanceAndLoopingParticlesTakeNewUids) {
    StartEmitters(1);
    Fill(0, 3, 0);
    vyr_particle_soa_s* p = Particles(0);
    p->age[0] = 0.0f;
    // The low bits of the flags count finished lives. Age 0 with a count above zero marks a fresh
    // loop, for which the uid becomes the hash of the old uid and the count: 1000 ^ 2 mixed.
    p->flags[0] = 2; // a particle starting its third life
    p->age[1] = 0.0f; // a new one
    // Just short of two ticks of 20 ms: 39.95 / 20 alone would truncate to 1, and the added 0.1
    // brings it to 2.0025 and so to 2 frames.
    p->age[2] = 39.95f;
    // Storage for the records must be there before the job runs. Parity 1 picks the first index
    // and the layer the second, for the records and the capture instances alike.
    stage->capture_uids[1][0].reserve(16);
    stage->buffer_parity = 1;
    vyr__stage_set_flags(stage, VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON);
    vyr_buffer_t* target = &stage->capture_instances[1][0];
    // Aligned to 16 bytes as the SSE types are. The test owns this memory and gives it back at the
    // end.
    target->data = vyrAllocateAligned(8 * VYR_INSTANCE_SIZE, 16);
    target->capacity = 8;

    vyr__stage_set_flags(stage, VYR_STAGE_WARMING_UP);
    Run(0);
    EXPECT_EQ(p->uid[0], vyr__hash_mix32(1000u ^ 2u)) << "warm-up still renews uids";
    vyr__stage_clear_flags(stage, VYR_STAGE_WARMING_UP);
    // The warm-up run has already replaced the uid. It is set back so the next run starts from
    // 1000 again and the expected hash is the same; age and life count still mark the fresh loop.
    p->uid[0] = 1000;
    Run(0);
    EXPECT_EQ(stage->control_work_entries.data[0].instance_target, target);
    const vyr_capture_uid_s* records = stage->capture_uids[1][0].data;
    EXPECT_EQ(records[0].uid, vyr__hash_mix32(1000u ^ 2u));
    EXPECT_EQ(records[1].uid, 1001u) << "a first life keeps its uid";
    EXPECT_EQ(records[0].frames_alive, 0u);
    EXPECT_EQ(records[2].frames_alive, 2u) << "(39.95 + 0.1) / 20 truncated";
    EXPECT_EQ(records[2].properties_slot, Emitter(0)->common.emitter_properties);
    EXPECT_EQ(((vyr_instance_s*)target->data)[2].position[0], 2.0f) << "the instances go to the layer's capture buffer";

    // The particle still looks like a fresh loop, so this flag alone makes the difference in the
    // last run.
    Emitter(0)->state_flags |= vyr_state_wrap_single;
    p->uid[0] = 1000;
    Run(0);
    EXPECT_EQ(p->uid[0], 1000u) << "a wrapped single sprite keeps its uid";

    // The stage leaves recording before its buffer is freed, and pointer and capacity are cleared
    // so that the stage is not left holding released memory.
    vyr__stage_clear_flags(stage, VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON);
    vyr_Free(vyrGetAllocator(), target->data);
    target->data = nullptr;
    target->capacity = 0;
    stage->capture_uids[1][0].free();
}

TEST_F(ParticleControl, ASteadyStateJobTakesNoMemory) {
    StartEmitters(1);
    vyr__stage_set_flags(stage, VYR_STAGE_KEEP_BOUNDING_BOXES);
    stage->control_block_size = 256;
    Fill(0, 2000, 7, 2100);
    Lerp(0, vyr_emitter_graph_overtime_velocity, 1.0f, 2.0f);
    Run(0); // the first tick grows the entry vector
    // The entries are rebuilt before the allocator is read, so the comparison covers the jobs
    // alone and not the appending.
    stage->control_work_entries.clear();
    vyr__append_control_entries(stage, EmitterRow(0));
    const vyr_allocator* allocator = vyrGetAllocator();
    const int32_t used = allocator->blocks_in_use;
    const int32_t free_blocks = allocator->blocks_free;
    const uint64_t free_size = allocator->total_free_size;
    // All jobs run one after another on this thread. The 2003 lanes in blocks of 256 give 8
    // entries, so whole groups, block edges and the tail are all included.
    for (vyr_control_work_entry_s& entry : stage->control_work_entries) vyr__control_particles(&stage->work_queue, &entry);
    EXPECT_EQ(allocator->blocks_in_use, used);
    EXPECT_EQ(allocator->blocks_free, free_blocks);
    EXPECT_EQ(allocator->total_free_size, free_size);
}

// ------------------------------------------------------------------------------------------------
// Choosing the variant and setting it up
// ------------------------------------------------------------------------------------------------

TEST_F(ParticleControl, TheFirstMatchingRowChoosesTheVariant) {
    const uint32_t path = vyr_profile_path, edge = vyr_profile_edge_traversal, trajectory = VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    // A moving line takes the trajectory variant from its profile bits alone, with no property
    // needed, unlike a path.
    const uint32_t line = vyr_profile_path_trajectory | vyr_profile_line_moving;
    struct case_s {
        uint32_t profile, properties, end_behaviour;
        bool path_life;
        uint32_t context_flags, variant;
    };
    // The order of the tests matters. The first row would loop by its end behaviour of 0, as the
    // fourth does, but the trajectory property is looked at earlier. Path life likewise comes
    // before the plain force variants, and the context flags then choose between generic and
    // inline forces within each pair.
    const case_s cases[] = {
        {path | edge, trajectory, 0, false, 0, vyr_variant_path_trajectory},
        {path | edge, 0, 1, false, 0, vyr_variant_path_kill},
        {path | edge, 0, 2, false, 0, vyr_variant_path_kill}, // Let Free also kills at the path's end
        {path | edge, 0, 0, false, 0, vyr_variant_path_loop},
        {path, trajectory, 0, false, 0, vyr_variant_path_trajectory},
        {path, 0, 0, false, 0, vyr_variant_inline_forces},    // neither edge traversal nor trajectory: moved by forces
        {line, 0, 0, false, 0, vyr_variant_line_trajectory},
        {vyr_profile_line_still, 0, 0, false, 0, vyr_variant_inline_forces},
        {path, 0, 0, true, 0, vyr_variant_path_life_inline_forces},
        {path, 0, 0, true, 0x400000, vyr_variant_path_life_generic_forces},
        {0, 0, 0, false, 0x200000, vyr_variant_generic_forces},
        {0, 0, 0, false, 0x800000, vyr_variant_generic_forces},
        {0, 0, 0, false, 0x100000, vyr_variant_inline_forces},
    };
    for (const case_s& c : cases) {
        EXPECT_EQ(vyr__choose_position_variant(c.profile, c.properties, c.end_behaviour, c.path_life, c.context_flags), c.variant)
            << "profile " << std::hex << c.profile << " properties " << c.properties << " end " << c.end_behaviour;
    }
}

TEST_F(ParticleControl, GraphLookupsIgnoreCurvesAndOscillatorsOfConstantEasing) {
    vyr_graph_s graph = {};
    // Both features stay switched on through the first checks, so the easing alone turns them off
    // and on again.
    graph.flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR;
    graph.oscillator = {2.0f, 0.5f, 0.0f, 0.0f};
    vyr_wide_easing_function easing;
    graph.easing = vyr_easing_constant;
    EXPECT_EQ(vyr__setup_graph_lookup(&graph, &easing), 0u);
    EXPECT_EQ(easing, &vyr__wide_ease_constant);
    graph.easing = vyr_easing_smoothstep;
    EXPECT_EQ(vyr__setup_graph_lookup(&graph, &easing), VYR_LOOKUP_CURVED | VYR_LOOKUP_OSCILLATES);
    EXPECT_EQ(easing, &vyr__wide_ease_smoothstep);
    graph.oscillator.amplitude = 0.0f;
    EXPECT_EQ(vyr__setup_graph_lookup(&graph, &easing), VYR_LOOKUP_CURVED) << "no amplitude, no oscillation";
    // A value no easing has. The flags are cleared with it, so only the choice of function is
    // being tested.
    graph.easing = 99;
    graph.flags = 0;
    EXPECT_EQ(vyr__setup_graph_lookup(&graph, &easing), 0u);
    EXPECT_EQ(easing, &vyr__wide_ease_linear) << "an unknown easing samples as linear";

    // A missing graph looks up as 0.
    const vyr_graph_s* missing = vyr__control_graph(nullptr, 3);
    EXPECT_EQ(_mm_cvtss_f32(vyr__lookup_graph(missing, vyr__wide_ease_linear, 0, _mm_set1_ps(0.7f))), 0.0f);
}

TEST_F(ParticleControl, TheVelocitySetupWorksOutDragAndTheSingleEmittersImpulse) {
    StartEmitters(1);
    Fill(0, 4, 0);
    stage->control_work_entries.clear();
    vyr__append_control_entries(stage, EmitterRow(0));
    vyr_control_work_entry_s* entry = &stage->control_work_entries.data[0];
    // The policy is called directly here and not through vyr__control_particles, so the entry gets
    // its graph list by hand.
    entry->graph_list = vyr__get_library_graph_list(library, Emitter(0)->common.graph_list);
    const float t = 0.02f;
    struct case_s {
        float rate, variation;
        float a, b, spread_a, spread_b;
        bool spread;
    };
    const float e2 = 1.0f - expf(-2.0f * t);
    // For a rate k the factor is 1 - exp(-k t) and the time is that divided by k, with limits 0
    // and t when there is no drag. The spreads are the values at k + m less those at k: for k = 0
    // and m = 2 they are e2 (about 0.0392) and e2 / 2 - 0.02 (about -0.0004). In the last row both
    // rates are negative and give no drag, so the spreads are 0, yet the variation flag is still
    // set.
    const case_s cases[] = {
        {1.0f, 0.0f, 1.0f - expf(-t), 1.0f - expf(-t), 0.0f, 0.0f, false},
        {0.0f, 2.0f, 0.0f, t, e2, e2 / 2.0f - t, true},
        {-1.0f, 0.5f, 0.0f, t, 0.0f, 0.0f, true}, // k + m = -0.5 is no drag either
    };
    for (const case_s& c : cases) {
        Properties(0)->drag_half_life = c.rate;
        Properties(0)->drag_variation = c.variation;
        alignas(16) vyr_position_policy_context context;
        // Each case starts from a zeroed context, so flags and values from the case before cannot
        // be taken for this one's result.
        memset((void*)&context, 0, sizeof(context));
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        EXPECT_NEAR(_mm_cvtss_f32(context.drag_factor), c.a, 1e-7f) << "rate " << c.rate;
        EXPECT_NEAR(_mm_cvtss_f32(context.drag_time), c.b, 1e-7f);
        EXPECT_NEAR(_mm_cvtss_f32(context.drag_factor_spread), c.spread_a, 1e-7f);
        EXPECT_NEAR(_mm_cvtss_f32(context.drag_time_spread), c.spread_b, 1e-7f);
        EXPECT_EQ((context.flags & VYR_CONTEXT_DRAG_VARIATION) != 0, c.spread);
        EXPECT_EQ(context.graphs[vyr_context_graph_velocity], Graph(0, vyr_emitter_graph_overtime_velocity));
    }

    Properties(0)->spawn_impulse = 3.0f;
    for (bool single : {false, true}) {
        // The impulse property stays at 3 in both rounds; only an emitter in the single state
        // passes it on, otherwise the context holds 0 and no flag.
        Emitter(0)->state_flags = single ? vyr_state_single : 0u;
        alignas(16) vyr_position_policy_context context;
        memset((void*)&context, 0, sizeof(context));
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        EXPECT_EQ((context.flags & VYR_CONTEXT_SPAWN_IMPULSE) != 0, single);
        EXPECT_EQ(_mm_cvtss_f32(context.spawn_impulse), single ? 3.0f : 0.0f);
    }
}

} // namespace
