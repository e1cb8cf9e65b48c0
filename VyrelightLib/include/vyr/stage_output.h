// What a stage's last ticks produced: its instance buffers, whole, per depth layer and previous,
// and its counts.
//
// The buffer getters wait until the update thread is idle (vyr_CompleteStageWork) and then read;
// the counts read at once, so during a run of ticks they may belong to the run in progress.
// Instance rows are the 48-byte sprite instances, the four depth layers one after another.
#pragma once

#include "vyr/stage.h"

void* vyr_GetInstanceBuffer(vyr_stage_s* stage);                         // waits; the current buffer's first row
uint32_t vyr_GetInstanceCount(vyr_stage_s* stage);                       // waits; rows in the current buffer
void* vyr_GetInstanceBufferByLayer(vyr_stage_s* stage, uint32_t layer);  // waits; the layer's first row; null for a layer above 3
uint32_t vyr_GetInstanceCountByLayer(vyr_stage_s* stage, uint32_t layer); // waits; the layer's rows; 0 for a layer above 3
void* vyr_GetPreviousInstanceBuffer(vyr_stage_s* stage);                 // waits; the previous output's first row; null unless the stage keeps it
uint32_t vyr_GetPreviousInstanceCount(vyr_stage_s* stage);               // waits; rows of the previous output; 0 unless the stage keeps it
uint32_t vyr_TotalSpriteCount(vyr_stage_s* stage);                       // rows in the current buffer, without waiting
uint32_t vyr_GetParticleCount(vyr_stage_s* stage);                       // instances after the last tick
uint32_t vyr_GetRibbonCount(vyr_stage_s* stage);                         // ribbons alive after the last tick
double vyr_GetUpdateTime(vyr_stage_s* stage);                            // the last tick's step in seconds
uint32_t vyr_GetEffectCount(vyr_stage_s* stage);                         // effects in the current active list
uint32_t vyr_GetEmitterCount(vyr_stage_s* stage);                        // particle emitters the last tick controlled
uint32_t vyr_GetFreeEffectCount(vyr_stage_s* stage);                     // effect slots given back and free for reuse
