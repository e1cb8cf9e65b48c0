// A stage's ribbon buckets as the host sees them: finding a bucket and its buffer info, a bucket's
// live range, and the walk over the buckets one compute dispatch at a time, which writes each
// bucket's dispatch block.
//
// Counts of indices and vertices are worked out in 64 bits and held at 0xFFFFFFFF, and a bucket
// whose ribbon index count is below its one-segment index count (a segment count of 0) gets no
// indices rather than a count that wraps.

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

static uint32_t vyr__saturate_u32(uint64_t value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)value;
}

// ------------------------------------------------------------------------------------------------
// Buckets
// ------------------------------------------------------------------------------------------------

vyr_ribbon_bucket_s* vyr_GetRibbonBuffers(vyr_stage_s* stage, uint32_t segment_count, uint32_t caller_key) {
    if (!stage) return nullptr;
    vyr__stage_wait_for_work(stage);
    return vyr__find_ribbon_bucket(stage, vyr__ribbon_bucket_key(caller_key, segment_count));
}

bool vyr_HasRibbonsToDraw(vyr_stage_s* stage) {
    if (!stage) return false;
    vyr__stage_wait_for_work(stage);
    return (vyr__stage_flags(stage) & VYR_STAGE_RIBBONS_TO_DRAW) != 0;
}

void vyr_GetRibbonBufferInfo(vyr_ribbon_buffer_info_s* out, vyr_stage_s* stage, uint32_t segment_count, uint32_t caller_key) {
    if (!out) return;
    memset(out, 0, sizeof(*out));
    const vyr_ribbon_bucket_s* bucket = stage ? vyr__find_ribbon_bucket(stage, vyr__ribbon_bucket_key(caller_key, segment_count)) : nullptr;
    if (bucket) *out = bucket->buffer_info;
}

void vyr_GenerateRibbonBufferInfo(vyr_ribbon_buffer_info_s* out, uint32_t segment_count) {
    if (!out) return;
    memset(out, 0, sizeof(*out));
    out->vertex_count = vyr__saturate_u32(2ull * segment_count + 2);
    out->triangle_count = vyr__saturate_u32(4ull * segment_count);
    out->index_count = vyr__saturate_u32(12ull * segment_count);
}

bool vyr__ribbon_bucket_live_range(const vyr_ribbon_bucket_s* bucket, vyr_ribbon_bucket_range_s* range) {
    memset(range, 0, sizeof(*range));
    const uint32_t* bounds = bucket->counters;
    const uint32_t lowest = bounds[VYR_BUCKET_LOWEST_RIBBON];
    uint32_t highest = bounds[VYR_BUCKET_HIGHEST_RIBBON];
    if (bucket->live_ribbons == 0 || lowest > highest) return false;
    const vyr_soa_buffer_s& buffer = bucket->ribbon_buffer;
    const uint32_t slots = buffer.size < buffer.capacity ? buffer.size : buffer.capacity;
    if (!buffer.data || buffer.arrays.size <= VYR_RIBBON_ARRAY_ROWS || lowest >= slots) return false;
    if (highest >= slots) highest = slots - 1;
    range->first_slot = lowest;
    range->slot_count = highest - lowest + 1;

    const uint32_t first = bounds[VYR_BUCKET_LOWEST_SEGMENT];
    uint32_t end = bounds[VYR_BUCKET_HIGHEST_SEGMENT];
    if (end > bucket->path_segments.size) end = bucket->path_segments.size;
    if (first < end) {
        range->first_segment = first;
        range->segment_count = end - first;
    }
    return true;
}

// A ribbon of n segments is given 12 (n - 1) indices: it is drawn through the first n samples of
// its path run (which holds n times the samples per segment), one quad between each sample and the
// next, so nothing past the run is ever read.
uint32_t vyr__ribbon_range_indices(const vyr_ribbon_bucket_s* bucket, const vyr_ribbon_bucket_range_s* range) {
    const vyr_ribbon_buffer_info_s& info = bucket->buffer_info;
    const uint64_t per_ribbon = info.ribbon_index_count > info.index_count ? info.ribbon_index_count - info.index_count : 0u;
    return vyr__saturate_u32(per_ribbon * range->slot_count);
}

uint32_t vyr__ribbon_range_vertices(const vyr_ribbon_bucket_s* bucket, const vyr_ribbon_bucket_range_s* range) {
    return vyr__saturate_u32((uint64_t)range->slot_count * bucket->buffer_info.vertex_count * bucket->dispatch.segment_count);
}

// ------------------------------------------------------------------------------------------------
// Dispatch walk
// ------------------------------------------------------------------------------------------------

void vyr_CreateRibbonDispatch(vyr_ribbon_dispatch_s* dispatch) {
    if (dispatch) memset(dispatch, 0, sizeof(*dispatch));
}

bool vyr__next_ribbon_bucket(vyr_stage_s* stage, vyr_ribbon_dispatch_s* dispatch) {
    uint32_t* iterator = &stage->ribbon_buckets.walk_position;
    if (*iterator >= stage->ribbon_buckets.data.size) {
        *iterator = 0;
        return false;
    }
    dispatch->bucket = &stage->ribbon_buckets.data.data[*iterator];
    *iterator += 1;
    return true;
}

bool vyr_NextRibbonDispatch(vyr_stage_s* stage, vyr_ribbon_dispatch_s* dispatch) {
    if (!stage || !dispatch) return false;
    vyr__stage_wait_for_work(stage);
    uint32_t* iterator = &stage->ribbon_buckets.walk_position;
    while (*iterator < stage->ribbon_buckets.data.size) {
        vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[*iterator];
        *iterator += 1;
        vyr_ribbon_bucket_range_s range;
        if (!vyr__ribbon_bucket_live_range(bucket, &range)) continue;

        // The step.
        dispatch->bucket = bucket;
        dispatch->index_offset = dispatch->total_indices;
        dispatch->vertex_offset = dispatch->total_vertices;
        dispatch->index_count = vyr__ribbon_range_indices(bucket, &range);
        dispatch->vertex_count = vyr__ribbon_range_vertices(bucket, &range);
        dispatch->ribbon_offset = dispatch->total_ribbons;
        dispatch->segment_count = vyr__saturate_u32((uint64_t)range.slot_count * bucket->dispatch.segment_count);
        dispatch->caller_key = bucket->caller_key;

        // The bucket's dispatch block.
        vyr_ribbon_dispatch_block_s* block = &bucket->dispatch;
        block->camera_position[0] = stage->camera_position.x;
        block->camera_position[1] = stage->camera_position.y;
        block->camera_position[2] = stage->camera_position.z;
        block->zero = 0;
        block->index_offset = dispatch->index_offset;
        block->vertex_offset = dispatch->vertex_offset;
        block->ribbon_span = range.slot_count;
        block->ribbon_offset = dispatch->ribbon_offset;

        // Running totals.
        dispatch->total_ribbons += range.slot_count;
        dispatch->total_indices += dispatch->index_count;
        dispatch->total_vertices += dispatch->vertex_count;
        dispatch->total_path_segments += range.segment_count;
        return true;
    }
    *iterator = 0;
    return false;
}

void vyr_ResetRibbonDispatchIterator(vyr_stage_s* stage) {
    if (stage) stage->ribbon_buckets.walk_position = 0;
}

vyr_ribbon_dispatch_block_s* vyr_GetRibbonDispatchGlobals(const vyr_ribbon_dispatch_s* dispatch) {
    return dispatch && dispatch->bucket ? &dispatch->bucket->dispatch : nullptr;
}
