// Ageing and removal of particles. Once per tick, after the control jobs, every controlled particle
// emitter gets one job over its whole bank, four lanes at a time: ages advance by the tick, age
// fractions follow, completed lives are counted (saturating at 255), particles whose life is over,
// whose effect is finished or whose user spawn location went away are marked dead (0x200), and
// single-shot particles start their next life until they are released or reach their shot limit.
//
// Dead rows then leave the bank in one of two ways:
//   - trimming, for plain emitters: the rows at the front of the ring that are all at least the
//     emitter's maximum particle life old are dropped by moving the ring start (O(1));
//   - compaction, for single-shot emitters and for effects drawn in depth or age order: survivors
//     slide towards the back of the ring, keeping their order, and the front is dropped. The
//     effect's ordering list follows: a removed particle's entry gets the id 0xFFFFFFFF (dropped
//     when the tick compacts the lists), a moved one's entry its new id.
// A spawn source's spawn-location list keeps one row per bank row: its rows move with the bank's
// and its size and ring start follow the bank's.
#pragma once

#include "vyrelight.h"

// Appends an age work entry for the emitter's whole bank to the stage's age_work_entries and runs
// its job: at once on the calling thread when the stage is single-threaded (flag 0x1000) or the
// library has no worker threads, else on the stage's work queue (the caller completes the queue).
// An emitter without a bank gets no entry.
void vyr__simulate_emitter_age(vyr_stage_s* stage, uint32_t emitter_index);

// The same entry, appended without running its job; null for an emitter without a bank. The tick
// appends every emitter's entry first and then publishes the jobs as one phase.
vyr_age_work_entry_s* vyr__append_age_entry(vyr_stage_s* stage, uint32_t emitter_index);

void vyr__control_particle_age(vyr_work_queue_s* queue, void* entry); // the age job of one vyr_age_work_entry_s

// Ageing folded into the control jobs, so that the bank is streamed once per tick: a plain trimming
// emitter (not single-shot, not in an ordered effect, with a bank whose capacity is a multiple of 4)
// has each control block age its own lanes after its control passes and count its leading lanes that
// may leave the front; after the control phase the counts are combined in block order and the front
// is trimmed, exactly as the emitter's own age job would have done.
bool vyr__ages_with_control(vyr_stage_s* stage, uint32_t emitter_index, const vyr_shared_emitter_properties_s* shared); // whether the emitter's control blocks age it
void vyr__age_control_block(vyr_control_work_entry_s* entry); // ages the block's lanes; its leading lanes that passed go to age_front
// For a loop that walks the block's groups itself (a fresh emitter's move and write): when the block
// ages with its control passes and every group is a plain one (no user spawn locations, whole groups
// of four), what its lanes share and the block's end lane (its groups at offsets below it age), with
// age_front cleared for the loop's count; false when the block ages by vyr__age_control_block.
struct vyr_age_pass_s;
bool vyr__begin_block_ageing(vyr_control_work_entry_s* entry, vyr_age_pass_s* pass, uint32_t* end_lane);
void vyr__finish_control_ageing(vyr_stage_s* stage, const vyr_control_work_entry_s* entries, uint32_t count); // one emitter's blocks, in order: the front, then the trim

// The loop end of an age entry: count rounded up to 4, plus 4 when the rows before the ring start
// (misalignment m) push the last live row into one more block.
uint32_t vyr__age_end_aligned(uint32_t count, uint32_t ring_misalignment);
