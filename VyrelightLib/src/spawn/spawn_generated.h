// The CPU road of generated spawning: a GPU emitter that spawns at user spawn locations, when its
// particles stay on the CPU, builds them the way the GPU would (gpu/gpu_spawn_records.h).
#pragma once

#include "spawn/spawn_frame.h"

void vyr__spawn_particle_generated(vyr_spawn_work_entry_s* entry); // every new particle of the entry from its spawn block and run
