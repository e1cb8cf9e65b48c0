// GPU sprite-data playback: the recorded rows on the GPU, the playback compute and its frames, and
// the same billboards made on the CPU.
#include "preview/sprite_playback.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "render/render_resources.h"
#include "render/render_shaders.h"

namespace vyr_editor {

const char* const kSpritePlaybackShaderEntry = "sprite_data_playback.comp.spv";

namespace {

constexpr uint32_t kPlaybackNoIndex = 0xFFFFFFFFu;
// Marks a row without an earlier row. It has to be compared before masking, because masked it
// becomes 0x3FFFFFFF and reads as an ordinary row number.
constexpr uint32_t kPlaybackNoLink = 0xFFFFFFFFu;
// The low 30 bits of a link are the row number; the top two are dropped before it is used as an
// index.
constexpr uint32_t kPlaybackLinkRowMask = 0x3FFFFFFFu;

bool playback_send_frame(SpritePlayback* playback, const PlaybackFrame& frame) {
    vesk_device_t* device = playback->device;
    const uint32_t count = (uint32_t)frame.instances.size();
    // Sized for at least one element, so an empty frame still ends up with real buffers and
    // storage indexes.
    const uint64_t instance_bytes = (uint64_t)(count ? count : 1) * sizeof(vyr_animation_instance_s);
    const uint64_t total_bytes = (uint64_t)(count ? count : 1) * sizeof(uint32_t);
    if (!ReservePlaybackStorage(device, &playback->instances, &playback->instances_index, instance_bytes) ||
        !ReservePlaybackStorage(device, &playback->totals, &playback->totals_index, total_bytes))
        return false;
    if (count == 0) return true;
    vesk_buffer_t* instance_staging = vesk_CreateTransferStagingBuffer(device, instance_bytes, frame.instances.data());
    vesk_buffer_t* total_staging = vesk_CreateTransferStagingBuffer(device, total_bytes, frame.totals.data());
    // Both staging buffers are needed before anything is recorded; if one is missing, the other is
    // still freed below.
    bool done = instance_staging && total_staging;
    if (done) {
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        vesk_imm_CopyBuffer(queue, instance_staging, playback->instances, instance_bytes);
        vesk_imm_CopyBuffer(queue, total_staging, playback->totals, total_bytes);
        done = queue && vesk_imm_EndCommandBuffer(queue);
    }
    if (instance_staging) vesk_FreeBufferNow(instance_staging);
    if (total_staging) vesk_FreeBufferNow(total_staging);
    return done;
}

// A size half-word scaled as the playback scales it: the signed value times the scale, clamped to
// +-32767 and cut toward zero.
uint32_t playback_scaled_side(uint32_t half_word, float scale) {
    // The half-word is read as signed, so 0xFFFF is -1. With a scale of 2, 30000 becomes 60000 and
    // clamps to 32767; with 0.5, -3 becomes -1.5, is cut to -1 and returns as 0xFFFF.
    const float side = (float)(int16_t)(uint16_t)half_word * scale;
    return (uint32_t)(int32_t)fmaxf(-32767.0f, fminf(32767.0f, side)) & 0xFFFFu;
}

} // namespace

bool ReservePlaybackStorage(vesk_device_t* device, vesk_buffer_t** buffer, uint32_t* index, uint64_t bytes) {
    // A buffer that is large enough keeps its index and never shrinks. A request for 1000 bytes
    // creates 1500, so a later one for 1400 stops here.
    if (*buffer && vesk_GetBufferSize(*buffer) >= bytes) return true;
    // The index is given up before the buffer it refers to, and both are cleared, so a failed
    // creation leaves no stale pair behind.
    if (*index != kPlaybackNoIndex) vesk_ReleaseStorageBufferIndex(device, *index);
    if (*buffer) vesk_FreeBufferNow(*buffer);
    *index = kPlaybackNoIndex;
    vesk_buffer_info_t info;
    *buffer = vesk_CreateBuffer(device, bytes + bytes / 2, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    if (!*buffer) return false;
    *index = vesk_AcquireStorageBufferIndex(device, *buffer);
    return *index != kPlaybackNoIndex;
}

// The frame's instance rows and totals into their buffers in one immediate transfer.

bool PrepareSpritePlayback(vesk_context_t* context, SpritePlayback* playback) {
    // The first attempt decides: later calls only report whether the compute exists, and a
    // different context passed then is ignored. ReleaseSpritePlayback resets the flag and allows
    // another attempt.
    if (playback->tried) return vesk_IsValidHandle(playback->compute);
    playback->tried = true;
    playback->context = context;
    playback->device = context ? vesk_GetContextDevice(context) : nullptr;
    if (!playback->device) return false;
    playback->shader = CreateOrLoadShader(playback->device, nullptr, kSpritePlaybackShaderEntry, vesk_shader_type_compute);
    if (vesk_IsValidHandle(playback->shader)) playback->compute = vesk_CreateCompute(playback->device, playback->shader);
    // One test covers both failures, since a shader that did not load leaves the compute handle at
    // its default.
    if (!vesk_IsValidHandle(playback->compute)) {
        printf("The sprite-data playback compute of the shader \"%s\" could not be made; recordings play back on the CPU.\n",
               kSpritePlaybackShaderEntry);
        return false;
    }
    return true;
}

// Each storage index is released before its buffer. The final reset clears every handle, index and
// the tried flag, so the playback can be prepared again.
void ReleaseSpritePlayback(SpritePlayback* playback) {
    vesk_context_t* context = playback->context;
    vesk_device_t* device = playback->device;
    if (playback->rows) {
        if (playback->rows_index != kPlaybackNoIndex) vesk_ReleaseStorageBufferIndexDeferred(context, playback->rows_index);
        vesk_FreeBuffer(playback->rows);
    }
    // These indexes are released without deferring, unlike that of the rows, because only
    // dispatches already waited for have read them. The device is null if preparation never got
    // one.
    if (device) {
        if (playback->instances_index != kPlaybackNoIndex) vesk_ReleaseStorageBufferIndex(device, playback->instances_index);
        if (playback->totals_index != kPlaybackNoIndex) vesk_ReleaseStorageBufferIndex(device, playback->totals_index);
    }
    if (playback->instances) vesk_FreeBuffer(playback->instances);
    if (playback->totals) vesk_FreeBuffer(playback->totals);
    for (GPUInstanceBuffer& billboards : playback->billboards) ReleaseGPUInstanceBuffer(context, device, &billboards);
    if (vesk_IsValidHandle(playback->compute)) vesk_FreeCompute(playback->compute);
    if (vesk_IsValidHandle(playback->shader)) vesk_FreeShader(playback->shader);
    *playback = SpritePlayback{};
}

bool UploadPlaybackRows(SpritePlayback* playback, const vyr_instance_s* rows, uint32_t count, const void* source, uint64_t generation) {
    vesk_device_t* device = playback->device;
    if (!device) return false;
    // Source, generation and count must all match to skip the upload. Equal generations from two
    // recordings are still told apart by their source address.
    if (generation != 0 && generation == playback->rows_generation && source == playback->rows_source && count == playback->row_count &&
        playback->rows)
        return true;
    const uint64_t bytes = (uint64_t)(count ? count : 1) * sizeof(vyr_instance_s);
    vesk_buffer_info_t info;
    // The new buffer is created, filled and indexed before the current one is touched, so every
    // failure below returns with the playback still on its old rows.
    vesk_buffer_t* buffer = vesk_CreateDedicatedBuffer(device, bytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    if (!buffer) return false;
    bool done = true;
    if (count && rows) {
        vesk_buffer_t* staging = vesk_CreateTransferStagingBuffer(device, bytes, rows);
        done = staging != nullptr;
        if (done) {
            vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
            vesk_imm_CopyBuffer(queue, staging, buffer, bytes);
            done = queue && vesk_imm_EndCommandBuffer(queue);
            vesk_FreeBufferNow(staging);
        }
    }
    const uint32_t index = done ? vesk_AcquireStorageBufferIndex(device, buffer) : kPlaybackNoIndex;
    // A failed copy and a failed index both arrive here as no index, and only the new buffer is
    // dropped.
    if (index == kPlaybackNoIndex) {
        vesk_FreeBufferNow(buffer);
        return false;
    }
    // A frame in flight may still play from the old rows: they go when its slot comes round.
    if (playback->rows) {
        if (playback->rows_index != kPlaybackNoIndex) vesk_ReleaseStorageBufferIndexDeferred(playback->context, playback->rows_index);
        vesk_FreeBuffer(playback->rows);
    }
    playback->rows = buffer;
    playback->rows_index = index;
    // Without a rows pointer nothing was copied, so the count is recorded as 0 whatever was
    // passed.
    playback->row_count = rows ? count : 0;
    playback->rows_source = source;
    playback->rows_generation = generation;
    playback->uploads++;
    return true;
}

bool UploadPlaybackRecordRows(SpritePlayback* playback, const vyr_sprite_data_s& record) {
    // The record's address serves as the source identity, so a record at another address is sent
    // again even with the same generation.
    return UploadPlaybackRows(playback, record.compressed_sprite_arrays.instances, record.compressed_sprites.size, &record, record.generation);
}

bool UploadPlaybackManagerRows(SpritePlayback* playback, vyr_animation_manager_s* manager) {
    if (!manager) return false;
    return UploadPlaybackRows(playback, manager->sprite_rows.data, manager->sprite_rows.size, manager, manager->sprite_rows_generation);
}

void PlaybackFrameOfManager(const vyr_animation_manager_s* manager, PlaybackFrame* frame) {
    frame->instances.clear();
    frame->totals.clear();
    frame->sprites = 0;
    frame->animated_shapes = 0;
    if (!manager) return;
    // The shorter of the two arrays sets the count, so that each instance row has its running
    // total.
    const uint32_t count = manager->visible_instances.size < manager->sprite_offsets.size ? manager->visible_instances.size
                                                                                            : manager->sprite_offsets.size;
    frame->instances.assign(manager->visible_instances.data, manager->visible_instances.data + count);
    frame->totals.assign(manager->sprite_offsets.data, manager->sprite_offsets.data + count);
    // The totals are cumulative, so the last one is the whole frame: 10, 25 and 40 mean 40
    // sprites, not 75.
    frame->sprites = count ? frame->totals.back() : 0;
    frame->animated_shapes = manager->flags & VYR_ANIMATION_MANAGER_ANIMATED_SHAPES;
}

void PlaybackFrameOfRecord(const vyr_sprite_data_s& record, uint32_t shown, float time_ms, vyr_vec3_t position, float scale,
                           PlaybackFrame* frame) {
    frame->instances.clear();
    frame->totals.clear();
    frame->sprites = 0;
    frame->animated_shapes = 0;
    const vyr_sprite_data_metrics_s& metrics = record.compressed;
    // A frame index past the end leaves the output empty, which PlayFrameNow accepts as a frame
    // without sprites.
    if (shown >= metrics.frames.size) return;
    const vyr_frame_meta_s& meta = metrics.frames.data[shown];
    uint32_t sprites = 0;
    // The layers are played as one run of rows: counts of 5 and 3 give 8 rows, starting at the
    // first layer's offset.
    for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) sprites += meta.sprite_count[layer];
    vyr_animation_instance_s instance;
    // The row is sent to the GPU as raw bytes, so fields not set below must be zero rather than
    // leftover stack contents.
    memset((void*)&instance, 0, sizeof(instance));
    instance.position[0] = position.x;
    instance.position[1] = position.y;
    instance.position[2] = position.z;
    instance.scale = scale;
    instance.sprite_count = sprites;
    instance.frame_count = metrics.frames.size;
    instance.sprite_start = meta.index_offset[0];
    // Negative, infinite and NaN times all become 0, keeping the interpolation fraction finite.
    instance.current_time = isfinite(time_ms) && time_ms > 0.0f ? time_ms : 0.0f;
    instance.animation_length = metrics.animation_length_in_time;
    instance.animation_flags = metrics.animation_flags;
    frame->instances.push_back(instance);
    // With a single instance, the running total is simply its own sprite count.
    frame->totals.push_back(sprites);
    frame->sprites = sprites;
}

void PlaybackRowsOnCPU(const vyr_instance_s* rows, uint32_t row_count, const PlaybackFrame& frame, uint32_t interpolation,
                       std::vector<vyr_instance_s>* out) {
    // Zero-filled up front, so an item skipped below stays an empty billboard and the later ones
    // keep their places.
    out->assign(frame.sprites, vyr_instance_s{});
    const uint32_t count = (uint32_t)(frame.instances.size() < frame.totals.size() ? frame.instances.size() : frame.totals.size());
    uint32_t item = 0;
    for (uint32_t k = 0; k < count && item < frame.sprites; k++) {
        const vyr_animation_instance_s& instance = frame.instances[k];
        // Sprites before this instance. With totals 10 and 25, item 12 belongs to the second
        // instance and reads its sprite_start plus 2.
        const uint32_t before = k ? frame.totals[k - 1] : 0;
        // The item counter carries on across instances. One without sprites repeats the previous
        // total, so its loop does not run.
        for (; item < frame.totals[k] && item < frame.sprites; item++) {
            const uint32_t row = instance.sprite_start + (item - before);
            // The second test catches 32-bit wrap-around: a start of 0xFFFFFFF0 plus 32 gives
            // 0x10, which could pass the range test alone.
            if (row >= row_count || row < instance.sprite_start) continue; // left zero, as the compute leaves it
            vyr_instance_s result = rows[row];
            float at[3] = {result.position[0], result.position[1], result.position[2]};
            const uint32_t link = result.captured_index;
            const float length = instance.animation_length;
            // Interpolation needs a link to a row in range and a positive length, which also
            // prevents a division by zero; otherwise the recorded position is used as it is.
            if (interpolation == kPlaybackGPUInterpolation && link != kPlaybackNoLink && (link & kPlaybackLinkRowMask) < row_count &&
                length > 0.0f) {
                const vyr_instance_s& earlier = rows[link & kPlaybackLinkRowMask];
                // The time is turned into frames and its fraction is the blend. At 250 of 1000
                // with 10 frames the position is 2.5, so the sprite lies halfway between its
                // earlier row and its own. Only the position is blended; the other fields stay
                // those of the current row.
                const float position = instance.current_time / length * (float)instance.frame_count;
                const float t = fminf(fmaxf(position - floorf(position), 0.0f), 1.0f);
                for (int c = 0; c < 3; c++) at[c] = earlier.position[c] + (at[c] - earlier.position[c]) * t;
            }
            const float scale = instance.scale;
            // Scaling comes before the offset, so the recording grows about its own origin and not
            // the world's.
            for (int c = 0; c < 3; c++) result.position[c] = at[c] * scale + instance.position[c];
            // The two packed sides are scaled separately and put back together. A scale of 1 skips
            // this and keeps the bits exact, where the clamp would turn -32768 into -32767.
            if (scale != 1.0f) result.size = playback_scaled_side(result.size & 0xFFFFu, scale) | (playback_scaled_side(result.size >> 16, scale) << 16);
            (*out)[item] = result;
        }
    }
}

bool PlayFrameNow(SpritePlayback* playback, const PlaybackFrame& frame, uint32_t interpolation, uint32_t slot) {
    // Cleared before any check, so a failure at any later step leaves DrawPlaybackBillboards with
    // nothing to draw instead of an older frame. Rows must have been uploaded beforehand.
    playback->drawn_slot = kPlaybackNoIndex;
    if (slot >= kGPUInstanceFrames || !vesk_IsValidHandle(playback->compute) || !playback->rows) return false;
    GPUInstanceBuffer* billboards = &playback->billboards[slot];
    if (!ReserveGPUInstanceBuffer(playback->context, billboards, frame.sprites) || !playback_send_frame(playback, frame)) return false;
    if (frame.sprites) {
        SpritePlaybackPush push = {};
        push.instance_count = (uint32_t)(frame.instances.size() < frame.totals.size() ? frame.instances.size() : frame.totals.size());
        push.sprites_to_draw = frame.sprites;
        push.animated_shapes = frame.animated_shapes & 1u;
        // The buffer indexes are read only after the reservations above, because growing a buffer
        // gives it a new index.
        push.offsets_index = playback->totals_index;
        push.instances_index = playback->instances_index;
        push.billboards_index = billboards->index;
        push.sprite_data_index = playback->rows_index;
        // No shape or property buffer is supplied, so both indexes carry the none value.
        push.shapes_index = kPlaybackNoIndex;
        push.properties_index = kPlaybackNoIndex;
        push.interpolation = interpolation;
        // A compute queue is preferred, with the graphics queue as the fallback when no command
        // buffer can be begun there.
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(playback->device, vesk_queue_kind_compute);
        if (!queue) queue = vesk_imm_BeginCommandBuffer(playback->device, vesk_queue_kind_graphics);
        if (!queue) return false;
        vesk_imm_BindComputePipeline(queue, vesk_GetCompute(playback->compute));
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        // Integer division plus one: a frame of 0 sprites would still run a group (it is skipped above).
        vesk_imm_DispatchCompute(queue, frame.sprites / kSpritePlaybackGroupSize + 1, 1, 1);
        if (!vesk_imm_EndCommandBuffer(queue)) return false;
    }
    // Count and drawn slot are set last, once the dispatch has succeeded, so the draw uses only
    // billboards that were written. An empty frame also gets here, with a count of 0.
    billboards->count = frame.sprites;
    playback->drawn_slot = slot;
    return true;
}

bool ReadBackPlaybackBillboards(SpritePlayback* playback, uint32_t slot, uint32_t count, std::vector<vyr_instance_s>* out) {
    // Also rejects the none value of drawn_slot, so a caller may pass that field directly.
    if (slot >= kGPUInstanceFrames) return false;
    return ReadBackGPUInstances(playback->device, playback->billboards[slot], count, out);
}

void DrawPlaybackBillboards(vesk_command_list_t* list, vyr_library_render_resources_s* resources, const SpritePlayback& playback) {
    // The none value is above every valid slot, so this single test covers a frame that was not
    // played.
    if (playback.drawn_slot >= kGPUInstanceFrames) return;
    DrawGPUParticleInstances(list, resources, playback.billboards[playback.drawn_slot]);
}

} // namespace vyr_editor
