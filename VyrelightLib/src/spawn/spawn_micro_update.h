// The spawn micro-update: the stage of the spawn pipeline that finishes each new particle once its
// position is known. It scatters the position by the emitter's splatter, sets the emission direction
// (packed into velocity_normal) and the spawn impulse, and, for an effect drawn in depth or age
// order, writes the particle's ordering record into the rows the spawn step reserved for it.
#pragma once

#include "spawn/emission_directions.h"
#include "spawn/spawn_frame.h"

void vyr__spawn_particle_micro_update(vyr_spawn_work_entry_s* entry); // splatter, direction, impulse and ordering of the entry's new particles

// The next division index of an angle-step walk in its distribution's order, with no jitter and no
// angle (the Cap layout spreads its own directions from the index).
