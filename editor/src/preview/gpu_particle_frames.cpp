// The preview's GPU particles in the editor: each rendered frame takes the preview stage's GPU
// particle frame and simulates it, its sprite instances written for the preview pass to draw, and the debug window's GPU-versus-CPU check restarts the edited
// effect, runs it beside a CPU shadow stage and reports on the capture.
#include "preview/preview.h"
#include "preview/preview_listener.h"

namespace vyr_editor {

void StartGPUValidation(const PreviewListenerContext& context) {
    Preview* preview = context.preview;
    const EditContext& edit = context.edit;
    GPUValidation* run = &preview->gpu_validation;
    run->results.clear();
    if (!preview->gpu_particles.pool || !vyr_StageGPUSimulationIsOn(preview->preview_stage) || !EffectIsBeingEdited(edit.selection)) {
        run->state = GPUValidation_Idle;
        run->status = kGPUValidationNeedsEffectText;
        return;
    }
    // The check starts from a fresh effect with the preview's seed, whatever re-simulation is set to.
    // The restart is done here, not queued: the check's run takes the new effect's handle at once.
    const bool resimulate = preview->resimulate_on_edit;
    preview->resimulate_on_edit = true;
    RestartEffect(context, 0.0f);
    preview->resimulate_on_edit = resimulate;
    vyr_CompleteStageWork(preview->preview_stage);
    StartGPUValidationRun(run, preview->gpu_particles, preview->preview_stage, preview->preview_effect, edit.selection->edited_effect,
                          preview->preview_seed);
}

void CancelGPUValidation(Preview* preview) { CancelGPUValidationRun(&preview->gpu_validation); }

void PrepareGPUParticlesOnce(Preview* preview, vesk_device_t* device) {
    if (preview->gpu_particles_tried || !device) return;
    preview->gpu_particles_tried = true;
    if (preview->gpu_particles.pool) return; // made already (PrepareGPUParticleCompute)
    // GPU emitters are simulated only with the shader and a preview stage that has GPU capacity.
    // The compute is built on a thread of its own; the frames go on meanwhile, GPU emitters undrawn.
    if (LoadGPUParticleShader(device, preview->preview_stage, &preview->gpu_particles))
        StartGPUComputeBuild(&preview->gpu_compute_build, device, preview->gpu_particles.shader);
}

// Once the compute is built: the pool, made on the main thread, which the frames use it on.
static void take_built_compute(Preview* preview) {
    vesk_compute_handle compute = {};
    if (TakeGPUComputeBuild(&preview->gpu_compute_build, false, &compute)) FinishGPUParticleCompute(&preview->gpu_particles, compute);
}

void FetchGPUParticles(Preview* preview, vesk_context_t* context) {
    if (!context || !preview->preview_stage) return;
    vyr_stage_s* stage = preview->preview_stage;
    if (!preview->gpu_particles_tried && (vyr_GetEffectCount(stage) > 0 || vyr_IsEffectHandleValid(stage, preview->preview_effect)))
        PrepareGPUParticlesOnce(preview, vesk_GetContextDevice(context));
    take_built_compute(preview);
    if (!preview->gpu_particles.pool) return;
    vesk_device_t* device = vesk_GetContextDevice(context);
    GPUParticles* gpu = &preview->gpu_particles;
    // While a library loads on the file thread (or a request is served) the lookup table may be
    // rebuilt there: it is not read until that is over, and the simulation reads the copy last sent.
    const uint32_t lookups = preview->render.hold_graph_lookups ? gpu->lookup_index : UploadGPUGraphLookupsNow(device, gpu);
    // This frame's instances go into its own frame-in-flight slot: the other frame may still draw
    // from the other one.
    const uint32_t slot = vesk_CurrentFIF(context) % kGPUInstanceFrames;
    // The slot's last frame has finished on the GPU: the ranges its moves left go back.
    if (gpu->slot_frames[slot] != 0) vyr_ReleaseGPUParticleRanges(preview->preview_stage, gpu->slot_frames[slot]);
    gpu->slot_frames[slot] = 0;
    bool simulated = false;
    if (FetchAndSimulateStageFrame(device, gpu, preview->preview_stage, lookups, context, &gpu->instances[slot], &simulated)) {
        // The debug window's GPU-versus-CPU check, only while a run waits for its capture.
        if (preview->gpu_validation.state == GPUValidation_Capture)
            FinishGPUValidationCapture(&preview->gpu_validation, device, *gpu, preview->preview_stage, simulated);
        gpu->drawn_slot = slot;
        gpu->slot_frames[slot] = gpu->simulated_frame;
    } else if (gpu->drawn_slot != slot && gpu->drawn_slot < kGPUInstanceFrames) {
        // No new GPU frame (paused, or no tick): last frame's instances, copied into this slot.
        gpu->drawn_slot = CopyGPUInstancesNow(context, gpu, gpu->drawn_slot, slot) ? slot : 0xFFFFFFFFu;
    }
    preview->gpu_particle_count = gpu->drawn_slot < kGPUInstanceFrames ? gpu->instances[gpu->drawn_slot].count : 0u;
}

void ClearGPUInstances(Preview* preview) {
    GPUParticles* gpu = &preview->gpu_particles;
    // The buffers stay (a frame in flight may still draw from them); only what they are said to hold goes.
    for (GPUInstanceBuffer& instances : gpu->instances) instances.count = 0;
    gpu->drawn_slot = 0xFFFFFFFFu;
    preview->gpu_particle_count = 0;
}

} // namespace vyr_editor
