// Steering a live effect of a stage: its place and orientation, the multipliers that scale what its
// graphs produce, expiry, user data, bookmarks and warm-up. Every function takes the stage and an
// effect handle and does nothing (or gives its neutral result) for a handle that is not valid.
//
// The setters write the effect state without a lock: the host calls them between updates, while
// the update thread is idle. The next tick reads what they wrote; the state-flag bits 0x100, 0x200
// and 0x400 they set tell it that scale, orientation and emitter size are the host's from then on.
//
// Purging expired effects and restarting an effect in place (used by the library refresh) are
// declared in stage_services.h; the steps of releasing an effect's emitters that they share with
// removal are declared here.
#pragma once

#include "vyr/maths.h"
#include "vyr/stage.h"

// ---- Placement and orientation -----------------------------------------------------------------
void vyr_SetEffectPosition(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);  // places the effect
void vyr_SetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position); // places the effect at *position
void vyr_MoveEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);         // moves the effect by (x, y, z)
void vyr_MoveEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* offset);      // moves the effect by *offset
void vyr_TeleportEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);     // places it; the next tick does not interpolate
void vyr_TeleportEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position); // the same from a vector
void vyr_GetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, vyr_vec3_t* position);  // the host's position; *position untouched when invalid
void vyr_SetEffectPitch(vyr_stage_s* stage, uint32_t effect_handle, float radians);                // pitch, then the rotation from all three angles
void vyr_SetEffectYaw(vyr_stage_s* stage, uint32_t effect_handle, float radians);                  // yaw, then the rotation from all three angles
void vyr_SetEffectRoll(vyr_stage_s* stage, uint32_t effect_handle, float radians);                 // roll, then the rotation from all three angles
void vyr_SetEffectRotation(vyr_stage_s* stage, uint32_t effect_handle, const float* quaternion);    // x, y, z, w; the Euler angles are left as they are
void vyr_PointEffectAt(vyr_stage_s* stage, uint32_t effect_handle, vyr_effect_face face, float x, float y, float z); // turns the face toward a point

// ---- Multipliers -------------------------------------------------------------------------------
void vyr_SetEffectLifeMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);           // particle lives
void vyr_SetEffectParticleWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);  // particle widths
void vyr_SetEffectParticleHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value); // particle heights
void vyr_SetEffectVelocityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);       // particle speeds
void vyr_SetEffectSpinMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);           // all three spin axes
void vyr_SetEffectIntensityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);      // particle intensity
void vyr_SetEffectSplatterMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);       // splatter
void vyr_SetEffectWeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);         // particle weights
void vyr_SetEffectWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);          // emitter width, the host's from then on
void vyr_SetEffectHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);         // emitter height, the host's from then on
void vyr_SetEffectDepthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);          // emitter depth, the host's from then on
void vyr_SetEffectOverallScale(vyr_stage_s* stage, uint32_t effect_handle, float value);             // overall scale, the host's from then on
void vyr_SetEffectBaseNoiseOffset(vyr_stage_s* stage, uint32_t effect_handle, float value);          // the noise offset its particles start from

// ---- Expiry, user data and bookmarks -----------------------------------------------------------
void vyr_SoftExpireEffect(vyr_stage_s* stage, uint32_t effect_handle);  // no more spawning; ends once its emitters have run out
bool vyr_IsEffectExpired(vyr_stage_s* stage, uint32_t effect_handle);   // hard-expired, or the handle is no longer valid
void* vyr_GetEffectUserData(vyr_stage_s* stage, uint32_t effect_handle); // the host's value; null when invalid
bool vyr_IsBookmarkCrossed(vyr_stage_s* stage, uint32_t effect_handle, uint32_t bookmark); // bookmark 0-7 crossed; false otherwise

// ---- Time --------------------------------------------------------------------------------------
void vyr_AdvanceEffectTime(vyr_stage_s* stage, uint32_t effect_handle, float milliseconds); // the next tick warms it up to its age + milliseconds
void vyr_SetWarmUpDeltaTime(vyr_stage_s* stage, double milliseconds);   // length of one warm-up step, kept between 1 ms and the tick's 240 ms

// ---- Releasing an effect's emitters (shared by removal, purging and restarting) -----------------
// Gives back every particle emitter of the slot's current emitter list: its bank and a source's
// spawn-location list to the pools, its GPU group, and its row to the free rows. The lists and
// counts of the effect are left for the caller to empty.
void vyr__release_effect_particle_emitters(vyr_stage_s* stage, uint32_t slot);
// Gives a ribbon emitter's ribbons back to its bucket, empties its ribbon lists and count, and
// frees its state row and its GPU row.
void vyr__release_ribbon_emitter(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, uint32_t row);
// Both: every particle emitter of the slot released, its ribbon emitters taken out of both lists of
// every bucket (those of the current lists released), its emitter lists and counts emptied. The
// slot stays live.
void vyr__release_effect_emitters(vyr_stage_s* stage, uint32_t slot);
void vyr__drop_effect_warmup(vyr_stage_s* stage, uint32_t slot); // takes the slot out of both warm-up lists and clears its queued mark
// The slot's own records once its emitters are gone (removal and purging): its user spawn locations
// cleared and no longer taken, its warm-up dropped, its generation moved on so that its handles stop
// matching. The caller puts the slot onto the free slots.
void vyr__retire_effect_slot(vyr_stage_s* stage, uint32_t slot);
