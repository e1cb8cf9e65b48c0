// The GPU-versus-CPU check: capturing the rings of a stage's live GPU groups with the CPU twins of
// their particles, comparing a read-back pool against them, and ending a check run with both once
// the preview's run over its stages (preview/gpu_validation_run.cpp) asks for the capture.
#include "gpu_particles/gpu_validation.h"

#include <math.h>
#include <string.h>

namespace vyr_editor {

const char* const kGPUValidationPassedText = "Passed: the GPU matches the CPU.";
const char* const kGPUValidationStragglersText = "Matched, with a few rounding stragglers over tolerance, see below.";
const char* const kGPUValidationFailedText = "Failed, see below.";
const char* const kGPUValidationNeedsEffectText = "Needs an effect in the preview and the GPU simulation on.";
const char* const kGPUValidationNothingOnGPUText = "Nothing in this effect runs on the GPU.";
const char* const kGPUValidationShadowFailedText = "The shadow stage couldn't add the effect.";
const char* const kGPUValidationRunningText = "Running, don't edit the effect until it's done.";
const char* const kGPUValidationCancelledText = "Cancelled, the effect restarted.";

// A particle marked for removal: left out of the twins, as the GPU leaves it out of its count.
constexpr uint32_t kCPUParticleRemoved = 0x200u;

// A verdict at or above the pass value reads as passed and the straggler value has its own text;
// whatever else arrives, the 0 of a failed ring included, falls through to the failure text.
const char* GPUValidationStatusText(int32_t verdict) {
    if (verdict >= kGPUValidationPassed) return kGPUValidationPassedText;
    if (verdict == kGPUValidationStragglers) return kGPUValidationStragglersText;
    return kGPUValidationFailedText;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Capture
// ------------------------------------------------------------------------------------------------

// The CPU particles of every emitter of the effect whose descriptor is the ring's.
static void fill_twins(vyr_stage_s* cpu_stage, uint32_t cpu_effect, GPUValidationRing* ring) {
    // The low 16 bits of the effect id index the effect states. With no CPU stage or an index past
    // the end, the ring keeps no twins, so live GPU particles in it stay unmatched.
    const uint32_t slot = cpu_effect & 0xFFFFu;
    if (!cpu_stage || slot >= cpu_stage->effect_states.size) return;
    const vyr_effect_state_s* effect = &cpu_stage->effect_states.data[slot];
    const vyr_vector_t<uint32_t>& emitters = effect->emitters[cpu_stage->active_list];
    for (uint32_t i = 0; i < emitters.size; i++) {
        if (emitters.data[i] >= cpu_stage->particle_emitter_states.size) continue;
        const vyr_particle_emitter_state_s* emitter = &cpu_stage->particle_emitter_states.data[emitters.data[i]];
        // Descriptors are compared by pointer, so both stages must refer to the same descriptor
        // object. Emitters sharing one descriptor pour their particles into the same twin map.
        if (emitter->descriptor != ring->descriptor) continue;
        const uint32_t bank_index = emitter->particle_bank;
        if (bank_index >= cpu_stage->particle_banks.size || bank_index >= cpu_stage->particle_arrays.size) continue;
        const vyr_soa_buffer_s* bank = &cpu_stage->particle_banks.data[bank_index];
        const vyr_particle_soa_s& p = cpu_stage->particle_arrays[bank_index];
        // A zero capacity would make the modulo below divide by zero.
        if (bank->capacity == 0) continue;
        for (uint32_t j = 0; j < bank->size; j++) {
            // The bank is a ring, so live rows may wrap: with capacity 8, start_index 6 and size 4
            // the rows visited are 6, 7, 0, 1.
            const uint32_t row = (j + bank->start_index) % bank->capacity;
            if (p.flags[row] & kCPUParticleRemoved) continue;
            GPUValidationParticle twin;
            twin.position[0] = p.position_x[row];
            twin.position[1] = p.position_y[row];
            twin.position[2] = p.position_z[row];
            twin.velocity[0] = p.velocity_x[row];
            twin.velocity[1] = p.velocity_y[row];
            twin.velocity[2] = p.velocity_z[row];
            twin.age_ms = p.age[row];
            // Keyed by uid because compare_ring looks twins up by the id read from the pool, never
            // by row order. A repeated uid overwrites the earlier twin.
            ring->twins[p.uid[row]] = twin;
        }
    }
}

// Appends one ring per GPU group that has an emitter and a range, and returns the pool slot just
// past the furthest range, or 0 when no group qualified. The caller sizes its pool read-back from
// that value.
uint32_t CaptureGPUValidationRings(vyr_stage_s* gpu_stage, vyr_stage_s* cpu_stage, uint32_t cpu_effect, std::vector<GPUValidationRing>* rings) {
    if (!gpu_stage || !rings) return 0;
    // Both stages finish their work first, because the loops below read groups, emitter states and
    // particle arrays directly.
    vyr_CompleteStageWork(gpu_stage);
    if (cpu_stage) vyr_CompleteStageWork(cpu_stage);
    uint32_t largest_end = 0;
    for (uint32_t i = 0; i < gpu_stage->gpu_groups.size; i++) {
        const vyr_gpu_particle_group_s* group = &gpu_stage->gpu_groups.data[i];
        if (group->emitter == VYR_NONE || group->range_capacity == 0 || group->emitter >= gpu_stage->particle_emitter_states.size) continue;
        GPUValidationRing& ring = rings->emplace_back();
        ring.descriptor = gpu_stage->particle_emitter_states.data[group->emitter].descriptor;
        // The base is an absolute pool slot while the start is relative to it; compare_ring wraps
        // within the capacity first and adds the base afterwards.
        ring.base = group->range_start;
        ring.capacity = group->range_capacity;
        ring.start = group->head;
        ring.count = group->alive;
        // Ranges can have gaps, so the furthest end counts rather than a sum: ranges 0 to 256 and
        // 512 to 640 give 640.
        if (ring.base + ring.capacity > largest_end) largest_end = ring.base + ring.capacity;
        fill_twins(cpu_stage, cpu_effect, &ring);
    }
    return largest_end;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Compare
// ------------------------------------------------------------------------------------------------

// The error of a vector against its CPU twin: absolute near the origin, relative beyond length 1.
static float vector_error(const float gpu[3], const float cpu[3]) {
    const float dx = gpu[0] - cpu[0], dy = gpu[1] - cpu[1], dz = gpu[2] - cpu[2];
    const float error = sqrtf(dx * dx + dy * dy + dz * dz);
    // The CPU vector sets the scale. An offset of 0.05 from a CPU vector of length 5 gives 0.01,
    // while the same offset from one of length 0.5 stays 0.05.
    const float reference = sqrtf(cpu[0] * cpu[0] + cpu[1] * cpu[1] + cpu[2] * cpu[2]);
    return reference > 1.0f ? error / reference : error;
}

// NaN on the GPU never passes: it counts as an error beyond any tolerance.
static float finite_or_huge(float error) { return error == error ? error : 3.4028235e38f; }

// Walks the ring's live slots, pairs each unskipped GPU particle with its CPU twin by id, and
// tracks the worst errors. The verdict needs matching counts first and few enough particles over
// tolerance second.
static GPUValidationResult compare_ring(const GPUValidationRing& ring, const uint8_t* pool, uint64_t pool_bytes, uint64_t id_offset) {
    GPUValidationResult result = {};
    result.label = ring.descriptor ? ring.descriptor->path.c_str() : "";
    result.cpu_count = (uint32_t)ring.twins.size();
    // Testing the capacity in the condition keeps an empty range away from the modulo.
    for (uint32_t k = 0; k < ring.count && ring.capacity; k++) {
        // With base 512, capacity 128, start 120 and k 10, the wrapped offset is 130 % 128 = 2 and
        // the slot is 514.
        const uint64_t slot = (uint64_t)((k + ring.start) % ring.capacity) + ring.base;
        // One slot number addresses two regions: the particle record from the pool's start and the
        // id record from id_offset, each with its own stride.
        const uint64_t record_at = slot * kGPUPoolParticleBytes, id_at = id_offset + slot * kGPUPoolIdRecordBytes;
        if (record_at + kGPUPoolParticleBytes > pool_bytes || id_at + sizeof(uint32_t) > pool_bytes) {
            result.gpu_count++; // a slot outside what was read back cannot match
            continue;
        }
        // Floats 0 to 2 are the position, 4 to 6 the velocity and 7 the age in milliseconds. Word
        // 3 holds flag bits, so it is copied out bitwise instead of being converted from float.
        float record[8];
        memcpy(record, pool + record_at, sizeof(record));
        uint32_t flags, id;
        memcpy(&flags, &record[3], sizeof(flags));
        // Skipped before counting, to agree with fill_twins, which leaves removed particles out of
        // the CPU count.
        if (flags & kGPUPoolSkipFlag) continue;
        result.gpu_count++;
        memcpy(&id, pool + id_at, sizeof(id));
        const auto twin = ring.twins.find(id);
        // A particle without a twin is already in gpu_count but not in matched_count, which alone
        // makes the counts disagree below.
        if (twin == ring.twins.end()) continue;
        result.matched_count++;
        // NaN has to be replaced before the comparisons below: each of them is false for NaN, so a
        // broken particle would otherwise leave the worst errors and the over-tolerance count
        // untouched.
        const float position_error = finite_or_huge(vector_error(&record[0], twin->second.position));
        const float velocity_error = finite_or_huge(vector_error(&record[4], twin->second.velocity));
        const float age_error = finite_or_huge(fabsf(record[7] - twin->second.age_ms));
        if (position_error > result.worst_position_error) result.worst_position_error = position_error;
        if (velocity_error > result.worst_velocity_error) result.worst_velocity_error = velocity_error;
        if (age_error > result.worst_age_error_ms) result.worst_age_error_ms = age_error;
        // A particle adds one here however many of its three errors are too large, so the
        // allowance is measured in particles.
        if (position_error > kGPUValidationTolerance || velocity_error > kGPUValidationTolerance || age_error > kGPUValidationTolerance)
            result.over_tolerance_count++;
    }
    // Integer division: below one step the allowance is 1, at two full steps it is 2, and just
    // under three it is still 2.
    const uint32_t allowance = result.gpu_count < kGPUValidationAllowanceStep ? 1u : result.gpu_count / kGPUValidationAllowanceStep;
    // With 100 particles on each side but 99 matched, the ring fails whatever the tolerances say.
    // A ring empty on both sides agrees at 0.
    const bool counts_agree = result.gpu_count == result.cpu_count && result.gpu_count == result.matched_count;
    if (counts_agree && result.over_tolerance_count <= allowance)
        result.verdict = result.over_tolerance_count == 0 ? kGPUValidationPassed : kGPUValidationStragglers;
    else
        result.verdict = 0;
    return result;
}

// Returns the lowest verdict among the rings, so one bad ring decides the outcome; an empty list
// yields the pass value.
int32_t CompareGPUValidationRings(const std::vector<GPUValidationRing>& rings, const void* pool, uint64_t pool_bytes, uint64_t id_offset,
                                  std::vector<GPUValidationResult>* results) {
    if (results) results->clear();
    int32_t overall = kGPUValidationPassed;
    for (const GPUValidationRing& ring : rings) {
        // A null pool is passed on with zero bytes, so the bounds check in compare_ring rejects
        // each slot before the pointer is read.
        GPUValidationResult result = compare_ring(ring, (const uint8_t*)pool, pool ? pool_bytes : 0, id_offset);
        if (result.verdict < overall) overall = result.verdict;
        if (results) results->push_back(std::move(result));
    }
    return overall;
}

} // namespace vyr_editor

namespace vyr_editor {

// ------------------------------------------------------------------------------------------------
// [SECTION] Check runs
// ------------------------------------------------------------------------------------------------

void EmptyGPUValidationRings(GPUValidation* run) {
    for (GPUValidationRing& ring : run->rings) ring.twins.clear();
    run->rings.clear();
}

void CancelGPUValidationRun(GPUValidation* run) {
    // An idle run keeps its status, so cancelling after a finished check does not replace its
    // outcome text.
    if (run->state == GPUValidation_Idle) return;
    run->state = GPUValidation_Idle;
    EmptyGPUValidationRings(run);
    run->status = kGPUValidationCancelledText;
}

// Does nothing outside the capture state, which lets FetchAndSimulateGPUFrame call it after each
// frame it takes. Otherwise it captures the rings, compares them with the pool and returns the run
// to idle.
void FinishGPUValidationCapture(GPUValidation* run, vesk_device_t* device, const GPUParticles& gpu, vyr_stage_s* preview_stage, bool simulated) {
    if (run->state != GPUValidation_Capture) return;
    EmptyGPUValidationRings(run);
    const uint32_t end = CaptureGPUValidationRings(preview_stage, run->shadow_stage, run->shadow_effect, &run->rings);
    std::vector<uint8_t> pool;
    int32_t verdict = kGPUValidationPassed;
    if (end) {
        // Reading from the pool's start through the id record of the last slot covers the particle
        // records too, since they lie before region 2.
        const uint64_t bytes = gpu.sizes.region2_offset + (uint64_t)end * kGPUPoolIdRecordBytes;
        // When the simulation or the read-back failed, the comparison still runs, against no pool,
        // so the results list each ring with its live particles counted as unmatched.
        if (simulated && ReadBackGPUParticlePool(device, gpu, bytes, &pool))
            verdict = CompareGPUValidationRings(run->rings, pool.data(), pool.size(), gpu.sizes.region2_offset, &run->results);
        else
            verdict = CompareGPUValidationRings(run->rings, nullptr, 0, gpu.sizes.region2_offset, &run->results);
    } else {
        run->results.clear();
    }
    // Rings and twins are needed just for the comparison; the results stay in the run.
    EmptyGPUValidationRings(run);
    run->state = GPUValidation_Idle;
    run->status = GPUValidationStatusText(verdict);
}

bool FetchAndSimulateGPUFrame(GPUValidation* run, vesk_device_t* device, GPUParticles* gpu, vyr_stage_s* preview_stage, uint32_t lookup_index,
                              vesk_context_t* context, GPUInstanceBuffer* instances) {
    bool simulated = false;
    // With no frame taken the run is left as it is, so a pending capture waits for a later call. A
    // frame that was taken but failed to simulate still ends the check and returns true.
    if (!FetchAndSimulateStageFrame(device, gpu, preview_stage, lookup_index, context, instances, &simulated)) return false;
    FinishGPUValidationCapture(run, device, *gpu, preview_stage, simulated);
    return true;
}

void ReleaseGPUValidation(GPUValidation* run) {
    // The stage is freed before the record is reset, as the reset drops the pointer to it.
    if (run->shadow_stage) vyr_FreeStage(run->shadow_stage);
    *run = GPUValidation{};
}

} // namespace vyr_editor
