// The preview stage's advance, which the main loop calls as its frame clock says (and an edit or a
// restart with 0, to refresh it), carrying the GPU-versus-CPU check's shadow stage along; the edited
// effect running in it and its preview time; the render-selected-only toggle applied to it; whether
// the preview plays, which decides whether the main loop draws or rests; and the preview's release.
#include "preview/preview.h"

#include "document/edit_door.h"
#include "document/history.h"
#include "preview/effect_done.h"

namespace vyr_editor {

// Whether the live preview's effects have all finished with nothing to start them again: no
// autoplay, and no looping of the play range ("Resimulate on edit" restarts past the lifetime). Its
// frames would show nothing new.
static bool finished_for_good(const Preview& preview) {
    if (preview.autoplay_effect != kAutoplayNever || preview.resimulate_on_edit) return false;
    return StageIsDone(preview.preview_stage);
}

void UpdatePreviewStage(Preview* preview, float elapsed_ms) {
    if (!preview->preview_stage) return;
    // The debug window's GPU-versus-CPU check advances its shadow stage beside the preview stage
    // only while a run goes on.
    if (preview->gpu_validation.state == GPUValidation_Idle)
        vyr_UpdateStage(preview->preview_stage, (double)elapsed_ms);
    else
        AdvanceGPUValidationStages(&preview->gpu_validation, preview->preview_stage, preview->preview_effect, (double)elapsed_ms);
}

const vyr_effect_state_s* RunningPreviewEffect(const Preview* preview) {
    vyr_stage_s* stage = preview->preview_stage;
    if (!stage || vyr_GetEffectCount(stage) == 0) return nullptr;
    return vyr_GetRunningEffect(stage, preview->preview_effect);
}

uint32_t PreviewTimeMilliseconds(const Preview* preview) {
    const vyr_effect_state_s* state = RunningPreviewEffect(preview);
    if (!state) return 0;
    const double warmup = state->descriptor ? state->descriptor->warmup_time : 0.0;
    const double time = state->age - warmup;
    return time > 0.0 ? (uint32_t)time : 0u;
}

void SetEmittersRenderFlags(const Preview* preview, Selection* selection) {
    if (!EffectIsBeingEdited(selection)) return;
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    if (preview->canvas.render_selected_only && EmitterIsBeingEdited(selection)) {
        vyr_RenderOnlyEmitter(effect, selection->edited_emitter);
    } else if (preview->canvas.render_selected_only && RibbonIsBeingEdited(selection)) {
        vyr_RenderOnlyEmitter(effect, selection->edited_ribbon);
    } else {
        vyr_RenderAllEmitters(effect);
    }
}

void UpdateEmittersRenderState(Preview* preview, const EditContext& edit) {
    Selection* selection = edit.selection;
    if (!EffectIsBeingEdited(selection)) return;
    SetEmittersRenderFlags(preview, selection);
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    vyr_stage_s* stage = preview->preview_stage;
    if (!stage || vyr_GetEffectCount(stage) == 0) return;
    for (uint32_t i = 0; i < effect->children.size; ++i) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (child->type != vyr_type_emitter) {
            vyr_RefreshRunningEmitters(stage, child);
            continue;
        }
        CancelGPUValidationRun(&preview->gpu_validation); // a running GPU check would compare against other emitters
        const bool restart = vyr_RefreshRunningEmitters(stage, child);
        if (!preview->resimulate_on_edit && restart) {
            QueueRestart(edit);
        } else if (preview->paused) {
            UpdatePreviewStage(preview, 0.0f);
            preview->refresh_requested = true; // the still frame shows what renders now
        }
    }
}

bool PreviewPlaying(const Preview& preview) {
    if (preview.step_requested || preview.refresh_requested || preview.refresh_frames != 0) return true;
    if (preview.gpu_validation.state != GPUValidation_Idle) return true;
    // A recording that plays shows a new frame every frame, whichever view has the preview.
    if ((preview.animation_visible && preview.animation_playing) || (preview.playback_visible && preview.playback_playing)) return true;
    switch (preview.preview_mode) {
    case PreviewMode_Live: {
        if (preview.paused) return false;
        if (preview.trail_mode_hint_seconds > 0) return true; // the status bar counts its seconds down
        if (!preview.preview_visible) return false;
        return preview.preview_stage && vyr_GetEffectCount(preview.preview_stage) > 0 && !finished_for_good(preview);
    }
    case PreviewMode_SpriteSheet:
    case PreviewMode_SpriteData: return false; // still while their recordings do not play
    }
    return false;
}

void ReleasePreview(Preview* preview) {
    vyr_FreeAnimationManager(preview->render.playback_manager);
    preview->render.playback_manager = nullptr;
}

} // namespace vyr_editor
