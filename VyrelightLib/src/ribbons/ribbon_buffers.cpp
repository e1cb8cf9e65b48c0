// Ribbon batches and buffer sizes: copying the live ribbon data of one or more stages into the
// host's staging memory, the bytes a batch fills, what every registered stage's last tick needs,
// and the largest buffers a stage (or every stage) can ask for.
//
// A batch checks every capacity before it copies anything, with sizes in 64 bits, and refuses a
// stage whose counts would not fit the batch's 32-bit counters or whose staging pointer is missing.

#include "vyrelight.h"
#include "stage/stage_update.h"

// Gathers the segments, ribbon rows and emitter rows of stages into memory the host provides, and
// works out how large that memory has to be. A batch is begun with pointers and capacities, then
// stages are added one after another; its counts serve both as totals and as the place where the
// next stage starts. Adding a stage also writes its position in the batch into the dispatch block
// of each bucket copied. Live figures are read only after the stage's work has finished, while the
// maximum sizes come from the limits in the stage's info and need no waiting.
#define VYR_SEGMENT_BYTES 16u
#define VYR_RIBBON_ROW_BYTES 48u
#define VYR_RIBBON_EMITTER_ROW_BYTES 416u

// A row type that changes size stops the build here, before copies could run with the wrong
// stride.
static_assert(sizeof(vyr_ribbon_segment_s) == VYR_SEGMENT_BYTES && sizeof(vyr_ribbon_row_s) == VYR_RIBBON_ROW_BYTES &&
                  sizeof(vyr_ribbon_emitter_row_s) == VYR_RIBBON_EMITTER_ROW_BYTES,
              "the batch copies rows of these sizes");

// A vertex size of 0 asks for the default.
static uint32_t vyr__vertex_size(uint32_t vertex_size) {
    return vertex_size ? vertex_size : VYR_RIBBON_DEFAULT_VERTEX_SIZE;
}

// ------------------------------------------------------------------------------------------------
// Batches
// ------------------------------------------------------------------------------------------------

void vyr_BeginRibbonBatch(vyr_ribbon_batch_s* batch, void* segments, uint64_t segment_capacity, void* ribbons, uint64_t ribbon_capacity, void* emitters,
                          uint64_t emitter_capacity) {
    // The capacities are in bytes, not rows. The batch only borrows the three pointers, and one
    // may be null as long as no stage has rows of that kind.
    if (!batch) return;
    // Clears the counts, so beginning again on a used batch starts it over.
    memset(batch, 0, sizeof(*batch));
    batch->segments = segments;
    batch->ribbons = ribbons;
    batch->emitters = emitters;
    batch->segment_capacity = segment_capacity;
    batch->ribbon_capacity = ribbon_capacity;
    batch->emitter_capacity = emitter_capacity;
}

// Whether `count` more rows of `row_bytes` fit after `used` rows: within the capacity, within the
// batch's 32-bit count, and with somewhere to go.
static bool vyr__rows_fit(uint32_t used, uint64_t count, uint64_t row_bytes, uint64_t capacity, const void* staging) {
    const uint64_t total = (uint64_t)used + count;
    // The row total is limited to 32 bits before it is multiplied, so the product can't overflow
    // 64 bits. With 10 rows used, 5 more of 48 bytes need a capacity of 720.
    if (total > 0xFFFFFFFFull || total * row_bytes > capacity) return false;
    return count == 0 || staging != nullptr;
}

// Works in two passes over the buckets: the first adds up what the stage needs, the second copies.
// When it returns false, the batch, its staging memory, the buckets' dispatch blocks and out are
// unchanged, so the caller can put the stage in another batch.
bool vyr_AddStageToRibbonBatch(vyr_ribbon_batch_s* batch, vyr_stage_s* stage, vyr_ribbon_batch_totals_s* out) {
    if (!batch || !stage) return false;
    // Both passes must see the same buckets and ranges, so the stage's work has to be finished
    // before the first one.
    vyr__stage_wait_for_work(stage);

    // What the stage adds.
    uint64_t segments = 0, ribbons = 0, vertices = 0, indices = 0;
    for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        vyr_ribbon_bucket_range_s range;
        // The copying pass skips by this same test; the two must agree, or the checked sizes would
        // not match what is copied.
        if (!vyr__ribbon_bucket_live_range(&bucket, &range)) continue;
        segments += range.segment_count;
        ribbons += range.slot_count;
        vertices += vyr__ribbon_range_vertices(&bucket, &range);
        indices += vyr__ribbon_range_indices(&bucket, &range);
    }
    // Emitter rows are kept per stage, not per bucket, so they are counted and copied once.
    const uint32_t emitters = stage->ribbon_emitter_rows.size;

    // Everything fits, or nothing is copied.
    if (!vyr__rows_fit(batch->segment_count, segments, VYR_SEGMENT_BYTES, batch->segment_capacity, batch->segments) ||
        !vyr__rows_fit(batch->ribbon_count, ribbons, VYR_RIBBON_ROW_BYTES, batch->ribbon_capacity, batch->ribbons) ||
        !vyr__rows_fit(batch->emitter_count, emitters, VYR_RIBBON_EMITTER_ROW_BYTES, batch->emitter_capacity, batch->emitters) ||
        (uint64_t)batch->vertex_count + vertices > 0xFFFFFFFFull || (uint64_t)batch->index_count + indices > 0xFFFFFFFFull) {
        return false;
    }

    // Where the stage starts in the batch.
    if (out) *out = {batch->segment_count, batch->ribbon_count, batch->emitter_count, batch->vertex_count, batch->index_count};

    // Each bucket's live range, rebased onto the batch.
    uint32_t segment_at = batch->segment_count;
    uint32_t ribbon_at = batch->ribbon_count;
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        vyr_ribbon_bucket_range_s range;
        if (!vyr__ribbon_bucket_live_range(&bucket, &range)) continue;
        // A bucket can have ribbons but no segments, and the segment staging pointer may then be
        // null.
        if (range.segment_count) {
            memcpy((char*)batch->segments + (size_t)segment_at * VYR_SEGMENT_BYTES, bucket.path_segments.data + range.first_segment,
                   (size_t)range.segment_count * VYR_SEGMENT_BYTES);
        }
        const vyr_ribbon_row_s* rows = (const vyr_ribbon_row_s*)bucket.ribbon_buffer.arrays.data[VYR_RIBBON_ARRAY_ROWS].pointer;
        memcpy((char*)batch->ribbons + (size_t)ribbon_at * VYR_RIBBON_ROW_BYTES, rows + range.first_slot, (size_t)range.slot_count * VYR_RIBBON_ROW_BYTES);
        // Added to a bucket's own segment index, this gives the index in the batch. It may wrap:
        // segments from 160 placed at 100 give 4294967236, and 165 plus that wraps to 105.
        bucket.dispatch.segment_rebase = segment_at - range.first_segment;
        // Every bucket of the stage gets the same base, since the batch's emitter count does not
        // move until the copies are done.
        bucket.dispatch.emitter_row_base = batch->emitter_count;
        segment_at += range.segment_count;
        ribbon_at += range.slot_count;
    }

    // The stage's ribbon emitter rows.
    if (emitters) {
        memcpy((char*)batch->emitters + (size_t)batch->emitter_count * VYR_RIBBON_EMITTER_ROW_BYTES, stage->ribbon_emitter_rows.data,
               (size_t)emitters * VYR_RIBBON_EMITTER_ROW_BYTES);
    }

    // The batch's counts.
    batch->stage_count++;
    // The counts advance only now because the copies above used the old ones as offsets. The casts
    // lose nothing, as the sums were checked against 32 bits.
    batch->index_count += (uint32_t)indices;
    batch->segment_count += (uint32_t)segments;
    batch->ribbon_count += (uint32_t)ribbons;
    batch->emitter_count += emitters;
    batch->vertex_count += (uint32_t)vertices;
    return true;
}

// Copies one stage through a batch of its own. No sizes are passed in, so each buffer given must
// hold at least the stage's maximum size for its kind. Returns false when live data exceeds those
// limits or a buffer that is needed is null.
bool vyr_CopyRibbonDataToStagingBuffers(vyr_stage_s* stage, void* segments, void* ribbons, void* emitters) {
    if (!stage) return false;
    vyr_ribbon_batch_s batch;
    vyr_BeginRibbonBatch(&batch, segments, vyr_GetSegmentBufferMaxSizeInBytes(stage), ribbons, vyr_GetRibbonBufferMaxSizeInBytes(stage), emitters,
                         vyr_GetEmitterBufferMaxSizeInBytes(stage));
    return vyr_AddStageToRibbonBatch(&batch, stage, nullptr);
}

// Gives the bytes filled so far, not the capacities. A null batch gives all zeros, and the result
// is the caller's own out.
vyr_ribbon_batch_sizes_s* vyr_GetRibbonBatchSizes(vyr_ribbon_batch_sizes_s* out, const vyr_ribbon_batch_s* batch, uint32_t vertex_size) {
    if (!out) return nullptr;
    memset(out, 0, sizeof(*out));
    if (!batch) return out;
    // Widened before multiplying, since a 32-bit row count times the row size can pass 32 bits.
    out->segment_bytes = (uint64_t)batch->segment_count * VYR_SEGMENT_BYTES;
    out->ribbon_bytes = (uint64_t)batch->ribbon_count * VYR_RIBBON_ROW_BYTES;
    out->emitter_bytes = (uint64_t)batch->emitter_count * VYR_RIBBON_EMITTER_ROW_BYTES;
    out->vertex_bytes = (uint64_t)batch->vertex_count * vyr__vertex_size(vertex_size);
    out->index_bytes = (uint64_t)batch->index_count * 4u;
    return out;
}

// Totals written by vyr_AddStageToRibbonBatch are the batch's counts before that stage went in, so
// they are all 0 for the first stage. The emitter count is not carried over.
void vyr_CreateRibbonBatchDispatch(vyr_ribbon_dispatch_s* dispatch, const vyr_ribbon_batch_totals_s* totals) {
    if (!dispatch) return;
    memset(dispatch, 0, sizeof(*dispatch));
    if (!totals) return;
    dispatch->total_indices = totals->indices;
    dispatch->total_vertices = totals->vertices;
    dispatch->total_ribbons = totals->ribbons;
    dispatch->total_path_segments = totals->segments;
}

// ------------------------------------------------------------------------------------------------
// What the stages need
// ------------------------------------------------------------------------------------------------

static uint32_t vyr__add_saturated(uint32_t a, uint32_t b) {
    const uint64_t sum = (uint64_t)a + b;
    // A sum past 32 bits stays at the largest value; wrapping would report a small need for a huge
    // one.
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)sum;
}

// Adds up the byte counts stored in each stage and computes none of them anew. Without a context
// the result is all zeros.
vyr_ribbon_buffer_requirements_s vyr_GetRibbonBufferRequirements(void) {
    vyr_ribbon_buffer_requirements_s total = {0, 0, 0};
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return total;
    // The loop counts in the context's own stage_cursor, so nothing called in the body may move
    // that cursor.
    for (context->stage_cursor = 0; context->stage_cursor < context->stages.data.size; context->stage_cursor++) {
        vyr_stage_s* stage = context->stages.data.data[context->stage_cursor];
        if (!stage) continue;
        vyr__stage_wait_for_work(stage);
        total.segment_bytes = vyr__add_saturated(total.segment_bytes, stage->segment_bytes);
        total.ribbon_bytes = vyr__add_saturated(total.ribbon_bytes, stage->ribbon_bytes);
        total.ribbon_emitter_bytes = vyr__add_saturated(total.ribbon_emitter_bytes, stage->ribbon_emitter_bytes);
    }
    context->stage_cursor = 0;
    // The context's copy puts ribbon bytes before segment bytes, the reverse of the returned
    // struct.
    if (context->ribbon_totals) *context->ribbon_totals = {total.ribbon_bytes, total.segment_bytes, total.ribbon_emitter_bytes, 0};
    return total;
}

// ------------------------------------------------------------------------------------------------
// Maximum sizes
// ------------------------------------------------------------------------------------------------

uint64_t vyr_GetSegmentBufferMaxSizeInBytes(vyr_stage_s* stage) {
    return stage ? (uint64_t)stage->info.max_ribbon_segments * VYR_SEGMENT_BYTES : 0u;
}

uint64_t vyr_GetSegmentVertexBufferMaxSizeInBytes(vyr_stage_s* stage, uint32_t vertex_size) {
    if (!stage) return 0;
    // Each segment takes one more cross row than it has subdivisions, with two vertices per row: 3
    // subdivisions, 1000 segments and 32-byte vertices need 4 x 1000 x 2 x 32 = 256000 bytes.
    return ((uint64_t)stage->info.ribbon_segment_subdivisions + 1) * stage->info.max_ribbon_segments * 2u * vyr__vertex_size(vertex_size);
}

uint64_t vyr_GetSegmentIndexBufferMaxSizeInBytes(vyr_stage_s* stage) {
    // Twelve 4-byte indices for each subdivision of each segment: 3 subdivisions and 1000 segments
    // need 144000 bytes.
    return stage ? (uint64_t)stage->info.ribbon_segment_subdivisions * 12u * stage->info.max_ribbon_segments * 4u : 0u;
}

uint64_t vyr_GetRibbonBufferMaxSizeInBytes(vyr_stage_s* stage) {
    return stage ? (uint64_t)stage->info.max_ribbons * VYR_RIBBON_ROW_BYTES : 0u;
}

uint64_t vyr_GetEmitterBufferMaxSizeInBytes(vyr_stage_s* stage) {
    return stage ? (uint64_t)stage->info.max_ribbon_emitters * VYR_RIBBON_EMITTER_ROW_BYTES : 0u;
}

// A per-stage size summed over every registered stage.
template <typename Size>
static uint64_t vyr__sum_over_stages(Size size) {
    const vyr_storage_s* context = vyrCurrentContext;
    if (!context) return 0;
    uint64_t total = 0;
    // The size functions passed in return 0 for a null stage, so an empty entry adds nothing.
    for (vyr_stage_s* stage : context->stages.data) total += size(stage);
    return total;
}

uint64_t vyr_GetTotalSegmentBufferMaxSizeInBytes(void) {
    return vyr__sum_over_stages([](vyr_stage_s* stage) { return vyr_GetSegmentBufferMaxSizeInBytes(stage); });
}

uint64_t vyr_GetTotalSegmentVertexBufferMaxSizeInBytes(uint32_t vertex_size) {
    return vyr__sum_over_stages([vertex_size](vyr_stage_s* stage) { return vyr_GetSegmentVertexBufferMaxSizeInBytes(stage, vertex_size); });
}

uint64_t vyr_GetTotalSegmentIndexBufferMaxSizeInBytes(void) {
    return vyr__sum_over_stages([](vyr_stage_s* stage) { return vyr_GetSegmentIndexBufferMaxSizeInBytes(stage); });
}

uint64_t vyr_GetTotalRibbonBufferMaxSizeInBytes(void) {
    return vyr__sum_over_stages([](vyr_stage_s* stage) { return vyr_GetRibbonBufferMaxSizeInBytes(stage); });
}

uint64_t vyr_GetTotalEmitterBufferMaxSizeInBytes(void) {
    return vyr__sum_over_stages([](vyr_stage_s* stage) { return vyr_GetEmitterBufferMaxSizeInBytes(stage); });
}

uint64_t vyr_GetParticlePropertiesBufferSizeInBytes(vyr_library_s* library) {
    return library ? (uint64_t)library->gpu_particle_properties.size * sizeof(vyr_gpu_particle_properties_s) : 0u;
}

// Hands out the library's own storage, not a copy, so the caller must not free it. Its length
// comes from vyr_GetParticlePropertiesBufferSizeInBytes; take both again after the properties
// change.
void* vyr_GetParticlePropertiesBuffer(vyr_library_s* library) {
    return library ? library->gpu_particle_properties.data : nullptr;
}
