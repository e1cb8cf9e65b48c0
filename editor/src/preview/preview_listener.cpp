// The preview as the edit queue's listener: the events the door and the selection queued in an
// interface frame reach the preview at its end, folded: the last scene (a selection, an import
// effect, a revision's copy, nothing) replaces what ran, an edit's tier refreshes the running effect
// in place, and however many events ask for a restart the effect restarts once, absorbing the
// frame's refreshes; with the running copies of what the edited graphs derive.
#include "preview/preview_listener.h"

#include "document/edit_check.h"
#include "preview/gpu_rows_check.h"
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
    preview->listener_restarts++;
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

// What a drain gathered of its frame's events: the effect restarts at the drain's end, once however
// many events asked for it, and a restart or a shown scene absorbs the refreshes of the frame.
struct DrainFold {
    bool restart = false;    // the effect restarts at the drain's end
    float restart_ms = 0.0f; // brought to this time
    bool absorbs = false;    // a restart or a scene follows: refreshes in place are not made
};

// A restart now, or with a drain's fold at its end (the first time asked for, unless an event sets it).
static void restart_or_fold(const PreviewListenerContext& context, DrainFold* fold, float time_ms) {
    if (!fold) {
        RestartEffect(context, time_ms);
    } else if (!fold->restart) {
        fold->restart = true;
        fold->restart_ms = time_ms;
    }
}

// The paused preview shows the change: redrawn for a few frames while paused.
static void set_redraw_count(Preview* preview) { preview->refresh_frames = preview->paused ? kPausedRedrawFrames : 0; }

// The full refresh of the edited particle emitter.
static void refresh_emitter(const PreviewListenerContext& context, DrainFold* fold, vyr_effect_descriptor_s* emitter, float time) {
    Preview* preview = context.preview;
    if (fold && fold->absorbs) return;
    CancelGPUValidation(preview);
    if (vyr_RefreshRunningEmitters(preview->preview_stage, emitter)) {
        // Running instances were left half refreshed: with re-simulation on, the effect restarts where
        // it was, so no instance runs on with settings it cannot follow.
        restart_or_fold(context, fold, preview->resimulate_on_edit ? time : 0.0f);
        return;
    }
    if (preview->paused) {
        UpdatePreviewStage(preview, 0.0f);
        preview->refresh_requested = true;
    }
}

static bool spawns_once(const vyr_effect_descriptor_s* descriptor) { return descriptor->common.state_flags & VYR_STATE_SINGLE; }

static void handle_effect_update(const PreviewListenerContext& context, DrainFold* fold, vyr_change_tier tier) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    if (!stage_holds_an_effect(*preview) || (fold && fold->absorbs)) return;
    const float time = restart_time(*preview);
    const bool effect = EffectIsBeingEdited(selection);
    const bool emitter = effect && EmitterIsBeingEdited(selection);
    const bool ribbon = effect && !emitter && RibbonIsBeingEdited(selection);
    if (emitter) vyr_UpdateEmitterControlProfile(selection->edited_emitter);
    vyr_effect_descriptor_s* edited = emitter ? selection->edited_emitter : ribbon ? selection->edited_ribbon : nullptr;
    auto refresh = [&] {
        if (emitter) refresh_emitter(context, fold, edited, time);
        else if (ribbon) vyr_RefreshRunningEmitters(preview->preview_stage, edited);
    };
    switch (tier) {
    case vyr_change_tier_refresh_and_redraw:
        if (effect) refresh();
        set_redraw_count(preview);
        break;
    case vyr_change_tier_restart:
        restart_or_fold(context, fold, time);
        break;
    case vyr_change_tier_restart_when_single:
        if (preview->paused || (edited && spawns_once(edited))) restart_or_fold(context, fold, time);
        else if (effect) refresh();
        break;
    default: // tiers 0 and 2
        if (effect) refresh();
        break;
    }
}

void HandleEffectUpdate(const PreviewListenerContext& context, vyr_change_tier tier) { handle_effect_update(context, nullptr, tier); }

void UpdateEffectMaxLives(Preview* preview, vyr_effect_descriptor_s* effect) {
    if (effect) vyr_RefreshRunningMaxLife(preview->preview_stage, effect);
}

static void mark_graph_lookups_changed(Preview* preview) { vesk_vyr_MarkGraphDataChanged(&preview->render.graph_lookups); }

static void show_graph_edit(const PreviewListenerContext& context, DrainFold* fold, uint32_t graph_kind) {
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
        else if (ribbon) UpdateEffectMaxLives(preview, selection->edited_ribbon);
        if (emitter || ribbon) mark_graph_lookups_changed(preview);
        return;
    case EditGraph_TwoNode:
    case EditGraph_FactorLife:
        if (emitter) {
            mark_graph_lookups_changed(preview);
            if (graph_kind == EditGraph_FactorLife) UpdateEffectMaxLives(preview, selection->edited_emitter);
            if (stage_holds_an_effect(*preview)) refresh_emitter(context, fold, selection->edited_emitter, restart_time(*preview));
        } else if (ribbon) {
            mark_graph_lookups_changed(preview);
        }
        return;
    default:
        return;
    }
}

void ShowGraphEdit(const PreviewListenerContext& context, uint32_t graph_kind) { show_graph_edit(context, nullptr, graph_kind); }

void HandleGraphUpdate(const PreviewListenerContext& context, vyr_graph_s* graph) {
    if (!graph) return;
    WaitForPreviewStage(context.preview);
    ShowGraphEdit(context, DeriveGraphEdit(context.edit, graph));
}

// What the stage runs instead of the edited effect's run: a selection, an import effect, a
// revision's copy, or nothing.
static bool is_scene(EditShow show) {
    return show == EditShow_Select || show == EditShow_PlayImport || show == EditShow_PlaySnapshot || show == EditShow_Clear;
}

static void drain_edit_queue(const PreviewListenerContext& context);

void DrainEditQueue(const PreviewListenerContext& context) {
    if (!EditCheckIsOn()) return drain_edit_queue(context);
    // The checked mode compares the GPU rows the drain left with a fresh upload, naming the events.
    CheckPendingLibraryCommands(context.edit); // the frame's library commands are whole by now
    const EditQueue* queue = context.edit.queue;
    const std::vector<EditEvent> events(queue->events.data, queue->events.data + queue->events.size);
    drain_edit_queue(context);
    CheckGpuRows(context, events.data(), (uint32_t)events.size());
}

static void drain_edit_queue(const PreviewListenerContext& context) {
    EditQueue* queue = context.edit.queue;
    const uint32_t count = queue->events.size;
    // The last scene wins and replaces whole what ran before it: only the events after it are shown
    // in the stage. A restart an event asks for absorbs the refreshes of the others.
    uint32_t first = 0;
    EditShow scene = EditShow_Tier;
    bool new_effect = false;
    uint32_t gpu = 0;
    DrainFold fold;
    for (uint32_t i = 0; i < count; i++) {
        const EditEvent& event = queue->events.data[i];
        gpu |= event.gpu;
        if (event.show == EditShow_Select) new_effect = new_effect || event.new_effect;
        if (is_scene(event.show)) {
            scene = event.show;
            first = i + 1;
        }
    }
    fold.absorbs = scene != EditShow_Tier;
    for (uint32_t i = first; i < count; i++) {
        const EditEvent& event = queue->events.data[i];
        if (event.show != EditShow_Restart) continue;
        fold.restart = fold.absorbs = true;
        fold.restart_ms = event.restart_ms; // the last one's time: the effect ends as the last restart left it
    }
    // Showing an event queues nothing: the queue is read as it stands.
    for (uint32_t i = 0; i < count; i++) {
        const EditEvent event = queue->events.data[i];
        show_graph_edit(context, &fold, event.graph_kind);
        for (uint32_t kind = 0; kind < 32; kind++)
            if (event.other_graph_kinds & (1u << kind)) show_graph_edit(context, &fold, kind);
        if (i >= first && event.show == EditShow_Tier) handle_effect_update(context, &fold, event.tier);
    }
    queue->events.size = 0;
    if (gpu) RefreshOpenLibraryOnGPU(context, gpu);
    switch (scene) {
    case EditShow_Select: ShowSelection(context, new_effect, &fold.restart, &fold.restart_ms); break;
    case EditShow_PlayImport: PlayImportEffect(context); break;
    case EditShow_PlaySnapshot: PlayRevisionSnapshot(context); break;
    case EditShow_Clear: ClearPreviewStage(context.preview); break;
    default: break;
    }
    // A scene shown may ask for a restart (an emitter left half refreshed): it folds in too.
    for (uint32_t i = 0; i < queue->events.size; i++) {
        if (queue->events.data[i].show != EditShow_Restart || fold.restart) continue;
        fold.restart = true;
        fold.restart_ms = queue->events.data[i].restart_ms;
    }
    queue->events.size = 0;
    if (!fold.restart) return;
    RestartEffect(context, fold.restart_ms);
    // The shown selection's emitters as they render, in the effect the restart started.
    if (scene == EditShow_Select) UpdateEmittersRenderState(context.preview, context.edit);
}

void WaitForPreviewStage(Preview* preview) {
    if (preview->preview_stage) vyr_CompleteStageWork(preview->preview_stage);
}

void LetGoOfStage(Preview* preview) {
    if (!preview->preview_stage) return;
    vyr_CompleteStageWork(preview->preview_stage);
    vyr_ClearStage(preview->preview_stage, false);
}

void FreeRunningMemory(Preview* preview, vyr_effect_descriptor_s* descriptor, bool effect) {
    vyr_stage_s* stage = preview->preview_stage;
    if (!stage || !descriptor) return;
    if (effect) vyr_FreeEffectListsMemory(stage, descriptor);
    else vyr_FreeParticleListsMemory(stage, descriptor);
}

void RemovePreviewEffect(const EditContext& context) {
    UnsetAllDescriptors(context.selection);
    QueueShow(context, EditShow_Clear);
}

} // namespace vyr_editor
