// The host's controls of a live effect: placement and orientation, multipliers, expiry, user data,
// bookmarks and warm-up. Each resolves its handle first and does nothing for one that is not valid;
// none takes a lock (the host calls them between updates).
//
// [SECTION] Handles
// [SECTION] Placement and orientation
// [SECTION] Multipliers
// [SECTION] Expiry, user data and bookmarks
// [SECTION] Time

#include "stage/effect_control.h"

#include <math.h>

#include "stage/stage_effects.h"
#include "stage/stage_tick.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Handles
// ------------------------------------------------------------------------------------------------

// The effect state a handle names; null for an invalid handle.
static vyr_effect_state_s* vyr__controlled_effect(vyr_stage_s* stage, uint32_t effect_handle) {
    if (!vyr__effect_handle_valid(stage, effect_handle)) return nullptr;
    return &stage->effect_states.data[effect_handle & 0xFFFFu];
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Placement and orientation
// ------------------------------------------------------------------------------------------------

static void vyr__place_effect_at(vyr_stage_s* stage, uint32_t effect_handle, vyr_vec3_t position, uint32_t flags) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    effect->local_position = position;
    vyr__effect_set_flags(effect, flags);
}

static void vyr__move_effect_by(vyr_stage_s* stage, uint32_t effect_handle, vyr_vec3_t offset) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    effect->local_position = {effect->local_position.x + offset.x, effect->local_position.y + offset.y, effect->local_position.z + offset.z};
}

void vyr_SetEffectPosition(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z) {
    vyr__place_effect_at(stage, effect_handle, {x, y, z}, 0u);
}

void vyr_SetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position) {
    if (position) vyr__place_effect_at(stage, effect_handle, *position, 0u);
}

void vyr_MoveEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z) {
    vyr__move_effect_by(stage, effect_handle, {x, y, z});
}

void vyr_MoveEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* offset) {
    if (offset) vyr__move_effect_by(stage, effect_handle, *offset);
}

void vyr_TeleportEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z) {
    vyr__place_effect_at(stage, effect_handle, {x, y, z}, VYR_EFFECT_TELEPORT);
}

void vyr_TeleportEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position) {
    if (position) vyr__place_effect_at(stage, effect_handle, *position, VYR_EFFECT_TELEPORT);
}

void vyr_GetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, vyr_vec3_t* position) {
    const vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (effect && position) *position = effect->local_position;
}

// The rotation from all three stored angles; the orientation is the host's from then on.
static void vyr__rebuild_effect_rotation(vyr_effect_state_s* effect) {
    effect->rotation = vyr__euler_to_quaternion(effect->pitch, effect->yaw, effect->roll);
    vyr__effect_set_flags(effect, VYR_EFFECT_HOST_ORIENTATION);
}

// Sets one stored angle (by member pointer) and rebuilds the rotation from all three.
static void vyr__set_effect_angle(vyr_stage_s* stage, uint32_t effect_handle, float vyr_effect_state_s::*angle, float radians) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    effect->*angle = radians;
    vyr__rebuild_effect_rotation(effect);
}

void vyr_SetEffectPitch(vyr_stage_s* stage, uint32_t effect_handle, float radians) {
    vyr__set_effect_angle(stage, effect_handle, &vyr_effect_state_s::pitch, radians);
}

void vyr_SetEffectYaw(vyr_stage_s* stage, uint32_t effect_handle, float radians) {
    vyr__set_effect_angle(stage, effect_handle, &vyr_effect_state_s::yaw, radians);
}

void vyr_SetEffectRoll(vyr_stage_s* stage, uint32_t effect_handle, float radians) {
    vyr__set_effect_angle(stage, effect_handle, &vyr_effect_state_s::roll, radians);
}

void vyr_SetEffectRotation(vyr_stage_s* stage, uint32_t effect_handle, const float* quaternion) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect || !quaternion) return;
    effect->rotation = {quaternion[3], quaternion[0], quaternion[1], quaternion[2]};
    vyr__effect_set_flags(effect, VYR_EFFECT_HOST_ORIENTATION);
}

void vyr_PointEffectAt(vyr_stage_s* stage, uint32_t effect_handle, vyr_effect_face face, float x, float y, float z) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    const vyr_vec3_t d = {x - effect->world_position.x, y - effect->world_position.y, z - effect->world_position.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0.0f) return;
    // A point so far away that the length overflows (or not a number) gives no direction either.
    if (!isfinite(length)) return;
    vyr_vec3_t angles = {effect->pitch, effect->yaw, effect->roll}; // the roll is solved round
    vyr__solve_face_rotations({d.x / length, d.y / length, d.z / length}, (uint32_t)face, &angles);
    effect->pitch = angles.x;
    effect->yaw = angles.y;
    effect->roll = angles.z;
    vyr__rebuild_effect_rotation(effect);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Multipliers
// ------------------------------------------------------------------------------------------------

// Sets one float field of the effect state (by member pointer) and ORs `flags` into its state flags.
static void vyr__set_effect_float(vyr_stage_s* stage, uint32_t effect_handle, float vyr_effect_state_s::*field, float value, uint32_t flags) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    effect->*field = value;
    vyr__effect_set_flags(effect, flags);
}

static void vyr__set_effect_emitter_size(vyr_stage_s* stage, uint32_t effect_handle, uint32_t axis, float value) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    effect->emitter_size[axis] = value;
    vyr__effect_set_flags(effect, VYR_EFFECT_HOST_EMITTER_SIZE);
}

void vyr_SetEffectLifeMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::life_multiplier, value, 0u);
}

void vyr_SetEffectParticleWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::particle_width_multiplier, value, 0u);
}

void vyr_SetEffectParticleHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::particle_height_multiplier, value, 0u);
}

void vyr_SetEffectVelocityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::velocity_multiplier, value, 0u);
}

void vyr_SetEffectSpinMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    for (float& spin : effect->spin_multiplier) spin = value;
}

void vyr_SetEffectIntensityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::intensity_multiplier, value, 0u);
}

void vyr_SetEffectSplatterMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::splatter_multiplier, value, 0u);
}

void vyr_SetEffectWeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::weight_multiplier, value, 0u);
}

void vyr_SetEffectWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_emitter_size(stage, effect_handle, 0, value);
}

void vyr_SetEffectHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_emitter_size(stage, effect_handle, 1, value);
}

void vyr_SetEffectDepthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_emitter_size(stage, effect_handle, 2, value);
}

void vyr_SetEffectOverallScale(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::overall_scale, value, VYR_EFFECT_HOST_SCALE);
}

void vyr_SetEffectBaseNoiseOffset(vyr_stage_s* stage, uint32_t effect_handle, float value) {
    vyr__set_effect_float(stage, effect_handle, &vyr_effect_state_s::noise_base_offset, value, 0u);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Expiry, user data and bookmarks
// ------------------------------------------------------------------------------------------------

void vyr_SoftExpireEffect(vyr_stage_s* stage, uint32_t effect_handle) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (effect) vyr__effect_set_flags(effect, VYR_EFFECT_SOFT_EXPIRED);
}

void vyr_HardExpireEffect(vyr_stage_s* stage, uint32_t effect_handle) {
    vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (effect) vyr__effect_set_flags(effect, VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED);
}

bool vyr_IsEffectExpired(vyr_stage_s* stage, uint32_t effect_handle) {
    const vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    return !effect || (vyr__effect_flags(effect) & VYR_EFFECT_HARD_EXPIRED);
}

void* vyr_GetEffectUserData(vyr_stage_s* stage, uint32_t effect_handle) {
    const vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    return effect ? (void*)(uintptr_t)effect->user_data : nullptr;
}

bool vyr_IsBookmarkCrossed(vyr_stage_s* stage, uint32_t effect_handle, uint32_t bookmark) {
    if (bookmark >= VYR_MAX_BOOKMARKS) return false;
    const vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    return effect && ((effect->bookmarks_crossed >> bookmark) & 1u);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Time
// ------------------------------------------------------------------------------------------------

// The target is measured on the effect's running time, so an effect whose age its loop length has
// wrapped advances by less than asked. The tick steps a queued effect at least once and warms up by
// at most VYR_WARMUP_MAX_MS in one tick, so a target beyond reach (or not a number) still ends.
void vyr_AdvanceEffectTime(vyr_stage_s* stage, uint32_t effect_handle, float milliseconds) {
    const vyr_effect_state_s* effect = vyr__controlled_effect(stage, effect_handle);
    if (!effect) return;
    vyr__add_warmup_effect(stage, effect_handle & 0xFFFFu, (float)(effect->age + (double)milliseconds));
}

// Kept between 1 ms and the tick's longest step, the range in which the tick ages warm-up effects.
// A step below 1 ms (0, negative or not a number) would never end the warm-up, and the warm-up
// spawns by the stored step in seconds: a step far above what it ages by would spawn without bound
// in a single round.
void vyr_SetWarmUpDeltaTime(vyr_stage_s* stage, double milliseconds) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG)) return;
    if (!(milliseconds >= VYR_WARMUP_MIN_STEP_MS)) milliseconds = VYR_WARMUP_MIN_STEP_MS;
    else if (milliseconds > (double)stage->max_step_ms) milliseconds = (double)stage->max_step_ms;
    stage->warmup_step_ms = milliseconds;
}
