// Ageing and removal of particles: the age entry of one emitter, the four-lane ageing pass over its
// bank, and the two ways dead rows leave it (trimming the ring front, or compaction with the
// effect's ordering list and a spawn source's location list following the moved rows).
//
// Blocks of four lanes start at the ring start rounded down to a multiple of 4, so up to three rows
// before the ring start and after the last live row are aged too; their values are never read as
// live particles, but the rows before the start take part in the front count, which is why a trim
// drops the front count less the misalignment.

#include "simulation/particle_ageing.h"
#include "simulation/age_lanes.h"

#include <smmintrin.h>
#include <string.h>

#include "vyrelight.h"
#include "simulation/depth_ordering.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_frame.h"
#include "spawn/spawn_step.h"

namespace {

// Moves the rows at ring positions lo to hi of a structure-of-arrays buffer `shift` places on,
// array by array, in pieces that do not cross the end of the arrays, highest first so that no
// piece overwrites rows a lower piece has still to move.
void move_ring_rows(const vyr_soa_buffer_s* buffer, uint64_t start, uint32_t capacity, uint64_t lo, uint64_t hi, uint32_t shift) {
    uint64_t remaining = hi - lo + 1;
    uint64_t top = hi;
    while (remaining) {
        const uint64_t source_end = (start + top) % capacity;
        const uint64_t target_end = (start + top + shift) % capacity;
        uint64_t n = remaining;
        if (n > source_end + 1) n = source_end + 1;
        if (n > target_end + 1) n = target_end + 1;
        for (uint32_t k = 0; k < buffer->arrays.size; k++) {
            const vyr_soa_data_s& array = buffer->arrays.data[k];
            char* base = (char*)array.pointer;
            memmove(base + (target_end + 1 - n) * array.element_size, base + (source_end + 1 - n) * array.element_size, n * array.element_size);
        }
        top -= n;
        remaining -= n;
    }
}

// The ordering entry of a particle, when its depth index names an entry that holds the particle's id.
vyr_depth_entry_s* ordering_entry(vyr_vector_t<vyr_depth_entry_s>* list, uint32_t depth_index, uint32_t particle_id) {
    if (!list || depth_index >= list->size) return nullptr;
    vyr_depth_entry_s* entry = &list->data[depth_index];
    return entry->particle_id == particle_id ? entry : nullptr;
}

// The spawn-location list a spawn source keeps for its bank; null for other emitters.
vyr_soa_buffer_s* source_location_list(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    if (!(emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE)) return nullptr;
    const uint32_t index = emitter->spawn_location_list;
    if (index == VYR_NONE || index >= stage->spawn_location_lists.size) return nullptr;
    vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[index];
    return list->data ? list : nullptr;
}

// Drops n rows from the front of a bank's ring.
void drop_front(vyr_soa_buffer_s* bank, uint32_t n) {
    bank->size -= n;
    bank->start_index = (uint32_t)(((uint64_t)bank->start_index + n) % bank->capacity);
}

// The arrays the ageing pass reads and writes, copied out of the bank's arrays so that the
// compiler need not reload them after every store.
struct age_arrays_s {
    float* age;
    const float* inverse_max_age;
    float* age_fraction;
    uint32_t* flags;
    const uint32_t* location_ids;
};

// Ages `groups` groups of four consecutive rows from `row` on (no wrap inside), counting the front
// while `counting` holds. The pass's masks live in locals, so that they stay in registers across
// the stores; kTracking selects the lookup of user spawn locations.
template <bool kTracking>
uint32_t age_rows(const vyr_age_pass_s& shared, const age_arrays_s& arrays, uint32_t row, uint32_t groups, bool* still_counting) {
    const vyr_age_pass_s pass = shared;
    float* const age = arrays.age;
    const float* const inverse = arrays.inverse_max_age;
    float* const fraction = arrays.age_fraction;
    uint32_t* const flags = arrays.flags;
    const uint32_t* const ids = arrays.location_ids;
    const uint32_t end = row + groups * 4;
    uint32_t front = 0;
    bool counting = *still_counting;
    for (; counting && row < end; row += 4) {
        const int passed = vyr__age_lanes<kTracking>(pass, age + row, inverse + row, fraction + row, flags + row, ids + row);
        vyr__count_front(passed, &front, &counting);
    }
    *still_counting = counting;
    for (; row < end; row += 4) (void)vyr__age_lanes<kTracking>(pass, age + row, inverse + row, fraction + row, flags + row, ids + row);
    return front;
}

// Lanes the job walks: `bank` rows from the ring start rounded down to 4, ageing each block of four
// in place, and the front count: leading lanes (from the rounded start) whose stored age reached
// the maximum life, counted only while every earlier lane passed.
uint32_t age_bank(const vyr_age_pass_s& pass, uint32_t first_lane, uint32_t end_lane, vyr_soa_buffer_s* bank, vyr_particle_soa_s* p, bool counting) {
    const uint32_t capacity = bank->capacity;
    const uint32_t start = bank->start_index % capacity;
    const uint32_t base = start - (start & 3u);
    const uint32_t lanes = end_lane < capacity ? end_lane : capacity;
    uint32_t front = 0;

    if ((capacity & 3u) == 0 && (first_lane & 3u) == 0) {
        // The rows run on by four from the rounded start and wrap once at the capacity (a multiple
        // of four): at most two runs of consecutive rows, with no division per group.
        if (first_lane >= lanes) return 0;
        const age_arrays_s arrays = {p->age, p->inverse_max_age, p->age_fraction, p->flags, p->spawn_location_id};
        const uint32_t row = (uint32_t)(((uint64_t)base + first_lane) % capacity);
        const uint32_t groups = (lanes - first_lane + 3) / 4;
        const uint32_t before_wrap = (capacity - row) / 4;
        const uint32_t first_run = groups < before_wrap ? groups : before_wrap;
        if (pass.locations) {
            front = age_rows<true>(pass, arrays, row, first_run, &counting);
            front += age_rows<true>(pass, arrays, 0, groups - first_run, &counting);
        } else {
            front = age_rows<false>(pass, arrays, row, first_run, &counting);
            front += age_rows<false>(pass, arrays, 0, groups - first_run, &counting);
        }
        return front;
    }

    // A capacity that is not a multiple of 4 (an exactly sized buffer), or a first lane off the
    // groups of four: the lanes are gathered.
    for (uint32_t b = first_lane; b < lanes; b += 4) {
        alignas(16) float age[4] = {}, inverse[4] = {}, fraction[4] = {};
        alignas(16) uint32_t flags[4] = {}, ids[4] = {};
        uint32_t rows[4];
        uint32_t active = 0;
        for (uint32_t lane = 0; lane < 4; lane++) {
            rows[lane] = (uint32_t)(((uint64_t)base + b + lane) % capacity);
            if (b + lane >= lanes) continue;
            active |= 1u << lane;
            age[lane] = p->age[rows[lane]];
            inverse[lane] = p->inverse_max_age[rows[lane]];
            flags[lane] = p->flags[rows[lane]];
            ids[lane] = p->spawn_location_id[rows[lane]];
        }
        const uint32_t passed = (uint32_t)vyr__age_lanes<true>(pass, age, inverse, fraction, flags, ids) & active;
        for (uint32_t lane = 0; lane < 4; lane++) {
            if (!(active & (1u << lane))) continue;
            p->age[rows[lane]] = age[lane];
            p->age_fraction[rows[lane]] = fraction[lane];
            p->flags[rows[lane]] = flags[lane];
        }
        if (!counting) continue;
        if (passed == 0xF) {
            front += 4;
        } else {
            front += (uint32_t)__builtin_ctz(~passed);
            counting = false;
        }
    }
    return front;
}

// Compaction: from the last live row down to the first, dead rows are counted and survivors slide
// back over them (each run of survivors between two dead rows in one move per array), then the
// front is dropped. The ordering pairs follow each particle. Returns the rows removed.
uint32_t compact_bank(const vyr_age_work_entry_s* entry, uint32_t bank_index, vyr_soa_buffer_s* bank, vyr_particle_soa_s* p,
                      vyr_vector_t<vyr_depth_entry_s>* list, bool age_keys, vyr_soa_buffer_s* locations) {
    const uint32_t capacity = bank->capacity;
    const uint64_t start = bank->start_index % capacity;
    const uint32_t id_base = bank_index << 20;
    if (locations && locations->capacity < capacity) locations = nullptr;
    int64_t last = entry->last_row;
    if (last >= (int64_t)bank->size) last = (int64_t)bank->size - 1;

    uint32_t removed = 0;
    int64_t run_top = -1; // highest ring position of the survivors waiting to move by `removed`
    auto flush = [&](int64_t lo) {
        if (run_top < 0) return;
        move_ring_rows(bank, start, capacity, (uint64_t)lo, (uint64_t)run_top, removed);
        if (locations) move_ring_rows(locations, start, capacity, (uint64_t)lo, (uint64_t)run_top, removed);
        // The rows the run leaves get uid 0; a lower run may fill them again.
        const int64_t vacated = run_top - lo + 1 < (int64_t)removed ? run_top - lo + 1 : (int64_t)removed;
        for (int64_t r = lo; r < lo + vacated; r++) p->uid[(start + (uint64_t)r) % capacity] = 0;
        run_top = -1;
    };

    for (int64_t r = last; r >= 0; r--) {
        const uint32_t row = (uint32_t)((start + (uint64_t)r) % capacity);
        if (p->flags[row] & VYR_PARTICLE_DEAD) {
            flush(r + 1);
            removed++;
            if (vyr_depth_entry_s* ordering = ordering_entry(list, p->depth_index[row], id_base | row)) ordering->particle_id = VYR_NONE;
            continue;
        }
        if (!removed) continue;
        if (run_top < 0) run_top = r;
        if (vyr_depth_entry_s* ordering = ordering_entry(list, p->depth_index[row], id_base | row)) {
            ordering->particle_id = id_base | (uint32_t)((start + (uint64_t)r + removed) % capacity);
            if (age_keys) ordering->depth = p->age[row];
        }
    }
    flush(0);
    if (removed && bank->size) drop_front(bank, removed < bank->size ? removed : bank->size);
    return removed;
}

} // namespace

uint32_t vyr__age_end_aligned(uint32_t count, uint32_t ring_misalignment) {
    const uint64_t c4 = ((uint64_t)count + 3u) / 4u * 4u;
    const uint64_t end = (uint64_t)count + (ring_misalignment & 3u) > c4 ? c4 + 4u : c4;
    return end > 0xFFFFFFFCull ? 0xFFFFFFFCu : (uint32_t)end;
}

vyr_age_work_entry_s* vyr__append_age_entry(vyr_stage_s* stage, uint32_t emitter_index) {
    if (!stage || emitter_index >= stage->particle_emitter_states.size) return nullptr;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[emitter_index];
    const uint32_t bank_index = emitter->particle_bank;
    if (bank_index >= stage->particle_banks.size || bank_index >= stage->particle_arrays.size) return nullptr;
    const vyr_soa_buffer_s* bank = &stage->particle_banks.data[bank_index];

    vyr_age_work_entry_s entry;
    memset((void*)&entry, 0, sizeof entry);
    const uint32_t count = bank->size;
    const uint32_t misalignment = bank->capacity ? (bank->start_index % bank->capacity) & 3u : 0u;
    entry.last_row = (int32_t)count - 1;
    entry.emitter_index = emitter_index;
    entry.end_aligned = vyr__age_end_aligned(count, misalignment);
    entry.ring_misalignment = misalignment;
    entry.particle_properties = vyr__library_record(emitter->library, &vyr_library_s::particle_emitter_properties, emitter->common.emitter_properties);
    entry.shared_properties = vyr__library_record(emitter->library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    entry.stage = stage;

    // A queued job holds its entry's address: before the vector grows, the pending jobs finish.
    vyr_vector_t<vyr_age_work_entry_s>* entries = &stage->age_work_entries;
    if (entries->size == entries->capacity && !vyr__work_queue_done(&stage->work_queue)) vyr__complete_work_queue(&stage->work_queue);
    return &entries->push_back(entry);
}

void vyr__simulate_emitter_age(vyr_stage_s* stage, uint32_t emitter_index) {
    vyr_age_work_entry_s* stored = vyr__append_age_entry(stage, emitter_index);
    if (!stored) return;
    if (vyr__stage_runs_inline(stage)) {
        vyr__run_job(&stage->work_queue, vyr_work_queue_entry_s{vyr__control_particle_age, stored});
    } else {
        vyr__add_work_queue_entry(&stage->work_queue, stored, vyr__control_particle_age);
    }
}

namespace {

// One emitter's ageing: its bank and arrays, what every lane shares, and how dead rows leave.
struct age_job_s {
    vyr_particle_emitter_state_s* emitter;
    vyr_effect_state_s* effect;
    vyr_soa_buffer_s* bank;
    vyr_particle_soa_s* particles;
    uint32_t bank_index;
    bool trims;   // plain emitters drop their old front; single shots and ordered effects compact
    bool ordered;
    vyr_age_pass_s pass;
};

// False for an emitter without a bank or without rows to age.
bool begin_age_job(vyr_stage_s* stage, uint32_t emitter_index, const vyr_shared_emitter_properties_s* shared, age_job_s* job) {
    if (!stage || emitter_index >= stage->particle_emitter_states.size) return false;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[emitter_index];
    const uint32_t bank_index = emitter->particle_bank;
    if (bank_index >= stage->particle_banks.size || bank_index >= stage->particle_arrays.size) return false;
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[bank_index];
    if (!bank->data || !bank->capacity) return false;
    vyr_effect_state_s* effect = emitter->effect_slot < stage->effect_states.size ? &stage->effect_states.data[emitter->effect_slot] : nullptr;

    const uint32_t stage_flags = vyr__stage_flags(stage);
    const uint32_t state = emitter->state_flags;
    const uint32_t type = shared ? shared->emission_type : vyr_emission_point;
    const bool single = (emitter->common.state_flags & VYR_STATE_SINGLE) != 0;
    const uint32_t limit = shared ? shared->single_shot_limit : 0u;
    bool release = (stage_flags & VYR_STAGE_SPAWNING_OFF) || (state & VYR_EFFECT_SOFT_EXPIRED);
    if ((state & vyr_state_wrap_single) && (stage_flags & VYR_STAGE_HELD_FOR_RECORDING)) release = true;
    const bool ordered = effect && (effect->effect_flags & vyr__ordered_effect_flags);
    const bool tracking = effect && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && effect->spawn_locations &&
                          (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) && !vyr__emits_from_another_emitter(type);

    vyr_age_pass_s& pass = job->pass;
    pass.tick = _mm_load_ps(stage->frame_delta_ms4);
    pass.max_life = _mm_set1_ps(emitter->common.max_life);
    // A life over kills every particle but a single shot that is not released, and marks it as
    // without a previous instance unless it is a wrapped single sprite.
    const bool restarts = single && !release;
    const uint32_t wrapped_mark = (state & vyr_state_wrap_single) ? 0u : VYR_PARTICLE_NO_PREVIOUS;
    pass.restarts = _mm_set1_epi32(restarts ? -1 : 0);
    pass.over_mark = _mm_set1_epi32((int)((restarts ? 0u : VYR_PARTICLE_DEAD) | wrapped_mark));
    pass.finished_mark = _mm_set1_epi32((state & VYR_EMITTER_STATE_EXPIRED) ? (int)VYR_PARTICLE_DEAD : 0);
    pass.limit_mark = _mm_set1_epi32(single && limit > 0 ? (int)VYR_PARTICLE_DEAD : 0);
    pass.shot_limit = _mm_set1_epi32((int)limit);
    pass.locations = tracking ? effect->spawn_locations : nullptr;

    job->emitter = emitter;
    job->effect = effect;
    job->bank = bank;
    job->particles = &stage->particle_arrays[bank_index];
    job->bank_index = bank_index;
    job->trims = !(state & vyr_state_single) && !ordered;
    job->ordered = ordered;
    return true;
}

// Drops the front rows that every lane from the rounded ring start passed (less the lanes before
// the start), then lets a spawn source's location list follow the bank's ring.
void trim_front(vyr_stage_s* stage, const age_job_s& job, uint32_t front, uint32_t misalignment) {
    vyr_soa_buffer_s* bank = job.bank;
    if (front > misalignment && bank->size) {
        const uint32_t n = front - misalignment < bank->size ? front - misalignment : bank->size;
        drop_front(bank, n);
        bank->last_trim = n;
    }
    if (vyr_soa_buffer_s* locations = source_location_list(stage, job.emitter)) {
        locations->size = bank->size < locations->capacity ? bank->size : locations->capacity;
        locations->start_index = bank->start_index;
    }
}

} // namespace

bool vyr__ages_with_control(vyr_stage_s* stage, uint32_t emitter_index, const vyr_shared_emitter_properties_s* shared) {
    age_job_s job;
    return begin_age_job(stage, emitter_index, shared, &job) && job.trims && (job.bank->capacity & 3u) == 0;
}

bool vyr__begin_block_ageing(vyr_control_work_entry_s* entry, vyr_age_pass_s* pass, uint32_t* end_lane) {
    age_job_s job;
    if (!entry->ages || !begin_age_job(entry->stage, entry->emitter_index, entry->shared_properties, &job)) return false;
    // As age_bank walks the block: from its first lane, a multiple of four, on to the capacity at most.
    if (job.pass.locations || (job.bank->capacity & 3u) || (entry->block_start & 3u)) return false;
    *pass = job.pass;
    *end_lane = entry->block_end_aligned < job.bank->capacity ? entry->block_end_aligned : job.bank->capacity;
    entry->age_front = 0;
    return true;
}

void vyr__age_control_block(vyr_control_work_entry_s* entry) {
    age_job_s job;
    entry->age_front = 0;
    if (!begin_age_job(entry->stage, entry->emitter_index, entry->shared_properties, &job)) return;
    entry->age_front = age_bank(job.pass, entry->block_start, entry->block_end_aligned, job.bank, job.particles, true);
}

void vyr__finish_control_ageing(vyr_stage_s* stage, const vyr_control_work_entry_s* entries, uint32_t count) {
    if (!count || !entries[0].ages) return;
    age_job_s job;
    if (!begin_age_job(stage, entries[0].emitter_index, entries[0].shared_properties, &job)) return;
    // The blocks' front counts in block order: the front runs on only through blocks that passed whole.
    const uint32_t capacity = job.bank->capacity;
    uint32_t front = 0;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t end = entries[k].block_end_aligned < capacity ? entries[k].block_end_aligned : capacity;
        const uint32_t lanes = end > entries[k].block_start ? end - entries[k].block_start : 0u;
        front += entries[k].age_front;
        if (entries[k].age_front < lanes) break;
    }
    trim_front(stage, job, front, entries[0].ring_misalignment);
}

void vyr__control_particle_age(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    const vyr_age_work_entry_s* entry = (const vyr_age_work_entry_s*)data;
    vyr_stage_s* stage = entry->stage;
    age_job_s job;
    if (!begin_age_job(stage, entry->emitter_index, entry->shared_properties, &job)) return;
    const uint32_t front = age_bank(job.pass, 0, entry->end_aligned, job.bank, job.particles, job.trims);
    if (job.trims) {
        trim_front(stage, job, front, entry->ring_misalignment);
        return;
    }
    vyr_soa_buffer_s* locations = source_location_list(stage, job.emitter);
    vyr_vector_t<vyr_depth_entry_s>* list = nullptr;
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    if (job.ordered && shared) list = vyr__effect_ordering_list(job.effect, shared->layer);
    const bool age_keys = job.ordered && (job.effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE) && !(job.effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    compact_bank(entry, job.bank_index, job.bank, job.particles, list, age_keys, locations);

    // The source's location rows are the bank's rows: the list's ring follows the bank's.
    if (locations) {
        locations->size = job.bank->size < locations->capacity ? job.bank->size : locations->capacity;
        locations->start_index = job.bank->start_index;
    }
}
