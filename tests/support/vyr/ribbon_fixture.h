// A stage with ribbon effects in it: ribbon emitters built in the test library with constant graphs,
// a straight path up the y axis, and readers of the ribbons a bucket holds.
#pragma once

#include <vector>

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_update.h"

namespace test_kit {

class RibbonStageTest : public SpawnStageTest {
protected:
    // A graph of a ribbon emitter's list made constant.
    void RibbonGraph(vyr_effect_descriptor_s* ribbon, uint32_t index, float value) {
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(ribbon, index), value);
    }

    // An enabled static ribbon emitter of `rate` ribbons per second, each living `life_ms`, with
    // `segments` segments, on a straight path of `points` points from (0, 0, 0) up the y axis.
    vyr_effect_descriptor_s* Ribbon(vyr_effect_descriptor_s* effect, const char* name, float rate, float life_ms, uint32_t segments,
                                    uint32_t points = 8) {
        vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, name);
        ribbon->common.state_flags |= VYR_STATE_ENABLED;
        ribbon->ribbon_flags |= VYR_RIBBON_STATIC;
        vyr__reset_ribbon_graphs(ribbon, true);
        vyr__reset_transform_graphs(ribbon, true);
        RibbonGraph(ribbon, vyr_ribbon_graph_base_amount, rate);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_amount, 0.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_base_life, life_ms);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_life, 0.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_base_width, 1.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_width, 0.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_splatter, 0.0f);
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = segments;
        vyr_emitter_path_s* path = vyr__get_library_path(library, ribbon->common.path);
        path->points.clear();
        for (uint32_t i = 0; i < points; i++) path->points.push_back({0.0f, (float)i, 0.0f});
        vyr__build_path_nodes(path);
        vyr__update_all_library_graphs(library);
        return ribbon;
    }

    // An effect with one ribbon emitter.
    vyr_effect_descriptor_s* RibbonEffect(const char* name, float rate, float life_ms, uint32_t segments) {
        vyr_effect_descriptor_s* effect = Effect(name);
        Ribbon(effect, "R", rate, life_ms, segments);
        return effect;
    }

    // The default stage settings with room for `max_effects` effects.
    static vyr_stage_info_s StageInfo(uint32_t max_effects) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = max_effects;
        return info;
    }

    // The ribbon emitter state of row k of the stage's current bucket lists, in bucket order.
    static vyr_ribbon_emitter_state_s* RibbonState(vyr_stage_s* s, uint32_t k) {
        for (vyr_ribbon_bucket_s& bucket : s->ribbon_buckets.data) {
            const vyr_vector_t<uint32_t>& list = bucket.emitter_lists[s->active_list];
            if (k < list.size) return &s->ribbon_emitter_states.data[list.data[k]];
            k -= list.size;
        }
        return nullptr;
    }

    static vyr_ribbon_bucket_s* BucketOf(vyr_stage_s* s, const vyr_ribbon_emitter_state_s* state) {
        return vyr__find_ribbon_bucket(s, state->bucket_key);
    }

    template <typename T>
    static T* Array(vyr_ribbon_bucket_s* bucket, uint32_t array) {
        return vyr__ribbon_array<T>(bucket, array);
    }

    // Live ribbons of every bucket.
    static uint32_t LiveRibbons(vyr_stage_s* s) {
        uint32_t n = 0;
        for (const vyr_ribbon_bucket_s& bucket : s->ribbon_buckets.data) n += bucket.live_ribbons;
        return n;
    }

    // The ribbon rows and arrays of every bucket, as bytes, up to each buffer's size.
    static std::vector<uint8_t> RibbonBytes(vyr_stage_s* s) {
        std::vector<uint8_t> bytes;
        for (vyr_ribbon_bucket_s& bucket : s->ribbon_buckets.data) {
            const vyr_soa_buffer_s* buffer = &bucket.ribbon_buffer;
            for (uint32_t k = 0; k < buffer->arrays.size; k++) {
                const uint8_t* p = (const uint8_t*)buffer->arrays.data[k].pointer;
                bytes.insert(bytes.end(), p, p + (size_t)buffer->size * buffer->arrays.data[k].element_size);
            }
            const uint8_t* segments = (const uint8_t*)bucket.path_segments.data;
            bytes.insert(bytes.end(), segments, segments + (size_t)bucket.path_segments.size * sizeof(vyr_ribbon_segment_s));
        }
        const uint8_t* rows = (const uint8_t*)s->ribbon_emitter_rows.data;
        bytes.insert(bytes.end(), rows, rows + (size_t)s->ribbon_emitter_rows.size * sizeof(vyr_ribbon_emitter_row_s));
        return bytes;
    }
};

} // namespace test_kit
