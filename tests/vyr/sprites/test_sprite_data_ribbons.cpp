// Real ribbon effects recorded into sprite data and carried on to playback: the ribbons of every
// recorded frame are those a live stage shows tick by tick, their segment starts name their path's
// samples in the record's segments, every captured index names the same ribbon one frame earlier
// (also across the seam of a loop, over several laps and in a compressed set), a burst is recorded
// to its first empty tick, emitter-relative ribbons are recorded in world space, workers record what
// one thread records, and adding the record to an animation manager and writing and loading the
// package keep all of it. An effect with a GPU emitter records on the CPU while the stage is held.

#include <string.h>

#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/sprite_records.h"
#include "support/vyr/ribbon_fixture.h"
#include "support/vyr/graph_support.h"

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "gpu/gpu_particles.h"
#include "stage/stage_update.h"

namespace {

constexpr uint32_t kRibbonNoLink = VYR_SPRITE_DATA_NO_LINK;

class SpriteDataRibbons : public test_kit::RibbonStageTest {
protected:
    void TearDown() override {
        records.Free();
        for (vyr_animation_manager_s* m : managers) vyr_FreeAnimationManager(m);
        if (!managers.empty() && vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        managers.clear();
        vyr__free_dictionary(&vyrCurrentContext->data_types);
        RibbonStageTest::TearDown();
    }

    vyr_sprite_data_settings_s Settings(uint32_t frames, uint32_t flags = 0, float speed = 1.0f) {
        vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
        settings.frames = frames;
        settings.flags = flags;
        settings.seed = 5;
        settings.playback_speed = speed;
        return settings;
    }

    // Records at 50 frames a second (ticks of 20 ms, the fixture stage's step).
    vyr_sprite_data_s* Record(vyr_effect_descriptor_s* effect, vyr_sprite_data_settings_s* settings, vyr_stage_s* on = nullptr) {
        vyr_sprite_data_s* record = records.New();
        int32_t progress = -1;
        vyr__record_sprite_data(on ? on : stage, effect, settings, record, 50.0f, nullptr, &progress);
        return record;
    }

    vyr_animation_manager_s* Manager() {
        vyr_animation_manager_s* m = vyr_CreateAnimationManager(10, 1000);
        EXPECT_NE(m, nullptr);
        managers.push_back(m);
        return m;
    }

    // Live ribbons per tick of the effect running in a stage of its own from its first visible tick
    // (`first_tick`, counted from 0).
    std::vector<uint32_t> LiveCounts(vyr_effect_descriptor_s* effect, uint32_t ticks, uint32_t* first_tick = nullptr) {
        vyr_stage_s* live = NewStage(5000);
        Add(effect, live);
        std::vector<uint32_t> counts;
        for (uint32_t t = 0; counts.size() < ticks && t < ticks + 100; t++) {
            vyr_UpdateStage(live, 20.0);
            vyr_CompleteStageWork(live);
            const uint32_t n = LiveRibbons(live);
            if (n && counts.empty() && first_tick) *first_tick = t;
            if (n || !counts.empty()) counts.push_back(n);
        }
        return counts;
    }

    test_kit::SpriteRecords records;
    std::vector<vyr_animation_manager_s*> managers;
};

// A frame set's ribbons: every linked row names a row of the previous frame (the last before frame
// 0) with the same uid, one frame younger; every ribbon also shown in the previous frame is linked;
// no uid shows twice in one frame. Returns the linked rows.
uint32_t ExpectRibbonLinks(const vyr_sprite_data_metrics_s* set, const vyr_ribbon_data_soa_s* rows, uint32_t row_count, bool one_frame_earlier) {
    uint32_t linked = 0;
    const uint32_t F = set->frame_count;
    for (uint32_t f = 0; f < F; f++) {
        const vyr_ribbon_frame_meta_s& frame = set->ribbon_frames.data[f];
        const vyr_ribbon_frame_meta_s& previous = set->ribbon_frames.data[f ? f - 1 : F - 1];
        EXPECT_LE(frame.index_offset + frame.ribbon_count, row_count);
        std::map<uint32_t, uint32_t> before;
        for (uint32_t j = previous.index_offset; j < previous.index_offset + previous.ribbon_count; j++) before[rows->capture_records[j].uid] = j;
        std::set<uint32_t> seen;
        for (uint32_t k = frame.index_offset; k < frame.index_offset + frame.ribbon_count; k++) {
            const uint32_t uid = rows->capture_records[k].uid;
            EXPECT_TRUE(seen.insert(uid).second) << "frame " << f << " shows ribbon " << uid << " twice";
            const uint32_t link = rows->ribbons[k].captured_index;
            if (link == kRibbonNoLink) {
                EXPECT_EQ(before.count(uid), 0u) << "frame " << f << " row " << k << " is not linked";
                continue;
            }
            linked++;
            EXPECT_GE(link, previous.index_offset) << "frame " << f << " row " << k;
            EXPECT_LT(link, previous.index_offset + previous.ribbon_count) << "frame " << f << " row " << k;
            if (link >= row_count) continue;
            EXPECT_EQ(rows->capture_records[link].uid, uid) << "frame " << f << " row " << k;
            if (one_frame_earlier) {
                EXPECT_EQ(rows->capture_records[link].frames_alive + 1, rows->capture_records[k].frames_alive) << "frame " << f << " row " << k;
            }
        }
    }
    return linked;
}

// Effect "Trail": R, 50 ribbons a second living 100 ms with 4 segments, and S, 25 a second living
// 150 ms with 6 segments, so two buckets whose runs of segments follow each other in the record.
TEST_F(SpriteDataRibbons, RecordedRibbonsAreTheLiveStagesFrameByFrameOnTheirOwnPaths) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Trail", 50.0f, 100.0f, 4);
    vyr_effect_descriptor_s* second = Ribbon(effect, "S", 25.0f, 150.0f, 6);
    vyr_effect_descriptor_s* ribbon_descriptors[2] = {effect->children.data[0], second};
    const std::vector<uint32_t> live = LiveCounts(effect, 12);
    vyr_sprite_data_settings_s settings = Settings(12);
    vyr_sprite_data_s* record = Record(effect, &settings);

    const vyr_sprite_data_metrics_s* set = &record->recorded;
    ASSERT_EQ(set->frame_count, 12u);
    ASSERT_EQ(set->ribbon_frames.size, 12u);
    uint32_t total = 0;
    for (uint32_t f = 0; f < 12; f++) {
        EXPECT_EQ(set->ribbon_frames.data[f].ribbon_count, live[f]) << "frame " << f;
        EXPECT_EQ(set->ribbon_frames.data[f].index_offset, total);
        EXPECT_EQ(set->ribbon_frames.data[f].captured_offset, total);
        total += set->ribbon_frames.data[f].ribbon_count;
    }
    EXPECT_EQ(set->total_ribbons, total);
    EXPECT_EQ(record->recorded_ribbons.size, total);
    EXPECT_EQ(set->total_memory_for_ribbons, total * 80u);

    // Each emitter's segment start names its own path's samples in the record's segments.
    uint32_t runs = 0;
    for (vyr_effect_descriptor_s* ribbon : ribbon_descriptors) {
        const uint32_t slot = ribbon->common.emitter_properties;
        ASSERT_LT(slot, record->ribbon_segment_starts.size);
        const uint32_t first = record->ribbon_segment_starts.data[slot];
        const uint32_t n = vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count;
        ASSERT_LE(first + n, record->ribbon_segments.size);
        std::vector<vyr_ribbon_segment_s> expected((n + 3) / 4 * 4);
        vyr__sample_path_into_segments(vyr__get_library_path(library, ribbon->common.path), expected.data(), n);
        EXPECT_EQ(0, memcmp(record->ribbon_segments.data + first, expected.data(), n * sizeof(vyr_ribbon_segment_s))) << ribbon->name.text;
        runs += n;
        for (uint32_t k = 0; k < total; k++) {
            if (record->recorded_ribbon_arrays.capture_records[k].properties_slot != slot) continue;
            EXPECT_EQ(record->recorded_ribbon_arrays.ribbons[k].segment_start, first) << "row " << k;
            EXPECT_FLOAT_EQ(record->recorded_ribbon_arrays.weights[k], 1.0f);
        }
    }
    EXPECT_EQ(record->ribbon_segments.size, runs);
    EXPECT_NE(record->ribbon_segment_starts.data[ribbon_descriptors[0]->common.emitter_properties],
              record->ribbon_segment_starts.data[second->common.emitter_properties]);

    // Played as recorded: the compressed set shares the rows and links each ribbon one frame back.
    EXPECT_EQ(record->compressed_ribbons.data, record->recorded_ribbons.data);
    EXPECT_EQ(record->compressed.frame_count, 12u);
    uint32_t born = 0;
    for (uint32_t k = 0; k < total; k++) born += record->recorded_ribbon_arrays.capture_records[k].frames_alive == 1;
    EXPECT_EQ(ExpectRibbonLinks(&record->compressed, &record->compressed_ribbon_arrays, total, true), total - born)
        << "every ribbon is linked but in the frame it was born";
}

// A looped recording of ribbons and sprites: the ribbons alive when the loop wraps are laid over the
// first frames, each frame shows every ribbon once, and the first frame links to the last, for the
// sprites as for the ribbons.
TEST_F(SpriteDataRibbons, ALoopLaysTheLastRibbonsOverTheFirstFramesAndLinksAcrossTheSeam) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Trail", 50.0f, 100.0f, 4);
    Ribbon(effect, "S", 25.0f, 150.0f, 6);
    vyr_effect_descriptor_s* sparks = Emitter(effect, "P", 100.0f);
    SetGraph(sparks, vyr_graph_base_life, 90.0f);
    SetGraph(sparks, vyr_graph_variation_life, 0.0f);
    vyr__update_emitter_max_life(sparks);
    vyr__update_all_library_graphs(library);
    vyr_sprite_data_settings_s once = Settings(10);
    const vyr_sprite_data_s* unlooped = Record(effect, &once);
    ASSERT_EQ(unlooped->recorded.frame_count, 10u);
    for (uint32_t extra : {0u, 3u, 14u}) {
    SCOPED_TRACE(extra);
    vyr_sprite_data_settings_s settings = Settings(10, VYR_SPRITE_DATA_LOOP);
    settings.extra_frames_count = extra;
    vyr_sprite_data_s* record = Record(effect, &settings);

    const vyr_sprite_data_metrics_s* set = &record->compressed;
    ASSERT_EQ(set->frame_count, 10u);
    uint32_t total = 0;
    for (uint32_t f = 0; f < 10; f++) {
        EXPECT_GE(set->ribbon_frames.data[f].ribbon_count, unlooped->recorded.ribbon_frames.data[f].ribbon_count) << "frame " << f;
        total += set->ribbon_frames.data[f].ribbon_count;
    }
    EXPECT_GT(set->ribbon_frames.data[0].ribbon_count, unlooped->recorded.ribbon_frames.data[0].ribbon_count) << "the last ribbons live on into the first frames";
    EXPECT_EQ(total, record->compressed_ribbons.size);
    const vyr_ribbon_frame_meta_s& first = set->ribbon_frames.data[0];
    const vyr_ribbon_frame_meta_s& last = set->ribbon_frames.data[9];
    uint32_t across = 0;
    for (uint32_t k = first.index_offset; k < first.index_offset + first.ribbon_count; k++) {
        const uint32_t link = record->compressed_ribbon_arrays.ribbons[k].captured_index;
        across += link != kRibbonNoLink && link >= last.index_offset && link < last.index_offset + last.ribbon_count;
    }
    EXPECT_GT(across, 0u);
    ExpectRibbonLinks(set, &record->compressed_ribbon_arrays, total, true);

    // The sprites of the same loop. (A particle past its own life but not yet past the emitter's
    // longest one is still drawn once, without a link.)
    uint32_t sprites_across = 0, sprites = 0, sprites_linked = 0;
    const vyr_sprite_data_soa_s* rows = &record->compressed_sprite_arrays;
    for (uint32_t f = 0; f < 10; f++) {
        const vyr_frame_meta_s& frame = set->frames.data[f];
        const vyr_frame_meta_s& previous = set->frames.data[f ? f - 1 : 9];
        EXPECT_GT(frame.total_sprites, 0u);
        for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) {
            std::map<uint32_t, uint32_t> before;
            for (uint32_t j = previous.index_offset[l]; j < previous.index_offset[l] + previous.sprite_count[l]; j++) before[rows->capture_records[j].uid] = j;
            for (uint32_t k = frame.index_offset[l]; k < frame.index_offset[l] + frame.sprite_count[l]; k++) {
                const uint32_t link = rows->instances[k].captured_index;
                const auto found = before.find(rows->capture_records[k].uid);
                sprites++;
                if (found == before.end()) {
                    EXPECT_EQ(link, kRibbonNoLink) << "frame " << f << " row " << k;
                    continue;
                }
                if (link == kRibbonNoLink) continue;
                sprites_linked++;
                EXPECT_EQ(link, found->second) << "frame " << f << " row " << k;
                EXPECT_EQ(rows->capture_records[found->second].frames_alive + 1, rows->capture_records[k].frames_alive);
                sprites_across += f == 0;
            }
        }
    }
    EXPECT_GT(sprites_across, 0u);
    EXPECT_GT(sprites_linked, sprites / 2);
    }
}

// Played at half speed: each compressed frame holds the ribbons of the first recorded frame of its
// window, linked to the same ribbons in the compressed frame before.
TEST_F(SpriteDataRibbons, HalfSpeedKeepsTheFirstFrameOfEveryWindowLinkedToTheOneBefore) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Trail", 50.0f, 100.0f, 4);
    Ribbon(effect, "S", 25.0f, 150.0f, 6);
    vyr_sprite_data_settings_s settings = Settings(12, 0, 0.5f);
    vyr_sprite_data_s* record = Record(effect, &settings);

    ASSERT_NE(record->compressed_ribbons.data, record->recorded_ribbons.data);
    const vyr_sprite_data_metrics_s* set = &record->compressed;
    ASSERT_EQ(set->frame_count, 6u);
    EXPECT_EQ(settings.frames_after_compression, 6u);
    ASSERT_EQ(set->ribbon_frames.size, 7u);
    uint32_t total = 0;
    for (uint32_t c = 0; c < 6; c++) {
        const vyr_ribbon_frame_meta_s& window = set->ribbon_frames.data[c];
        const vyr_ribbon_frame_meta_s& from = record->recorded.ribbon_frames.data[2 * c];
        EXPECT_EQ(window.index_offset, total);
        ASSERT_GE(window.ribbon_count, from.ribbon_count);
        for (uint32_t i = 0; i < from.ribbon_count; i++) {
            EXPECT_EQ(record->compressed_ribbon_arrays.capture_records[window.index_offset + i].uid,
                      record->recorded_ribbon_arrays.capture_records[from.index_offset + i].uid);
        }
        total += window.ribbon_count;
    }
    EXPECT_EQ(set->total_ribbons, total);
    EXPECT_EQ(record->compressed_ribbons.size, total);
    EXPECT_EQ(set->total_memory_for_ribbons, (uint32_t)record->compressed_ribbons.block_bytes);
    EXPECT_GT(ExpectRibbonLinks(set, &record->compressed_ribbon_arrays, total, false), total / 2);
    for (uint32_t k = 0; k < total; k++) {
        const uint32_t link = record->compressed_ribbon_arrays.ribbons[k].captured_index;
        if (link != kRibbonNoLink) {
            EXPECT_EQ(record->compressed_ribbon_arrays.capture_records[link].frames_alive + 2, record->compressed_ribbon_arrays.capture_records[k].frames_alive);
        }
    }
}

// Two ribbon effects added to a manager after a sprite effect (the second played at half speed),
// written as a package and loaded back:
// every row keeps its links and its path run, the per-frame counts per ribbon emitter add up to the
// frame's ribbons, and a played instance shows the recorded frames.
TEST_F(SpriteDataRibbons, AddedToAManagerWrittenAndLoadedTheRibbonsKeepTheirLinksAndPaths) {
    vyr_effect_descriptor_s* sparks = Fountain("Sparks", 1, 100.0f, 200.0f, 2.0f);
    vyr_effect_descriptor_s* first = RibbonEffect("Trail", 50.0f, 100.0f, 4);
    vyr_effect_descriptor_s* second = RibbonEffect("Wake", 40.0f, 120.0f, 3);
    Ribbon(second, "S", 25.0f, 150.0f, 6);
    vyr_effect_descriptor_s* sparks_of_second = Emitter(second, "P", 100.0f);
    (void)sparks_of_second;
    vyr__update_all_library_graphs(library);
    for (vyr_effect_descriptor_s* e : {sparks, first, second}) library->sprite_data_settings.data[e->sprite_data_settings].frames = 8;
    library->sprite_data_settings.data[second->sprite_data_settings].frames = 16;
    library->sprite_data_settings.data[second->sprite_data_settings].playback_speed = 0.5f; // played from a compressed set

    vyr_animation_manager_s* manager = Manager();
    for (vyr_effect_descriptor_s* e : {sparks, first, second}) vyr_AddSpriteData(manager, e, stage, nullptr, nullptr);
    ASSERT_EQ(manager->sprite_data.size(), 3u);
    ASSERT_EQ(manager->ribbon_properties.size, 3u);

    auto check = [&](vyr_animation_manager_s* m, vyr_effect_descriptor_s* e) {
        const uint32_t at = m->sprite_data.GetIndex(e->path_hash);
        ASSERT_LT(at, m->sprite_data.data.size);
        const vyr_sprite_data_metrics_s& kept = m->sprite_data.data.data[at];
        const vyr_sprite_data_s* lib = vyr__library_sprite_data(library, e->path_hash, false);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(kept.frame_count, 8u);
        ASSERT_EQ(kept.total_ribbons, lib->compressed.total_ribbons);
        const uint32_t e_rows = kept.ribbon_property_count;
        ASSERT_EQ(kept.property_rows.size, kept.ribbon_frames.size * e_rows);
        for (uint32_t f = 0; f < kept.frame_count; f++) {
            const vyr_frame_meta_s& frame = kept.frames.data[f];
            const vyr_frame_meta_s& previous = kept.frames.data[f ? f - 1 : kept.frame_count - 1];
            ASSERT_LE(frame.index_offset[3] + frame.sprite_count[3], m->sprite_rows.size);
            for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; l++) {
                for (uint32_t k = frame.index_offset[l]; k < frame.index_offset[l] + frame.sprite_count[l]; k++) {
                    const uint32_t link = m->sprite_rows.data[k].captured_index;
                    if (link == kRibbonNoLink) continue;
                    EXPECT_GE(link, previous.index_offset[l]) << e->name.text << " frame " << f;
                    EXPECT_LT(link, previous.index_offset[l] + previous.sprite_count[l]) << e->name.text << " frame " << f;
                }
            }
            if (!kept.total_ribbons) continue;
            const vyr_ribbon_frame_meta_s& rf = kept.ribbon_frames.data[f];
            const vyr_ribbon_frame_meta_s& rp = kept.ribbon_frames.data[f ? f - 1 : kept.frame_count - 1];
            uint32_t per_row = 0;
            for (uint32_t j = 0; j < e_rows; j++) per_row += kept.property_rows.data[f * e_rows + j];
            EXPECT_EQ(per_row, rf.ribbon_count) << e->name.text << " frame " << f;
            ASSERT_LE(rf.index_offset + rf.ribbon_count, m->ribbon_rows.size);
            for (uint32_t k = rf.index_offset; k < rf.index_offset + rf.ribbon_count; k++) {
                const vyr_ribbon_data_s& row = m->ribbon_rows.data[k];
                const vyr_ribbon_data_s& source = lib->compressed_ribbon_arrays.ribbons[k - kept.ribbon_start_offset];
                const uint32_t property = row.playback >> 16;
                ASSERT_GE(property, kept.ribbon_property_start);
                ASSERT_LT(property, kept.ribbon_property_start + e_rows);
                EXPECT_EQ(row.playback & 0xFFFFu, 65535u);
                // The run of the ribbon's path, as the property row names it too.
                const vyr_animation_ribbon_properties_s& p = m->ribbon_properties.data[property];
                EXPECT_EQ(row.segment_start, p.segment_start) << e->name.text << " frame " << f;
                ASSERT_LE(row.segment_start + p.path_segment_count, m->ribbon_segments.size);
                EXPECT_EQ(0, memcmp(&m->ribbon_segments.data[row.segment_start], &lib->ribbon_segments.data[source.segment_start],
                                    p.path_segment_count * sizeof(vyr_ribbon_segment_s)));
                if (row.captured_index == kRibbonNoLink) continue;
                EXPECT_GE(row.captured_index, rp.index_offset) << e->name.text << " frame " << f;
                EXPECT_LT(row.captured_index, rp.index_offset + rp.ribbon_count) << e->name.text << " frame " << f;
                EXPECT_EQ(row.captured_index - kept.ribbon_start_offset, source.captured_index);
            }
        }
    };
    for (vyr_effect_descriptor_s* e : {sparks, first, second}) check(manager, e);
    EXPECT_GT(manager->sprite_data.data.data[manager->sprite_data.GetIndex(second->path_hash)].ribbon_start_offset, 0u);
    EXPECT_GT(manager->sprite_data.data.data[manager->sprite_data.GetIndex(second->path_hash)].ribbon_segment_start_offset, 0u);

    // Played: an instance of the second effect shows frame 1 on its first update, ribbons and all.
    const int32_t instance = vyr_AddAnimationInstanceByKey(manager, second->path_hash, 0);
    ASSERT_NE(instance, -1);
    vyr_UpdateAnimationManager(manager, 1.0f);
    const vyr_sprite_data_metrics_s& played = manager->sprite_data.data.data[manager->sprite_data.GetIndex(second->path_hash)];
    const vyr_animation_instance_s* shown = vyr_GetAnimationInstance(manager, instance);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ribbon_count, played.ribbon_frames.data[1].ribbon_count);
    EXPECT_EQ(shown->ribbon_start, played.ribbon_frames.data[1].index_offset);
    EXPECT_EQ(shown->sprite_start, played.frames.data[1].index_offset[0]);
    uint32_t grouped = 0;
    for (const vyr_animation_ribbon_group_s& group : manager->ribbon_groups) grouped += group.ribbon_count;
    EXPECT_EQ(grouped, shown->ribbon_count);

    // Written and loaded back.
    vyr_sprite_data_save_info_s info;
    memset((void*)&info, 0, sizeof(info));
    vyr_stream_s* image = vyr_BuildSpriteDataPackage(manager, &info);
    ASSERT_NE(image, nullptr);
    vyr_animation_manager_s* back = Manager();
    EXPECT_EQ(vyr_LoadSpriteDataFromMemory(image->data, image->size, back, nullptr, nullptr), VYR_SPRITE_DATA_NO_SHAPE_LOADER);
    vyr__free_stream(image);
    ASSERT_EQ(back->sprite_rows.size, manager->sprite_rows.size);
    EXPECT_EQ(0, memcmp(back->sprite_rows.data, manager->sprite_rows.data, manager->sprite_rows.size * sizeof(vyr_instance_s)));
    ASSERT_EQ(back->ribbon_rows.size, manager->ribbon_rows.size);
    EXPECT_EQ(0, memcmp(back->ribbon_rows.data, manager->ribbon_rows.data, manager->ribbon_rows.size * sizeof(vyr_ribbon_data_s)));
    ASSERT_EQ(back->ribbon_segments.size, manager->ribbon_segments.size);
    EXPECT_EQ(0, memcmp(back->ribbon_segments.data, manager->ribbon_segments.data, manager->ribbon_segments.size * sizeof(vyr_ribbon_segment_s)));
    ASSERT_EQ(back->ribbon_properties.size, manager->ribbon_properties.size);
    EXPECT_EQ(0, memcmp(back->ribbon_properties.data, manager->ribbon_properties.data, manager->ribbon_properties.size * sizeof(vyr_animation_ribbon_properties_s)));
    ASSERT_EQ(back->sprite_data.size(), 3u);
    for (const vyr_sprite_data_metrics_s& kept : manager->sprite_data.data) {
        vyr_hasher_s hasher;
        const uint32_t at = back->sprite_data.GetIndex(vyr_Hash(&hasher, kept.name.text, strlen(kept.name.text), 0));
        ASSERT_LT(at, back->sprite_data.data.size) << kept.name.text;
        const vyr_sprite_data_metrics_s& loaded = back->sprite_data.data.data[at];
        EXPECT_EQ(loaded.frame_count, kept.frame_count);
        EXPECT_EQ(loaded.start_offset, kept.start_offset);
        EXPECT_EQ(loaded.ribbon_start_offset, kept.ribbon_start_offset);
        EXPECT_EQ(loaded.ribbon_segment_start_offset, kept.ribbon_segment_start_offset);
        ASSERT_EQ(loaded.frames.size, kept.frames.size);
        for (uint32_t f = 0; f < kept.frames.size; f++) {
            EXPECT_EQ(0, memcmp(loaded.frames.data[f].index_offset, kept.frames.data[f].index_offset, sizeof(kept.frames.data[f].index_offset)));
            EXPECT_EQ(0, memcmp(loaded.frames.data[f].sprite_count, kept.frames.data[f].sprite_count, sizeof(kept.frames.data[f].sprite_count)));
        }
        ASSERT_EQ(loaded.ribbon_frames.size, kept.ribbon_frames.size);
        if (kept.ribbon_frames.size) {
            EXPECT_EQ(0, memcmp(loaded.ribbon_frames.data, kept.ribbon_frames.data, kept.ribbon_frames.size * sizeof(vyr_ribbon_frame_meta_s)));
        }
        ASSERT_EQ(loaded.property_rows.size, kept.property_rows.size);
        if (kept.property_rows.size) {
            EXPECT_EQ(0, memcmp(loaded.property_rows.data, kept.property_rows.data, kept.property_rows.size * sizeof(uint32_t)));
        }
    }
}

// A burst of ribbons recorded to its end: one frame per tick from the frame offset on, up to and
// including the first tick without ribbons; each frame holds the ribbons a live stage shows.
TEST_F(SpriteDataRibbons, AutomaticFramesRecordABurstOfRibbonsToItsFirstEmptyTick) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Burst", 50.0f, 70.0f, 4);
    vyr_graph_s* amount = vyr__get_effect_graph_by_index(effect->children.data[0], vyr_ribbon_graph_base_amount);
    amount->nodes.size = 0;
    test_kit::AddStraightPoints(amount, {{0.0f, 50.0f}, {100.0f, 50.0f}, {100.5f, 0.0f}, {2000.0f, 0.0f}});
    vyr__update_all_library_graphs(library);
    ASSERT_TRUE(vyr__is_finite_effect(effect));
    uint32_t first_tick = 0;
    std::vector<uint32_t> live = LiveCounts(effect, 40, &first_tick);
    while (!live.empty() && live.back() == 0) live.pop_back();
    live.push_back(0);

    for (uint32_t offset : {0u, 2u}) {
        SCOPED_TRACE(offset);
        vyr_sprite_data_settings_s settings = Settings(3, VYR_SPRITE_DATA_AUTO_SET_FRAMES);
        settings.frame_offset = offset;
        const vyr_sprite_data_s* record = Record(effect, &settings);
        const uint32_t F = record->recorded.frame_count;
        ASSERT_EQ(settings.frames, F);
        const uint32_t skipped = offset > first_tick ? offset - first_tick : 0u; // visible ticks the offset takes
        ASSERT_EQ(F, live.size() - skipped) << "the offset's ticks take no frame";
        for (uint32_t f = 0; f < F; f++) EXPECT_EQ(record->recorded.ribbon_frames.data[f].ribbon_count, live[f + skipped]) << "frame " << f;
        EXPECT_EQ(record->recorded.ribbon_frames.data[F - 1].ribbon_count, 0u) << "the empty tick stays as the last frame";
        ExpectRibbonLinks(&record->compressed, &record->compressed_ribbon_arrays, record->compressed_ribbons.size, true);
    }
}

// Ribbons of an emitter-relative emitter moved and turned by its transform are recorded in world
// space: where and as turned as the same emitter's ribbons in world space, without the relative flag.
TEST_F(SpriteDataRibbons, RibbonsRelativeToTheirEmitterAreRecordedInWorldSpace) {
    vyr_effect_descriptor_s* effect = Effect("Moved");
    vyr_effect_descriptor_s* world = Ribbon(effect, "W", 50.0f, 100.0f, 4);
    vyr_effect_descriptor_s* local = Ribbon(effect, "L", 50.0f, 100.0f, 4);
    local->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    for (vyr_effect_descriptor_s* r : {world, local}) {
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, r->common.transform_graph_list);
        vyr__clear_graph_to_one(&list->graphs.data[1], 0.8f); // turned
        vyr__clear_graph_to_one(&list->graphs.data[3], 2.0f); // and moved
        vyr__clear_graph_to_one(&list->graphs.data[5], -1.0f);
    }
    vyr__update_all_library_graphs(library);
    vyr_sprite_data_settings_s settings = Settings(4);
    const vyr_sprite_data_s* record = Record(effect, &settings);

    const vyr_ribbon_data_soa_s& rows = record->recorded_ribbon_arrays;
    for (uint32_t f = 0; f < record->recorded.frame_count; f++) {
        const vyr_ribbon_frame_meta_s& frame = record->recorded.ribbon_frames.data[f];
        const vyr_ribbon_data_s* of[2] = {nullptr, nullptr};
        for (uint32_t k = frame.index_offset; k < frame.index_offset + frame.ribbon_count; k++) {
            const uint32_t slot = rows.capture_records[k].properties_slot;
            if (!of[0] && slot == world->common.emitter_properties) of[0] = &rows.ribbons[k];
            if (!of[1] && slot == local->common.emitter_properties) of[1] = &rows.ribbons[k];
            EXPECT_EQ(rows.ribbons[k].flags, VYR_RIBBON_ROW_ALIVE >> 24) << "frame " << f << " row " << k;
        }
        ASSERT_TRUE(of[0] && of[1]) << "frame " << f;
        EXPECT_NEAR(of[0]->position[0], 2.0f, 1e-5f);
        EXPECT_NEAR(of[0]->position[2], -1.0f, 1e-5f);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(of[1]->position[a], of[0]->position[a], 1e-5f) << "frame " << f;
        for (int a = 0; a < 4; a++) EXPECT_NEAR(of[1]->orientation[a], of[0]->orientation[a], 1) << "frame " << f;
        EXPECT_NE(of[0]->orientation[3], 32767) << "the emitter is turned";
    }
}

// The ribbon jobs of several buckets run side by side on workers; the recording is the same.
TEST_F(SpriteDataRibbons, ARecordingOnWorkersIsTheSameAsOneInline) {
    vyr_effect_descriptor_s* effect = RibbonEffect("Trail", 50.0f, 100.0f, 4);
    Ribbon(effect, "S", 25.0f, 150.0f, 6);
    Ribbon(effect, "T", 60.0f, 80.0f, 5);
    vyr_sprite_data_settings_s settings = Settings(12, VYR_SPRITE_DATA_LOOP, 0.5f);
    const vyr_sprite_data_s* inline_record = Record(effect, &settings, NewStage(5000));
    StartWorkers(3);
    vyr_sprite_data_settings_s again = Settings(12, VYR_SPRITE_DATA_LOOP, 0.5f);
    const vyr_sprite_data_s* worker_record = Record(effect, &again, NewStage(5000));
    for (const vyr_sprite_data_s* r : {inline_record, worker_record}) ASSERT_GT(r->compressed_ribbons.size, 0u);
    ASSERT_EQ(worker_record->compressed_ribbons.size, inline_record->compressed_ribbons.size);
    const uint32_t n = inline_record->compressed_ribbons.size;
    EXPECT_EQ(0, memcmp(worker_record->compressed_ribbon_arrays.ribbons, inline_record->compressed_ribbon_arrays.ribbons, n * sizeof(vyr_ribbon_data_s)));
    EXPECT_EQ(0, memcmp(worker_record->compressed_ribbon_arrays.capture_records, inline_record->compressed_ribbon_arrays.capture_records, n * sizeof(vyr_capture_record_s)));
    EXPECT_EQ(0, memcmp(worker_record->compressed_ribbon_arrays.weights, inline_record->compressed_ribbon_arrays.weights, n * sizeof(float)));
    ASSERT_EQ(worker_record->ribbon_segments.size, inline_record->ribbon_segments.size);
    EXPECT_EQ(0, memcmp(worker_record->ribbon_segments.data, inline_record->ribbon_segments.data, inline_record->ribbon_segments.size * sizeof(vyr_ribbon_segment_s)));
    ASSERT_EQ(worker_record->compressed.ribbon_frames.size, inline_record->compressed.ribbon_frames.size);
    EXPECT_EQ(0, memcmp(worker_record->compressed.ribbon_frames.data, inline_record->compressed.ribbon_frames.data,
                        inline_record->compressed.ribbon_frames.size * sizeof(vyr_ribbon_frame_meta_s)));
    ExpectRibbonLinks(&worker_record->compressed, &worker_record->compressed_ribbon_arrays, n, false);
}

// What the update callback saw of the GPU groups while the effect was recorded.
struct GpuWatch {
    uint32_t ticks = 0;
    uint32_t groups_taken = 0;
    uint32_t cpu_particles = 0;
} g_gpu_watch;

void WatchGpuGroups(vyr_stage_s* s, uint32_t handle) {
    g_gpu_watch.ticks++;
    const vyr_effect_state_s* effect = &s->effect_states.data[handle & 0xFFFF];
    for (uint32_t row : effect->emitters[s->active_list]) {
        const vyr_particle_emitter_state_s* emitter = &s->particle_emitter_states.data[row];
        if (vyr__emitter_gpu_group(s, emitter)) g_gpu_watch.groups_taken++;
        g_gpu_watch.cpu_particles += s->particle_banks.data[emitter->particle_bank].size;
    }
}

// An effect with an emitter that runs on the GPU records on a stage that has GPU particles as on one
// without: the held stage gives the emitter no group, so the CPU simulates it and its sprites are
// recorded; once the recording lets the stage go, the emitter takes its group again.
TEST_F(SpriteDataRibbons, AGpuEmitterRecordsOnTheCpuWhileTheStageIsHeld) {
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 8;
    info.max_emitters = 8;
    info.max_particles = 5000;
    info.gpu_particle_capacity = 256;
    vyr_stage_s* gpu = KeptStage(info);
    ASSERT_NE(gpu, nullptr);
    ASSERT_NE(gpu->gpu_allocator, nullptr);

    for (bool at_locations : {false, true}) {
        SCOPED_TRACE(at_locations ? "at user spawn locations" : "at the effect's place");
        vyr_effect_descriptor_s* effect = Fountain(at_locations ? "GpuAtLocations" : "Gpu", 1, 100.0f, 200.0f, 5.0f);
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        emitter->common.gpu_particle_capacity = 128;
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        if (at_locations) effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        else effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        Ribbon(effect, "R", 50.0f, 100.0f, 4);
        effect->update_callback = WatchGpuGroups;

        g_gpu_watch = {};
        vyr_sprite_data_settings_s settings = Settings(10);
        const vyr_sprite_data_s* on_gpu_stage = Record(effect, &settings, gpu);
        EXPECT_GT(g_gpu_watch.ticks, 0u);
        EXPECT_EQ(g_gpu_watch.groups_taken, 0u) << "no group while the stage is held";
        EXPECT_GT(g_gpu_watch.cpu_particles, 0u);
        EXPECT_EQ(gpu->gpu_groups.size - gpu->free_gpu_groups.size, 0u);
        ASSERT_EQ(on_gpu_stage->recorded.frame_count, 10u);
        EXPECT_GT(on_gpu_stage->recorded.total_sprites, 0u);
        EXPECT_GT(on_gpu_stage->recorded.total_ribbons, 0u);

        vyr_sprite_data_settings_s again = Settings(10);
        const vyr_sprite_data_s* on_plain_stage = Record(effect, &again, NewStage(5000));
        ASSERT_EQ(on_plain_stage->recorded_sprites.size, on_gpu_stage->recorded_sprites.size);
        EXPECT_EQ(0, memcmp(on_plain_stage->recorded_sprite_arrays.instances, on_gpu_stage->recorded_sprite_arrays.instances,
                            on_gpu_stage->recorded_sprites.size * sizeof(vyr_instance_s)));
        ASSERT_EQ(on_plain_stage->recorded_ribbons.size, on_gpu_stage->recorded_ribbons.size);
        // Ribbon uids run on over the life of a stage, so they differ between the two stages.
        for (uint32_t k = 0; k < on_gpu_stage->recorded_ribbons.size; k++) {
            vyr_ribbon_data_s x = on_plain_stage->recorded_ribbon_arrays.ribbons[k];
            vyr_ribbon_data_s y = on_gpu_stage->recorded_ribbon_arrays.ribbons[k];
            x.row_uid = y.row_uid = 0;
            EXPECT_EQ(0, memcmp(&x, &y, sizeof(x))) << "ribbon row " << k;
        }
        effect->update_callback = nullptr;

        // Let go, the stage gives the emitter its group again.
        g_gpu_watch = {};
        effect->update_callback = WatchGpuGroups;
        const uint32_t handle = Add(effect, gpu);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        vyr_UpdateStage(gpu, 20.0);
        vyr_CompleteStageWork(gpu);
        EXPECT_GT(g_gpu_watch.groups_taken, 0u);
        effect->update_callback = nullptr;
        vyr_ClearStage(gpu, false);
    }
}

} // namespace
