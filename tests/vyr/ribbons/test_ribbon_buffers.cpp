// Ribbon buffers, dispatches and batches over hand-filled buckets: the dispatch walk's counts and the
// blocks it writes (buckets whose ribbons died or that have no range are passed over, a segment count
// of 0 gives no indices), a batch of two stages (copied ranges, segment rebases, emitter row bases,
// the totals a stage's dispatch walk starts from), a stage without buckets, capacities one row
// short, the sizes of a batch, the maximum sizes, the bucket queries and the waits.

#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"
#include "support/vyr/ribbon_fill.h"

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_tick.h"

namespace {

// A bucket as the last tick left it.
struct BucketLayout {
    // Doubles as the x position of the bucket's segments and ribbon rows, so a copied row tells
    // which bucket it came from.
    uint32_t caller_key;
    uint32_t segments;         // per ribbon
    uint32_t live;             // live ribbon count
    // Both ends are inclusive: slots 2 and 4 cover three rows. A lowest slot of 0xFFFFFFFF with a
    // highest of 0 stands for bounds that were not widened.
    uint32_t lowest_slot, highest_slot;
    // A half-open range: 10 and 30 cover 20 segments, the last being 29.
    uint32_t lowest_segment, segment_end;
    // May exceed segment_end, as with 40 segments held and 30 as the end, so a copy of the whole
    // bucket would show up as wrong counts and positions.
    uint32_t path_segments;    // segments the bucket holds
};

// Fills stages by hand instead of ticking them, so each test knows the exact ranges, and keeps the
// staging memory that its batch writes to.
class RibbonBuffers : public test_kit::StagesTest {
protected:
    // The default limits leave ample room for the buckets used here; tests about limits pass their
    // own values.
    vyr_stage_s* NewStage(uint32_t max_segments = 1000, uint32_t max_ribbons = 100, uint32_t max_emitters = 10, uint32_t subdivisions = 1) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 16;
        info.ribbon_segment_subdivisions = subdivisions;
        info.max_ribbon_segments = max_segments;
        info.max_ribbons = max_ribbons;
        info.max_ribbon_emitters = max_emitters;
        vyr_stage_s* stage = KeptStage(info);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_NE(stage, nullptr);
        return stage;
    }

    // Appends buckets to a stage. Segment k of a bucket of caller key c is (c, k, 0); ribbon row s
    // is at (c, s, 0); every slot up to the highest is in use.
    static void AddBuckets(vyr_stage_s* stage, std::initializer_list<BucketLayout> layouts) {
        for (const BucketLayout& layout : layouts) {
            // 4 vertices and 12 indices per segment, the values for one subdivision; the fifth
            // value is the indices of a whole ribbon, 48 for 4 segments.
            const vyr_ribbon_buffer_info_s info = {4, 4, 12, 0, 12 * layout.segments, {0, 0, 0}};
            // The key joins the caller key and the segment count, so two buckets may share a
            // caller key if their segment counts differ.
            vyr_ribbon_bucket_s* bucket = vyr__init_ribbon_segment_buffer(stage, vyr__ribbon_bucket_key(layout.caller_key, layout.segments), &info, layout.caller_key);
            bucket->live_ribbons = layout.live;
            bucket->counters[VYR_BUCKET_HIGHEST_RIBBON] = layout.highest_slot;
            bucket->counters[VYR_BUCKET_LOWEST_RIBBON] = layout.lowest_slot;
            bucket->counters[VYR_BUCKET_HIGHEST_SEGMENT] = layout.segment_end;
            bucket->counters[VYR_BUCKET_LOWEST_SEGMENT] = layout.lowest_segment;
            for (uint32_t k = 0; k < layout.path_segments; k++) bucket->path_segments.push_back({{(float)layout.caller_key, (float)k, 0.0f}, 0});
            // The highest slot is inclusive, so slot 4 needs 5 rows. For 0xFFFFFFFF the sum would
            // wrap to 0, hence the fixed 4 rows.
            const uint32_t slots = layout.highest_slot == 0xFFFFFFFFu ? 4u : layout.highest_slot + 1;
            for (uint32_t s = 0; s < slots; s++) test_kit::SetRibbon(bucket, s, {(float)layout.caller_key, (float)s, 0.0f}, 0.5f);
        }
    }
    // Buckets are indexed in the order they were added. The address is looked up anew at each
    // call, so it holds even if adding a bucket moved the array.
    static vyr_ribbon_bucket_s* Bucket(vyr_stage_s* stage, uint32_t i) { return &stage->ribbon_buckets.data.data[i]; }

    // Gives a stage `count` ribbon emitter rows whose age is their index + `base`.
    static void AddEmitterRows(vyr_stage_s* stage, uint32_t count, float base) {
        for (uint32_t i = 0; i < count; i++) {
            vyr_ribbon_emitter_row_s row;
            // Zeroes the whole row, so the age is the one thing that tells rows apart; the cast
            // keeps compilers from warning about clearing a class type.
            memset((void*)&row, 0, sizeof row);
            // Bases 100 apart keep the stages distinct: row 1 of base 100 has age 101, row 0 of
            // base 200 has age 200.
            row.age = base + (float)i;
            stage->ribbon_emitter_rows.push_back(row);
        }
    }

    // Staging memory of `segments`, `ribbons` and `emitters` rows, filled with 0xAB.
    void Staging(uint32_t segments, uint32_t ribbons, uint32_t emitters) {
        // A segment row takes 16 bytes, a ribbon row 48 and an emitter row 416. The fill makes
        // stray writes visible.
        segment_staging.assign((size_t)segments * 16, 0xAB);
        ribbon_staging.assign((size_t)ribbons * 48, 0xAB);
        emitter_staging.assign((size_t)emitters * 416, 0xAB);
        // The batch gets the vectors' addresses and their sizes in bytes, so it must begin after
        // the assigns, and resizing a vector later would leave it with stale pointers.
        vyr_BeginRibbonBatch(&batch, segment_staging.data(), segment_staging.size(), ribbon_staging.data(), ribbon_staging.size(),
                             emitter_staging.data(), emitter_staging.size());
    }
    // Rows are counted from the start of the batch, not of a stage; the same holds for the two
    // readers below.
    const vyr_ribbon_segment_s* StagedSegment(uint32_t k) { return (const vyr_ribbon_segment_s*)segment_staging.data() + k; }
    const vyr_ribbon_row_s* StagedRibbon(uint32_t k) { return (const vyr_ribbon_row_s*)ribbon_staging.data() + k; }
    const vyr_ribbon_emitter_row_s* StagedEmitter(uint32_t k) { return (const vyr_ribbon_emitter_row_s*)emitter_staging.data() + k; }

    std::vector<uint8_t> segment_staging, ribbon_staging, emitter_staging;
    vyr_ribbon_batch_s batch;
};

// Bucket 0: 4 segments, slots 2-4 live, segments [10, 30). Bucket 1: its ribbons all died. Bucket 2:
// live, but its bounds were not widened. Bucket 3: 2 segments, slot 0, segments [0, 8). Bucket 4:
// 0 segments per ribbon, slots 1-2.
const std::initializer_list<BucketLayout> kFiveBuckets = {
    {7, 4, 3, 2, 4, 10, 30, 40},
    {8, 4, 0, 0, 3, 0, 12, 12},
    {9, 4, 2, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 8},
    {10, 2, 1, 0, 0, 0, 8, 8},
    {11, 0, 2, 1, 2, 0xFFFFFFFFu, 0, 0},
};

// Expects buckets 0, 3 and 4 in that order: bucket 1 has no live ribbons, and bucket 2 has live
// ones but a lowest slot above its highest.
TEST_F(RibbonBuffers, TheDispatchWalkCountsEachBucketWithLiveRibbonsAndWritesItsBlock) {
    vyr_stage_s* stage = NewStage();
    AddBuckets(stage, kFiveBuckets);
    const vyr_vec3_t forward = {0.0f, 0.0f, 1.0f}, position = {1.0f, 2.0f, 3.0f};
    vyr_SetStageCamera(stage, &forward, &position);

    // What the walk should report for one bucket; the offsets are the sums of the counts of the
    // buckets before it.
    struct Step {
        uint32_t bucket, index_offset, vertex_offset, index_count, vertex_count, ribbon_offset, span, segments;
    };
    // Each ribbon gives 12 x segments - 12 indices and 4 x segments vertices. Bucket 0 has 3
    // ribbons of 4 segments, so 3 x 36 = 108 indices and 48 vertices, which are the offsets of
    // bucket 3. That one adds 12 and 8, giving 120 and 56 for bucket 4.
    const Step steps[] = {
        {0, 0, 0, 3 * 36, 3 * 4 * 4, 0, 3, 12},
        {3, 108, 48, 12, 1 * 4 * 2, 3, 1, 2},
        {4, 120, 56, 0, 0, 4, 2, 0}, // 2 x (12 x 0 - 12) would wrap: no indices
    };
    // The position of the walk lives in the stage, not in the dispatch, so the second pass shows
    // that a finished walk leaves the stage ready for another.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "first walk" : "the walk starts over");
        vyr_ribbon_dispatch_s dispatch;
        // Offsets and totals add up in the dispatch, so each walk needs a newly created one.
        vyr_CreateRibbonDispatch(&dispatch);
        // Before the first step the dispatch has no bucket, and so no block.
        EXPECT_EQ(vyr_GetRibbonDispatchGlobals(&dispatch), nullptr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.bucket);
            ASSERT_TRUE(vyr_NextRibbonDispatch(stage, &dispatch));
            vyr_ribbon_bucket_s* bucket = Bucket(stage, step.bucket);
            ASSERT_EQ(dispatch.bucket, bucket);
            EXPECT_EQ(dispatch.index_offset, step.index_offset);
            EXPECT_EQ(dispatch.vertex_offset, step.vertex_offset);
            EXPECT_EQ(dispatch.index_count, step.index_count);
            EXPECT_EQ(dispatch.vertex_count, step.vertex_count);
            EXPECT_EQ(dispatch.ribbon_offset, step.ribbon_offset);
            // Segments per ribbon times live ribbons: 3 x 4 = 12 for bucket 0, and 0 for bucket 4
            // in spite of its 2 ribbons.
            EXPECT_EQ(dispatch.segment_count, step.segments);
            EXPECT_EQ(dispatch.caller_key, bucket->caller_key);

            const vyr_ribbon_dispatch_block_s* block = vyr_GetRibbonDispatchGlobals(&dispatch);
            ASSERT_EQ((const void*)block, (const void*)bucket) << "the block heads the bucket";
            EXPECT_EQ(block->camera_position[0], 1.0f);
            EXPECT_EQ(block->camera_position[1], 2.0f);
            EXPECT_EQ(block->camera_position[2], 3.0f);
            EXPECT_EQ(block->zero, 0u);
            EXPECT_EQ(block->index_offset, step.index_offset);
            EXPECT_EQ(block->vertex_offset, step.vertex_offset);
            // Live count and slot range agree in these buckets: slots 2 to 4 span 4 - 2 + 1 = 3
            // rows, for 3 live ribbons.
            EXPECT_EQ(block->ribbon_span, step.span);
            EXPECT_EQ(block->ribbon_offset, step.ribbon_offset);
            EXPECT_EQ(block->segment_count, bucket->dispatch.segment_count);
            EXPECT_EQ(block->one, 1u);
        }
        // The totals include the last bucket, unlike the offsets: 3 + 1 + 2 ribbons, 108 + 12 + 0
        // indices, 48 + 8 + 0 vertices.
        EXPECT_EQ(dispatch.total_ribbons, 6u);
        EXPECT_EQ(dispatch.total_indices, 120u);
        EXPECT_EQ(dispatch.total_vertices, 56u);
        // Counts the segment ranges to copy, not segments per ribbon: 20 from [10, 30), 8 from [0,
        // 8) and none from bucket 4.
        EXPECT_EQ(dispatch.total_path_segments, 28u);
        EXPECT_FALSE(vyr_NextRibbonDispatch(stage, &dispatch));
        EXPECT_EQ(stage->ribbon_buckets.walk_position, 0u) << "the iterator is back at the first bucket";
    }

    // The plain bucket walk visits every bucket; a reset starts a walk over.
    vyr_ribbon_dispatch_s dispatch;
    vyr_CreateRibbonDispatch(&dispatch);
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_TRUE(vyr__next_ribbon_bucket(stage, &dispatch));
        EXPECT_EQ(dispatch.bucket, Bucket(stage, i));
    }
    // The failing step also rewinds the walk, so the two steps after it visit buckets 0 and 1.
    EXPECT_FALSE(vyr__next_ribbon_bucket(stage, &dispatch));
    ASSERT_TRUE(vyr__next_ribbon_bucket(stage, &dispatch));
    ASSERT_TRUE(vyr__next_ribbon_bucket(stage, &dispatch));
    // Without the reset the walk would go on at bucket 2, pass it over and stop at bucket 3
    // instead of bucket 0.
    vyr_ResetRibbonDispatchIterator(stage);
    vyr_CreateRibbonDispatch(&dispatch);
    ASSERT_TRUE(vyr_NextRibbonDispatch(stage, &dispatch));
    EXPECT_EQ(dispatch.bucket, Bucket(stage, 0));
}

// Adds two stages to one batch, then checks the copied rows, the offsets stored in the buckets and
// the second stage's walk against the same running counts.
TEST_F(RibbonBuffers, ABatchOfTwoStagesRebasesTheSecondStagesBuckets) {
    vyr_stage_s* first = NewStage();
    vyr_stage_s* second = NewStage();
    AddBuckets(first, kFiveBuckets); // 28 segments, 6 ribbons, 56 vertices, 120 indices
    AddEmitterRows(first, 2, 100.0f);
    // Range [5, 14) gives 9 segments; 2 ribbons of 3 segments give 2 x 4 x 3 = 24 vertices and 2 x
    // (36 - 12) = 48 indices.
    AddBuckets(second, {{12, 3, 2, 1, 2, 5, 14, 20}}); // 9 segments, 2 ribbons, 24 vertices, 48 indices
    AddEmitterRows(second, 1, 200.0f);
    // The 4 emitter rows are used up exactly: 2 and 1 from these stages and 1 from the stage
    // without buckets added at the end.
    Staging(64, 16, 4);

    vyr_ribbon_batch_totals_s totals[2];
    ASSERT_TRUE(vyr_AddStageToRibbonBatch(&batch, first, &totals[0]));
    ASSERT_TRUE(vyr_AddStageToRibbonBatch(&batch, second, &totals[1]));
    // The totals handed back are the batch's counts before the stage was added, so they are all 0
    // for the first stage and serve as start offsets for the next.
    EXPECT_EQ(totals[0].segments + totals[0].ribbons + totals[0].emitters + totals[0].vertices + totals[0].indices, 0u);
    EXPECT_EQ(totals[1].segments, 28u);
    EXPECT_EQ(totals[1].ribbons, 6u);
    EXPECT_EQ(totals[1].emitters, 2u);
    EXPECT_EQ(totals[1].vertices, 56u);
    EXPECT_EQ(totals[1].indices, 120u);
    EXPECT_EQ(batch.stage_count, 2u);
    // 28 + 9 segments; the counts below add up the same way, such as 120 + 48 = 168 indices.
    EXPECT_EQ(batch.segment_count, 37u);
    EXPECT_EQ(batch.ribbon_count, 8u);
    EXPECT_EQ(batch.emitter_count, 3u);
    EXPECT_EQ(batch.vertex_count, 80u);
    EXPECT_EQ(batch.index_count, 168u);

    // The live ranges, one after another; the ribbons that died and the unwidened bucket are left out.
    struct Staged {
        uint32_t at;
        float key, index;
    };
    // Checks the first and last row of each copied range. The second stage starts at row 28 with
    // segment 5, so row 36 holds segment 5 + 8 = 13.
    for (const Staged& s : {Staged{0, 7, 10}, Staged{19, 7, 29}, Staged{20, 10, 0}, Staged{27, 10, 7}, Staged{28, 12, 5}, Staged{36, 12, 13}}) {
        EXPECT_EQ(StagedSegment(s.at)->position[0], s.key) << "segment " << s.at;
        EXPECT_EQ(StagedSegment(s.at)->position[1], s.index) << "segment " << s.at;
    }
    // Bucket 4 copies no segments, yet its two ribbons still take rows 4 and 5, so the second
    // stage's ribbons start at row 6.
    for (const Staged& s : {Staged{0, 7, 2}, Staged{2, 7, 4}, Staged{3, 10, 0}, Staged{4, 11, 1}, Staged{5, 11, 2}, Staged{6, 12, 1}, Staged{7, 12, 2}}) {
        EXPECT_EQ(StagedRibbon(s.at)->position[0], s.key) << "ribbon " << s.at;
        EXPECT_EQ(StagedRibbon(s.at)->position[1], s.index) << "ribbon " << s.at;
    }
    EXPECT_EQ(StagedEmitter(0)->age, 100.0f);
    EXPECT_EQ(StagedEmitter(1)->age, 101.0f);
    EXPECT_EQ(StagedEmitter(2)->age, 200.0f);

    // Segment rebases take each bucket's lowest start to its place in the batch.
    EXPECT_EQ(Bucket(first, 0)->dispatch.segment_rebase + 10u, 0u);
    // A rebase is the range's place in the batch minus its lowest segment: 20 - 0 here and 28 - 5
    // = 23 for the second stage. Bucket 0 needs 0 - 10, which wraps in 32 bits, so the check above
    // adds the 10 back.
    EXPECT_EQ(Bucket(first, 3)->dispatch.segment_rebase, 20u);
    EXPECT_EQ(Bucket(second, 0)->dispatch.segment_rebase, 23u);
    EXPECT_EQ(Bucket(first, 0)->dispatch.emitter_row_base, 0u);
    // The two emitter rows of the first stage come before this stage's own.
    EXPECT_EQ(Bucket(second, 0)->dispatch.emitter_row_base, 2u);

    // The second stage's dispatch walk starts where its data starts in the batch.
    vyr_ribbon_dispatch_s dispatch;
    // Takes the totals from before the second stage was added; a plain dispatch would start its
    // offsets at 0, inside the first stage's data.
    vyr_CreateRibbonBatchDispatch(&dispatch, &totals[1]);
    ASSERT_TRUE(vyr_NextRibbonDispatch(second, &dispatch));
    EXPECT_EQ(dispatch.index_offset, 120u);
    EXPECT_EQ(dispatch.vertex_offset, 56u);
    EXPECT_EQ(dispatch.ribbon_offset, 6u);
    EXPECT_EQ(Bucket(second, 0)->dispatch.ribbon_offset, 6u);
    EXPECT_EQ(dispatch.segment_count, 6u);
    EXPECT_FALSE(vyr_NextRibbonDispatch(second, &dispatch));
    // The walk started from the first stage's counts, so after the last stage its totals equal the
    // batch's: 120 + 48 = 168 indices and 28 + 9 = 37 segments.
    EXPECT_EQ(dispatch.total_indices, batch.index_count);
    EXPECT_EQ(dispatch.total_vertices, batch.vertex_count);
    EXPECT_EQ(dispatch.total_ribbons, batch.ribbon_count);
    EXPECT_EQ(dispatch.total_path_segments, batch.segment_count);

    // The batch's bytes; a vertex size of 0 means 32.
    vyr_ribbon_batch_sizes_s sizes;
    for (uint32_t vertex_size : {0u, 20u}) {
        ASSERT_EQ(vyr_GetRibbonBatchSizes(&sizes, &batch, vertex_size), &sizes);
        EXPECT_EQ(sizes.segment_bytes, 37u * 16);
        EXPECT_EQ(sizes.ribbon_bytes, 8u * 48);
        EXPECT_EQ(sizes.emitter_bytes, 3u * 416);
        // 80 vertices take 2560 bytes at the default size and 1600 at 20 bytes each.
        EXPECT_EQ(sizes.vertex_bytes, 80u * (vertex_size ? vertex_size : 32u)) << vertex_size;
        EXPECT_EQ(sizes.index_bytes, 168u * 4);
    }

    // A stage without buckets adds only itself and its emitter rows.
    vyr_stage_s* empty = NewStage();
    AddEmitterRows(empty, 1, 300.0f);
    // A copy of the counts, since the batch itself changes with the next call.
    const vyr_ribbon_batch_s before = batch;
    vyr_ribbon_batch_totals_s out;
    ASSERT_TRUE(vyr_AddStageToRibbonBatch(&batch, empty, &out));
    EXPECT_EQ(out.segments, before.segment_count);
    EXPECT_EQ(out.emitters, 3u);
    EXPECT_EQ(batch.stage_count, 3u);
    EXPECT_EQ(batch.emitter_count, 4u);
    EXPECT_EQ(StagedEmitter(3)->age, 300.0f);
    EXPECT_EQ(batch.segment_count, before.segment_count);
    EXPECT_EQ(batch.ribbon_count, before.ribbon_count);
    EXPECT_EQ(batch.vertex_count, before.vertex_count);
    EXPECT_EQ(batch.index_count, before.index_count);
}

// A stage is added whole or not at all: one row too few in any of the three buffers must leave the
// batch, the totals, the buckets and all staging bytes as they were.
TEST_F(RibbonBuffers, AStageThatDoesNotFitIsNotCopied) {
    vyr_stage_s* stage = NewStage();
    AddBuckets(stage, kFiveBuckets); // 28 segments, 6 ribbons
    AddEmitterRows(stage, 2, 100.0f);
    struct Case {
        const char* what;
        uint32_t segments, ribbons, emitters;
        bool fits;
    };
    // Each failing case is short in one buffer while the other two fit, so a copy made before all
    // three checks would leave bytes behind.
    const Case cases[] = {
        {"a ribbon row short", 28, 5, 2, false},
        {"a segment short", 27, 6, 2, false},
        {"an emitter row short", 28, 6, 1, false},
        {"exactly enough", 28, 6, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker set anew each round; a refused stage must not have its rebases rewritten.
        Bucket(stage, 0)->dispatch.segment_rebase = 0x5EED;
        Staging(c.segments, c.ribbons, c.emitters);
        // Ones rather than zeros, because an untouched batch would itself report zeros.
        vyr_ribbon_batch_totals_s out = {1, 1, 1, 1, 1};
        EXPECT_EQ(vyr_AddStageToRibbonBatch(&batch, stage, &out), c.fits);
        if (c.fits) continue;
        EXPECT_EQ(batch.stage_count + batch.segment_count + batch.ribbon_count + batch.emitter_count + batch.vertex_count + batch.index_count, 0u);
        EXPECT_EQ(out.segments, 1u) << "nothing written";
        EXPECT_EQ(Bucket(stage, 0)->dispatch.segment_rebase, 0x5EEDu);
        for (const std::vector<uint8_t>* staging : {&segment_staging, &ribbon_staging, &emitter_staging}) {
            for (uint8_t byte : *staging) ASSERT_EQ(byte, 0xAB);
        }
    }

    // Rows with nowhere to go do not fit either.
    vyr_BeginRibbonBatch(&batch, nullptr, 1 << 20, ribbon_staging.data(), ribbon_staging.size(), emitter_staging.data(), emitter_staging.size());
    // The last round left exactly enough ribbon and emitter rows, and 1 << 20 bytes would hold
    // 65536 segments, so the null segment pointer alone causes the refusal.
    EXPECT_FALSE(vyr_AddStageToRibbonBatch(&batch, stage, nullptr));
}

// Sizes come from a stage's limits, not from its contents. The two stages differ in every limit,
// so a value taken from the wrong field or stage changes the sums.
TEST_F(RibbonBuffers, MaximumSizesFollowTheStageSettings) {
    vyr_stage_s* a = NewStage(1000, 100, 10, 3);
    vyr_stage_s* b = NewStage(50, 4, 2, 1);
    EXPECT_EQ(vyr_GetSegmentBufferMaxSizeInBytes(a), 16000u);
    // With 3 subdivisions a segment has (3 + 1) x 2 = 8 vertices, so 1000 segments of 32-byte
    // vertices take 256000 bytes; a size of 0 again means 32.
    EXPECT_EQ(vyr_GetSegmentVertexBufferMaxSizeInBytes(a, 0), 4u * 1000 * 2 * 32);
    EXPECT_EQ(vyr_GetSegmentVertexBufferMaxSizeInBytes(a, 24), 4u * 1000 * 2 * 24);
    // 12 indices per subdivision, 4 bytes each: 3 x 12 x 1000 x 4 = 144000.
    EXPECT_EQ(vyr_GetSegmentIndexBufferMaxSizeInBytes(a), 3u * 12 * 1000 * 4);
    EXPECT_EQ(vyr_GetRibbonBufferMaxSizeInBytes(a), 4800u);
    EXPECT_EQ(vyr_GetEmitterBufferMaxSizeInBytes(a), 4160u);
    // The total functions take no stage and add up the stages of the context, so creating a third
    // one above would change these sums.
    EXPECT_EQ(vyr_GetTotalSegmentBufferMaxSizeInBytes(), 16000u + 800);
    EXPECT_EQ(vyr_GetTotalSegmentVertexBufferMaxSizeInBytes(0), 4u * 1000 * 2 * 32 + 2u * 50 * 2 * 32);
    EXPECT_EQ(vyr_GetTotalSegmentIndexBufferMaxSizeInBytes(), 3u * 12 * 1000 * 4 + 1u * 12 * 50 * 4);
    EXPECT_EQ(vyr_GetTotalRibbonBufferMaxSizeInBytes(), 4800u + 192);
    EXPECT_EQ(vyr_GetTotalEmitterBufferMaxSizeInBytes(), 4160u + 832);
    const vyr_stage_info_s huge = {0.0, 16, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0};
    // Never created through the library, so it does not count in the totals; zeroed because just
    // its settings are filled in.
    vyr_stage_s fake;
    memset((void*)&fake, 0, sizeof fake);
    fake.info = huge;
    EXPECT_EQ(vyr_GetEmitterBufferMaxSizeInBytes(&fake), 0xFFFFFFFFull * 416) << "no 32-bit wrap";

    // One stage copied into staging of its maximum sizes: b holds 4 ribbons at most.
    AddBuckets(a, kFiveBuckets);
    // Filling buckets by hand goes past the stage's limit: 6 ribbons where b allows 4, while the
    // 28 segments fit its 50.
    AddBuckets(b, kFiveBuckets);
    std::vector<uint8_t> segments(vyr_GetSegmentBufferMaxSizeInBytes(a)), ribbons(vyr_GetRibbonBufferMaxSizeInBytes(a)), emitters(vyr_GetEmitterBufferMaxSizeInBytes(a));
    EXPECT_TRUE(vyr_CopyRibbonDataToStagingBuffers(a, segments.data(), ribbons.data(), emitters.data()));
    // Row 3 follows the three ribbons of bucket 0, so it is slot 0 of the bucket with caller key
    // 10.
    EXPECT_EQ(((const vyr_ribbon_row_s*)ribbons.data())[3].position[0], 10.0f);
    // The call gets no buffer sizes and goes by the stage's own maximums, so it refuses although
    // these buffers, sized for a, would have room.
    EXPECT_FALSE(vyr_CopyRibbonDataToStagingBuffers(b, segments.data(), ribbons.data(), emitters.data()));

    // The library's GPU particle-property rows.
    EXPECT_EQ(vyr_GetParticlePropertiesBufferSizeInBytes(library), (uint64_t)library->gpu_particle_properties.size * 32);
    for (int i = 0; i < 3; i++) vyr__allocate_library_particle_gpu_properties(library);
    EXPECT_EQ(vyr_GetParticlePropertiesBufferSizeInBytes(library), (uint64_t)library->gpu_particle_properties.size * 32);
    EXPECT_GE(library->gpu_particle_properties.size, 3u);
    // Read after the allocations, since growing the array may move it.
    EXPECT_EQ(vyr_GetParticlePropertiesBuffer(library), (void*)library->gpu_particle_properties.data);
}

// A lookup needs the stage, the segment count and the caller key to match; changing one of them
// finds nothing.
TEST_F(RibbonBuffers, BucketsAndRequirementsAreFoundByTheirKeys) {
    vyr_stage_s* a = NewStage();
    vyr_stage_s* b = NewStage();
    AddBuckets(a, kFiveBuckets);
    EXPECT_EQ(vyr_GetRibbonBuffers(a, 2, 10), Bucket(a, 3));
    EXPECT_EQ(vyr_GetRibbonBuffers(a, 3, 10), nullptr);
    EXPECT_EQ(vyr_GetRibbonBuffers(b, 2, 10), nullptr);

    vyr_ribbon_buffer_info_s info;
    // Filled with a pattern, so that the zeros expected for a missing bucket must have been
    // written by the call.
    memset(&info, 0x5A, sizeof info);
    vyr_GetRibbonBufferInfo(&info, a, 4, 7);
    EXPECT_EQ(info.vertex_count, 4u);
    EXPECT_EQ(info.index_count, 12u);
    EXPECT_EQ(info.ribbon_index_count, 48u);
    vyr_GetRibbonBufferInfo(&info, a, 4, 6);
    EXPECT_EQ(info.vertex_count + info.triangle_count + info.index_count + info.ribbon_index_count + info.unused_3, 0u) << "zeroed for a missing bucket";
    vyr_GenerateRibbonBufferInfo(&info, 5);
    // For 5: 2 x (5 + 1) = 12 vertices, 4 x 5 = 20 and 12 x 5 = 60 indices. The same sums for 1
    // give the 4, 4 and 12 that AddBuckets stores. The compare covers all 32 bytes, so the rest
    // must be zero.
    const uint32_t want[8] = {12, 20, 60, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&info, want, sizeof want), 0);

    // The answer follows the stage's flag, not its buckets: this stage has live ribbons but the
    // flag is not set yet.
    EXPECT_FALSE(vyr_HasRibbonsToDraw(a));
    vyr__stage_set_flags(a, VYR_STAGE_RIBBONS_TO_DRAW);
    EXPECT_TRUE(vyr_HasRibbonsToDraw(a));

    // Set by hand, since no tick has run; the requirements are the sums over both stages, such as
    // 160 + 16 = 176.
    a->segment_bytes = 160;
    a->ribbon_bytes = 480;
    a->ribbon_emitter_bytes = 416;
    b->segment_bytes = 16;
    b->ribbon_bytes = 48;
    b->ribbon_emitter_bytes = 832;
    const vyr_ribbon_buffer_requirements_s needed = vyr_GetRibbonBufferRequirements();
    EXPECT_EQ(needed.segment_bytes, 176u);
    EXPECT_EQ(needed.ribbon_bytes, 528u);
    EXPECT_EQ(needed.ribbon_emitter_bytes, 1248u);
    EXPECT_EQ(vyrCurrentContext->stage_cursor, 0u) << "the registry walk ends at 0";
}

// The main thread asks while the stage is marked busy, and must get the state left by the other
// thread, not the one before it.
TEST_F(RibbonBuffers, ReadersWaitForTheUpdateThread) {
    vyr_stage_s* stage = NewStage();
    AddBuckets(stage, {{7, 4, 1, 0, 0, 0, 4, 4}});
    pthread_mutex_lock(&stage->state_mutex);
    // Set before the thread starts, so the reader cannot find the stage idle by running first.
    stage->busy = 1;
    pthread_mutex_unlock(&stage->state_mutex);
    std::thread update([stage] {
        // Gives the reader 20 ms to reach its wait; one that did not wait would see the flag unset
        // and answer false.
        usleep(20000);
        pthread_mutex_lock(&stage->state_mutex);
        vyr__stage_set_flags(stage, VYR_STAGE_RIBBONS_TO_DRAW);
        stage->ribbon_buckets.data.data[0].live_ribbons = 0; // its ribbon died in the tick
        // Cleared under the same lock as the changes above, so whoever sees the stage idle also
        // sees the flag and the dead ribbon.
        stage->busy = 0;
        // Wakes readers waiting for the stage; clearing busy alone would not wake a thread that
        // sleeps on the condition.
        pthread_cond_broadcast(&stage->work_done);
        pthread_mutex_unlock(&stage->state_mutex);
    });
    EXPECT_TRUE(vyr_HasRibbonsToDraw(stage));
    vyr_ribbon_dispatch_s dispatch;
    vyr_CreateRibbonDispatch(&dispatch);
    // The flag says there are ribbons, but the one bucket has no live ribbon left, so the walk
    // finds nothing.
    EXPECT_FALSE(vyr_NextRibbonDispatch(stage, &dispatch));
    // The thread must be joined before it goes out of scope, or its destructor ends the program;
    // that is also why the checks above are not ASSERTs, which would return early.
    update.join();
}

} // namespace
