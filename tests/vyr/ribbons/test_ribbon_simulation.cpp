// Ribbon simulation in a stage: paths sampled into segments, ribbons started by their emitters under
// the stage's limits, aged, repeated and released, the emitter rows with their motion history, and the
// release of every ribbon of an effect that ends.

#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "support/vyr/ribbon_fixture.h"

#include "stage/effect_control.h"
#include "stage/stage_tick.h"

namespace {

using test_kit::RibbonStageTest;

// Shared base for the tests below. A test sets up an effect and its graphs, adds it to a stage,
// steps the stage in 20 ms sub-steps, then reads emitter state, bucket arrays and stage counters
// directly. With jobs run inline, those reads need no wait for workers.
class RibbonSimulation : public RibbonStageTest {
protected:
    void SetUp() override {
        RibbonStageTest::SetUp();
        // The stage limit test depends on this order: the first bucket must take its share before
        // the second one asks, or the split between them would not be fixed.
        StartWorkers(0); // jobs run inline, in bucket order
    }

    // A stage with room for `ribbons` ribbons and `segments` segments.
    vyr_stage_s* LimitedStage(uint32_t ribbons, uint32_t segments) {
        vyr_stage_info_s info = StageInfo(8);
        info.max_ribbons = ribbons;
        info.max_ribbon_segments = segments;
        return KeptStage(info);
    }

    // A path of eight points up the y axis, y = 0 .. 7, built; its library index.
    uint32_t StraightPathIndex() {
        const uint32_t index = vyr__add_emitter_path_attributes(library);
        vyr_emitter_path_s* path = vyr__get_library_path(library, index);
        // Emptied first, so the path holds exactly these eight points whatever it came with. The
        // nodes are built after the last point is in, because they are derived from the points.
        path->points.clear();
        for (uint32_t i = 0; i < 8; i++) path->points.push_back({0.0f, (float)i, 0.0f});
        vyr__build_path_nodes(path);
        return index;
    }
    vyr_emitter_path_s* StraightPath() { return vyr__get_library_path(library, StraightPathIndex()); }

    // Counts the list that active_list names at the moment of the call, so the count is read anew
    // after each tick rather than kept.
    static uint32_t Ribbons(const vyr_ribbon_emitter_state_s* state, const vyr_stage_s* s) { return state->ribbon_lists[s->active_list].size; }

    // A ribbon emitter made a single shot of `amount` ribbons; its shared properties.
    vyr_shared_emitter_properties_s* SingleShot(vyr_effect_descriptor_s* ribbon, uint32_t amount) {
        // The variation is zeroed so that the shot is exactly `amount` ribbons. The shared
        // properties are returned so that a test can add a repeat limit or a decay before the
        // effect goes on a stage.
        ribbon->common.state_flags |= VYR_STATE_SINGLE;
        vyr_shared_emitter_properties_s* shared = Shared(ribbon);
        shared->spawn_amount = amount;
        shared->spawn_amount_variation = 0;
        return shared;
    }
};

// ------------------------------------------------------------------------------------------------
// Paths into segments
// ------------------------------------------------------------------------------------------------

// The curve of a straight, evenly spaced path runs from its second point (y = 1) to its second last
// (y = 6); sampling fills whole groups of four, lanes past the last sample repeating it.
TEST_F(RibbonSimulation, PathsAreSampledFourAtATimeWithEveryLaneOnThePath) {
    vyr_emitter_path_s* path = StraightPath();
    ASSERT_GT(path->length, 0.0f);
    struct Case {
        uint32_t n;
        uint32_t written;
    };
    // The length pass has to come first: the node pass sets the length of this same path to 0, and
    // nothing restores it.
    for (bool by_length : {true, false}) {
        if (!by_length) path->length = 0.0f; // node mode
        // The written count is n rounded up to a multiple of four: 5 gives 8, 1 and 4 give 4, and
        // 0 writes nothing.
        for (const Case c : {Case{5, 8}, Case{1, 4}, Case{4, 4}, Case{0, 0}}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << (by_length ? " by length" : " by node"));
            // Twelve entries are one group of four more than the largest case writes (8), so a
            // group too many lands inside the array and is seen.
            vyr_ribbon_segment_s segments[12];
            // Both the position and the spare field get values that sampling never yields here, so
            // a lane left unwritten cannot pass for a sampled one.
            for (vyr_ribbon_segment_s& segment : segments) segment = {{-9.0f, -9.0f, -9.0f}, 0xDEADu};
            vyr__sample_path_into_segments(path, segments, c.n);
            for (uint32_t i = 0; i < 12; i++) {
                if (i >= c.written) {
                    EXPECT_EQ(segments[i].spare, 0xDEADu) << "segment " << i << " untouched";
                    continue;
                }
                // For n = 5 the samples lie at y = 1, 2.25, 3.5, 4.75 and 6, and lanes 5 to 7
                // repeat sample 4 at y = 6. For n = 1 the division by n - 1 has to be avoided, and
                // all four lanes sit at the curve's start, y = 1.
                const uint32_t sample = c.n > 1 ? (i < c.n ? i : c.n - 1) : 0;
                const float y = c.n > 1 ? 1.0f + 5.0f * (float)sample / (float)(c.n - 1) : 1.0f;
                EXPECT_NEAR(segments[i].position[1], y, 1e-4f) << "segment " << i;
                EXPECT_NEAR(segments[i].position[0], 0.0f, 1e-6f);
                // Sampling clears the spare field, which is how the check above tells a written
                // segment from an untouched one.
                EXPECT_EQ(segments[i].spare, 0u);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Ageing and repeats
// ------------------------------------------------------------------------------------------------

// A single shot of one ribbon living three ticks of 20 ms: alive at exactly its life with the full
// fraction, then, on the tick it runs past its life, started again at age 0 while its repeat count
// stays within the single-shot limit (0: without end). A life of 60 ms recurs every fourth tick.
TEST_F(RibbonSimulation, RibbonsLiveToTheirLifeAndRepeatUpToTheSingleShotLimit) {
    struct Case {
        uint32_t limit;
        uint32_t lives, left; // times a ribbon reached its full life in 30 ticks; ribbons left
    };
    // Age 60 is reached on ticks 3, 7, 11 and so on up to 27, which makes 7 lives in 30 ticks
    // without a limit, and the ribbon is still there at age 40 on tick 30. With limit 3 it is
    // released on tick 12, with limit 1 on tick 4.
    for (const Case c : {Case{1, 1, 0}, Case{3, 3, 0}, Case{0, 7, 1}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        vyr_effect_descriptor_s* effect = RibbonEffect(c.limit == 1 ? "One" : c.limit == 3 ? "Three" : "Endless", 0.0f, 60.0f, 4);
        SingleShot(effect->children.data[0], 1)->single_shot_limit = c.limit;
        vyr_stage_s* s = NewStage(100);
        Add(effect, s);

        uint32_t lives = 0;
        vyr_ribbon_emitter_state_s* state = nullptr;
        for (uint32_t tick = 1; tick <= 30; tick++) {
            vyr_UpdateStageSubStep(s, 20.0, true);
            state = RibbonState(s, 0);
            ASSERT_NE(state, nullptr);
            ASSERT_LE(Ribbons(state, s), 1u);
            // Once the last repeat is over the list is empty and has no slot to read. A ribbon
            // released too early is skipped here too, so it is the count of lives after the loop
            // that shows it.
            if (Ribbons(state, s) == 0) continue;
            vyr_ribbon_bucket_s* bucket = BucketOf(s, state);
            const uint32_t slot = state->ribbon_lists[s->active_list].data[0];
            const float age = Array<float>(bucket, VYR_RIBBON_ARRAY_AGE)[slot];
            // Exact comparison works because ages are sums of whole 20 ms steps, which a float
            // holds without rounding. The expected ages run 20, 40, 60, 0 and start over.
            EXPECT_EQ(age, (float)((tick % 4) * 20)) << "tick " << tick;
            if (age == 60.0f) {
                // The low 16 bits of `life` hold the lived fraction scaled to 65535, so an age of
                // 60 out of 60 must give the full value. The high half holds the width.
                EXPECT_EQ(Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[slot].life & 0xFFFFu, 65535u) << "tick " << tick;
                lives++;
            }
        }
        EXPECT_EQ(lives, c.lives);
        EXPECT_EQ(Ribbons(state, s), c.left);
    }
}

// ------------------------------------------------------------------------------------------------
// Control
// ------------------------------------------------------------------------------------------------

// One ribbon of a single shot, living 1000 ms, its emitter given an image frame rate.
class RibbonControl : public RibbonSimulation {
protected:
    // Everything on the descriptor, including the rebuilt graphs, is set before the effect is
    // added. The frame rate and end frame are set on the running state, which exists only after
    // the add, and before the first tick so that all frames use them.
    vyr_ribbon_emitter_state_s* OneRibbon(const char* name, uint32_t image_flags) {
        vyr_effect_descriptor_s* effect = RibbonEffect(name, 0.0f, 1000.0f, 4);
        vyr_effect_descriptor_s* ribbon = effect->children.data[0];
        ribbon->common.state_flags |= image_flags;
        SingleShot(ribbon, 1);
        // Intensity rises from 0 to 16 over the ribbon's life.
        vyr_graph_s* intensity = vyr__get_effect_graph_by_index(ribbon, vyr_ribbon_graph_overtime_intensity);
        // Dropping the preset's nodes leaves only the two appended below, so the intensity at a
        // given fraction of life is simply 16 times that fraction.
        vyr__truncate_graph_nodes(intensity, 0);
        vyr__append_graph_node_values(intensity, 0.0f, 0.0f, 0, 0, 0, 0, 0);
        vyr__append_graph_node_values(intensity, 1.0f, 16.0f, 0, 0, 0, 0, 0);
        intensity->easing = vyr_easing_linear;
        vyr__update_all_library_graphs(library);
        Add(effect);
        vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
        // 100 frames a second over 0.02 s is a step of 2 frames.
        vyr__set_state_image_frame_rate(&state->common, 100.0f); // two frames a 20 ms tick
        state->common.image_end_frame = 5.0f;
        return state;
    }
};

// Each case runs one ribbon for four ticks on the fixture's stage. The 80 ms this takes is far
// below the 1000 ms life, so no repeat resets the age or the frame midway.
TEST_F(RibbonControl, GraphsFollowTheLifeAndFramesAdvanceByTheirMode) {
    struct Case {
        uint32_t flags;
        uint32_t frames[4]; // shown after ticks 1 to 4
    };
    // Forwards, the frame goes 2, 4 and would then be 6, past the end frame 5: looping starts
    // again at 0 and goes on to 2, while playing once stays at 5. In reverse, the play-once flag
    // makes no difference to the frames expected here.
    const Case cases[] = {
        {0, {2, 4, 0, 2}},
        {VYR_STATE_IMAGE_PLAY_ONCE, {2, 4, 5, 5}},
        {VYR_STATE_IMAGE_REVERSE_ANIMATION, {3, 0, 3, 0}},
        {VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_IMAGE_REVERSE_ANIMATION, {3, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        vyr_ribbon_emitter_state_s* state = OneRibbon(c.flags == 0 ? "Loop" : c.flags == VYR_STATE_IMAGE_PLAY_ONCE ? "Once" : c.flags == VYR_STATE_IMAGE_REVERSE_ANIMATION ? "Back" : "BackOnce",
                                                      c.flags);
        for (uint32_t tick = 0; tick < 4; tick++) {
            vyr_UpdateStageSubStep(stage, 20.0, true);
            ASSERT_EQ(Ribbons(state, stage), 1u);
            vyr_ribbon_bucket_s* bucket = BucketOf(stage, state);
            const uint32_t slot = state->ribbon_lists[stage->active_list].data[0];
            const vyr_ribbon_row_s* row = &Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[slot];
            // The frame sits in the low 13 bits of `image`; the mask drops whatever shares the
            // field. The float array must agree with it, since it holds the same frame for the
            // simulation.
            EXPECT_EQ(row->image & 0x1FFFu, c.frames[tick]) << "tick " << tick;
            EXPECT_EQ(Array<float>(bucket, VYR_RIBBON_ARRAY_IMAGE_FRAME)[slot], (float)c.frames[tick]);
            // Sampled before the age job: at age 20 x tick of 1000, 16 x that fraction.
            const float value = 16.0f * (float)(20 * tick) / 1000.0f;
            // The factor 0.0078125 is 1/128, and the product is cut to a whole number, not
            // rounded. On the last tick the value is 16 x 0.06 = 0.96, which gives about 245.75
            // and is stored as 245.
            EXPECT_EQ(row->shading[0], (uint16_t)(value * 32767.0f * 0.0078125f)) << "tick " << tick;
        }
        // The next case adds its effect to this same stage and looks up emitter state 0, so this
        // case's effect has to be gone by then.
        vyr_ClearStage(stage, false);
    }
}

// The intensity graph is 0 at birth, so a single tick would prove nothing. By the third tick it is
// sampled at age 40, where a drawn ribbon would store 163; a zero there can only come from the
// flag.
TEST_F(RibbonControl, ADoNotRenderEmitterZeroesIntensityAndGradient) {
    vyr_ribbon_emitter_state_s* state = OneRibbon("Hidden", 0);
    state->common.state_flags |= VYR_STATE_DO_NOT_RENDER;
    for (int tick = 0; tick < 3; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, state);
    const vyr_ribbon_row_s* row = &Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[state->ribbon_lists[stage->active_list].data[0]];
    EXPECT_EQ(row->shading[0], 0u);
    EXPECT_EQ(row->shading[1], 0u);
}

// ------------------------------------------------------------------------------------------------
// Starting ribbons
// ------------------------------------------------------------------------------------------------

TEST_F(RibbonSimulation, ASingleShotStartsItsWholeAmountOnceThenIsDone) {
    // The rate is 0, so all ribbons come from the shot. The 1000 ms life outlasts the six ticks,
    // so none dies and an unchanged count means that none was started.
    vyr_effect_descriptor_s* effect = RibbonEffect("Burst", 0.0f, 1000.0f, 4);
    SingleShot(effect->children.data[0], 3);
    Add(effect);
    vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    EXPECT_EQ(Ribbons(state, stage), 3u);
    EXPECT_TRUE(state->state_flags & VYR_RIBBON_STATE_DONE_SPAWNING);
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    EXPECT_EQ(Ribbons(state, stage), 3u) << "no ribbon starts after the shot";
    EXPECT_EQ(stage->ribbon_count, 3u);
    EXPECT_TRUE(vyr__stage_flags(stage) & VYR_STAGE_RIBBONS_TO_DRAW);
}

// A decaying single shot releases over its decay time, but nothing once its effect is soft-expired.
TEST_F(RibbonSimulation, ADecayingSingleShotStopsWhenItsEffectSoftExpires) {
    // The 5000 ms life keeps every ribbon alive throughout, so the size of the list equals the
    // number started so far.
    vyr_effect_descriptor_s* effect = RibbonEffect("Decay", 0.0f, 5000.0f, 4);
    vyr_shared_emitter_properties_s* shared = SingleShot(effect->children.data[0], 2);
    shared->single_decay_amount = 50;
    shared->single_decay_time = 1000.0f;
    const uint32_t handle = Add(effect);
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    const uint32_t started = Ribbons(state, stage);
    // Five ticks cover 100 ms of the 1000 ms decay, so the count must lie strictly between the
    // burst of 2 and the full 2 + 50.
    EXPECT_GT(started, 2u) << "the burst and some of the decay";
    EXPECT_LT(started, 52u);
    vyr_SoftExpireEffect(stage, handle);
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    // Equality checks two things at once: the decay starts no more ribbons, and soft expiry does
    // not take away those already alive.
    EXPECT_EQ(Ribbons(state, stage), started);
}

// New ribbons carry the emitter's path run, its row and a uid from the stage's counter.
TEST_F(RibbonSimulation, ContinuousEmittersStartTheirRateWithRowsOnTheirPathRun) {
    // At 100 a second each 20 ms tick is due 2 ribbons. None reaches its 1000 ms life in ten
    // ticks, so no slot is freed and reused, and that is why slot numbers and uids can be compared
    // directly further down.
    vyr_effect_descriptor_s* effect = RibbonEffect("Trail", 100.0f, 1000.0f, 4);
    Add(effect);
    for (int tick = 0; tick < 10; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, state);
    EXPECT_NEAR((double)Ribbons(state, stage), 20.0, 1.0) << "100 a second over 0.2 s";
    ASSERT_NE(state->path_segment_start, VYR_NONE);
    EXPECT_EQ(bucket->path_segments.size, state->path_segment_count) << "one cached run";
    // Indices per ribbon follow from the segment count: 12 for each of the 4 segments, 48 in all.
    EXPECT_EQ(bucket->buffer_info.ribbon_index_count, 12u * 4u);
    EXPECT_EQ(bucket->live_ribbons, Ribbons(state, stage));
    const vyr_ribbon_row_s* rows = Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS);
    const uint32_t* uids = Array<uint32_t>(bucket, VYR_RIBBON_ARRAY_UID);
    for (uint32_t k = 0; k < Ribbons(state, stage); k++) {
        const uint32_t slot = state->ribbon_lists[stage->active_list].data[k];
        // One word carries both the start of the path run and the alive bit, so comparing the
        // whole word also shows that no other bit is set.
        EXPECT_EQ(rows[slot].segment, state->path_segment_start | VYR_RIBBON_ROW_ALIVE);
        // The uid takes the upper 16 bits and the emitter's row the lower 16.
        EXPECT_EQ(rows[slot].uid_emitter, uids[slot] << 16 | vyr__state_emitter_row(&state->common));
        EXPECT_EQ(uids[slot], slot) << "uids in start order";
        EXPECT_EQ(rows[slot].life >> 16, 0x3C00u) << "width 1 as a half float";
    }
    EXPECT_EQ(stage->ribbon_uid_counter, Ribbons(state, stage));
    EXPECT_GT(bucket->counters[VYR_BUCKET_HIGHEST_SEGMENT], bucket->counters[VYR_BUCKET_LOWEST_SEGMENT]);
}

// Runs are cached per bucket by path and sampling: two emitters on one path with one morph target
// sample two runs between them, and both rows name the morph run.
TEST_F(RibbonSimulation, EmittersSharingAPathShareItsCachedRuns) {
    vyr_effect_descriptor_s* effect = Effect("Shared");
    vyr_effect_descriptor_s* a = Ribbon(effect, "A", 50.0f, 1000.0f, 4);
    vyr_effect_descriptor_s* b = Ribbon(effect, "B", 50.0f, 1000.0f, 4);
    const uint32_t target_index = StraightPathIndex();
    // B is pointed at A's path by index. Equal points on separate paths would not do, since the
    // cache goes by which path it is.
    b->common.path = a->common.path;
    for (vyr_effect_descriptor_s* r : {a, b}) {
        r->ribbon_flags |= VYR_RIBBON_PATH_MORPH;
        r->common.second_path = target_index;
    }
    Add(effect);
    for (int tick = 0; tick < 3; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    const vyr_ribbon_emitter_state_s* first = RibbonState(stage, 0);
    const vyr_ribbon_emitter_state_s* second = RibbonState(stage, 1);
    const uint32_t n = first->path_segment_count;
    EXPECT_EQ(first->path_segment_start, second->path_segment_start);
    EXPECT_EQ(first->morph_segment_start, second->morph_segment_start);
    EXPECT_NE(first->path_segment_start, first->morph_segment_start);
    // The two runs are one for the path and one for the morph target. Without sharing, two
    // emitters would need 4 * n segments.
    EXPECT_EQ(BucketOf(stage, first)->path_segments.size, 2 * n);
    // Still 2 * n after three ticks: a cached run is counted when it is sampled, not again on each
    // tick that uses it.
    EXPECT_EQ(stage->ribbon_job_counters[VYR_RIBBON_COUNTER_PATH_SEGMENTS], 2 * n);
    EXPECT_EQ(stage->ribbon_emitter_rows.data[vyr__state_emitter_row(&second->common)].morph_segment_start, first->morph_segment_start);
}

TEST_F(RibbonSimulation, AnEmitterWithoutStaticRibbonStartsNoneButKeepsItsRow) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Loose", 100.0f, 1000.0f, 4);
    vyr_effect_descriptor_s* ribbon = effect->children.data[0];
    // Assigned rather than or-ed in, so that VYR_RIBBON_STATIC is dropped and lag is the only flag
    // left.
    ribbon->ribbon_flags = VYR_RIBBON_LAG;
    ribbon->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_lag_time = 100.0f;
    const uint32_t handle = Add(effect);
    for (int tick = 0; tick < 5; tick++) {
        // The effect moves one unit along x per tick, from 0 to 4, so the last tick's row must
        // show 4 as the position and 3 as the previous one.
        vyr_SetEffectPosition(stage, handle, (float)tick, 0.0f, 0.0f);
        vyr_UpdateStageSubStep(stage, 20.0, true);
    }
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    EXPECT_EQ(Ribbons(state, stage), 0u);
    EXPECT_EQ(LiveRibbons(stage), 0u);
    EXPECT_EQ(stage->ribbon_job_counters[VYR_RIBBON_COUNTER_RIBBONS], 0u);
    const vyr_ribbon_emitter_row_s* row = &stage->ribbon_emitter_rows.data[vyr__state_emitter_row(&state->common)];
    EXPECT_EQ(row->position[0], 4.0f) << "a relative emitter's row follows it";
    EXPECT_EQ(row->previous_position[0], 3.0f);
    EXPECT_EQ(row->age, 100.0f);
    EXPECT_EQ(row->lag_time, 100.0f);
    // The window is the lag time of 100 ms plus one 20 ms step.
    EXPECT_EQ(row->lag_window, 120.0f);
    EXPECT_EQ(row->lag_x[0], 4.0f) << "the newest lag sample is where the emitter is";
    // Rotations are stored as signed 16-bit parts, where 32767 stands for 1, so a full fourth part
    // is the identity quaternion.
    EXPECT_EQ(row->lag_rotations[0][3], 32767) << "no turn";
}

// Later buckets start none once a limit is reached, and the counters hold what was really taken.
TEST_F(RibbonSimulation, StageLimitsReachedMidTickStopLaterBucketsAndKeepTheCounters) {
    struct Case {
        uint32_t max_ribbons, max_segments;
        uint32_t first, second; // ribbons started in the first and second bucket
    };
    // Each emitter wants 5 ribbons: the first of 4 segments on a run of 8 path samples, the second of
    // 5 on a run of 10 (2 samples per segment). Ribbon segments and path samples count apart.
    for (const Case c : {Case{7, 1000, 5, 2}, Case{3, 1000, 3, 0}, Case{100, 27, 5, 1}}) {
        // With 7 ribbons allowed the first bucket takes 5 and leaves 2; with 3 it takes them all.
        // With 27 segments the first uses 5 x 4 = 20, and the 7 left fit one ribbon of 5. The 8
        // and 10 path samples do not count against that: if they did, the first bucket alone would
        // need 28.
        SCOPED_TRACE(testing::Message() << c.max_ribbons << " ribbons, " << c.max_segments << " segments");
        vyr_stage_s* s = LimitedStage(c.max_ribbons, c.max_segments);
        vyr_effect_descriptor_s* effect = Effect("Twin");
        vyr_effect_descriptor_s* a = Ribbon(effect, "A", 0.0f, 1000.0f, 4);
        vyr_effect_descriptor_s* b = Ribbon(effect, "B", 0.0f, 1000.0f, 5);
        for (vyr_effect_descriptor_s* r : {a, b}) {
            SingleShot(r, 5);
            vyr_graph_s* clip = vyr__get_effect_graph_by_index(r, vyr_ribbon_graph_overtime_clip_size);
            vyr__clear_graph_to_one(clip, 0.5f); // two samples per segment
        }
        vyr__update_all_library_graphs(library);
        Add(effect, s);
        // The different segment counts, 4 and 5, put the emitters in separate buckets. With a
        // shared bucket there would be no later one for the limit to stop.
        ASSERT_EQ(s->ribbon_buckets.size(), 2u);
        vyr_UpdateStageSubStep(s, 20.0, true);
        const vyr_ribbon_emitter_state_s* first = RibbonState(s, 0);
        const vyr_ribbon_emitter_state_s* second = RibbonState(s, 1);
        ASSERT_EQ(first->segment_count, 4u);
        EXPECT_EQ(Ribbons(first, s), c.first);
        EXPECT_EQ(Ribbons(second, s), c.second);
        const uint32_t ribbons = c.first + c.second;
        EXPECT_EQ(s->ribbon_job_counters[VYR_RIBBON_COUNTER_RIBBONS], ribbons);
        // Only ribbons really started count, not those wanted. In the 27 segment case that is 20 +
        // 5 = 25, although the second emitter asked for 25 on its own.
        EXPECT_EQ(s->ribbon_job_counters[VYR_RIBBON_COUNTER_SEGMENTS], 4u * c.first + 5u * c.second);
        EXPECT_EQ(s->ribbon_job_counters[VYR_RIBBON_COUNTER_PATH_SEGMENTS], first->path_segment_count + second->path_segment_count);
        EXPECT_EQ(LiveRibbons(s), ribbons);
    }
}

TEST_F(RibbonSimulation, APathLongerThanTheSegmentLimitNeverStartsARibbon) {
    vyr_stage_s* s = LimitedStage(100, 3);
    Add(RibbonEffect("Long", 100.0f, 1000.0f, 4), s); // 4 segments of at least one sample
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStageSubStep(s, 20.0, true);
    const vyr_ribbon_emitter_state_s* state = RibbonState(s, 0);
    EXPECT_EQ(state->path_segment_start, VYR_NONE);
    EXPECT_EQ(Ribbons(state, s), 0u);
    // A run that does not fit must leave no trace in the counters. If a failed attempt kept what
    // it had taken, five ticks of retries would use up the limit for everyone else on the stage.
    for (uint32_t k = 1; k < 4; k++) EXPECT_EQ(s->ribbon_job_counters[k], 0u) << "counter " << k << " given back";
}

// Warm-up rounds keep the active list: the ribbons the age jobs keep stay the emitter's current ones.
TEST_F(RibbonSimulation, AWarmUpStartsAndAgesRibbonsLikeTicks) {
    const uint32_t handle = Add(RibbonEffect("Warm", 100.0f, 1000.0f, 4));
    vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_AdvanceEffectTime(stage, handle, 500.0f);
    vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, state);
    const uint32_t n = Ribbons(state, stage);
    // The time adds up as 20 ms for the first tick, 500 for the warm-up and 20 for the last tick.
    // The tolerance leaves room for how the warm-up is cut into rounds.
    EXPECT_NEAR((double)n, 54.0, 3.0) << "100 a second over 540 ms";
    // The emitter's list, the bucket's live count and the emitter's own count are kept separately
    // and must agree after a warm-up as after a plain tick.
    EXPECT_EQ(bucket->live_ribbons, n);
    EXPECT_EQ(state->ribbon_count, n);
    const float* ages = Array<float>(bucket, VYR_RIBBON_ARRAY_AGE);
    float oldest = 0.0f;
    for (uint32_t slot : state->ribbon_lists[stage->active_list]) oldest = ages[slot] > oldest ? ages[slot] : oldest;
    // The oldest ribbon dates from the first tick, so its age shows that the warm-up aged ribbons
    // already there as well as starting new ones. One step of tolerance covers when in the tick it
    // began.
    EXPECT_NEAR(oldest, 540.0f, 20.0f);
}

// Ribbons that lived and died within a warm-up leave nothing to draw after the tick.
TEST_F(RibbonSimulation, RibbonsEndedInAWarmUpLeaveNothingToDraw) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Brief", 0.0f, 60.0f, 4);
    SingleShot(effect->children.data[0], 1)->single_shot_limit = 1;
    const uint32_t handle = Add(effect);
    // 300 ms is several times the 60 ms life, and with a limit of 1 the ribbon does not repeat, so
    // it is over well before the tick ends. The draw flag must follow what is left, not what was
    // started.
    vyr_AdvanceEffectTime(stage, handle, 300.0f);
    vyr_UpdateStageSubStep(stage, 20.0, true);
    EXPECT_EQ(stage->ribbon_count, 0u);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_RIBBONS_TO_DRAW);
}

// ------------------------------------------------------------------------------------------------
// Motion history
// ------------------------------------------------------------------------------------------------

TEST_F(RibbonSimulation, TheMotionHistoryKeepsTwentySamplesAndSurvivesTheClockWrap) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Lag", 0.0f, 1000.0f, 4);
    vyr_effect_descriptor_s* ribbon = effect->children.data[0];
    ribbon->ribbon_flags |= VYR_RIBBON_LAG;
    ribbon->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    // With no lag time the window is just the 20 ms step, which is why the far end of the lag
    // samples is expected one step back at the end of this test.
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_lag_time = 0.0f; // spacing of one step
    const uint32_t handle = Add(effect);
    vyr_ribbon_emitter_state_s* state = nullptr;
    // Forty ticks are twice the history's capacity, so the ring has to overwrite its oldest
    // samples while the count stays at the capacity.
    for (int tick = 0; tick < 40; tick++) {
        vyr_SetEffectPosition(stage, handle, (float)tick, 0.0f, 0.0f);
        vyr_UpdateStageSubStep(stage, 20.0, true);
        state = RibbonState(stage, 0);
        ASSERT_LE(state->history_count, VYR_RIBBON_MOTION_HISTORY);
    }
    EXPECT_EQ(state->history_count, VYR_RIBBON_MOTION_HISTORY);

    // Past the wrap every stored time moves back with the clock, so the spacing of the samples holds.
    state->lag_clock = VYR_RIBBON_LAG_CLOCK_WRAP - 10.0f;
    // After 40 ticks of 20 ms the clock stood at 800. Each sample gets the same shift as the
    // clock, so the newest one lies 10 ms before the wrap and the spacing between samples is
    // unchanged.
    for (vyr_motion_sample_s& sample : state->history) sample.time += VYR_RIBBON_LAG_CLOCK_WRAP - 10.0f - 800.0f;
    vyr_SetEffectPosition(stage, handle, 40.0f, 0.0f, 0.0f);
    vyr_UpdateStageSubStep(stage, 20.0, true);
    state = RibbonState(stage, 0);
    EXPECT_EQ(state->lag_clock, 0.0f);
    const vyr_motion_sample_s* newest = &state->history[state->history_head];
    // The capacity is added before 1 is taken away, so that a head of 0 leads to the last entry
    // instead of passing below zero in unsigned arithmetic.
    const vyr_motion_sample_s* before = &state->history[(state->history_head + VYR_RIBBON_MOTION_HISTORY - 1) % VYR_RIBBON_MOTION_HISTORY];
    EXPECT_EQ(newest->time, 0.0f);
    // The sample sat at the clock's value before the tick, one 20 ms step behind. When the clock
    // returns to 0 that step has to survive, hence a negative time.
    EXPECT_NEAR(before->time, -20.0f, 1e-3f);
    EXPECT_EQ(newest->position.x, 40.0f);
    EXPECT_EQ(state->lag_x[0], 40.0f);
    EXPECT_NEAR(state->lag_x[15], 39.0f, 1e-3f) << "the window's far end, one step back";
}

// ------------------------------------------------------------------------------------------------
// Ending
// ------------------------------------------------------------------------------------------------

TEST_F(RibbonSimulation, AnEffectThatEndsReleasesEveryRibbonInTheSameTick) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Ending", 200.0f, 1000.0f, 4);
    const uint32_t handle = Add(effect);
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    vyr_ribbon_emitter_state_s* state = RibbonState(stage, 0);
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, state);
    const uint32_t live = Ribbons(state, stage);
    ASSERT_GT(live, 0u);
    ASSERT_EQ(bucket->live_ribbons, live);

    // The flags are set straight on the state, so the next tick meets an effect that is already
    // over while its ribbons are still far from their 1000 ms life.
    State(handle)->state_flags |= VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED;
    vyr_UpdateStageSubStep(stage, 20.0, true);
    EXPECT_EQ(bucket->live_ribbons, 0u);
    // The free list must grow by exactly the live count: fewer would lose slots, more would mean
    // that a slot was freed twice and could be given to two ribbons.
    EXPECT_EQ(bucket->free_ribbons.size, live);
    const vyr_ribbon_row_s* rows = Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS);
    // A freed slot's row stays in the buffer, so the alive bit is what tells a reader to pass over
    // it.
    for (uint32_t slot : bucket->free_ribbons) EXPECT_FALSE(rows[slot].segment & VYR_RIBBON_ROW_ALIVE) << "slot " << slot;
    EXPECT_EQ(bucket->emitter_lists[stage->active_list].size, 0u);
    EXPECT_EQ(stage->free_ribbon_emitters.size, 1u);
    EXPECT_EQ(stage->free_ribbon_rows.size, 1u);
    EXPECT_EQ(stage->ribbon_count, 0u);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_RIBBONS_TO_DRAW);

    // The freed slots are taken again before the buffer grows.
    const uint32_t used = bucket->ribbon_buffer.size;
    Add(effect);
    // Two ticks at 200 a second start about 8 ribbons, fewer than the roughly 20 slots freed
    // above, so the buffer has no reason to grow.
    for (int tick = 0; tick < 2; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    bucket = BucketOf(stage, RibbonState(stage, 0));
    EXPECT_EQ(bucket->ribbon_buffer.size, used);
    EXPECT_GT(bucket->live_ribbons, 0u);
}

// Removing an effect outside the tick releases its ribbons with the same bookkeeping.
TEST_F(RibbonSimulation, RemovingAnEffectReleasesItsRibbons) {
    const uint32_t handle = Add(RibbonEffect("Removed", 200.0f, 1000.0f, 4));
    for (int tick = 0; tick < 3; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    // The bucket is looked up through the emitter state, so it is fetched while the effect is
    // still on the stage and kept for the checks after the removal.
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, RibbonState(stage, 0));
    const uint32_t live = bucket->live_ribbons;
    ASSERT_GT(live, 0u);
    vyr__remove_effect_from_stage(stage, handle);
    EXPECT_EQ(bucket->live_ribbons, 0u);
    EXPECT_EQ(bucket->free_ribbons.size, live);
    const vyr_ribbon_row_s* rows = Array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS);
    for (uint32_t slot : bucket->free_ribbons) EXPECT_FALSE(rows[slot].segment & VYR_RIBBON_ROW_ALIVE);
}

TEST(RibbonTurns, TheTurnUpToADirectionTakesPlusYThere) {
    // All six are unit vectors, for example 0.36, -0.48, 0.8 with squares adding up to 1. The
    // first needs no turn; straight down is the special case, since opposite vectors have no cross
    // product to give an axis.
    const vyr_vec3_t directions[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}, {0, -1, 0}, {0.36f, -0.48f, 0.8f}};
    for (const vyr_vec3_t d : directions) {
        // The turned vector is compared, not the quaternion, because a quaternion and its negative
        // are the same turn and for straight down many axes are equally right.
        const vyr_vec3_t up = vyr__rotate_vector_quaternion(vyr__turn_up_to(d), {0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(up.x, d.x, 1e-5f);
        EXPECT_NEAR(up.y, d.y, 1e-5f);
        EXPECT_NEAR(up.z, d.z, 1e-5f);
    }
}

} // namespace
