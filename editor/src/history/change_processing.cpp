// Change processing: every edit made through the interface reaches the effect running in the preview
// by its change tier (refreshed in place or restarted) and marks the library unsaved. Recording the
// edit for undo is a later, separate step.
#include "history/history.h"

#include <imgui.h>

#include "editor.h"
#include "history/running_instances.h"
#include "preview/preview_camera.h"

namespace vyr_editor {

// Carries an edit made in the interface into the running preview and marks the library unsaved.
// ProcessChange checks the ImGui trigger, then runs HandleGraphUpdate, HandleEffectUpdate and
// MakeDirty in that order, so data derived from a graph is rebuilt before the tier picks a refresh
// or a restart. Running instances are matched to their descriptor by library and
// emitter_properties slot, and the stage's work is completed before their state is overwritten. A
// refresh that an instance cannot follow falls back to RestartEffect. The last functions handle
// the tab label, the pairing of emitters and the migration of ribbon emission types.
constexpr int32_t kPausedRedrawFrames = 3;
// Control-profile bits the running particles cannot follow when they change: the noise kinds.
constexpr uint32_t kProfileRestartMask = vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_white | vyr_profile_noise_value;
// Bits of a running emitter's state flags that are its own, not its descriptor's.
constexpr uint32_t kRunningEmitterOwnBits = VYR_EMITTER_STATE_TELEPORT | VYR_EMITTER_STATE_FACE_CAMERA | VYR_EMITTER_STATE_RELATIVE_RIBBON;

// The animation frame rate a running instance takes: the shape's rate when it animates.
static float running_frame_rate(const vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared) {
    const vyr_image_data_s* image = descriptor->common.image;
    // A still image (frame_count of 1) or a cleared animate flag gives a rate of 0, as does a
    // descriptor without shared properties.
    const bool animates = image && image->frame_count > 1.0f && (descriptor->common.state_flags & VYR_STATE_IMAGE_ANIMATE);
    return animates && shared ? shared->image_frame_rate : 0.0f;
}

// Copies the descriptor's settings into its running instances. True means an instance met a change
// it cannot take in place and the loop stopped there, so the caller has to restart the effect;
// refresh_emitter does this. Ribbons and null arguments give false.
bool RefreshLiveEmitter(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!stage || !descriptor) return false;
    // The stage's outstanding work has to end first, because the loops below write to states that
    // work may still be using.
    vyr_CompleteStageWork(stage);
    vyr_library_s* library = descriptor->library;
    // The slot alone is not enough to find the instances: another library can use the same slot
    // number, so both loops compare the library as well.
    const uint32_t slot = descriptor->common.emitter_properties;
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    const float frame_rate = running_frame_rate(descriptor, shared);
    if (descriptor->type == vyr_type_ribbon_emitter) {
        for_each_running_ribbon(stage, [&](vyr_ribbon_emitter_state_s* ribbon) {
            if (ribbon->library != library || ribbon->common.emitter_properties != slot) return;
            ribbon->ribbon_flags = descriptor->ribbon_flags;
            ribbon->common.state_flags = descriptor->common.state_flags;
            vyr__set_state_image_frame_rate(&ribbon->common, frame_rate);
            ribbon->common.image_end_frame = descriptor->common.image_end_frame;
        });
        return false;
    }
    // Both updates come before the loop, which copies the descriptor's profile and flags into the
    // instances and would otherwise hand out stale ones.
    vyr__update_emitter_control_profile(descriptor);
    vyr__update_emitter_state_flags(descriptor);
    return for_each_running_emitter(stage, [&](vyr_particle_emitter_state_s* emitter) {
        if (emitter->library != library || emitter->common.emitter_properties != slot) return false;
        // Read before it is overwritten two lines on; the restart test needs both the old and the
        // new profile.
        const uint32_t old_profile = emitter->common.control_profile;
        const uint32_t new_profile = descriptor->common.control_profile;
        emitter->common.control_profile = new_profile;
        emitter->common.state_flags = descriptor->common.state_flags;
        emitter->common.property_flags = descriptor->common.property_flags;
        emitter->common.angle_offset_pitch = descriptor->common.angle_offset_pitch;
        emitter->common.angle_offset_yaw = descriptor->common.angle_offset_yaw;
        emitter->common.angle_offset = descriptor->common.angle_offset;
        // Only turning the path on asks for a restart; turning it off is followed in place.
        const bool path_turned_on = !(old_profile & vyr_profile_path) && (new_profile & vyr_profile_path);
        // The XOR leaves the bits that differ: simplex to curl leaves both noise bits set and asks
        // for a restart, while simplex before and after cancels to 0. The new profile is already
        // stored in this instance, so a second call would not report the change again and the
        // caller must act on this result.
        if (((old_profile ^ new_profile) & kProfileRestartMask) || path_turned_on) return true; // the rest are not refreshed
        // Takes the descriptor's flags but keeps the instance's own three bits, which a plain
        // assignment would wipe while it runs.
        emitter->state_flags = descriptor->cached_state_flags | (emitter->state_flags & kRunningEmitterOwnBits);
        vyr__set_state_image_frame_rate(&emitter->common, frame_rate);
        emitter->common.image_end_frame = descriptor->common.image_end_frame;
        return false;
    });
}

// The preview stage runs an effect.
static bool stage_runs_effect(const Preview& preview) {
    return preview.preview_stage && vyr_GetEffectCount(preview.preview_stage) > 0;
}

// Starts the edited effect anew, either from its beginning or, with time_ms above 0, wound forward
// to that time. The GPU check and the old GPU instances are dropped even when there is no effect
// or stage to start again.
void RestartEffect(Editor* editor, float time_ms) {
    Preview* preview = &editor->preview;
    Selection* selection = &editor->selection;
    vyr_stage_s* stage = preview->preview_stage;
    CancelGPUValidation(preview); // a running GPU check stops with the restart
    if (stage) vyr_CompleteStageWork(stage);
    ClearGPUInstances(preview); // nothing of the old run is drawn or carried into the new one
    if (!selection->edited_effect) return;
    if (EmitterIsBeingEdited(selection)) vyr__update_emitter_control_profile(selection->edited_emitter);
    if (!EffectIsBeingEdited(selection) || !stage) return;
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    // Sort passes and seed are set before the effect is added, so the new run begins with them.
    vyr_ReconfigureStage(stage, effect->sort_passes);
    if (preview->resimulate_on_edit) vyr_SetStageSeed(stage, preview->preview_seed);
    // A warm-up that ends at `time_ms` after the first update brings the effect back to where it was.
    const float warmup = effect->warmup_time;
    if (time_ms > 0.0f) {
        // With time_ms 2000, a warm-up of 500 and an interval of 16 the result is 2484, and the
        // first update supplies the last 16. With 10, 0 and 16 it would be -6, which the next line
        // raises to 0.
        const float resimulated = time_ms + warmup - editor->app.update_interval_ms;
        effect->warmup_time = resimulated > 0.0f ? resimulated : 0.0f;
    }
    preview->preview_effect = vyr__add_effect_to_stage(stage, effect);
    // The longer warm-up was lent to the descriptor just for the call above. Without this line it
    // would stay in the effect and lengthen the next restart as well.
    effect->warmup_time = warmup;
    preview->preview_library = effect->library;
    preview->now_playing_text = vyr_str_t<512>(effect->name.text); // a previewed revision gives way to the effect
    // Adding the effect can leave an invalid handle; the camera flag and the position are then
    // skipped, as there is no state slot to write to.
    if (vyr__effect_handle_valid(stage, preview->preview_effect)) {
        vyr_effect_state_s* slot = &stage->effect_states.data[EffectSlot(preview->preview_effect)];
        const vyr_preview_camera_settings_s* settings = vyr__effect_camera_settings(effect);
        // Both cases write the flag, so it follows the effect's setting; an effect without camera
        // settings counts as not attached.
        if (settings && settings->preview_attach_effect_to_camera) vyr__effect_set_flags(slot, kEffectAttachedToCamera);
        else vyr__effect_clear_flags(slot, kEffectAttachedToCamera);
        vyr_TeleportEffectVec3(stage, preview->preview_effect, &preview->effect_position);
    }
    preview->elapsed_accumulator_ms = 0.0f;
    preview->loop_counter = 0;
    if (time_ms > 0.0f) preview->immediate_update = true;
}

// Restarts from 0, or from the play-start bookmark when asked to and an effect is being edited.
void RestartEffectFrom(Editor* editor, RestartFrom from) {
    float time = 0.0f;
    vyr_effect_descriptor_s* effect = editor->selection.edited_effect;
    if (from == RestartFrom_PlayStart && EffectIsBeingEdited(&editor->selection)) {
        for (const vyr_bookmark_s& bookmark : effect->bookmarks) {
            // The last match in the list wins: flagged bookmarks at 500 and then 1200 give 1200.
            // One at 0 changes nothing, as 0 is already the default.
            if ((bookmark.flags & VYR_BOOKMARK_PLAY_START) && bookmark.time > 0.0f) time = bookmark.time;
        }
    }
    RestartEffect(editor, time);
}

// The restart time of an edit: where the preview effect had got to when re-simulating on edit, else 0.
static float restart_time(const Preview& preview) {
    if (!preview.resimulate_on_edit || !vyr__effect_handle_valid(preview.preview_stage, preview.preview_effect)) return 0.0f;
    return (float)preview.preview_stage->effect_states.data[EffectSlot(preview.preview_effect)].running_time;
}

// The paused preview shows the change: redrawn for a few frames while paused.
static void set_redraw_count(Preview* preview) { preview->refresh_frames = preview->paused ? kPausedRedrawFrames : 0; }

// The full refresh of the edited particle emitter.
static void refresh_emitter(Editor* editor, vyr_effect_descriptor_s* emitter, float time) {
    Preview* preview = &editor->preview;
    // The check is cancelled before the instances change under it.
    CancelGPUValidation(preview);
    if (RefreshLiveEmitter(preview->preview_stage, emitter)) {
        // Running instances were left half refreshed: with re-simulation on, the effect restarts where
        // it was, so no instance runs on with settings it cannot follow.
        RestartEffect(editor, preview->resimulate_on_edit ? time : 0.0f);
        return;
    }
    // A paused preview is updated with a step of 0 ms, so the change is taken in without moving
    // time on, and a redraw is then asked for.
    if (preview->paused) {
        UpdatePreviewStage(preview, 0.0f);
        preview->refresh_requested = true;
    }
}

// Tells whether the descriptor has the single flag; kTierRestartWhenSingle restarts such an
// emitter instead of refreshing it.
static bool spawns_once(const vyr_effect_descriptor_s* descriptor) { return descriptor->common.state_flags & VYR_STATE_SINGLE; }

// Applies the tier to the running preview. With no effect on the stage it returns at once, so an
// edit does not start one.
void HandleEffectUpdate(Editor* editor, vyr_change_tier tier) {
    Preview* preview = &editor->preview;
    Selection* selection = &editor->selection;
    if (!stage_runs_effect(*preview)) return;
    // Taken before anything else, because a restart replaces preview_effect and the running time
    // of the old run is lost with it.
    const float time = restart_time(*preview);
    const bool effect = EffectIsBeingEdited(selection);
    const bool emitter = effect && EmitterIsBeingEdited(selection);
    const bool ribbon = effect && !emitter && RibbonIsBeingEdited(selection);
    if (emitter) vyr__update_emitter_control_profile(selection->edited_emitter);
    // Stays null when the effect itself is edited rather than an emitter or ribbon; refresh then
    // does nothing, and the single test below has to check for null.
    vyr_effect_descriptor_s* edited = emitter ? selection->edited_emitter : ribbon ? selection->edited_ribbon : nullptr;
    auto refresh = [&] {
        // An emitter goes through refresh_emitter, which may restart the effect. A ribbon's result
        // can be ignored, since RefreshLiveEmitter returns false for ribbons.
        if (emitter) refresh_emitter(editor, edited, time);
        else if (ribbon) RefreshLiveEmitter(preview->preview_stage, edited);
    };
    switch (tier) {
    case kTierRefreshAndRedraw:
        if (effect) refresh();
        set_redraw_count(preview);
        break;
    case kTierRestart:
        RestartEffect(editor, time);
        break;
    case kTierRestartWhenSingle:
        // Restarts while paused whatever the descriptor; while playing, just for one that has the
        // single flag.
        if (preview->paused || (edited && spawns_once(edited))) RestartEffect(editor, time);
        else if (effect) refresh();
        break;
    default: // tiers 0 and 2
        if (effect) refresh();
        break;
    }
}

// Waits for the stage and copies the emitter's maximum life into its running instances.
static void update_running_max_life(Editor* editor, vyr_effect_descriptor_s* emitter) {
    vyr_stage_s* stage = editor->preview.preview_stage;
    if (stage) vyr_CompleteStageWork(stage);
    // Computed before the check for a running effect, so the descriptor's maximum life is brought
    // up to date even when the preview is empty.
    const float max_life = vyr__update_emitter_max_life(emitter);
    if (!stage_runs_effect(editor->preview)) return;
    for_each_running_emitter(stage, [&](vyr_particle_emitter_state_s* state) {
        // Returning false after a match keeps the loop going, so several instances of the same
        // emitter are all updated.
        if (state->library == emitter->library && state->common.emitter_properties == emitter->common.emitter_properties) state->common.max_life = max_life;
        return false;
    });
}

// Recomputes the maximum life throughout the effect's tree. Emitters also pass it on to their
// running instances; for ribbons just the descriptor's value is updated.
void UpdateEffectMaxLives(Editor* editor, vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    vyr_stage_s* stage = editor->preview.preview_stage;
    if (stage) vyr_CompleteStageWork(stage);
    // Hidden ones too: their state is the effect's as much as the shown ones', and undo shows them.
    vyr__walk_descriptors(&effect, 1, [&](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_emitter) update_running_max_life(editor, d);
        else if (d->type == vyr_type_ribbon_emitter) vyr__update_emitter_max_life(d);
        return false;
    });
}

static void mark_graph_lookups_changed(Preview* preview) { vesk_vyr_MarkGraphDataChanged(&preview->graph_lookups); }

// Rebuilds what is derived from the edited graph. Global life touches the whole effect, base and
// variation life touch the edited emitter or ribbon, and lerp graphs have their lookup rebuilt;
// other types stop after the first node is set. A null graph, from an edit that involves none, is
// ignored.
void HandleGraphUpdate(Editor* editor, vyr_graph_s* graph) {
    if (!graph) return;
    if (vyr__graph_node_count(graph)) {
        vyr_attribute_node_s* first = vyr__graph_node(graph, 0);
        // Local copies, so that vyr__set_node is not handed pointers into the node it sets.
        float frame = first->frame, value = first->value;
        vyr__set_node(graph, first, &frame, &value);
        if (graph->flags & VYR_GRAPH_MULTI_NODE) vyr__set_adjacent_node_curves(graph, first);
    }
    Selection* selection = &editor->selection;
    Preview* preview = &editor->preview;
    const bool effect = EffectIsBeingEdited(selection);
    const bool emitter = effect && EmitterIsBeingEdited(selection);
    const bool ribbon = effect && !emitter && RibbonIsBeingEdited(selection);
    const uint32_t type = graph->type;
    if (type == vyr_graph_global_life) {
        // Every emitter of the effect lives by it, at any depth.
        if (!effect) return;
        UpdateEffectMaxLives(editor, selection->edited_effect);
        // Runs after the maximum lives are updated, and the lookups are marked changed last, once
        // the nodes are rebuilt.
        RebuildEmitterComputeNodes(selection->edited_effect);
        mark_graph_lookups_changed(preview);
        return;
    }
    const bool life_graph = type == vyr_graph_base_life || type == vyr_graph_variation_life;
    const bool lerp_graph = vyr__is_overtime_graph(graph) || vyr__is_factor_graph(graph) || vyr__is_overlength_graph(graph) || type == vyr_graph_force_wave;
    if (life_graph) {
        if (preview->preview_stage) vyr_CompleteStageWork(preview->preview_stage);
        if (emitter) {
            update_running_max_life(editor, selection->edited_emitter);
            vyr__update_library_emitter_compute_nodes(selection->edited_emitter);
            mark_graph_lookups_changed(preview);
        } else if (ribbon) {
            vyr__update_library_emitter_compute_nodes(selection->edited_ribbon);
            mark_graph_lookups_changed(preview);
        }
        // Life graphs end here without a refresh: update_running_max_life has already written the
        // new life into the running emitters.
        return;
    }
    if (!lerp_graph) return;
    // Comes before the check for an edited effect, so the graph's lookup is rebuilt even when
    // nothing is being edited.
    vyr__update_lerp_graph(graph);
    if (!effect) return;
    if (emitter) {
        mark_graph_lookups_changed(preview);
        vyr__update_library_emitter_compute_nodes(selection->edited_emitter);
        // This factor also bears on the maximum life, so it needs this step on top of the usual
        // lookup work.
        if (type == vyr_graph_factor_life) update_running_max_life(editor, selection->edited_emitter);
        // Comes last, as a refresh can end in a restart and that should start from the rebuilt
        // nodes.
        if (stage_runs_effect(*preview)) refresh_emitter(editor, selection->edited_emitter, restart_time(*preview));
    } else if (ribbon) {
        vyr__update_library_emitter_compute_nodes(selection->edited_ribbon);
        mark_graph_lookups_changed(preview);
    }
}

// Call it directly after the widget, because the ImGui queries refer to the last item submitted.
// True means the edit was applied and the library marked unsaved; false means nothing was touched.
bool ProcessChange(Editor* editor, vyr_change_tier tier, vyr_change_trigger trigger, vyr_graph_s* graph) {
    switch (trigger) {
    case vyr_change_trigger_edited:
        // True in each frame the value changes, so dragging a slider updates the preview as it
        // moves.
        if (!ImGui::IsItemEdited()) return false;
        break;
    case vyr_change_trigger_deactivated:
        // True once, when the widget is let go after a change, which suits edits too costly to
        // apply on each frame of a drag.
        if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
        vyr__update_emitter_states_of_effect(EffectIsBeingEdited(&editor->selection) ? editor->selection.edited_effect : nullptr);
        break;
    case vyr_change_trigger_always:
        vyr__update_emitter_states_of_effect(EffectIsBeingEdited(&editor->selection) ? editor->selection.edited_effect : nullptr);
        break;
    default:
        return false;
    }
    HandleGraphUpdate(editor, graph);
    HandleEffectUpdate(editor, tier);
    // Reached even when no effect runs in the preview: the library has changed all the same.
    MakeDirty(editor);
    return true;
}

void WaitForPreviewStage(Editor* editor) {
    if (editor->preview.preview_stage) vyr_CompleteStageWork(editor->preview.preview_stage);
}

void MakeDirty(Editor* editor) {
    if (editor->document.library) editor->document.library->unsaved_changes = 1;
    UpdateLibraryLabel(editor);
}

void UpdateLibraryLabel(Editor* editor) {
    const vyr_library_s* library = editor->document.library;
    // A library that has no file yet shows the fixed text, even if it has a name.
    const char* name = library && library->has_file ? library->name.text : "Unsaved Effect Library";
    // ImGui shows the part before ### and builds the tab's ID from the rest, so the tab stays the
    // same one when the name changes.
    editor->history.library_tab_label.Setf("%s###effect_library_tab", name);
}

void RemovePreviewEffect(Editor* editor) {
    UnsetAllDescriptors(&editor->selection);
    if (editor->preview.preview_stage) vyr_ClearStage(editor->preview.preview_stage, false);
}

// Appends a pair of emitter and partner for each emitter under the descriptor that emits from
// another one. The list is not cleared first, so calls for several effects add up.
void StorePairedEmitters(vyr_effect_descriptor_s* descriptor, vyr_vector_t<vyr_paired_emitter_s>* pairs) {
    if (!descriptor || descriptor->type == vyr_type_folder) return;
    vyr__walk_descriptors(&descriptor, 1, [&](vyr_effect_descriptor_s* d) {
        if (!vyr__is_emitter_type(d)) return false;
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d);
        if (!shared || !vyr__emits_from_another_emitter(shared->emission_type)) return false;
        // A hash of 0 means no partner has been chosen for this emission type, so the library is
        // not searched.
        if (shared->emission_type == vyr_emission_other_emitter && shared->paired_emitter_hash == 0) return false;
        vyr_effect_descriptor_s* partner = vyr__get_library_effect_by_key(d->library, shared->paired_emitter_hash);
        if (partner) pairs->push_back({d, partner}); // a hash the library does not hold pairs nothing
        return false;
    });
}

// Whether any node of the ribbon's graph at `index` holds a value other than 0.
static bool graph_has_value(vyr_effect_descriptor_s* ribbon, uint32_t index) {
    const vyr_graph_s* graph = vyr__get_effect_graph_by_index(ribbon, index);
    // A missing graph fails the loop condition at once and so counts as having no value.
    for (uint32_t i = 0; graph && i < vyr__graph_node_count(graph); i++) {
        if (vyr__graph_value_by_index(graph, i) != 0.0f) return true;
    }
    return false;
}

// Turns path emission on ribbon emitters into area or point emission, at any depth below the
// descriptor. Running it again changes nothing, as no ribbon it has converted still has the path
// type.
void MigrateRibbonEmissionTypes(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr__walk_descriptors(&descriptor, 1, [](vyr_effect_descriptor_s* d) {
        vyr_shared_emitter_properties_s* shared = d->type == vyr_type_ribbon_emitter ? vyr__get_shared_emitter_properties(d) : nullptr;
        if (!shared || shared->emission_type != vyr_emission_path) return false;
        // One nonzero node in one of the three graphs is enough: width and height at 0 with a
        // depth of 2 give an area, and all three at 0 give a point.
        const bool sized = graph_has_value(d, vyr_ribbon_graph_emitter_width) || graph_has_value(d, vyr_ribbon_graph_emitter_height) ||
                           graph_has_value(d, vyr_ribbon_graph_emitter_depth);
        shared->emission_type = sized ? vyr_emission_area : vyr_emission_point;
        return false;
    });
}

// Applies the migration to each root of the library; the walk inside the other overload reaches
// their children.
void MigrateRibbonEmissionTypes(vyr_library_s* library) {
    if (!library) return;
    for (vyr_effect_descriptor_s* root : library->effects) MigrateRibbonEmissionTypes(root);
}

} // namespace vyr_editor
