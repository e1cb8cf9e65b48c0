// The GPU recorder: after the spawn jobs of a tick, each GPU group marked by the spawn step gets one
// tick record. A group whose particles the GPU generates itself gets the tick's spawn block and
// spawn runs; otherwise the particles the CPU spawned for it are handed over as packed rows by pack
// jobs, which also empty the emitter's bank. Every batch that enters a group's range is dated in its
// tracking ring so that the spawn step can retire it once all its particles have expired.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "gpu/gpu_particles.h"
#include "simulation/control_policies.h"

namespace {

// Leaves `*arrays` untouched when it returns null, so callers start with a null pointer and test
// the returned bank before reading any particle. The index must lie inside both the bank list and
// the array list.
vyr_soa_buffer_s* emitter_bank(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter, vyr_particle_soa_s** arrays) {
    const uint32_t bank = emitter->particle_bank;
    if (bank >= stage->particle_banks.size || bank >= stage->particle_arrays.size) return nullptr;
    *arrays = &stage->particle_arrays[bank];
    return &stage->particle_banks.data[bank];
}

// Resets the ring only; its capacity and the particle arrays stay as they were, so the bank can be
// filled again at once. Null is accepted because `emitter_bank` can return it.
void empty_bank(vyr_soa_buffer_s* bank) {
    if (!bank) return;
    bank->size = 0;
    bank->start_index = 0;
}

// Life left of a particle, ms.
float remaining_life(const vyr_particle_soa_s* p, uint32_t row) {
    // The maximum age is stored inverted: 0.001 at age 250 gives 1000 - 250 = 750 ms. An inverse
    // of zero counts as no life at all, so the result is then minus the age, and a particle past
    // its life also gives a negative value.
    const float inverse = p->inverse_max_age[row];
    return (inverse > 0.0f ? 1.0f / inverse : 0.0f) - p->age[row];
}

// The group's spawn entry of this tick, when it still names the emitter's entry. The spawn step's
// entry array can move while later effects append theirs, so a stale pointer is found again by
// the emitter it belongs to.
vyr_spawn_work_entry_s* take_spawn_entry(vyr_stage_s* stage, vyr_gpu_particle_group_s* group) {
    vyr_spawn_work_entry_s* entry = group->spawn_entry;
    // Cleared before any check, so an entry is used for one tick at most. A null result sends
    // `vyr__record_gpu_groups` down the path that hands over the bank's particles.
    group->spawn_entry = nullptr;
    if (!entry) return nullptr;
    vyr_vector_t<vyr_spawn_work_entry_s>& entries = stage->spawn_work_entries;
    // The addresses are compared as integers because the old pointer may lie outside the present
    // array. The entry is read only once it is known to fall on an element boundary inside it, and
    // the emitter index then rules out a pointer that happens to land on another emitter's entry.
    const uintptr_t at = (uintptr_t)entry, begin = (uintptr_t)entries.data, end = (uintptr_t)(entries.data + entries.size);
    if (at >= begin && at < end && (at - begin) % sizeof(vyr_spawn_work_entry_s) == 0 && entry->emitter_index == group->emitter) return entry;
    for (uint32_t i = 0; i < entries.size; i++) {
        if (entries.data[i].emitter_index == group->emitter) return &entries.data[i];
    }
    return nullptr;
}

// Rows for a spawn block (5) and its runs, with the multipliers appended behind; returns the
// block's first row and the batch's longest life.
uint32_t write_spawn_rows(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s* emitter, float* longest_life) {
    const uint32_t runs = entry->run_count;
    const uint32_t first = stage->gpu_spawn_rows.size;
    // The block and all its runs are reserved together, so the runs lie at `first + 5` onwards
    // without gaps. Multiplier rows are pushed behind them and may move the array, which is why
    // the code keeps row indexes and builds each run in a local before copying it in.
    stage->gpu_spawn_rows.resize(first + 5 + runs);
    vyr_gpu_spawn_block_s block;
    memset(&block, 0, sizeof(block));
    vyr__build_gpu_spawn_block(stage, entry, emitter, &block);
    memcpy(&stage->gpu_spawn_rows.data[first], &block, sizeof(block));

    // A negative variation is ignored, so this is the longest life before the runs' multipliers.
    // Lives of 1 ms or less are treated as 1 ms, which also avoids dividing by zero.
    const float life = block.base_life + (block.life_variation > 0.0f ? block.life_variation : 0.0f);
    const float inverse = life > 1.0f ? 1.0f / life : 1.0f;
    // The longest life belongs to the smallest inverse. It starts from the unscaled life, so runs
    // that only shorten lives leave the batch dated by the base: it may retire late, but not
    // before its last particle.
    float longest_inverse = inverse;
    uint32_t particle = 0;
    for (uint32_t r = 0; r < runs; r++) {
        const uint32_t source = entry->first_run + r;
        vyr_gpu_spawn_run_s run;
        vyr_gpu_spawn_multipliers_s multipliers;
        memset(&run, 0, sizeof(run));
        memset(&multipliers, 0, sizeof(multipliers));
        // A source index past the stage's runs still gets its row, filled with zeros, so the
        // positions of the following runs do not shift.
        if (source < stage->user_spawn_runs.size) {
            const vyr_user_spawn_run_s* spawn_run = &stage->user_spawn_runs.data[source];
            if (vyr__build_gpu_spawn_run(entry, spawn_run, particle, &run, &multipliers)) {
                // The run names its multipliers row; rebased with the others when a frame is taken.
                run.none = stage->gpu_spawn_rows.size;
                vyr_gpu_row64_s* row = &stage->gpu_spawn_rows.push_back(vyr_gpu_row64_s{});
                memcpy(row, &multipliers, sizeof(multipliers));
                if (run.flags & VYR_GPU_RUN_LIFE) {
                    // With a life of 1200 ms and an `inverse_life` of 0.5, the scaled inverse is
                    // 1/2400 and the batch is dated for 2400 ms. The clamp to
                    // `inverse_frame_length` keeps a strongly shortened life from falling below
                    // that length.
                    float scaled = inverse * multipliers.inverse_life;
                    if (block.inverse_frame_length > 0.0f && scaled > block.inverse_frame_length) scaled = block.inverse_frame_length;
                    if (scaled > 0.0f && scaled < longest_inverse) longest_inverse = scaled;
                }
            }
            // Running index of the next run's first particle within the batch; it advances whether
            // or not this run has multipliers.
            particle += spawn_run->count;
        }
        memcpy(&stage->gpu_spawn_rows.data[first + 5 + r], &run, sizeof(run));
    }
    *longest_life = 1.0f / longest_inverse;
    return first;
}

// Dates handed-over particles that have aged unevenly (they were spawned over several ticks):
// one batch when their ages span at most one tick, else batches of 16 in bank order.
void date_handed_over(vyr_stage_s* stage, vyr_gpu_particle_group_s* group, const vyr_soa_buffer_s* bank, const vyr_particle_soa_s* p, uint32_t limit) {
    // The clock already includes this tick, since ageing the group advances it before recording.
    // Taking the delta off gives the tick's start, and the extra millisecond makes a batch expire
    // slightly late rather than early.
    const double start = group->clock - stage->frame_delta_ms + 1.0;
    float oldest = -3.4028235e38f, youngest = 3.4028235e38f, longest = -3.4028235e38f;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < bank->size && seen < limit; i++) {
        const uint32_t row = (bank->start_index + i) % bank->capacity;
        // The same flag test is used when counting and when packing, so the counts dated here
        // match the rows `pack_bank` writes.
        if (p->flags[row] & 0x200u) continue;
        seen++;
        const float age = p->age[row], left = remaining_life(p, row);
        if (age > oldest) oldest = age;
        if (age < youngest) youngest = age;
        if (left > longest) longest = left;
    }
    if (seen == 0) return;
    // With a 16 ms tick, ages 20 and 30 make one batch that expires with its longest-lived
    // particle. Ages 20 and 90 go on to the batches below, so that short-lived particles need not
    // wait for the longest life of the whole bank.
    if ((double)oldest - (double)youngest <= stage->frame_delta_ms) {
        vyr__push_gpu_tracking(group, start + longest, seen);
        return;
    }
    uint32_t in_batch = 0;
    float batch_longest = -3.4028235e38f;
    seen = 0;
    for (uint32_t i = 0; i < bank->size && seen < limit; i++) {
        const uint32_t row = (bank->start_index + i) % bank->capacity;
        if (p->flags[row] & 0x200u) continue;
        seen++;
        const float left = remaining_life(p, row);
        if (left > batch_longest) batch_longest = left;
        // Forty particles become batches of 16, 16 and 8. Batches follow bank order, the order in
        // which the rows are packed, so each count covers the matching stretch of the group's
        // range.
        if (++in_batch == 16) {
            vyr__push_gpu_tracking(group, start + batch_longest, in_batch);
            in_batch = 0;
            batch_longest = -3.4028235e38f;
        }
    }
    if (in_batch) vyr__push_gpu_tracking(group, start + batch_longest, in_batch);
}

// Expects a zeroed record and a group whose `alive` already includes the tick's additions. Values
// without a source, such as the velocity adjuster without a graph list, keep their zero.
void fill_tick_record(vyr_stage_s* stage, const vyr_gpu_emitter_view_s* view, const vyr_gpu_particle_group_s* group, vyr_gpu_tick_record_s* record) {
    record->head = group->head;
    record->alive = group->alive;
    record->delta_ms = (float)stage->frame_delta_ms;
    record->delta_s = (float)stage->frame_delta_s;
    record->overall_scale = view->effect->overall_scale;
    const vyr_particle_emitter_state_s* emitter = view->emitter;
    if (view->graphs && vyr_emitter_graph_overtime_velocity_adjuster < view->graphs->graphs.size)
        record->velocity_adjuster = vyr__sample_multi_node_graph(&view->graphs->graphs.data[vyr_emitter_graph_overtime_velocity_adjuster], (float)emitter->age,
                                                                 emitter->age_seconds);
    const float t = (float)(stage->frame_delta_ms * 0.001);
    const float d = view->properties ? view->properties->drag_half_life : 0.0f;
    const float v = view->properties ? view->properties->drag_variation : 0.0f;
    vyr__drag_factors(d, t, &record->drag, &record->drag_integral);
    // The variation is stored as a difference: `drag` plus `drag_variation` is the factor for a
    // half-life of `d + v`, and the integrals work the same way. Without a positive variation both
    // differences stay zero.
    if (v > 0.0f) {
        float f2, g2;
        vyr__drag_factors(d + v, t, &f2, &g2);
        record->drag_variation = f2 - record->drag;
        record->drag_variation_integral = g2 - record->drag_integral;
    }
}

// Writes one 112-byte row per live particle of the bank, in ring order.
uint32_t pack_bank(vyr_stage_s* stage, const vyr_gpu_emitter_view_s* view, const vyr_gpu_particle_group_s* group, const vyr_soa_buffer_s* bank,
                   const vyr_particle_soa_s* p, float* longest) {
    const vyr_particle_emitter_state_s* emitter = view->emitter;
    // Turns a rate per second into one per millisecond, to match particle ages.
    const float rate = vyr__state_image_frame_rate(&emitter->common) * 0.001f;
    const bool noise = (emitter->common.control_profile & (vyr_profile_noise_simplex | vyr_profile_noise_curl | vyr_profile_noise_white |
                                                           vyr_profile_noise_value)) != 0;
    const vyr_user_spawn_locations_s* set = (vyr__effect_flags(view->effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) ? view->effect->spawn_locations : nullptr;
    // The rows from `packed_first` were reserved by `vyr__record_gpu_groups`. This pointer holds
    // only while `gpu_particle_rows` does not grow, so packing must start after every group has
    // reserved its rows.
    vyr_gpu_particle_spawn_s* out = stage->gpu_particle_rows.data + group->packed_first;
    uint32_t written = 0;
    *longest = -3.4028235e38f;
    // Stops at `packed_count` even if the bank holds more, which keeps the job inside its own
    // rows; the surplus was already counted as unplaced.
    for (uint32_t i = 0; i < bank->size && written < group->packed_count; i++) {
        const uint32_t row = (bank->start_index + i) % bank->capacity;
        const uint32_t flags = p->flags[row];
        if (flags & 0x200u) continue;
        vyr_gpu_particle_spawn_s* to = &out[written++];
        memset(to, 0, sizeof(*to));
        to->position[0] = p->position_x[row];
        to->position[1] = p->position_y[row];
        to->position[2] = p->position_z[row];
        to->velocity[0] = p->velocity_x[row];
        to->velocity[1] = p->velocity_y[row];
        to->velocity[2] = p->velocity_z[row];
        to->age = p->age[row];
        to->uid = p->uid[row];
        to->inverse_max_age = p->inverse_max_age[row];
        to->velocity_normal = p->velocity_normal[row];
        to->base_velocity = p->base_velocity[row];
        to->base_weight = p->base_weight[row];
        to->base_width = p->base_width[row];
        to->base_height = p->base_height[row];
        to->intensity_factor = p->intensity_factor[row];
        to->gradient_position = p->gradient_position[row];
        to->rotations = p->rotations[row];
        to->base_spin[0] = p->base_spin_roll[row];
        to->base_spin[1] = p->base_spin_pitch[row];
        to->base_spin[2] = p->base_spin_yaw[row];
        // Rewinds the animation to age zero. At 30 frames per second the rate is 0.03 per ms, so a
        // particle on frame 5 at age 100 stores 5 - 3 = 2.
        to->image_frame = p->image_frame[row] - rate * p->age[row];
        const uint32_t id = p->spawn_location_id[row];
        to->spawn_location_id = id;
        to->multiplier = flags & 0x200u;
        if (set) {
            // The id packs a slot index in its low bits and a generation above them. The user data
            // is taken only if the slot is in use and of the same generation, so a slot reused for
            // another location does not pass its value to older particles.
            const uint32_t index = id & VYR_LOCATION_INDEX_MASK, generation = id >> VYR_LOCATION_INDEX_BITS;
            if (index < set->locations.size && index < set->settings.size && (set->locations.data[index].flags & VYR_LOCATION_IN_USE) &&
                set->locations.data[index].generation == generation)
                to->multiplier = set->settings.data[index].user_data;
        }
        // Other emitters keep the zeros written by the memset.
        if (noise) {
            to->noise[0] = p->noise_offset_x[row];
            to->noise[1] = p->noise_offset_y[row];
            to->noise[2] = p->noise_offset_z[row];
            to->noise[3] = p->noise_resolution[row];
        }
        const float left = remaining_life(p, row);
        if (left > *longest) *longest = left;
    }
    return written;
}

} // namespace

// Fills the view with pointers into the stage's arrays, so it holds only until those arrays grow.
// On success `emitter` and `effect` are set, while `properties`, `shared` and `graphs` may still
// be null and must be tested.
bool vyr__view_gpu_emitter(vyr_stage_s* stage, uint32_t row, vyr_gpu_emitter_view_s* view) {
    memset(view, 0, sizeof(*view));
    if (row >= stage->particle_emitter_states.size) return false;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[row];
    if (emitter->effect_slot >= stage->effect_states.size) return false;
    view->emitter = emitter;
    view->effect = &stage->effect_states.data[emitter->effect_slot];
    view->properties = vyr__library_record(emitter->library, &vyr_library_s::particle_emitter_properties, emitter->common.emitter_properties);
    view->shared = vyr__library_record(emitter->library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    view->graphs = emitter->library ? vyr__get_library_graph_list(emitter->library, emitter->common.graph_list) : nullptr;
    view->emission_type = view->shared ? view->shared->emission_type : 0u;

    // Packed spawn locations: (a) a relative emitter at user locations; (b) an emitter in world space
    // whose forces are placed or timed by the locations.
    const bool located = (vyr__effect_flags(view->effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && view->effect->spawn_locations &&
                         !vyr__emits_from_another_emitter(view->emission_type);
    if (!located) return true;
    if (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) {
        view->locations = VYR_GPU_LOCATIONS_RELATIVE;
        return true;
    }
    // A world-space emitter whose particles follow a path or traverse edges keeps
    // `VYR_GPU_LOCATIONS_NONE`, whatever its forces are.
    if (emitter->common.control_profile & (vyr_profile_path_trajectory | vyr_profile_edge_traversal)) return true;
    if (!view->properties) return true;
    const uint32_t count = view->properties->force_count < VYR_MAX_FORCES ? view->properties->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < count; i++) {
        const vyr_force_s* force = &view->properties->forces[i];
        // Disabled forces and those given in world space do not depend on a spawn location.
        if (!force->enabled || force->space == vyr_force_space_world) continue;
        bool placed = false;
        switch (force->type) {
        case vyr_force_attract:
        case vyr_force_vortex:
        case vyr_force_shockwave: placed = true; break;
        case vyr_force_noise:
            // Noise needs the locations in two cases: a delayed start with an algorithm set, or a
            // limited radius together with a wave list.
            placed = (force->delay > 0.0f && force->noise_algorithm != 0) || (force->radius > 0.0f && force->wave_list != VYR_NONE);
            break;
        case vyr_force_wind: placed = force->delay > 0.0f; break;
        default: break;
        }
        if (placed) {
            view->locations = VYR_GPU_LOCATIONS_WORLD;
            // One such force is enough, as the setting covers the whole emitter.
            break;
        }
    }
    return true;
}

// Runs once per group and touches only that group's bank, its reserved rows and its tracking ring,
// so jobs of different groups can run side by side.
void vyr__pack_gpu_group(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    const vyr_gpu_pack_job_s* job = (const vyr_gpu_pack_job_s*)data;
    vyr_stage_s* stage = job->stage;
    if (job->group >= stage->gpu_groups.size) return;
    vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[job->group];
    vyr_gpu_emitter_view_s view;
    if (!vyr__view_gpu_emitter(stage, group->emitter, &view)) return;
    vyr_particle_soa_s* p = nullptr;
    vyr_soa_buffer_s* bank = emitter_bank(stage, view.emitter, &p);
    if (!bank) return;
    float longest = 0.0f;
    const uint32_t written = bank->capacity ? pack_bank(stage, &view, group, bank, p, &longest) : 0u;
    // Skipped when `date_handed_over` has already dated these particles, as a second entry would
    // count them twice. Example: clock 1016, tick 16 and longest life 500 give an expiry of 1501.
    if (job->tracking && written) vyr__push_gpu_tracking(group, group->clock - stage->frame_delta_ms + 1.0 + longest, written);
    // Done last, since packing reads the bank. Particles that found no room are dropped here as
    // well.
    empty_bank(bank);
}

// Works in two passes: the first updates each marked group's counters, reserves its rows and
// writes its tick record, the second starts the pack jobs. The groups must have been aged for this
// tick beforehand, because that sets their marks and clock.
void vyr__record_gpu_groups(vyr_stage_s* stage) {
    const uint32_t group_count = stage->gpu_groups.size;
    stage->gpu_pack_jobs.resize(group_count); // jobs point into it: no growth once queued
    uint32_t jobs = 0;
    for (uint32_t i = 0; i < group_count; i++) {
        vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
        if (group->emitter == VYR_NONE || !(group->flags & VYR_GPU_GROUP_RECORD)) continue;
        const bool hand_over_dated = (group->flags & VYR_GPU_GROUP_HAND_OVER) != 0;
        // The marks are cleared before the early exits below, so a group that is skipped now is
        // not recorded next tick on an old mark.
        group->flags &= ~(VYR_GPU_GROUP_RECORD | VYR_GPU_GROUP_HAND_OVER);
        vyr_spawn_work_entry_s* entry = take_spawn_entry(stage, group);
        vyr_gpu_emitter_view_s view;
        if (!vyr__view_gpu_emitter(stage, group->emitter, &view)) continue;
        vyr_particle_soa_s* p = nullptr;
        vyr_soa_buffer_s* bank = emitter_bank(stage, view.emitter, &p);

        // Without a range nothing can live on the GPU: what was spawned for it is dropped.
        if (group->range_capacity == 0) {
            empty_bank(bank);
            continue;
        }
        // Remembers the retired total as it stood at the first record since the records were last
        // emptied; later ticks of the same frame leave it alone.
        if (group->spawn_records.size == 0) group->first_record_retired = group->retired;

        vyr_gpu_tick_record_s record;
        memset(&record, 0, sizeof(record));
        // Written as a comparison because the subtraction is unsigned and would wrap to a huge
        // room if `alive` exceeded the capacity.
        const uint32_t room = group->alive < group->range_capacity ? group->range_capacity - group->alive : 0u;
        if (entry) {
            // The GPU generates the tick's particles from the spawn block and runs.
            uint32_t c = entry->spawn_count < room ? entry->spawn_count : room;
            if (c < entry->spawn_count) vyr__count_unplaced_gpu_spawns(stage, entry->spawn_count - c);
            group->packed_count = 0;
            if (c > 0) {
                float longest = 0.0f;
                record.first_row = write_spawn_rows(stage, entry, view.emitter, &longest);
                record.flags = VYR_GPU_TICK_HAS_SPAWN_BLOCK;
                vyr__push_gpu_tracking(group, group->clock - stage->frame_delta_ms + 1.0 + longest, c);
            }
            record.added = c;
            group->added += c;
            // Added in 64 bits so the sum cannot overflow before the modulo. In a range of 256,
            // tail 250 plus 56 wraps to 50.
            group->tail = (uint32_t)(((uint64_t)group->tail + c) % group->range_capacity);
            group->alive += c;
        } else {
            // The particles the CPU spawned for the emitter are handed over.
            uint32_t k = 0;
            if (bank && bank->capacity) {
                // Counted here rather than in the job, because the group's counters and row
                // reservation must be settled before the next group takes its rows.
                for (uint32_t r = 0; r < bank->size; r++) {
                    if (!(p->flags[(bank->start_index + r) % bank->capacity] & 0x200u)) k++;
                }
            }
            if (k > room) {
                vyr__count_unplaced_gpu_spawns(stage, k - room); // more than the range holds: the rest are dropped
                k = room;
            }
            // Must read the bank now, as the pack job empties it.
            if (hand_over_dated && k) date_handed_over(stage, group, bank, p, k);
            group->packed_first = stage->gpu_particle_rows.size;
            group->packed_count = k;
            group->added += k;
            group->tail = (uint32_t)(((uint64_t)group->tail + k) % group->range_capacity);
            group->alive += k;
            stage->gpu_particle_rows.resize(stage->gpu_particle_rows.size + k);
            // Queued even when `k` is 0, so that a bank whose particles found no room is still
            // emptied. The last value tells the job whether it has to date the batch itself.
            if (bank && bank->size) stage->gpu_pack_jobs.data[jobs++] = {stage, i, hand_over_dated ? 0u : 1u};
            record.added = k;
            record.first_row = group->packed_first;
        }

        // Comes after both branches because the record takes the group's `alive` with this tick's
        // particles included.
        fill_tick_record(stage, &view, group, &record);
        // Force rows share the array with the spawn rows. The start is read before pushing and,
        // for a generated group, lies behind its block, runs and multipliers.
        record.first_force_row = stage->gpu_spawn_rows.size;
        record.force_row_count = vyr__push_gpu_force_rows(stage, &view);
        group->spawn_records.push_back(record);
    }

    // The pack jobs write disjoint rows; they run before the tick's next completion.
    const bool inline_jobs = vyr__stage_runs_inline(stage);
    // Started only after the loop: by then `gpu_particle_rows` has its full size for the tick, so
    // the row pointers the jobs take are not moved by a later group's resize.
    for (uint32_t j = 0; j < jobs; j++) {
        vyr_gpu_pack_job_s* job = &stage->gpu_pack_jobs.data[j];
        if (inline_jobs) vyr__run_job(&stage->work_queue, {vyr__pack_gpu_group, job});
        else vyr__add_work_queue_entry(&stage->work_queue, job, vyr__pack_gpu_group);
    }
}

// Gives each group a contiguous stretch of instances as long as its `alive` count. It must follow
// the recording of the tick, which still changes `alive`; earlier offsets would let stretches
// overlap.
void vyr__record_gpu_instance_offsets(vyr_stage_s* stage) {
    const uint32_t base = stage->instances[0].count;
    uint32_t offset = base;
    stage->gpu_instance_start = base;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        // Example: with 100 CPU instances, groups of 30 and 20 on layer 0 and one of 40 on layer
        // 1, the layers start at 100 and 150, their counts are 50 and 40, and the total is 90. An
        // empty layer gets a count of 0 and the same start as the next one.
        stage->gpu_layer_starts[layer] = offset;
        const uint32_t layer_start = offset;
        for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
            vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
            // Released groups keep their slot in the array with `VYR_NONE` as emitter, so they are
            // passed over.
            if (group->emitter == VYR_NONE || group->layer != layer) continue;
            group->instance_offset = offset;
            offset += group->alive;
        }
        stage->gpu_layer_counts[layer] = offset - layer_start;
    }
    stage->gpu_instance_total = offset - base;
}
