// Ribbon buckets: the groups of ribbon emitters that share a caller key and a segment count, the
// sampling density of a ribbon emitter's path, paths sampled into runs of segments and the cache of
// those runs, and the release of one ribbon slot.
//
// [SECTION] Samples per segment and path keys
// [SECTION] Buckets
// [SECTION] Sampling paths

#include <math.h>

#include "vyrelight.h"
#include "maths/wide_maths.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_effects.h"


// ------------------------------------------------------------------------------------------------
// [SECTION] Samples per segment and path keys
// ------------------------------------------------------------------------------------------------

// Graph types sampled as two-node graphs.
static bool vyr__is_two_node_graph_type(uint32_t type) {
    // The range test takes in every enumerator between its two ends, so a graph type inserted
    // between them in the enum becomes a two-node type here as well.
    return (type >= vyr_graph_overtime_intensity && type <= vyr_graph_factor_intensity) || type == vyr_graph_force_wave;
}

// Reduces the clip size graph to its smallest value and turns that into 1, 2, 4 or 8 samples. A
// null list, a list too short to hold the graph and a graph without nodes all give 8, the densest
// sampling.
uint32_t vyr__get_ribbon_samples_per_segment(vyr_graph_list_s* list) {
    if (!list || list->graphs.size <= vyr_ribbon_graph_overtime_clip_size) return 8;
    vyr_graph_s* graph = &list->graphs.data[vyr_ribbon_graph_overtime_clip_size];
    if (graph->nodes.size == 0) return 8;
    float value;
    // A constant two-node graph counts by its first node alone; the other nodes must not pull the
    // minimum down.
    if (graph->easing == vyr_easing_constant && vyr__is_two_node_graph_type(graph->type)) {
        value = graph->nodes[0].value;
    } else {
        // Starts at 2^31 so that ordinary node values replace it. If no node is smaller, the value
        // is still above 1 and gives one sample.
        value = 2147483648.0f;
        for (uint32_t i = 0; i < graph->nodes.size; i++) {
            if (graph->nodes[i].value < value) value = graph->nodes[i].value;
        }
    }
    // The first count whose product with the value reaches 1 wins: 0.5 gives 2, 0.3 gives 4 (4 x
    // 0.3 = 1.2) and 0.2 gives 8 (4 x 0.2 = 0.8).
    if (value >= 1.0f) return 1;
    if (value <= 0.0f) return 8;
    if (2.0f * value >= 1.0f) return 2;
    if (4.0f * value >= 1.0f) return 4;
    return 8;
}

// A path record keeps no hash of its own, so its content stands in: the settings block, the control
// points and the slot's generation. An edited or reused path gets a new key and a new run.
static uint64_t vyr__ribbon_path_content_hash(const vyr_emitter_path_s* path) {
    vyr_hasher_s hasher;
    uint64_t hash = vyr_Hash(&hasher, path, VYR_PATH_SETTINGS_SIZE, path->generation);
    // The settings hash goes into the hash of the points, so one value depends on both. A path
    // without points keeps the settings hash.
    if (path->points.size) hash = vyr_Hash(&hasher, path->points.data, (uint64_t)path->points.size * sizeof(vyr_vec3_t), hash);
    return hash;
}

// Builds the key under which a bucket caches a sampled run. The sample count is part of it, so the
// same path at two densities gets two runs. A null library or unknown path index does not fail;
// the parts that can't be read stay 0.
uint64_t vyr__ribbon_path_cache_key(const vyr_library_s* library, uint32_t path_index, uint32_t samples) {
    // The four copies below fill 8 + 4 + 4 + 8 = 24 bytes without a gap, so no uninitialised byte
    // reaches the hash.
    uint8_t block[24];
    const uint64_t id = library ? library->library_id : 0u;
    uint64_t path_hash = 0;
    const vyr_emitter_path_s* path = library ? vyr__get_library_path((vyr_library_s*)library, path_index) : nullptr;
    if (path) path_hash = vyr__ribbon_path_content_hash(path);
    memcpy(block, &id, 8);
    memcpy(block + 8, &samples, 4);
    memcpy(block + 12, &path_index, 4);
    memcpy(block + 16, &path_hash, 8);
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, block, sizeof(block), 0);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Buckets
// ------------------------------------------------------------------------------------------------

vyr_ribbon_bucket_s* vyr__find_ribbon_bucket(vyr_stage_s* stage, uint64_t bucket_key) {
    const uint32_t index = stage->ribbon_buckets.GetIndex(bucket_key);
    // The result points into the map's own array, so it holds only as long as that storage stays
    // in place.
    if (index == VYR_NONE || (int32_t)index < 0 || index >= stage->ribbon_buckets.data.size) return nullptr;
    return &stage->ribbon_buckets.data.data[index];
}

// Makes the bucket for a key, or resets the one already there in its old position. A reset drops
// its ribbons and cached runs, which is why attaching an emitter looks for the bucket first.
vyr_ribbon_bucket_s* vyr__init_ribbon_segment_buffer(vyr_stage_s* stage, uint64_t bucket_key, const vyr_ribbon_buffer_info_s* info, uint32_t caller_key) {
    vyr_ribbon_bucket_s zeroed;
    memset((void*)&zeroed, 0, sizeof(zeroed));
    uint32_t index = stage->ribbon_buckets.GetIndex(bucket_key);
    if (index == VYR_NONE || index >= stage->ribbon_buckets.data.size) {
        stage->ribbon_buckets.SetIndex(bucket_key, zeroed);
        index = stage->ribbon_buckets.last_index;
    } else {
        // The old record's arrays go back before it is overwritten.
        vyr__free_ribbon_bucket_arrays(&stage->ribbon_buckets.data.data[index]);
        stage->ribbon_buckets.data.data[index] = zeroed;
    }
    // The reset branch does not pass through SetIndex, so last_index is set here and names this
    // bucket after either branch.
    stage->ribbon_buckets.last_index = index;
    vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[index];

    vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
    vyr__init_soa_buffer(buffer);
    // The granularity is the block in the capacity sum below, so it has to be set before the
    // layout is completed.
    buffer->granularity = VYR_RIBBON_BUFFER_BLOCK;
    // The rows are added first and the loop starts at 1, so the rows take array 0 and the 4-byte
    // arrays follow. Code that picks an array by its fixed index relies on this order.
    vyr__add_soa_array(buffer, 0, sizeof(vyr_ribbon_row_s));
    for (uint32_t k = 1; k < VYR_RIBBON_ARRAY_COUNT; k++) vyr__add_soa_array(buffer, 0, 4);
    vyr__complete_soa_layout(buffer, nullptr, 10); // block x (10 / block + 1) slots: VYR_RIBBON_BUFFER_FIRST_CAPACITY
    buffer->alignment = VYR_RIBBON_BUFFER_ALIGNMENT;

    // The key must carry the segment count in its low 32 bits: 0x300000010 gives 16.
    bucket->dispatch.segment_count = (uint32_t)(bucket_key & 0xFFFFFFFFu);
    bucket->dispatch.one = 1;
    // These values stand when info is null, as it is when an emitter attaches; a given info
    // replaces the whole block.
    bucket->buffer_info = {4, 4, 12, 0, 0, {0, 0, 0}};
    if (info) bucket->buffer_info = *info;
    bucket->trailing_word = VYR_RIBBON_BUCKET_TRAILING_WORD;
    bucket->caller_key = caller_key;
    bucket->counters[1] = bucket->counters[3] = 0xFFFFFFFFu; // empty draw bounds until a tick widens them
    return bucket;
}

uint32_t vyr__cached_ribbon_path_run(const vyr_ribbon_bucket_s* bucket, uint64_t path_key) {
    const uint32_t at = bucket->path_cache.GetIndex(path_key);
    // One bounds test covers a key that was not found and an index outside the array.
    return at < bucket->path_cache.data.size ? bucket->path_cache.data.data[at] : VYR_NONE;
}

// Ties an emitter to the bucket it shares and picks up runs already cached there; it samples
// nothing itself. The state's segment count, sample count, library and paths must be set before
// the call, as they form the keys. A newly made bucket has an empty cache, so both starts come out
// as VYR_NONE.
vyr_ribbon_bucket_s* vyr__attach_ribbon_emitter_to_bucket(vyr_stage_s* stage, vyr_ribbon_emitter_state_s* state,
                                                          const vyr_ribbon_emitter_properties_s* properties, uint32_t caller_key) {
    (void)properties; // the segment count is the state's copy
    const uint64_t key = vyr__ribbon_bucket_key(caller_key, state->segment_count);
    vyr_ribbon_bucket_s* bucket = vyr__find_ribbon_bucket(stage, key);
    if (!bucket) bucket = vyr__init_ribbon_segment_buffer(stage, key, nullptr, caller_key); // the default buffer info
    state->bucket_key = key;
    const uint32_t samples = state->samples_per_segment;
    state->path_segment_start = vyr__cached_ribbon_path_run(bucket, vyr__ribbon_path_cache_key(state->library, state->common.path, samples));
    // Cleared first, so a state that no longer morphs does not keep the start of an earlier run.
    state->morph_segment_start = VYR_NONE;
    if ((state->ribbon_flags & VYR_RIBBON_PATH_MORPH) && state->common.second_path != VYR_NONE) {
        state->morph_segment_start = vyr__cached_ribbon_path_run(bucket, vyr__ribbon_path_cache_key(state->library, state->common.second_path, samples));
    }
    return bucket;
}

// Marks the row dead and puts the slot up for reuse. Pass each slot once per use, since every call
// adds it to the free list.
void vyr__release_ribbon_slot(vyr_ribbon_bucket_s* bucket, uint32_t slot) {
    vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
    if (slot < buffer->capacity && buffer->arrays.size > VYR_RIBBON_ARRAY_ROWS) {
        vyr_ribbon_row_s* rows = (vyr_ribbon_row_s*)buffer->arrays.data[VYR_RIBBON_ARRAY_ROWS].pointer;
        // Clears the alive bit alone; the other bits of the segment word stay as they were.
        rows[slot].segment &= ~VYR_RIBBON_ROW_ALIVE;
    }
    bucket->free_ribbons.push_back(slot);
    // The test keeps the unsigned count from wrapping below zero.
    if (bucket->live_ribbons) bucket->live_ribbons--;
}

// Gives back the ribbons of one emitter and retires it. The bucket named by the state's key comes
// first and the fallback serves when that key finds none; with neither, the lists are just
// emptied.
void vyr__release_ribbon_emitter_ribbons(vyr_stage_s* stage, vyr_ribbon_bucket_s* fallback, vyr_ribbon_emitter_state_s* state) {
    vyr_ribbon_bucket_s* owner = vyr__find_ribbon_bucket(stage, state->bucket_key);
    if (!owner) owner = fallback;
    if (owner) {
        // Slots are released from the active list only, picked by the low bit of active_list (5
        // gives list 1); the other list is cleared below without releasing.
        for (uint32_t slot : state->ribbon_lists[stage->active_list & 1u]) vyr__release_ribbon_slot(owner, slot);
    }
    state->ribbon_lists[0].clear();
    state->ribbon_lists[1].clear();
    state->ribbon_count = 0;
    state->state_flags |= VYR_RIBBON_STATE_RETIRED;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Sampling paths
// ------------------------------------------------------------------------------------------------

// Lanes past the last sample take the last sample's place, so every lane's node index lies inside
// the path; one sample (no spacing) is the path's start.
void vyr__sample_path_into_segments(const vyr_emitter_path_s* path, vyr_ribbon_segment_s* segments, uint32_t n) {
    if (n == 0 || !segments) return;
    // The output must have room for n rounded up to a multiple of four, as whole groups are
    // written: n = 5 fills 8 rows.
    const uint32_t padded = (n + 3u) & ~3u;
    const uint32_t nodes = path ? path->path_node_count : 0u;
    // A spline piece needs four nodes, so a shorter path counts as not built and gives zeroed
    // rows.
    const bool built = path && path->nodes.x && path->nodes.y && path->nodes.z && nodes >= 4 && nodes <= path->node_buffer.capacity;
    if (!built) {
        memset(segments, 0, (size_t)padded * sizeof(vyr_ribbon_segment_s));
        return;
    }
    const float* table = path->arc_lengths.data;
    const uint32_t table_size = path->arc_lengths.size;
    // Two table entries are the least that make an interval to interpolate in; otherwise samples
    // are spaced evenly by node.
    const bool by_length = table && table_size >= 2 && path->length > 0.0f;
    const float last_sample = n > 1 ? (float)(n - 1) : 1.0f;
    // Each piece spans four neighbouring nodes, so 8 nodes make 5 pieces.
    const float intervals = (float)(nodes - 3);
    // Kept across all samples: distances never decrease, so the table is walked once from front to
    // back.
    uint32_t j = 0;
    for (uint32_t k = 0; k < n; k += 4) {
        alignas(16) int32_t index[4];
        alignas(16) float fraction[4];
        for (uint32_t lane = 0; lane < 4; lane++) {
            uint32_t i = k + lane;
            if (i > n - 1) i = n - 1;
            const float s = n > 1 ? (float)i / last_sample : 0.0f;
            float u;
            if (by_length) {
                const float w = s * path->length;
                while (j + 2 < table_size && table[j + 1] < w) j++;
                const float span = table[j + 1] - table[j];
                // Two equal entries leave no span, and the fraction is 0 instead of a division by
                // zero.
                const float f = span > 0.0f ? (w - table[j]) / span : 0.0f;
                // One table step is a sixteenth of a spline piece: j = 24 and f = 0.5 give u =
                // 1.53125, piece 1 at fraction 0.53125.
                u = ((float)j + f) * 0.0625f;
            } else {
                u = s * intervals;
            }
            // Written as a negated test so that NaN becomes 0 too, before it is turned into a node
            // index.
            if (!(u >= 0.0f)) u = 0.0f;
            float whole = floorf(u);
            float f = u - whole;
            // The path's end belongs to the last piece at fraction 1. With 8 nodes, u = 5 becomes
            // piece 4, whose nodes 4 to 7 still lie inside the path.
            if (!(whole < intervals)) {
                whole = (float)(nodes - 4);
                f = 1.0f;
            }
            index[lane] = (int32_t)whole;
            fraction[lane] = f;
        }
        __m128 x, y, z;
        vyr__wide_catmull_rom_spline_3d(_mm_load_si128((const __m128i*)index), _mm_load_ps(fraction), path->nodes.x, path->nodes.y, path->nodes.z, &x, &y,
                                        &z);
        alignas(16) float xs[4], ys[4], zs[4];
        _mm_store_ps(xs, x);
        _mm_store_ps(ys, y);
        _mm_store_ps(zs, z);
        for (uint32_t lane = 0; lane < 4; lane++) segments[k + lane] = {{xs[lane], ys[lane], zs[lane]}, 0u};
    }
}
