// GPU particles of a stage: the simulation compute ("simulate_particles" of the resource package),
// the particle pool it works in (sized by the stage's GPU capacity, three regions), its push
// constants, the dispatches of a frame's emitter rows, and an immediate road that uploads a taken
// GPU particle frame, simulates it and reads the pool back (the validation tool's and the tests').
#pragma once

#include <stdint.h>

#include <vector>

#include "vesk/vesk.h"
#include "vyrelight.h"

namespace vyr_editor {

// The resource-package entry of the GPU particle simulation.
extern const char* const kGPUParticleShaderEntry;

// The simulation's push constants, 64 bytes.
struct GPUParticlePush {
    uint32_t emitter_row;       // the emitter row being dispatched
    uint32_t pool[3];           // the pool's storage index, once per view
    uint32_t instance_buffer;   // the instance layer's vertex descriptor for binding 0
    uint32_t lookup_buffer;     // graph lookups of the frame in flight
    uint32_t upload[4];         // the upload block's storage index, once per view
    uint32_t region2;           // pool element offset of region 2 (64-byte units)
    uint32_t region3;           // pool element offset of region 3 (16-byte units)
    uint32_t tick_index;        // upload offset of the 64-byte rows, in 64-byte units
    uint32_t packed_index;      // upload offset of the 112-byte rows, in 112-byte units
    uint32_t location_index;    // upload offset of the 32-byte rows, in 32-byte units
    uint32_t zero;
};
static_assert(sizeof(GPUParticlePush) == 64, "the simulation's push constants");

constexpr uint32_t kGPUParticleGroupSize = 256;    // work items per group of the simulation
constexpr uint32_t kGPUEmitterRowWorkWord = 5;      // word of an emitter row holding its work items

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
};

// Loads the simulation shader and, when it loaded and the stage has GPU capacity, makes the compute,
// the pool and its storage index; false when the GPU road stays off (nothing else is made then).
bool PrepareGPUParticleCompute(vesk_device_t* device, vyr_stage_s* stage, GPUParticles* gpu);
// Frees what PrepareGPUParticleCompute and the immediate road made, and clears the record.
void ReleaseGPUParticles(GPUParticles* gpu);

// The push constants of a frame, without the emitter row (set per dispatch).
GPUParticlePush GPUParticlePushFor(const GPUParticles& gpu, const vyr_gpu_particle_frame_s& frame, uint32_t upload_index,
                                   uint32_t lookup_index, uint32_t instance_index);
// Groups to dispatch for emitter row `row` of an upload block (0: the row is not dispatched).
uint32_t GPUParticleGroupsForRow(const void* upload, uint32_t row);

// Uploads a taken frame into the immediate road's buffer and simulates every dispatched row in one
// immediate command buffer; false when a step failed.
bool SimulateGPUParticleFrameNow(vesk_device_t* device, GPUParticles* gpu, const vyr_gpu_particle_frame_s& frame, uint32_t lookup_index);
// Sends the particle library's graph lookup table when it differs from what was sent; returns its
// storage index (0xFFFFFFFF while the table is empty or could not be sent).
uint32_t UploadGPUGraphLookupsNow(vesk_device_t* device, GPUParticles* gpu);
// Copies the first `bytes` of the pool into `out`; false when it could not.
bool ReadBackGPUParticlePool(vesk_device_t* device, const GPUParticles& gpu, uint64_t bytes, std::vector<uint8_t>* out);

} // namespace vyr_editor
