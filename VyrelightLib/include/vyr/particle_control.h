// The particle control job. Every tick, after the spawn jobs have placed the tick's new particles,
// each CPU-simulated particle emitter's bank is cut into blocks of the stage's control block size
// and one control job per block moves its particles (a position-update variant, position_update.h),
// applies line edge traversal, keeps a spawn source's spawn-location list, writes recording capture
// records and turns the particles into sprite instances (instance_output.h). Ageing and removal run
// in a later phase of the tick.
//
// Blocks are measured in offsets from the bank's ring start rounded down to a multiple of 4: particle
// k of the emitter (k = 0 the oldest) sits at offset k + m, m being the ring start's lane, and the
// job walks whole groups of four rows, so the rows before the ring start's lane and after the last
// particle take part in the arithmetic but are never written as instances.
#pragma once

#include "vyr/stage.h"
#include "vyr/work_queue.h"

void vyr__control_particles(vyr_work_queue_s* queue, void* data); // the job of one vyr_control_work_entry_s (data)
bool vyr__prepare_control_entry(vyr_control_work_entry_s* entry);   // the job's first phase: the entry's derived fields; false when it has nothing to control

// Cutting banks into entries (the tick's part). Entries are appended to the stage's
// control_work_entries; jobs point into that vector, so the tick reserves the room for every
// emitter's entries (vyr__reserve_control_blocks) before it queues the first job.
uint32_t vyr__control_block_size(const vyr_stage_s* stage);                 // the stage's block size rounded down to a multiple of 4, at least 4
uint32_t vyr__control_block_count(const vyr_stage_s* stage, uint32_t emitter); // entries the emitter's bank is cut into (0 when empty)
void vyr__reserve_control_blocks(vyr_stage_s* stage);                       // room for the entries of every emitter of control_emitters
uint32_t vyr__append_control_entries(vyr_stage_s* stage, uint32_t emitter);    // appends the emitter's entries; the number appended

// The particles of an entry: offsets first .. end - 1 of the bank, particle k at offset k + misalignment.
void vyr__control_entry_offsets(const vyr_control_work_entry_s* entry, const vyr_soa_buffer_s* bank, uint32_t* first, uint32_t* end,
                                uint32_t* misalignment);
