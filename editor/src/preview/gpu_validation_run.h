// The GPU-versus-CPU check's run over the preview stage and its CPU shadow stage.
#pragma once

#include <stdint.h>

#include "gpu_particles/gpu_validation.h"

namespace vyr_editor {

// Starts a run of `effect`, which the caller has just restarted in the preview stage as
// `preview_effect` with `seed`; false, with the status saying why, when it cannot start.
bool StartGPUValidationRun(GPUValidation* run, const GPUParticles& gpu, vyr_stage_s* preview_stage, uint32_t preview_effect,
                           vyr_effect_descriptor_s* effect, uint64_t seed);
// Advances the preview stage by ms, and the shadow stage with it while a run waits for its capture.
void AdvanceGPUValidationStages(GPUValidation* run, vyr_stage_s* preview_stage, uint32_t preview_effect, double ms);

} // namespace vyr_editor
