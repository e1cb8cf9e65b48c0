// Edits brought into the instances a stage is running: an editing tool changes a descriptor, then
// asks the stage to follow. Each function waits for the stage's update thread first, and reaches the
// running instances through the current active list (particle emitters) or the ribbon buckets, never
// through the buckets' dispatch walk, which the next tick's output relies on.
//
// [SECTION] Effects in the stage
// [SECTION] Finding running instances
// [SECTION] Flags, animation and maximum life
// [SECTION] Ribbon paths

#include <string.h>

#include "vyrelight_editing.h"

// Bits of a running particle emitter's state flags that are its own, not its descriptor's.
static constexpr uint32_t kRunningEmitterOwnBits = VYR_EMITTER_STATE_TELEPORT | VYR_EMITTER_STATE_FACE_CAMERA | VYR_EMITTER_STATE_RELATIVE_RIBBON;
// Control-profile bits running particles cannot follow when they change: the noise kinds.
static constexpr uint32_t kProfileRestartBits = vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_white | vyr_profile_noise_value;

// ------------------------------------------------------------------------------------------------
// [SECTION] Effects in the stage
// ------------------------------------------------------------------------------------------------

uint32_t vyr_AddEffectToStage(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) { return vyr__add_effect_to_stage(stage, descriptor); }
bool vyr_IsEffectHandleValid(const vyr_stage_s* stage, uint32_t handle) { return vyr__effect_handle_valid(stage, handle); }
void vyr_WaitForIdleStages(void) { vyr__wait_for_idle_stages(); }

const vyr_effect_state_s* vyr_GetRunningEffect(vyr_stage_s* stage, uint32_t effect_handle) {
    if (!vyr__effect_handle_valid(stage, effect_handle)) return nullptr;
    return &stage->effect_states.data[effect_handle & 0xFFFFu];
}

void vyr_AttachEffectToCamera(vyr_stage_s* stage, uint32_t effect_handle, bool attached) {
    if (!vyr__effect_handle_valid(stage, effect_handle)) return;
    vyr_effect_state_s* effect = &stage->effect_states.data[effect_handle & 0xFFFFu];
    if (attached) vyr__effect_set_flags(effect, VYR_EFFECT_ATTACHED_TO_CAMERA);
    else vyr__effect_clear_flags(effect, VYR_EFFECT_ATTACHED_TO_CAMERA);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Finding running instances
// ------------------------------------------------------------------------------------------------

// A running instance belongs to the descriptor: the same library and property slot.
template <typename State>
static bool runs_descriptor(const State* state, const vyr_effect_descriptor_s* descriptor) {
    return state->library == descriptor->library && state->common.emitter_properties == descriptor->common.emitter_properties;
}

// Calls visit(state) for each running particle emitter of the descriptor in the current effects,
// until visit returns true; returns whether it did.
template <typename Visit>
static bool for_each_running_emitter(vyr_stage_s* stage, const vyr_effect_descriptor_s* descriptor, Visit visit) {
    const uint32_t current = stage->active_list & 1;
    const vyr_vector_t<vyr_effect_index_s>& active = stage->active_effects[current];
    for (uint32_t i = 0; i < active.size; i++) {
        const uint32_t slot = active.data[i].slot;
        if (slot >= stage->effect_states.size) continue;
        const vyr_vector_t<uint32_t>& emitters = stage->effect_states.data[slot].emitters[current];
        for (uint32_t e = 0; e < emitters.size; e++) {
            if (emitters.data[e] >= stage->particle_emitter_states.size) continue;
            vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[emitters.data[e]];
            if (runs_descriptor(state, descriptor) && visit(state)) return true;
        }
    }
    return false;
}

// Calls visit(state, bucket) for each running instance of the ribbon emitter, until visit returns
// true; returns whether it did.
template <typename Visit>
static bool for_each_running_ribbon(vyr_stage_s* stage, const vyr_effect_descriptor_s* descriptor, Visit visit) {
    const uint32_t current = stage->active_list & 1;
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[b];
        const vyr_vector_t<uint32_t>& rows = bucket->emitter_lists[current];
        for (uint32_t e = 0; e < rows.size; e++) {
            if (rows.data[e] >= stage->ribbon_emitter_states.size) continue;
            vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[rows.data[e]];
            if (runs_descriptor(state, descriptor) && visit(state, bucket)) return true;
        }
    }
    return false;
}

// The stage, settled, when it has effects running; null otherwise.
static vyr_stage_s* settled_running_stage(vyr_stage_s* stage) {
    if (!stage || !vyr__has_tag(stage, VYR_STAGE_TAG)) return nullptr;
    vyr_CompleteStageWork(stage);
    return vyr_GetEffectCount(stage) > 0 ? stage : nullptr;
}

const vyr_particle_emitter_state_s* vyr_FindRunningEmitter(vyr_stage_s* stage, const vyr_effect_descriptor_s* emitter) {
    stage = settled_running_stage(stage);
    if (!stage || !emitter) return nullptr;
    const vyr_particle_emitter_state_s* found = nullptr;
    for_each_running_emitter(stage, emitter, [&](vyr_particle_emitter_state_s* state) {
        found = state;
        return true;
    });
    return found;
}

const vyr_ribbon_emitter_state_s* vyr_FindRunningRibbon(vyr_stage_s* stage, const vyr_effect_descriptor_s* ribbon) {
    stage = settled_running_stage(stage);
    if (!stage || !ribbon) return nullptr;
    const vyr_ribbon_emitter_state_s* found = nullptr;
    for_each_running_ribbon(stage, ribbon, [&](vyr_ribbon_emitter_state_s* state, vyr_ribbon_bucket_s*) {
        found = state;
        return true;
    });
    return found;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Flags, animation and maximum life
// ------------------------------------------------------------------------------------------------

// The animation frame rate a running instance takes: the shape's rate when it animates.
static float running_frame_rate(const vyr_effect_descriptor_s* descriptor) {
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(const_cast<vyr_effect_descriptor_s*>(descriptor));
    const vyr_image_data_s* image = descriptor->common.image;
    const bool animates = image && image->frame_count > 1.0f && (descriptor->common.state_flags & VYR_STATE_IMAGE_ANIMATE);
    return animates && shared ? shared->image_frame_rate : 0.0f;
}

bool vyr_RefreshRunningEmitters(vyr_stage_s* stage, vyr_effect_descriptor_s* emitter) {
    if (!emitter || !vyr__has_tag(emitter, VYR_EFFECT_DESCRIPTOR_TAG) || !vyr__is_emitter_type(emitter)) return false;
    if (stage && vyr__has_tag(stage, VYR_STAGE_TAG)) vyr_CompleteStageWork(stage);
    else stage = nullptr;
    if (emitter->type == vyr_type_ribbon_emitter) {
        if (!stage) return false;
        const float frame_rate = running_frame_rate(emitter);
        for_each_running_ribbon(stage, emitter, [&](vyr_ribbon_emitter_state_s* ribbon, vyr_ribbon_bucket_s*) {
            ribbon->ribbon_flags = emitter->ribbon_flags;
            ribbon->common.state_flags = emitter->common.state_flags;
            vyr__set_state_image_frame_rate(&ribbon->common, frame_rate);
            ribbon->common.image_end_frame = emitter->common.image_end_frame;
            return false;
        });
        return false;
    }
    vyr__update_emitter_control_profile(emitter);
    vyr__update_emitter_state_flags(emitter);
    if (!stage) return false;
    const float frame_rate = running_frame_rate(emitter);
    bool restart = false;
    for_each_running_emitter(stage, emitter, [&](vyr_particle_emitter_state_s* state) {
        const uint32_t old_profile = state->common.control_profile;
        const uint32_t new_profile = emitter->common.control_profile;
        state->common.control_profile = new_profile;
        state->common.state_flags = emitter->common.state_flags;
        state->common.property_flags = emitter->common.property_flags;
        state->common.angle_offset_pitch = emitter->common.angle_offset_pitch;
        state->common.angle_offset_yaw = emitter->common.angle_offset_yaw;
        state->common.angle_offset = emitter->common.angle_offset;
        const bool path_turned_on = !(old_profile & vyr_profile_path) && (new_profile & vyr_profile_path);
        if (((old_profile ^ new_profile) & kProfileRestartBits) || path_turned_on) {
            restart = true; // the rest is not brought in: the effect restarts
            return true;
        }
        state->state_flags = emitter->cached_state_flags | (state->state_flags & kRunningEmitterOwnBits);
        vyr__set_state_image_frame_rate(&state->common, frame_rate);
        state->common.image_end_frame = emitter->common.image_end_frame;
        return false;
    });
    return restart;
}

// Recomputes one emitter's maximum life into its running instances (a particle emitter's); returns it.
static float refresh_running_max_life(vyr_stage_s* stage, vyr_effect_descriptor_s* emitter) {
    const float max_life = vyr__update_emitter_max_life(emitter);
    if (stage && emitter->type == vyr_type_emitter) {
        for_each_running_emitter(stage, emitter, [&](vyr_particle_emitter_state_s* state) {
            state->common.max_life = max_life;
            return false;
        });
    }
    return max_life;
}

float vyr_RefreshRunningMaxLife(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || !vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return 0.0f;
    stage = settled_running_stage(stage);
    if (vyr__is_emitter_type(descriptor)) return refresh_running_max_life(stage, descriptor);
    float max_life = 0.0f;
    // Hidden emitters too: their state is the effect's as much as the shown ones', and undo shows them.
    vyr__walk_descriptors(&descriptor, 1, [&](vyr_effect_descriptor_s* d) {
        if (vyr__is_emitter_type(d)) max_life = refresh_running_max_life(stage, d);
        return false;
    });
    return max_life;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Ribbon paths
// ------------------------------------------------------------------------------------------------

void vyr_RefreshRunningRibbonPath(vyr_stage_s* stage, const vyr_effect_descriptor_s* ribbon, const vyr_emitter_path_s* path) {
    stage = settled_running_stage(stage);
    if (!stage || !ribbon || !path || ribbon->type != vyr_type_ribbon_emitter) return;
    vyr_library_s* library = ribbon->library;
    const bool first = path == vyr__get_library_path(library, ribbon->common.path);
    const bool second = path == vyr__get_library_path(library, ribbon->common.second_path);
    if (!first && !second) return;
    // Sampling writes whole groups of four, and a run may be followed by another: the samples go
    // through a scratch run first.
    vyr_vector_t<vyr_ribbon_segment_s> samples;
    memset((void*)&samples, 0, sizeof(samples));
    for_each_running_ribbon(stage, ribbon, [&](vyr_ribbon_emitter_state_s* state, vyr_ribbon_bucket_s* bucket) {
        const uint32_t offset = second ? state->morph_segment_start : state->path_segment_start;
        const uint32_t count = state->path_segment_count;
        if (offset == VYR_NONE || count == 0 || (uint64_t)offset + count > bucket->path_segments.size) return false;
        samples.resize((count + 3u) & ~3u);
        vyr__sample_path_into_segments(path, samples.data, count);
        memcpy((void*)(bucket->path_segments.data + offset), samples.data, (size_t)count * sizeof(vyr_ribbon_segment_s));
        return false;
    });
    samples.free();
}
