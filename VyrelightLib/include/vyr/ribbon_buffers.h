// Ribbon buffers, dispatches and batches: what a host needs to build a stage's ribbon geometry in a
// GPU compute pass. After each tick a stage's ribbon buckets hold their ribbon rows, their path
// segments and a 108-byte dispatch block at their head; the stage holds one 416-byte row per ribbon
// emitter. The host sizes its buffers with the maximum-size getters, copies the live part of one or
// more stages into staging memory as a batch, and walks each stage's buckets one dispatch at a time.
//
// Only each bucket's live range is copied and dispatched: its slots from the lowest to the highest
// live one and its path segments from the lowest start to the highest end that the last tick's age
// jobs recorded. A bucket takes part in a batch and in a dispatch walk alike when it has live
// ribbons and a range, so the ribbon and segment offsets a dispatch writes are the places its rows
// went in the batch.
//
// The functions marked "waits" first wait until the stage's update thread is idle and then read
// without a lock; the caller must not start another update of the stage before it has finished
// reading. A stage's dispatch walk (its bucket iterator) is shared with vyr__next_ribbon_bucket and
// the tick: a walk runs to its end, or is reset, before another starts. Dispatch blocks stay valid
// until the stage's next tick.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/stage.h"

struct vyr_library_s;

// One step of a dispatch walk over a stage's buckets, and the running totals of the walk.
struct vyr_ribbon_dispatch_s {
    vyr_ribbon_bucket_s* bucket;       // the bucket of this step; its first 108 bytes are the dispatch block
    uint32_t index_offset;             // running index total before this step
    uint32_t vertex_offset;            // running vertex total before this step
    uint32_t index_count;              // indices of this step
    uint32_t vertex_count;             // vertices of this step
    uint32_t ribbon_offset;            // running ribbon total before this step
    uint32_t segment_count;            // ribbon span x segments per ribbon: the step's elements
    uint32_t total_indices;            // running totals after this step
    uint32_t total_vertices;
    uint32_t total_ribbons;
    uint32_t total_path_segments;
    uint32_t caller_key;               // the bucket's caller key
};

// A batch: the ribbon data of several stages copied one after another into the host's staging memory.
struct vyr_ribbon_batch_s {
    void* segments;                    // staging for 16-byte path segments
    void* ribbons;                     // staging for 48-byte ribbon rows
    void* emitters;                    // staging for 416-byte ribbon emitter rows
    uint64_t segment_capacity;         // bytes
    uint64_t ribbon_capacity;
    uint64_t emitter_capacity;
    uint32_t segment_count;            // counts so far
    uint32_t ribbon_count;
    uint32_t emitter_count;
    uint32_t vertex_count;
    uint32_t index_count;
    uint32_t stage_count;
};
static_assert(sizeof(vyr_ribbon_batch_s) == 72, "a ribbon batch is 72 bytes");

// Where one stage's data starts in a batch: the batch's counts before the stage was added. A host
// keeps one per added stage and starts that stage's dispatch walk from it.
struct vyr_ribbon_batch_totals_s {
    uint32_t segments;
    uint32_t ribbons;
    uint32_t emitters;
    uint32_t vertices;
    uint32_t indices;
};
static_assert(sizeof(vyr_ribbon_batch_totals_s) == 20, "a stage's batch totals are five words");

// The bytes of a batch's five buffers.
struct vyr_ribbon_batch_sizes_s {
    uint64_t segment_bytes;
    uint64_t ribbon_bytes;
    uint64_t emitter_bytes;
    uint64_t vertex_bytes;
    uint64_t index_bytes;
};

// What the last ticks of every registered stage need in a batch.
struct vyr_ribbon_buffer_requirements_s {
    uint32_t segment_bytes;
    uint32_t ribbon_bytes;
    uint32_t ribbon_emitter_bytes;
};

#define VYR_RIBBON_DEFAULT_VERTEX_SIZE 32u // bytes per ribbon vertex when a caller gives 0

// ---- Buckets ------------------------------------------------------------------------------------

// The live range of a bucket: false when it has no live ribbon or no range to copy or dispatch.
// Ranges are kept within the slots and segments the bucket holds.
struct vyr_ribbon_bucket_range_s {
    uint32_t first_slot;
    uint32_t slot_count;               // the ribbon span
    uint32_t first_segment;
    uint32_t segment_count;            // path segments from the lowest start to the highest end
};
bool vyr__ribbon_bucket_live_range(const vyr_ribbon_bucket_s* bucket, vyr_ribbon_bucket_range_s* range);
uint32_t vyr__ribbon_range_indices(const vyr_ribbon_bucket_s* bucket, const vyr_ribbon_bucket_range_s* range);  // span x (ribbon index count - one-segment index count), 0 when negative
uint32_t vyr__ribbon_range_vertices(const vyr_ribbon_bucket_s* bucket, const vyr_ribbon_bucket_range_s* range); // span x vertex count x segment count

// Samples a built path into n ribbon path segments (the host refreshes a running ribbon's run after
// editing its path); `segments` has room for n rounded up to 4.
void vyr__sample_path_into_segments(const vyr_emitter_path_s* path, vyr_ribbon_segment_s* segments, uint32_t n); // n samples; room for n rounded up to 4

// ---- Dispatch walk ------------------------------------------------------------------------------
bool vyr__next_ribbon_bucket(vyr_stage_s* stage, vyr_ribbon_dispatch_s* dispatch);               // the bucket at the iterator, whatever it holds; false (iterator back to 0) past the last
