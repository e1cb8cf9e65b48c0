// The row buffers of sprite data, keeping a record's buffers pointed at its own array structures,
// freeing a record (each shared block once) and the small queries over its frame records.

#include "vyrelight.h"

#include <string.h>

#include "simulation/instance_output.h"
#include "stage/stage_update.h"

// Manages the storage behind a sprite data record: it lays out the row buffers, keeps the record's
// array structures pointing at them, frees them and answers range queries. Each buffer registers
// its arrays by field offset, and binding later uses those same offsets to copy the array pointers
// into the structure that lies beside the buffer in the record. Compressed buffers may share
// blocks with the recorded ones, so both the compression test and the freeing compare pointers. A
// process-wide counter stamps a record whenever its rows are written or freed. The range queries
// read the recorded frames, not the compressed ones.
static_assert(sizeof(vyr_capture_uid_s) == sizeof(vyr_capture_record_s) && offsetof(vyr_capture_uid_s, frames_alive) == 4 &&
                  offsetof(vyr_capture_uid_s, properties_slot) == 8,
              "the stage's capture records are copied into sprite data as they are");

// ------------------------------------------------------------------------------------------------
// Row buffers
// ------------------------------------------------------------------------------------------------

void vyr__init_sprite_data_soa(vyr_soa_buffer_s* buffer, vyr_sprite_data_soa_s* soa, uint32_t reserve) {
    // Each array is registered under the offset of its pointer field, which is how
    // vyr__bind_buffer finds the field again. All arrays must be added before the layout is
    // completed with the reserve.
    vyr__add_soa_array(buffer, offsetof(vyr_sprite_data_soa_s, capture_records), sizeof(vyr_capture_record_s));
    vyr__add_soa_array(buffer, offsetof(vyr_sprite_data_soa_s, weights), sizeof(float));
    vyr__add_soa_array(buffer, offsetof(vyr_sprite_data_soa_s, instances), sizeof(vyr_instance_s));
    vyr__complete_soa_layout(buffer, soa, reserve);
    buffer->trim_extra = 0;
}

// The three arrays run in parallel: row k of each belongs to the same ribbon, so code that appends
// a ribbon must write all of them at one index.
void vyr__init_ribbon_data_soa(vyr_soa_buffer_s* buffer, vyr_ribbon_data_soa_s* soa, uint32_t reserve) {
    vyr__add_soa_array(buffer, offsetof(vyr_ribbon_data_soa_s, ribbons), sizeof(vyr_ribbon_data_s));
    vyr__add_soa_array(buffer, offsetof(vyr_ribbon_data_soa_s, capture_records), sizeof(vyr_capture_record_s));
    vyr__add_soa_array(buffer, offsetof(vyr_ribbon_data_soa_s, weights), sizeof(float));
    vyr__complete_soa_layout(buffer, soa, reserve);
    buffer->trim_extra = 4;
}

// Points a buffer at `soa` and copies its array pointers there (all null for a buffer without arrays).
static void vyr__bind_buffer(vyr_soa_buffer_s* buffer, void* soa, size_t soa_bytes) {
    memset(soa, 0, soa_bytes);
    // A buffer with no registered arrays gets no structure, so nothing can be written through it
    // before an init call.
    buffer->user_structure = buffer->arrays.size ? soa : nullptr;
    for (uint32_t k = 0; k < buffer->arrays.size; k++) {
        const vyr_soa_data_s* array = &buffer->arrays.data[k];
        // The whole pointer must fit in the structure: with 8-byte pointers and a 24-byte
        // structure, offset 16 is copied and offset 24 is skipped.
        if (array->field_offset + sizeof(void*) <= soa_bytes) memcpy((char*)soa + array->field_offset, &array->pointer, sizeof(void*));
    }
}

// The structures lie inside the record, so a record copied to a new address has buffers that still
// name the old structures until this runs. It is also needed after anything that replaces array
// pointers, and repeating it is harmless.
void vyr__bind_sprite_data(vyr_sprite_data_s* sprite_data) {
    if (!sprite_data) return;
    vyr__bind_buffer(&sprite_data->recorded_sprites, &sprite_data->recorded_sprite_arrays, sizeof(vyr_sprite_data_soa_s));
    vyr__bind_buffer(&sprite_data->compressed_sprites, &sprite_data->compressed_sprite_arrays, sizeof(vyr_sprite_data_soa_s));
    vyr__bind_buffer(&sprite_data->recorded_ribbons, &sprite_data->recorded_ribbon_arrays, sizeof(vyr_ribbon_data_soa_s));
    vyr__bind_buffer(&sprite_data->compressed_ribbons, &sprite_data->compressed_ribbon_arrays, sizeof(vyr_ribbon_data_soa_s));
}

bool vyr__sprite_data_compressed(const vyr_sprite_data_s* sprite_data) {
    // A compressed buffer that shares the recorded block counts as not compressed, as does one
    // without data.
    return sprite_data && sprite_data->compressed_sprites.data && sprite_data->compressed_sprites.data != sprite_data->recorded_sprites.data;
}

// One count for every record (and animation manager), so a number given once is never given again,
// even to a record made at the address of a freed one or cleared with memset.
static uint64_t vyr__sprite_data_generations = 0;

// The add returns the new value, so the first number given is 1 and a zeroed generation matches
// none given so far. Relaxed order is enough for unique numbers, but it does not publish row
// writes to other threads.
uint64_t vyr__next_sprite_data_generation(void) { return __atomic_add_fetch(&vyr__sprite_data_generations, 1, __ATOMIC_RELAXED); }

// Call this after the rows are changed, so that a generation remembered from earlier no longer
// matches.
void vyr__sprite_data_rows_written(vyr_sprite_data_s* sprite_data) {
    if (sprite_data) sprite_data->generation = vyr__next_sprite_data_generation();
}

// ------------------------------------------------------------------------------------------------
// Freeing
// ------------------------------------------------------------------------------------------------

// Frees `recorded` and `compressed`, returning a block the two share once.
static void vyr__free_recorded_pair(vyr_soa_buffer_s* recorded, vyr_soa_buffer_s* compressed) {
    if (compressed->data && compressed->data == recorded->data) compressed->data = nullptr;
    // The array list is a separate allocation from the row block, so sharing is tested on its own.
    // Zeroing the list without freeing it leaves the recorded buffer as sole owner, and both tests
    // must come before either free.
    if (compressed->arrays.data && compressed->arrays.data == recorded->arrays.data) {
        memset((void*)&compressed->arrays, 0, sizeof(compressed->arrays));
    }
    vyr__free_soa_buffer(recorded);
    vyr__free_soa_buffer(compressed);
}

void vyr__free_sprite_data_metrics(vyr_sprite_data_metrics_s* metrics) {
    metrics->frames.free();
    metrics->ribbon_frames.free();
    metrics->property_rows.free();
}

void vyr__free_sprite_data(vyr_sprite_data_s* sprite_data) {
    if (!sprite_data) return;
    vyr__free_recorded_pair(&sprite_data->recorded_sprites, &sprite_data->compressed_sprites);
    vyr__free_recorded_pair(&sprite_data->recorded_ribbons, &sprite_data->compressed_ribbons);
    vyr__free_sprite_data_metrics(&sprite_data->recorded);
    vyr__free_sprite_data_metrics(&sprite_data->compressed);
    sprite_data->ribbon_segments.free();
    sprite_data->ribbon_segment_starts.free();
    // This wipes the pointers and the generation, so it must follow the frees above. It also
    // clears the buffers' own settings, which is why each is initialised again below.
    memset((void*)sprite_data, 0, sizeof(*sprite_data));
    vyr__init_soa_buffer(&sprite_data->recorded_sprites);
    vyr__init_soa_buffer(&sprite_data->compressed_sprites);
    vyr__init_soa_buffer(&sprite_data->recorded_ribbons);
    vyr__init_soa_buffer(&sprite_data->compressed_ribbons);
    // A fresh number rather than the zero left by the memset marks the emptied record as changed.
    vyr__sprite_data_rows_written(sprite_data);
}

// ------------------------------------------------------------------------------------------------
// Queries
// ------------------------------------------------------------------------------------------------

static const vyr_frame_meta_s* vyr__recorded_frame(const vyr_sprite_data_s* sprite_data, uint32_t frame, uint32_t layer) {
    // The layer is checked here because both callers index per-layer arrays with it. A null result
    // becomes 0 for offset and end alike, giving an empty range.
    if (!sprite_data || layer >= VYR_SPRITE_DATA_LAYERS || frame >= sprite_data->recorded.frames.size) return nullptr;
    return &sprite_data->recorded.frames.data[frame];
}

uint32_t vyr_SpriteDataIndexOffset(const vyr_sprite_data_s* sprite_data, uint32_t frame, uint32_t layer) {
    const vyr_frame_meta_s* record = vyr__recorded_frame(sprite_data, frame, layer);
    return record ? record->index_offset[layer] : 0u;
}

uint32_t vyr_SpriteDataEndIndex(const vyr_sprite_data_s* sprite_data, uint32_t frame, uint32_t layer) {
    const vyr_frame_meta_s* record = vyr__recorded_frame(sprite_data, frame, layer);
    // The end is one past the last row: offset 40 with 12 sprites gives 52, covering rows 40 to
    // 51.
    return record ? record->index_offset[layer] + record->sprite_count[layer] : 0u;
}

uint32_t vyr_RibbonDataIndexOffset(const vyr_sprite_data_s* sprite_data, uint32_t frame) {
    // Zero is also a valid offset, so compare it with the end index to tell an empty range from
    // one that starts at row 0.
    if (!sprite_data || frame >= sprite_data->recorded.ribbon_frames.size) return 0;
    return sprite_data->recorded.ribbon_frames.data[frame].index_offset;
}

uint32_t vyr_RibbonDataEndIndex(const vyr_sprite_data_s* sprite_data, uint32_t frame) {
    if (!sprite_data || frame >= sprite_data->recorded.ribbon_frames.size) return 0;
    const vyr_ribbon_frame_meta_s* record = &sprite_data->recorded.ribbon_frames.data[frame];
    return record->index_offset + record->ribbon_count;
}

void vyr_GetCapturedInstanceTransform(vyr_stage_s* stage, void* unused, uint32_t instance_index, float* out) {
    (void)unused;
    if (!stage || !out) return;
    // The wait comes before the buffer is chosen and read, so that stage work still running cannot
    // change the rows during the copy.
    vyr__stage_wait_for_work(stage);
    const vyr_buffer_t* buffer = (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) ? &stage->instances[1] : &stage->instances[0];
    // Only the slot bits select the row; the other bits of the index are dropped before the range
    // check.
    const uint32_t row = instance_index & VYR_INSTANCE_INDEX_SLOT_MASK;
    // On this path out keeps whatever the caller had in it, and no failure is reported.
    if (!buffer->data || row >= buffer->count) return;
    memcpy(out, ((const vyr_instance_s*)buffer->data)[row].position, 3 * sizeof(float));
}
