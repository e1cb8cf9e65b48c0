// Sprite-data compression and the ribbon side of recording, on records built by hand: the windows,
// counts and weights of compression at half speed and of all four layers at other speeds, the tie
// rules of sprite and ribbon linking, recorded ribbons made from stage ribbon rows (world space,
// half floats, own links), ribbons captured from a stage's buckets during a recording, and freeing
// records whose blocks are shared.

#include <math.h>
#include <string.h>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "simulation/control_policies.h"
#include "simulation/instance_output.h"
#include "stage/stage_update.h"

namespace {

constexpr uint32_t kNoLink = VYR_SPRITE_DATA_NO_LINK;

// One row of a hand-built frame: particle uid, frames alive, captured index.
struct Row {
    uint32_t uid, frames_alive, link;
};

class SpriteCompression : public test_kit::ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        memset((void*)&record, 0, sizeof(record));
        vyr__free_sprite_data(&record);
    }
    void TearDown() override {
        vyr__free_sprite_data(&record);
        ContextTest::TearDown();
    }

    // A recorded set of layer-0 frames, rows in order.
    void Build(const std::vector<std::vector<Row>>& frames) {
        std::vector<std::array<std::vector<Row>, 4>> layered;
        for (const auto& rows : frames) layered.push_back({rows, {}, {}, {}});
        BuildLayers(layered);
    }

    // A recorded set of frames with rows in each of the four layers, the layers' rows in order.
    void BuildLayers(const std::vector<std::array<std::vector<Row>, 4>>& frames) {
        uint32_t total = 0;
        for (const auto& frame : frames) {
            for (const auto& rows : frame) total += (uint32_t)rows.size();
        }
        vyr__init_sprite_data_soa(&record.recorded_sprites, &record.recorded_sprite_arrays, total);
        record.recorded_sprites.size = total;
        uint32_t at = 0;
        for (const auto& layers : frames) {
            vyr_frame_meta_s frame;
            memset(&frame, 0, sizeof(frame));
            frame.frame_start = at;
            for (uint32_t layer = 0; layer < 4; layer++) {
                frame.index_offset[layer] = at;
                frame.sprite_count[layer] = (uint32_t)layers[layer].size();
                frame.total_sprites += frame.sprite_count[layer];
                for (const Row& row : layers[layer]) {
                    vyr_instance_s* instance = &record.recorded_sprite_arrays.instances[at];
                    memset(instance, 0, sizeof(*instance));
                    instance->position[0] = (float)at;
                    instance->captured_index = row.link;
                    record.recorded_sprite_arrays.capture_records[at] = {row.uid, row.frames_alive, 0};
                    record.recorded_sprite_arrays.weights[at] = 1.0f;
                    at++;
                }
            }
            record.recorded.frames.push_back(frame);
        }
        record.recorded.frame_count = (uint32_t)frames.size();
        record.recorded.total_sprites = total;
    }

    vyr_sprite_data_s record;
};

// Particle A lives through 32 recorded frames; particle B is born in recorded frame 3.
TEST_F(SpriteCompression, HalfSpeedGathersTwoRecordedFramesPerPlayedFrame) {
    std::vector<std::vector<Row>> frames;
    uint32_t at = 0, a_before = kNoLink, b_before = kNoLink;
    for (uint32_t r = 0; r < 32; r++) {
        std::vector<Row> rows = {{1, r, a_before}};
        a_before = at++;
        if (r >= 3) {
            rows.push_back({2, r - 3, b_before});
            b_before = at++;
        }
        frames.push_back(rows);
    }
    Build(frames);
    vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
    settings.frames = 32;
    settings.playback_speed = 0.5f;
    int32_t progress = -1;
    vyr__compress_sprite_record(&record, &settings, nullptr, 20.0f, &progress);

    EXPECT_EQ(progress, (int32_t)vyr_recording_trimming);
    EXPECT_EQ(record.compressed.frames.size, 17u) << "one spare record";
    EXPECT_EQ(record.compressed.frame_count, 16u);
    EXPECT_EQ(settings.frames_after_compression, 16u);
    EXPECT_FLOAT_EQ(settings.animation_length_in_time, 640.0f);
    EXPECT_FLOAT_EQ(record.compressed.animation_length_in_time, 640.0f);
    EXPECT_EQ(record.compressed.total_sprites, 1u + 2u + 14u * 2u);
    EXPECT_EQ(record.compressed_sprites.size, record.compressed.total_sprites);
    EXPECT_EQ(record.compressed_sprites.capacity, record.compressed_sprites.size) << "trimmed without reserve";
    EXPECT_TRUE(vyr__sprite_data_compressed(&record));

    const vyr_sprite_data_soa_s* rows = &record.compressed_sprite_arrays;
    const vyr_frame_meta_s* frame1 = &record.compressed.frames.data[1];
    ASSERT_EQ(frame1->sprite_count[0], 2u);
    const uint32_t a = frame1->index_offset[0], b = a + 1;
    EXPECT_EQ(rows->capture_records[b].uid, 2u);
    EXPECT_FLOAT_EQ(rows->weights[b], 0.5f) << "born at 60 ms in the window (40, 80]";
    EXPECT_EQ(rows->instances[b].captured_index, kNoLink) << "born inside the window";
    EXPECT_FLOAT_EQ(rows->weights[a], 1.0f);
    EXPECT_EQ(rows->instances[a].captured_index, 0u) << "A's row of played frame 0";
    EXPECT_EQ(rows->instances[a].position[0], 2.0f) << "the first recorded frame of the window: recorded frame 2";
    // From played frame 2 on, both link to themselves one played frame earlier.
    for (uint32_t c = 2; c < 16; c++) {
        const vyr_frame_meta_s* frame = &record.compressed.frames.data[c];
        const vyr_frame_meta_s* previous = &record.compressed.frames.data[c - 1];
        ASSERT_EQ(frame->sprite_count[0], 2u) << "frame " << c;
        for (uint32_t k = frame->index_offset[0]; k < frame->index_offset[0] + 2; k++) {
            const uint32_t link = rows->instances[k].captured_index;
            ASSERT_NE(link, kNoLink) << "frame " << c;
            EXPECT_GE(link, previous->index_offset[0]);
            EXPECT_EQ(rows->capture_records[link].uid, rows->capture_records[k].uid);
            EXPECT_FLOAT_EQ(rows->weights[k], 1.0f);
        }
    }
    EXPECT_EQ(rows->instances[record.compressed.frames.data[0].index_offset[0]].captured_index, kNoLink) << "frame 0 keeps no link";
    EXPECT_EQ(record.compressed.frames.data[16].total_sprites, 0u) << "the spare record stays empty";
}

// Every layer is compressed window by window at any speed. 32 recorded frames of 20 ms: in layer l a
// particle (uid 10 + l) lives through them all, and layers 1 to 3 also have one particle born in every
// recorded frame (uid 1000 l + r). The first recorded frame of each window and the record counts,
// trunc(32 x speed) + 1, were worked out by hand from the windows (c step, (c + 1) step] of
// step = 20 ms / speed, a recorded frame at the window's end falling into the next one.
TEST_F(SpriteCompression, EveryLayerIsGatheredByTheWindowsOfItsSpeed) {
    const uint32_t F = 32;
    struct Case {
        float speed;
        uint32_t records, made;
        std::vector<uint32_t> firsts; // first recorded frame of each compressed frame
    } cases[] = {
        {0.25f, 9, 8, {0, 4, 8, 12, 16, 20, 24, 28}},
        {0.3f, 10, 10, {0, 4, 7, 10, 14, 17, 20, 24, 27, 30}},  // trunc(9.6) + 1: no spare record left
        {0.4f, 13, 13, {0, 3, 5, 8, 10, 13, 15, 18, 20, 23, 25, 28, 30}},
        {0.75f, 25, 24, {0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23, 24, 26, 27, 28, 30, 31}},
        {1.0f, 33, 32, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        if (c.firsts.empty()) {
            for (uint32_t r = 0; r < F; r++) c.firsts.push_back(r);
        }
        ASSERT_EQ(c.firsts.size(), c.made);
        vyr__free_sprite_data(&record);
        memset((void*)&record, 0, sizeof(record));
        vyr__free_sprite_data(&record);

        std::vector<std::array<std::vector<Row>, 4>> frames;
        uint32_t at = 0, before[4] = {kNoLink, kNoLink, kNoLink, kNoLink};
        for (uint32_t r = 0; r < F; r++) {
            std::array<std::vector<Row>, 4> layers;
            for (uint32_t l = 0; l < 4; l++) {
                layers[l].push_back({10 + l, r, before[l]});
                before[l] = at++;
                if (l) layers[l].push_back({1000 * l + r, 0, kNoLink}), at++;
            }
            frames.push_back(layers);
        }
        BuildLayers(frames);
        vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
        settings.frames = F;
        settings.playback_speed = c.speed;
        vyr__compress_sprite_record(&record, &settings, nullptr, 20.0f, nullptr);

        EXPECT_EQ(record.compressed.frames.size, c.records);
        EXPECT_EQ(record.compressed.frame_count, c.made);
        EXPECT_EQ(settings.frames_after_compression, c.made);
        const double step = (1.0 / (double)c.speed) * 20.0;
        EXPECT_FLOAT_EQ(record.compressed.animation_length_in_time, (float)(c.made * step));

        const vyr_sprite_data_soa_s* rows = &record.compressed_sprite_arrays;
        uint32_t running = 0;
        for (uint32_t w = 0; w < c.made; w++) {
            SCOPED_TRACE(testing::Message() << "compressed frame " << w);
            const uint32_t first = c.firsts[w];
            const uint32_t n = (w + 1 < c.made ? c.firsts[w + 1] : F) - first; // recorded frames in the window
            const double start = w * step, end = (w + 1) * step;
            const vyr_frame_meta_s* frame = &record.compressed.frames.data[w];
            const vyr_frame_meta_s* previous = w ? &record.compressed.frames.data[w - 1] : nullptr;
            for (uint32_t l = 0; l < 4; l++) {
                SCOPED_TRACE(testing::Message() << "layer " << l);
                ASSERT_EQ(frame->index_offset[l], running);
                ASSERT_EQ(frame->sprite_count[l], l ? n + 1 : 1u);
                running += frame->sprite_count[l];
                // The lasting particle of the window's first recorded frame, linked to its row one
                // compressed frame earlier in the same layer.
                const uint32_t k = frame->index_offset[l];
                EXPECT_EQ(rows->capture_records[k].uid, 10 + l);
                EXPECT_EQ(rows->capture_records[k].frames_alive, first);
                EXPECT_FLOAT_EQ(rows->weights[k], 1.0f);
                if (previous) {
                    EXPECT_EQ(rows->instances[k].captured_index, previous->index_offset[l]);
                } else {
                    EXPECT_EQ(rows->instances[k].captured_index, kNoLink);
                }
                // The particles born in the window's recorded frames, weighted by where they fall.
                for (uint32_t i = 0; l && i < n; i++) {
                    const uint32_t born = k + 1 + i, r = first + i;
                    EXPECT_EQ(rows->capture_records[born].uid, 1000 * l + r);
                    EXPECT_FLOAT_EQ(rows->weights[born], (float)((end - r * 20.0) / (end - start))) << "born in recorded frame " << r;
                    EXPECT_EQ(rows->instances[born].captured_index, kNoLink);
                }
            }
            EXPECT_EQ(frame->total_sprites, running - frame->index_offset[0]);
        }
        EXPECT_EQ(record.compressed.total_sprites, running);
        for (uint32_t w = c.made; w < c.records; w++) EXPECT_EQ(record.compressed.frames.data[w].total_sprites, 0u) << "the spare record";
    }
}

// Sprite links take the smallest non-negative frames-alive difference, the later of equal rows;
// ribbon links the first of equal rows.
TEST_F(SpriteCompression, TiesGoToTheLaterSpriteRowAndTheFirstRibbonRow) {
    Build({{{5, 2, kNoLink}, {5, 2, kNoLink}, {5, 6, kNoLink}, {9, 3, kNoLink}}, {{5, 4, 0}, {9, 1, 3}}});
    // The compressed set is the recorded one, linked as compression links it.
    memcpy((void*)&record.compressed, (const void*)&record.recorded, sizeof(record.compressed));
    record.compressed.frames = {};
    for (const vyr_frame_meta_s& frame : record.recorded.frames) record.compressed.frames.push_back(frame);
    vyr__init_sprite_data_soa(&record.compressed_sprites, &record.compressed_sprite_arrays, 6);
    record.compressed_sprites.size = 6;
    memcpy(record.compressed_sprite_arrays.instances, record.recorded_sprite_arrays.instances, 6 * sizeof(vyr_instance_s));
    memcpy(record.compressed_sprite_arrays.capture_records, record.recorded_sprite_arrays.capture_records, 6 * sizeof(vyr_capture_record_s));
    vyr__link_sprite_data_captured_indexes(record.compressed_sprite_arrays.instances, 1, &record);
    EXPECT_EQ(record.compressed_sprite_arrays.instances[4].captured_index, 1u) << "d 2 twice: the later row";
    EXPECT_EQ(record.compressed_sprite_arrays.instances[5].captured_index, kNoLink) << "only a row alive longer: no link";

    // Ribbons: the same rows as ribbon rows.
    vyr__init_ribbon_data_soa(&record.compressed_ribbons, &record.compressed_ribbon_arrays, 6);
    record.compressed_ribbons.size = 6;
    for (uint32_t k = 0; k < 6; k++) {
        memset(&record.compressed_ribbon_arrays.ribbons[k], 0, sizeof(vyr_ribbon_data_s));
        record.compressed_ribbon_arrays.ribbons[k].captured_index = record.compressed_sprite_arrays.instances[k].captured_index == kNoLink ? kNoLink : k;
        record.compressed_ribbon_arrays.capture_records[k] = record.compressed_sprite_arrays.capture_records[k];
    }
    record.compressed_ribbon_arrays.ribbons[4].captured_index = 4;
    record.compressed_ribbon_arrays.ribbons[5].captured_index = 5;
    record.compressed.ribbon_frames.push_back({0, 0, 4});
    record.compressed.ribbon_frames.push_back({4, 4, 2});
    vyr__ribbon_data_set_captured_indexes(&record);
    EXPECT_EQ(record.compressed_ribbon_arrays.ribbons[4].captured_index, 0u) << "d 2 twice: the first row";
    EXPECT_EQ(record.compressed_ribbon_arrays.ribbons[5].captured_index, kNoLink);
}

TEST_F(SpriteCompression, QueriesStayInsideTheRecord) {
    Build({{{1, 0, kNoLink}}, {{1, 1, 0}, {2, 0, kNoLink}}});
    EXPECT_EQ(vyr_SpriteDataIndexOffset(&record, 1, 0), 1u);
    EXPECT_EQ(vyr_SpriteDataEndIndex(&record, 1, 0), 3u);
    EXPECT_EQ(vyr_SpriteDataEndIndex(&record, 2, 0), 0u) << "a frame past the record";
    EXPECT_EQ(vyr_SpriteDataIndexOffset(&record, 0, 4), 0u) << "a layer past the four";
    EXPECT_EQ(vyr_RibbonDataEndIndex(&record, 0), 0u) << "no ribbon frames";
}

// The recorded ribbon of a stage row: relative rows turned and moved into world space, the width
// and scale half floats widened, the segment start kept, linked to itself when it has an age.
TEST_F(SpriteCompression, ARibbonRowBecomesAWorldSpaceRecord) {
    vyr_ribbon_row_s row;
    memset(&row, 0, sizeof(row));
    row.position[0] = 1.0f;
    row.life = (uint32_t)vyr__float_to_half(2.5f) << 16 | 1234u;
    row.orientation[3] = 32767; // identity
    row.segment = VYR_RIBBON_ROW_ALIVE | VYR_RIBBON_ROW_RELATIVE | 7u;
    row.uid_emitter = 0xABCDu << 16 | 3u;
    row.image = 0x01000005u;
    row.shading[0] = 11;
    row.shading[3] = 44;
    row.scale = vyr__float_to_half(0.5f);
    vyr_ribbon_emitter_state_s emitter;
    memset((void*)&emitter, 0, sizeof(emitter));
    const float half = sqrtf(0.5f);
    emitter.rotation = {half, 0.0f, 0.0f, half}; // a quarter turn about z
    emitter.world_position = {10.0f, 20.0f, 30.0f};

    const vyr_ribbon_data_s out = vyr__ribbon_data_from_row(&row, 50.0f, 200.0f, &emitter, 9);
    EXPECT_NEAR(out.position[0], 10.0f, 1e-5f);
    EXPECT_NEAR(fabsf(out.position[1] - 20.0f), 1.0f, 1e-5f) << "turned a quarter about z";
    EXPECT_NEAR(out.position[2], 30.0f, 1e-5f);
    EXPECT_FLOAT_EQ(out.life_fraction, 0.25f);
    EXPECT_FLOAT_EQ(out.width, 2.5f);
    EXPECT_FLOAT_EQ(out.scale, 0.5f);
    EXPECT_EQ(out.segment_start, 7u);
    EXPECT_EQ(out.flags, VYR_RIBBON_DATA_ALIVE) << "no longer relative";
    EXPECT_EQ(out.captured_index, 9u);
    EXPECT_EQ(out.row_uid, 0xABCDu);
    EXPECT_EQ(out.image, 0x01000005u);
    EXPECT_EQ(out.shading[0], 11u);
    EXPECT_EQ(out.shading[3], 44u);
    EXPECT_EQ(out.orientation[3], (int16_t)(half * 32767.0f)) << "the emitter's turn applied to the row's";
    EXPECT_EQ(out.orientation[2], (int16_t)(half * 32767.0f));

    row.segment = VYR_RIBBON_ROW_ALIVE | VYR_RIBBON_ROW_SEGMENT_MASK;
    const vyr_ribbon_data_s fresh = vyr__ribbon_data_from_row(&row, 0.0f, 200.0f, &emitter, 4);
    EXPECT_EQ(fresh.segment_start, kNoLink);
    EXPECT_EQ(fresh.captured_index, kNoLink) << "a ribbon of age 0 has no earlier row";
    EXPECT_EQ(fresh.position[0], 1.0f) << "world-space rows stay where they are";
}

// ---- Ribbons captured from a stage's buckets ---------------------------------------------------

// A tick hook puts the ribbons in place before the ribbon jobs run: every tick the stage's one bucket
// shows one more ribbon (at most four) in the current list of an emitter that starts none itself,
// each ribbon keeping its uid; the age job ages them by the tick and carries them over.
class RibbonRecording : public test_kit::SpawnStageTest {
protected:
    static constexpr uint64_t kKey = (7ull << 32) | 4u;

    void SetUp() override {
        SpawnStageTest::SetUp();
        slot = vyr__allocate_library_ribbon_emitter_properties(library);
        current = this;
        vyr__stage_tick_hook = Hook;
    }
    void TearDown() override {
        vyr__stage_tick_hook = nullptr;
        vyr__free_sprite_data(&record);
        SpawnStageTest::TearDown();
    }

    static void Hook(vyr_stage_s* s, double elapsed_ms, bool) { current->Fill(s, elapsed_ms); }

    void Fill(vyr_stage_s* s, double elapsed_ms) {
        uint32_t b = s->ribbon_buckets.GetIndex(kKey);
        if (b >= s->ribbon_buckets.data.size) {
            vyr_ribbon_bucket_s bucket;
            memset((void*)&bucket, 0, sizeof(bucket));
            bucket.dispatch.segment_count = 4;
            bucket.caller_key = 7;
            s->ribbon_buckets.SetIndex(kKey, bucket);
            b = s->ribbon_buckets.last_index;
            vyr_ribbon_bucket_s* made = &s->ribbon_buckets.data.data[b];
            vyr__init_soa_buffer(&made->ribbon_buffer);
            const uint64_t sizes[VYR_RIBBON_ARRAY_COUNT] = {48, 4, 4, 4, 4, 4, 4, 4, 4};
            for (uint64_t size : sizes) vyr__add_soa_array(&made->ribbon_buffer, 0, size);
            vyr__complete_soa_layout(&made->ribbon_buffer, nullptr, 8);
            for (uint32_t i = 0; i < 3; i++) made->path_segments.push_back({{(float)i, 0.0f, 0.0f}, 0});
            vyr_ribbon_emitter_state_s state;
            memset((void*)&state, 0, sizeof(state));
            state.common.emitter_properties = slot;
            state.bucket_key = kKey;
            state.path_segment_start = 1;
            state.rotation = {1.0f, 0.0f, 0.0f, 0.0f};
            s->ribbon_emitter_states.push_back(state);
            row = s->ribbon_emitter_states.size - 1;
            ticks = 0;
        }
        vyr_ribbon_bucket_s* bucket = &s->ribbon_buckets.data.data[b];
        vyr_vector_t<uint32_t>* emitters = &bucket->emitter_lists[s->active_list];
        if (emitters->size == 0) emitters->push_back(row); // again after its effect was retired
        vyr_ribbon_emitter_state_s* state = &s->ribbon_emitter_states.data[row];
        state->state_flags = 0;
        if (s->active_effects[s->active_list].size) state->effect_slot = s->active_effects[s->active_list].data[0].slot;
        vyr_ribbon_row_s* rows = (vyr_ribbon_row_s*)bucket->ribbon_buffer.arrays.data[VYR_RIBBON_ARRAY_ROWS].pointer;
        float* ages = (float*)bucket->ribbon_buffer.arrays.data[VYR_RIBBON_ARRAY_AGE].pointer;
        float* lives = (float*)bucket->ribbon_buffer.arrays.data[VYR_RIBBON_ARRAY_LIFE].pointer;
        uint32_t* uids = (uint32_t*)bucket->ribbon_buffer.arrays.data[VYR_RIBBON_ARRAY_UID].pointer;
        const uint32_t shown = ticks + 1 < 4 ? ticks + 1 : 4;
        vyr_vector_t<uint32_t>* list = &state->ribbon_lists[s->active_list];
        list->clear();
        state->ribbon_count = shown;
        for (uint32_t i = 0; i < shown; i++) {
            memset(&rows[i], 0, sizeof(rows[i]));
            rows[i].position[1] = (float)i;
            rows[i].segment = VYR_RIBBON_ROW_ALIVE | 2u;
            ages[i] = (float)(((double)ticks - i - 1) * elapsed_ms);
            lives[i] = 1000.0f;
            uids[i] = 100 + i;
            list->push_back(i);
        }
        ticks++;
    }

    static RibbonRecording* current;
    uint32_t slot = 0;
    uint32_t row = 0;
    uint32_t ticks = 0;
    vyr_sprite_data_s record = {};
};
RibbonRecording* RibbonRecording::current = nullptr;

TEST_F(RibbonRecording, RibbonsOfTheBucketsAreRecordedLinkedAndPlacedOnTheRecordsSegments) {
    vyr_effect_descriptor_s* effect = Effect("Ribbons");
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 100.0f);
    SetGraph(emitter, vyr_graph_base_life, 500.0f);
    vyr__update_all_library_graphs(library);
    for (float speed : {1.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
        settings.frames = 6;
        settings.flags = 0;
        settings.playback_speed = speed;
        vyr__record_sprite_data(stage, effect, &settings, &record, 50.0f, nullptr, nullptr);
        ASSERT_EQ(record.recorded.ribbon_frames.size, 6u);
        const uint32_t expected[6] = {1, 2, 3, 4, 4, 4};
        uint32_t total = 0;
        for (uint32_t f = 0; f < 6; f++) {
            EXPECT_EQ(record.recorded.ribbon_frames.data[f].ribbon_count, expected[f]) << "frame " << f;
            EXPECT_EQ(vyr_RibbonDataIndexOffset(&record, f), total);
            total += expected[f];
            EXPECT_EQ(vyr_RibbonDataEndIndex(&record, f), total);
        }
        EXPECT_EQ(record.recorded.total_ribbons, total);
        EXPECT_EQ(record.recorded_ribbons.size, total);
        ASSERT_EQ(record.ribbon_segments.size, 3u);
        ASSERT_GT(record.ribbon_segment_starts.size, slot);
        EXPECT_EQ(record.ribbon_segment_starts.data[slot], 1u);
        const vyr_ribbon_data_soa_s* rows = &record.recorded_ribbon_arrays;
        for (uint32_t k = 0; k < total; k++) {
            EXPECT_EQ(rows->ribbons[k].segment_start, 2u);
            EXPECT_EQ(rows->capture_records[k].properties_slot, slot);
            EXPECT_FLOAT_EQ(rows->weights[k], 1.0f);
        }
        // Each frame's ribbons link to the same ribbon one frame earlier.
        const vyr_sprite_data_metrics_s* set = &record.compressed;
        const vyr_ribbon_data_soa_s* played = &record.compressed_ribbon_arrays;
        uint32_t linked = 0;
        for (uint32_t f = 1; f < set->frame_count; f++) {
            const vyr_ribbon_frame_meta_s* frame = &set->ribbon_frames.data[f];
            for (uint32_t k = frame->index_offset; k < frame->index_offset + frame->ribbon_count; k++) {
                const uint32_t link = played->ribbons[k].captured_index;
                if (link == kNoLink) continue;
                linked++;
                EXPECT_EQ(played->capture_records[link].uid, played->capture_records[k].uid);
                EXPECT_GE(link, set->ribbon_frames.data[f - 1].index_offset);
            }
        }
        EXPECT_GT(linked, 0u);
        if (speed < 1.0f) {
            EXPECT_EQ(set->frame_count, 3u);
            EXPECT_EQ(set->ribbon_frames.data[0].ribbon_count, 2u) << "recorded frame 0, and the newborn of frame 1 at weight 0.5";
            EXPECT_FLOAT_EQ(played->weights[1], 0.5f);
        } else {
            EXPECT_EQ(record.compressed_ribbons.data, record.recorded_ribbons.data) << "shared";
        }
    }
}

} // namespace
