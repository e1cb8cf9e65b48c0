// GPU particles of a stage: the simulation compute (built on a thread of its own for the preview)
// and its pool, the push constants of a frame, and the immediate road that uploads a taken frame,
// simulates it and reads the pool back.
#include "gpu_particles/gpu_particles.h"

#include <string.h>

#include "platform/crash_handler.h"
#include "platform/wake.h"
#include "render/render_resources.h"
#include "render/render_shaders.h"

namespace vyr_editor {

// Used to load the shader and again in the message when its compute could not be made.
const char* const kGPUParticleShaderEntry = "vyr_gpu_particles.spv";

// Marks an index that is not held. It is tested before each release and is also what the push
// constants carry when no instances are to be written.
constexpr uint32_t kNoStorageIndex = 0xFFFFFFFFu;

// First half of the setup: loads the shader and asks the stage for its buffer sizes. The struct is
// reset without freeing anything, so a filled one has to go through ReleaseGPUParticles before. It
// returns false as well for a stage whose pool would be empty.
bool LoadGPUParticleShader(vesk_device_t* device, vyr_stage_s* stage, GPUParticles* gpu) {
    *gpu = {};
    gpu->device = device;
    gpu->shader = CreateOrLoadShader(device, nullptr, kGPUParticleShaderEntry, vesk_shader_type_compute);
    vyr_GetGPUParticleBufferSizes(&gpu->sizes, stage);
    return vesk_IsValidHandle(gpu->shader) && gpu->sizes.total != 0;
}

// Second half of the setup, after LoadGPUParticleShader: takes over the finished compute and makes
// the pool. The handle is stored before any test, so after a failure ReleaseGPUParticles still
// finds whatever had been made.
bool FinishGPUParticleCompute(GPUParticles* gpu, vesk_compute_handle compute) {
    vesk_device_t* device = gpu->device;
    gpu->compute = compute;
    if (!vesk_IsValidHandle(gpu->compute)) {
        printf("The GPU particle compute of the shader \"%s\" could not be made; GPU emitters run without it.\n", kGPUParticleShaderEntry);
        return false;
    }
    vesk_buffer_info_t info;
    gpu->pool = vesk_CreateBuffer(device, gpu->sizes.total, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    if (!gpu->pool) return false;
    gpu->pool_index = vesk_AcquireStorageBufferIndex(device, gpu->pool);
    // Slots start skipped: a range nothing has written yet holds no particle.
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    vesk_imm_FillBuffer(queue, gpu->pool, 0xFFFFFFFFu);
    // The submission is ended first in either case. A pool without a storage index counts as a
    // failure, since the shader is given the pool by that index.
    return vesk_imm_EndCommandBuffer(queue) && gpu->pool_index != kNoStorageIndex;
}

// The blocking way through both halves, with the compute made on the calling thread. The other way
// is LoadGPUParticleShader, StartGPUComputeBuild, TakeGPUComputeBuild and then
// FinishGPUParticleCompute.
bool PrepareGPUParticleCompute(vesk_device_t* device, vyr_stage_s* stage, GPUParticles* gpu) {
    return LoadGPUParticleShader(device, stage, gpu) && FinishGPUParticleCompute(gpu, vesk_CreateCompute(device, gpu->shader));
}

// The build's thread: the compute, then the done flag.
static void build_compute(GPUComputeBuild* build, vesk_device_t* device, vesk_shader_handle shader) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    build->compute = build->builder(device, shader);
    // The release store publishes build->compute to the acquire load in TakeGPUComputeBuild, so it
    // has to follow the write above. The wake comes last so that a woken main loop finds the flag
    // set.
    build->done.store(true, std::memory_order_release);
    WakeMainLoop();
}

// build->builder must be set before this call. The thread keeps the pointer to build, so the
// struct has to stay in place until the build is taken. A build still running from an earlier call
// blocks here until it ends.
void StartGPUComputeBuild(GPUComputeBuild* build, vesk_device_t* device, vesk_shader_handle shader) {
    if (build->thread.joinable()) build->thread.join(); // a build never taken (its compute goes with the device)
    // Reset before the thread exists. Starting a thread orders these writes before its work, so
    // relaxed is enough.
    build->done.store(false, std::memory_order_relaxed);
    build->compute = {};
    build->thread = std::thread(build_compute, build, device, shader);
}

// A joinable thread means a build was started and not yet taken, so each build is handed over
// once. Without `wait` an unfinished build returns false at once, and with it the join blocks.
// True means the build has ended, not that it worked: FinishGPUParticleCompute checks the handle.
bool TakeGPUComputeBuild(GPUComputeBuild* build, bool wait, vesk_compute_handle* compute) {
    if (!build->thread.joinable() || (!wait && !build->done.load(std::memory_order_acquire))) return false;
    build->thread.join();
    *compute = build->compute;
    build->compute = {};
    build->done.store(false, std::memory_order_relaxed);
    return true;
}

// Indices go back before the buffers they name. A build still running on the shader is not waited
// for here, so the caller must take it first.
void ReleaseGPUParticles(GPUParticles* gpu) {
    vesk_device_t* device = gpu->device;
    if (gpu->pool_index != kNoStorageIndex) vesk_ReleaseStorageBufferIndex(device, gpu->pool_index);
    if (gpu->upload_index != kNoStorageIndex) vesk_ReleaseStorageBufferIndex(device, gpu->upload_index);
    if (gpu->lookup_index != kNoStorageIndex) vesk_ReleaseStorageBufferIndex(device, gpu->lookup_index);
    // No context is passed, so the instance indices are given back at once. The GPU must be done
    // with them by the time this is called.
    for (GPUInstanceBuffer& instances : gpu->instances) ReleaseGPUInstanceBuffer(nullptr, device, &instances);
    if (gpu->pool) vesk_FreeBuffer(gpu->pool);
    if (gpu->upload) vesk_FreeBuffer(gpu->upload);
    if (gpu->lookups) vesk_FreeBuffer(gpu->lookups);
    if (vesk_IsValidHandle(gpu->compute)) vesk_FreeCompute(gpu->compute);
    if (vesk_IsValidHandle(gpu->shader)) vesk_FreeShader(gpu->shader);
    *gpu = {};
}

// Fills in all that the rows of a frame share. emitter_row stays 0 here and is set by
// SimulateGPUParticleFrameNow before each dispatch.
GPUParticlePush GPUParticlePushFor(const GPUParticles& gpu, const vyr_gpu_particle_frame_s& frame, uint32_t upload_index, uint32_t lookup_index,
                                   uint32_t instance_index) {
    GPUParticlePush push = {};
    for (uint32_t& index : push.pool) index = gpu.pool_index;
    push.instance_buffer = instance_index;
    push.lookup_buffer = lookup_index;
    for (uint32_t& index : push.upload) index = upload_index;
    push.region2 = gpu.sizes.region2_index;
    push.region3 = gpu.sizes.region3_index;
    // The names differ between the two structs: tick_index carries the frame's spawn_index, and
    // packed_index below carries its particle_index.
    push.tick_index = frame.spawn_index;
    push.packed_index = frame.particle_index;
    push.location_index = frame.location_index;
    push.instance_start = frame.instance_start;
    return push;
}

// Reads the work count of one emitter from the copied upload, which starts with the emitter rows.
// memcpy is used because a byte block promises no alignment for a uint32_t.
uint32_t GPUParticleGroupsForRow(const void* upload, uint32_t row) {
    uint32_t work = 0;
    memcpy(&work, (const uint8_t*)upload + (size_t)row * sizeof(vyr_gpu_emitter_row_s) + kGPUEmitterRowWorkWord * sizeof(uint32_t), sizeof(work));
    // Rounds up, so one item more than a full group takes a second group and no work gives 0
    // groups. The 64-bit sum cannot wrap for a very large count.
    return (uint32_t)(((uint64_t)work + kGPUParticleGroupSize - 1) / kGPUParticleGroupSize);
}

// Grows a storage buffer of the immediate road to `bytes`, renewing its storage index when it moved.
static bool reserve_storage(vesk_device_t* device, vesk_buffer_t** buffer, uint32_t* index, uint64_t bytes) {
    // Big enough already: buffer and index stay as they are. Both users of this function overwrite
    // the whole requested size afterwards, so neither relies on old contents.
    if (*buffer && vesk_GetBufferSize(*buffer) >= bytes) return true;
    if (!*buffer) {
        vesk_buffer_info_t info;
        *buffer = vesk_CreateBuffer(device, bytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    } else if (!vesk_GrowBuffer(buffer, 256, bytes)) {
        return false;
    }
    if (!*buffer) return false;
    // Every immediate submission has finished: no command can still read the old index.
    if (*index != kNoStorageIndex) vesk_ReleaseStorageBufferIndex(device, *index);
    *index = vesk_AcquireStorageBufferIndex(device, *buffer);
    return *index != kNoStorageIndex;
}

// Copies through a staging buffer and returns once the submission has ended. The target's size is
// not checked here, so callers reserve it first.
bool CopyHostToBufferNow(vesk_device_t* device, const void* data, uint64_t bytes, vesk_buffer_t* target) {
    vesk_buffer_t* staging = vesk_CreateTransferStagingBuffer(device, bytes, data);
    if (!staging) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, staging, target, bytes);
    const bool done = vesk_imm_EndCommandBuffer(queue);
    // The copy has ended by now, so the staging buffer need not outlive this call.
    vesk_FreeBufferNow(staging);
    return done;
}

// Sends the lookup table only when its bytes have changed, and returns the storage index to use.
// After a failure that may still be kNoStorageIndex.
uint32_t UploadGPUGraphLookupsNow(vesk_device_t* device, GPUParticles* gpu) {
    const uint32_t bytes = vyr_GetGPUGraphLookupsBufferSizeInBytes();
    const uint8_t* table = (const uint8_t*)vyr_GetGPUGraphLookupsBuffer();
    if (bytes == 0 || !table) return gpu->lookup_index;
    // The bytes are compared only when the table's generation moved since they last were.
    const uint64_t generation = vyr_GetGPUGraphLookupsGeneration();
    // A generation of 0 is not taken as proof that nothing changed; the bytes are compared then.
    if (gpu->lookups_sent.size() == bytes && generation != 0 && gpu->lookups_generation == generation) return gpu->lookup_index;
    if (gpu->lookups_sent.size() == bytes && memcmp(gpu->lookups_sent.data(), table, bytes) == 0) {
        // The same bytes under a new generation: remembering it spares the comparison next time.
        gpu->lookups_generation = generation;
        return gpu->lookup_index;
    }
    if (!reserve_storage(device, &gpu->lookups, &gpu->lookup_index, bytes) || !CopyHostToBufferNow(device, table, bytes, gpu->lookups)) {
        // Forgetting the sent bytes makes the next call try the upload again.
        gpu->lookups_sent.clear();
        return gpu->lookup_index;
    }
    gpu->lookups_sent.assign(table, table + bytes);
    gpu->lookups_generation = generation;
    return gpu->lookup_index;
}

// Works out the copies that move a ring of records into its new range, unrolled so that the oldest
// record lands in the first new slot. With an old capacity of 8, first 6 and count 5, slots 6 and
// 7 go to 0 and 1, then slots 0 to 2 go to 2 to 4. Returns the number of copies, 0 to 2.
uint32_t GPURangeMoveCopies(const vyr_gpu_range_move_s& move, uint64_t region_offset, uint64_t record_bytes, GPUPoolCopy copies[2]) {
    // A new range too small for the live records is refused, since the copy would run over its
    // neighbour. first has to lie inside the old range for the subtraction below.
    if (move.old_capacity == 0 || move.new_capacity < move.count || move.first >= move.old_capacity) return 0;
    const uint32_t count = move.count < move.old_capacity ? move.count : move.old_capacity;
    // The oldest live slot up to the old range's end, then what wrapped round to its start.
    const uint32_t before_end = move.old_capacity - move.first;
    const uint32_t head_part = count < before_end ? count : before_end;
    uint32_t made = 0;
    if (head_part > 0) {
        copies[made++] = {region_offset + ((uint64_t)move.old_start + move.first) * record_bytes, region_offset + (uint64_t)move.new_start * record_bytes,
                          (uint64_t)head_part * record_bytes};
    }
    // Only a ring that wrapped round has this second part, which continues right behind the first
    // in the new range.
    if (count > head_part) {
        copies[made++] = {region_offset + (uint64_t)move.old_start * record_bytes,
                          region_offset + ((uint64_t)move.new_start + head_part) * record_bytes, (uint64_t)(count - head_part) * record_bytes};
    }
    return made;
}

// Records every copy of the frame into one submission. Nothing to move counts as success, while
// moves without a pool count as a failure.
bool MoveGPUParticleRangesNow(vesk_device_t* device, const GPUParticles& gpu, const vyr_gpu_particle_frame_s& frame) {
    if (frame.range_move_count == 0 || !frame.range_moves) return true;
    if (!gpu.pool) return false;
    const uint64_t pool_bytes = vesk_GetBufferSize(gpu.pool);
    // The three regions: 32-byte records at 0, 64-byte records and 16-byte records at their offsets.
    const struct {
        uint64_t offset, bytes;
    } regions[3] = {{0, 32}, {gpu.sizes.region2_offset, 64}, {gpu.sizes.region3_offset, 16}};
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) return false;
    for (uint32_t m = 0; m < frame.range_move_count; m++) {
        const vyr_gpu_range_move_s& move = frame.range_moves[m];
        // One particle's data is spread over the three regions under the same slot number, so each
        // move is repeated for every region.
        for (const auto& region : regions) {
            GPUPoolCopy copies[2];
            const uint32_t made = GPURangeMoveCopies(move, region.offset, region.bytes, copies);
            for (uint32_t c = 0; c < made; c++) {
                // A move naming slots outside the pool is skipped rather than copied out of bounds.
                if (copies[c].source + copies[c].bytes > pool_bytes || copies[c].target + copies[c].bytes > pool_bytes) continue;
                vesk_imm_CopyBufferRegion(queue, gpu.pool, copies[c].source, gpu.pool, copies[c].target, copies[c].bytes);
            }
        }
    }
    return vesk_imm_EndCommandBuffer(queue);
}

// Runs one taken frame from start to end: upload, range moves, then one dispatch per emitter row.
// Each step runs only if the one before worked.
bool SimulateGPUParticleFrameNow(vesk_device_t* device, GPUParticles* gpu, const vyr_gpu_particle_frame_s& frame, uint32_t lookup_index,
                                 GPUInstanceBuffer* instances) {
    // Cleared first, so that each early return leaves a count that draws nothing.
    if (instances) instances->count = 0;
    gpu->simulated_frame = frame.frame_number;
    if (!gpu->pool || frame.emitter_count == 0) return frame.emitter_count == 0;
    // The block is kept on the CPU as well, because the group count of each row is read from it
    // below.
    std::vector<uint8_t> block(frame.upload_size);
    vyr_CopyGPUParticleUpload(&frame, block.data());
    if (!reserve_storage(device, &gpu->upload, &gpu->upload_index, frame.upload_size)) return false;
    bool done = CopyHostToBufferNow(device, block.data(), frame.upload_size, gpu->upload);
    // Particles of ranges moved since the last frame reach their new slots before the simulation reads them.
    done = done && MoveGPUParticleRangesNow(device, *gpu, frame);

    // Instances are written only into a buffer that holds them all.
    const bool write_instances = instances && instances->buffer && frame.instance_total > 0 &&
                                 vesk_GetBufferSize(instances->buffer) >= (uint64_t)frame.instance_total * sizeof(vyr_instance_s);
    // Built after reserve_storage, which may have renewed upload_index. Without a fitting instance
    // buffer the particles are still simulated.
    GPUParticlePush push = GPUParticlePushFor(*gpu, frame, gpu->upload_index, lookup_index, write_instances ? instances->index : kNoStorageIndex);
    for (uint32_t row = 0; row < frame.emitter_count && done; row++) {
        const uint32_t groups = GPUParticleGroupsForRow(block.data(), row);
        if (groups == 0) continue;
        push.emitter_row = row;
        // One submission per row: each waits for the last, so no barrier is needed between rows.
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_compute);
        // Falls back to the graphics queue when no compute command buffer can be begun.
        if (!queue) queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        vesk_imm_BindComputePipeline(queue, vesk_GetCompute(gpu->compute));
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        vesk_imm_DispatchCompute(queue, groups, 1, 1);
        done = vesk_imm_EndCommandBuffer(queue);
    }
    // Set only after every row has run, so a frame that failed half way is not drawn.
    if (done && write_instances) instances->count = frame.instance_total;
    return done;
}

// The result says whether a frame was taken from the stage, and `simulated` whether its work
// succeeded. The two can differ, so a caller that needs the particles must look at both.
bool FetchAndSimulateStageFrame(vesk_device_t* device, GPUParticles* gpu, vyr_stage_s* stage, uint32_t lookup_index, vesk_context_t* context,
                                GPUInstanceBuffer* instances, bool* simulated) {
    if (simulated) *simulated = false;
    if (!gpu->pool) return false;
    vyr_gpu_particle_frame_s frame;
    if (!vyr_GetGPUParticleFrame(stage, &frame)) return false;
    // If the instance buffer cannot be made, the frame is still simulated without it, so the pool
    // does not fall behind the stage.
    if (instances && context && !ReserveGPUInstanceBuffer(context, instances, frame.instance_total)) instances = nullptr;
    const bool ran = SimulateGPUParticleFrameNow(device, gpu, frame, lookup_index, instances);
    if (simulated) *simulated = ran;
    return true;
}

// Makes room for count instances but keeps no old contents when the buffer is replaced. A request
// for 100 allocates room for 150, so a later one for 150 reuses the buffer.
bool ReserveGPUInstanceBuffer(vesk_context_t* context, GPUInstanceBuffer* instances, uint32_t count) {
    instances->count = 0;
    // A count of 0 still asks for one instance, because a buffer of zero bytes is no use.
    const uint64_t bytes = (uint64_t)(count ? count : 1) * sizeof(vyr_instance_s);
    if (instances->buffer && vesk_GetBufferSize(instances->buffer) >= bytes) return true;
    vesk_device_t* device = vesk_GetContextDevice(context);
    ReleaseGPUInstanceBuffer(context, device, instances);
    // Half as much again as asked, so a growing effect does not make a new buffer every frame.
    vesk_buffer_info_t info;
    instances->buffer = vesk_CreateBuffer(device, bytes + bytes / 2, vesk_CreateBufferInfo(&info, vesk_buffer_type_vertex_storage, vesk_memory_type_gpu_only));
    if (!instances->buffer) return false;
    instances->index = vesk_AcquireStorageBufferIndex(device, instances->buffer);
    if (instances->index == kNoStorageIndex) {
        // Does not leave a buffer behind without its index, since the reuse test above looks only
        // at the buffer.
        ReleaseGPUInstanceBuffer(context, device, instances);
        return false;
    }
    return true;
}

// With a context the index goes back through the deferred call. Without one it is free for reuse
// immediately, so no submitted command may still use it.
void ReleaseGPUInstanceBuffer(vesk_context_t* context, vesk_device_t* device, GPUInstanceBuffer* instances) {
    if (instances->index != kNoStorageIndex) {
        if (context) vesk_ReleaseStorageBufferIndexDeferred(context, instances->index);
        else vesk_ReleaseStorageBufferIndex(device, instances->index);
    }
    if (instances->buffer) vesk_FreeBuffer(instances->buffer); // released once the GPU is done with it
    *instances = {};
}

// Copies the instances of one frame slot to another. The target's count is cleared by the reserve
// and set again only after the copy has ended, so a failure leaves nothing to draw there.
bool CopyGPUInstancesNow(vesk_context_t* context, GPUParticles* gpu, uint32_t from, uint32_t to) {
    if (from >= kGPUInstanceFrames || to >= kGPUInstanceFrames) return false;
    const GPUInstanceBuffer& source = gpu->instances[from];
    GPUInstanceBuffer* target = &gpu->instances[to];
    const uint32_t count = source.count;
    // Copying a slot onto itself succeeds even when it is empty, whereas an empty source for
    // another slot fails below.
    if (from == to) return true;
    if (!source.buffer || count == 0 || !ReserveGPUInstanceBuffer(context, target, count)) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(vesk_GetContextDevice(context), vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, source.buffer, target->buffer, (uint64_t)count * sizeof(vyr_instance_s));
    if (!vesk_imm_EndCommandBuffer(queue)) return false;
    target->count = count;
    return true;
}

// Draws with the given resources but swaps in the index of this buffer, which is bound as vertex
// buffer 0 too. A missing layer, pipeline or buffer, or a count of 0, draws nothing.
void DrawGPUParticleInstances(vesk_command_list_t* list, vyr_library_render_resources_s* resources, const GPUInstanceBuffer& instances,
                              const vyr_library_render_resources_s* looks) {
    vesk_layer_t* layer = vesk_GetLayer(resources->layer);
    vesk_pipeline_t* pipeline = resources->pipeline ? vesk_GetPipeline(resources->pipeline, list) : nullptr;
    if (!layer || !pipeline || !instances.buffer || instances.count == 0) return;
    vyr_push_constants_s push = vesk_vyr_PushConstants(resources, looks);
    push.instance_buffer_index = instances.index;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_ViewPort(list, vesk_GetLayerViewport(layer));
    vesk_cmd_Scissor(list, vesk_GetLayerScissor(layer));
    vesk_cmd_BindVertexBuffer(list, 0, instances.buffer);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    // Six vertices for each instance, without an index buffer.
    vesk_cmd_Draw(list, 6, instances.count, 0, 0);
}

bool ReadBackGPUInstances(vesk_device_t* device, const GPUInstanceBuffer& instances, uint32_t count, std::vector<vyr_instance_s>* out) {
    const uint64_t bytes = (uint64_t)count * sizeof(vyr_instance_s);
    // The vector gets its size only when the request fits. Otherwise it stays empty, and
    // CopyBufferToHostNow refuses the same cases before it would write to it. A count of 0 is
    // refused too and returns false.
    out->assign(instances.buffer && bytes <= vesk_GetBufferSize(instances.buffer) ? count : 0, vyr_instance_s{});
    if (!CopyBufferToHostNow(device, instances.buffer, bytes, out->data())) {
        out->clear();
        return false;
    }
    return true;
}

// The reverse of CopyHostToBufferNow. `out` must have room for `bytes`, and it is written only if
// the copy worked.
bool CopyBufferToHostNow(vesk_device_t* device, vesk_buffer_t* buffer, uint64_t bytes, void* out) {
    if (!buffer || bytes == 0 || bytes > vesk_GetBufferSize(buffer)) return false;
    vesk_buffer_t* staging = vesk_CreateTransferStagingBuffer(device, bytes, nullptr);
    if (!staging) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, buffer, staging, bytes);
    const bool done = vesk_imm_EndCommandBuffer(queue);
    // The staging memory holds the data only once the submission has ended, and it must be read
    // before the buffer is freed.
    if (done) memcpy(out, vesk_BufferData(staging), bytes);
    vesk_FreeBufferNow(staging);
    return done;
}

// Follows the pattern of ReadBackGPUInstances with raw bytes from the start of the pool: a size of
// 0 or one beyond the pool gives false and an empty vector.
bool ReadBackGPUParticlePool(vesk_device_t* device, const GPUParticles& gpu, uint64_t bytes, std::vector<uint8_t>* out) {
    out->assign(gpu.pool && bytes <= vesk_GetBufferSize(gpu.pool) ? bytes : 0, 0);
    if (!CopyBufferToHostNow(device, gpu.pool, bytes, out->data())) {
        out->clear();
        return false;
    }
    return true;
}

} // namespace vyr_editor
