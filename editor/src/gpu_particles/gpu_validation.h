// The GPU-versus-CPU check of GPU particles: the rings of pool slots captured from a stage's live
// GPU groups, each with the CPU twins of its particles (by particle id) taken from a second stage
// that runs the same effect on the CPU, and the compare of a read-back pool against them, ring by
// ring, with the verdicts and status texts the debug window shows.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "gpu_particles/gpu_particles.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// One row of the GPU-versus-CPU check.
struct GPUValidationResult {
    std::string label;
    uint32_t gpu_count, cpu_count, matched_count;
    float worst_position_error, worst_velocity_error, worst_age_error_ms;
    uint32_t over_tolerance_count;
    int32_t verdict; // kGPUValidationPassed, kGPUValidationStragglers, anything else failed
};
constexpr int32_t kGPUValidationPassed = 2;
constexpr int32_t kGPUValidationStragglers = 1;

// A particle's state as the check compares it: the CPU twin of one GPU particle.
struct GPUValidationParticle {
    float position[3];
    float velocity[3];
    float age_ms;
};

// One captured GPU emitter: its range of pool slots, the ring inside it and the CPU twins.
struct GPUValidationRing {
    vyr_effect_descriptor_s* descriptor = nullptr; // the emitter (its path labels the result)
    uint32_t base = 0;     // first slot of the emitter's range in the pool
    uint32_t capacity = 0; // slots in the range
    uint32_t start = 0;    // the ring's head
    uint32_t count = 0;    // the ring's current size
    std::unordered_map<uint32_t, GPUValidationParticle> twins; // by particle id
};

// The pool's layout as the check reads it: 32-byte particle records from byte 0, and the particle id
// at byte 0 of each slot's 64-byte record from byte `id_offset`.
constexpr uint32_t kGPUPoolParticleBytes = 32;
constexpr uint32_t kGPUPoolIdRecordBytes = 64;
constexpr uint32_t kGPUPoolSkipFlag = 0x1u;        // flags bit of a slot the check leaves out
constexpr float kGPUValidationTolerance = 0.001f;   // per particle: position, velocity (relative beyond 1) and age (ms)
constexpr uint32_t kGPUValidationAllowanceStep = 10000; // one straggler allowed per this many GPU particles

// The check's status texts.
extern const char* const kGPUValidationPassedText;
extern const char* const kGPUValidationStragglersText;
extern const char* const kGPUValidationFailedText;
extern const char* const kGPUValidationNeedsEffectText;
extern const char* const kGPUValidationNothingOnGPUText;
extern const char* const kGPUValidationShadowFailedText;
extern const char* const kGPUValidationRunningText;
extern const char* const kGPUValidationCancelledText;

// Appends one ring per live GPU group of `gpu_stage` (record order) and fills each ring's twins from
// the emitters of `cpu_effect` in `cpu_stage` with the same descriptor; returns the largest
// base + capacity of the rings (the pool slots a read back must cover). Waits for both stages.
uint32_t CaptureGPUValidationRings(vyr_stage_s* gpu_stage, vyr_stage_s* cpu_stage, uint32_t cpu_effect, std::vector<GPUValidationRing>* rings);

// Compares a read-back pool (`pool`, `pool_bytes` long; ids from byte `id_offset`) with the rings;
// one result per ring. Returns the overall verdict (the smallest): kGPUValidationPassed,
// kGPUValidationStragglers or 0; kGPUValidationPassed without rings.
int32_t CompareGPUValidationRings(const std::vector<GPUValidationRing>& rings, const void* pool, uint64_t pool_bytes, uint64_t id_offset,
                                  std::vector<GPUValidationResult>* results);

// The status text of an overall verdict.
const char* GPUValidationStatusText(int32_t verdict);

// ------------------------------------------------------------------------------------------------
// A check run: the preview stage and a shadow stage that runs the same effect on the CPU advance
// together for a set number of updates; the next GPU frame is simulated, the rings captured, the
// pool read back and compared.
// ------------------------------------------------------------------------------------------------

// Where a check run is.
enum GPUValidationState : int32_t {
    GPUValidation_Idle = 0,    // no run; the results and status of the last one stay
    GPUValidation_Running = 1, // both stages advance; the countdown runs on updates of more than 0 ms
    GPUValidation_Capture = 2, // the next GPU frame is captured, read back and compared
};

constexpr uint32_t kGPUValidationDefaultUpdates = 120;

// A check run and the shadow stage it keeps between runs.
struct GPUValidation {
    int32_t state = GPUValidation_Idle;
    uint32_t updates = kGPUValidationDefaultUpdates; // updates before the capture; 0 counts as 1
    int32_t countdown = 0;
    vyr_stage_s* shadow_stage = nullptr;             // made by the first run (the preview stage's settings, GPU off)
    uint32_t shadow_effect = 0xFFFFFFFFu;
    uint64_t spawn_location = ~0ull;                 // the shadow effect's location that follows the preview effect
    std::vector<GPUValidationRing> rings;
    std::vector<GPUValidationResult> results;
    std::string status;
};

// Stops a running check ("Cancelled, the effect restarted."); nothing when idle. Results and the
// shadow stage stay.
void CancelGPUValidationRun(GPUValidation* run);
// Empties the run's rings and their CPU twins.
void EmptyGPUValidationRings(GPUValidation* run);
// In the capture state, after the preview stage's GPU frame was taken and simulated (`simulated`
// says whether the simulation ran through): captures the rings, reads the pool back, compares and
// ends the run with its status. Nothing in any other state.
void FinishGPUValidationCapture(GPUValidation* run, vesk_device_t* device, const GPUParticles& gpu, vyr_stage_s* preview_stage, bool simulated);
// FetchAndSimulateStageFrame, then FinishGPUValidationCapture: one step of a check run as the
// preview makes it. False when no frame was taken.
bool FetchAndSimulateGPUFrame(GPUValidation* run, vesk_device_t* device, GPUParticles* gpu, vyr_stage_s* preview_stage, uint32_t lookup_index,
                              vesk_context_t* context = nullptr, GPUInstanceBuffer* instances = nullptr);
// Frees the shadow stage and clears the run.
void ReleaseGPUValidation(GPUValidation* run);

} // namespace vyr_editor
