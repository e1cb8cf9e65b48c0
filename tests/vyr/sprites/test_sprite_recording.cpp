// Recording effects into sprite data: two recordings from one seed are alike byte for byte (also on
// workers), every captured index names the same particle one frame earlier, frame offsets, leading
// empty ticks, automatic frame counts, loops, the frame-rate clamp, stretch baking, the shared
// blocks of an uncompressed record, and recording while another thread keeps updating the stage.

#include <math.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/sprite_records.h"
#include "support/vyr/spawn_stage_fixture.h"
#include "support/vyr/graph_support.h"

#include "simulation/control_policies.h"
#include "vyrelight.h"
#include "simulation/instance_output.h"
#include "stage/stage_update.h"

namespace {

// Marks a row whose particle has no row in the frame before. It sits where a row index would, so
// code that follows captured_index has to test for it before indexing with it.
constexpr uint32_t kRecordingNoLink = VYR_SPRITE_DATA_NO_LINK;

// Fixture shared by the tests below: it adds layered fountains, seeded settings, recording with a
// progress check, byte snapshots and a link checker to the spawn-stage fixture. Record() hands out
// pointers that belong to the records member, so a test doesn't free them itself.
class SpriteRecording : public test_kit::SpawnStageTest {
protected:
    // The records are released before the base tear-down. The base call has to stay, since this
    // override takes the place of the base version.
    void TearDown() override {
        records.Free();
        SpawnStageTest::TearDown();
    }

    // A fountain whose emitters draw into the stage's layers in turn.
    vyr_effect_descriptor_s* Fountain(const char* name, uint32_t emitters, float rate, float life_ms, float speed) {
        // The qualification matters: this method hides the base one with the same parameters, so a
        // bare Fountain() here would call itself without end.
        vyr_effect_descriptor_s* effect = SpawnStageTest::Fountain(name, emitters, rate, life_ms, speed);
        // Emitters past the layer count wrap round to layer 0 again. Several emitters therefore
        // fill several layers, which gives the per-layer offset and link checks something to tell
        // apart.
        for (uint32_t i = 0; i < emitters; i++) Shared(effect->children.data[i])->layer = i % VYR_STAGE_LAYERS;
        return effect;
    }

    // The fixed seed makes recordings from two Settings() results comparable. The recorder writes
    // frame counts and lengths back into the struct it is given, so tests that compare two
    // recordings mostly give each its own copy.
    vyr_sprite_data_settings_s Settings(uint32_t frames, uint32_t flags = 0) {
        vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
        settings.frames = frames;
        settings.flags = flags;
        settings.seed = 77;
        return settings;
    }

    // Records at 50 frames a second, that is 20 ms a frame, on the fixture's stage unless another
    // is passed. The settings are both input and output: read them again after the call for the
    // values the recorder wrote back.
    vyr_sprite_data_s* Record(vyr_effect_descriptor_s* effect, vyr_sprite_data_settings_s* settings, vyr_stage_s* on = nullptr) {
        vyr_sprite_data_s* record = records.New();
        int32_t progress = -1;
        vyr__record_sprite_data(on ? on : stage, effect, settings, record, 50.0f, nullptr, &progress);
        // Progress starts at -1, so a recorder that leaves it alone fails here. The last phase
        // reported depends on the playback speed: below 1 the record is also compressed and ends
        // in trimming, otherwise capturing is the last phase.
        EXPECT_EQ(progress, settings->playback_speed < 1.0f ? (int32_t)vyr_recording_trimming : (int32_t)vyr_recording_capturing);
        return record;
    }

    // Copies the raw memory, so a comparison is stricter than one by value: 0.0 and -0.0 differ,
    // and padding bytes count too.
    static std::vector<uint8_t> Bytes(const void* data, size_t bytes) {
        return std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + bytes);
    }

    // The rows and frame records of a frame set, as bytes.
    static std::vector<uint8_t> SetBytes(const vyr_sprite_data_metrics_s* set, const vyr_sprite_data_soa_s* rows, uint32_t count) {
        // Uses frames.size and not frame_count, because a compressed set holds one frame record
        // more than it has frames and that one has to match as well. The count passed in must be
        // the number of rows held by all three arrays.
        std::vector<uint8_t> out = Bytes(set->frames.data, set->frames.size * sizeof(vyr_frame_meta_s));
        const std::vector<uint8_t> instances = Bytes(rows->instances, count * sizeof(vyr_instance_s));
        const std::vector<uint8_t> captures = Bytes(rows->capture_records, count * sizeof(vyr_capture_record_s));
        const std::vector<uint8_t> weights = Bytes(rows->weights, count * sizeof(float));
        out.insert(out.end(), instances.begin(), instances.end());
        out.insert(out.end(), captures.begin(), captures.end());
        out.insert(out.end(), weights.begin(), weights.end());
        return out;
    }

    // The recorded and the compressed frame sets of a record, as bytes.
    static std::vector<uint8_t> RecordedBytes(const vyr_sprite_data_s* r) { return SetBytes(&r->recorded, &r->recorded_sprite_arrays, r->recorded_sprites.size); }
    static std::vector<uint8_t> CompressedBytes(const vyr_sprite_data_s* r) { return SetBytes(&r->compressed, &r->compressed_sprite_arrays, r->compressed_sprites.size); }

    // Every linked row of a frame set names a row of the same particle in the same layer of the
    // previous frame (the last frame before frame 0). Returns the number of linked rows.
    static uint32_t ExpectLinksNameTheSameParticle(const vyr_sprite_data_metrics_s* set, const vyr_sprite_data_soa_s* rows, bool one_frame_earlier) {
        // Counted so that a caller can tell a real pass from one where no row was linked and
        // nothing was compared.
        uint32_t linked = 0;
        const uint32_t F = set->frame_count;
        for (uint32_t f = 0; f < F; f++) {
            const vyr_frame_meta_s* frame = &set->frames.data[f];
            // Frame 0 wraps to the last frame: with 20 frames it is checked against frame 19. This
            // only comes into play for a loop, as frame 0 of a straight recording has no links.
            // With no frames the loop body doesn't run, so F - 1 is not used as an index.
            const vyr_frame_meta_s* previous = &set->frames.data[f ? f - 1 : F - 1];
            for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
                // index_offset counts from the start of the whole set, not from the start of the
                // frame, so k indexes the row arrays directly.
                for (uint32_t k = frame->index_offset[layer]; k < frame->index_offset[layer] + frame->sprite_count[layer]; k++) {
                    const uint32_t link = rows->instances[k].captured_index;
                    if (link == kRecordingNoLink) continue;
                    linked++;
                    // These are EXPECT_ checks because the fatal ASSERT_ forms need a function
                    // that returns void, and this one returns a count.
                    EXPECT_GE(link, previous->index_offset[layer]) << "frame " << f << " row " << k;
                    EXPECT_LT(link, previous->index_offset[layer] + previous->sprite_count[layer]) << "frame " << f << " row " << k;
                    EXPECT_EQ(rows->capture_records[link].uid, rows->capture_records[k].uid) << "frame " << f << " row " << k;
                    // Ages are compared for recorded frames only. At half speed one compressed
                    // frame stands for two recorded ones, so linked rows there need not be exactly
                    // one frame apart in age, and just the uid is checked.
                    if (one_frame_earlier) {
                        EXPECT_EQ(rows->capture_records[link].frames_alive + 1, rows->capture_records[k].frames_alive) << "frame " << f << " row " << k;
                    }
                }
            }
        }
        return linked;
    }

    test_kit::SpriteRecords records;
};

// Runs the same checks at full speed, where the record stays uncompressed, and at half speed,
// where 24 recorded frames become 12. The recorded set must have the same shape in both rounds;
// the compressed set is examined in the second.
TEST_F(SpriteRecording, RecordingTwiceGivesTheSameBytesAndLinksEveryParticleToItsLastFrame) {
    vyr_effect_descriptor_s* effect = Fountain("Fountain", 3, 150.0f, 300.0f, 40.0f);
    for (float speed : {1.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        vyr_sprite_data_settings_s a = Settings(24), b = Settings(24);
        a.playback_speed = b.playback_speed = speed;
        vyr_sprite_data_s* first = Record(effect, &a);
        vyr_sprite_data_s* second = Record(effect, &b);
        ASSERT_EQ(first->recorded.frame_count, 24u);
        ASSERT_EQ(a.frames, 24u);
        // The length is the same for both speeds: 24 frames of 20 ms and 12 frames of 40 ms both
        // make 480 ms.
        EXPECT_FLOAT_EQ(a.animation_length_in_time, 24 * 20.0f) << "12 windows of 40 ms when compressed";
        // Keeps the byte comparisons from passing on nearly empty records. Three emitters at 150 a
        // second with 300 ms of life settle at about 135 particles, so 24 frames hold far more
        // than 100 rows.
        ASSERT_GT(first->recorded.total_sprites, 100u);
        // Pins the number of bytes reported for a sprite, so a change to what the recorder counts
        // per row shows up here.
        EXPECT_EQ(first->recorded.total_memory_for_sprites, first->recorded.total_sprites * 48u);
        ASSERT_EQ(first->recorded_sprites.size, first->recorded.total_sprites);
        EXPECT_TRUE(RecordedBytes(first) == RecordedBytes(second));
        EXPECT_TRUE(CompressedBytes(first) == CompressedBytes(second));
        EXPECT_EQ(vyr__sprite_data_compressed(first), speed < 1.0f);

        // Layers are contiguous and frames follow each other.
        uint32_t running = 0;
        // running carries the end of one layer into the start of the next, across frames too, so a
        // gap or an overlap fails at once. A frame that starts at row 10 with layers of 3 and 2
        // rows covers 10 to 13 and 13 to 15, and the next frame must start at 15.
        for (uint32_t f = 0; f < first->recorded.frame_count; f++) {
            const vyr_frame_meta_s* frame = &first->recorded.frames.data[f];
            EXPECT_EQ(frame->frame_start, running);
            for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
                // The offset and the end index form a half-open range, so an empty layer has both
                // at the same row.
                EXPECT_EQ(vyr_SpriteDataIndexOffset(first, f, layer), running);
                running += frame->sprite_count[layer];
                EXPECT_EQ(vyr_SpriteDataEndIndex(first, f, layer), running);
            }
        }
        EXPECT_EQ(running, first->recorded.total_sprites);

        // Every particle alive for more than a frame is linked to itself one frame earlier.
        const vyr_sprite_data_soa_s* rows = &first->recorded_sprite_arrays;
        uint32_t born = 0;
        for (uint32_t k = 0; k < first->recorded_sprites.size; k++) {
            if (rows->capture_records[k].frames_alive == 0) born++;
            // Rows before the start of frame 1 belong to frame 0 and have no earlier frame to
            // name. Rows of age 0 are newborn, so they are left out as well.
            if (rows->capture_records[k].frames_alive > 0 && k >= first->recorded.frames.data[1].frame_start) {
                EXPECT_NE(rows->instances[k].captured_index, kRecordingNoLink) << "row " << k;
            }
        }
        EXPECT_GT(born, 0u);
        const uint32_t linked = ExpectLinksNameTheSameParticle(&first->recorded, rows, true);
        // With 300 ms of life at 20 ms a frame a particle shows in about 15 frames, and only its
        // first row lacks a link, so well over half of the rows must be linked.
        EXPECT_GT(linked, first->recorded.total_sprites / 2);
        if (speed < 1.0f) {
            EXPECT_EQ(first->compressed.frame_count, 12u);
            // The frames array holds one record more than frame_count. Loops over a compressed set
            // therefore run to frame_count, not to frames.size.
            EXPECT_EQ(first->compressed.frames.size, 13u);
            EXPECT_EQ(b.frames_after_compression, 12u);
            ExpectLinksNameTheSameParticle(&first->compressed, &first->compressed_sprite_arrays, false);
            // The uid index the link jobs use finds what the plain search over every row finds.
            const uint32_t n = first->compressed_sprites.size;
            std::vector<uint32_t> indexed(n);
            // The links have to be copied first, because the linking call below writes its result
            // into the same rows.
            for (uint32_t k = 0; k < n; k++) indexed[k] = first->compressed_sprite_arrays.instances[k].captured_index;
            // The index must be gone from the finished record. If it were still set, the calls
            // below could use it again and the two results would not be independent.
            ASSERT_EQ(first->link_index, nullptr);
            for (uint32_t f = 0; f < first->compressed.frame_count; f++) {
                vyr__link_sprite_data_captured_indexes(first->compressed_sprite_arrays.instances, f, first);
            }
            for (uint32_t k = 0; k < n; k++) ASSERT_EQ(first->compressed_sprite_arrays.instances[k].captured_index, indexed[k]) << "row " << k;
        } else {
            // Without compression the field is still written and equals the recorded frame count.
            EXPECT_EQ(b.frames_after_compression, 24u);
        }
    }
}

// Both recordings run on the same stage with the same seed, so the test also shows that the first
// leaves nothing behind that changes the second. Half speed brings the compression and its link
// jobs into the comparison.
TEST_F(SpriteRecording, ARecordingOnWorkersIsTheSameAsOneInline) {
    vyr_effect_descriptor_s* effect = Fountain("Workers", 2, 400.0f, 400.0f, 30.0f);
    vyr_sprite_data_settings_s a = Settings(20), b = Settings(20);
    a.playback_speed = b.playback_speed = 0.5f;
    vyr_sprite_data_s* inline_record = Record(effect, &a);
    // The order matters: the stage works inline until this call, so the reference has to be
    // recorded before it.
    StartWorkers(3);
    vyr_sprite_data_s* worker_record = Record(effect, &b);
    EXPECT_TRUE(RecordedBytes(inline_record) == RecordedBytes(worker_record));
    EXPECT_TRUE(CompressedBytes(inline_record) == CompressedBytes(worker_record));
}

// The capture set alternates with the output buffer on a stage that keeps its previous instances,
// and stays put on one that does not: the record is the same.
TEST_F(SpriteRecording, AStageWithoutAPreviousBufferRecordsTheSame) {
    vyr_effect_descriptor_s* effect = Fountain("Parity", 2, 200.0f, 300.0f, 40.0f);
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 8;
    info.max_emitters = 8;
    info.max_particles = 5000;
    // The property under test. The instance capacity and the other limits only have to be large
    // enough for two emitters at 200 a second.
    info.keep_previous_instances = 0;
    vyr_stage_s* single = KeptStage(info);
    ASSERT_NE(single, nullptr);
    // Confirms that the fixture's stage does keep its previous instances. Otherwise both
    // recordings would take the same path and the comparison would prove nothing.
    ASSERT_TRUE(vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES);
    vyr_sprite_data_settings_s a = Settings(12, VYR_SPRITE_DATA_LOOP), b = Settings(12, VYR_SPRITE_DATA_LOOP);
    vyr_sprite_data_s* kept = Record(effect, &a);
    vyr_sprite_data_s* plain = Record(effect, &b, single);
    // Two empty records would also compare equal, so at least one row is required first.
    ASSERT_GT(kept->recorded.total_sprites, 0u);
    EXPECT_TRUE(RecordedBytes(kept) == RecordedBytes(plain));
}

TEST_F(SpriteRecording, SeedsOffsetsAndLeadingEmptyTicks) {
    vyr_effect_descriptor_s* effect = Fountain("Offsets", 1, 100.0f, 200.0f, 40.0f);
    // Seed 0 is taken as 0xFFFFFFFF.
    vyr_sprite_data_settings_s zero = Settings(10), ones = Settings(10);
    zero.seed = 0;
    ones.seed = 0xFFFFFFFFu;
    vyr_sprite_data_s* a = Record(effect, &zero);
    vyr_sprite_data_s* b = Record(effect, &ones);
    EXPECT_TRUE(RecordedBytes(a) == RecordedBytes(b));

    // Ten ticks pass before frame 0, whose rows then have no earlier row.
    vyr_sprite_data_settings_s offset = Settings(10);
    // Ten ticks of 20 ms are 200 ms, one whole particle life. At 100 particles a second about 20
    // are alive by then, comfortably above the 10 asked for below.
    offset.frame_offset = 10;
    vyr_sprite_data_s* late = Record(effect, &offset);
    ASSERT_EQ(late->recorded.frame_count, 10u);
    const vyr_frame_meta_s* first = &late->recorded.frames.data[0];
    EXPECT_GT(first->total_sprites, 10u) << "200 ms of particles are already alive";
    // Frame 0 starts at row 0, so its row count also serves as the end index. These particles are
    // older than a frame, yet the ticks before the recording were not kept, so there is no row to
    // link to.
    for (uint32_t k = 0; k < first->total_sprites; k++) EXPECT_EQ(late->recorded_sprite_arrays.instances[k].captured_index, kRecordingNoLink);

    // An effect that shows nothing for its first ticks: frame 0 is its first visible tick.
    vyr_effect_descriptor_s* delayed = Fountain("Delayed", 1, 100.0f, 200.0f, 40.0f);
    // 100 ms is five ticks of 20 ms. They must not turn into empty frames, and the record must
    // still hold all six frames asked for.
    delayed->children.data[0]->common.delay_spawning = 100.0f;
    vyr_sprite_data_settings_s settings = Settings(6);
    vyr_sprite_data_s* record = Record(delayed, &settings);
    ASSERT_EQ(record->recorded.frame_count, 6u);
    for (uint32_t f = 0; f < 6; f++) EXPECT_GT(record->recorded.frames.data[f].total_sprites, 0u) << "frame " << f;
    // Age 0 in the rows of frame 0 shows that the recording began on the first visible tick. Had
    // one been skipped, older rows would be found here.
    for (uint32_t k = 0; k < record->recorded.frames.data[0].total_sprites; k++) {
        EXPECT_EQ(record->recorded_sprite_arrays.capture_records[k].frames_alive, 0u);
    }
}

// Each pair holds the rate asked for and the rate expected back: 20 is raised to 30, 500 is
// lowered to 240, and 90 stays. The length depends on the rate argument alone, so 5 frames at 60 a
// second take about 83.3 ms in all three rounds.
TEST_F(SpriteRecording, FrameRateSettingsAreClampedWhileTheArgumentSetsTheFrame) {
    vyr_effect_descriptor_s* effect = Fountain("Rates", 1, 100.0f, 200.0f, 40.0f);
    for (const auto& rates : {std::pair<float, float>{20.0f, 30.0f}, {500.0f, 240.0f}, {90.0f, 90.0f}}) {
        vyr_sprite_data_settings_s settings = Settings(5);
        settings.recording_frame_rate = rates.first;
        vyr_sprite_data_s record;
        // A record must be zeroed before it is first recorded into, as its block pointers would
        // otherwise be garbage. This one lives on the stack, outside the records member, so each
        // round also frees it by hand.
        memset((void*)&record, 0, sizeof(record));
        vyr__record_sprite_data(stage, effect, &settings, &record, 60.0f, nullptr, nullptr);
        EXPECT_EQ(settings.recording_frame_rate, rates.second);
        EXPECT_NEAR(record.recorded.animation_length_in_time, 5 * 1000.0f / 60.0f, 0.01f);
        vyr__free_sprite_data(&record);
    }
}

TEST_F(SpriteRecording, AutomaticFramesRecordAFiniteEffectToItsFirstEmptyTick) {
    vyr_effect_descriptor_s* effect = Fountain("Burst", 1, 200.0f, 150.0f, 40.0f);
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    // 200 particles a second for 100 ms, then none.
    vyr_graph_s* amount = vyr__get_effect_graph_by_index(emitter, vyr_graph_base_amount - vyr_graph_property_emission_pitch);
    // Drops the points the fountain came with. The new ones hold 200 until 100 ms and fall to 0
    // within half a millisecond, which gives a sharp end to the spawning.
    amount->nodes.size = 0;
    test_kit::AddStraightPoints(amount, {{0.0f, 200.0f}, {100.0f, 200.0f}, {100.5f, 0.0f}, {2000.0f, 0.0f}});
    // Has to follow the edit of the points and come before the finite check and the recording,
    // which depend on the new amounts.
    vyr__update_all_library_graphs(library);
    ASSERT_TRUE(vyr__is_finite_effect(effect));
    // Three frames are far too few on purpose. Spawning for 100 ms plus 150 ms of life takes about
    // 250 ms, or some 12 frames, so the result shows that the automatic count replaced the one
    // given.
    vyr_sprite_data_settings_s settings = Settings(3, VYR_SPRITE_DATA_AUTO_SET_FRAMES);
    vyr_sprite_data_s* record = Record(effect, &settings);
    const uint32_t F = record->recorded.frame_count;
    ASSERT_GT(F, 4u) << "150 ms of life at 20 ms a frame, beyond the 3 frames asked";
    // The count found is written back, so later users of these settings see the real number of
    // frames.
    EXPECT_EQ(settings.frames, F);
    for (uint32_t f = 0; f + 1 < F; f++) EXPECT_GT(record->recorded.frames.data[f].total_sprites, 0u) << "frame " << f;
    EXPECT_EQ(record->recorded.frames.data[F - 1].total_sprites, 0u) << "the empty tick stays as the last frame";
}

TEST_F(SpriteRecording, ALoopOverlaysTheParticlesAliveAtItsEndOntoItsFirstFrames) {
    vyr_effect_descriptor_s* effect = Fountain("Loop", 2, 100.0f, 200.0f, 40.0f);
    vyr_sprite_data_settings_s straight = Settings(20), looped = Settings(20, VYR_SPRITE_DATA_LOOP);
    vyr_sprite_data_s* plain = Record(effect, &straight);
    vyr_sprite_data_s* loop = Record(effect, &looped);
    ASSERT_EQ(loop->recorded.frame_count, 20u);
    // The subtraction is unsigned: if the loop had fewer rows than the plain recording, the result
    // would wrap to a huge number. That would pass the check for more than 0 but fail the upper
    // bound after it, so both checks are needed.
    const uint32_t overlaid = loop->recorded.frames.data[0].total_sprites - plain->recorded.frames.data[0].total_sprites;
    EXPECT_GT(overlaid, 0u) << "the first frame also holds the particles that live on after the last frame";
    EXPECT_LE(overlaid, plain->recorded.frames.data[19].total_sprites) << "spawning stopped when the loop wrapped";
    // Particles live 200 ms, which is 10 frames, so those carried over the seam are gone well
    // before frame 15 and both recordings hold the same number of rows again.
    EXPECT_EQ(loop->recorded.frames.data[15].total_sprites, plain->recorded.frames.data[15].total_sprites) << "past the overlap";
    // Rows carried over the seam keep naming their particle in the last frame.
    ExpectLinksNameTheSameParticle(&loop->recorded, &loop->recorded_sprite_arrays, true);
    // Counts linked rows in frame 0. A straight recording has none there, so a positive count
    // comes from the loop joining its end to its start.
    uint32_t seam = 0;
    const vyr_frame_meta_s* first = &loop->recorded.frames.data[0];
    for (uint32_t k = first->frame_start; k < first->frame_start + first->total_sprites; k++) {
        if (loop->recorded_sprite_arrays.instances[k].captured_index != kRecordingNoLink) seam++;
    }
    EXPECT_GT(seam, 0u) << "frame 0 continues from the last frame";
}

TEST_F(SpriteRecording, StretchIsBakedFromTheMotionSinceTheLinkedRow) {
    vyr_effect_descriptor_s* effect = Fountain("Stretch", 1, 100.0f, 300.0f, 40.0f);
    vyr_sprite_data_settings_s settings = Settings(8);
    vyr_sprite_data_s* record = Record(effect, &settings);
    const vyr_sprite_data_soa_s* rows = &record->recorded_sprite_arrays;
    uint32_t baked = 0;
    for (uint32_t k = 0; k < record->recorded_sprites.size; k++) {
        const vyr_instance_s* row = &rows->instances[k];
        // Without an earlier row there is no motion to measure, so the stretch must be exactly 0.
        if (row->captured_index == kRecordingNoLink) {
            EXPECT_EQ(row->stretch, 0.0f);
            continue;
        }
        const vyr_instance_s* before = &rows->instances[row->captured_index];
        // The small amount added to z keeps the length above zero for a particle that did not
        // move, so the divisions below stay defined.
        const float dx = row->position[0] - before->position[0], dy = row->position[1] - before->position[1],
                    dz = row->position[2] - before->position[2] + 0.000001f;
        const float length = sqrtf(dx * dx + dy * dy + dz * dz);
        ASSERT_GT(length, 0.001f);
        // The direction is packed as three signed bytes, x in the lowest. The cast to int8_t
        // brings the sign back: 0x81 is read as -127 and gives -1.0. One step is 1/127, about
        // 0.008, so the tolerance of 0.02 leaves room for rounding.
        const int8_t ax = (int8_t)(row->alignment & 0xFF), ay = (int8_t)((row->alignment >> 8) & 0xFF), az = (int8_t)((row->alignment >> 16) & 0xFF);
        EXPECT_NEAR(ax / 127.0f, dx / length, 0.02f);
        EXPECT_NEAR(ay / 127.0f, dy / length, 0.02f);
        EXPECT_NEAR(az / 127.0f, dz / length, 0.02f);
        baked++;
    }
    // Rows without a link skip the direction checks, so this makes sure that enough rows went
    // through them.
    EXPECT_GT(baked, 10u);
}

TEST_F(SpriteRecording, TheLibraryKeepsOneRecordPerEffectAndAnEmptyEffectRecordsNothing) {
    vyr_effect_descriptor_s* effect = Fountain("Kept", 1, 100.0f, 200.0f, 40.0f);
    vyr_sprite_data_settings_s* settings = &library->sprite_data_settings.data[effect->sprite_data_settings];
    settings->frames = 6;
    // A null record sends the result to the library's own record for the effect. The second round
    // must reuse it, which is why the library still holds one record afterwards.
    for (int round = 0; round < 2; round++) vyr__record_sprite_data(stage, effect, settings, nullptr, 50.0f, nullptr, nullptr);
    ASSERT_EQ(library->sprite_data.size(), 1u);
    vyr_sprite_data_s* record = vyr__library_sprite_data(library, effect->path_hash, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->recorded.frame_count, 6u);
    // Two pointers name one block here, so code that frees or replaces the rows has to treat them
    // as one allocation.
    EXPECT_EQ(record->compressed_sprites.data, record->recorded_sprites.data) << "uncompressed: the block is shared";

    vyr_effect_descriptor_s* empty = Effect("Empty");
    vyr_sprite_data_settings_s nothing = Settings(4);
    vyr_sprite_data_s* none = Record(empty, &nothing);
    EXPECT_EQ(none->recorded.frame_count, 0u);
    EXPECT_EQ(none->recorded_sprites.data, nullptr);
    // The hold and capture flags must be cleared even when nothing was recorded. A hold left set
    // would make the stage drop its later updates.
    EXPECT_EQ(vyr__stage_flags(stage) & (VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON | VYR_STAGE_LOOPED_RECORDING), 0u);

    // More emitters than the stage has rows for: the effect cannot be added, the record stays
    // empty and the stage and descriptor are as they were.
    vyr_effect_descriptor_s* big = Fountain("TooBig", 9, 100.0f, 200.0f, 40.0f);
    // A distinctive value, so that a recording that changes the warm-up and gives up early without
    // putting it back is noticed. The settings below carry marker values for the same reason.
    big->warmup_time = 250.0f;
    vyr_sprite_data_settings_s refused = Settings(4, VYR_SPRITE_DATA_LOOP);
    refused.frames_after_compression = 2;
    refused.animation_length_in_time = 80.0f;
    vyr_sprite_data_s* empty_record = Record(big, &refused);
    EXPECT_EQ(empty_record->recorded.frame_count, 0u);
    EXPECT_EQ(empty_record->recorded.frames.size, 0u);
    EXPECT_EQ(big->warmup_time, 250.0f);
    // A recording that never ran leaves the effect's settings as they were: a frame count of 0
    // written back would make every later recording of the effect record nothing.
    EXPECT_EQ(refused.frames, 4u);
    EXPECT_EQ(refused.frames_after_compression, 2u);
    EXPECT_EQ(refused.animation_length_in_time, 80.0f);
    EXPECT_EQ(vyr__stage_flags(stage) & (VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON | VYR_STAGE_LOOPED_RECORDING), 0u);
    vyr_UpdateStage(stage, 20.0);
    EXPECT_EQ(stage->effect_states.size, 0u) << "cleared, and updated again once released";
}

// The two effects differ in the flag alone and use the same seed, so the recorded rows can be
// compared one by one. Positions are compared with a small tolerance and not as bytes.
TEST_F(SpriteRecording, AnEffectOfUserLocationsRecordsFromOneLocationAtTheOrigin) {
    vyr_effect_descriptor_s* plain = Fountain("Plain", 1, 100.0f, 200.0f, 40.0f);
    vyr_effect_descriptor_s* located = Fountain("Located", 1, 100.0f, 200.0f, 40.0f);
    located->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_sprite_data_settings_s a = Settings(8), b = Settings(8);
    const vyr_sprite_data_s* from_plain = Record(plain, &a);
    const vyr_sprite_data_s* from_located = Record(located, &b);
    ASSERT_EQ(from_located->recorded.frame_count, 8u) << "without a location the effect spawns nothing";
    // Has to be fatal: the loop below uses one index for both records, and a shorter one would be
    // read past its end.
    ASSERT_EQ(from_located->recorded.total_sprites, from_plain->recorded.total_sprites);
    for (uint32_t k = 0; k < from_located->recorded.total_sprites; k++) {
        const vyr_instance_s* row = &from_located->recorded_sprite_arrays.instances[k];
        const vyr_instance_s* reference = &from_plain->recorded_sprite_arrays.instances[k];
        EXPECT_NEAR(row->position[0], reference->position[0], 1e-4f) << "row " << k;
        EXPECT_NEAR(row->position[1], reference->position[1], 1e-4f) << "row " << k;
        EXPECT_NEAR(row->position[2], reference->position[2], 1e-4f) << "row " << k;
    }
}

TEST_F(SpriteRecording, ATemplateRecordsItsOwnCopyIntoTheLibrarysRecord) {
    vyr_effect_descriptor_s* effect = Fountain("Templated", 1, 100.0f, 200.0f, 40.0f);
    vyr_effect_template_s* effect_template = vyr_CreateEffectTemplate(library, effect->path.c_str());
    ASSERT_NE(effect_template, nullptr);
    vyr_effect_descriptor_s* copy = effect_template->effect;
    ASSERT_LT(copy->sprite_data_settings, library->sprite_data_settings.size);
    // The template call takes no settings, so the frame count is set in the library's entry for
    // the copy. The copy's own index and path hash are used throughout, not those of the original
    // effect.
    library->sprite_data_settings.data[copy->sprite_data_settings].frames = 5;
    vyr_RecordTemplateEffect(effect_template, stage, nullptr, 50.0f);
    const vyr_sprite_data_s* record = vyr__library_sprite_data(library, copy->path_hash, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->recorded.frame_count, 5u);
    EXPECT_GT(record->recorded.total_sprites, 0u);
    vyr_FreeEffectTemplate(effect_template);
}

TEST_F(SpriteRecording, TheCapturedInstanceTransformIsARowsPosition) {
    Add(Fountain("Live", 1, 200.0f, 300.0f, 40.0f));
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStage(stage, 20.0);
    // Row 2 is read below, so at least three instances must exist.
    ASSERT_GT(vyr_GetInstanceCount(stage), 2u);
    // The previous buffer when the stage keeps one, else the current one.
    const bool previous = (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) != 0;
    const vyr_instance_s* rows = (const vyr_instance_s*)stage->instances[previous ? 1 : 0].data;
    float out[3] = {-1.0f, -1.0f, -1.0f};
    // Bit 28 is set on top of row 2. If it were taken as part of the index, the row would lie far
    // outside the buffer and out would keep its -1 values.
    vyr_GetCapturedInstanceTransform(stage, nullptr, 2u | (1u << 28), out);
    EXPECT_EQ(memcmp(out, rows[2].position, sizeof(out)), 0) << "the layer bits are not part of the row";
    // An index past the buffer must leave the output alone, so the caller's earlier values remain.
    float untouched[3] = {7.0f, 7.0f, 7.0f};
    vyr_GetCapturedInstanceTransform(stage, nullptr, 100000u, untouched);
    EXPECT_EQ(untouched[0], 7.0f) << "a row past the buffer";
}

// Another thread keeps updating the stage while it records: its updates are dropped during the
// hold, and the record is the one a quiet stage gives.
TEST_F(SpriteRecording, RecordingWhileAnotherThreadUpdatesTheStage) {
    vyr_effect_descriptor_s* effect = Fountain("Busy", 2, 300.0f, 300.0f, 30.0f);
    vyr_sprite_data_settings_s quiet = Settings(16), busy = Settings(16);
    quiet.playback_speed = busy.playback_speed = 0.5f;
    vyr_sprite_data_s* expected = Record(effect, &quiet);
    // The reference is recorded first, without workers and without a second thread, so that it
    // really comes from a quiet stage.
    StartWorkers(2);
    std::atomic<bool> stop{false};
    std::thread updater([&] {
        while (!stop.load()) vyr_UpdateStage(stage, 16.0);
    });
    // Repeating the recording gives the two threads more chances to meet at different points. Only
    // EXPECT_ checks stand between starting the thread and joining it: a failing ASSERT_ would
    // return early, and destroying a thread that is still joinable ends the program.
    for (int round = 0; round < 3; round++) {
        vyr_sprite_data_s* got = Record(effect, &busy);
        EXPECT_TRUE(RecordedBytes(expected) == RecordedBytes(got));
        EXPECT_TRUE(CompressedBytes(expected) == CompressedBytes(got));
    }
    stop = true;
    updater.join();
}


// An update on another thread of a stage without worker threads applies the user spawn locations
// on its own thread. A recording that takes the stage meanwhile waits for that application to end
// before its own ticks apply them.
std::atomic<int> g_applying{0};
// Set once two threads have been inside the hook at the same moment, and kept until the next run
// resets it.
std::atomic<bool> g_applied_at_once{false};
// Serves two purposes: it tells the test that the update has reached the hook, and it limits the
// long wait to the updater's first call.
std::atomic<bool> g_updater_applying{false};
// Not atomic, but the updater writes it before it sets g_updater_applying, and the recording
// starts only after seeing that flag. The order must be kept, or the two threads would race on it.
std::thread::id g_updater;

// Stands in the apply step and notes overlaps. fetch_add returns the count before the addition, so
// anything but 0 means another thread is still inside. The updater's first call raises its flag
// and then sleeps 200 ms, which holds the step open while the recording tries to begin.
void SlowApply(vyr_stage_s*, float) {
    if (g_applying.fetch_add(1) != 0) g_applied_at_once = true;
    if (std::this_thread::get_id() == g_updater && !g_updater_applying.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    g_applying.fetch_sub(1);
}

TEST_F(SpriteRecording, ARecordingWaitsForAnInlineUpdateThatHasBegun) {
    vyr_effect_descriptor_s* effect = Fountain("Inline", 1, 100.0f, 200.0f, 40.0f);
    vyr_sprite_data_settings_s settings = Settings(4);
    g_applying = 0; // a repeated run starts from nothing seen
    g_applied_at_once = false;
    g_updater_applying = false;
    // Installed before the thread starts and removed after it is joined, so no update is running
    // when the pointer changes. It is global, and left in place it would also be called in later
    // tests.
    vyr__user_spawn_apply_hook = SlowApply;
    std::thread updater([&] {
        g_updater = std::this_thread::get_id();
        vyr_UpdateStage(stage, 16.0);
    });
    while (!g_updater_applying.load()) std::this_thread::yield();
    // Starts while the updater is asleep inside the hook, so a recording that did not wait would
    // enter the hook with the count already at 1 and set g_applied_at_once.
    Record(effect, &settings);
    updater.join();
    vyr__user_spawn_apply_hook = nullptr;
    EXPECT_TRUE(g_updater_applying.load());
    EXPECT_FALSE(g_applied_at_once.load()) << "the recording's ticks applied the locations while the update did";
    EXPECT_EQ(settings.frames, 4u);
}

// Every writer of a record's rows gives it a generation no record had before, so a copy of the rows
// (a GPU upload) can be checked by comparing one number: recording, recording again into the same
// record (same seed, same bytes, even the same blocks), compressing, relinking ribbons, freeing.
// Moving a record (byte copy, as the editor moves a finished recording into the library) keeps it.
TEST_F(SpriteRecording, EveryWriterOfTheRowsGivesTheRecordANewGeneration) {
    vyr_effect_descriptor_s* effect = Fountain("Generations", 2, 100.0f, 200.0f, 40.0f);
    vyr_sprite_data_settings_s settings = Settings(6);
    vyr_sprite_data_s* record = records.New();
    // Starts with 0, the number of a zeroed record, so that a writer leaving the field at 0 fails
    // as well.
    std::vector<uint64_t> seen = {0};
    // Compares with all the numbers seen so far and not just the last, so a counter that switched
    // between two values would be caught. The new number then joins the list.
    auto expect_new = [&](const char* writer) {
        SCOPED_TRACE(writer);
        for (uint64_t earlier : seen) EXPECT_NE(record->generation, earlier);
        seen.push_back(record->generation);
    };
    vyr__record_sprite_data(stage, effect, &settings, record, 50.0f, nullptr, nullptr);
    ASSERT_GT(record->recorded_sprites.size, 0u);
    expect_new("recorded");
    const std::vector<uint8_t> first = RecordedBytes(record);
    vyr__record_sprite_data(stage, effect, &settings, record, 50.0f, nullptr, nullptr);
    EXPECT_EQ(RecordedBytes(record), first) << "the same seed records the same rows";
    expect_new("recorded again");
    vyr_sprite_data_settings_s half = settings;
    half.playback_speed = 0.5f;
    vyr__compress_sprite_record(record, &half, nullptr, 20.0f, nullptr);
    EXPECT_TRUE(vyr__sprite_data_compressed(record));
    expect_new("compressed");
    vyr__compress_ribbon_record(record, record->recorded.frame_count, 20.0f);
    expect_new("ribbons compressed");
    vyr__ribbon_data_set_captured_indexes(record);
    expect_new("ribbons linked");
    half.playback_speed = 0.25f;
    vyr__record_sprite_data(stage, effect, &half, record, 50.0f, nullptr, nullptr);
    expect_new("recorded compressed");

    vyr_sprite_data_s moved;
    // Copies the pointers, not the rows, so both structs name the same blocks. Only one of them
    // may be freed; after that, moved is left with stale pointers and must not be used.
    memcpy((void*)&moved, (const void*)record, sizeof(moved));
    EXPECT_EQ(moved.generation, record->generation) << "a moved record holds the same rows";
    vyr__free_sprite_data(record);
    expect_new("freed");
    EXPECT_EQ(record->compressed_sprites.size, 0u);
    // A record zeroed and recorded at the same address never comes back to an earlier number.
    memset((void*)record, 0, sizeof(*record));
    vyr__free_sprite_data(record);
    expect_new("zeroed and cleared");
    vyr__record_sprite_data(stage, effect, &settings, record, 50.0f, nullptr, nullptr);
    expect_new("recorded into the zeroed record");

    // The library's own record: made, then recorded into.
    vyr_sprite_data_s* kept = vyr__library_sprite_data(library, effect->path_hash, true);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->generation, 0u);
    const uint64_t made = kept->generation;
    vyr__record_sprite_data(stage, effect, &settings, nullptr, 50.0f, nullptr, nullptr);
    // Looks the record up again, so the check is on what the library holds after the recording and
    // not on the earlier pointer.
    EXPECT_NE(vyr__library_sprite_data(library, effect->path_hash, false)->generation, made);
}

} // namespace
