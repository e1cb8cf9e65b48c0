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

#include "vyrelight.h"

void vyr__control_particles(vyr_work_queue_s* queue, void* data); // the job of one vyr_control_work_entry_s (data)
bool vyr__prepare_control_entry(vyr_control_work_entry_s* entry);   // the job's first phase: the entry's derived fields; false when it has nothing to control

// One control job's share of a bank. Offsets count lanes from the bank's ring start rounded down
// to a multiple of 4, so the first block of a bank whose ring start sits in lane m holds m lanes
// before its first particle.
struct vyr_control_block_s {
    uint32_t block_start;        // first offset
    uint32_t block_end;          // offset where the block ends
    uint32_t block_end_aligned;  // the job's loop end, a multiple of 4
    uint32_t ring_misalignment;  // lane of the ring start in the first block; 0 in later blocks
    uint32_t instance_offset;    // particles of the emitter in the earlier blocks
};

// The one walk over a bank's blocks: begin, then take blocks until vyr__next_control_block says
// there are none left. The remainder is signed, as cutting the last block takes it below 0.
struct vyr_control_block_cutter_s {
    int64_t remaining;    // particles (and lanes before the ring start) not yet in a block
    int64_t offset;       // the next block's first offset
    int64_t instances;    // particles in the blocks so far
    int64_t block;        // block size, whole groups of four lanes
    int64_t misalignment; // lane of the ring start
    uint32_t count;       // blocks so far
};
void vyr__begin_control_blocks(vyr_control_block_cutter_s* cutter, uint32_t particles, uint32_t ring_misalignment, uint32_t block_size); // block sizes are rounded down to a multiple of 4, at least 4
bool vyr__next_control_block(vyr_control_block_cutter_s* cutter, vyr_control_block_s* block); // the next block; false when the bank is all cut

// Cuts `particles` rows into control blocks of `block_size` lanes (rounded down to a multiple of 4,
// at least 4). Writes the blocks to `blocks` when it is not null and returns their number, so a
// caller counts first (null), reserves, then cuts. An empty bank gives no block.
uint32_t vyr__cut_control_blocks(uint32_t particles, uint32_t ring_misalignment, uint32_t block_size, vyr_control_block_s* blocks);
uint32_t vyr__bank_ring_misalignment(const vyr_soa_buffer_s* bank); // (ring start modulo capacity) & 3; 0 for an empty buffer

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

// The bank rows of a walk over consecutive groups of four lanes: one modulo where the walk begins,
// then 4 carried on per group with the ring's wrap taken by a subtraction, so each group's row is
// the one ((ring start + offset) % capacity) & ~3 gives. The bank holds at least 4 rows.
struct vyr_ring_walk_s {
    uint64_t position; // (ring start + offset) % capacity of the current group
    uint64_t capacity;
};
inline vyr_ring_walk_s vyr__begin_ring_walk(const vyr_soa_buffer_s* bank, uint32_t offset) { // the walk's first group at `offset`
    return {((uint64_t)bank->start_index + offset) % bank->capacity, bank->capacity};
}
inline uint32_t vyr__ring_walk_row(const vyr_ring_walk_s& walk) { // the current group's first row
    return (uint32_t)walk.position & ~3u;
}
inline void vyr__advance_ring_walk(vyr_ring_walk_s* walk) { // on to the next group of four lanes
    walk->position += 4;
    if (walk->position >= walk->capacity) walk->position -= walk->capacity;
}
