// Recorded ribbons played back: rows rebuilt from the recording, geometry from the preview's
// ribbon compute, drawn with the ribbon pipeline.
#include "preview/playback_ribbons.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/render_resources.h"
#include "render/ribbon_geometry.h"
#include "render/ribbon_renderer.h"
#include "preview/sprite_playback.h"

namespace vyr_editor {

namespace {

// The same bits as kNoSegment but another meaning: this marks a buffer without a storage index,
// the other a recorded ribbon without a start in the path.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
constexpr uint32_t kNoSegment = 0xFFFFFFFFu;
constexpr float kLifeScale = 65535.0f;

// A slot's geometry buffer of at least `bytes`: a new one when it is short, the old one and its
// index released once no frame in flight draws from them.
bool reserve_slot_buffer(vesk_context_t* context, vesk_buffer_t** buffer, uint32_t* index, uint64_t bytes, uint32_t type) {
    // A buffer that is large enough is kept whatever its spare room, so a slot never shrinks here.
    if (*buffer && vesk_GetBufferSize(*buffer) >= bytes) return true;
    vesk_device_t* device = vesk_GetContextDevice(context);
    // The index goes back through the context, deferred, because frames in flight may still read
    // through it. It is released before its buffer is given up.
    if (*index != kNoIndex) vesk_ReleaseStorageBufferIndexDeferred(context, *index);
    if (*buffer) vesk_FreeBuffer(*buffer);
    *index = kNoIndex;
    // The new buffer is half as large again as asked: a need of 1000 bytes makes 1500, so a
    // recording whose frames grow little by little does not renew it each time.
    vesk_buffer_info_t info;
    *buffer = vesk_CreateBuffer(device, bytes + bytes / 2, vesk_CreateBufferInfo(&info, type, vesk_memory_type_gpu_only));
    // The index was already reset above, so a failed creation leaves the slot with neither a
    // buffer nor a stale index.
    if (!*buffer) return false;
    *index = vesk_AcquireStorageBufferIndex(device, *buffer);
    return *index != kNoIndex;
}

// With a context the indices are released deferred; without one, straight through the device. The
// slot ends in its default state, its draw list empty.
void release_slot(vesk_context_t* context, vesk_device_t* device, PlaybackRibbonSlot* slot) {
    for (uint32_t* index : {&slot->vertices_index, &slot->indices_index}) {
        if (*index == kNoIndex) continue;
        if (context) vesk_ReleaseStorageBufferIndexDeferred(context, *index);
        else if (device) vesk_ReleaseStorageBufferIndex(device, *index);
    }
    if (slot->vertices) vesk_FreeBuffer(slot->vertices);
    if (slot->indices) vesk_FreeBuffer(slot->indices);
    *slot = PlaybackRibbonSlot{};
}

// The frame's rows and path into their buffers in one immediate transfer.
bool send_frame(PlaybackRibbons* playback, const PlaybackRibbonFrame& frame) {
    vesk_device_t* device = playback->device;
    const uint64_t row_bytes = frame.rows.size() * sizeof(vyr_ribbon_row_s);
    // An empty path still reserves room for one segment, so the compute has a path buffer index to
    // be given; nothing is copied into it then.
    const uint64_t path_bytes = (frame.path.empty() ? 1 : frame.path.size()) * sizeof(vyr_ribbon_segment_s);
    if (!ReservePlaybackStorage(device, &playback->rows, &playback->rows_index, row_bytes) ||
        !ReservePlaybackStorage(device, &playback->path, &playback->path_index, path_bytes))
        return false;
    vesk_buffer_t* row_staging = vesk_CreateTransferStagingBuffer(device, row_bytes, frame.rows.data());
    vesk_buffer_t* path_staging = frame.path.empty() ? nullptr : vesk_CreateTransferStagingBuffer(device, path_bytes, frame.path.data());
    // A missing path staging buffer counts as a failure only when there is a path to send.
    bool done = row_staging && (path_staging || frame.path.empty());
    if (done) {
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        vesk_imm_CopyBuffer(queue, row_staging, playback->rows, row_bytes);
        if (path_staging) vesk_imm_CopyBuffer(queue, path_staging, playback->path, path_bytes);
        done = queue && vesk_imm_EndCommandBuffer(queue);
    }
    // Reached on failure too, so neither staging buffer is left behind when only one could be
    // made.
    if (row_staging) vesk_FreeBufferNow(row_staging);
    if (path_staging) vesk_FreeBufferNow(path_staging);
    return done;
}

} // namespace

// Packs one recorded ribbon into the row layout the ribbon compute reads. The position stays as
// recorded; only the ribbon's scale takes the playback scale.
vyr_ribbon_row_s PlaybackRibbonRow(const vyr_ribbon_data_s& ribbon, float scale) {
    vyr_ribbon_row_s row;
    // Fields and padding not set below are sent to the GPU as zero instead of stack contents.
    memset((void*)&row, 0, sizeof(row));
    memcpy(row.position, ribbon.position, sizeof(row.position));
    const float fraction = ribbon.life_fraction * kLifeScale + 0.5f;
    // Rounds to the nearest of 65536 steps and clamps: 0.5 gives 32768, 1.0 gives 65535, and a
    // negative or NaN fraction gives 0. The clamp keeps the value within 16 bits, since the
    // width's half float takes the upper 16.
    const uint32_t life = fraction >= kLifeScale ? 65535u : fraction > 0.0f ? (uint32_t)fraction : 0u;
    row.life = life | (uint32_t)vyr_FloatToHalf(ribbon.width) << 16;
    memcpy(row.orientation, ribbon.orientation, sizeof(row.orientation));
    // A ribbon without a start gets all mask bits set, the marker PlaybackRibbonFrameOfRecord
    // tests for. Other starts are cut to the mask, which leaves the alive bit free.
    const uint32_t start = ribbon.segment_start == kNoSegment ? VYR_RIBBON_ROW_SEGMENT_MASK : ribbon.segment_start & VYR_RIBBON_ROW_SEGMENT_MASK;
    // The recording made every position world space: no row is relative to its emitter any more.
    row.segment = start | ((ribbon.flags & VYR_RIBBON_DATA_ALIVE) ? VYR_RIBBON_ROW_ALIVE : 0u);
    // Only the low 16 bits of the uid are kept, in the upper half: 0x12345 becomes 0x23450000. The
    // lower half stays zero.
    row.uid_emitter = (ribbon.row_uid & 0xFFFFu) << 16;
    row.image = ribbon.image;
    memcpy(row.shading, ribbon.shading, sizeof(row.shading));
    row.scale = vyr_FloatToHalf(ribbon.scale * scale);
    return row;
}

// Turns one recorded frame into rows grouped by segment count, as PlayRibbonsNow needs one
// dispatch and one draw per count. The output is cleared first, so a frame that cannot be read
// comes out empty and PlayRibbonsNow refuses it.
void PlaybackRibbonFrameOfRecord(const vyr_sprite_data_s& record, const vyr_library_s* library, uint32_t frame, vyr_vec3_t position,
                                 float scale, PlaybackRibbonFrame* out) {
    out->rows.clear();
    out->runs.clear();
    out->path.clear();
    const vyr_sprite_data_metrics_s& metrics = record.compressed;
    const vyr_ribbon_data_soa_s& arrays = record.compressed_ribbon_arrays;
    if (!library || frame >= metrics.ribbon_frames.size || !arrays.ribbons || !arrays.capture_records) return;
    // The whole record's path is placed, not just this frame's part, so the segment starts in the
    // rows remain valid as indices into it. Scale applies before the move.
    for (const vyr_ribbon_segment_s& segment : record.ribbon_segments) {
        vyr_ribbon_segment_s placed = segment;
        placed.position[0] = segment.position[0] * scale + position.x;
        placed.position[1] = segment.position[1] * scale + position.y;
        placed.position[2] = segment.position[2] * scale + position.z;
        out->path.push_back(placed);
    }
    // Each ribbon with its emitter's segment count; runs of one count, in the recorded order.
    struct Counted {
        uint32_t segments;
        vyr_ribbon_row_s row;
    };
    std::vector<Counted> counted;
    const vyr_ribbon_frame_meta_s& meta = metrics.ribbon_frames.data[frame];
    const uint64_t held = record.compressed_ribbons.size;
    // The sum is taken in 64 bits so that it cannot wrap, and the loop also stops at the ribbons
    // the record holds.
    for (uint64_t i = meta.index_offset; i < (uint64_t)meta.index_offset + meta.ribbon_count && i < held; i++) {
        const uint32_t slot = arrays.capture_records[i].properties_slot;
        // The segment count comes from the library as it is now, not from the recording, so a slot
        // it no longer has, or a count of zero, drops the ribbon.
        if (slot >= library->ribbon_properties.size) continue;
        const uint32_t segments = library->ribbon_properties.data[slot].ribbon_segment_count;
        if (segments == 0) continue;
        Counted c = {segments, PlaybackRibbonRow(arrays.ribbons[i], scale)};
        // A ribbon of n segments follows the first n samples of its run (a recorded run holds at
        // least n); one whose samples do not lie in the record's segments draws nothing.
        const uint32_t start = c.row.segment & VYR_RIBBON_ROW_SEGMENT_MASK;
        // With 100 segments in the record, a start of 90 and a count of 20 would reach 110, so the
        // row gets the no-segment marker. The row itself is kept, and still counts in its run.
        if (start == VYR_RIBBON_ROW_SEGMENT_MASK || (uint64_t)start + segments > record.ribbon_segments.size)
            c.row.segment = VYR_RIBBON_ROW_SEGMENT_MASK;
        counted.push_back(c);
    }
    // The sort must be stable to keep the recorded order within a count: counts 8, 4, 8 become 4,
    // 8, 8 with the two eights in their old order.
    std::stable_sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) { return a.segments < b.segments; });
    for (const Counted& c : counted) {
        // A run opens at the current row count, before its first row is added. Counts 4, 8, 8 give
        // a run of one ribbon from row 0 and a run of two from row 1.
        if (out->runs.empty() || out->runs.back().segments != c.segments)
            out->runs.push_back({c.segments, (uint32_t)out->rows.size(), 0});
        out->runs.back().ribbons++;
        out->rows.push_back(c.row);
    }
}

// Builds the frame's geometry into the given slot for DrawPlaybackRibbons to draw. `drawn_slot` is
// cleared first and set only at the end, so after any failure nothing is drawn, not even the
// previous frame.
bool PlayRibbonsNow(PlaybackRibbons* playback, vesk_context_t* context, const vyr_library_render_resources_s* resources,
                    const PlaybackRibbonFrame& frame, vesk_vec3 camera, uint32_t slot) {
    playback->drawn_slot = kNoIndex;
    if (!context || !resources || frame.rows.empty() || slot >= kGPUInstanceFrames) return false;
    vesk_compute_t* compute = vesk_GetCompute(resources->ribbon_compute);
    if (!compute) return false;
    playback->context = context;
    playback->device = vesk_GetContextDevice(context);
    // Summed in 64 bits, then refused above 32 bits, because the offsets pushed to the compute and
    // the draws' index ranges are 32-bit.
    uint64_t vertices = 0, indices = 0;
    for (const PlaybackRibbonRun& run : frame.runs) {
        vertices += (uint64_t)run.ribbons * RibbonVertexCount(run.segments);
        indices += PlaybackRibbonIndices(run);
    }
    if (vertices > 0xFFFFFFFFull || indices > 0xFFFFFFFFull) return false;
    PlaybackRibbonSlot* target = &playback->slots[slot];
    // The old draws describe geometry about to be replaced, so they go before the buffers are
    // touched.
    target->draws.clear();
    if (!reserve_slot_buffer(context, &target->vertices, &target->vertices_index, vertices * sizeof(vyr_ribbon_vertex_s),
                             vesk_buffer_type_vertex_storage) ||
        !reserve_slot_buffer(context, &target->indices, &target->indices_index, indices * sizeof(uint32_t), vesk_buffer_type_index_storage) ||
        !send_frame(playback, frame))
        return false;

    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(playback->device, vesk_queue_kind_compute);
    if (!queue) queue = vesk_imm_BeginCommandBuffer(playback->device, vesk_queue_kind_graphics);
    if (!queue) return false;
    vesk_imm_BindComputePipeline(queue, compute);
    // The offsets grow by each run's size, so the runs fill separate ranges of one vertex and one
    // index buffer.
    uint32_t vertex_offset = 0, index_offset = 0;
    for (const PlaybackRibbonRun& run : frame.runs) {
        RibbonPush push = {};
        push.camera[0] = camera.x, push.camera[1] = camera.y, push.camera[2] = camera.z;
        push.segment_count = run.segments;
        push.one = 1;
        push.index_offset = index_offset;
        push.vertex_offset = vertex_offset;
        push.ribbon_span = run.ribbons;
        push.ribbon_offset = run.first_ribbon;
        push.ribbon_buffer = playback->rows_index;
        push.segment_buffer = playback->path_index;
        push.vertex_buffer = target->vertices_index;
        push.index_buffer = target->indices_index;
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        vesk_imm_DispatchCompute(queue, RibbonWorkGroups(run.ribbons * run.segments), 1, 1);
        // Records the same index range the dispatch was given; the two must advance together or a
        // draw would read another run's indices.
        target->draws.push_back({index_offset, (uint32_t)PlaybackRibbonIndices(run)});
        vertex_offset += run.ribbons * RibbonVertexCount(run.segments);
        index_offset += (uint32_t)PlaybackRibbonIndices(run);
    }
    if (!vesk_imm_EndCommandBuffer(queue)) {
        target->draws.clear();
        return false;
    }
    playback->drawn_slot = slot;
    return true;
}

void DrawPlaybackRibbons(vesk_command_list_t* list, const vyr_library_render_resources_s* resources, const PlaybackRibbons& playback) {
    // The range test also covers the unset kNoIndex, which is larger than any slot number.
    if (playback.drawn_slot >= kGPUInstanceFrames || !resources) return;
    const PlaybackRibbonSlot& slot = playback.slots[playback.drawn_slot];
    vesk_pipeline_t* pipeline = vesk_GetPipeline(resources->ribbon_pipeline, list);
    if (slot.draws.empty() || !slot.vertices || !slot.indices || !pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    SetRibbonViewport(list, resources);
    vesk_cmd_BindVertexBuffer(list, 0, slot.vertices);
    vesk_cmd_BindIndexBuffer(list, slot.indices);
    // The compute and the drawing share this push structure; here only the fields for drawing are
    // filled and the rest stay zero.
    RibbonPush push = {};
    push.uniform_index = vesk_GetUniformBufferDescriptorIndex(vesk_GetUniformBuffer(resources->uniform_buffer));
    push.image_data_index = resources->image_data_index;
    push.sampler_index = resources->sampler_index;
    push.color_ramp_index = resources->color_ramp_index;
    push.alpha = 1.0f; // a recorded frame is drawn as recorded
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    // One set of bindings and constants serves all runs; only the index range changes. The vertex
    // offset was already given to the compute for each run.
    for (const PlaybackRibbonDraw& draw : slot.draws) vesk_cmd_DrawIndexed(list, draw.index_count, 1, draw.first_index, 0, 0);
}

void ReleasePlaybackRibbons(PlaybackRibbons* playback) {
    vesk_device_t* device = playback->device;
    // The device is set by the first PlayRibbonsNow that gets past its checks; before that there
    // is none to release indices through.
    if (device) {
        if (playback->rows_index != kNoIndex) vesk_ReleaseStorageBufferIndex(device, playback->rows_index);
        if (playback->path_index != kNoIndex) vesk_ReleaseStorageBufferIndex(device, playback->path_index);
    }
    if (playback->rows) vesk_FreeBuffer(playback->rows);
    if (playback->path) vesk_FreeBuffer(playback->path);
    // The slots use the stored context, so their indices are released deferred; the context must
    // therefore still exist when this is called.
    for (PlaybackRibbonSlot& slot : playback->slots) release_slot(playback->context, device, &slot);
    *playback = PlaybackRibbons{};
}

} // namespace vyr_editor
