// GPU particles of a stage: the simulation compute ("simulate_particles" of the resource package),
// the particle pool it works in (sized by the stage's GPU capacity, three regions), its push
// constants, the dispatches of a frame's emitter rows, and an immediate road that uploads a taken
// GPU particle frame, simulates it and reads the pool back (the validation tool's and the tests').
#pragma once

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// The resource-package entry of the GPU particle simulation.
extern const char* const kGPUParticleShaderEntry;

struct vyr_library_render_resources_s;

// The simulation's push constants, 64 bytes.
struct GPUParticlePush {
    uint32_t emitter_row;       // the emitter row being dispatched
    uint32_t pool[3];           // the pool's storage index, once per view
    uint32_t instance_buffer;   // storage index of the GPU instance buffer written (0xFFFFFFFF: none)
    uint32_t lookup_buffer;     // graph lookups of the frame in flight
    uint32_t upload[4];         // the upload block's storage index, once per view
    uint32_t region2;           // pool element offset of region 2 (64-byte units)
    uint32_t region3;           // pool element offset of region 3 (16-byte units)
    uint32_t tick_index;        // upload offset of the 64-byte rows, in 64-byte units
    uint32_t packed_index;      // upload offset of the 112-byte rows, in 112-byte units
    uint32_t location_index;    // upload offset of the 32-byte rows, in 32-byte units
    uint32_t instance_start;    // the frame's first GPU instance (the CPU instance count)
};
static_assert(sizeof(GPUParticlePush) == 64, "the simulation's push constants");

constexpr uint32_t kGPUParticleGroupSize = 256;    // work items per group of the simulation
constexpr uint32_t kGPUEmitterRowWorkWord = 5;      // word of an emitter row holding its work items
constexpr uint32_t kGPUInstanceFrames = 2;          // GPU instance buffers: one per frame in flight

// The sprite instances the simulation wrote for the frame drawn in one frame-in-flight slot: a
// vertex and storage buffer read by that frame's draw, grown on demand (the old buffer and its
// storage index released once no frame in flight can read them).
struct GPUInstanceBuffer {
    vesk_buffer_t* buffer = nullptr;
    uint32_t index = 0xFFFFFFFFu;       // its storage index
    uint32_t count = 0;                 // instances written for the slot's frame
};

// The simulation compute and the pool.
struct GPUParticles {
    vesk_device_t* device = nullptr;        // what PrepareGPUParticleCompute made them on
    vesk_shader_handle shader = {};
    vesk_compute_handle compute = {};
    vesk_buffer_t* pool = nullptr;          // null when none was made
    uint32_t pool_index = 0xFFFFFFFFu;      // its storage index
    vyr_gpu_particle_buffer_sizes_s sizes = {};
    // The immediate road's upload buffer (device memory, grown on demand) and its storage index.
    vesk_buffer_t* upload = nullptr;
    uint32_t upload_index = 0xFFFFFFFFu;
    // The graph lookups the simulation reads, sent again whenever the library's table changed.
    vesk_buffer_t* lookups = nullptr;
    uint32_t lookup_index = 0xFFFFFFFFu;
    std::vector<uint8_t> lookups_sent;
    uint64_t lookups_generation = 0;        // the table's generation when last compared with (or sent as) lookups_sent
    GPUInstanceBuffer instances[kGPUInstanceFrames];
    uint32_t drawn_slot = 0xFFFFFFFFu;      // the slot this frame draws (none while nothing was written)
    // The stage's GPU frame simulated for each frame-in-flight slot (0: none): when the slot comes
    // round again no command of that frame runs any more, and the ranges it moved out of go back.
    uint32_t slot_frames[kGPUInstanceFrames] = {};
    uint32_t simulated_frame = 0;           // frame_number of the last frame SimulateGPUParticleFrameNow was given
};

// Loads the simulation shader and, when it loaded and the stage has GPU capacity, makes the compute,
// the pool and its storage index; false when the GPU road stays off (nothing else is made then).
// The same in steps: LoadGPUParticleShader, a compute of gpu->shader, FinishGPUParticleCompute.
bool PrepareGPUParticleCompute(vesk_device_t* device, vyr_stage_s* stage, GPUParticles* gpu);
// The simulation shader and the stage's pool sizes; false when the GPU road stays off (no shader,
// no GPU capacity).
bool LoadGPUParticleShader(vesk_device_t* device, vyr_stage_s* stage, GPUParticles* gpu);
// Takes the built compute (the null handle: it could not be built) and makes the pool, its storage
// index and its cleared slots; false when the GPU road stays off.
bool FinishGPUParticleCompute(GPUParticles* gpu, vesk_compute_handle compute);

// Builds a compute of a shader; the null handle when it cannot be built.
typedef vesk_compute_handle (*GPUComputeBuilder)(vesk_device_t* device, vesk_shader_handle shader);

// The simulation's compute built on a thread of its own: on a software GPU building it takes
// seconds (more under load), which the interface does not wait for. The thread only builds the
// compute; the main thread takes it, and makes the pool, once it is done.
struct GPUComputeBuild {
    GPUComputeBuilder builder = vesk_CreateCompute; // tests put their own in
    std::thread thread;
    std::atomic<bool> done{false};     // the thread has finished: stored last, release order
    vesk_compute_handle compute = {};  // what it built
    ~GPUComputeBuild() {
        if (thread.joinable()) thread.join(); // a build never taken (the device's end frees its compute)
    }
};
// Starts building the compute of `shader` on the build's thread.
void StartGPUComputeBuild(GPUComputeBuild* build, vesk_device_t* device, vesk_shader_handle shader);
// Takes a finished build's compute into `compute`, waiting for it when `wait`; false while it runs
// or when no build was started.
bool TakeGPUComputeBuild(GPUComputeBuild* build, bool wait, vesk_compute_handle* compute);
// Frees what PrepareGPUParticleCompute and the immediate road made, and clears the record.
void ReleaseGPUParticles(GPUParticles* gpu);

// The push constants of a frame, without the emitter row (set per dispatch).
GPUParticlePush GPUParticlePushFor(const GPUParticles& gpu, const vyr_gpu_particle_frame_s& frame, uint32_t upload_index,
                                   uint32_t lookup_index, uint32_t instance_index);
// Groups to dispatch for emitter row `row` of an upload block (0: the row is not dispatched).
uint32_t GPUParticleGroupsForRow(const void* upload, uint32_t row);

// Copies the live particles of every range the frame reports moved from the old range to the new
// one in the pool's three regions (oldest first, to the new range's start), in one immediate command
// buffer; true when the frame moved none or every copy was made.
bool MoveGPUParticleRangesNow(vesk_device_t* device, const GPUParticles& gpu, const vyr_gpu_particle_frame_s& frame);
// The byte copies of one move in one region of `record_bytes` a slot starting at `region_offset`:
// at most two (the old ring split where it wraps). Returns how many were written into `copies`.
struct GPUPoolCopy {
    uint64_t source, target, bytes;
};
uint32_t GPURangeMoveCopies(const vyr_gpu_range_move_s& move, uint64_t region_offset, uint64_t record_bytes, GPUPoolCopy copies[2]);
// Uploads a taken frame into the immediate road's buffer, copies the particles of moved ranges across
// (MoveGPUParticleRangesNow), then simulates every dispatched row in
// immediate command buffers, writing the frame's sprite instances into `instances` when given (its
// count set; 0 when nothing was written); false when a step failed.
bool SimulateGPUParticleFrameNow(vesk_device_t* device, GPUParticles* gpu, const vyr_gpu_particle_frame_s& frame, uint32_t lookup_index,
                                 GPUInstanceBuffer* instances = nullptr);
// Makes the slot's instance buffer hold `count` instances: a new, larger buffer when it is short,
// the old one and its storage index released deferred on the context (a frame in flight may still
// draw from them). False, with the count 0, when the buffer cannot be had.
bool ReserveGPUInstanceBuffer(vesk_context_t* context, GPUInstanceBuffer* instances, uint32_t count);
// Takes the stage's GPU particle frame and simulates it now, writing its sprite instances into
// `instances` when given (grown on `context` first; left out when that fails). False when no frame
// was taken; `*simulated` (when given) says whether the simulation ran through.
bool FetchAndSimulateStageFrame(vesk_device_t* device, GPUParticles* gpu, vyr_stage_s* stage, uint32_t lookup_index, vesk_context_t* context,
                                GPUInstanceBuffer* instances, bool* simulated);
// Frees the slot's buffer and index deferred on the context (at once when the context is null).
void ReleaseGPUInstanceBuffer(vesk_context_t* context, vesk_device_t* device, GPUInstanceBuffer* instances);
// Copies the instances of slot `from` into slot `to` (grown first), so a frame without a new GPU
// frame draws them from its own slot while the previous frame may still draw from `from`.
bool CopyGPUInstancesNow(vesk_context_t* context, GPUParticles* gpu, uint32_t from, uint32_t to);
// Draws the slot's instances with the set's particle pipeline and push constants, as the particle
// layer draws its own (6 vertices an instance); nothing when the slot holds none.
void DrawGPUParticleInstances(vesk_command_list_t* list, vyr_library_render_resources_s* resources, const GPUInstanceBuffer& instances,
                              const vyr_library_render_resources_s* looks = nullptr);
// Copies the slot's first `count` instances into `out`; false when it could not.
bool ReadBackGPUInstances(vesk_device_t* device, const GPUInstanceBuffer& instances, uint32_t count, std::vector<vyr_instance_s>* out);
// Sends the particle library's graph lookup table when it differs from what was sent; returns its
// storage index (0xFFFFFFFF while the table is empty or could not be sent).
uint32_t UploadGPUGraphLookupsNow(vesk_device_t* device, GPUParticles* gpu);
// Copies the first `bytes` of a device buffer into `out` (room for them) through a staging buffer
// and an immediate command buffer; false (nothing written) when the buffer is shorter or a step failed.
bool CopyBufferToHostNow(vesk_device_t* device, vesk_buffer_t* buffer, uint64_t bytes, void* out);
// Copies `bytes` of `data` to the start of `target` through a staging buffer and an immediate
// command buffer; false when a step failed.
bool CopyHostToBufferNow(vesk_device_t* device, const void* data, uint64_t bytes, vesk_buffer_t* target);
// Copies the first `bytes` of the pool into `out`; false when it could not.
bool ReadBackGPUParticlePool(vesk_device_t* device, const GPUParticles& gpu, uint64_t bytes, std::vector<uint8_t>* out);

} // namespace vyr_editor
