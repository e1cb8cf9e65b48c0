// Depth ordering: the comparator, the insertion sort job and the bubble passes over one layer's
// ordering list, and the per-effect steps of the tick that merge new particles in, drop removed
// ones and sort. None of them allocates once the two lists of a layer have grown to their size.

#include "simulation/depth_ordering.h"

#include <stdlib.h>

#include "vyrelight.h"
#include "spawn/spawn_step.h"

namespace {


// Writes pairs' places into their particles' depth_index. Ids of removed or unwritten pairs and
// banks the stage does not have are skipped; the last bank's array is kept, as a list's pairs
// mostly come from few banks.
struct places_s {
    vyr_bucket_array_t<vyr_particle_soa_s>* banks;
    // A bank index has at most 12 bits, so this start value matches none and the first pair set
    // loads its bank's array.
    uint32_t bank = VYR_NONE;
    uint32_t* depth_index = nullptr;

    explicit places_s(vyr_bucket_array_t<vyr_particle_soa_s>* arrays) : banks(arrays) {}
    // The id's top 12 bits pick the bank and its low 20 bits the row: 0x00300005 is row 5 of bank
    // 3.
    void set(uint32_t particle_id, uint32_t position) {
        if (particle_id == VYR_NONE) return;
        const uint32_t index = particle_id >> 20;
        if (index != bank) {
            // Leaving before the cache is touched keeps bank and depth_index a matching pair for
            // the next call.
            if (index >= banks->size) return;
            bank = index;
            depth_index = (*banks)[index].depth_index;
        }
        if (depth_index) depth_index[particle_id & 0xFFFFFu] = position;
    }
};

// The other list of a layer, with room for everything the current one can hold.
vyr_vector_t<vyr_depth_entry_s>* other_list(vyr_effect_state_s* effect, uint32_t layer, const vyr_vector_t<vyr_depth_entry_s>* current) {
    // A layer's two lists lie at 2 * layer and 2 * layer + 1, and the low bit of its current-list
    // word picks one. Layer 2 with the word at 1 has list 5 current, so this gives list 4.
    vyr_vector_t<vyr_depth_entry_s>* other = &effect->layer_instances[2 * layer + ((effect->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST + layer] & 1u) ^ 1u)];
    // Callers write the other list by index through its data pointer, with no growth on the way,
    // so the room must be there first.
    if (other->capacity < current->capacity) other->reserve(current->capacity);
    return other;
}

// Call it once the other list is filled and its size set: `current` is emptied here, and a pointer
// to it taken earlier no longer leads to the current list.
void flip(vyr_effect_state_s* effect, uint32_t layer, vyr_vector_t<vyr_depth_entry_s>* current) {
    current->clear();
    effect->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST + layer] = (effect->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST + layer] & 1u) ^ 1u;
}

} // namespace

int vyr__sort_depth(const void* a, const void* b) {
    const float da = ((const vyr_depth_entry_s*)a)->depth;
    const float db = ((const vyr_depth_entry_s*)b)->depth;
    // qsort puts the smaller element first, so the deeper one has to count as smaller: for depths
    // 2 and 5 this returns 1 and the 5 goes ahead.
    if (vyr__deeper(db, da)) return 1;
    if (vyr__deeper(da, db)) return -1;
    return 0;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Sorting one list
// ------------------------------------------------------------------------------------------------

void vyr__insertion_sort_depth_list(vyr_bucket_array_t<vyr_particle_soa_s>* banks, vyr_vector_t<vyr_depth_entry_s>* list) {
    if (!banks || !list || list->size <= 1) return;
    places_s places(banks);
    vyr_depth_entry_s* pairs = list->data;
    const uint32_t n = list->size;
    for (uint32_t i = 1; i < n; i++) {
        const vyr_depth_entry_s p = pairs[i];
        uint32_t j = i;
        // The strict test stops at an equal depth, which keeps the sort stable. With 9, 4, 7 the
        // last step shifts 4 to place 2 and puts 7 at place 1. A list already in order costs one
        // comparison per pair.
        while (j > 0 && vyr__deeper(p.depth, pairs[j - 1].depth)) {
            pairs[j] = pairs[j - 1];
            places.set(pairs[j].particle_id, j);
            j--;
        }
        pairs[j] = p;
        // Written even when the pair stayed put. The pair at place 0 is the exception: if nothing
        // passes it, its depth_index is not written and must already be right.
        places.set(p.particle_id, j);
    }
}

void vyr__insertion_sort_depth(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    // The entry is read when the job runs, not when it is queued, so it has to stay at its address
    // until then.
    const vyr_sort_work_entry_s* entry = (const vyr_sort_work_entry_s*)data;
    vyr__insertion_sort_depth_list(entry->banks, entry->list);
}

void vyr__bubble_sort_depth(vyr_bucket_array_t<vyr_particle_soa_s>* banks, vyr_vector_t<vyr_depth_entry_s>* list, uint32_t passes) {
    if (!banks || !list || list->size <= 1) return;
    places_s places(banks);
    vyr_depth_entry_s* pairs = list->data;
    for (uint32_t pass = 0; pass < passes; pass++) {
        // One pass carries a near pair all the way back but moves a deep one forward by a single
        // place: 1, 2, 3 becomes 2, 3, 1, and 3, 2, 1 after a second pass. A few passes may
        // therefore leave the list only partly ordered.
        for (uint32_t i = 1; i < list->size; i++) {
            if (!vyr__deeper(pairs[i].depth, pairs[i - 1].depth)) continue;
            const vyr_depth_entry_s deeper = pairs[i];
            pairs[i] = pairs[i - 1];
            pairs[i - 1] = deeper;
            places.set(pairs[i - 1].particle_id, i - 1);
            places.set(pairs[i].particle_id, i);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The tick's steps, per effect
// ------------------------------------------------------------------------------------------------

void vyr__merge_depth_layer(vyr_stage_s* stage, vyr_effect_state_s* effect, uint32_t layer) {
    layer &= VYR_STAGE_LAYERS - 1;
    vyr_vector_t<vyr_depth_entry_s>* current = vyr__effect_ordering_list(effect, layer);
    const uint32_t m = current->size;
    uint32_t k = effect->layer_ranges[VYR_LAYER_RANGE_LIST_START + layer];
    // With nothing appended the lists are not flipped, and the places already stored stay valid.
    if (k >= m) return;

    vyr_vector_t<vyr_depth_entry_s>* other = other_list(effect, layer, current);
    vyr_depth_entry_s* c = current->data;
    // Only the new tail is sorted. qsort is not stable, so new pairs of equal depth may end up in
    // any order among themselves.
    qsort(c + k, m - k, sizeof(vyr_depth_entry_s), vyr__sort_depth);

    // A new pair of the same depth as an old one goes after it.
    places_s places(&stage->particle_arrays);
    vyr_depth_entry_s* out = other->data;
    uint32_t head = 0, tail = k, o = 0;
    while (head < k && tail < m) {
        // Old 9, 5 and new 7, 5 come out as 9, 7, old 5, new 5. A head that is only partly ordered
        // still loses no pair, but the result is then not fully ordered either.
        const vyr_depth_entry_s next = vyr__deeper(c[tail].depth, c[head].depth) ? c[tail++] : c[head++];
        out[o] = next;
        places.set(next.particle_id, o++);
    }
    while (head < k) {
        out[o] = c[head++];
        places.set(out[o].particle_id, o);
        o++;
    }
    while (tail < m) {
        out[o] = c[tail++];
        places.set(out[o].particle_id, o);
        o++;
    }
    // Writing through the data pointer leaves size untouched, so it is set here; o equals m by
    // now.
    other->size = o;
    flip(effect, layer, current);
}

void vyr__merge_new_depth_entries(vyr_stage_s* stage, vyr_effect_state_s* effect) {
    if (!stage || !effect || !(effect->effect_flags & vyr__ordered_effect_flags)) return;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) vyr__merge_depth_layer(stage, effect, layer);
}

void vyr__compact_depth_lists(vyr_stage_s* stage, vyr_effect_state_s* effect) {
    if (!stage || !effect) return;
    places_s places(&stage->particle_arrays);
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        vyr_vector_t<vyr_depth_entry_s>* current = vyr__effect_ordering_list(effect, layer);
        vyr_vector_t<vyr_depth_entry_s>* other = other_list(effect, layer, current);
        uint32_t kept = 0;
        // Kept pairs hold their relative order and close the gaps: if the pair at place 1 was
        // removed, the one at place 2 moves to 1. The lists flip even when nothing was removed.
        for (uint32_t i = 0; i < current->size; i++) {
            const vyr_depth_entry_s pair = current->data[i];
            if (pair.particle_id == VYR_NONE) continue;
            other->data[kept] = pair;
            places.set(pair.particle_id, kept++);
        }
        other->size = kept;
        flip(effect, layer, current);
    }
}

void vyr__begin_depth_sort(vyr_stage_s* stage, uint32_t effect_count) {
    if (!stage) return;
    // Sort jobs read these entries by address, so those of an earlier round must have finished
    // before this call.
    stage->sort_work_entries.clear();
    // The product is taken in 64 bits because a huge effect count would wrap in 32; the
    // reservation is then held to the largest 32-bit value.
    const uint64_t needed = (uint64_t)effect_count * VYR_STAGE_LAYERS;
    stage->sort_work_entries.reserve(needed > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)needed);
}

void vyr__sort_effect_depth_lists(vyr_stage_s* stage, vyr_effect_state_s* effect) {
    if (!stage || !effect || !(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH)) return;
    vyr_bucket_array_t<vyr_particle_soa_s>* banks = &stage->particle_arrays;

    if (effect->effect_flags & VYR_EFFECT_GUARANTEED_DRAW_ORDER) {
        // Queued jobs hold their entries' addresses: before the vector grows, the pending jobs finish.
        vyr_vector_t<vyr_sort_work_entry_s>* entries = &stage->sort_work_entries;
        // Room for all the layers is checked at once, so no push_back below can move the array
        // while jobs queued in this loop point into it.
        if (entries->size + VYR_STAGE_LAYERS > entries->capacity) {
            if (!vyr__work_queue_done(&stage->work_queue)) vyr__complete_work_queue(&stage->work_queue);
            entries->reserve(entries->grow_capacity(entries->size + VYR_STAGE_LAYERS));
        }
        const bool inline_jobs = vyr__stage_runs_inline(stage);
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            vyr_sort_work_entry_s* entry = &entries->push_back(vyr_sort_work_entry_s{banks, vyr__effect_ordering_list(effect, layer)});
            if (inline_jobs) {
                vyr__insertion_sort_depth(&stage->work_queue, entry);
            } else {
                // From here until the queue completes, the job owns the order of this list and its
                // particles' depth_index, so neither may be read or changed.
                vyr__add_work_queue_entry(&stage->work_queue, entry, vyr__insertion_sort_depth);
            }
        }
        return;
    }

    // With zero passes the list keeps whatever order merging and compaction left.
    if (effect->sort_passes == 0) return;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(effect, layer);
        if (list->size > 1) vyr__bubble_sort_depth(banks, list, effect->sort_passes);
    }
}
