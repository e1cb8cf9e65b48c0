// Ribbon buckets: the groups of ribbon emitters that share a caller key and a segment count, and the
// sampling density of a ribbon emitter's path.

#include "vyr/stage_effects.h"

#define VYR_RIBBON_CLIP_SIZE_GRAPH 27u // "ribbon_overtime_clip_size"

// Graph types sampled as two-node graphs.
static bool vyr__is_two_node_graph_type(uint32_t type) {
    return (type >= vyr_graph_overtime_intensity && type <= vyr_graph_factor_intensity) || type == vyr_graph_force_wave;
}

uint32_t vyr__get_ribbon_samples_per_segment(vyr_graph_list_s* list) {
    if (!list || list->graphs.size <= VYR_RIBBON_CLIP_SIZE_GRAPH) return 8;
    vyr_graph_s* graph = &list->graphs.data[VYR_RIBBON_CLIP_SIZE_GRAPH];
    if (graph->nodes.size == 0) return 8;
    float value;
    if (graph->easing == vyr_easing_constant && vyr__is_two_node_graph_type(graph->type)) {
        value = graph->nodes[0].value;
    } else {
        value = 2147483648.0f;
        for (uint32_t i = 0; i < graph->nodes.size; i++) {
            if (graph->nodes[i].value < value) value = graph->nodes[i].value;
        }
    }
    if (value >= 1.0f) return 1;
    if (value <= 0.0f) return 8;
    if (2.0f * value >= 1.0f) return 2;
    if (4.0f * value >= 1.0f) return 4;
    return 8;
}

// Finds or makes the bucket of (caller key, segment count) and keys the state to it; the bucket's ribbon
// buffer, path cache and dispatch block come with the ribbon update, so no path run is cached yet.
vyr_ribbon_bucket_s* vyr__attach_ribbon_emitter_to_bucket(vyr_stage_s* stage, vyr_ribbon_emitter_state_s* state,
                                                          const vyr_ribbon_emitter_properties_s* properties, uint32_t caller_key) {
    (void)properties; // the segment count is the state's copy
    const uint64_t key = ((uint64_t)caller_key << 32) | state->segment_count;
    uint32_t index = stage->ribbon_buckets.GetIndex(key);
    if (index == VYR_NONE || (int32_t)index < 0 || index >= stage->ribbon_buckets.data.size) {
        vyr_ribbon_bucket_s bucket;
        memset((void*)&bucket, 0, sizeof(bucket));
        bucket.dispatch.segment_count = state->segment_count;
        bucket.caller_key = caller_key;
        stage->ribbon_buckets.SetIndex(key, bucket);
        index = stage->ribbon_buckets.last_index;
    }
    state->bucket_key = key;
    state->path_segment_start = VYR_NONE;
    state->morph_segment_start = VYR_NONE;
    return &stage->ribbon_buckets.data.data[index];
}
