// Depth ordering of the effects drawn back to front (effect flag draw_order_by_depth 0x2; the merge
// and the compaction serve draw_order_by_age 0x8 too). Per depth layer an effect keeps two ordering
// lists of {particle id, depth} pairs (its layer_instances), one of them current; a particle id is
// bank index << 20 | row and each particle's depth_index holds the place of its pair in the current
// list. The order is descending: the farthest particle first.
//
// What the stage tick does with them, effect by effect, after the jobs of each phase complete:
//   - after the spawn jobs, vyr__merge_new_depth_entries: the pairs the spawn step appended are
//     sorted and merged into the ordered head, into the other list, which becomes current;
//   - after the age jobs, vyr__compact_depth_lists: pairs of removed particles (id 0xFFFFFFFF) are
//     dropped on the way into the other list, which becomes current;
//   - then vyr__begin_depth_sort once and vyr__sort_effect_depth_lists per effect: a full
//     insertion sort of each layer as a job (guaranteed draw order, flag 0x4), else the effect's
//     sort_passes bubble passes on the tick thread; the tick completes the queue afterwards.
// Every step writes the new place of each pair it moves into its particle's depth_index.
//
// Depths compare as numbers, with NaN deeper than every number and equal to NaN, so that every
// sort sees one consistent order.
#pragma once

#include "vyrelight.h"

// The effect flags that keep ordering lists: by depth or by age.
inline constexpr uint32_t vyr__ordered_effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_DRAW_ORDER_BY_AGE;

int vyr__sort_depth(const void* a, const void* b); // qsort comparator of two vyr_depth_entry_s: 1 when b is deeper, -1 when a is, else 0
inline bool vyr__deeper(float a, float b) { return a > b || (a != a && b == b); } // a sorts before b (a > b, NaN deepest)

void vyr__insertion_sort_depth(vyr_work_queue_s* queue, void* entry); // the sort job of one vyr_sort_work_entry_s: stable, descending
void vyr__insertion_sort_depth_list(vyr_bucket_array_t<vyr_particle_soa_s>* banks, vyr_vector_t<vyr_depth_entry_s>* list); // the same, called directly
void vyr__bubble_sort_depth(vyr_bucket_array_t<vyr_particle_soa_s>* banks, vyr_vector_t<vyr_depth_entry_s>* list, uint32_t passes); // `passes` passes, each swapping neighbours out of order

// Merging new particles: entries from the layer's count at the spawn step's start (layer_ranges
// list start) to the end are sorted and merged into the head; nothing when there are none. The
// tick clears the effect's teleport mark (state flag 0x80) itself.
void vyr__merge_depth_layer(vyr_stage_s* stage, vyr_effect_state_s* effect, uint32_t layer); // one layer
void vyr__merge_new_depth_entries(vyr_stage_s* stage, vyr_effect_state_s* effect);           // the four layers of an ordered effect; nothing for others

void vyr__compact_depth_lists(vyr_stage_s* stage, vyr_effect_state_s* effect); // the four layers: removed pairs dropped, the other list made current

void vyr__begin_depth_sort(vyr_stage_s* stage, uint32_t effect_count); // empties sort_work_entries and reserves 4 per effect
void vyr__sort_effect_depth_lists(vyr_stage_s* stage, vyr_effect_state_s* effect); // sort jobs or bubble passes of a depth-ordered effect; nothing for others
