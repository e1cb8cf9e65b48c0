// Change processing, the preview's side of the edit door: the change events that the door queued in
// an interface frame reach the effect running in the preview by their change tier (refreshed in
// place or restarted), with the running copies of what the edited graphs derive.
#include "preview/preview_listener.h"

#include "preview/preview.h"

namespace vyr_editor {

constexpr int32_t kPausedRedrawFrames = 3;

// The preview stage holds an effect.
static bool stage_holds_an_effect(const Preview& preview) {
    return preview.preview_stage && vyr_GetEffectCount(preview.preview_stage) > 0;
}

void RestartEffect(const PreviewListenerContext& context, float time_ms) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    vyr_stage_s* stage = preview->preview_stage;
    CancelGPUValidation(preview); // a running GPU check stops with the restart
    if (stage) vyr_CompleteStageWork(stage);
    ClearGPUInstances(preview); // nothing of the old run is drawn or carried into the new one
    if (!selection->edited_effect) return;
    if (EmitterIsBeingEdited(selection)) vyr_UpdateEmitterControlProfile(selection->edited_emitter);
    if (!EffectIsBeingEdited(selection) || !stage) return;
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    vyr_ReconfigureStage(stage, effect->sort_passes);
    if (preview->resimulate_on_edit) vyr_SetStageSeed(stage, preview->preview_seed);
    // A warm-up that ends at `time_ms` after the first update brings the effect back to where it was.
    const float warmup = effect->warmup_time;
    if (time_ms > 0.0f) {
        const float resimulated = time_ms + warmup - context.update_interval_ms;
        effect->warmup_time = resimulated > 0.0f ? resimulated : 0.0f;
    }
    preview->preview_effect = vyr_AddEffectToStage(stage, effect);
    effect->warmup_time = warmup;
    preview->preview_library = effect->library;
    preview->now_playing_text = vyr_str_t<512>(effect->name.text); // a previewed revision gives way to the effect
    if (vyr_IsEffectHandleValid(stage, preview->preview_effect)) {
        const vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
        vyr_AttachEffectToCamera(stage, preview->preview_effect, settings && settings->preview_attach_effect_to_camera);
        vyr_TeleportEffectVec3(stage, preview->preview_effect, &preview->effect_position);
    }
    preview->elapsed_accumulator_ms = 0.0f;
    preview->loop_counter = 0;
    if (time_ms > 0.0f) preview->immediate_update = true;
}

float PlayStartMs(Selection* selection) {
    float time = 0.0f;
    if (!EffectIsBeingEdited(selection)) return time;
    for (const vyr_bookmark_s& bookmark : selection->edited_effect->bookmarks) {
        if ((bookmark.flags & VYR_BOOKMARK_PLAY_START) && bookmark.time > 0.0f) time = bookmark.time;
    }
    return time;
}

void RestartEffectFrom(const PreviewListenerContext& context, RestartFrom from) {
    RestartEffect(context, from == RestartFrom_PlayStart ? PlayStartMs(context.edit.selection) : 0.0f);
}

// The restart time of an edit: where the preview effect had got to when re-simulating on edit, else 0.
static float restart_time(const Preview& preview) {
    const vyr_effect_state_s* running = preview.resimulate_on_edit ? vyr_GetRunningEffect(preview.preview_stage, preview.preview_effect) : nullptr;
    return running ? (float)running->running_time : 0.0f;
}

// The paused preview shows the change: redrawn for a few frames while paused.
static void set_redraw_count(Preview* preview) { preview->refresh_frames = preview->paused ? kPausedRedrawFrames : 0; }

// The full refresh of the edited particle emitter.
static void refresh_emitter(const PreviewListenerContext& context, vyr_effect_descriptor_s* emitter, float time) {
    Preview* preview = context.preview;
    CancelGPUValidation(preview);
    if (vyr_RefreshRunningEmitters(preview->preview_stage, emitter)) {
        // Running instances were left half refreshed: with re-simulation on, the effect restarts where
        // it was, so no instance runs on with settings it cannot follow.
        RestartEffect(context, preview->resimulate_on_edit ? time : 0.0f);
        return;
    }
    if (preview->paused) {
        UpdatePreviewStage(preview, 0.0f);
        preview->refresh_requested = true;
    }
}

static bool spawns_once(const vyr_effect_descriptor_s* descriptor) { return descriptor->common.state_flags & VYR_STATE_SINGLE; }

void HandleEffectUpdate(const PreviewListenerContext& context, vyr_change_tier tier) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    if (!stage_holds_an_effect(*preview)) return;
    const float time = restart_time(*preview);
    const bool effect = EffectIsBeingEdited(selection);
    const bool emitter = effect && EmitterIsBeingEdited(selection);
    const bool ribbon = effect && !emitter && RibbonIsBeingEdited(selection);
    if (emitter) vyr_UpdateEmitterControlProfile(selection->edited_emitter);
    vyr_effect_descriptor_s* edited = emitter ? selection->edited_emitter : ribbon ? selection->edited_ribbon : nullptr;
    auto refresh = [&] {
        if (emitter) refresh_emitter(context, edited, time);
        else if (ribbon) vyr_RefreshRunningEmitters(preview->preview_stage, edited);
    };
    switch (tier) {
    case vyr_change_tier_refresh_and_redraw:
        if (effect) refresh();
        set_redraw_count(preview);
        break;
    case vyr_change_tier_restart:
        RestartEffect(context, time);
        break;
    case vyr_change_tier_restart_when_single:
        if (preview->paused || (edited && spawns_once(edited))) RestartEffect(context, time);
        else if (effect) refresh();
        break;
    default: // tiers 0 and 2
        if (effect) refresh();
        break;
    }
}

void UpdateEffectMaxLives(Preview* preview, vyr_effect_descriptor_s* effect) {
    if (effect) vyr_RefreshRunningMaxLife(preview->preview_stage, effect);
}

static void mark_graph_lookups_changed(Preview* preview) { vesk_vyr_MarkGraphDataChanged(&preview->render.graph_lookups); }

void ShowGraphEdit(const PreviewListenerContext& context, uint32_t graph_kind) {
    Selection* selection = context.edit.selection;
    Preview* preview = context.preview;
    const bool effect = EffectIsBeingEdited(selection);
    const bool emitter = effect && EmitterIsBeingEdited(selection);
    const bool ribbon = effect && !emitter && RibbonIsBeingEdited(selection);
    switch (graph_kind) {
    case EditGraph_GlobalLife:
        if (!effect) return;
        UpdateEffectMaxLives(preview, selection->edited_effect);
        mark_graph_lookups_changed(preview);
        return;
    case EditGraph_Life:
        if (preview->preview_stage) vyr_CompleteStageWork(preview->preview_stage);
        if (emitter) UpdateEffectMaxLives(preview, selection->edited_emitter);
        if (emitter || ribbon) mark_graph_lookups_changed(preview);
        return;
    case EditGraph_TwoNode:
    case EditGraph_FactorLife:
        if (emitter) {
            mark_graph_lookups_changed(preview);
            if (graph_kind == EditGraph_FactorLife) UpdateEffectMaxLives(preview, selection->edited_emitter);
            if (stage_holds_an_effect(*preview)) refresh_emitter(context, selection->edited_emitter, restart_time(*preview));
        } else if (ribbon) {
            mark_graph_lookups_changed(preview);
        }
        return;
    default:
        return;
    }
}

void HandleGraphUpdate(const PreviewListenerContext& context, vyr_graph_s* graph) {
    if (!graph) return;
    WaitForPreviewStage(context.preview);
    ShowGraphEdit(context, DeriveGraphEdit(context.edit, graph));
}

void DrainEditQueue(const PreviewListenerContext& context) {
    EditQueue* queue = context.edit.queue;
    // Showing an event may restart the effect, which queues nothing: the queue is read as it stands.
    for (uint32_t i = 0; i < queue->events.size; i++) {
        const EditEvent event = queue->events.data[i];
        ShowGraphEdit(context, event.graph_kind);
        for (uint32_t kind = 0; kind < 32; kind++)
            if (event.other_graph_kinds & (1u << kind)) ShowGraphEdit(context, kind);
        if (event.show == EditShow_Restart) RestartEffect(context, event.restart_ms);
        else if (event.show == EditShow_Tier) HandleEffectUpdate(context, event.tier);
    }
    queue->events.size = 0;
}

void WaitForPreviewStage(Preview* preview) {
    if (preview->preview_stage) vyr_CompleteStageWork(preview->preview_stage);
}

void RemovePreviewEffect(Selection* selection, Preview* preview) {
    UnsetAllDescriptors(selection);
    if (preview->preview_stage) vyr_ClearStage(preview->preview_stage, false);
}

} // namespace vyr_editor
