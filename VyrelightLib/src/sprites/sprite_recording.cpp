// Recording an effect into sprite data. The recorder holds a stage for the calling thread and
// simulates the effect in it twice from one seed at the recording frame rate: the first pass counts
// the rows of every frame, the second writes them into arrays sized once. It then links every row
// to its row in the previous frame, bakes the motion direction of stretched sprites, gathers the
// ribbon path segments and builds the compressed frame set, all before the stage is let go.

#include "vyrelight.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "maths/gpu_packing.h"
#include "simulation/instance_output.h"
#include "stage/spawn_locations.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

namespace {

constexpr uint32_t kNoLink = VYR_SPRITE_DATA_NO_LINK;
constexpr uint32_t kWrapSingle = VYR_CAPTURED_WRAP_SINGLE;
constexpr uint32_t kSlotMask = VYR_INSTANCE_INDEX_SLOT_MASK;
constexpr uint32_t kTempRows = 100;

inline void set_progress(int32_t* progress, int32_t value) {
    if (progress) __atomic_store_n(progress, value, __ATOMIC_RELEASE);
}

// Everything one recording keeps between its steps.
struct vyr_recorder_s {
    vyr_stage_s* stage;
    vyr_effect_descriptor_s* descriptor;
    vyr_sprite_data_settings_s* settings;
    vyr_sprite_data_s* record;
    int32_t* progress;
    double frame_length;       // ms
    uint32_t handle;           // of the effect in the stage
    uint32_t frames;           // frames to record (99999 for an automatic length)
    uint32_t frame_offset;
    uint32_t extra_frames;
    uint32_t seed;
    bool looped;
    bool finite;               // record to the first empty tick
};

// The per-tick walk over frames that both passes share.
struct vyr_frame_walk_s {
    uint32_t f;                // current frame
    uint32_t extra_counter;
    bool started;
    bool wrapping;
};

enum vyr_walk_step { vyr_walk_skip, vyr_walk_frame };

// ------------------------------------------------------------------------------------------------
// Ticks
// ------------------------------------------------------------------------------------------------

// One output tick of the recording on the calling thread. Every capture buffer starts empty, so the
// tick's rows of each layer begin at row 0 of that layer's buffer in the set the tick writes.
void record_tick(vyr_stage_s* stage, double frame_length) {
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) stage->capture_instances[set][layer].count = 0;
    }
    vyr__apply_user_spawn_locations(stage, (float)frame_length);
    const vyr_update_request_s request = {stage, frame_length, 1, 1};
    pthread_mutex_lock(&stage->state_mutex);
    stage->update_request = request;
    pthread_mutex_unlock(&stage->state_mutex);
    vyr__run_stage_ticks(stage, &request);
}

uint32_t layer_rows(const vyr_stage_s* stage, uint32_t layer) {
    const vyr_buffer_t* buffer = &stage->capture_instances[stage->buffer_parity & 1][layer];
    const uint32_t uids = stage->capture_uids[stage->buffer_parity & 1][layer].capacity;
    uint32_t n = buffer->count < buffer->capacity ? buffer->count : buffer->capacity;
    return n < uids ? n : uids;
}

// The ribbons a bucket shows this tick: the current ribbon lists of the emitters it updated.
uint32_t bucket_ribbons(const vyr_stage_s* stage, const vyr_ribbon_bucket_s* bucket) {
    uint32_t n = 0;
    const uint32_t list = stage->active_list & 1u;
    for (uint32_t e : bucket->updated_emitters) {
        if (e < stage->ribbon_emitter_states.size) n += stage->ribbon_emitter_states.data[e].ribbon_lists[list].size;
    }
    return n;
}

// Capture buffers of both sets sized for a full layer, empty.
bool size_capture_buffers(vyr_stage_s* stage) {
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            vyr_buffer_t* buffer = &stage->capture_instances[set][layer];
            const uint32_t rows = stage->layer_max_instances[layer];
            buffer->count = 0;
            buffer->element_size = VYR_INSTANCE_SIZE;
            buffer->alignment = VYR_INSTANCE_ALIGNMENT;
            if (buffer->capacity >= rows && buffer->data) continue;
            vyr__context_free(buffer->data);
            buffer->data = rows ? vyrAllocateAligned((size_t)rows * VYR_INSTANCE_SIZE, VYR_INSTANCE_ALIGNMENT) : nullptr;
            buffer->capacity = buffer->data ? rows : 0;
            if (rows && !buffer->data) return false;
        }
    }
    return true;
}

void free_capture_buffers(vyr_stage_s* stage) {
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            vyr_buffer_t* buffer = &stage->capture_instances[set][layer];
            vyr__context_free(buffer->data);
            buffer->data = nullptr;
            buffer->count = 0;
            buffer->capacity = 0;
            buffer->element_size = VYR_INSTANCE_SIZE;
            buffer->alignment = VYR_INSTANCE_ALIGNMENT;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Setting up a pass
// ------------------------------------------------------------------------------------------------

// Clears the stage, turns capture on, seeds both generators and adds the effect at the origin.
// Returns false when the effect could not be added.
bool begin_pass(vyr_recorder_s* rec, const vyr_vec3_t* camera) {
    vyr_stage_s* stage = rec->stage;
    vyr_ReconfigureStage(stage, rec->descriptor->sort_passes);
    if (!(vyr__stage_flags(stage) & VYR_STAGE_CAPTURE_ON)) vyr__toggle_sprites_with_uid(stage, true);
    if (!size_capture_buffers(stage)) return false;
    stage->buffer_parity = 0;
    const uint64_t seed = rec->seed ? rec->seed : 0xFFFFFFFFu;
    vyr_RandomReseed(&stage->random, seed);
    vyr_RandomReseed(&stage->random_ribbons, seed);

    rec->handle = vyr__add_effect_to_stage(stage, rec->descriptor);
    // An effect that spawns only at user locations records from one location at the origin.
    if (rec->descriptor->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS) {
        const vyr_vec3_t at_origin = {0.0f, 0.0f, 0.0f};
        vyr_AddSpawnLocation(stage, rec->handle, &at_origin, 0);
    }
    if (camera) stage->camera_position = *camera;
    if (!vyr__effect_handle_valid(stage, rec->handle)) return false;
    vyr_effect_state_s* effect = &stage->effect_states.data[rec->handle & 0xFFFFu];
    effect->local_position = {0.0f, 0.0f, 0.0f};
    const vyr_transform_state_s origin = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, effect->overall_scale};
    float scale = effect->overall_scale;
    vyr__transform_3d({effect->pitch, effect->yaw, effect->roll}, &scale, &effect->world_position, effect->local_position, {0.0f, 0.0f, 0.0f},
                      &effect->rotation, &origin);
    effect->previous_world_position = effect->world_position;
    const vyr_update_request_s request = {stage, rec->frame_length, 1, 1};
    stage->update_request = request;
    return true;
}

// Advances the frame walk after a tick of `shown` rows at or past the frame offset. Returns false
// when the pass ends with this tick. `limit` is the frame count of the pass.
bool advance_walk(vyr_recorder_s* rec, vyr_frame_walk_s* walk, bool shown, uint32_t limit, bool finite_rule) {
    if (!walk->started) return true;
    if (finite_rule && !shown) return false;
    walk->f++;
    if (rec->looped) {
        if (walk->f >= limit && shown) {
            walk->f = 0;
            walk->wrapping = true;
        } else if (!shown) {
            return false;
        }
        if (walk->wrapping) {
            if ((int32_t)walk->extra_counter >= (int32_t)rec->extra_frames && vyr__effect_handle_valid(rec->stage, rec->handle)) {
                vyr__effect_set_flags(&rec->stage->effect_states.data[rec->handle & 0xFFFFu], VYR_EFFECT_SOFT_EXPIRED);
            }
            walk->extra_counter++;
        }
        return true;
    }
    return walk->f < limit;
}

// ------------------------------------------------------------------------------------------------
// Counting pass
// ------------------------------------------------------------------------------------------------

void count_frames(vyr_recorder_s* rec, vyr_vector_t<vyr_frame_meta_s>* frames, vyr_vector_t<vyr_ribbon_frame_meta_s>* ribbon_frames) {
    vyr_stage_s* stage = rec->stage;
    vyr_frame_walk_s walk = {};
    for (uint32_t t = 0; t < VYR_SPRITE_DATA_MAX_TICKS; t++) {
        record_tick(stage, rec->frame_length);
        if (t < rec->frame_offset) continue;
        while (frames->size <= walk.f) {
            vyr_frame_meta_s zero;
            memset(&zero, 0, sizeof(zero));
            frames->push_back(zero);
            vyr_ribbon_frame_meta_s none = {0, 0, 0};
            ribbon_frames->push_back(none);
        }
        vyr_frame_meta_s* frame = &frames->data[walk.f];
        uint32_t shown = 0;
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            const uint32_t n = layer_rows(stage, layer);
            frame->sprite_count[layer] += n;
            frame->total_sprites += n;
            shown += n;
        }
        for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
            const uint32_t n = bucket_ribbons(stage, &bucket);
            ribbon_frames->data[walk.f].ribbon_count += n;
            shown += n;
        }
        if (shown) walk.started = true;
        if (!advance_walk(rec, &walk, shown != 0, rec->frames, rec->finite)) break;
    }
    if (!walk.started) {
        frames->clear();
        ribbon_frames->clear();
    }
}

// ------------------------------------------------------------------------------------------------
// Capture pass
// ------------------------------------------------------------------------------------------------

// The state of the capture pass.
struct vyr_capture_s {
    vyr_recorder_s* rec;
    uint32_t F;
    vyr_vector_t<uint32_t> written[VYR_STAGE_LAYERS]; // rows written per frame and layer
    uint32_t carry[VYR_STAGE_LAYERS];                  // new rows the last merge put before a frame's earlier rows
    vyr_vector_t<vyr_instance_s> saved_instances;      // earlier rows of a frame while new ones are placed
    vyr_vector_t<vyr_capture_record_s> saved_records;
    // Ribbons.
    bool ribbons;
    vyr_vector_t<uint32_t> ribbons_written;            // per frame
    vyr_vector_t<uint32_t> bucket_frame_rows;          // bucket b, frame f at b * F + f
    vyr_vector_t<uint32_t> bucket_counts;              // this tick's ribbons per bucket
    vyr_vector_t<vyr_ribbon_data_s> saved_ribbons;
    vyr_vector_t<vyr_capture_record_s> saved_ribbon_records;
    vyr_vector_t<uint64_t> slot_bucket_keys;           // per ribbon-emitter properties slot: its bucket key
};

// Rows with nothing to link to, and every row on the tick at a non-zero frame offset, lose their
// captured index; a wrapping single sprite keeps its mark for the loop seam.
void clear_fresh_links(vyr_stage_s* stage, bool all) {
    const uint32_t parity = stage->buffer_parity & 1u;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        const uint32_t n = layer_rows(stage, layer);
        vyr_instance_s* rows = (vyr_instance_s*)stage->capture_instances[parity][layer].data;
        const vyr_capture_uid_s* records = stage->capture_uids[parity][layer].data;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t index = rows[k].captured_index;
            const bool fresh = records[k].frames_alive == 0 || (index >> VYR_CAPTURED_PARITY_SHIFT) == parity;
            if (all || (fresh && !(index & kWrapSingle))) rows[k].captured_index = kNoLink;
        }
    }
}

void raise_links(vyr_instance_s* rows, uint32_t n, uint32_t by) {
    if (!by) return;
    for (uint32_t k = 0; k < n; k++) {
        if (rows[k].captured_index != kNoLink) rows[k].captured_index += by;
    }
}

// Places this tick's sprites of each layer in frame f, before the rows an earlier lap left there.
void capture_sprites(vyr_capture_s* cap, uint32_t f) {
    vyr_stage_s* stage = cap->rec->stage;
    vyr_sprite_data_s* record = cap->rec->record;
    const uint32_t parity = stage->buffer_parity & 1u;
    vyr_frame_meta_s* frame = &record->recorded.frames.data[f];
    vyr_sprite_data_soa_s* arrays = &record->recorded_sprite_arrays;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        uint32_t n = layer_rows(stage, layer);
        const uint32_t earlier = cap->written[layer].data[f];
        const uint32_t room = frame->sprite_count[layer] > earlier ? frame->sprite_count[layer] - earlier : 0u;
        if (n > room) n = room; // the passes disagree: never past the frame's counted rows
        const uint32_t base = frame->index_offset[layer];
        const uint32_t previous_carry = cap->carry[layer];
        if (earlier && n) {
            cap->saved_instances.resize(earlier);
            cap->saved_records.resize(earlier);
            memcpy(cap->saved_instances.data, arrays->instances + base, (size_t)earlier * sizeof(vyr_instance_s));
            memcpy(cap->saved_records.data, arrays->capture_records + base, (size_t)earlier * sizeof(vyr_capture_record_s));
            raise_links(cap->saved_instances.data, earlier, previous_carry);
            cap->carry[layer] = n;
            if (layer < VYR_STAGE_LAYERS - 1) frame->layer_scratch[layer + 1] += n;
        } else if (earlier) {
            raise_links(arrays->instances + base, earlier, previous_carry);
            cap->carry[layer] = 0;
        } else {
            cap->carry[layer] = 0;
        }
        if (n) {
            memcpy(arrays->instances + base, stage->capture_instances[parity][layer].data, (size_t)n * sizeof(vyr_instance_s));
            memcpy(arrays->capture_records + base, stage->capture_uids[parity][layer].data, (size_t)n * sizeof(vyr_capture_record_s));
            if (earlier) {
                memcpy(arrays->instances + base + n, cap->saved_instances.data, (size_t)earlier * sizeof(vyr_instance_s));
                memcpy(arrays->capture_records + base + n, cap->saved_records.data, (size_t)earlier * sizeof(vyr_capture_record_s));
            }
        }
        cap->written[layer].data[f] += n;
    }
}

// ---- Ribbons ----

uint16_t read_u16(const void* at) {
    uint16_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}

int16_t to_i16(float v) {
    float scaled = v * 32767.0f;
    if (!(scaled == scaled)) return 0;
    if (scaled > 32767.0f) scaled = 32767.0f;
    if (scaled < -32768.0f) scaled = -32768.0f;
    return (int16_t)scaled;
}

} // namespace

vyr_ribbon_data_s vyr__ribbon_data_from_row(const vyr_ribbon_row_s* row, float age, float life, const vyr_ribbon_emitter_state_s* emitter,
                                            uint32_t index) {
    vyr_ribbon_data_s out;
    memset(&out, 0, sizeof(out));
    const bool relative = (row->segment & VYR_RIBBON_ROW_RELATIVE) && emitter;
    vyr_vec3_t position = {row->position[0], row->position[1], row->position[2]};
    memcpy(out.orientation, row->orientation, sizeof(out.orientation));
    uint32_t flags = row->segment >> 24;
    if (relative) {
        const vyr_vec3_t turned = vyr__rotate_vector_quaternion(emitter->rotation, position);
        position = {turned.x + emitter->world_position.x, turned.y + emitter->world_position.y, turned.z + emitter->world_position.z};
        const vyr_quaternion_t own = {row->orientation[3] / 32767.0f, row->orientation[0] / 32767.0f, row->orientation[1] / 32767.0f,
                                      row->orientation[2] / 32767.0f};
        const vyr_quaternion_t q = emitter->rotation * own;
        out.orientation[0] = to_i16(q.x);
        out.orientation[1] = to_i16(q.y);
        out.orientation[2] = to_i16(q.z);
        out.orientation[3] = to_i16(q.w);
        flags &= ~VYR_RIBBON_DATA_RELATIVE;
    }
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.life_fraction = life > 0.0f ? age / life : 0.0f;
    out.width = vyr__half_to_float((uint16_t)(row->life >> 16));
    const uint32_t segment = row->segment & VYR_RIBBON_ROW_SEGMENT_MASK;
    out.segment_start = segment == VYR_RIBBON_ROW_SEGMENT_MASK ? kNoLink : segment;
    out.flags = flags;
    out.captured_index = age != 0.0f ? index : kNoLink;
    out.scale = vyr__half_to_float((uint16_t)(row->scale & 0xFFFFu));
    out.image = row->image;
    memcpy(out.shading, row->shading, sizeof(out.shading));
    out.playback = 0;
    out.row_uid = read_u16((const uint8_t*)row + 30);
    return out;
}

namespace {

uint32_t frames_alive(float age, double frame_ms) {
    double frame = frame_ms > 0.0 ? ((double)age + 0.1) / frame_ms : 0.0;
    if (!(frame > 0.0)) return 0;
    return frame >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)frame;
}

// Writes this tick's ribbons into frame f, bucket by bucket, each bucket's new ribbons before its
// ribbons from earlier laps.
void capture_ribbons(vyr_capture_s* cap, uint32_t f) {
    vyr_stage_s* stage = cap->rec->stage;
    vyr_sprite_data_s* record = cap->rec->record;
    const uint32_t F = cap->F;
    const uint32_t buckets = stage->ribbon_buckets.data.size;
    const uint32_t list = stage->active_list & 1u;
    cap->bucket_counts.resize(buckets);
    uint32_t total = 0;
    for (uint32_t b = 0; b < buckets; b++) {
        cap->bucket_counts.data[b] = bucket_ribbons(stage, &stage->ribbon_buckets.data.data[b]);
        total += cap->bucket_counts.data[b];
    }
    if ((uint64_t)buckets * F > cap->bucket_frame_rows.size) {
        const uint32_t old = cap->bucket_frame_rows.size;
        cap->bucket_frame_rows.resize(buckets * F);
        memset(cap->bucket_frame_rows.data + old, 0, (size_t)(buckets * F - old) * sizeof(uint32_t));
    }

    vyr_ribbon_frame_meta_s* frame = &record->recorded.ribbon_frames.data[f];
    const uint32_t earlier = cap->ribbons_written.data[f];
    const uint32_t end = frame->index_offset + frame->ribbon_count;
    vyr_ribbon_data_soa_s* arrays = &record->recorded_ribbon_arrays;
    if (!total) return;
    if (earlier) {
        cap->saved_ribbons.resize(earlier);
        cap->saved_ribbon_records.resize(earlier);
        memcpy(cap->saved_ribbons.data, arrays->ribbons + frame->index_offset, (size_t)earlier * sizeof(vyr_ribbon_data_s));
        memcpy(cap->saved_ribbon_records.data, arrays->capture_records + frame->index_offset, (size_t)earlier * sizeof(vyr_capture_record_s));
    }
    uint32_t at = frame->index_offset;
    uint32_t saved_at = 0;
    uint32_t written = 0;
    for (uint32_t b = 0; b < buckets; b++) {
        vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[b];
        const vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
        const bool readable = buffer->arrays.size >= VYR_RIBBON_ARRAY_COUNT && buffer->data;
        for (uint32_t e : bucket->updated_emitters) {
            if (e >= stage->ribbon_emitter_states.size) continue;
            const vyr_ribbon_emitter_state_s* emitter = &stage->ribbon_emitter_states.data[e];
            const uint32_t slot = emitter->common.emitter_properties;
            if (slot < record->ribbon_segment_starts.size) record->ribbon_segment_starts.data[slot] = emitter->path_segment_start;
            if (slot < cap->slot_bucket_keys.size) cap->slot_bucket_keys.data[slot] = emitter->bucket_key;
            if (!readable) continue;
            const vyr_ribbon_row_s* rows = (const vyr_ribbon_row_s*)buffer->arrays.data[VYR_RIBBON_ARRAY_ROWS].pointer;
            const float* ages = (const float*)buffer->arrays.data[VYR_RIBBON_ARRAY_AGE].pointer;
            const float* lives = (const float*)buffer->arrays.data[VYR_RIBBON_ARRAY_LIFE].pointer;
            const uint32_t* uids = (const uint32_t*)buffer->arrays.data[VYR_RIBBON_ARRAY_UID].pointer;
            for (uint32_t s : emitter->ribbon_lists[list]) {
                if (s >= buffer->capacity || at >= end) continue;
                arrays->ribbons[at] = vyr__ribbon_data_from_row(&rows[s], ages[s], lives[s], emitter, at);
                arrays->capture_records[at] = {uids[s], frames_alive(ages[s], stage->frame_delta_ms), slot};
                at++;
                written++;
            }
        }
        uint32_t* carried = &cap->bucket_frame_rows.data[b * F + f];
        for (uint32_t k = 0; k < *carried && saved_at < earlier && at < end; k++, saved_at++, at++) {
            arrays->ribbons[at] = cap->saved_ribbons.data[saved_at];
            arrays->capture_records[at] = cap->saved_ribbon_records.data[saved_at];
        }
        *carried += cap->bucket_counts.data[b];
    }
    cap->ribbons_written.data[f] += written;
}

void capture_frames(vyr_capture_s* cap) {
    vyr_recorder_s* rec = cap->rec;
    vyr_stage_s* stage = rec->stage;
    vyr_frame_walk_s walk = {};
    for (uint32_t t = 0; t < VYR_SPRITE_DATA_MAX_TICKS; t++) {
        record_tick(stage, rec->frame_length);
        clear_fresh_links(stage, false);
        if (t < rec->frame_offset) continue;
        if (t == rec->frame_offset && rec->frame_offset != 0) clear_fresh_links(stage, true);
        uint32_t shown = 0;
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) shown += layer_rows(stage, layer);
        for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) shown += bucket_ribbons(stage, &bucket);
        if (shown) walk.started = true;
        if (walk.started && walk.f < cap->F) {
            capture_sprites(cap, walk.f);
            if (cap->ribbons) capture_ribbons(cap, walk.f);
        }
        if (!advance_walk(rec, &walk, shown != 0, cap->F, false)) break;
    }
}

// ------------------------------------------------------------------------------------------------
// After the capture
// ------------------------------------------------------------------------------------------------

// Rebases every kept link onto the previous frame's rows (frame 0's previous is the last frame); a
// row of a particle in its first frame is linked by its uid instead. A link outside the previous
// frame's layer is dropped.
void link_recorded_frames(vyr_sprite_data_s* record) {
    const uint32_t F = record->recorded.frames.size;
    vyr_instance_s* instances = record->recorded_sprite_arrays.instances;
    const vyr_capture_record_s* records = record->recorded_sprite_arrays.capture_records;
    for (uint32_t f = 0; f < F; f++) {
        const vyr_frame_meta_s* frame = &record->recorded.frames.data[f];
        const vyr_frame_meta_s* previous = &record->recorded.frames.data[f ? f - 1 : F - 1];
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            const uint32_t begin = frame->index_offset[layer];
            const uint32_t end = begin + frame->sprite_count[layer];
            const uint32_t p_begin = previous->index_offset[layer];
            const uint32_t p_count = previous->sprite_count[layer];
            for (uint32_t k = begin; k < end; k++) {
                const uint32_t index = instances[k].captured_index;
                if (index == kNoLink) continue;
                const uint32_t top = index & kWrapSingle;
                if (records[k].frames_alive != 0) {
                    const uint32_t row = index & kSlotMask;
                    instances[k].captured_index = row < p_count ? ((p_begin + row) | top) : kNoLink;
                    continue;
                }
                for (uint32_t j = p_begin; j < p_begin + p_count; j++) {
                    if (records[j].uid == records[k].uid) {
                        instances[k].captured_index = j | top;
                        break;
                    }
                }
            }
        }
    }
}

// Wrapping single sprites of frame 0 continue from their last row of the last frame; then the marks go.
void close_loop(vyr_sprite_data_s* record, bool looped) {
    const uint32_t F = record->recorded.frames.size;
    vyr_instance_s* instances = record->recorded_sprite_arrays.instances;
    const vyr_capture_record_s* records = record->recorded_sprite_arrays.capture_records;
    if (looped && F) {
        const vyr_frame_meta_s* first = &record->recorded.frames.data[0];
        const vyr_frame_meta_s* last = &record->recorded.frames.data[F - 1];
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            for (uint32_t k = first->index_offset[layer]; k < first->index_offset[layer] + first->sprite_count[layer]; k++) {
                const uint32_t index = instances[k].captured_index;
                if (index == kNoLink || !(index & kWrapSingle)) continue;
                for (uint32_t j = last->index_offset[layer] + last->sprite_count[layer]; j-- > last->index_offset[layer];) {
                    if (records[j].uid == records[k].uid) {
                        instances[k].captured_index = j | kWrapSingle;
                        break;
                    }
                }
            }
        }
    }
    const uint32_t rows = record->recorded_sprites.size;
    for (uint32_t k = 0; k < rows; k++) {
        if (instances[k].captured_index != kNoLink) instances[k].captured_index &= ~kWrapSingle;
    }
}

// Stretched sprites get the length and direction of their motion since their linked row.
void bake_motion(vyr_sprite_data_s* record) {
    vyr_instance_s* instances = record->recorded_sprite_arrays.instances;
    const uint32_t rows = record->recorded_sprites.size;
    const uint32_t total = record->recorded.total_sprites < rows ? record->recorded.total_sprites : rows;
    for (uint32_t k = 0; k < rows; k++) {
        vyr_instance_s* row = &instances[k];
        if (row->captured_index == kNoLink || row->alignment != 0) {
            row->stretch = 0.0f;
            continue;
        }
        if (row->captured_index >= total) {
            printf("Error: instance.captured_index out of range.\n");
            continue;
        }
        const vyr_instance_s* before = &instances[row->captured_index];
        float dx = row->position[0] - before->position[0];
        float dy = row->position[1] - before->position[1];
        float dz = row->position[2] - before->position[2] + 0.000001f;
        const float y = vyr__fast_inverse_sqrt(dx * dx + dy * dy + dz * dz);
        const float length = 1.0f / y;
        row->stretch *= length;
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
            dz /= length;
        }
        row->alignment = vyr__pack8bit_xyz(dx, dy, dz); // a position that is not finite gives no direction
    }
}

// The path segments of every bucket go into the record, and every ribbon's segment start and every
// emitter's path start are moved by the first segment of their bucket.
void gather_ribbon_segments(vyr_capture_s* cap) {
    vyr_stage_s* stage = cap->rec->stage;
    vyr_sprite_data_s* record = cap->rec->record;
    const uint32_t buckets = stage->ribbon_buckets.data.size;
    vyr_vector_t<uint32_t> firsts = {};
    firsts.resize(buckets);
    for (uint32_t b = 0; b < buckets; b++) {
        const vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[b];
        firsts.data[b] = record->ribbon_segments.size;
        for (const vyr_ribbon_segment_s& segment : bucket->path_segments) record->ribbon_segments.push_back(segment);
    }
    auto first_of_slot = [&](uint32_t slot, uint32_t* first) -> bool {
        if (slot >= cap->slot_bucket_keys.size) return false;
        const uint32_t b = stage->ribbon_buckets.GetIndex(cap->slot_bucket_keys.data[slot]);
        if (b >= buckets) return false;
        *first = firsts.data[b];
        return true;
    };
    vyr_ribbon_data_soa_s* arrays = &record->recorded_ribbon_arrays;
    for (uint32_t k = 0; k < record->recorded_ribbons.size; k++) {
        uint32_t first;
        if (arrays->ribbons[k].segment_start != kNoLink && first_of_slot(arrays->capture_records[k].properties_slot, &first)) {
            arrays->ribbons[k].segment_start += first;
        }
    }
    for (uint32_t slot = 0; slot < record->ribbon_segment_starts.size; slot++) {
        uint32_t first;
        if (record->ribbon_segment_starts.data[slot] != kNoLink && first_of_slot(slot, &first)) record->ribbon_segment_starts.data[slot] += first;
    }
    firsts.free();
}

void free_capture(vyr_capture_s* cap) {
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) cap->written[layer].free();
    cap->saved_instances.free();
    cap->saved_records.free();
    cap->ribbons_written.free();
    cap->bucket_frame_rows.free();
    cap->bucket_counts.free();
    cap->saved_ribbons.free();
    cap->saved_ribbon_records.free();
    cap->slot_bucket_keys.free();
}

// Copies a frame set, its vectors duplicated.
void copy_metrics(vyr_sprite_data_metrics_s* to, const vyr_sprite_data_metrics_s* from) {
    vyr__free_sprite_data_metrics(to);
    vyr_vector_t<vyr_frame_meta_s> frames = {};
    vyr_vector_t<vyr_ribbon_frame_meta_s> ribbon_frames = {};
    vyr_vector_t<uint32_t> property_rows = {};
    for (const vyr_frame_meta_s& frame : from->frames) frames.push_back(frame);
    for (const vyr_ribbon_frame_meta_s& frame : from->ribbon_frames) ribbon_frames.push_back(frame);
    for (uint32_t row : from->property_rows) property_rows.push_back(row);
    memcpy((void*)to, (const void*)from, sizeof(*to));
    to->frames = frames;
    to->ribbon_frames = ribbon_frames;
    to->property_rows = property_rows;
}

// The compressed buffer uses the recorded block; only its array table is its own.
void share_buffer(vyr_soa_buffer_s* to, const vyr_soa_buffer_s* from) {
    vyr__free_soa_buffer(to);
    vyr_vector_t<vyr_soa_data_s> arrays = {};
    for (const vyr_soa_data_s& array : from->arrays) arrays.push_back(array);
    memcpy((void*)to, (const void*)from, sizeof(*to));
    to->arrays = arrays;
}

// Sanitised settings values: a playback speed that is not a positive finite number plays at 1.
float playback_speed_of(const vyr_sprite_data_settings_s* settings) {
    const float speed = settings->playback_speed;
    return (speed > 0.0f && !isinf(speed)) ? speed : 1.0f;
}

} // namespace

vyr_sprite_data_s* vyr__library_sprite_data(vyr_library_s* library, uint64_t path_hash, bool create) {
    if (!library) return nullptr;
    uint32_t index = library->sprite_data.GetIndex(path_hash);
    if (index >= library->sprite_data.data.size) {
        if (!create) return nullptr;
        vyr_sprite_data_s zero;
        memset((void*)&zero, 0, sizeof(zero));
        library->sprite_data.SetIndex(path_hash, zero);
        index = library->sprite_data.last_index;
        vyr__free_sprite_data(&library->sprite_data.data.data[index]);
    }
    vyr_sprite_data_s* record = &library->sprite_data.data.data[index];
    vyr__bind_sprite_data(record);
    return record;
}

// ------------------------------------------------------------------------------------------------
// The steps of a recording
// ------------------------------------------------------------------------------------------------

namespace {

// What a recording changes in the stage, the descriptor and the settings, to be put back after it.
struct vyr_recording_saved_s {
    vyr_vec3_t camera;                    // the stage's camera position
    float warmup_time;                    // the descriptor's
    uint32_t frames;                      // the settings' frames, frames after compression and length:
    uint32_t frames_after_compression;    // a recording that cannot add its effect leaves them as they were
    float animation_length_in_time;
};

// The frame records of the counting pass and the rows they add up to.
struct vyr_counted_frames_s {
    vyr_vector_t<vyr_frame_meta_s> frames;
    vyr_vector_t<vyr_ribbon_frame_meta_s> ribbon_frames;
    uint32_t total_sprites;
    uint32_t total_ribbons;
};

// The recorder from the settings: frame length and count, offset, extra frames, seed and loop; an
// automatic frame count records a finite effect to its first empty tick. The recording frame rate
// setting is brought into 30 to 240.
void read_recording_settings(vyr_recorder_s* rec, float frame_rate) {
    const vyr_sprite_data_settings_s* settings = rec->settings;
    if (!(frame_rate > 0.0f) || isinf(frame_rate)) frame_rate = 60.0f;
    rec->frame_length = 1000.0 / (double)frame_rate;
    rec->frames = settings->frames;
    rec->frame_offset = settings->frame_offset;
    rec->extra_frames = settings->extra_frames_count;
    rec->seed = settings->seed;
    rec->looped = (settings->flags & VYR_SPRITE_DATA_LOOP) != 0;
    rec->stage->recording_loop_length = (float)((double)rec->frames * rec->frame_length - 1.0);
    set_progress(rec->progress, vyr_recording_counting);
    float rate = settings->recording_frame_rate;
    if (!(rate == rate)) rate = 60.0f;
    rec->settings->recording_frame_rate = rate < 30.0f ? 30.0f : (rate > 240.0f ? 240.0f : rate);
    if ((settings->flags & (VYR_SPRITE_DATA_LOOP | VYR_SPRITE_DATA_AUTO_SET_FRAMES)) == VYR_SPRITE_DATA_AUTO_SET_FRAMES &&
        vyr__is_finite_effect(rec->descriptor)) {
        rec->frames = VYR_SPRITE_DATA_MAX_TICKS;
        rec->finite = true;
    }
}

// Camera, warm-up and loop flag for the recording; returns what they were, with the settings the
// record sizing overwrites.
vyr_recording_saved_s prepare_stage(vyr_recorder_s* rec, const float* camera_position, vyr_vec3_t* camera) {
    vyr_recording_saved_s saved;
    saved.camera = rec->stage->camera_position;
    *camera = saved.camera;
    if (camera_position) *camera = {camera_position[0], camera_position[1], camera_position[2]};
    saved.warmup_time = rec->descriptor->warmup_time;
    rec->descriptor->warmup_time = 0.0f;
    if (rec->looped) vyr__stage_set_flags(rec->stage, VYR_STAGE_LOOPED_RECORDING);
    saved.frames = rec->settings->frames;
    saved.frames_after_compression = rec->settings->frames_after_compression;
    saved.animation_length_in_time = rec->settings->animation_length_in_time;
    return saved;
}

// The counting pass: the rows of every frame, and the offsets of each frame's layers and ribbons in
// arrays sized once. False when the effect could not be added to the stage.
bool count_pass(vyr_recorder_s* rec, const vyr_vec3_t* camera, vyr_counted_frames_s* counted) {
    *counted = {};
    if (rec->frames) {
        if (!begin_pass(rec, camera)) return false;
        count_frames(rec, &counted->frames, &counted->ribbon_frames);
    }
    for (uint32_t f = 0; f < counted->frames.size; f++) {
        vyr_frame_meta_s* frame = &counted->frames.data[f];
        frame->frame_start = counted->total_sprites;
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            frame->index_offset[layer] = layer ? frame->index_offset[layer - 1] + frame->sprite_count[layer - 1] : counted->total_sprites;
            frame->layer_scratch[layer] = 0;
        }
        counted->total_sprites += frame->total_sprites;
        counted->ribbon_frames.data[f].index_offset = counted->ribbon_frames.data[f].captured_offset = counted->total_ribbons;
        counted->total_ribbons += counted->ribbon_frames.data[f].ribbon_count;
    }
    return true;
}

// The record emptied and given the counted frames (which it takes over); the settings get the
// recorded frame count and length.
void start_record(vyr_recorder_s* rec, vyr_counted_frames_s* counted) {
    vyr_sprite_data_s* record = rec->record;
    vyr__free_sprite_data(record);
    set_progress(rec->progress, vyr_recording_capturing);
    const uint32_t F = counted->frames.size;
    record->playback_speed = rec->settings->playback_speed;
    record->recorded.path_hash = rec->descriptor->path_hash;
    record->recorded.frame_count = F;
    record->recorded.animation_length_in_time = (float)((double)F * rec->frame_length);
    record->recorded.frames = counted->frames;
    counted->frames = {};
    if (counted->total_ribbons) {
        record->recorded.ribbon_frames = counted->ribbon_frames;
        counted->ribbon_frames = {};
    }
    counted->ribbon_frames.free();
    rec->settings->frames = F;
    rec->settings->animation_length_in_time = record->recorded.animation_length_in_time;
}

// The record's row arrays and the capture state sized for the counted rows.
void size_capture(vyr_capture_s* cap, uint32_t total_sprites, uint32_t total_ribbons) {
    vyr_sprite_data_s* record = cap->rec->record;
    const uint32_t F = cap->F;
    record->recorded.total_sprites = total_sprites;
    record->recorded.total_memory_for_sprites = total_sprites * VYR_RECORDED_INSTANCE_BYTES;
    vyr__init_sprite_data_soa(&record->recorded_sprites, &record->recorded_sprite_arrays, total_sprites);
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        cap->written[layer].resize(F);
        memset(cap->written[layer].data, 0, (size_t)F * sizeof(uint32_t));
    }
    cap->saved_instances.reserve(kTempRows);
    cap->saved_records.reserve(kTempRows);
    if (!cap->ribbons) return;
    record->recorded.total_ribbons = total_ribbons;
    record->recorded.total_memory_for_ribbons = total_ribbons * VYR_RIBBON_DATA_ROW_BYTES;
    vyr__init_ribbon_data_soa(&record->recorded_ribbons, &record->recorded_ribbon_arrays, total_ribbons);
    cap->saved_ribbons.reserve(kTempRows);
    cap->saved_ribbon_records.reserve(kTempRows);
    cap->ribbons_written.resize(F);
    memset(cap->ribbons_written.data, 0, (size_t)F * sizeof(uint32_t));
    const vyr_library_s* library = cap->rec->descriptor->library;
    const uint32_t slots = library ? library->ribbon_properties.size : 0u;
    record->ribbon_segment_starts.resize(slots);
    cap->slot_bucket_keys.resize(slots);
    for (uint32_t s = 0; s < slots; s++) {
        record->ribbon_segment_starts.data[s] = kNoLink;
        cap->slot_bucket_keys.data[s] = 0;
    }
}

// After the capture: rows the two passes disagreed on stay empty links rather than garbage, every
// weight is 1, rows are linked to the previous frame, the loop seam is closed and motion baked; the
// ribbon rows likewise, and their path segments gathered.
void finish_capture(vyr_capture_s* cap, uint32_t total_sprites, uint32_t total_ribbons) {
    vyr_sprite_data_s* record = cap->rec->record;
    const uint32_t F = cap->F;
    for (uint32_t f = 0; f < F; f++) {
        vyr_frame_meta_s* frame = &record->recorded.frames.data[f];
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            for (uint32_t k = cap->written[layer].data[f]; k < frame->sprite_count[layer]; k++) {
                record->recorded_sprite_arrays.instances[frame->index_offset[layer] + k].captured_index = kNoLink;
            }
        }
    }
    record->recorded_sprites.size = total_sprites;
    for (uint32_t k = 0; k < total_sprites; k++) record->recorded_sprite_arrays.weights[k] = 1.0f;
    link_recorded_frames(record);
    close_loop(record, cap->rec->looped);
    bake_motion(record);
    if (!cap->ribbons) return;
    record->recorded_ribbons.size = total_ribbons;
    for (uint32_t k = 0; k < total_ribbons; k++) record->recorded_ribbon_arrays.weights[k] = 1.0f;
    for (uint32_t f = 0; f < F; f++) {
        const vyr_ribbon_frame_meta_s* frame = &record->recorded.ribbon_frames.data[f];
        for (uint32_t k = cap->ribbons_written.data[f]; k < frame->ribbon_count; k++) {
            record->recorded_ribbon_arrays.ribbons[frame->index_offset + k].captured_index = kNoLink;
            record->recorded_ribbon_arrays.ribbons[frame->index_offset + k].segment_start = kNoLink;
        }
    }
    gather_ribbon_segments(cap);
}

// The capture pass: the same simulation again, its rows written into the sized record. False when
// it could not run (no rows to capture, or the effect could not be added).
bool capture_pass(vyr_recorder_s* rec, const vyr_vec3_t* camera, uint32_t total_sprites, uint32_t total_ribbons) {
    vyr_capture_s cap = {};
    cap.rec = rec;
    cap.F = rec->record->recorded.frame_count;
    cap.ribbons = total_ribbons != 0;
    const bool captured = cap.F && total_sprites + total_ribbons && begin_pass(rec, camera);
    if (captured) {
        size_capture(&cap, total_sprites, total_ribbons);
        vyr__stage_clear_flags(rec->stage, VYR_STAGE_SPAWNING_OFF);
        capture_frames(&cap);
        finish_capture(&cap, total_sprites, total_ribbons);
    }
    free_capture(&cap);
    return captured;
}

// The compressed frame set: built for a playback speed below 1, else the recorded set shared.
void build_compressed_set(vyr_recorder_s* rec, float speed) {
    vyr_sprite_data_s* record = rec->record;
    const uint32_t F = record->recorded.frame_count;
    const bool ribbons = record->recorded.total_ribbons != 0;
    if (speed < 1.0f) {
        vyr__compress_sprite_record(record, rec->settings, &rec->stage->work_queue, (float)rec->frame_length, rec->progress);
        if (ribbons) {
            set_progress(rec->progress, vyr_recording_compressing_ribbons);
            vyr__compress_ribbon_record(record, F, (float)rec->frame_length);
            set_progress(rec->progress, vyr_recording_linking_ribbons);
            vyr__ribbon_data_set_captured_indexes(record);
            vyr__trim_soa_buffer(&record->compressed_ribbons);
            record->compressed.total_memory_for_ribbons = (uint32_t)record->compressed_ribbons.block_bytes;
        }
    } else {
        copy_metrics(&record->compressed, &record->recorded);
        share_buffer(&record->compressed_sprites, &record->recorded_sprites);
        share_buffer(&record->compressed_ribbons, &record->recorded_ribbons);
        vyr__bind_sprite_data(record);
        rec->settings->frames_after_compression = F;
        if (ribbons) vyr__ribbon_data_set_captured_indexes(record);
    }
}

// The stage, the descriptor and (for a refused recording) the settings as they were; the hold ends.
void restore_after_recording(vyr_recorder_s* rec, const vyr_recording_saved_s* saved, bool refused) {
    if (refused) {
        rec->settings->frames = saved->frames;
        rec->settings->frames_after_compression = saved->frames_after_compression;
        rec->settings->animation_length_in_time = saved->animation_length_in_time;
    }
    rec->stage->camera_position = saved->camera;
    vyr__toggle_sprites_with_uid(rec->stage, false);
    free_capture_buffers(rec->stage);
    rec->descriptor->warmup_time = saved->warmup_time;
    vyr__release_stage_hold(rec->stage);
}

} // namespace

void vyr__record_sprite_data(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings,
                             vyr_sprite_data_s* sprite_data, float frame_rate, const float* camera_position, int32_t* progress) {
    if (!stage || !descriptor || !settings) return;
    if (!sprite_data && !descriptor->library) return;
    if (!vyr__hold_stage_for_recording(stage)) return; // refused from inside the stage's own tick

    vyr_recorder_s rec = {};
    rec.stage = stage;
    rec.descriptor = descriptor;
    rec.settings = settings;
    rec.progress = progress;
    read_recording_settings(&rec, frame_rate);
    const float speed = playback_speed_of(settings);
    vyr_vec3_t camera;
    const vyr_recording_saved_s saved = prepare_stage(&rec, camera_position, &camera);

    vyr_counted_frames_s counted;
    bool refused = !count_pass(&rec, &camera, &counted);
    rec.record = sprite_data ? sprite_data : vyr__library_sprite_data(descriptor->library, descriptor->path_hash, true);
    start_record(&rec, &counted);
    const uint32_t frames = rec.record->recorded.frame_count;
    const bool captured = capture_pass(&rec, &camera, counted.total_sprites, counted.total_ribbons);
    counted.frames.free();
    // Frame records without rows would send readers past the arrays: a capture that could not run
    // leaves the record empty.
    if (!captured && counted.total_sprites + counted.total_ribbons) {
        vyr__free_sprite_data(rec.record);
        refused = true;
    }

    // The stage is cleared; the hold stays until the record is complete.
    vyr__stage_clear_flags(stage, VYR_STAGE_SPAWNING_OFF);
    vyr_ClearStage(stage, false);
    vyr__stage_clear_flags(stage, VYR_STAGE_LOOPED_RECORDING);

    if (captured) build_compressed_set(&rec, speed);
    else settings->frames_after_compression = frames;
    vyr__sprite_data_rows_written(rec.record);
    restore_after_recording(&rec, &saved, refused);
}

void vyr_RecordEffect(vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings, vyr_sprite_data_s* sprite_data,
                      vyr_stage_s* stage, const float* camera_position, float frame_rate) {
    int32_t progress = 0;
    vyr__record_sprite_data(stage, descriptor, settings, sprite_data, frame_rate, camera_position, &progress);
}

void vyr_RecordTemplateEffect(vyr_effect_template_s* effect_template, vyr_stage_s* stage, const float* camera_position, float frame_rate) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG) || !effect_template->effect) return;
    vyr_effect_descriptor_s* effect = effect_template->effect;
    vyr_library_s* library = effect->library ? effect->library : effect_template->library;
    if (!library || effect->sprite_data_settings >= library->sprite_data_settings.size) return;
    int32_t progress = 0;
    vyr__record_sprite_data(stage, effect, &library->sprite_data_settings.data[effect->sprite_data_settings], nullptr, frame_rate,
                            camera_position, &progress);
}
