// Compressing a recorded effect for a playback speed below 1: each played frame gathers the recorded
// frames of its time window (all rows of the first, the newborn rows of the later ones, weighted by
// their place in the window), then every row is linked to its particle's row in the previous played
// frame, one job per frame.

#include "vyrelight.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/instance_output.h"

namespace {

constexpr uint32_t kNoCompressedLink = VYR_SPRITE_DATA_NO_LINK;

inline void set_compression_progress(int32_t* progress, int32_t value) {
    if (progress) __atomic_store_n(progress, value, __ATOMIC_RELEASE);
}

float sanitized_speed(float speed) {
    return (speed > 0.0f && speed < 1.0e30f) ? speed : 1.0f;
}

// A compressed buffer that shares the recorded block gives the block back to the recorded buffer
// alone; either way it ends empty and reset.
void release_compressed(vyr_soa_buffer_s* compressed, const vyr_soa_buffer_s* recorded) {
    if (compressed->data && compressed->data == recorded->data) compressed->data = nullptr;
    if (compressed->arrays.data && compressed->arrays.data == recorded->arrays.data) memset((void*)&compressed->arrays, 0, sizeof(compressed->arrays));
    vyr__free_soa_buffer(compressed);
}

// Room for one more row, the rows kept in order. The buffer grows by half its capacity at a time
// (growing by one block at a time copied every row again for every few rows added); the final trim
// leaves the same rows either way.
void make_room(vyr_soa_buffer_s* buffer) {
    if (buffer->size < buffer->capacity) return;
    const uint64_t wanted = (uint64_t)buffer->capacity + buffer->capacity / 2 + 4;
    vyr__grow_soa_arrays(buffer, buffer->capacity, (uint32_t)(wanted > 0xFFFFFFFFull ? 0xFFFFFFFFull : wanted), true, false);
}

void zeroed_frames(vyr_vector_t<vyr_frame_meta_s>* frames, uint32_t count) {
    frames->free();
    frames->resize(count);
    if (count) memset((void*)frames->data, 0, (size_t)count * sizeof(vyr_frame_meta_s));
}

void zeroed_ribbon_frames(vyr_vector_t<vyr_ribbon_frame_meta_s>* frames, uint32_t count) {
    frames->free();
    frames->resize(count);
    if (count) memset((void*)frames->data, 0, (size_t)count * sizeof(vyr_ribbon_frame_meta_s));
}

// Compressed frames of a recorded count at a speed: trunc(frames x speed), plus one spare record.
uint32_t compressed_records(uint32_t frames, float speed) {
    const double n = (double)frames * (double)speed;
    return (n >= 4294967294.0 ? 4294967294u : (uint32_t)n) + 1u;
}

// The uid index of the compressed rows: one {uid, row} pair per row, sorted by uid and then row
// within each frame's layer, so that a link search visits the rows of one uid in row order.
struct vyr_uid_row_s {
    uint32_t uid;
    uint32_t row;
};

int compare_uid_rows(const void* a, const void* b) {
    const vyr_uid_row_s* x = (const vyr_uid_row_s*)a;
    const vyr_uid_row_s* y = (const vyr_uid_row_s*)b;
    if (x->uid != y->uid) return x->uid < y->uid ? -1 : 1;
    return x->row < y->row ? -1 : (x->row > y->row ? 1 : 0);
}

vyr_uid_row_s* build_uid_index(const vyr_sprite_data_s* sprite_data, uint32_t frames) {
    const uint32_t rows = sprite_data->compressed_sprites.size;
    if (!rows) return nullptr;
    vyr_uid_row_s* index = (vyr_uid_row_s*)vyrAllocate((size_t)rows * sizeof(vyr_uid_row_s));
    if (!index) return nullptr; // linked by the plain search
    const vyr_capture_record_s* records = sprite_data->compressed_sprite_arrays.capture_records;
    for (uint32_t k = 0; k < rows; k++) index[k] = {records[k].uid, k};
    for (uint32_t f = 0; f < frames; f++) {
        const vyr_frame_meta_s* frame = &sprite_data->compressed.frames.data[f];
        for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
            const uint32_t begin = frame->index_offset[layer];
            const uint32_t count = frame->sprite_count[layer];
            if (count > 1 && (uint64_t)begin + count <= rows) qsort(index + begin, count, sizeof(vyr_uid_row_s), compare_uid_rows);
        }
    }
    return index;
}

// The compression of one record's sprites into windows of `step` ms: the compressed rows and frame
// records as they fill.
struct compression_s {
    const vyr_sprite_data_metrics_s* recorded;
    vyr_sprite_data_metrics_s* compressed;
    const vyr_sprite_data_soa_s* from;
    uint32_t recorded_rows;
    vyr_soa_buffer_s* buffer;
    vyr_sprite_data_soa_s* to;
    uint32_t rows;             // compressed rows so far
};

// Appends recorded row k to the frame's layer with its weight, its link kept or cut.
void append_row(compression_s* c, uint32_t k, float weight, bool keep_link, vyr_frame_meta_s* frame, uint32_t layer) {
    make_room(c->buffer);
    if (c->buffer->size >= c->buffer->capacity) return;
    const uint32_t at = c->buffer->size++;
    c->to->capture_records[at] = c->from->capture_records[k];
    c->to->weights[at] = weight;
    c->to->instances[at] = c->from->instances[k];
    if (!keep_link) c->to->instances[at].captured_index = kNoCompressedLink;
    frame->sprite_count[layer]++;
    frame->total_sprites++;
    c->rows++;
}

// One window (start, end] of one layer, from recorded frame r0 on (recorded frame r lies at r x
// length): r0's rows whole (linked ones at weight 1), and the rows born in the later frames inside
// the window, weighted by where they fall. Returns the first recorded frame past the window.
uint32_t compress_window_layer(compression_s* c, vyr_frame_meta_s* frame, uint32_t layer, uint32_t r0, double start, double end, double length) {
    const uint32_t F = c->recorded->frames.size;
    uint32_t r = r0;
    for (; r < F; r++) {
        const double t = (double)r * length;
        const float w = (float)((end - t) / (end - start));
        const vyr_frame_meta_s* source = &c->recorded->frames.data[r];
        const uint32_t first_row = source->index_offset[layer];
        const uint32_t last_row = first_row + source->sprite_count[layer];
        if (r == r0 && start <= t) {
            for (uint32_t k = first_row; k < last_row && k < c->recorded_rows; k++) {
                const bool linked = c->from->instances[k].captured_index != kNoCompressedLink;
                append_row(c, k, linked ? 1.0f : w, true, frame, layer);
            }
        } else if (r > r0 && start < t && t < end) {
            for (uint32_t k = first_row; k < last_row && k < c->recorded_rows; k++) {
                if (c->from->instances[k].captured_index == kNoCompressedLink) append_row(c, k, w, false, frame, layer);
            }
        } else {
            break;
        }
    }
    return r;
}

// Every compressed frame, window after window; returns how many were made and the end of the last.
uint32_t compress_frames(compression_s* c, double step, double length, double* end) {
    const uint32_t F = c->recorded->frames.size;
    uint32_t made = 0, r0 = 0;
    double start = 0.0;
    *end = 0.0;
    for (uint32_t w = 0; F && r0 < F; w++) {
        *end = (double)(w + 1) * step;
        if (w >= c->compressed->frames.size) {
            vyr_frame_meta_s zero;
            memset(&zero, 0, sizeof(zero));
            c->compressed->frames.push_back(zero);
        }
        vyr_frame_meta_s* frame = &c->compressed->frames.data[w];
        uint32_t r = r0;
        for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
            frame->index_offset[layer] = c->rows;
            r = compress_window_layer(c, frame, layer, r0, start, *end, length);
        }
        frame->frame_start = frame->index_offset[0];
        made = w + 1;
        if (r <= r0) r = r0 + 1; // every window takes at least its first frame
        r0 = r;
        start = *end;
    }
    return made;
}

// Links every compressed frame's rows to the frame before, one job per frame (on the calling thread
// without a queue), through an index of the rows by uid.
void link_compressed_frames(vyr_sprite_data_s* sprite_data, vyr_work_queue_s* queue, uint32_t made) {
    if (!made) return;
    vyr_uid_row_s* index = build_uid_index(sprite_data, made);
    sprite_data->link_index = index;
    vyr_sprite_link_job_s* jobs = (vyr_sprite_link_job_s*)vyrAllocate((size_t)made * sizeof(vyr_sprite_link_job_s));
    if (!jobs) vyr__container_out_of_memory((uint64_t)made * sizeof(vyr_sprite_link_job_s));
    for (uint32_t f = 0; f < made; f++) {
        jobs[f] = {sprite_data, f, 0};
        if (queue) vyr__add_work_queue_entry(queue, &jobs[f], vyr__link_up_sprite_captured_indexes);
        else vyr__link_sprite_data_captured_indexes(sprite_data->compressed_sprite_arrays.instances, f, sprite_data);
    }
    if (queue) vyr__complete_work_queue(queue);
    vyr__container_free(jobs);
    sprite_data->link_index = nullptr;
    if (index) vyr__container_free(index);
}

} // namespace

void vyr__compress_sprite_record(vyr_sprite_data_s* sprite_data, vyr_sprite_data_settings_s* settings, vyr_work_queue_s* queue,
                                 float frame_length, int32_t* progress) {
    if (!sprite_data || !settings) return;
    set_compression_progress(progress, vyr_recording_compressing_sprites);
    vyr__bind_sprite_data(sprite_data);
    const float speed = sanitized_speed(settings->playback_speed);
    compression_s c;
    c.recorded = &sprite_data->recorded;
    c.compressed = &sprite_data->compressed;
    c.from = &sprite_data->recorded_sprite_arrays;
    c.recorded_rows = sprite_data->recorded_sprites.size;
    c.buffer = &sprite_data->compressed_sprites;
    c.to = &sprite_data->compressed_sprite_arrays;
    c.rows = 0;

    // The buffer and frame records, sized for the speed.
    release_compressed(&sprite_data->compressed_sprites, &sprite_data->recorded_sprites);
    vyr__init_sprite_data_soa(&sprite_data->compressed_sprites, &sprite_data->compressed_sprite_arrays, (uint32_t)((double)c.recorded_rows * speed));
    zeroed_frames(&c.compressed->frames, compressed_records(c.recorded->frames.size, speed));
    c.compressed->path_hash = c.recorded->path_hash;

    const double length = frame_length;
    double end;
    const uint32_t made = compress_frames(&c, (1.0 / (double)speed) * length, length, &end);
    c.compressed->frame_count = made;
    c.compressed->animation_length_in_time = (float)end;
    c.compressed->total_sprites = c.rows;
    c.compressed->total_memory_for_sprites = c.rows * VYR_RECORDED_INSTANCE_BYTES;
    settings->frames_after_compression = made;
    settings->animation_length_in_time = (float)end;

    set_compression_progress(progress, vyr_recording_linking_sprites);
    link_compressed_frames(sprite_data, queue, made);
    set_compression_progress(progress, vyr_recording_trimming);
    if (c.buffer->capacity != c.buffer->size) vyr__trim_soa_buffer(c.buffer);
    vyr__bind_sprite_data(sprite_data);
    vyr__sprite_data_rows_written(sprite_data);
}

void vyr__compress_sprite_data(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, float frame_length, int32_t* progress) {
    if (!descriptor || !descriptor->library) return;
    vyr_library_s* library = descriptor->library;
    if (descriptor->sprite_data_settings >= library->sprite_data_settings.size) return;
    vyr_sprite_data_s* record = vyr__library_sprite_data(library, descriptor->path_hash, false);
    if (!record) return;
    vyr__compress_sprite_record(record, &library->sprite_data_settings.data[descriptor->sprite_data_settings],
                                stage ? &stage->work_queue : nullptr, frame_length, progress);
}

void vyr__compress_ribbon_record(vyr_sprite_data_s* sprite_data, uint32_t frames, float frame_length) {
    if (!sprite_data) return;
    vyr__bind_sprite_data(sprite_data);
    const float speed = sanitized_speed(sprite_data->playback_speed);
    const vyr_sprite_data_metrics_s* recorded = &sprite_data->recorded;
    vyr_sprite_data_metrics_s* compressed = &sprite_data->compressed;
    const uint32_t F = frames < recorded->ribbon_frames.size ? frames : recorded->ribbon_frames.size;
    const uint32_t recorded_rows = sprite_data->recorded_ribbons.size;
    const vyr_ribbon_data_soa_s* from = &sprite_data->recorded_ribbon_arrays;

    release_compressed(&sprite_data->compressed_ribbons, &sprite_data->recorded_ribbons);
    vyr__init_ribbon_data_soa(&sprite_data->compressed_ribbons, &sprite_data->compressed_ribbon_arrays, (uint32_t)((double)recorded_rows * speed));
    zeroed_ribbon_frames(&compressed->ribbon_frames, compressed_records(F, speed));

    const double length = frame_length;
    const double step = (1.0 / (double)speed) * length;
    vyr_soa_buffer_s* buffer = &sprite_data->compressed_ribbons;
    vyr_ribbon_data_soa_s* to = &sprite_data->compressed_ribbon_arrays;
    uint32_t total = 0, r0 = 0;
    double start = 0.0;
    auto append = [&](uint32_t k, float weight, vyr_ribbon_frame_meta_s* frame) {
        make_room(buffer);
        if (buffer->size >= buffer->capacity) return;
        const uint32_t at = buffer->size++;
        to->ribbons[at] = from->ribbons[k];
        to->capture_records[at] = from->capture_records[k];
        to->weights[at] = weight;
        frame->ribbon_count++;
    };
    for (uint32_t c = 0; F && r0 < F; c++) {
        const double end = (double)(c + 1) * step;
        if (c >= compressed->ribbon_frames.size) compressed->ribbon_frames.push_back({0, 0, 0});
        vyr_ribbon_frame_meta_s* frame = &compressed->ribbon_frames.data[c];
        uint32_t r = r0;
        for (; r < F; r++) {
            const double t = (double)r * length;
            const float w = (float)((end - t) / (end - start));
            const vyr_ribbon_frame_meta_s* source = &recorded->ribbon_frames.data[r];
            const uint32_t last_row = source->index_offset + source->ribbon_count;
            if (r == r0 && start <= t) {
                for (uint32_t k = source->index_offset; k < last_row && k < recorded_rows; k++) {
                    append(k, from->ribbons[k].captured_index != kNoCompressedLink ? 1.0f : w, frame);
                }
            } else if (r > r0 && start < t && t < end) {
                for (uint32_t k = source->index_offset; k < last_row && k < recorded_rows; k++) {
                    if (from->ribbons[k].captured_index == kNoCompressedLink) append(k, w, frame);
                }
            } else {
                break;
            }
        }
        frame->index_offset = frame->captured_offset = total;
        total += frame->ribbon_count;
        if (r <= r0) r = r0 + 1;
        r0 = r;
        start = end;
    }
    compressed->total_ribbons = total;
    compressed->total_memory_for_ribbons = total * VYR_RIBBON_DATA_ROW_BYTES;
    vyr__bind_sprite_data(sprite_data);
    vyr__sprite_data_rows_written(sprite_data);
}

void vyr__link_sprite_data_captured_indexes(vyr_instance_s* instances, uint32_t frame, vyr_sprite_data_s* sprite_data) {
    const vyr_sprite_data_metrics_s* set = &sprite_data->compressed;
    const uint32_t F = set->frame_count < set->frames.size ? set->frame_count : set->frames.size;
    if (!instances || frame >= F) return;
    const uint32_t rows = sprite_data->compressed_sprites.size;
    const vyr_capture_record_s* records = sprite_data->compressed_sprite_arrays.capture_records;
    const vyr_uid_row_s* index = (const vyr_uid_row_s*)sprite_data->link_index;
    const vyr_frame_meta_s* current = &set->frames.data[frame];
    const vyr_frame_meta_s* previous = &set->frames.data[frame ? frame - 1 : F - 1];
    for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
        const uint32_t begin = current->index_offset[layer];
        const uint32_t end = begin + current->sprite_count[layer];
        const uint32_t p_begin = previous->index_offset[layer];
        const uint32_t p_end = p_begin + previous->sprite_count[layer];
        const uint32_t last = p_end < rows ? p_end : rows;
        for (uint32_t k = begin; k < end && k < rows; k++) {
            if (instances[k].captured_index == kNoCompressedLink) continue;
            const uint32_t uid = records[k].uid;
            uint32_t best = kNoCompressedLink;
            int64_t best_d = INT64_MAX;
            // The rows of the previous frame's layer with this uid, in row order: through the index,
            // from the first pair of the uid, or every row.
            uint32_t j = p_begin;
            if (index && p_begin < last) {
                uint32_t low = p_begin, high = last;
                while (low < high) {
                    const uint32_t middle = low + (high - low) / 2;
                    if (index[middle].uid < uid) low = middle + 1;
                    else high = middle;
                }
                j = low;
            }
            for (; j < last; j++) {
                if (index && index[j].uid != uid) break;
                const uint32_t row = index ? index[j].row : j;
                if (records[row].uid != uid) continue;
                const int64_t d = (int64_t)records[k].frames_alive - (int64_t)records[row].frames_alive;
                if (d < 0 || d > best_d) continue;
                best = row;
                best_d = d;
                if (best_d <= 1) break;
            }
            instances[k].captured_index = best;
        }
    }
}

void vyr__link_up_sprite_captured_indexes(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    const vyr_sprite_link_job_s* job = (const vyr_sprite_link_job_s*)data;
    vyr__link_sprite_data_captured_indexes(job->sprite_data->compressed_sprite_arrays.instances, job->frame, job->sprite_data);
}

void vyr__ribbon_data_set_captured_indexes(vyr_sprite_data_s* sprite_data) {
    if (!sprite_data) return;
    vyr__bind_sprite_data(sprite_data);
    const vyr_sprite_data_metrics_s* set = &sprite_data->compressed;
    const uint32_t F = set->frame_count < set->ribbon_frames.size ? set->frame_count : set->ribbon_frames.size;
    const uint32_t rows = sprite_data->compressed_ribbons.size;
    vyr_ribbon_data_s* ribbons = sprite_data->compressed_ribbon_arrays.ribbons;
    const vyr_capture_record_s* records = sprite_data->compressed_ribbon_arrays.capture_records;
    if (!ribbons) return;
    for (uint32_t f = 0; f < F; f++) {
        const vyr_ribbon_frame_meta_s* current = &set->ribbon_frames.data[f];
        const vyr_ribbon_frame_meta_s* previous = &set->ribbon_frames.data[f ? f - 1 : F - 1];
        for (uint32_t k = current->index_offset; k < current->index_offset + current->ribbon_count && k < rows; k++) {
            if (ribbons[k].captured_index == kNoCompressedLink) continue;
            ribbons[k].captured_index = kNoCompressedLink;
            uint32_t best_d = 0xFFFFFFFFu;
            for (uint32_t j = previous->index_offset; j < previous->index_offset + previous->ribbon_count && j < rows; j++) {
                if (records[j].uid != records[k].uid || records[j].frames_alive > records[k].frames_alive) continue;
                const uint32_t d = records[k].frames_alive - records[j].frames_alive;
                if (d >= best_d) continue;
                best_d = d;
                ribbons[k].captured_index = j;
                if (d <= 1) break;
            }
        }
    }
    vyr__sprite_data_rows_written(sprite_data);
}
