// Pieces of the stage tick that stand on their own: ordering the active-effect list, cutting a
// particle bank into the blocks of its control jobs, and the warm-up limits. The tick itself is
// vyr__update_stage_tick (stage_update.h).
#pragma once

#include "vyr/stage.h"

#define VYR_WARMUP_MIN_STEP_MS 1.0       // a warm-up step below this (or not a number) is taken as this
#define VYR_WARMUP_MAX_MS 600000.0       // one tick warms its effects up by at most this much time

// Places of a ribbon bucket's four per-tick counters: its draw bounds, reset by every tick and
// widened by its ribbon age jobs.
#define VYR_BUCKET_HIGHEST_RIBBON 0u     // highest live ribbon slot
#define VYR_BUCKET_LOWEST_RIBBON 1u      // lowest live ribbon slot; 0xFFFFFFFF when none
#define VYR_BUCKET_HIGHEST_SEGMENT 2u    // highest segment end
#define VYR_BUCKET_LOWEST_SEGMENT 3u     // lowest segment start; 0xFFFFFFFF when none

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

// Cuts `particles` rows into control blocks of `block_size` lanes (rounded down to a multiple of 4,
// at least 4). Writes the blocks to `blocks` when it is not null and returns their number, so a
// caller counts first (null), reserves, then cuts. An empty bank gives no block.
uint32_t vyr__cut_control_blocks(uint32_t particles, uint32_t ring_misalignment, uint32_t block_size, vyr_control_block_s* blocks);
uint32_t vyr__bank_ring_misalignment(const vyr_soa_buffer_s* bank); // (ring start modulo capacity) & 3; 0 for an empty buffer
uint32_t vyr__stage_control_block_count(const vyr_stage_s* stage);   // control blocks of every bank of control_emitters

// Orders the current active list when the stage uses sort keys (0x1000000: copies each effect's key
// first) or orders its effects (0x80000): by sort key, and with 0x80000 the deepest first among
// equal keys; otherwise equal keys keep their order.
void vyr__order_active_effects(vyr_stage_s* stage);
