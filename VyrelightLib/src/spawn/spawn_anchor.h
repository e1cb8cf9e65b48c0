// The anchor of a new particle: where along the emitter's movement within the tick it is born, or,
// for an emitter that spawns at user spawn locations, at which location and where along that
// location's movement. Also the unpacking of a location's packed rotation.
#pragma once

#include "vyrelight.h"

// A packed rotation (x in bits 0-15, y 16-31, z 32-47, w 48-63, each a signed 16-bit component x
// 32767) as a quaternion; the components are not renormalised.
vyr_quaternion_t vyr__unpack_location_rotation(uint64_t packed);

// The anchor of particle number j of the entry at the sub-tick time t (0: the tick's start, 1: its
// end). Without user spawn runs: the emitter's previous world position blended with its current one
// by t. With runs: the runs share the entry's particles in order; the particle's place within its run
// steps from the location's current position back towards its previous one, plus the run's offset.
// Moving to another run sets the entry's rotation (location x emitter) and size multipliers as the
// set's flags ask. Particles are asked for in ascending j: the run cursor only moves forward; a j past
// the last run stays in the last run.
vyr_vec3_t vyr__spawn_anchor(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t j, float t);

// Points the entry at its first user spawn run: the run cursor at 0, the first run's end, and the
// rotation and size multipliers of its location as the set's flags ask.
void vyr__begin_spawn_runs(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);
